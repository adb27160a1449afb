/*
 * Lays out a row of buttons, a page text and a zoom text once, and afterwards refreshes them from
 * a single value struct, _daten. Data comes in through setzen, which swaps the struct, moves the
 * zoom subscription to the new controller and calls _aktualisieren to push the values into buttons
 * and menus. Clicks go the other way, to the callbacks in _daten or to the viewer controller, and
 * do not write _daten themselves. The view controls exist twice, as single buttons and as one
 * compact menu, and the width decides which of the two is visible.
 */
#include "widgets/statusleiste.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/symbole.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>
#include <cmath>

namespace velmor {

namespace {

// A text button that asks for the width of its whole text but, given
// less, shows the text shortened with an ellipsis.
class KurzKnopf : public QToolButton {
public:
    using QToolButton::QToolButton;

    // Stores the text first, because both the size hint and _kuerzen read it. The direct call to
    // _kuerzen is needed since a new text at an unchanged width brings no resize event.
    void setzeVolltext(const QString& text) {
        _voll = text;
        setToolTip(text);
        updateGeometry();
        _kuerzen();
    }
    const QString& volltext() const { return _voll; }

    // Measures the full text, not the shown one; otherwise a shortened button would ask for its
    // shortened width and never grow back. The 24 pixels added here exceed the 20 that _kuerzen
    // takes off, so at the hinted width nothing is cut.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return QSize(fm.horizontalAdvance(_voll) + 24, QToolButton::sizeHint().height());
    }
    // Lets the layout squeeze the button below its text width, down to 48 pixels, of which 28
    // remain for the text.
    QSize minimumSizeHint() const override { return QSize(48, QToolButton::minimumSizeHint().height()); }

protected:
    // Changing the text during a resize starts no loop, because the size hint depends on _voll
    // alone.
    void resizeEvent(QResizeEvent* e) override {
        QToolButton::resizeEvent(e);
        _kuerzen();
    }

private:
    // The lower limit of 0 covers a button narrower than the 20 pixels set aside for its border.
    void _kuerzen() { setText(QFontMetrics(font()).elidedText(_voll, Qt::ElideRight, std::max(0, width() - 20))); }

    QString _voll;
};

// TabFocus makes the button reachable by keyboard while a mouse click leaves the focus where it
// was, for instance in the viewer.
QToolButton* knopf(QWidget* eltern, const char* schluessel, bool umschalter = false) {
    auto* k = new QToolButton(eltern);
    k->setObjectName(QString::fromLatin1(schluessel));
    k->setAutoRaise(true);
    k->setCheckable(umschalter);
    k->setIconSize(QSize(20, 20));
    k->setFixedSize(36, 36);
    k->setFocusPolicy(Qt::TabFocus);
    return k;
}

// The switch has no default, so a compiler can warn when an arrangement is added; the return after
// it covers values outside the enum.
Symbol layoutSymbol(SeitenLayout l) {
    switch (l) {
    case SeitenLayout::einzeln:
        return Symbol::layoutEinzeln;
    case SeitenLayout::doppelt:
        return Symbol::layoutDoppelt;
    case SeitenLayout::doppeltDeckblatt:
        return Symbol::layoutBuch;
    }
    return Symbol::layoutEinzeln;
}

}  // namespace

// The order at the end matters: the menus must be filled before _aktualisieren can set their check
// marks. The lambdas read _daten at the time of the click, so they need no new connection when
// setzen brings other values.
Statusleiste::Statusleiste(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statusleiste"));
    setProperty("rolle", QStringLiteral("statusleiste"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(hoehe);
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(6, 0, 6, 0);
    zeile->setSpacing(2);

    _zurueck = knopf(this, "vorherige_seite");
    connect(_zurueck, &QToolButton::clicked, this, [this] {
        if (_daten.seite)
            _gehe(*_daten.seite - 1);
    });
    auto* anzeige = new KurzKnopf(this);
    anzeige->setObjectName(QStringLiteral("seitenanzeige"));
    anzeige->setAutoRaise(true);
    anzeige->setToolButtonStyle(Qt::ToolButtonTextOnly);
    anzeige->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    anzeige->setFixedHeight(36);
    anzeige->setFocusPolicy(Qt::TabFocus);
    // Kept as a plain QToolButton pointer because KurzKnopf is local to this file. _aktualisieren
    // casts it back, so nothing but a KurzKnopf may be stored here.
    _anzeige = anzeige;
    connect(_anzeige, &QToolButton::clicked, this, [this] {
        if (_daten.seiteWaehlen)
            _daten.seiteWaehlen();
    });
    _vor = knopf(this, "naechste_seite");
    connect(_vor, &QToolButton::clicked, this, [this] {
        if (_daten.seite)
            _gehe(*_daten.seite + 1);
    });
    zeile->addWidget(_zurueck);
    zeile->addWidget(_anzeige, 0);
    zeile->addWidget(_vor);
    // Takes up the free width, which keeps navigation on the left and the view and zoom controls
    // on the right.
    zeile->addStretch(1);

    _raster = knopf(this, "raster_knopf", true);
    connect(_raster, &QToolButton::clicked, this, [this] {
        _raster->setChecked(_daten.raster);  // the editor's value decides
        if (_daten.rasterUmschalten)
            _daten.rasterUmschalten();
    });
    _lupe = knopf(this, "lupe_knopf", true);
    connect(_lupe, &QToolButton::clicked, this, [this] {
        // Qt has already flipped a checkable button when clicked arrives. With lupe false the
        // button goes to checked, is put back here, and becomes checked again only when new values
        // say lupe is true.
        _lupe->setChecked(_daten.lupe);
        if (_daten.lupeUmschalten)
            _daten.lupeUmschalten();
    });
    _layout = knopf(this, "seitenlayout");
    _layout->setPopupMode(QToolButton::InstantPopup);
    _layout->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    _ansichtMenue = knopf(this, "ansicht_menue");
    _ansichtMenue->setPopupMode(QToolButton::InstantPopup);
    _ansichtMenue->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    zeile->addWidget(_raster);
    zeile->addWidget(_lupe);
    zeile->addWidget(_layout);
    zeile->addWidget(_ansichtMenue);
    zeile->addSpacing(8);

    _verkleinern = knopf(this, "verkleinern");
    connect(_verkleinern, &QToolButton::clicked, this, [this] {
        if (_daten.ansicht && _daten.ansicht->istBereit())
            _daten.ansicht->zoomHeraus();
    });
    _zoom = new QLabel(this);
    _zoom->setObjectName(QStringLiteral("zoom_anzeige"));
    _zoom->setFixedWidth(48);
    _zoom->setAlignment(Qt::AlignCenter);
    QFont klein = _zoom->font();
    klein.setPointSizeF(klein.pointSizeF() * 0.9);
    _zoom->setFont(klein);
    _vergroessern = knopf(this, "vergroessern");
    connect(_vergroessern, &QToolButton::clicked, this, [this] {
        if (_daten.ansicht && _daten.ansicht->istBereit())
            _daten.ansicht->zoomHinein();
    });
    _ganzeSeite = knopf(this, "ganze_seite");
    connect(_ganzeSeite, &QToolButton::clicked, this, [this] {
        // Needs a current page as well as a ready viewer, because the page number is passed on
        // along with the anchor.
        if (_daten.ansicht && _daten.ansicht->istBereit() && _daten.seite)
            _daten.ansicht->zuSeite(*_daten.seite, SeitenAnker::Ganz);
    });
    zeile->addWidget(_verkleinern);
    zeile->addWidget(_zoom);
    zeile->addWidget(_vergroessern);
    zeile->addWidget(_ganzeSeite);

    _layoutMenue = new QMenu(this);
    _layoutMenue->setObjectName(QStringLiteral("seitenlayout_menue"));
    _layout->setMenu(_layoutMenue);
    _kompaktMenue = new QMenu(this);
    _kompaktMenue->setObjectName(QStringLiteral("ansicht_menue_liste"));
    _ansichtMenue->setMenu(_kompaktMenue);
    _menuesBauen();
    _symboleSetzen();
    _aktualisieren();
}

void Statusleiste::_menuesBauen() {
    _layoutMenue->clear();
    _kompaktMenue->clear();
    // The group makes the entries exclusive, so clicking the one already checked does not uncheck
    // it.
    auto* gruppe = new QActionGroup(_layoutMenue);
    for (SeitenLayout l : seiten_layout::alle()) {
        QAction* a = _layoutMenue->addAction(sprache::tr(seiten_layout::beschriftung(l)));
        a->setObjectName(QStringLiteral("seitenlayout_") + seiten_layout::name(l));
        a->setCheckable(true);
        // The arrangement's name is the key by which _aktualisieren finds the entry to check,
        // independent of the translated title.
        a->setData(seiten_layout::name(l));
        gruppe->addAction(a);
        connect(a, &QAction::triggered, this, [this, l] {
            if (_daten.layoutSetzen)
                _daten.layoutSetzen(l);
        });
    }
    connect(_layoutMenue, &QMenu::aboutToShow, this, [this] {
        // Highlights the current arrangement on opening, so that the arrow keys start from it.
        for (QAction* a : _layoutMenue->actions())
            if (a->isChecked())
                _layoutMenue->setActiveAction(a);
    });

    QAction* raster = _kompaktMenue->addAction(sprache::tr("Raster und Lineale"));
    raster->setCheckable(true);
    // This key and "lupe" below are compared as literal strings in _aktualisieren too, so a change
    // has to be made in both places.
    raster->setData(QStringLiteral("raster"));
    QAction* lupe = _kompaktMenue->addAction(sprache::tr("Lupe"));
    lupe->setCheckable(true);
    lupe->setData(QStringLiteral("lupe"));
    _kompaktMenue->addSeparator();
    for (SeitenLayout l : seiten_layout::alle()) {
        QAction* a = _kompaktMenue->addAction(sprache::tr(seiten_layout::beschriftung(l)));
        a->setCheckable(true);
        a->setData(seiten_layout::name(l));
    }
    connect(_kompaktMenue, &QMenu::triggered, this, [this](QAction* a) {
        const QString wert = a->data().toString();
        if (wert == u"raster") {
            if (_daten.rasterUmschalten)
                _daten.rasterUmschalten();
            return;
        }
        if (wert == u"lupe") {
            if (_daten.lupeUmschalten)
                _daten.lupeUmschalten();
            return;
        }
        for (SeitenLayout l : seiten_layout::alle())
            if (seiten_layout::name(l) == wert && _daten.layoutSetzen)
                _daten.layoutSetzen(l);
    });
}

// The icons are made in a fixed colour, so they have to be made again when the theme changes. The
// arrangement button also depends on _daten.layout, which is why setzen calls this as well.
void Statusleiste::_symboleSetzen() {
    const QColor f = theme::aktuell().text;
    _zurueck->setIcon(symbole::icon(Symbol::pfeilLinks, f));
    _vor->setIcon(symbole::icon(Symbol::pfeilRechts, f));
    _raster->setIcon(symbole::icon(Symbol::lineal, f));
    _lupe->setIcon(symbole::icon(Symbol::lupe, f));
    _ansichtMenue->setIcon(symbole::icon(Symbol::regler, f));
    _verkleinern->setIcon(symbole::icon(Symbol::verkleinern, f));
    _vergroessern->setIcon(symbole::icon(Symbol::vergroessern, f));
    _ganzeSeite->setIcon(symbole::icon(Symbol::ganzeSeite, f));
    _layout->setIcon(symbole::icon(layoutSymbol(_daten.layout), f));
}

void Statusleiste::setzen(StatusleistenDaten daten) {
    // Has to be compared before the move below overwrites the old value.
    const bool layoutAnders = daten.layout != _daten.layout;
    _daten = std::move(daten);
    // Handing over the same controller again adds no second connection. _verbunden is a QPointer
    // and becomes null when its controller is deleted, so the disconnect never works on a dead
    // object.
    if (_verbunden != _daten.ansicht) {
        if (_verbunden)
            disconnect(_verbunden, nullptr, this, nullptr);
        _verbunden = _daten.ansicht;
        if (_verbunden)
            connect(_verbunden, &AnsichtSteuerung::geaendert, this, &Statusleiste::_zoomAktualisieren);
    }
    if (layoutAnders)
        _symboleSetzen();
    _aktualisieren();
}

// The page count is tested first because std::clamp needs a lower bound not above the upper one,
// which 1 and 0 would break. With 5 pages, 0 leads to page 1 and 9 to page 5.
void Statusleiste::_gehe(int seite) {
    if (!_daten.ansicht || !_daten.ansicht->istBereit() || _daten.seitenzahl < 1)
        return;
    _daten.ansicht->zuSeite(std::clamp(seite, 1, _daten.seitenzahl));
}

// Without a page, 7 pages read "7 Seiten". Page 3 of 12 reads "Seite iii (3 von 12)" with the
// label "iii", but "Seite 3 von 12" with the label "3", since repeating the number would add
// nothing.
QString Statusleiste::seitenText(std::optional<int> seite, int seitenzahl, const std::optional<QString>& beschriftung) {
    if (!seite)
        return sprache::tr("{0} Seiten", {seitenzahl});
    // A page whose label is empty (a range without prefix and style) reads
    // by its number: "Seite  (7 von 7)" named nothing.
    if (!beschriftung || beschriftung->trimmed().isEmpty() || *beschriftung == QString::number(*seite))
        return sprache::tr("Seite {0} von {1}", {*seite, seitenzahl});
    return sprache::tr("Seite {0} ({1} von {2})", {*beschriftung, *seite, seitenzahl});
}

// Rounds to whole percent: 1.256 becomes 125.6 and is shown as 126.
QString Statusleiste::zoomText(double zoom) {
    return sprache::prozentText(std::llround(zoom * 100));
}

// Can be called at any time after the constructor has built the widgets, as it derives everything
// from _daten and the width. Tooltips are set here too, so that a language change reaches them.
void Statusleiste::_aktualisieren() {
    const auto& d = _daten;
    // On page 1 of 5 only forward is enabled, on page 5 only back, and without a current page
    // neither.
    _zurueck->setEnabled(d.seite && *d.seite >= 2);
    _vor->setEnabled(d.seite && *d.seite < d.seitenzahl);
    static_cast<KurzKnopf*>(_anzeige)->setzeVolltext(seitenText(d.seite, d.seitenzahl, d.beschriftung));
    _raster->setChecked(d.raster);
    _lupe->setChecked(d.lupe);
    for (QAction* a : _layoutMenue->actions())
        a->setChecked(a->data().toString() == seiten_layout::name(d.layout));
    for (QAction* a : _kompaktMenue->actions()) {
        const QString wert = a->data().toString();
        if (wert == u"raster")
            a->setChecked(d.raster);
        else if (wert == u"lupe")
            a->setChecked(d.lupe);
        else if (!wert.isEmpty())
            a->setChecked(wert == seiten_layout::name(d.layout));
    }
    const bool breit = width() >= breitGrenze;
    _raster->setVisible(breit);
    _lupe->setVisible(breit);
    _layout->setVisible(breit);
    _ansichtMenue->setVisible(!breit);
    _zurueck->setToolTip(sprache::tr("Vorherige Seite"));
    _vor->setToolTip(sprache::tr("Nächste Seite"));
    _raster->setToolTip(sprache::tr("Raster und Lineale"));
    _lupe->setToolTip(sprache::tr("Lupe"));
    _layout->setToolTip(sprache::tr("Seitenlayout"));
    _ansichtMenue->setToolTip(sprache::tr("Ansicht"));
    _verkleinern->setToolTip(sprache::tr("Verkleinern"));
    _vergroessern->setToolTip(sprache::tr("Vergrößern"));
    _ganzeSeite->setToolTip(sprache::tr("Ganze Seite"));
    _zoomAktualisieren();
}

// Also runs on the controller's own signal, between two calls of setzen, so it asks the controller
// for the factor afresh. Until the viewer is ready the field stays empty.
void Statusleiste::_zoomAktualisieren() {
    const bool bereit = _daten.ansicht && _daten.ansicht->istBereit();
    _zoom->setText(bereit ? zoomText(_daten.ansicht->zoom()) : QString());
}

void Statusleiste::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    // Refreshes only when the limit is crossed: 600 to 500 does, 600 to 540 does not. An invalid
    // old size has width -1 and counts as narrow.
    if ((ereignis->oldSize().width() >= breitGrenze) != (width() >= breitGrenze))
        _aktualisieren();
}

void Statusleiste::changeEvent(QEvent* ereignis) {
    QWidget::changeEvent(ereignis);
    if (ereignis->type() == QEvent::LanguageChange) {
        // Newly made entries start unchecked, so _aktualisieren has to follow.
        _menuesBauen();
        _aktualisieren();
    } else if (ereignis->type() == QEvent::PaletteChange) {
        _symboleSetzen();
    }
}

}  // namespace velmor
