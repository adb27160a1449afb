/*
 * Lets the user tap, draw, move and fill in things on one page, as a transparent widget above it.
 * Mouse, pen and touch events become a Zeiger; the _finger methods count pointers and pan, the
 * _erkenner methods tell taps, drags and pinches apart. Taps end in _tippen, drags run through
 * _start, _ziehen and _ende, and results leave through the callbacks in _e. Mode hand has its own
 * path from _handAuf to _handAb. When the controller reports a change, aufbauen reads the state
 * anew and rebuilds what is derived from it.
 */
#include "widgets/anmerkungs_ebene.h"

#include "data/anmerkungen/bild_laden.h"
#include "data/kommentare/kommentar_export.h"
#include "data/anmerkungen/massstab_grenze.h"
#include "data/anmerkungen/text_einrasten.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "l10n/sprache.h"
#include "widgets/meldungsleiste.h"
#include "widgets/zwei_finger_zoom.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>

namespace velmor {

// One pointer event in the same form for every device. The id ties press, moves and release
// together. The screen position is carried as well, because panning and zooming move the layer
// under the pointer and would distort local distances.
struct AnmerkungsEbene::Zeiger {
    int id = 0;
    ZeigerTyp typ = ZeigerTyp::maus;
    QPointF lokal;
    QPointF global;
    Qt::MouseButtons tasten;
};

namespace {

// The ids must not overlap: the mouse is 0, the pen 1, and a finger with Qt's id 2 becomes 102.
// _fingerAusGeste takes every id from fingerBasis up for a finger.
constexpr int mausId = 0;
constexpr int stiftId = 1;
constexpr int fingerBasis = 100;

// A tap target over a fillable field in mode hand: it takes the click so
// the viewer below does not select text there.
class FeldTippZiel : public QWidget {
public:
    FeldTippZiel(QWidget* eltern, std::function<void()> tippen) : QWidget(eltern), _tippen(std::move(tippen)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Press and release are both accepted, so neither travels on to the widgets below. A tap needs
    // the left button pressed here and released inside the target; sliding off before letting go
    // cancels it.
    void mousePressEvent(QMouseEvent* e) override {
        _gedrueckt = e->button() == Qt::LeftButton;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (_gedrueckt && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _tippen)
            _tippen();
        // Written after the callback, which may have rebuilt the targets. The object still exists
        // then, because _feldZieleAufbauen uses deleteLater and not delete.
        _gedrueckt = false;
    }

private:
    std::function<void()> _tippen;
    bool _gedrueckt = false;
};

bool textFeld(const FormFeld& f) { return f.typ == FeldTyp::text || f.typ == FeldTyp::datum; }

// The part of `w` that shows on screen, in its own coordinates: every
// widget above it up to the window clips it (the viewer's viewport above
// all, which shows only part of a page at a high zoom).
QRect sichtbarerTeil(const QWidget* w) {
    QRect r = w->rect();
    QPoint versatz;
    // versatz adds up the positions passed on the way up, so shifting a parent's rectangle by
    // -versatz brings it into the coordinates of w. For a layer at y = -300 in a parent 500 pixels
    // high, rows 300 to 799 remain. A page scrolled out altogether leaves an empty rectangle.
    for (const QWidget* p = w; !p->isWindow() && p->parentWidget(); p = p->parentWidget()) {
        versatz += p->pos();
        r &= p->parentWidget()->rect().translated(-versatz);
    }
    return r;
}

// Runs `legen` whenever the widget it watches moves or changes size: the
// viewer scrolls by moving the holder of a page's layers, not the layers.
class Nachfuehren : public QObject {
public:
    Nachfuehren(std::function<void()> legen, QObject* eltern) : QObject(eltern), _legen(std::move(legen)) {
        setObjectName(QStringLiteral("leiste_nachfuehren"));
    }
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        if (ereignis->type() == QEvent::Move || ereignis->type() == QEvent::Resize)
            _legen();
        return QObject::eventFilter(objekt, ereignis);
    }

private:
    std::function<void()> _legen;
};

// The selected annotation's box on the layer; empty without one.
QRectF auswahlBox(const AnmerkungsEbene& ebene) {
    const AnmerkungsSteuerung* s = ebene.steuerung();
    // The page of the selection is not compared here. _auswahlLeisteAn has checked it before a bar
    // exists, and the box is needed only for the bar.
    if (!s || !s->auswahl || !s->auswahl->anmerkung)
        return {};
    const PdfRechteck u = s->auswahl->anmerkung->umriss();
    // On a turned page the two corners can arrive in any order on screen; normalized() sorts them.
    return QRectF(ebene.zuBildschirm({u.links, u.oben}), ebene.zuBildschirm({u.rechts, u.unten})).normalized();
}

// Places the selection bar by the annotation's box `box`: 8 pixels above
// it, or below it where there is no room above, and always inside the part
// of the page that shows, so that none of its buttons lies beyond the
// view's edge.
void auswahlLeisteLegen(QWidget* ebene, QWidget* leiste, const QRectF& box) {
    const QRect sicht = sichtbarerTeil(ebene);
    constexpr int hoehe = 44;  // the selection bar's own height
    const int breite = std::clamp(leiste->sizeHint().width(), leiste->minimumWidth(), leiste->maximumWidth());
    const int abstand = 8;
    const int ueber = static_cast<int>(std::floor(box.top())) - hoehe - abstand;
    const int unter = static_cast<int>(std::ceil(box.bottom())) + abstand;
    int y = ueber;
    // QRect::bottom() is the last row inside, hence the + 1. In a view of rows 0 to 599 a box from
    // 20 to 100 leaves -32 above, so the bar goes to 108. A box from -10 to 700 has room on
    // neither side, and the bar lands at 600 - 44 = 556, over the box.
    if (ueber < sicht.top())
        y = unter + hoehe <= sicht.bottom() + 1 ? unter : std::max(sicht.top(), sicht.bottom() + 1 - hoehe);
    // The outer max lets the left edge win when the bar is wider than the visible part.
    const int x = std::max(sicht.left(), std::min(static_cast<int>(box.left()), sicht.right() + 1 - breite));
    leiste->setGeometry(x, y, breite, hoehe);
}

}  // namespace

// ---- construction and building ----------------------------------------------------

QString AnmerkungsEbene::schluessel(int seitenIndex) { return QStringLiteral("ebene_") + QString::number(seitenIndex); }

// Fills in from the context what the caller left open (page, document handle, mouse wheel), then
// asks for the layer under the page's key and passes it the inputs. A null layer is returned to
// the caller as it is.
AnmerkungsEbene* AnmerkungsEbene::bauen(SeitenEbenenKontext& kontext, AnmerkungsEbenenEingaben eingaben) {
    if (eingaben.pdfSeite.nummer == 0)
        eingaben.pdfSeite = kontext.seite();
    if (!eingaben.dokumentHandle && kontext.ansicht().dokument())
        eingaben.dokumentHandle = kontext.ansicht().dokument()->nativerHandle();
    if (!eingaben.zoom.mausrad && !eingaben.zweiFingerZoom) {
        // The handler may outlive the viewer, so it holds a QPointer and does nothing once the
        // viewer is gone. The event's own position refers to the layer, so it is converted from
        // the screen position.
        QPointer<PdfAnsicht> ansicht(&kontext.ansicht());
        eingaben.zoom.mausrad = [ansicht](QWheelEvent* e) {
            if (ansicht)
                ansicht->rad(e, ansicht->mapFromGlobal(e->globalPosition()));
        };
    }
    const QString s = schluessel(eingaben.seitenIndex);
    auto* ebene = kontext.ebene<AnmerkungsEbene>(s, [] { return new AnmerkungsEbene(); });
    if (ebene) {
        ebene->setObjectName(s);
        ebene->setzeEingaben(std::move(eingaben));
    }
    return ebene;
}

AnmerkungsEbene::AnmerkungsEbene(QWidget* eltern) : QWidget(eltern) {
    // Brings move events without a pressed button, which the rubber band of a point-by-point draft
    // needs.
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
    // A finished decode of a picture repaints image annotations.
    connect(&BildSpeicher::instanz(), &BildSpeicher::geaendert, this, [this] {
        // update() alone would show the stored picture again, painted while the image was still
        // missing.
        _grundGueltig = false;
        update();
    });
}

// The flag is cleared first, so that a callback running during destruction already finds the layer
// gone. The text entry goes next, while the members of the layer it was made for still exist.
AnmerkungsEbene::~AnmerkungsEbene() {
    *_lebt = false;
    _texteingabe.reset();
}

// Replaces the inputs as a whole, then connects the controller and rebuilds. The text entry is
// made once, by the first inputs that bring a factory, and kept afterwards, so that renewed inputs
// do not discard an entry in progress.
void AnmerkungsEbene::setzeEingaben(AnmerkungsEbenenEingaben eingaben) {
    _e = std::move(eingaben);
    // The controller works in the coordinates of the viewer's window.
    if (ViewerZweiFingerZoom* z = _e.zweiFingerZoom) {
        const QPointer<AnmerkungsEbene> selbst(this);
        const auto fenster = [selbst](const QPointF& global) {
            return selbst && selbst->window() ? QPointF(selbst->window()->mapFromGlobal(global)) : global;
        };
        // Only handlers the caller left empty are filled in; one supplied by the caller takes
        // precedence over the zoom controller.
        if (!_e.zoom.zoomBeginnen)
            _e.zoom.zoomBeginnen = [z, fenster](const QPointF& p) { z->zoomBeginnen(fenster(p)); };
        if (!_e.zoom.zoomAktualisieren)
            _e.zoom.zoomAktualisieren = [z, fenster](const QPointF& p, double f) { z->zoomAktualisieren(fenster(p), f); };
        if (!_e.zoom.zoomBeenden)
            _e.zoom.zoomBeenden = [z] { z->zoomBeenden(); };
        if (!_e.zoom.mausrad)
            _e.zoom.mausrad = [z](QWheelEvent* e) { z->mausrad(e); };
    }
    _steuerungVerbinden();
    if (!_texteingabe && _e.texteingabe)
        _texteingabe = _e.texteingabe(*this);
    aufbauen();
}

// Inputs are renewed often with the same controller. Without the comparison each renewal would add
// a connection, and one change would then rebuild the layer several times.
void AnmerkungsEbene::_steuerungVerbinden() {
    if (_verbunden == _e.steuerung)
        return;
    disconnect(_steuerungsVerbindung);
    _verbunden = _e.steuerung;
    if (_verbunden)
        _steuerungsVerbindung =
            connect(_verbunden.data(), &AnmerkungsSteuerung::geaendert, this, [this] { aufbauen(); });
}

AngezeigteSeite AnmerkungsEbene::angezeigteSeite() const {
    return {_e.pdfSeite.breite, _e.pdfSeite.hoehe, _e.pdfSeite.drehung};
}

// Without an extent of the widget or the page there is no scale to convert with, so the result is
// the origin.
PdfPunkt AnmerkungsEbene::zuPdf(const QPointF& position) const {
    if (width() <= 0 || height() <= 0 || _e.pdfSeite.hoehe <= 0)
        return {};
    return anmerkungs_maler::zuPdf(position, angezeigteSeite(), QSizeF(size()));
}

QPointF AnmerkungsEbene::zuBildschirm(const PdfPunkt& punkt) const {
    if (width() <= 0 || height() <= 0 || _e.pdfSeite.hoehe <= 0)
        return {};
    return anmerkungs_maler::zuBildschirm(punkt, angezeigteSeite(), QSizeF(size()));
}

// Pixels per page unit: a page 600 units wide shown at 900 pixels gives 1.5.
double AnmerkungsEbene::zoomFaktor() const {
    return _e.pdfSeite.breite > 0 ? width() / _e.pdfSeite.breite : 1;
}

// A layer without a controller counts as mode hand, so nothing can be drawn on it.
bool AnmerkungsEbene::_handModus() const { return !_e.steuerung || _e.steuerung->modus == Modus::hand; }

// Drafts that no longer fit the mode are ended before the painters are built, or they would be
// painted once more. The annotations are read even earlier, since the painters and the hit tests
// work on this list until the next rebuild.
void AnmerkungsEbene::aufbauen() {
    if (_texteingabe)
        _texteingabe->feldAnfrageBearbeiten();
    _anmerkungen = _e.anmerkungen ? _e.anmerkungen() : QList<AnmerkungPtr>{};
    _punktEntwurfPruefen();
    // A gesture of another mode does not survive a switch to hand.
    if (_handModus() && (_gezogen || _feldStart || (_entwurf && !_entwurf->art.perPunkte())))
        _abbrechen();
    _malerAufbauen();
    _feldZieleAufbauen();
    _auswahlLeisteAn();
    if (_texteingabe)
        _texteingabe->aufbauen();
    setCursor(_handModus() ? Qt::ArrowCursor : Qt::CrossCursor);
    update();
}

void AnmerkungsEbene::_malerAufbauen() {
    const AnmerkungsSteuerung* s = _e.steuerung;
    // Two painters: what stays while a pointer moves (kept as a picture),
    // and what follows the pointer (the draft, the annotation being moved,
    // the field frame), painted over it on every step.
    QList<AnmerkungPtr> gezeigt = _anmerkungen;
    // The annotation being dragged moves to the upper painter; left here too, it would show at its
    // old and its new place.
    if (_gezogen)
        gezeigt.removeAll(_gezogen);
    // Highlights multiply with the page under them, so they are painted
    // straight onto it, never into the transparent picture.
    QList<AnmerkungPtr> hervorgehoben;
    for (const AnmerkungPtr& a : std::as_const(gezeigt))
        if (a && a->art == AnmerkungsArt::hervorheben)
            hervorgehoben << a;
    if (!hervorgehoben.isEmpty())
        gezeigt.removeIf([](const AnmerkungPtr& a) { return a && a->art == AnmerkungsArt::hervorheben; });
    _hervorMaler = std::make_unique<AnmerkungsMaler>(hervorgehoben, angezeigteSeite());
    const bool auswahlHier = s && s->auswahl && s->auswahl->seite == _e.seitenIndex;
    MalerEingaben grund;
    // During a drag the selection belongs to the moved copy in _oben, so the lower painter gets
    // none.
    if (auswahlHier && !_gezogenNeu)
        grund.ausgewaehlt = s->auswahl->anmerkung;
    if (auswahlHier)
        grund.weitere = s->weitere;
    grund.felder = _e.felder ? _e.felder() : QList<FormFeldZeiger>{};
    grund.felderZeigen = s && s->felderHervorheben &&
                         (s->bereich == Bereich::formular || s->modus == Modus::formular ||
                          s->modus == Modus::feldAnlegen);
    if (s && s->objektSeite == _e.seitenIndex)
        grund.objektRahmen = s->objektRahmen;
    auto maler = std::make_unique<AnmerkungsMaler>(gezeigt, angezeigteSeite(), std::move(grund));
    // An unchanged painter keeps the stored picture. That makes a drag cheap: each step calls this
    // method, but the lower content stays the same and only _oben differs.
    if (!_maler || maler->shouldRepaint(*_maler))
        _grundGueltig = false;
    _maler = std::move(maler);

    MalerEingaben oben;
    oben.ausgewaehlt = _gezogenNeu;
    oben.entwurf = _entwurf;
    // The pointer joins a copy of the draft as a provisional last point, which draws the rubber
    // band; the draft itself keeps only tapped points. Counting is left out, because there every
    // point is a mark and the pointer would show as one more.
    if (_entwurf && _entwurf->art.perPunkte() && _entwurf->art != AnmerkungsArt::zaehlen && _zeigerPunkt) {
        QList<PdfPunkt> mitZeiger = _entwurf->punkte;
        mitZeiger << *_zeigerPunkt;
        oben.entwurf = _entwurf->kopie({.punkte = mitZeiger});
    }
    oben.feldEntwurf = _feldEntwurf;
    _oben = std::make_unique<AnmerkungsMaler>(_gezogenNeu ? QList<AnmerkungPtr>{_gezogenNeu} : QList<AnmerkungPtr>{},
                                              angezeigteSeite(), std::move(oben));
}

void AnmerkungsEbene::_feldZieleAufbauen() {
    // This may run inside a tap on one of these very targets. They leave the tree at once, but are
    // deleted only after their event has returned.
    for (const QPointer<QWidget>& z : std::as_const(_feldZiele))
        if (z) {
            z->hide();
            z->setParent(nullptr);
            z->deleteLater();
        }
    _feldZiele.clear();
    // Targets exist in mode hand only. In the other modes the layer receives the tap itself and
    // looks the field up with _feldBei.
    if (!_handModus() || !_e.felder || width() <= 0)
        return;
    for (const FormFeldZeiger& f : _e.felder()) {
        if (!f || !_tippbaresFeld(*f))
            continue;
        const QRectF r = QRectF(zuBildschirm({f->rechteck.links, f->rechteck.oben}),
                                zuBildschirm({f->rechteck.rechts, f->rechteck.unten}))
                             .normalized();
        auto* ziel = new FeldTippZiel(this, [this, f] { _feldTippen(f); });
        ziel->setObjectName(QStringLiteral("feld_tippen_") + f->name);
        ziel->setGeometry(r.toAlignedRect());
        ziel->show();
        _feldZiele << ziel;
    }
}

// Makes the bar anew on each call. It appears only in mode auswahl, for an annotation selected on
// this page, and not during a drag, where it would be left behind at the old place.
void AnmerkungsEbene::_auswahlLeisteAn() {
    if (_leiste) {
        // Out of the tree at once (its keys are unique again), deleted once
        // its own event, which may have led here, has returned.
        _leiste->hide();
        _leiste->setParent(nullptr);
        _leiste->deleteLater();
        _leiste = nullptr;
    }
    const AnmerkungsSteuerung* s = _e.steuerung;
    if (!s || s->modus != Modus::auswahl || !s->auswahl || !s->auswahl->anmerkung ||
        s->auswahl->seite != _e.seitenIndex || _gezogen || !_e.auswahlLeiste || width() <= 0)
        return;
    QWidget* leiste = _e.auswahlLeiste();
    if (!leiste)
        return;
    // As its parent the layer now owns the bar, and the bar's position counts in layer
    // coordinates, as auswahlLeisteLegen expects.
    leiste->setParent(this);
    leiste->adjustSize();
    auswahlLeisteLegen(this, leiste, auswahlBox(*this));
    leiste->show();
    leiste->raise();
    _leiste = leiste;
}

// A point-by-point draft spans several taps, so the mode or the tool can change in between. Then
// it ends here: a polyline of two points or a count of one mark is handed over, anything else is
// dropped.
void AnmerkungsEbene::_punktEntwurfPruefen() {
    if (!_entwurf || !_entwurf->art.perPunkte())
        return;
    const AnmerkungsSteuerung* s = _e.steuerung;
    if (s && s->modus == Modus::zeichnen && s->art == _entwurf->art)
        return;
    // Handed over from the event loop, because this runs in the middle of aufbauen and the
    // callback may change the controller and so start another rebuild. With this as context the
    // timer lapses if the layer is destroyed first.
    if (const AnmerkungPtr alt = _punktEntwurfBeenden())
        QTimer::singleShot(0, this, [this, alt] {
            if (_e.beiHinzufuegen)
                _e.beiHinzufuegen(alt);
        });
}

bool AnmerkungsEbene::_entwurfBleibt(const Anmerkung& entwurf) {
    // An unfinished polyline or count is kept; any other unfinished shape
    // is dropped.
    return (entwurf.art == AnmerkungsArt::polylinie && entwurf.punkte.size() >= 2) ||
           (entwurf.art == AnmerkungsArt::zaehlen && !entwurf.punkte.isEmpty());
}

// Clears the draft, its points, the rubber band and the hint together. The caller gets the draft
// back only if it is worth keeping, otherwise null.
AnmerkungPtr AnmerkungsEbene::_punktEntwurfBeenden() {
    const AnmerkungPtr alt = std::exchange(_entwurf, nullptr);
    _punkte.clear();
    _zeigerPunkt.reset();
    _hinweisWeg();
    return alt && _entwurfBleibt(*alt) ? alt : nullptr;
}

// Finishes a running polyline or count without a closing tap. A draft with too few points is left
// as it is, not dropped. The callback comes last, when the layer no longer holds the draft.
void AnmerkungsEbene::entwurfUebernehmen() {
    if (!_entwurf || !_entwurf->art.perPunkte() || !_entwurfBleibt(*_entwurf))
        return;
    const AnmerkungPtr alt = _punktEntwurfBeenden();
    _malerAufbauen();
    update();
    if (alt && _e.beiHinzufuegen)
        _e.beiHinzufuegen(alt);
}

void AnmerkungsEbene::paintEvent(QPaintEvent*) {
    if (!_maler)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted from the bottom up: highlights, then the resting annotations, then what follows the
    // pointer.
    if (_hervorMaler)
        _hervorMaler->paint(p, QSizeF(size()));
    const qreal dpr = devicePixelRatioF();
    // The picture is sized in device pixels: a layer of 800 by 1000 at a ratio of 1.5 needs 1200
    // by 1500, or it would look blurred. The ratio set on the image lets the painters go on using
    // widget coordinates.
    const QSize pixel = (QSizeF(size()) * dpr).toSize();
    // A page without anything on it keeps no picture: most pages of a
    // document are such, and the picture is as large as the page on screen.
    if (_maler->leer()) {
        _grund = QImage();
        _grundGueltig = false;
    } else if (qint64(pixel.width()) * pixel.height() <= grundPixelMax) {
        // The size is compared as well, since the pixel ratio can change without a resize, for
        // instance on another screen.
        if (!_grundGueltig || _grund.size() != pixel) {
            _grund = QImage(pixel, QImage::Format_ARGB32_Premultiplied);
            _grund.setDevicePixelRatio(dpr);
            _grund.fill(Qt::transparent);
            QPainter g(&_grund);
            g.setRenderHint(QPainter::Antialiasing);
            _maler->paint(g, QSizeF(size()));
            _grundGueltig = true;
        }
        p.drawImage(QPointF(0, 0), _grund);
    } else {
        // Large zooms paint directly rather than keep a huge picture.
        _grund = QImage();
        // _grundGueltig may stay true here: the emptied picture no longer matches the size, so it
        // is painted anew once the zoom is small enough again.
        _maler->paint(p, QSizeF(size()));
    }
    if (_oben)
        _oben->paint(p, QSizeF(size()));
}

// Field targets, bar and text entry are placed in widget pixels and have to follow the new size.
// The painters hold page coordinates and receive the size while painting, so they can stay.
void AnmerkungsEbene::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    _grundGueltig = false;
    _feldZieleAufbauen();
    _auswahlLeisteAn();
    if (_texteingabe)
        _texteingabe->aufbauen();
}

// ---- the pointer rule ------------------------------------------------------------------

bool AnmerkungsEbene::zeigerGewuenscht(const ZeigerAnfrage& anfrage) const {
    // Outside mode hand the layer wants every pointer, even over an empty spot, because that is
    // where drawing begins.
    if (!_handModus())
        return true;
    // In mode hand only taps on what the overlay answers for itself.
    if (anfrage.art != ZeigerArt::Druecken || anfrage.taste != Qt::LeftButton)
        return false;
    const PdfPunkt p = zuPdf(anfrage.position);
    // Where a field lies, foreign marks are not asked any more: over a field that cannot be
    // tapped, and without an annotation there, the press stays with the viewer.
    if (const FormFeldZeiger f = _feldBei(p))
        return _tippbaresFeld(*f) || _treffer(p);
    return _treffer(p) || _fremdeBei(p, true);
}

// ---- raw events -----------------------------------------------------------------------

bool AnmerkungsEbene::event(QEvent* ereignis) {
    switch (ereignis->type()) {
    case QEvent::ParentChange: {
        // Scrolled, the page's holder moves: the bar stays inside the part
        // of the page that shows.
        delete findChild<QObject*>(QStringLiteral("leiste_nachfuehren"), Qt::FindDirectChildrenOnly);
        // The filter is a child of the layer and goes with it. It must be renewed for each parent,
        // since the old one would go on watching a widget the layer has left.
        if (QWidget* eltern = parentWidget())
            eltern->installEventFilter(new Nachfuehren(
                [this] {
                    if (_leiste)
                        auswahlLeisteLegen(this, _leiste, auswahlBox(*this));
                },
                this));
        return QWidget::event(ereignis);
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* e = static_cast<QTouchEvent*>(ereignis);
        // Only the beginning is tested, so a touch that started in another mode runs to its end
        // here even if the mode becomes hand meanwhile.
        if (ereignis->type() == QEvent::TouchBegin && _handModus()) {
            // Mode hand: the viewer gets the touch as a mouse.
            e->ignore();
            return false;
        }
        const bool abbruch = ereignis->type() == QEvent::TouchCancel;
        for (const QEventPoint& p : e->points()) {
            // A finger has no buttons; as a left button it passes the tests for the middle and
            // right one like an ordinary press.
            Zeiger z{fingerBasis + p.id(), ZeigerTyp::finger, p.position(), p.globalPosition(), Qt::LeftButton};
            if (p.state() == QEventPoint::Pressed && !abbruch) {
                _fingerAuf(z);
                _erkennerAuf(z);
            } else if (p.state() == QEventPoint::Released || abbruch) {
                z.tasten = Qt::NoButton;
                if (abbruch) {
                    // A cancelled touch must not count as a tap, and a shape drawn with one finger
                    // must be dropped now, because _erkennerAb below would otherwise complete it.
                    _tippMoeglich = false;
                    if (_gesteLaeuft && _erkannt.size() == 1 && !_zoomt)
                        _abbrechen();
                }
                // The reverse order of the press: the recogniser ends the gesture while
                // _mehrfinger still holds. If _fingerAb came first, the last pointer would clear
                // the flag and _gesteBeenden could finish a shape instead of dropping it.
                _erkennerAb(z);
                _fingerAb(z);
            } else if (p.state() == QEventPoint::Updated) {
                _fingerBewegt(z);
                _erkennerBewegt(z);
            }
        }
        e->accept();
        return true;
    }
    default:
        return QWidget::event(ereignis);
    }
}

void AnmerkungsEbene::tabletEvent(QTabletEvent* e) {
    if (_handModus()) {
        e->ignore();  // becomes a mouse event for the viewer's rules
        return;
    }
    const ZeigerTyp typ = e->pointerType() == QPointingDevice::PointerType::Eraser ? ZeigerTyp::radierer : ZeigerTyp::stift;
    Zeiger z{stiftId, typ, e->position(), e->globalPosition(), e->buttons()};
    switch (e->type()) {
    case QEvent::TabletPress:
        // A second press without a release in between is swallowed. Moves and releases without a
        // known press are too, such as those of a pen that went down in mode hand.
        if (_tabletAktiv)
            break;
        _tasten = e->modifiers();
        _tabletAktiv = true;
        _fingerAuf(z);
        _erkennerAuf(z);
        break;
    case QEvent::TabletMove:
        if (!_tabletAktiv)
            break;
        _fingerBewegt(z);
        _erkennerBewegt(z);
        break;
    case QEvent::TabletRelease:
        if (!_tabletAktiv)
            break;
        _tabletAktiv = false;
        _erkennerAb(z);
        _fingerAb(z);
        break;
    default:
        break;
    }
    e->accept();
}

void AnmerkungsEbene::mousePressEvent(QMouseEvent* e) { _maus(e); }
void AnmerkungsEbene::mouseMoveEvent(QMouseEvent* e) { _maus(e); }
void AnmerkungsEbene::mouseReleaseEvent(QMouseEvent* e) { _maus(e); }

void AnmerkungsEbene::_maus(QMouseEvent* e) {
    e->accept();
    const Zeiger z{mausId, ZeigerTyp::maus, e->position(), e->globalPosition(), e->buttons()};
    const bool ab = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    const bool auf = e->type() == QEvent::MouseButtonRelease;
    if (ab)
        _tasten = e->modifiers();  // Shift or Control held when a drag starts
    // Must come before the test for synthesised events: in mode hand touch and pen are ignored
    // above and reach the layer only as mouse events made from them.
    if (_handModus()) {
        if (ab)
            _handAuf(z, e->buttons());
        else if (auf)
            _handAb(z);
        else
            _handBewegt(z);
        return;
    }
    if (e->source() != Qt::MouseEventNotSynthesized)
        return;  // the touch or pen itself was handled
    if (ab) {
        // Further buttons of a mouse already down change nothing.
        if (e->buttons() != e->button())
            return;
        _fingerAuf(z);
        _erkennerAuf(z);
    } else if (auf) {
        // On a release buttons() no longer contains the button let go. While another one is held
        // the gesture continues, and it ends with the last.
        if (e->buttons() != Qt::NoButton)
            return;
        _erkennerAb(z);
        _fingerAb(z);
    } else if (e->buttons() != Qt::NoButton) {
        _fingerBewegt(z);
        _erkennerBewegt(z);
    } else if (_entwurf && _entwurf->art.perPunkte()) {
        // Hover: the rubber band of a point-by-point draft follows.
        _zeigerPunkt = zuPdf(e->position());
        _malerAufbauen();
        update();
    }
}

void AnmerkungsEbene::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click is a press like any other here.
    if (_handModus()) {
        // The first click has already acted. Without a call of _handAuf the release that follows
        // finds no _handZeiger and has no effect.
        e->accept();
        return;
    }
    _maus(e);
}

void AnmerkungsEbene::wheelEvent(QWheelEvent* e) {
    e->accept();
    if (_e.zoom.mausrad)
        _e.zoom.mausrad(e);
    else
        e->ignore();
    if (_entwurf && _entwurf->art.perPunkte()) {
        // The screen position is kept, because the wheel may move or resize the layer; the page
        // point under the mouse can be found only afterwards.
        const QPointF global = e->globalPosition();
        const std::weak_ptr<bool> lebt = _lebt;
        // After the view moved, the rubber band ends under the mouse again.
        QTimer::singleShot(0, this, [this, global, lebt] {
            if (lebt.expired() || !*lebt.lock() || !isVisible() || !_entwurf)
                return;
            _zeigerPunkt = zuPdf(mapFromGlobal(global));
            _malerAufbauen();
            update();
        });
    }
}

void AnmerkungsEbene::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

void AnmerkungsEbene::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
}

// ---- pointers -----------------------------------------------------------------------------

bool AnmerkungsEbene::_istFingerImStiftmodus(ZeigerTyp t) const {
    return t == ZeigerTyp::finger && _e.steuerung && _e.steuerung->nurStift;
}

// First stage of a press, ahead of the recogniser. A finger under pen-only input goes to touch
// navigation, the middle button starts a pan, and every other pointer is counted in _zeiger.
void AnmerkungsEbene::_fingerAuf(const Zeiger& z) {
    AnmerkungsSteuerung* s = _e.steuerung;
    if (_istStift(z.typ)) {
        // A pen ends what a finger was drawing, unless pen-only input was
        // chosen or is on already.
        if (s && !s->nurStift && !s->nurStiftGewaehlt && _zeigerAnzahl > 0)
            _abbrechen();
        if (s)
            s->stiftAufgesetzt();
        // Read after stiftAufgesetzt, so that a change it makes to nurStift takes effect for this
        // very press.
        if (s && s->nurStift)
            _fingerAusGeste();
    } else if (_istFingerImStiftmodus(z.typ)) {
        _beruehrungAuf(z.id, z.global);
        return;
    }
    // The recogniser still follows a pointer with the middle button down. The gesture methods and
    // _tippen test this flag, so that it pans without drawing or tapping.
    _mittelTaste = z.tasten.testFlag(Qt::MiddleButton);
    if (_mittelTaste) {
        _mittelZug = true;
        _mittelId = z.id;
        if (_e.zoom.zoomBeginnen)
            _e.zoom.zoomBeginnen(z.global);
        return;
    }
    _zeiger.insert(z.id);
    _zeigerAnzahl = static_cast<int>(_zeiger.size());
    // _mehrfinger stays set until the last pointer is up, so the finger left over from a pinch
    // does not start to draw.
    if (_zeigerAnzahl > 1)
        _mehrfinger = true;
    else if (!_zoomt && !_entwurf && !_gezogen)
        _abPosition = z.lokal;
}

void AnmerkungsEbene::_fingerBewegt(const Zeiger& z) {
    if (_beruehrungen.contains(z.id)) {
        _beruehrungBewegt(z.id, z.global);
        return;
    }
    if (_mittelZug && z.id == _mittelId && _e.zoom.zoomAktualisieren)
        _e.zoom.zoomAktualisieren(z.global, 1);
}

// Looks the pointer up where _fingerAuf put it instead of asking for the mode again, since
// pen-only input may have changed while the finger was down.
void AnmerkungsEbene::_fingerAb(const Zeiger& z) {
    if (_istStift(z.typ) && _e.steuerung)
        _e.steuerung->stiftAbgehoben();
    if (_beruehrungen.contains(z.id)) {
        _beruehrungAb(z.id);
        return;
    }
    if (_zeiger.remove(z.id)) {
        _zeigerAnzahl = static_cast<int>(_zeiger.size());
        if (_zeigerAnzahl == 0)
            _mehrfinger = false;
    } else if (_mittelZug && z.id == _mittelId) {
        _mittelZug = false;
        _mittelId = -1;
        if (_e.zoom.zoomBeenden)
            _e.zoom.zoomBeenden();
    }
}

void AnmerkungsEbene::_fingerAusGeste() {
    // Once pen-only input is on, fingers already down take no further part:
    // they would otherwise make the pen the second pointer of a pinch.
    bool weg = false;
    for (auto it = _erkannt.begin(); it != _erkannt.end();) {
        if (it.key() >= fingerBasis) {
            _erkanntFolge.removeAll(it.key());
            _zeiger.remove(it.key());
            it = _erkannt.erase(it);
            weg = true;
        } else {
            ++it;
        }
    }
    if (!weg)
        return;
    _zeigerAnzahl = static_cast<int>(_zeiger.size());
    // The fingers are no longer known to the recogniser, so their release cannot end the gesture
    // any more. It is closed here instead, with the matching zoomBeenden for a running zoom.
    if (_erkannt.isEmpty()) {
        _tippMoeglich = false;
        if (_gesteLaeuft) {
            _gesteLaeuft = false;
            if (_zoomt) {
                _zoomt = false;
                if (_e.zoom.zoomBeenden)
                    _e.zoom.zoomBeenden();
            }
        }
        _mehrfinger = false;
        _abPosition.reset();
    }
}

// Navigation by touch while pen-only input is on.
void AnmerkungsEbene::_beruehrungAuf(int id, const QPointF& global) {
    // Each change in the number of fingers ends the running zoom and begins another. A second
    // finger shifts the reference point from the first finger to the middle between both, and
    // against the old start the view would jump.
    if (!_beruehrungen.isEmpty() && _e.zoom.zoomBeenden)
        _e.zoom.zoomBeenden();
    _beruehrungen.insert(id, global);
    _beruehrungsFolge.removeAll(id);
    _beruehrungsFolge << id;
    _navigationBeginnen();
}

// The first two fingers in order of arrival steer the view. Further ones are only tracked and move
// up when an earlier one lifts.
void AnmerkungsEbene::_navigationBeginnen() {
    if (_beruehrungsFolge.isEmpty() || !_e.zoom.zoomBeginnen)
        return;
    const QPointF a = _beruehrungen.value(_beruehrungsFolge[0]);
    if (_beruehrungsFolge.size() == 1) {
        _e.zoom.zoomBeginnen(a);
        return;
    }
    const QPointF b = _beruehrungen.value(_beruehrungsFolge[1]);
    // At least 1, because _beruehrungBewegt divides by it. Fingers 200 pixels apart here and 300
    // later give the factor 1.5, counted from this start and not from the previous step.
    _startAbstand = std::max(1.0, QLineF(a, b).length());
    _e.zoom.zoomBeginnen((a + b) / 2);
}

void AnmerkungsEbene::_beruehrungBewegt(int id, const QPointF& global) {
    if (!_beruehrungen.contains(id))
        return;
    _beruehrungen[id] = global;
    if (!_e.zoom.zoomAktualisieren)
        return;
    // Index 0 exists, since a finger enters and leaves _beruehrungen and _beruehrungsFolge
    // together.
    const QPointF a = _beruehrungen.value(_beruehrungsFolge[0]);
    if (_beruehrungsFolge.size() >= 2) {
        const QPointF b = _beruehrungen.value(_beruehrungsFolge[1]);
        _e.zoom.zoomAktualisieren((a + b) / 2, QLineF(a, b).length() / _startAbstand);
    } else {
        _e.zoom.zoomAktualisieren(a, 1);
    }
}

void AnmerkungsEbene::_beruehrungAb(int id) {
    if (!_beruehrungen.remove(id))
        return;
    _beruehrungsFolge.removeAll(id);
    // Ends the zoom before the remaining fingers start a new one, so lifting one of two turns the
    // pinch into a pan without a jump.
    if (_e.zoom.zoomBeenden)
        _e.zoom.zoomBeenden();
    _navigationBeginnen();
}

// ---- the gesture recogniser -----------------------------------------------------------

bool AnmerkungsEbene::_erkennerNimmt(ZeigerTyp t) const {
    // Shuts out the same fingers that _fingerAuf sends to touch navigation, so one finger never
    // navigates and draws at once.
    return !(t == ZeigerTyp::finger && _e.steuerung && _e.steuerung->nurStift);
}

QPointF AnmerkungsEbene::_fokusLokal() const {
    QPointF summe;
    for (const ErkennerZeiger& z : _erkannt)
        summe += z.lokal;
    return _erkannt.isEmpty() ? summe : summe / _erkannt.size();
}

QPointF AnmerkungsEbene::_fokusGlobal() const {
    QPointF summe;
    for (const ErkennerZeiger& z : _erkannt)
        summe += z.global;
    return _erkannt.isEmpty() ? summe : summe / _erkannt.size();
}

// Mean distance of the pointers from their centre: two fingers 200 pixels apart give 100. Only the
// ratio to _startSpanne is used. It is taken on the screen, because local positions change with
// the zoom itself.
double AnmerkungsEbene::_spanne() const {
    if (_erkannt.size() < 2)
        return 0;
    const QPointF f = _fokusGlobal();
    double summe = 0;
    for (const ErkennerZeiger& z : _erkannt)
        summe += QLineF(f, z.global).length();
    return summe / _erkannt.size();
}

void AnmerkungsEbene::_erkennerAuf(const Zeiger& z) {
    if (!_erkennerNimmt(z.typ) || _erkannt.contains(z.id))
        return;
    // The secondary button neither draws nor taps.
    if (z.typ == ZeigerTyp::maus && z.tasten.testFlag(Qt::RightButton))
        return;
    // The position is stored twice: one copy stays as the place of the press, the other follows
    // the pointer, and their distance tells a drag from a tap.
    _erkannt.insert(z.id, {z.lokal, z.lokal, z.global});
    _erkanntFolge << z.id;
    const int anzahl = static_cast<int>(_erkannt.size());
    // A tap is one pointer going down and up again without travelling; a
    // mouse taps with its primary button only.
    _tippMoeglich = anzahl == 1 && !_gesteLaeuft;
    _startSpanne = _spanne();
    if (anzahl == 1)
        return;
    _tippMoeglich = false;
    if (!_gesteLaeuft) {
        _gesteLaeuft = true;
        _gesteStart(_fokusLokal(), _fokusGlobal(), anzahl);
    } else {
        // Either a third pointer or a second one joining a drag. In the latter case
        // _gesteAktualisieren sees that no zoom is running, drops the draft and starts one.
        _gesteAktualisieren(_fokusLokal(), _fokusGlobal(), 1, anzahl);
    }
}

void AnmerkungsEbene::_erkennerBewegt(const Zeiger& z) {
    auto it = _erkannt.find(z.id);
    if (it == _erkannt.end())
        return;
    it->lokal = z.lokal;
    it->global = z.global;
    const int anzahl = static_cast<int>(_erkannt.size());
    if (!_gesteLaeuft) {
        // Up to this distance nothing happens, so a tap with a slight tremble stays a tap. Fingers
        // use tippWeg, mouse and pen the platform's drag distance.
        if (QLineF(it->ab, it->lokal).length() <= (z.typ == ZeigerTyp::finger ? tippWeg : QApplication::startDragDistance()))
            return;
        _gesteLaeuft = true;
        _tippMoeglich = false;
        _gesteStart(_fokusLokal(), _fokusGlobal(), anzahl);
    }
    // With a single pointer _startSpanne is 0 and the scale stays 1.
    const double skala = _startSpanne > 0 ? _spanne() / _startSpanne : 1;
    _gesteAktualisieren(_fokusLokal(), _fokusGlobal(), skala, anzahl);
}

void AnmerkungsEbene::_erkennerAb(const Zeiger& z) {
    auto it = _erkannt.find(z.id);
    if (it == _erkannt.end())
        return;
    const QPointF wo = it->lokal;
    _erkannt.erase(it);
    _erkanntFolge.removeAll(z.id);
    const int anzahl = static_cast<int>(_erkannt.size());
    if (_gesteLaeuft) {
        if (anzahl == 0) {
            _gesteLaeuft = false;
            _gesteEnde(0);
        } else {
            // The gesture lives on with the remaining pointers, and the scale is measured from
            // their span from now on.
            _startSpanne = _spanne();
        }
        return;
    }
    // Reached only when no gesture ran, so the pointer never went beyond the drag distance.
    if (_tippMoeglich && anzahl == 0) {
        _tippMoeglich = false;
        _tippen(wo);
    }
}

void AnmerkungsEbene::_gesteStart(const QPointF& lokal, const QPointF& global, int zeiger) {
    if (_mittelTaste)
        return;
    if (zeiger > 1) {
        _zoomStarten(global, 1);
        return;
    }
    if (!_mehrfinger)
        _start(lokal);
}

// When a second pointer joins a drag, the unfinished shape is dropped and the zoom starts at the
// current scale. Later updates divide by that scale: started at 0.8 and now at 1.2, the view gets
// 1.5.
void AnmerkungsEbene::_gesteAktualisieren(const QPointF& lokal, const QPointF& global, double skala, int zeiger) {
    if (zeiger > 1 && !_zoomt) {
        _abbrechen();
        _zoomStarten(global, skala);
        return;
    }
    if (_zoomt) {
        if (_e.zoom.zoomAktualisieren)
            _e.zoom.zoomAktualisieren(global, skala / _zoomFaktor);
        return;
    }
    if (!_mehrfinger && !_mittelTaste)
        _ziehen(lokal);
}

// Remembers the scale at the start as the divisor for later updates; 0 is replaced by 1, so that
// the division stays defined.
void AnmerkungsEbene::_zoomStarten(const QPointF& global, double skala) {
    _zoomt = true;
    _zoomFaktor = skala == 0 ? 1 : skala;
    if (_e.zoom.zoomBeginnen)
        _e.zoom.zoomBeginnen(global);
}

// Clears the pointer count outright, so that a release that never arrived cannot leave _mehrfinger
// set and block the next stroke.
void AnmerkungsEbene::_gesteEnde(int zeiger) {
    _gesteBeenden();
    if (zeiger == 0) {
        _zeiger.clear();
        _zeigerAnzahl = 0;
        _mehrfinger = false;
    }
}

// Three outcomes: a zoom is closed, a gesture that had several pointers without zooming is
// dropped, and a drag by a single pointer is completed by _ende. The middle button needs nothing
// here, as _fingerAb ends its pan.
void AnmerkungsEbene::_gesteBeenden() {
    if (_zoomt) {
        _zoomt = false;
        if (_e.zoom.zoomBeenden)
            _e.zoom.zoomBeenden();
    } else if (_mehrfinger) {
        _abbrechen();
    } else if (!_mittelTaste) {
        _ende();
    }
}

// ---- mode hand ------------------------------------------------------------------------

void AnmerkungsEbene::_handAuf(const Zeiger& z, Qt::MouseButtons tasten) {
    // Only the left button alone begins a press. Another button, or a press while one is running,
    // breaks it off together with a pan already begun.
    if (!_handZeiger && tasten == Qt::LeftButton) {
        _handZeiger = z.id;
        _handStart = z.lokal;
        _handSchiebt = false;
    } else {
        _handAbbrechen();
    }
}

void AnmerkungsEbene::_handBewegt(const Zeiger& z) {
    if (!_handZeiger || *_handZeiger != z.id)
        return;
    if (_handStart && QLineF(*_handStart, z.lokal).length() > tippWeg) {
        // No tap any more: the press pans the view like a drag on the page.
        _handStart.reset();
        _handSchiebt = true;
        if (_e.zoom.zoomBeginnen)
            _e.zoom.zoomBeginnen(z.global);
    }
    if (_handSchiebt && _e.zoom.zoomAktualisieren)
        _e.zoom.zoomAktualisieren(z.global, 1);
}

// _handStart is still set only if the pointer stayed within tippWeg, so it marks a tap. After a
// pan it is gone, and _handAbbrechen merely closes the movement.
void AnmerkungsEbene::_handAb(const Zeiger& z) {
    if (_handZeiger && *_handZeiger == z.id && _handStart) {
        const PdfPunkt p = zuPdf(z.lokal);
        if (!_feldBei(p))
            _anmerkungAntippen(p);
    }
    _handAbbrechen();
}

void AnmerkungsEbene::_handAbbrechen() {
    if (_handSchiebt && _e.zoom.zoomBeenden)
        _e.zoom.zoomBeenden();
    _handSchiebt = false;
    _handZeiger.reset();
    _handStart.reset();
}

// ---- hit tests ------------------------------------------------------------------------

AnmerkungPtr AnmerkungsEbene::_treffer(const PdfPunkt& p) const {
    // Searched from the end: of several annotations under the point, the one latest in the list is
    // taken.
    for (auto it = _anmerkungen.crbegin(); it != _anmerkungen.crend(); ++it)
        if (*it && (*it)->getroffen(p))
            return *it;
    return nullptr;
}

FremdeAnmerkungPtr AnmerkungsEbene::_fremdeBei(const PdfPunkt& p, bool nurMarkierungen) const {
    if (!_e.fremde)
        return nullptr;
    const QList<FremdeAnmerkungPtr> fremde = _e.fremde();
    for (auto it = fremde.crbegin(); it != fremde.crend(); ++it) {
        const FremdeAnmerkungPtr& f = *it;
        // Removed annotations are always passed over. With nurMarkierungen only a typ from 9 to 12
        // counts, both ends included.
        if (!f || f->entfernt || (nurMarkierungen && (f->typ < 9 || f->typ > 12)))
            continue;
        const PdfRechteck r = text_einrasten::normalisiert(f->rechteck);
        if (p.x >= r.links && p.x <= r.rechts && p.y >= r.unten && p.y <= r.oben)
            return f;
    }
    return nullptr;
}

FormFeldZeiger AnmerkungsEbene::_feldBei(const PdfPunkt& p) const {
    if (!_e.felder)
        return nullptr;
    const QList<FormFeldZeiger> felder = _e.felder();
    for (auto it = felder.crbegin(); it != felder.crend(); ++it) {
        if (!*it)
            continue;
        const PdfRechteck r = text_einrasten::normalisiert((*it)->rechteck);
        // A margin of 2 page units makes thin fields easier to hit: a field from 100 to 200
        // answers from 98 to 202. It is not in pixels, so it grows with the zoom.
        if (p.x >= r.links - 2 && p.x <= r.rechts + 2 && p.y >= r.unten - 2 && p.y <= r.oben + 2)
            return *it;
    }
    return nullptr;
}

std::optional<int> AnmerkungsEbene::_eckeBei(const PdfPunkt& p) const {
    const AnmerkungsSteuerung* s = _e.steuerung;
    if (!s || !s->auswahl || !s->auswahl->anmerkung || s->auswahl->seite != _e.seitenIndex ||
        !s->auswahl->anmerkung->art.hatEckgriffe())
        return std::nullopt;
    // 24 pixels on screen whatever the zoom.
    const double toleranz = width() > 0 ? _e.pdfSeite.breite * 24 / width() : 12;
    // On a page 600 units wide shown at 1200 pixels the tolerance is 600 * 24 / 1200 = 12 units.
    // Corners are tried in order, so on a tiny annotation the first one in reach wins. The index
    // returned is later passed to eckeGezogen.
    const auto ecken = s->auswahl->anmerkung->rahmenEcken();
    for (int i = 0; i < 4; ++i)
        if (std::abs(ecken[i].x - p.x) <= toleranz && std::abs(ecken[i].y - p.y) <= toleranz)
            return i;
    return std::nullopt;
}

// Read-only fields, fields of unknown type and buttons without an action get no tap target.
bool AnmerkungsEbene::_tippbaresFeld(const FormFeld& f) const {
    return !f.nurLesen && f.typ != FeldTyp::unbekannt && !(f.typ == FeldTyp::schaltflaeche && f.aktion.isEmpty());
}

// Returns whether anything under the point answered. In mode hand links, attachments and sounds go
// to linkAnmerkung and are not passed to the controller. Foreign marks are asked only where no
// annotation of the layer lies.
bool AnmerkungsEbene::_anmerkungAntippen(const PdfPunkt& p) {
    AnmerkungsSteuerung* s = _e.steuerung;
    const AnmerkungPtr a = _treffer(p);
    const bool hand = _handModus();
    if (a && hand &&
        (a->art == AnmerkungsArt::link || a->art == AnmerkungsArt::anhang || a->art == AnmerkungsArt::ton)) {
        if (_e.linkAnmerkung)
            _e.linkAnmerkung(a);
        return true;
    }
    if (!a) {
        const FremdeAnmerkungPtr f = _fremdeBei(p, true);
        if (!f)
            return false;
        if (_e.fremdeAntippen)
            _e.fremdeAntippen(f);
        return true;
    }
    if (s)
        s->anmerkungAntippen({a, _e.seitenIndex});
    if (a->art == AnmerkungsArt::notiz)
        _textAendern(a, QStringLiteral("Notiz"));
    return true;
}

// ---- taps -------------------------------------------------------------------------------

void AnmerkungsEbene::_tippen(const QPointF& position) {
    AnmerkungsSteuerung* s = _e.steuerung;
    if (_mittelTaste || !s)
        return;
    // While an entry is open, a tap only closes it and is then used up, so that tapping beside a
    // text does not place something new as well. The next check does the same for text being
    // written on the page.
    if (_texteingabe && _texteingabe->feld()) {
        setFocus();
        _texteingabe->feldBeenden();
        return;
    }
    if (_texteingabe && _texteingabe->schreibEintrag()) {
        setFocus();
        _texteingabe->schreibenBeenden();
        return;
    }
    const PdfPunkt p = zuPdf(position);
    switch (s->modus) {
    case Modus::hand:
        break;
    case Modus::zeichnen: {
        if (!s->art)
            break;
        const AnmerkungsArt art = *s->art;
        if (art.perPunkte()) {
            _messpunkt(art, p);
        } else if (art == AnmerkungsArt::unterschrift || art == AnmerkungsArt::bild || art == AnmerkungsArt::stempel) {
            if (const AnmerkungPtr neu = _platzieren(art, p)) {
                if (_e.beiHinzufuegen)
                    _e.beiHinzufuegen(neu);
                // Mode auswahl comes before the selection, because the selection bar appears only
                // in that mode.
                s->modusSetzen(Modus::auswahl);
                s->auswaehlen(Auswahl{neu, _e.seitenIndex});
            }
        } else if (art == AnmerkungsArt::text || art == AnmerkungsArt::textkasten) {
            _schreibenBeginnen({art, p, false, std::nullopt});
        } else if (art == AnmerkungsArt::einfuegen || art == AnmerkungsArt::notiz) {
            _einfuegenOderNotiz(art, p);
        } else if (!art.perTipp()) {
            _anmerkungAntippen(p);
        }
        break;
    }
    case Modus::auswahl: {
        if (const AnmerkungPtr a = _treffer(p)) {
            s->auswaehlen(Auswahl{a, _e.seitenIndex});
            if (a->art == AnmerkungsArt::notiz)
                _textAendern(a, QStringLiteral("Notiz"));
        } else if (const FremdeAnmerkungPtr f = _fremdeBei(p)) {
            s->auswaehlen(std::nullopt);
            if (_e.fremdeAntippen)
                _e.fremdeAntippen(f);
        } else if (s->angetippt) {
            s->modusSetzen(Modus::hand);
        } else {
            s->auswaehlen(std::nullopt);
        }
        break;
    }
    case Modus::radierer:
        if (const AnmerkungPtr a = _treffer(p); a && _e.beiEntfernen)
            _e.beiEntfernen(a);
        break;
    case Modus::formular:
        if (const FormFeldZeiger f = _feldBei(p))
            _feldTippen(f);
        break;
    case Modus::feldAnlegen: {
        const FormFeldZeiger f = _feldBei(p);
        if (f && f->neuAngelegt) {
            if (_e.feldAntippen)
                _e.feldAntippen(f);
        } else if (s->feldTyp && _e.feldAnlegen) {
            // The tapped point becomes the upper left corner. Page y grows upwards, so the lower
            // edge is p.y - h: a tap at (100, 700) with a size of 150 by 20 gives x from 100 to
            // 250 and y from 680 to 700.
            const auto [w, h] = formular::vorgabeGroesse(*s->feldTyp);
            _e.feldAnlegen(*s->feldTyp, PdfRechteck{p.x, p.y - h, p.x + w, p.y});
        }
        break;
    }
    case Modus::textBearbeiten:
        if (_e.textAntippen)
            _e.textAntippen(p);
        break;
    case Modus::textHinzufuegen:
        _schreibenBeginnen({AnmerkungsArt::text, p, true, std::nullopt});
        break;
    }
}

void AnmerkungsEbene::_schreibenBeginnen(SchreibEintrag eintrag) {
    // Brings the quarter turns into the range 0 to 3. The remainder keeps the sign in C++, so -1
    // stays -1, becomes 3 by adding 4, and 5 becomes 1.
    eintrag.drehung = ((_e.pdfSeite.drehung % 4) + 4) % 4;
    if (_texteingabe) {
        _texteingabe->schreibenBeginnen(eintrag);
        return;
    }
    // Without an entry on the page the text is asked in a dialog.
    if (!_e.textErfragen)
        return;
    // The answer arrives after this function has returned. The handler therefore checks that the
    // layer is still there and reads the controller from _e again, as the inputs may have been
    // replaced meanwhile.
    const std::weak_ptr<bool> lebt = _lebt;
    _e.textErfragen(sprache::tr(QStringLiteral("Text")), QString())
        .then(this, [this, lebt, eintrag](const std::optional<QString>& antwort) {
            if (lebt.expired() || !antwort)
                return;
            QString text = *antwort;
            // Cuts white space at the end only, since spaces at the start may be meant as an
            // indent. A text of nothing but white space is treated like a cancelled dialog.
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            if (text.trimmed().isEmpty())
                return;
            AnmerkungsSteuerung* s = _e.steuerung;
            if (!s)
                return;
            if (eintrag.seitenText) {
                if (_e.neuerText)
                    _e.neuerText(eintrag.punkt, {s->groesse, s->pdfSchrift(), text});
            } else if (_e.beiHinzufuegen) {
                // The place of the text comes first; a callout adds its tip as the second point.
                QList<PdfPunkt> punkte{eintrag.punkt};
                if (eintrag.spitze)
                    punkte << *eintrag.spitze;
                _e.beiHinzufuegen(Anmerkung::neu({.art = eintrag.art,
                                                  .punkte = punkte,
                                                  .deckkraft = eintrag.art.hatDeckkraft() ? s->deckkraft : 1,
                                                  .drehung = eintrag.drehung,
                                                  .farbe = s->farbeFuer(eintrag.art),
                                                  .breite = s->breite,
                                                  .text = text,
                                                  .groesse = s->groesse,
                                                  .massstab = 100}));
            }
            emit schrittFertig();
        });
}

// Taps on targets in mode hand and taps in mode formular meet here. The text entry on the page
// takes precedence; without one the field is passed to feldAntippen.
void AnmerkungsEbene::_feldTippen(const FormFeldZeiger& feld) {
    if (!feld)
        return;
    if (_texteingabe) {
        _texteingabe->feldTippen(feld);
        return;
    }
    if (_e.feldAntippen)
        _e.feldAntippen(feld);
}

void AnmerkungsEbene::_einfuegenOderNotiz(AnmerkungsArt art, const PdfPunkt& p) {
    if (!_e.textErfragen)
        return;
    const QString titel = art == AnmerkungsArt::notiz ? sprache::tr(QStringLiteral("Notiz")) : sprache::tr(QStringLiteral("Einzufügender Text"));
    const std::weak_ptr<bool> lebt = _lebt;
    _e.textErfragen(titel, QString()).then(this, [this, lebt, art, p](const std::optional<QString>& antwort) {
        if (lebt.expired() || !antwort || antwort->trimmed().isEmpty())
            return;
        AnmerkungsSteuerung* s = _e.steuerung;
        if (!s || !_e.beiHinzufuegen)
            return;
        QString text = *antwort;
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        _e.beiHinzufuegen(Anmerkung::neu({.art = art,
                                          .punkte = {p},
                                          .farbe = s->farbeFuer(art),
                                          .breite = 2,
                                          .text = text,
                                          .groesse = s->groesse,
                                          .massstab = 100}));
        emit schrittFertig();
    });
}

// Unlike a new note, an empty answer is accepted here and clears the text. The annotation itself
// is not altered: a copy takes its place and is selected, since the selection would otherwise
// still refer to the replaced one.
void AnmerkungsEbene::_textAendern(const AnmerkungPtr& a, const QString& titel) {
    if (!_e.textErfragen || !a)
        return;
    const std::weak_ptr<bool> lebt = _lebt;
    _e.textErfragen(sprache::tr(titel), a->text).then(this, [this, lebt, a](const std::optional<QString>& antwort) {
        if (lebt.expired() || !antwort)
            return;
        QString text = *antwort;
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        // A text read from the file may end in white space: OK without an
        // edit is no change, so both sides are compared without it.
        QString alt = a->text;
        while (!alt.isEmpty() && alt.back().isSpace())
            alt.chop(1);
        if (text == alt)
            return;
        const AnmerkungPtr neu = a->kopie({.text = text});
        if (_e.beiErsetzen)
            _e.beiErsetzen(a, neu);
        if (_e.steuerung)
            _e.steuerung->auswaehlen(Auswahl{neu, _e.seitenIndex});
        emit schrittFertig();
    });
}

// ---- point by point ----------------------------------------------------------------------

void AnmerkungsEbene::_messpunkt(AnmerkungsArt art, const PdfPunkt& p) {
    // 14 pixels on screen expressed in page units: 7 on a page 600 units wide shown at 1200
    // pixels.
    const double t = width() > 0 ? _e.pdfSeite.breite * 14 / width() : 8;
    const auto nahe = [t](const PdfPunkt& a, const PdfPunkt& b) {
        return std::abs(a.x - b.x) <= t && std::abs(a.y - b.y) <= t;
    };
    // The first tap, or the first one with another tool, starts a new draft and shows how to
    // finish it.
    if (!_entwurf || _entwurf->art != art) {
        _punkte = {p};
        _entwurf = _anmerkung(_punkte);
        switch (art) {
        case AnmerkungsArt::winkel:
            _hinweis(sprache::tr(QStringLiteral("Jetzt den Scheitel, dann das Ende des zweiten Schenkels antippen")));
            break;
        case AnmerkungsArt::polylinie:
            _hinweis(sprache::tr(QStringLiteral("Weitere Punkte antippen. Zum Abschließen den letzten Punkt erneut antippen")));
            break;
        case AnmerkungsArt::zaehlen:
            _hinweis(sprache::tr(QStringLiteral("Jede Stelle antippen, die gezählt werden soll. Zum Abschließen die letzte Marke erneut antippen")));
            break;
        default:
            _hinweis(sprache::tr(QStringLiteral("Weitere Ecken antippen. Zum Abschließen den ersten Punkt erneut antippen")));
            break;
        }
        _malerAufbauen();
        update();
        return;
    }
    const bool geschlossen =
        art == AnmerkungsArt::vieleck || art == AnmerkungsArt::flaeche || art == AnmerkungsArt::umfang;
    // A closed shape ends on its first or its last corner, but not before it has three, since
    // fewer enclose no area.
    if (geschlossen && _punkte.size() >= 3 && (nahe(p, _punkte.first()) || nahe(p, _punkte.last()))) {
        _messungFertig();
        return;
    }
    // Tapping the last point again finishes the draft. A count may end with a single mark, while a
    // polyline of one point ignores the tap and goes on.
    if ((art == AnmerkungsArt::polylinie || art == AnmerkungsArt::zaehlen) && nahe(p, _punkte.last())) {
        if (art == AnmerkungsArt::zaehlen || _punkte.size() >= 2)
            _messungFertig();
        return;
    }
    // A second tap on the same spot, as in a double click, must not add the point twice.
    if (nahe(p, _punkte.last()))
        return;
    _punkte << p;
    _entwurf = _anmerkung(_punkte);
    // An angle is complete with start, vertex and end, so it needs no closing tap.
    if (art == AnmerkungsArt::winkel && _punkte.size() == 3) {
        _messungFertig();
        return;
    }
    _malerAufbauen();
    update();
}

// All state is cleared before the callback. It may lead to aufbauen, and _punktEntwurfPruefen
// could then hand over the finished shape a second time.
void AnmerkungsEbene::_messungFertig() {
    const AnmerkungPtr fertig = _entwurf;
    _entwurf.reset();
    _zeigerPunkt.reset();
    _punkte.clear();
    _hinweisWeg();
    _malerAufbauen();
    update();
    if (fertig && _e.beiHinzufuegen)
        _e.beiHinzufuegen(fertig);
}

void AnmerkungsEbene::_hinweis(const QString& text) { meldungsleiste::zeigen(this, text); }

void AnmerkungsEbene::_hinweisWeg() {
    if (QWidget* fenster = window())
        if (auto* leiste = fenster->findChild<QLabel*>(QStringLiteral("meldung"), Qt::FindDirectChildrenOnly))
            leiste->hide();
}

// ---- new annotations ------------------------------------------------------------------------

AnmerkungPtr AnmerkungsEbene::_anmerkung(const QList<PdfPunkt>& punkte) const {
    const AnmerkungsSteuerung* s = _e.steuerung;
    const AnmerkungsArt art = s && s->art ? *s->art : AnmerkungsArt(AnmerkungsArt::freihand);
    double massstab = s ? s->massstab : 100;
    // For a measurement the scale valid at its first point goes before the controller's, so that
    // parts of a page can have scales of their own.
    if (art.istMessung() && !punkte.isEmpty() && _e.massstabBei)
        if (const auto m = _e.massstabBei(punkte.first()))
            massstab = *m;
    // The controller's gefuellt counts only for these closed shapes and is ignored for the rest.
    const bool fuellen =
        art == AnmerkungsArt::rechteck || art == AnmerkungsArt::ellipse || art == AnmerkungsArt::vieleck;
    return Anmerkung::neu({.art = art,
                           .punkte = punkte,
                           .gefuellt = fuellen && s && s->gefuellt,
                           .deckkraft = art.hatDeckkraft() && s ? s->deckkraft : 1,
                           .farbe = s ? s->farbeFuer(art) : 0xFFD32F2F,
                           .breite = s ? s->breite : 2,
                           .groesse = 12,
                           .massstab = massstab});
}

// Makes the annotation for tools that place something by one tap, or returns null when the
// controller holds nothing to place. Sizes are in page units, so the result does not depend on the
// zoom.
AnmerkungPtr AnmerkungsEbene::_platzieren(AnmerkungsArt art, const PdfPunkt& p) const {
    const AnmerkungsSteuerung* s = _e.steuerung;
    if (!s)
        return nullptr;
    const int r = ((_e.pdfSeite.drehung % 4) + 4) % 4;
    const double seitenBreite = _e.pdfSeite.breite, seitenHoehe = _e.pdfSeite.hoehe;
    // Centred on the tap, but never off the page: near an edge the box moves
    // inwards (page space is the page unturned).
    const auto rahmenUm = [&](double w, double h) {
        // With an odd number of quarter turns the sides are swapped, because the box lies in the
        // unturned page: one shown as 842 by 595 has limits of 595 by 842.
        const auto [oben, unten] =
            seiten_werkzeuge::aufSeiteGeschoben(PdfRechteck::ausPunkten(Anmerkung::rahmenUm(p, r, w, h)),
                                                r % 2 ? seitenHoehe : seitenBreite, r % 2 ? seitenBreite : seitenHoehe)
                .ecken();
        return QList<PdfPunkt>{oben, unten};
    };
    switch (art) {
    case AnmerkungsArt::stempel: {
        if (!s->stempel)
            return nullptr;
        // Made only to let stempelZeilen split the text into title and second line; it is never
        // added to the page.
        const AnmerkungPtr vorlage = Anmerkung::neu(
            {.art = AnmerkungsArt::stempel, .punkte = {p, p}, .farbe = s->stempel->farbe, .breite = 2, .text = s->stempel->text});
        const auto [titel, zweite] = vorlage->stempelZeilen();
        // The width is estimated from the number of characters, the longer line deciding. A title
        // of 10 characters without a second line gives 10 * 18 * 0.68 + 21.6 = 144 by 30.6.
        const double w = std::max(titel.size() * 18 * 0.68, zweite.size() * 18 * 0.45 * 0.55) + 21.6;
        const double h = zweite.isEmpty() ? 30.6 : 43.2;
        return Anmerkung::neu({.art = AnmerkungsArt::stempel,
                               .punkte = rahmenUm(w, h),
                               .deckkraft = s->deckkraft,
                               .drehung = r,
                               .farbe = s->stempel->farbe,
                               .breite = 2,
                               .text = s->stempel->text,
                               .groesse = 12,
                               .massstab = 100});
    }
    case AnmerkungsArt::unterschrift: {
        if (!s->unterschrift)
            return nullptr;
        // 40 percent of the page width, but at most 150: a page 595 wide would give 238 and is
        // held at 150, one 300 wide gives 120. An unusable aspect ratio counts as 1 and makes the
        // box square.
        const double w = std::min(0.4 * seitenBreite, 150.0);
        const double h = w / (s->unterschrift->verhaeltnis > 0 ? s->unterschrift->verhaeltnis : 1);
        const QList<PdfPunkt> box = rahmenUm(w, h);
        if (const BildDatenPtr bild = s->unterschrift->bild())
            return Anmerkung::neu({.art = AnmerkungsArt::bild,
                                   .punkte = box,
                                   .deckkraft = s->deckkraft,
                                   .drehung = r,
                                   .bild = bild,
                                   .farbe = 0xFFD32F2F,
                                   .breite = 2,
                                   .groesse = 12,
                                   .massstab = 100});
        // The line width shrinks with the box, 1.5 at a width of 150 and 1.2 at 120, so that the
        // strokes keep their proportion.
        return Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                               .punkte = box,
                               .deckkraft = s->deckkraft,
                               .striche = s->unterschrift->striche,
                               .drehung = r,
                               // The ink it was drawn in, not the pen's colour.
                               .farbe = 0xFF12304A,
                               .breite = w * 1.5 / 150,
                               .groesse = 12,
                               .massstab = 100});
    }
    case AnmerkungsArt::bild: {
        if (!s->bild || s->bild->breite <= 0 || s->bild->hoehe <= 0)
            return nullptr;
        const double verhaeltnis = static_cast<double>(s->bild->breite) / s->bild->hoehe;
        double w = 0.4 * seitenBreite;
        double h = w / verhaeltnis;
        // Tall pictures are limited by height and keep their aspect ratio. On a page of 600 by 800
        // a picture of 500 by 1000 starts as 240 by 480 and ends as 200 by 400.
        if (h > seitenHoehe / 2) {
            h = seitenHoehe / 2;
            w = verhaeltnis * h;
        }
        return Anmerkung::neu({.art = AnmerkungsArt::bild,
                               .punkte = rahmenUm(w, h),
                               .deckkraft = s->deckkraft,
                               .drehung = r,
                               .bild = s->bild,
                               .farbe = 0xFFD32F2F,
                               .breite = 2,
                               .groesse = 12,
                               .massstab = 100});
    }
    default:
        return nullptr;
    }
}

// ---- drags ----------------------------------------------------------------------------------

void AnmerkungsEbene::_start(const QPointF& position) {
    AnmerkungsSteuerung* s = _e.steuerung;
    // A drag is recognised only after some travel. Starting from the remembered press keeps the
    // first stretch of a stroke and picks the annotation that was pressed, not the one reached
    // since.
    const PdfPunkt start = zuPdf(_abPosition.value_or(position));
    _abPosition.reset();
    if (!s)
        return;
    switch (s->modus) {
    case Modus::auswahl: {
        // The corners come before the hit test, because their tolerance reaches beyond the
        // annotation, where _treffer would find nothing or a neighbour.
        const std::optional<int> ecke = _eckeBei(start);
        AnmerkungPtr ziel = ecke ? s->auswahl->anmerkung : _treffer(start);
        if (!ziel)
            return;
        const bool auswahlHier = s->auswahl && s->auswahl->anmerkung && s->auswahl->seite == _e.seitenIndex;
        const bool mehrfach =
            s->mehrfach || _tasten.testFlag(Qt::ShiftModifier) || _tasten.testFlag(Qt::ControlModifier);
        // Adds to or removes from the selection instead of dragging. As _gezogen stays empty, the
        // rest of this movement has no effect.
        if (!ecke && auswahlHier && ziel != s->auswahl->anmerkung && mehrfach) {
            s->weitereUmschalten(ziel);
            return;
        }
        if (!auswahlHier || ziel != s->auswahl->anmerkung)
            s->auswaehlen(Auswahl{ziel, _e.seitenIndex});
        // Both start as the same object. _gezogen keeps the original, while _ziehen replaces
        // _gezogenNeu on each step; if they are still equal at the end, _ende reports no change.
        _gezogen = _gezogenNeu = ziel;
        _ziehStart = start;
        _ecke = ecke;
        _auswahlLeisteAn();
        break;
    }
    case Modus::feldAnlegen:
        if (s->feldTyp) {
            _feldStart = start;
            _feldEntwurf = PdfRechteck{start.x, start.y, start.x, start.y};
        }
        break;
    case Modus::zeichnen:
        if (s->art && !s->art->perTipp() && !s->art->perPunkte()) {
            _punkte = {start};
            _entwurf = _anmerkung(_punkte);
        }
        break;
    default:
        break;
    }
    _malerAufbauen();
    update();
}

void AnmerkungsEbene::_ziehen(const QPointF& position) {
    const PdfPunkt c = zuPdf(position);
    if (_feldStart) {
        _feldEntwurf = PdfRechteck::ausPunkten(QList<PdfPunkt>{*_feldStart, c});
    } else if (_entwurf && !_gezogen) {
        if (_entwurf->art.perPunkte())
            return;
        // A freehand line collects every position; the other shapes consist of the press and the
        // current point only.
        if (_entwurf->art == AnmerkungsArt::freihand)
            _punkte << c;
        else
            _punkte = {_punkte.first(), c};
        _entwurf = _anmerkung(_punkte);
    } else if (_gezogen && _ziehStart) {
        // The shift is taken from the start of the drag and applied to the original, not to the
        // last step, so rounding errors cannot add up.
        const double dx = c.x - _ziehStart->x, dy = c.y - _ziehStart->y;
        _gezogenNeu = _ecke ? _gezogen->eckeGezogen(*_ecke, dx, dy) : _gezogen->verschoben(dx, dy);
    } else {
        return;
    }
    _malerAufbauen();
    update();
}

void AnmerkungsEbene::_ende() {
    AnmerkungsSteuerung* s = _e.steuerung;
    if (_feldStart) {
        const std::optional<PdfRechteck> rahmen = _feldEntwurf;
        // The frame is copied and the state cleared before feldAnlegen is called, so a rebuild it
        // causes finds no field frame left.
        _feldStart.reset();
        _feldEntwurf.reset();
        _malerAufbauen();
        update();
        if (rahmen && s && s->feldTyp && _e.feldAnlegen) {
            const PdfRechteck r = text_einrasten::normalisiert(*rahmen);
            // The frame can be drawn in any direction, so it is sorted first. Both sides need at
            // least 6 page units: a frame of 40 by 5 creates no field.
            if (r.rechts - r.links >= 6 && r.oben - r.unten >= 6)
                _e.feldAnlegen(*s->feldTyp, r);
        }
        return;
    }
    if (_gezogen) {
        const AnmerkungPtr alt = _gezogen, neu = _gezogenNeu;
        // Cleared before the callbacks, because _auswahlLeisteAn keeps the bar hidden for as long
        // as _gezogen is set.
        _gezogen.reset();
        _gezogenNeu.reset();
        _ziehStart.reset();
        _ecke.reset();
        if (neu && neu != alt) {
            if (_e.beiErsetzen)
                _e.beiErsetzen(alt, neu);
            if (s)
                s->auswaehlen(Auswahl{neu, _e.seitenIndex});
        }
        aufbauen();
        return;
    }
    // A point-by-point draft outlasts a drag; it is finished by taps.
    if (!_entwurf || _entwurf->art.perPunkte())
        return;
    AnmerkungPtr entwurf = _entwurf;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // Measured over all points, not just the first and the last: a circle drawn freehand ends
    // where it began and would otherwise pass for a slip.
    if (!_punkte.isEmpty()) {
        minX = maxX = _punkte.first().x;
        minY = maxY = _punkte.first().y;
        for (const PdfPunkt& p : std::as_const(_punkte)) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    // Too small to be meant: a slip of the hand draws nothing.
    if (_punkte.size() < 2 || (maxX - minX < 2 && maxY - minY < 2)) {
        _entwurf.reset();
        _punkte.clear();
        _malerAufbauen();
        update();
        return;
    }
    const AnmerkungsArt art = entwurf->art;
    const std::weak_ptr<bool> lebt = _lebt;
    if (art == AnmerkungsArt::legende) {
        _entwurf.reset();
        _punkte.clear();
        _malerAufbauen();
        update();
        // The drag runs from the tip to the place of the text, so the last point becomes the text
        // position and the first one the tip.
        _schreibenBeginnen({AnmerkungsArt::legende, entwurf->punkte.last(), false, entwurf->punkte.first()});
        return;
    }
    if (art.istMarkierung()) {
        const PdfRechteck box = PdfRechteck::ausPunkten(QList<PdfPunkt>{_punkte.first(), _punkte.last()});
        // With a free area the text is not searched. The empty list of lines leaves the dragged
        // box as the mark, the same as when no text is found.
        const bool frei = s && s->freierBereich;
        QFuture<QList<PdfRechteck>> zeilen;
        if (frei)
            zeilen = QtFuture::makeReadyFuture(QList<PdfRechteck>{});
        else if (_e.textZeilen)
            zeilen = _e.textZeilen(box);
        else if (_e.dokumentHandle)
            zeilen = text_einrasten::markierungAmText(_e.dokumentHandle, _e.seitenIndex, box);
        else
            zeilen = QtFuture::makeReadyFuture(QList<PdfRechteck>{});
        // _entwurf stays set during the search, so the mark remains visible. It also serves as a
        // check: if the draft was dropped or replaced meanwhile, the late result no longer matches
        // and is ignored.
        zeilen
            .then(this,
                  [this, lebt, entwurf](const QList<PdfRechteck>& gefunden) {
                      if (lebt.expired() || _entwurf != entwurf)
                          return;
                      AnmerkungPtr fertig = entwurf;
                      if (!gefunden.isEmpty()) {
                          QList<PdfPunkt> punkte;
                          // Each line adds two points, its upper left and lower right corner, so
                          // three lines give six points and the number is always even.
                          for (const PdfRechteck& z : gefunden)
                              punkte << PdfPunkt{z.links, z.oben} << PdfPunkt{z.rechts, z.unten};
                          fertig = entwurf->kopie({.punkte = punkte});
                      }
                      _entwurf = fertig;
                      _entwurfFertig(fertig);
                  })
            .onFailed(this, [this, lebt, entwurf] {
                // Without the page's text the dragged box is the mark.
                if (!lebt.expired() && _entwurf == entwurf)
                    _entwurfFertig(entwurf);
            });
        return;
    }
    if (art == AnmerkungsArt::messung && s && s->kalibrieren && _e.streckeErfragen) {
        _e.streckeErfragen().then(this, [this, lebt, entwurf](const std::optional<double>& laenge) {
            if (lebt.expired() || _entwurf != entwurf)
                return;
            AnmerkungPtr fertig = entwurf;
            const double l = entwurf->papierLaengeMm();
            AnmerkungsSteuerung* st = _e.steuerung;
            if (laenge && *laenge > 0 && l > 0 && st) {
                // The entered length is in metres, l in millimetres on paper: 5 metres drawn as 50
                // millimetres give 5 * 1000 / 50 = 100. A scale outside the valid range is not
                // stored, and the measurement keeps the one it had.
                const double n = *laenge * 1000 / l;
                if (!messbereich::massstabGueltig(n)) {
                    _entwurfFertig(fertig);
                    return;
                }
                st->massstabSetzen(n);
                if (_e.massstabSpeichern)
                    _e.massstabSpeichern(entwurf->punkte.first(), n);
                fertig = entwurf->kopie({.massstab = n});
            }
            _entwurfFertig(fertig);
        });
        return;
    }
    if (art == AnmerkungsArt::link && (_e.zeileErfragen || _e.textErfragen)) {
        // A target is one line: Enter confirms it as in every one-line entry.
        const auto& erfragen = _e.zeileErfragen ? _e.zeileErfragen : _e.textErfragen;
        erfragen(sprache::tr(QStringLiteral("Linkziel: Webadresse, E-Mail oder Seitenzahl")), QString())
            .then(this, [this, lebt, entwurf](const std::optional<QString>& antwort) {
                if (lebt.expired() || _entwurf != entwurf)
                    return;
                const QString eingabe = antwort.value_or(QString());
                // The number of pages is passed on if the inputs supply it. A cancelled dialog
                // arrives here as an empty entry.
                const std::optional<QString> fehler = kommentar_export::linkZielFehler(
                    eingabe, _e.seitenzahl ? std::optional<int>(_e.seitenzahl()) : std::nullopt);
                const std::optional<QString> ziel =
                    fehler ? std::nullopt : kommentar_export::linkZielAus(eingabe);
                if (!ziel) {
                    // A target that is not taken is named, not dropped in silence.
                    if (fehler)
                        _hinweis(*fehler);
                    _entwurf.reset();
                    _punkte.clear();
                    _malerAufbauen();
                    update();
                    emit schrittFertig();
                    return;
                }
                _entwurfFertig(entwurf->kopie({.text = *ziel}));
            });
        return;
    }
    _entwurfFertig(entwurf);
}

// Last stage of a dragged shape once its follow-up questions are answered. Replacement marks still
// ask for their text here. The draft is cleared before beiHinzufuegen, so that it is not shown
// twice, as draft and as annotation.
void AnmerkungsEbene::_entwurfFertig(AnmerkungPtr entwurf) {
    if (entwurf->art == AnmerkungsArt::ersetzen && _e.textErfragen) {
        // The mark stays visible while the replacement is asked.
        _entwurf = entwurf;
        _malerAufbauen();
        update();
        const std::weak_ptr<bool> lebt = _lebt;
        _e.textErfragen(sprache::tr(QStringLiteral("Ersetzen durch")), QString())
            .then(this, [this, lebt, entwurf](const std::optional<QString>& antwort) {
                if (lebt.expired() || _entwurf != entwurf)
                    return;
                if (!antwort) {
                    _entwurf.reset();
                    _punkte.clear();
                    _malerAufbauen();
                    update();
                    // Sent after a cancelled dialog as well, so whoever waits for the end of the
                    // step is not left waiting.
                    emit schrittFertig();
                    return;
                }
                QString text = *antwort;
                while (!text.isEmpty() && text.back().isSpace())
                    text.chop(1);
                const AnmerkungPtr fertig = entwurf->kopie({.text = text});
                _entwurf.reset();
                _punkte.clear();
                _malerAufbauen();
                update();
                if (_e.beiHinzufuegen)
                    _e.beiHinzufuegen(fertig);
                emit schrittFertig();
            });
        return;
    }
    _entwurf.reset();
    _punkte.clear();
    _malerAufbauen();
    update();
    if (_e.beiHinzufuegen)
        _e.beiHinzufuegen(entwurf);
    emit schrittFertig();
}

// Drops a draft, a drag or a field frame without reporting anything. _punkte and _ziehStart keep
// old values, which are read only while a draft or a drag exists and are set anew when one begins.
void AnmerkungsEbene::_abbrechen() {
    _entwurf.reset();
    _gezogen.reset();
    _gezogenNeu.reset();
    _ecke.reset();
    _feldStart.reset();
    _feldEntwurf.reset();
    _malerAufbauen();
    update();
}

}  // namespace velmor
