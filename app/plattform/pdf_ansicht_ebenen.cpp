// The viewer's overlays: the layers over each laid-out page and over the
// whole viewer, kept by key across builds, and the rule for which pointer
// events a page layer takes.
#include "plattform/pdf_ansicht.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace velmor {

// The container of one page's layers: it covers the page on screen; what
// reaches it (no layer there, or a layer that let the event through) goes
// to the viewer.
struct PdfAnsicht::Halter : QWidget {
    Halter(PdfAnsicht* ansicht, int seite) : QWidget(ansicht), ansicht(ansicht), seite(seite) {
        // _cursorSetzen finds the carriers by this name to give them the cursor shape, so both
        // places must use the same string.
        setObjectName(QStringLiteral("ansicht_seitenebenen"));
        // Moves have to arrive with no button held as well, or the carrier could not report
        // hovering to _schweben.
        setMouseTracking(true);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // Events carry positions relative to the carrier, while the viewer's handlers expect positions
    // relative to the viewer. With the carrier at (100, 50), the point (5, 7) becomes (105, 57).
    QPointF zuAnsicht(const QPointF& p) const { return mapTo(ansicht, p); }

    void mousePressEvent(QMouseEvent* e) override {
        ansicht->_druecken(zuAnsicht(e->position()), e->button(), e->modifiers());
        // Accepting ends the event here. Passed on to the parent, which is the viewer, it would
        // run _druecken a second time.
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() == Qt::NoButton)
            ansicht->_schweben(zuAnsicht(e->position()));
        else
            ansicht->_ziehen(zuAnsicht(e->position()), e->buttons());
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        ansicht->_loslassen(zuAnsicht(e->position()), e->button());
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            ansicht->_doppelklick(zuAnsicht(e->position()));
        e->accept();
    }
    // There is no accept here because rad accepts the event itself before it does anything else.
    void wheelEvent(QWheelEvent* e) override { ansicht->rad(e, zuAnsicht(e->position())); }
    void contextMenuEvent(QContextMenuEvent* e) override {
        ansicht->_kontextMenue(zuAnsicht(e->pos()));
        e->accept();
    }

    PdfAnsicht* ansicht;
    // Counts from 1, which leaves 0 free as the "no page" answer of _seiteVonEbene.
    int seite;
    // The page's layers from the last build. They go with the carrier, so a page that leaves the
    // view and comes back starts with newly built layers.
    EbenenListe liste;
};

// ---- EbenenKontext -----------------------------------------------------------------

AnsichtSteuerung& EbenenKontext::steuerung() const { return _ansicht->steuerung(); }

// Takes whatever widget was kept under the key, without checking its kind.
QWidget* EbenenKontext::ebene(const QString& schluessel, const std::function<QWidget*()>& erzeugen) {
    return _ebene(schluessel, erzeugen, [](QWidget*) { return true; });
}

// Looks first among the layers already asked for in this build, then among those of the last
// build, and calls erzeugen only if neither has a match. A kept widget that passt refuses is not
// entered in _neu, so _ebenenFertig removes it afterwards.
QWidget* EbenenKontext::_ebene(const QString& schluessel, const std::function<QWidget*()>& erzeugen,
                               const std::function<bool(QWidget*)>& passt) {
    // Asking twice for one key in the same build gives the same widget; passt is not consulted
    // here.
    for (const auto& [s, w] : std::as_const(_neu))
        if (s == schluessel && w)
            return w;
    QWidget* widget = nullptr;
    for (const auto& [s, w] : std::as_const(_liste->ebenen)) {
        if (s == schluessel && w && passt(w)) {
            widget = w;
            break;
        }
    }
    if (!widget) {
        widget = erzeugen ? erzeugen() : nullptr;
        if (!widget)
            return nullptr;
        // The carrier becomes the owner. Changing the parent also hides a widget, which is why it
        // is shown again below.
        widget->setParent(_traeger);
        // Only page layers have their events pass through the viewer's filter; overlays over the
        // whole viewer get theirs directly.
        if (_traeger != _ansicht)
            widget->installEventFilter(_ansicht);
        widget->show();
    }
    // The order of these entries becomes the stacking order in _ebenenFertig.
    _neu.append({schluessel, widget});
    return widget;
}

// ---- building ----------------------------------------------------------------------

void PdfAnsicht::_ebenenFertig(EbenenKontext& kontext) {
    // Layers not asked for again go; the others are stacked in order.
    for (const auto& [s, w] : std::as_const(kontext._liste->ebenen)) {
        if (!w)
            continue;
        // Compares widgets, not keys, so an old widget that was replaced under the same key goes
        // too.
        const bool bleibt =
            std::any_of(kontext._neu.cbegin(), kontext._neu.cend(), [&](const auto& n) { return n.second == w; });
        if (!bleibt) {
            // deleteLater takes effect only back in the event loop; hiding takes the layer off the
            // screen at once.
            w->hide();
            w->deleteLater();
        }
    }
    kontext._liste->ebenen = kontext._neu;
    for (const auto& [s, w] : std::as_const(kontext._liste->ebenen)) {
        if (!w)
            continue;
        // Page layers fill their carrier, while overlays over the whole viewer keep the geometry
        // they have.
        if (kontext._traeger != this)
            w->setGeometry(kontext._traeger->rect());
        // Each raise puts the widget above all its siblings, so the layer asked for last ends on
        // top.
        w->raise();
    }
}

// Drops the page carriers together with their layers; the overlays in _ansichtsEbenen are not
// touched.
void PdfAnsicht::_ebenenEntfernen() {
    for (Halter* h : std::as_const(_halter)) {
        h->hide();
        h->deleteLater();
    }
    _halter.clear();
}

// Brings the carriers in line with the visible pages: drops those out of view, makes missing ones,
// and lets the builder ask for each page's layers before _ebenenFertig removes and stacks them.
// The whole-viewer overlay follows, the open menu comes last.
void PdfAnsicht::_ebenenAufbauen() {
    if (_baueEbenen)
        return;  // a builder changed the view: the running build is current
    _baueEbenen = true;
    // Without a ready document or a page builder the list is empty, and the loop below then drops
    // every carrier.
    const QList<int> seiten = (istBereit() && _einstellungen.seitenEbenen) ? _seitenIn(sichtbaresRechteck())
                                                                             : QList<int>{};
    for (auto it = _halter.begin(); it != _halter.end();) {
        if (!seiten.contains(it.key())) {
            (*it)->hide();
            (*it)->deleteLater();
            // erase already returns the next entry, so only the other branch advances the
            // iterator.
            it = _halter.erase(it);
        } else {
            ++it;
        }
    }
    for (int nummer : seiten) {
        // A page without a carrier gets a null entry here, and the reference lets the new carrier
        // be stored straight into it.
        Halter*& halter = _halter[nummer];
        if (!halter) {
            halter = new Halter(this, nummer);
            // _cursorSetzen reaches only the carriers that exist when it runs, so a new one takes
            // over the current shape.
            halter->setCursor(cursor());
            halter->show();
        }
        const QRectF lokal = seitenRechteckLokal(nummer);
        // Widgets sit on whole pixels, so the carrier takes the smallest whole-pixel box around
        // the page: from 10.4 to 109.7 becomes 10 to 110. The builder still gets the exact
        // rectangle.
        halter->setGeometry(lokal.toAlignedRect());
        SeitenEbenenKontext kontext(this, halter, &halter->liste, _dokument->seiten()[nummer - 1], lokal);
        _einstellungen.seitenEbenen(kontext);
        _ebenenFertig(kontext);
    }
    // The whole-viewer overlay lies over the pages.
    if (_einstellungen.ansichtsEbenen || !_ansichtsEbenen.ebenen.isEmpty()) {
        // This also runs without a builder as long as old overlays remain: nothing is asked for,
        // so _ebenenFertig clears them away.
        AnsichtsEbenenKontext kontext(this, this, &_ansichtsEbenen);
        if (_einstellungen.ansichtsEbenen)
            _einstellungen.ansichtsEbenen(kontext);
        _ebenenFertig(kontext);
    }
    // The raises above have put layers over an open menu, so it has to come back to the front.
    if (_menue)
        _menue->raise();
    _baueEbenen = false;
}

// Gives the page number of a layer that sits directly in one of this viewer's carriers, and 0 for
// any other widget.
int PdfAnsicht::_seiteVonEbene(const QWidget* ebene) const {
    const auto* halter = dynamic_cast<const Halter*>(ebene->parentWidget());
    return halter && halter->ansicht == this ? halter->seite : 0;
}

// ---- the pointer rule ----------------------------------------------------------------

bool PdfAnsicht::eventFilter(QObject* objekt, QEvent* ereignis) {
    auto* ebene = qobject_cast<QWidget*>(objekt);
    if (ebene && _seiteVonEbene(ebene))
        return _zeigerFuerEbene(ebene, ereignis);
    return QWidget::eventFilter(objekt, ereignis);
}

// Returning false leaves the event to the layer, true keeps it from the layer. A layer that is no
// ZeigerWunsch gets its presses, wheel turns and menu requests unasked; one that is gets asked,
// and what it declines goes to the viewer.
bool PdfAnsicht::_zeigerFuerEbene(QWidget* ebene, QEvent* ereignis) {
    const int seite = _seiteVonEbene(ebene);
    const auto* wunsch = dynamic_cast<const ZeigerWunsch*>(ebene);
    const auto anfrage = [&](ZeigerArt art, const QPointF& position, Qt::MouseButton taste,
                             Qt::KeyboardModifiers tasten) {
        ZeigerAnfrage a;
        a.art = art;
        a.position = position;
        a.seite = seite;
        // The layer fills its carrier, so its own rectangle stands for the whole page in this
        // conversion.
        if (_dokument && seite >= 1 && seite <= _dokument->seitenAnzahl())
            a.seitenPunkt = ansicht_geometrie::rechteckZuSeitenPunkt(_dokument->seiten()[seite - 1], position,
                                                                     QRectF(ebene->rect()));
        a.taste = taste;
        a.tasten = tasten;
        return a;
    };
    const auto lokal = [&](const QPointF& p) { return ebene->mapTo(this, p); };

    switch (ereignis->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(ereignis);
        const bool doppelt = ereignis->type() == QEvent::MouseButtonDblClick;
        if (_weiterleitendeEbene == ebene && !doppelt)
            _weiterleitendeEbene = nullptr;  // a new press decides anew
        if (!wunsch || wunsch->zeigerGewuenscht(anfrage(doppelt ? ZeigerArt::Doppelklick : ZeigerArt::Druecken,
                                                        e->position(), e->button(), e->modifiers())))
            return false;
        if (doppelt) {
            if (e->button() == Qt::LeftButton)
                _doppelklick(lokal(e->position()));
        } else {
            // Qt keeps sending moves and the release to the widget that was pressed, so the layer
            // is remembered and the rest of the drag follows the press to the viewer.
            _weiterleitendeEbene = ebene;
            _druecken(lokal(e->position()), e->button(), e->modifiers());
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(ereignis);
        // A drag whose press went to the viewer continues there without asking the layer again,
        // even where the layer would now want the pointer.
        if (_weiterleitendeEbene == ebene && e->buttons() != Qt::NoButton) {
            _ziehen(lokal(e->position()), e->buttons());
            return true;
        }
        if (e->buttons() == Qt::NoButton) {
            // Hover: the viewer's link tint where a press would reach it.
            const bool viewer = wunsch && !wunsch->zeigerGewuenscht(anfrage(ZeigerArt::Druecken, e->position(),
                                                                            Qt::LeftButton, e->modifiers()));
            // The layer was asked about an imagined left press, since hovering has no button of
            // its own. If it would take the press, a link tint left from before is cleared.
            if (viewer) {
                _schweben(lokal(e->position()));
            } else if (_schwebeLink) {
                _schwebeLink.reset();
                update();
            }
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // A layer that took the press itself also gets the release.
        if (_weiterleitendeEbene != ebene)
            return false;
        auto* e = static_cast<QMouseEvent*>(ereignis);
        _loslassen(lokal(e->position()), e->button());
        if (e->buttons() == Qt::NoButton)
            _weiterleitendeEbene = nullptr;
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(ereignis);
        if (!wunsch || wunsch->zeigerGewuenscht(anfrage(ZeigerArt::Rad, e->position(), Qt::NoButton, e->modifiers())))
            return false;
        rad(e, lokal(e->position()));
        return true;
    }
    case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(ereignis);
        if (!wunsch ||
            wunsch->zeigerGewuenscht(anfrage(ZeigerArt::Kontextmenue, e->pos(), Qt::RightButton, e->modifiers())))
            return false;
        _kontextMenue(lokal(e->pos()));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace velmor
