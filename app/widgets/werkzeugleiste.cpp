/*
 * Builds and refreshes a toolbar whose two faces, commenting and forms, share one wrapping row. A
 * click calls the AnmerkungsSteuerung or a callback in _r, and _aktualisieren then derives checks,
 * visibility and icons from the resulting state; the geaendert signal leads to the same refresh.
 * The tool groups hold entries whose closures aktiv and beiWahl serve the menu, the start button
 * and the command list alike. _bauen has to run before _texteSetzen and _aktualisieren, since both
 * dereference its widgets, while the form face is added by the first refresh that finds the form
 * area chosen. Labels are stored in German and translated when they are set, so texts and icons
 * can be renewed in place.
 */
#include "widgets/werkzeugleiste.h"

#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/fluss_layout.h"
#include "widgets/stil_palette.h"
#include "widgets/werkzeug_symbole.h"
#include "widgets/werkzeugleiste_farben.h"

#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace velmor {

namespace {


using werkzeug_symbole::farbPunkt;

}  // namespace

// The widgets must exist before the first refresh and before geaendert can arrive, so building
// comes first. Without a controller the bar still gets its texts and icons, but _aktualisieren
// returns at once and the widgets keep the state they were built with.
Werkzeugleiste::Werkzeugleiste(AnmerkungsSteuerung* steuerung, WerkzeugleistenRueckrufe rueckrufe, QWidget* parent)
    : QWidget(parent), _steuerung(steuerung), _r(std::move(rueckrufe)) {
    // The style sheet from _texteSetzen selects by this name. A subclass of QWidget paints a style
    // sheet background only with WA_StyledBackground set, so the bar's own background needs both
    // lines.
    setObjectName(QStringLiteral("werkzeugleiste"));
    setAttribute(Qt::WA_StyledBackground);
    _bauen();
    if (_steuerung)
        connect(_steuerung, &AnmerkungsSteuerung::geaendert, this, &Werkzeugleiste::_aktualisieren);
    _texteSetzen();
    _aktualisieren();
}

Werkzeugleiste::~Werkzeugleiste() = default;

// The button closures read _r when clicked, so nothing has to be reconnected. The refresh is
// needed because the presence of auswahlEbene, auswahlWiederholen and einfuegen decides whether
// their buttons are visible.
void Werkzeugleiste::rueckrufeSetzen(WerkzeugleistenRueckrufe rueckrufe) {
    _r = std::move(rueckrufe);
    _aktualisieren();
}

// ---- Tables --------------------------------------------------------------

WerkzeugBeschreibung Werkzeugleiste::beschreibung(AnmerkungsArt art) {
    // Symbol keys are plain ASCII, while the titles contain umlauts and therefore have to be read
    // as UTF-8. The title is translated here, so a result kept across a language change goes
    // stale.
    auto b = [](const char* symbol, const char* titel) {
        return WerkzeugBeschreibung{QString::fromLatin1(symbol), sprache::tr(QString::fromUtf8(titel))};
    };
    // The German titles are repeated in the table in _artEintrag. Change both together, or the
    // same tool gets one label in the bar and another from this function.
    switch (art) {
    case AnmerkungsArt::freihand: return b("freihand", "Freihand");
    case AnmerkungsArt::linie: return b("linie", "Linie");
    case AnmerkungsArt::pfeil: return b("pfeil", "Pfeil");
    case AnmerkungsArt::rechteck: return b("rechteck", "Rechteck");
    case AnmerkungsArt::ellipse: return b("ellipse", "Ellipse");
    case AnmerkungsArt::hervorheben: return b("hervorheben", "Hervorheben");
    case AnmerkungsArt::unterstreichen: return b("unterstreichen", "Unterstreichen");
    case AnmerkungsArt::durchstreichen: return b("durchstreichen", "Durchstreichen");
    case AnmerkungsArt::text: return b("text", "Text");
    case AnmerkungsArt::notiz: return b("notiz", "Notiz");
    case AnmerkungsArt::messung: return b("messung", "Strecke messen");
    case AnmerkungsArt::unterschrift: return b("unterschrift", "Unterschrift");
    case AnmerkungsArt::bild: return b("bild", "Bild");
    case AnmerkungsArt::flaeche: return b("flaeche", "Fläche messen");
    case AnmerkungsArt::umfang: return b("umfang", "Umfang messen");
    case AnmerkungsArt::winkel: return b("winkel", "Winkel messen");
    case AnmerkungsArt::polylinie: return b("polylinie", "Linienzug messen");
    case AnmerkungsArt::zaehlen: return b("zaehlen", "Zählen");
    case AnmerkungsArt::stempel: return b("stempel", "Stempel");
    case AnmerkungsArt::wolke: return b("wolke", "Revisionswolke");
    case AnmerkungsArt::textkasten: return b("textkasten", "Textkasten");
    case AnmerkungsArt::legende: return b("legende", "Legende (Text mit Pfeil)");
    case AnmerkungsArt::vieleck: return b("vieleck", "Vieleck");
    case AnmerkungsArt::einfuegen: return b("einfuegen", "Text einfügen (Korrektur)");
    case AnmerkungsArt::ersetzen: return b("ersetzen", "Text ersetzen (Korrektur)");
    case AnmerkungsArt::anhang: return b("anhang", "Datei anhängen (Kommentar)");
    case AnmerkungsArt::ton: return b("ton", "Ton aufnehmen (Kommentar)");
    case AnmerkungsArt::link: return b("link", "Link (Webadresse oder Seite)");
    case AnmerkungsArt::schwaerzung: return b("schwaerzung", "Schwärzen (Bereich vormerken)");
    }
    // Reached only by a value that has no case above; it is then described as the text tool.
    return b("text", "Text");
}

QString Werkzeugleiste::massstabText(double n) {
    // A value less than 0.05 from a whole number is shown without decimals: 99.97 rounds to 100
    // with a difference of 0.03 and gives "1:100". 2.5 rounds to 3, is 0.5 away and goes to
    // sprache::zahlText unrounded.
    const double gerundet = std::round(n);  // halves away from zero
    if (n == gerundet || std::abs(n - gerundet) < 0.05)
        return QStringLiteral("1:") + QString::number(static_cast<qint64>(gerundet));
    return QStringLiteral("1:") + sprache::zahlText(1, n);
}

QString Werkzeugleiste::feldSymbol(FeldTyp typ) {
    switch (typ) {
    case FeldTyp::text: return QStringLiteral("textfeld");
    case FeldTyp::kontrollkaestchen: return QStringLiteral("kontrollkaestchen");
    case FeldTyp::optionsfeld: return QStringLiteral("optionsfeld");
    case FeldTyp::liste: return QStringLiteral("liste");
    case FeldTyp::menue: return QStringLiteral("menue");
    case FeldTyp::datum: return QStringLiteral("datum");
    case FeldTyp::unterschrift: return QStringLiteral("unterschrift");
    case FeldTyp::bild: return QStringLiteral("bild");
    case FeldTyp::barcode: return QStringLiteral("barcode");
    // A push button and an unknown type leave the switch and share the symbol returned below it.
    case FeldTyp::schaltflaeche:
    case FeldTyp::unbekannt: break;
    }
    return QStringLiteral("schaltflaeche");
}

const QList<FeldTyp>& Werkzeugleiste::feldWerkzeuge() {
    // The order here is the order of the buttons in the form bar. The list is created on the first
    // call and lives until the program ends, so the returned reference stays valid.
    static const QList<FeldTyp> liste = {FeldTyp::text,  FeldTyp::kontrollkaestchen, FeldTyp::optionsfeld,
                                         FeldTyp::liste, FeldTyp::menue,             FeldTyp::datum,
                                         FeldTyp::unterschrift, FeldTyp::schaltflaeche, FeldTyp::bild,
                                         FeldTyp::barcode};
    return liste;
}

// Gives one command for each group entry, in the order of the bar. Titles and icons are fixed at
// the time of the call, so the list has to be fetched again after a change of language or theme.
QList<Befehl> Werkzeugleiste::befehle() {
    QList<Befehl> liste;
    // A command may be kept longer than the toolbar. The QPointer turns null when the bar is
    // destroyed, and the closure holds indices rather than references, which it checks again
    // before each use.
    QPointer<Werkzeugleiste> selbst(this);
    for (qsizetype nr = 0; nr < _gruppen.size(); ++nr) {
        const Gruppe& g = _gruppen[nr];
        for (qsizetype i = 0; i < g.eintraege.size(); ++i) {
            const Eintrag& e = g.eintraege[i];
            Befehl b;
            b.id = e.id;
            b.icon = werkzeug_symbole::icon(e.symbol, theme::aktuell().text);
            b.titel = sprache::tr(e.titel);
            b.gruppe = sprache::tr(g.titel);
            b.aktion = [selbst, nr, i] {
                if (!selbst || nr >= selbst->_gruppen.size() || i >= selbst->_gruppen[nr].eintraege.size())
                    return;
                const Gruppe& gr = selbst->_gruppen[nr];
                // A copy, so the closures that run below belong to an object that no change to the
                // group list can touch.
                const Eintrag eintrag = gr.eintraege[i];
                if (selbst->_steuerung)
                    selbst->_steuerung->gruppenWahl.insert(gr.id, eintrag.id);
                // beiWahl toggles, so calling it on the active entry would switch the tool off. A
                // command is only meant to switch on: run while its tool is already active, it
                // leaves the tool as it is, whereas the same entry in the menu would end it.
                if (!eintrag.aktiv())
                    eintrag.beiWahl();
                selbst->_aktualisieren();
            };
            liste.append(std::move(b));
        }
    }
    return liste;
}

// ---- Derived values ------------------------------------------------------

std::optional<AnmerkungsArt> Werkzeugleiste::_aktuelleArt() const {
    if (!_steuerung)
        return std::nullopt;
    // A selected annotation takes precedence over the tool, so the style controls describe what is
    // selected. The getters for fill, opacity and colour below follow the same order and have to
    // stay in step with this one.
    if (_steuerung->auswahl && _steuerung->auswahl->anmerkung)
        return _steuerung->auswahl->anmerkung->art;
    // The stored kind counts only while drawing. In hand mode, for example, the result is empty,
    // and the scale, fill and opacity controls that depend on it are hidden unless something is
    // selected or a calibration is running.
    if (_steuerung->modus == Modus::zeichnen)
        return _steuerung->art;
    return std::nullopt;
}

// Dereferences _steuerung without a test, as _aktuelleDeckkraft does; callers have to check it
// first.
bool Werkzeugleiste::_aktuellGefuellt() const {
    if (_steuerung->auswahl && _steuerung->auswahl->anmerkung)
        return _steuerung->auswahl->anmerkung->gefuellt;
    return _steuerung->gefuellt;
}

double Werkzeugleiste::_aktuelleDeckkraft() const {
    if (_steuerung->auswahl && _steuerung->auswahl->anmerkung)
        return _steuerung->auswahl->anmerkung->deckkraft;
    return _steuerung->deckkraft;
}

// Unlike the two getters above, this one also works without a controller and then gives the first
// colour of the normal table, which must not be empty.
quint32 Werkzeugleiste::_gezeigteFarbe() const {
    if (!_steuerung)
        return werkzeugleiste::farben().first().argb;
    if (_steuerung->auswahl && _steuerung->auswahl->anmerkung)
        return _steuerung->auswahl->anmerkung->farbe;
    return _steuerung->aktiveFarbe();
}

bool Werkzeugleiste::_breit() const {
    // The width of the whole window decides, not that of the bar, so the titles do not depend on
    // how the row wraps. window() gives the widget itself while it has no parent, and then its own
    // width counts. A width equal to breitGrenze is already wide.
    const QWidget* f = window();
    return (f ? f->width() : width()) >= breitGrenze;
}

// Style changes from the menus, the fill button and the palette pass through here. The bar stores
// none of them: without a callback nothing changes, and a new value becomes visible only through a
// later refresh.
void Werkzeugleiste::_stil(const AnmerkungsSteuerung::StilAenderung& s) {
    if (_r.stil)
        _r.stil(s);
}

// ---- Building ------------------------------------------------------------

void Werkzeugleiste::_bauen() {
    // One wrapping row holds both faces; the controls of the face not shown
    // are hidden, so the area switch and the hand button are one each.
    auto* fluss = new FlussLayout(this, 2, 2);
    fluss->setContentsMargins(6, 4, 6, 4);
    QList<QWidget*> gemeinsam;
    _bereichWahl(this, gemeinsam, _bereichKommentieren, _bereichFormular);
    // Uses modusSetzen, not modusUmschalten as the selection button does, so a second click asks
    // for the hand mode again instead of toggling it.
    _hand = _knopf(this, QStringLiteral("werkzeug_hand"), QStringLiteral("Verschieben und zoomen"),
                   QStringLiteral("hand"), [this] {
                       if (_steuerung)
                           _steuerung->modusSetzen(Modus::hand);
                   });
    gemeinsam << _hand;
    // These widgets enter the row before those of either face and are not in _nurKommentar or
    // _nurFormular, so they stay visible when the area changes.
    for (QWidget* w : gemeinsam)
        fluss->addWidget(w);
    _kommentarFlaeche();
    // The form bar comes when the user first turns to forms (_aktualisieren).
}

// Creates a checkable button and registers it for _texteSetzen, but leaves adding it to the layout
// to the caller. An empty tooltip or symbol means that another method sets that part, as for the
// fill button and the field buttons.
QToolButton* Werkzeugleiste::_knopf(QWidget* eltern, const QString& schluessel, const QString& tooltip,
                                     const QString& symbol, std::function<void()> aktion) {
    auto* k = new QToolButton(eltern);
    k->setObjectName(schluessel);
    k->setAutoRaise(true);
    k->setCheckable(true);
    k->setIconSize(QSize(22, 22));
    // A mouse click leaves the keyboard focus where it was, while the button can still be reached
    // with Tab.
    k->setFocusPolicy(Qt::TabFocus);
    // A press never toggles by itself: the selected look follows the tool
    // state, which the action may or may not change.
    connect(k, &QToolButton::clicked, this, [this, k, aktion = std::move(aktion)] {
        // Qt has already flipped the check when clicked is emitted, so this flips it back.
        // setChecked does not emit clicked, so the closure is not entered again. The refresh after
        // the action then sets the look that fits the tool state.
        k->setChecked(!k->isChecked());
        if (aktion)
            aktion();
        _aktualisieren();
    });
    // Only the German tooltip and the symbol key are kept here. The button has neither text nor
    // icon until the next _texteSetzen, so buttons made later need another call of it.
    _knoepfe.append({k, symbol, tooltip});
    return k;
}

QFrame* Werkzeugleiste::_trenner(QWidget* eltern) {
    auto* linie = new QFrame(eltern);
    linie->setFrameShape(QFrame::VLine);
    linie->setFrameShadow(QFrame::Plain);
    linie->setFixedHeight(28);
    // The style sheet finds dividers by this property and gives them the outline colour.
    linie->setProperty("rolle", QStringLiteral("trenner"));
    return linie;
}

// The two buttons are returned through the reference parameters and also appended to ziel, with
// the divider, in display order. The caller puts ziel into the layout.
void Werkzeugleiste::_bereichWahl(QWidget* flaeche, QList<QWidget*>& ziel, QToolButton*& kommentieren,
                                  QToolButton*& formular) {
    // The divider belongs to both faces.
    kommentieren = _knopf(flaeche, QStringLiteral("bereich_kommentieren"), QStringLiteral("Kommentieren"),
                          QStringLiteral("kommentieren"), [this] {
                              if (_steuerung)
                                  _steuerung->bereichSetzen(Bereich::kommentieren);
                          });
    formular = _knopf(flaeche, QStringLiteral("bereich_formular"), QStringLiteral("Formular"),
                      QStringLiteral("formular"), [this] {
                          if (_steuerung)
                              _steuerung->bereichSetzen(Bereich::formular);
                      });
    ziel << kommentieren << formular << _trenner(flaeche);
}

// Makes the group entry for one annotation kind. With beiWahl given, switching the tool on runs
// that action, such as opening a picker; without it the controller simply toggles the kind.
Werkzeugleiste::Eintrag Werkzeugleiste::_artEintrag(AnmerkungsArt art, std::function<void()> beiWahl) {
    const WerkzeugBeschreibung b = beschreibung(art);
    Eintrag e;
    // This id is also the object name of the menu action, the id of the command and the value
    // remembered in gruppenWahl, so changing it loses a remembered choice.
    e.id = QStringLiteral("werkzeug_") + art.name();
    e.symbol = b.symbol;
    // The German label; beschreibung gives the translated one.
    static const QString deutsch[] = {
        "Freihand", "Linie", "Pfeil", "Rechteck", "Ellipse", "Hervorheben", "Unterstreichen", "Durchstreichen",
        "Text", "Notiz", "Strecke messen", "Unterschrift", "Bild", "Fläche messen", "Umfang messen",
        "Winkel messen", "Linienzug messen", "Zählen", "Stempel", "Revisionswolke", "Textkasten",
        "Legende (Text mit Pfeil)", "Vieleck", "Text einfügen (Korrektur)", "Text ersetzen (Korrektur)",
        "Datei anhängen (Kommentar)", "Ton aufnehmen (Kommentar)", "Link (Webadresse oder Seite)",
        "Schwärzen (Bereich vormerken)"};
    // The table is read by position without a range check: index 2 gives "Pfeil". A new kind needs
    // its label at exactly the position that index() returns for it.
    e.titel = deutsch[art.index()];
    // Highlighting with freierBereich set belongs to the separate area entry in _kommentarFlaeche.
    // Leaving it out here keeps the two highlighting entries from being lit together.
    e.aktiv = [this, art] {
        return _steuerung && _steuerung->modus == Modus::zeichnen && _steuerung->art == art &&
               !_steuerung->freierBereich;
    };
    // Choosing the active entry always switches its tool off, also for the
    // entries that open a picker.
    e.beiWahl = [this, art, eigen = std::move(beiWahl), aktiv = e.aktiv] {
        if (!_steuerung)
            return;
        // For a signature, the first choice runs the callback; once the signature tool is active,
        // choosing it again goes to umschalten. Entries without an action of their own use
        // umschalten in both directions.
        if (eigen && !aktiv())
            eigen();
        else
            _steuerung->umschalten(art);
    };
    return e;
}

Werkzeugleiste::Eintrag Werkzeugleiste::_modusEintrag(const QString& id, const QString& symbol,
                                                      const QString& titel, Modus modus) {
    Eintrag e;
    e.id = id;
    e.symbol = symbol;
    e.titel = titel;
    e.aktiv = [this, modus] { return _steuerung && _steuerung->modus == modus; };
    // Without a modusErlaubt callback each mode is allowed. A refusal returns before the
    // controller is touched, so the current tool stays in use.
    e.beiWahl = [this, modus] {
        if (!_steuerung)
            return;
        // Switching a tool off needs no permission.
        if (_steuerung->modus != modus && _r.modusErlaubt && !_r.modusErlaubt(modus))
            return;
        _steuerung->modusUmschalten(modus);
    };
    return e;
}

// Takes a group with id, title and entries filled in, adds the frame, the two buttons and the
// menu, and stores it. The start button runs the entry it shows; the button beside it opens the
// menu. The widgets belong to their Qt parents, so the pointers in Gruppe own nothing.
void Werkzeugleiste::_gruppe(QWidget* eltern, Gruppe g) {
    g.rahmen = new QFrame(eltern);
    g.rahmen->setObjectName(QStringLiteral("gruppe_") + g.id + QStringLiteral("_rahmen"));
    g.rahmen->setProperty("rolle", QStringLiteral("werkzeuggruppe"));
    auto* zeile = new QHBoxLayout(g.rahmen);
    zeile->setContentsMargins(2, 0, 2, 0);
    zeile->setSpacing(0);

    g.start = new QToolButton(g.rahmen);
    g.start->setObjectName(QStringLiteral("gruppe_") + g.id + QStringLiteral("_start"));
    g.start->setAutoRaise(true);
    g.start->setIconSize(QSize(22, 22));
    g.auswahl = new QToolButton(g.rahmen);
    g.auswahl->setObjectName(QStringLiteral("gruppe_") + g.id);
    g.auswahl->setAutoRaise(true);
    g.auswahl->setPopupMode(QToolButton::InstantPopup);
    g.auswahl->setToolButtonStyle(Qt::ToolButtonTextOnly);
    g.menue = new QMenu(g.auswahl);
    g.menue->setObjectName(QStringLiteral("gruppe_") + g.id + QStringLiteral("_menue"));
    g.auswahl->setMenu(g.menue);
    zeile->addWidget(g.start);
    zeile->addWidget(g.auswahl);

    // This is the position the group gets from the append at the end. The closures keep the number
    // and not a pointer, because a later append can move the groups in memory; it stays right as
    // long as groups are neither removed nor reordered.
    const int nr = static_cast<int>(_gruppen.size());
    for (qsizetype i = 0; i < g.eintraege.size(); ++i) {
        auto* a = new QAction(g.menue);
        a->setObjectName(g.eintraege[i].id);
        a->setCheckable(true);
        g.menue->addAction(a);
        // aktionen runs parallel to eintraege. _gruppeAktualisieren and _texteSetzen use one index
        // for both lists, so each entry needs exactly one action.
        g.aktionen.append(a);
        connect(a, &QAction::triggered, this, [this, nr, i] {
            Gruppe& gr = _gruppen[nr];
            const Eintrag e = gr.eintraege[i];  // beiWahl may rebuild nothing, but copy anyway
            // The choice is remembered before beiWahl runs, so a refresh set off during that call
            // already finds it.
            if (_steuerung)
                _steuerung->gruppenWahl.insert(gr.id, e.id);
            e.beiWahl();
            // A checkable action flips its own check when triggered. The refresh sets it back to
            // the real tool state, for example after a refused mode or a picker that was opened
            // and left without result.
            _aktualisieren();
        });
    }
    connect(g.start, &QToolButton::clicked, this, [this, nr] {
        Gruppe& gr = _gruppen[nr];
        if (!_steuerung || gr.eintraege.isEmpty())
            return;
        // The shown entry: the active one, else the remembered one, else the first.
        qsizetype gezeigt = -1;
        // Testing gezeigt in the loop condition stops at the first hit and skips the second loop
        // altogether if an entry is active. With nothing active and the arrow remembered, the
        // drawing group arrives at index 2. _gruppeAktualisieren searches in the same order; if
        // the two differed, a click would run another entry than the icon shows.
        for (qsizetype i = 0; i < gr.eintraege.size() && gezeigt < 0; ++i)
            if (gr.eintraege[i].aktiv())
                gezeigt = i;
        const QString gemerkt = _steuerung->gruppenWahl.value(gr.id);
        for (qsizetype i = 0; i < gr.eintraege.size() && gezeigt < 0; ++i)
            if (gr.eintraege[i].id == gemerkt)
                gezeigt = i;
        // If neither loop finds anything, -1 becomes 0 and the first entry is used; the empty
        // group was turned away above.
        const Eintrag e = gr.eintraege[qMax<qsizetype>(0, gezeigt)];
        _steuerung->gruppenWahl.insert(gr.id, e.id);
        e.beiWahl();
        _aktualisieren();
    });
    _gruppen.append(std::move(g));
}

// Builds the comment face. The order in teile is the order on screen, and the finished list
// becomes _nurKommentar, through which the whole face is shown or hidden.
void Werkzeugleiste::_kommentarFlaeche() {
    QWidget* flaeche = this;
    // The cast holds because _bauen has given this widget a FlussLayout before calling here.
    auto* fluss = static_cast<FlussLayout*>(layout());
    QList<QWidget*> teile;
    _auswahlModus = _knopf(flaeche, QStringLiteral("werkzeug_auswahl"),
                           QStringLiteral("Anmerkung auswählen, verschieben, ändern"), QStringLiteral("zeiger"), [this] {
                               if (_steuerung)
                                   _steuerung->modusUmschalten(Modus::auswahl);
                           });
    teile << _auswahlModus;

    // Turns a member of the callback struct into a click action. The member is looked up in _r at
    // each click, so callbacks replaced through rueckrufeSetzen take effect at once and an empty
    // one is simply passed over.
    auto rufe = [this](std::function<void()> WerkzeugleistenRueckrufe::* feld) {
        return [this, feld] {
            if (_r.*feld)
                (_r.*feld)();
        };
    };
    _auswahlText = _knopf(flaeche, QStringLiteral("auswahl_text"), QStringLiteral("Text ändern"),
                          QStringLiteral("text_bearbeiten"), rufe(&WerkzeugleistenRueckrufe::auswahlText));
    _kleiner = _knopf(flaeche, QStringLiteral("auswahl_kleiner"), QStringLiteral("Kleiner"), QStringLiteral("minus"),
                      [this] {
                          // The factors 0.8 and 1.25 are reciprocal: 0.8 * 1.25 = 1, so one step
                          // smaller and one step larger together ask for the original size.
                          if (_r.auswahlSkalieren)
                              _r.auswahlSkalieren(0.8);
                      });
    _groesser = _knopf(flaeche, QStringLiteral("auswahl_groesser"), QStringLiteral("Größer"), QStringLiteral("plus"),
                       [this] {
                           if (_r.auswahlSkalieren)
                               _r.auswahlSkalieren(1.25);
                       });
    _ebene = _knopf(flaeche, QStringLiteral("auswahl_ebene"), QStringLiteral("Ebene zuweisen"),
                    QStringLiteral("ebenen"), rufe(&WerkzeugleistenRueckrufe::auswahlEbene));
    _wiederholen = _knopf(flaeche, QStringLiteral("auswahl_wiederholen"), QStringLiteral("Auf weiteren Seiten wiederholen"),
                          QStringLiteral("wiederholen"), rufe(&WerkzeugleistenRueckrufe::auswahlWiederholen));
    // These buttons appear with any selected annotation. The ones above have further conditions in
    // _aktualisieren, such as text, a scalable kind or a callback that is present.
    _auswahlImmer = {
        _knopf(flaeche, QStringLiteral("auswahl_sammel"), QStringLiteral("Auf weitere PDFs übertragen (Sammel-Unterschrift)"),
               QStringLiteral("sammel"), rufe(&WerkzeugleistenRueckrufe::sammelUnterschrift)),
        _knopf(flaeche, QStringLiteral("auswahl_ausschneiden"), QStringLiteral("Ausschneiden (Strg+X)"),
               QStringLiteral("ausschneiden"), rufe(&WerkzeugleistenRueckrufe::ausschneiden)),
        _knopf(flaeche, QStringLiteral("auswahl_kopieren"), QStringLiteral("Kopieren (Strg+C)"),
               QStringLiteral("kopieren"), rufe(&WerkzeugleistenRueckrufe::kopieren)),
        _knopf(flaeche, QStringLiteral("auswahl_loeschen"), QStringLiteral("Auswahl löschen"),
               QStringLiteral("loeschen"), rufe(&WerkzeugleistenRueckrufe::auswahlLoeschen)),
    };
    teile << _auswahlText << _kleiner << _groesser << _ebene << _wiederholen;
    // A list of QToolButton pointers does not convert to one of QWidget pointers, so the elements
    // are copied over one by one through the iterators.
    teile.append(QList<QWidget*>(_auswahlImmer.begin(), _auswahlImmer.end()));
    _einfuegen = _knopf(flaeche, QStringLiteral("ablage_einfuegen"), QStringLiteral("Einfügen (Strg+V)"),
                        QStringLiteral("einfuegen_ablage"), rufe(&WerkzeugleistenRueckrufe::einfuegen));
    teile << _einfuegen << _trenner(flaeche);

    using A = AnmerkungsArt;
    auto art = [this](AnmerkungsArt a, std::function<void()> w = {}) { return _artEintrag(a, std::move(w)); };
    // This tool is not a kind of its own but highlighting with freierBereich set, so _artEintrag
    // cannot make its entry. Its aktiv is the counterpart of the test there and has to change
    // together with it.
    Eintrag bereich;
    bereich.id = QStringLiteral("werkzeug_bereich");
    bereich.symbol = QStringLiteral("bereich");
    bereich.titel = QStringLiteral("Bereich hervorheben");
    bereich.aktiv = [this] {
        return _steuerung && _steuerung->freierBereich && _steuerung->modus == Modus::zeichnen &&
               _steuerung->art == AnmerkungsArt::hervorheben;
    };
    bereich.beiWahl = [this] {
        if (_steuerung)
            _steuerung->bereichUmschalten();
    };

    auto gruppe = [&](const char* id, const char* titel, QList<Eintrag> eintraege) {
        Gruppe g;
        g.id = QString::fromLatin1(id);
        g.titel = QString::fromUtf8(titel);
        g.eintraege = std::move(eintraege);
        _gruppe(flaeche, std::move(g));
        // _gruppe has just appended the group, so last() is the new one. Only its frame goes into
        // the row, which keeps the start button and the menu button together when the row wraps.
        teile << _gruppen.last().rahmen;
    };
    gruppe("markieren", "Markieren",
           {art(A::hervorheben), bereich, art(A::unterstreichen), art(A::durchstreichen), art(A::ersetzen),
            art(A::einfuegen)});
    gruppe("zeichnen", "Zeichnen",
           {art(A::freihand), art(A::linie), art(A::pfeil), art(A::rechteck), art(A::ellipse), art(A::wolke),
            art(A::vieleck)});
    // Annotation kinds and two modes share this group. The modes come from _modusEintrag and so
    // ask modusErlaubt before they switch on, which the annotation kinds do not.
    gruppe("text", "Text",
           {art(A::text), art(A::textkasten), art(A::legende), art(A::notiz),
            _modusEintrag(QStringLiteral("werkzeug_text_bearbeiten"), QStringLiteral("text_bearbeiten"),
                          QStringLiteral("Text im PDF bearbeiten"), Modus::textBearbeiten),
            _modusEintrag(QStringLiteral("werkzeug_text_hinzufuegen"), QStringLiteral("textfeld"),
                          QStringLiteral("Text hinzufügen (fest in die Seite)"), Modus::textHinzufuegen)});
    gruppe("messen", "Messen",
           {art(A::messung), art(A::flaeche), art(A::umfang), art(A::winkel), art(A::polylinie), art(A::zaehlen)});

    // Made without _knopf because it is not checkable and shows a text that depends on the state:
    // _aktualisieren sets it on each refresh of the comment face.
    _massstab = new QToolButton(flaeche);
    _massstab->setObjectName(QStringLiteral("massstab"));
    _massstab->setAutoRaise(true);
    _massstab->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(_massstab, &QToolButton::clicked, this, [this] {
        if (_r.massstabWaehlen)
            _r.massstabWaehlen();
    });
    teile << _massstab;

    // The link has no action of its own, so choosing it toggles the tool directly. The other
    // entries run their callback first.
    gruppe("einfuegen", "Einfügen",
           {art(A::unterschrift, rufe(&WerkzeugleistenRueckrufe::unterschriftEinfuegen)),
            art(A::stempel, rufe(&WerkzeugleistenRueckrufe::stempelEinfuegen)),
            art(A::bild, rufe(&WerkzeugleistenRueckrufe::bildEinfuegen)), art(A::link),
            art(A::anhang, rufe(&WerkzeugleistenRueckrufe::anhangKommentar)),
            art(A::ton, rufe(&WerkzeugleistenRueckrufe::tonKommentar))});
    gruppe("entfernen", "Entfernen",
           {_modusEintrag(QStringLiteral("werkzeug_radierer"), QStringLiteral("radierer"),
                          QStringLiteral("Anmerkung entfernen"), Modus::radierer),
            art(A::schwaerzung)});
    teile << _trenner(flaeche);
    for (QWidget* w : teile)
        fluss->addWidget(w);
    // _stilSteuerung puts its widgets straight into the layout. The count before and after finds
    // them, so that they are hidden with the rest of the face. It may add only widgets: another
    // layout item would give a null pointer here, which _aktualisieren would then dereference.
    const qsizetype vorher = fluss->count();
    _stilSteuerung(flaeche);
    for (qsizetype i = vorher; i < fluss->count(); ++i)
        teile << fluss->itemAt(static_cast<int>(i))->widget();
    _nurKommentar = teile;
}

// Builds the style controls. Their closures only report a wish, through _stil or the controller;
// checks, texts and icons are set later from the state.
void Werkzeugleiste::_stilSteuerung(QWidget* flaeche) {
    auto* fluss = static_cast<FlussLayout*>(layout());
    // These buttons are not registered in _knoepfe, so _texteSetzen and _stilAktualisieren have to
    // name each of them to give it a tooltip and an icon.
    auto menueKnopf = [&](const QString& schluessel) {
        auto* k = new QToolButton(flaeche);
        k->setObjectName(schluessel);
        k->setAutoRaise(true);
        k->setPopupMode(QToolButton::InstantPopup);
        k->setIconSize(QSize(22, 22));
        auto* m = new QMenu(k);
        m->setObjectName(schluessel + QStringLiteral("_menue"));
        k->setMenu(m);
        fluss->addWidget(k);
        return std::pair{k, m};
    };
    std::tie(_farbwahl, _farbMenue) = menueKnopf(QStringLiteral("farbwahl"));
    _farbwahl->setIconSize(QSize(24, 24));
    // Filled each time it opens, because the choice between marker colours and normal colours
    // depends on the state at that moment.
    connect(_farbMenue, &QMenu::aboutToShow, this, &Werkzeugleiste::_farbMenueFuellen);

    // Tooltip and symbol stay empty because both depend on the fill state and come from
    // _stilAktualisieren. The new value is the opposite of the state, not of the button's check,
    // and the change names only this one field.
    _fuellung = _knopf(flaeche, QStringLiteral("fuellung"), QString(), QString(), [this] {
        if (_steuerung)
            _stil({.gefuellt = !_aktuellGefuellt()});
    });
    fluss->addWidget(_fuellung);

    std::tie(_deckkraft, _deckkraftMenue) = menueKnopf(QStringLiteral("deckkraft"));
    _deckkraft->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(_deckkraftMenue, &QMenu::aboutToShow, this, &Werkzeugleiste::_deckkraftMenueFuellen);
    for (double stufe : werkzeugleiste::deckkraftStufen()) {
        // Rounding matters here: 0.29 * 100 lies just below 29 in binary floating point, and
        // cutting it off would give 28.
        const int prozent = static_cast<int>(std::lround(stufe * 100));
        auto* a = new QAction(_deckkraftMenue);
        a->setObjectName(QStringLiteral("deckkraft_%1").arg(prozent));
        a->setCheckable(true);
        // The actions stand in the order of deckkraftStufen(). _deckkraftMenueFuellen and
        // _texteSetzen go from the position of an action to its step, so nothing else may be added
        // to this menu.
        _deckkraftMenue->addAction(a);
        connect(a, &QAction::triggered, this, [this, stufe] { _stil({.deckkraft = stufe}); });
    }

    std::tie(_breite, _breitenMenue) = menueKnopf(QStringLiteral("strichstaerke"));
    for (const BreitenWahl& w : werkzeugleiste::breiten()) {
        auto* a = new QAction(_breitenMenue);
        a->setObjectName(QStringLiteral("breite_%1").arg(w.breite));
        // As with the opacity steps, the position in the menu has to match the position in
        // breiten(), for the texts as well as for the preselection below.
        _breitenMenue->addAction(a);
        connect(a, &QAction::triggered, this, [this, b = w.breite] { _stil({.breite = b}); });
    }
    // The menu opens at the tool state's width, also while an annotation
    // with another width is selected.
    connect(_breitenMenue, &QMenu::aboutToShow, this, [this] {
        if (!_steuerung)
            return;
        // The comparison is exact, so a width that is not in the table leaves no entry
        // preselected. The width actions are not checkable; being the active action is the only
        // mark they get.
        for (qsizetype i = 0; i < werkzeugleiste::breiten().size(); ++i)
            if (werkzeugleiste::breiten()[i].breite == _steuerung->breite)
                _breitenMenue->setActiveAction(_breitenMenue->actions().value(i));
    });

    // The palette reports its changes through the same _stil as the menus, so they reach the same
    // callback.
    _palette = new StilPalette(_steuerung, [this](const AnmerkungsSteuerung::StilAenderung& s) { _stil(s); },
                               nullptr, flaeche);
    fluss->addWidget(_palette);

    _stiftmodus = _knopf(flaeche, QStringLiteral("stiftmodus"), QString(), QStringLiteral("stift"), [this] {
        if (_steuerung)
            _steuerung->nurStiftSetzen(!_steuerung->nurStift);
    });
    fluss->addWidget(_stiftmodus);
}

// Must run only once, as a second run would add each button again; _aktualisieren ensures this by
// testing _nurFormular. The new buttons have no texts or icons until the caller runs _texteSetzen.
void Werkzeugleiste::_formularFlaeche() {
    QWidget* flaeche = this;
    auto* fluss = static_cast<FlussLayout*>(layout());
    QList<QWidget*> teile;
    _ausfuellen = _knopf(flaeche, QStringLiteral("formular_ausfuellen"), QStringLiteral("Formular ausfüllen"),
                         QStringLiteral("zeiger"), [this] {
                             if (_steuerung)
                                 _steuerung->modusSetzen(Modus::formular);
                         });
    teile << _ausfuellen << _trenner(flaeche);
    for (FeldTyp typ : feldWerkzeuge()) {
        // The tooltip is left empty because it is put together from the name of the field type in
        // _texteSetzen, which finds the button through _feldKnoepfe.
        auto* k = _knopf(flaeche, QStringLiteral("feld_") + formular::feldTypName(typ), QString(), feldSymbol(typ),
                         [this, typ] {
                             if (_steuerung)
                                 _steuerung->feldWerkzeugUmschalten(typ);
                         });
        _feldKnoepfe.append({typ, k});
        teile << k;
    }
    teile << _trenner(flaeche);
    _felderHervorheben = _knopf(flaeche, QStringLiteral("felder_hervorheben"), QStringLiteral("Felder hervorheben"),
                                QStringLiteral("bereich"), [this] {
                                    if (_steuerung)
                                        _steuerung->hervorhebenUmschalten();
                                });
    teile << _felderHervorheben;
    struct Aktion {
        const char* tooltip;
        const char* schluessel;
        const char* symbol;
        FormularAktion aktion;
    };
    static const Aktion aktionen[] = {
        {"Formular erkennen", "formular_erkennen", "zauberstab", FormularAktion::erkennen},
        {"Formular zurücksetzen", "formular_zuruecksetzen", "zuruecksetzen", FormularAktion::zuruecksetzen},
        {"Formulardaten exportieren (XFDF)", "formular_exportieren", "hochladen", FormularAktion::exportieren},
        {"Formulardaten per E-Mail senden", "formular_mail", "mail", FormularAktion::perMail},
        {"Formulardaten importieren (XFDF)", "formular_importieren", "herunterladen", FormularAktion::importieren},
        {"Formulare aus CSV befüllen", "formular_csv", "csv", FormularAktion::ausCsv},
        {"Tab-Reihenfolge der Felder", "formular_tabs", "tab", FormularAktion::tabReihenfolge},
    };
    // These buttons start an action and stand for no state. _knopf undoes the flip that comes with
    // each click, so they do not stay lit.
    for (const Aktion& a : aktionen)
        teile << _knopf(flaeche, QString::fromLatin1(a.schluessel), QString::fromUtf8(a.tooltip),
                        QString::fromLatin1(a.symbol), [this, w = a.aktion] {
                            if (_r.formularAktion)
                                _r.formularAktion(w);
                        });
    for (QWidget* w : teile)
        fluss->addWidget(w);
    // A list that is no longer empty is also the sign that the form face has been built.
    _nurFormular = teile;
}

// ---- Updating in place ----------------------------------------------------

void Werkzeugleiste::_aktualisieren() {
    // Brings the existing widgets in line with the controller and can be called at any time after
    // building, as often as needed. Without a controller there is no state to show.
    if (!_steuerung)
        return;
    const AnmerkungsSteuerung& s = *_steuerung;
    const bool formular = s.bereich == Bereich::formular;
    if (formular && _nurFormular.isEmpty()) {
        // Most documents are never filled in or given fields: their bar is
        // built when first needed, not with every editor.
        _formularFlaeche();
        // Gives the new buttons their texts and icons. _nurFormular is already filled at this
        // point, so a refresh set off by the new style sheet does not build the face a second
        // time.
        _texteSetzen();
    }
    // This shows all widgets of the comment face, even those that do not fit the selection or
    // tool. It therefore has to come before the single setVisible calls further down, which hide
    // those again.
    for (QWidget* w : std::as_const(_nurKommentar))
        w->setVisible(!formular);
    for (QWidget* w : std::as_const(_nurFormular))
        w->setVisible(formular);

    _bereichKommentieren->setChecked(!formular);
    _bereichFormular->setChecked(formular);
    _hand->setChecked(s.modus == Modus::hand);
    // The form controls exist only from here on. The early return leaves the hidden comment
    // controls as they are; the first refresh after switching back brings them up to date.
    if (formular) {
        _ausfuellen->setChecked(s.modus == Modus::formular);
        // feldTyp alone is not enough: outside the mode for placing fields no field button is lit,
        // whatever type is stored.
        for (auto& [typ, k] : _feldKnoepfe)
            k->setChecked(s.modus == Modus::feldAnlegen && s.feldTyp == typ);
        _felderHervorheben->setChecked(s.felderHervorheben);
        return;
    }

    _auswahlModus->setChecked(s.modus == Modus::auswahl);
    // No selection and a selection without an annotation are treated alike: the buttons that act
    // on a selection are hidden.
    const AnmerkungPtr gewaehlt = s.auswahl ? s.auswahl->anmerkung : nullptr;
    const bool auswahl = gewaehlt != nullptr;
    _auswahlText->setVisible(auswahl && gewaehlt->art.hatText());
    const bool skalierbar = auswahl && (gewaehlt->art == AnmerkungsArt::unterschrift ||
                                        gewaehlt->art == AnmerkungsArt::bild || gewaehlt->art == AnmerkungsArt::stempel);
    _kleiner->setVisible(skalierbar);
    _groesser->setVisible(skalierbar);
    // A std::function converts to true when it holds a target, so this button and the next appear
    // only if the action behind them exists.
    _ebene->setVisible(auswahl && bool(_r.auswahlEbene));
    _wiederholen->setVisible(auswahl && bool(_r.auswahlWiederholen));
    for (QToolButton* k : std::as_const(_auswahlImmer))
        k->setVisible(auswahl);
    // These buttons act once and show no state, so they are kept unlit.
    for (QToolButton* k : {_auswahlText, _kleiner, _groesser, _ebene, _wiederholen, _einfuegen})
        k->setChecked(false);
    for (QToolButton* k : std::as_const(_auswahlImmer))
        k->setChecked(false);
    _einfuegen->setVisible(bool(_r.einfuegen));

    const bool breit = _breit();
    for (Gruppe& g : _gruppen)
        _gruppeAktualisieren(g, breit);

    const std::optional<AnmerkungsArt> art = _aktuelleArt();
    // An empty optional is equal to none of the kinds, so without a selection or drawing tool this
    // is false and needs no test of its own.
    const bool messArt = art == AnmerkungsArt::messung || art == AnmerkungsArt::flaeche ||
                         art == AnmerkungsArt::umfang || art == AnmerkungsArt::winkel ||
                         art == AnmerkungsArt::polylinie || art == AnmerkungsArt::zaehlen;
    // During calibration the button stays visible even if no measuring kind is in use, and then
    // carries a prompt. Otherwise the scale of the page comes before the general one: with no page
    // scale and a general scale of 50 it reads "1:50".
    _massstab->setVisible(s.kalibrieren || messArt);
    _massstab->setText(s.kalibrieren ? sprache::tr(QStringLiteral("Strecke messen…"))
                                     : massstabText(s.seitenMassstab.value_or(s.massstab)));
    _stilAktualisieren();
}

// Needs a controller and at least one entry, since entry 0 is the last resort for what the start
// button shows.
void Werkzeugleiste::_gruppeAktualisieren(Gruppe& g, bool breit) {
    qsizetype gezeigt = -1;
    // The loop does not stop at the first active entry, because each action has to get its check
    // set or cleared.
    for (qsizetype i = 0; i < g.eintraege.size(); ++i) {
        const bool aktiv = g.eintraege[i].aktiv();
        g.aktionen[i]->setChecked(aktiv);
        if (aktiv && gezeigt < 0)
            gezeigt = i;
    }
    const bool irgendeinAktiv = gezeigt >= 0;
    // A remembered entry only decides the icon. The frame is highlighted for an active entry
    // alone, which is why irgendeinAktiv is fixed before this search.
    if (!irgendeinAktiv) {
        const QString gemerkt = _steuerung->gruppenWahl.value(g.id);
        for (qsizetype i = 0; i < g.eintraege.size() && gezeigt < 0; ++i)
            if (g.eintraege[i].id == gemerkt)
                gezeigt = i;
    }
    const Eintrag& e = g.eintraege[qMax<qsizetype>(0, gezeigt)];
    g.start->setIcon(werkzeug_symbole::icon(e.symbol, theme::aktuell().text));
    g.start->setToolTip(sprache::tr(e.titel));
    g.start->setProperty("gezeigt", e.id);
    // Polishing again changes the frame's size hint and with it the layout,
    // so only when the look changes.
    if (g.rahmen->property("aktiv").toBool() != irgendeinAktiv) {
        // The style sheet selects on this property, but Qt does not evaluate such selectors again
        // when a property changes; unpolish and polish make it do so. A property not yet set reads
        // as false, so a group that starts inactive is not polished again.
        g.rahmen->setProperty("aktiv", irgendeinAktiv);
        g.rahmen->style()->unpolish(g.rahmen);
        g.rahmen->style()->polish(g.rahmen);
    }
    _titelSetzen(g, breit);
}

void Werkzeugleiste::_titelSetzen(Gruppe& g, bool breit) {
    const QString text = breit ? sprache::tr(g.titel) + QStringLiteral(" ▾") : QStringLiteral("▾");
    // This runs on each resize. A new text changes the size hint and can cause another layout
    // pass, so an unchanged one is not set again.
    if (g.auswahl->text() != text)
        g.auswahl->setText(text);
}

void Werkzeugleiste::_stilAktualisieren() {
    // Needs a controller; _aktualisieren, which calls this, has checked it.
    const AnmerkungsSteuerung& s = *_steuerung;
    const std::optional<AnmerkungsArt> art = _aktuelleArt();
    _farbwahl->setIcon(farbPunkt(_gezeigteFarbe(), true, 24));

    // Only these closed shapes offer a fill. With an empty art the comparisons are all false and
    // the button is hidden.
    const bool fuellbar = art == AnmerkungsArt::rechteck || art == AnmerkungsArt::ellipse ||
                          art == AnmerkungsArt::vieleck;
    _fuellung->setVisible(fuellbar);
    const bool gefuellt = _aktuellGefuellt();
    _fuellung->setChecked(gefuellt);
    // The tooltip says what a click will do, while the icon shows the present state: a filled
    // shape has the "on" icon and the offer to remove the fill.
    _fuellung->setToolTip(sprache::tr(gefuellt ? QStringLiteral("Füllung entfernen") : QStringLiteral("Fläche füllen")));
    _fuellung->setIcon(werkzeug_symbole::icon(gefuellt ? QStringLiteral("fuellung_an") : QStringLiteral("fuellung_aus"),
                                              theme::aktuell().text));

    _deckkraft->setVisible(art && art->hatDeckkraft());
    const double deckkraft = _aktuelleDeckkraft();
    // An opacity of 0.5 shows "50" beside the icon. At full opacity the text is empty and the
    // style changes to icon only, so no room is kept for it.
    _deckkraft->setText(deckkraft < 1 ? QString::number(std::lround(deckkraft * 100)) : QString());
    _deckkraft->setToolButtonStyle(deckkraft < 1 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    // Repeated here although the menu also does it on opening, so that the checks follow a change
    // made while the menu is open.
    _deckkraftMenueFuellen();

    _stiftmodus->setChecked(s.nurStift);
    _stiftmodus->setToolTip(sprache::tr(s.nurStift ? QStringLiteral("Stiftmodus an: nur der Stift zeichnet")
                                          : QStringLiteral("Stiftmodus aus: Finger und Stift zeichnen")));
}

void Werkzeugleiste::_farbMenueFuellen() {
    // clear() deletes the actions the menu owns, so filling it again on each opening does not pile
    // up old entries.
    _farbMenue->clear();
    if (!_steuerung)
        return;
    const quint32 gezeigt = _gezeigteFarbe();
    const auto& tabelle = _steuerung->markerPalette() ? werkzeugleiste::markerFarben() : werkzeugleiste::farben();
    for (const FarbWahl& f : tabelle) {
        const QString name = sprache::tr(f.name);
        auto* a = new QAction(farbPunkt(f.argb, false, 18), name, _farbMenue);
        a->setObjectName(QStringLiteral("farbe_") + name);
        a->setCheckable(true);
        // The whole ARGB value has to match. A colour from outside the table leaves no entry
        // checked.
        a->setChecked(f.argb == gezeigt);
        _farbMenue->addAction(a);
        connect(a, &QAction::triggered, this, [this, argb = f.argb] { _stil({.farbe = argb}); });
    }
}

void Werkzeugleiste::_deckkraftMenueFuellen() {
    if (!_steuerung)
        return;
    const double aktuell = _aktuelleDeckkraft();
    const QList<QAction*> aktionen = _deckkraftMenue->actions();
    for (qsizetype i = 0; i < aktionen.size(); ++i) {
        const double stufe = werkzeugleiste::deckkraftStufen()[i];
        // The small tolerance absorbs rounding in the stored value: 0.501 still counts as the 0.5
        // step, 0.52 does not. With no match all entries are unchecked.
        const bool getroffen = std::abs(stufe - aktuell) < 0.01;
        aktionen[i]->setChecked(getroffen);
        if (getroffen)
            _deckkraftMenue->setActiveAction(aktionen[i]);
    }
}

// Sets everything that depends on language or theme but not on the tool state, and may be repeated
// at will. It dereferences the style controls, so it must not run before _bauen.
void Werkzeugleiste::_texteSetzen() {
    const Theme& t = theme::aktuell();
    for (const Knopf& k : std::as_const(_knoepfe)) {
        // An empty key means that the part is managed elsewhere. Without this test, and the same
        // one for the symbol, the fill button would lose its tooltip and icon here.
        if (!k.tooltip.isEmpty())
            k.knopf->setToolTip(sprache::tr(k.tooltip));
        if (!k.symbol.isEmpty())
            k.knopf->setIcon(werkzeug_symbole::icon(k.symbol, t.text));
    }
    for (Gruppe& g : _gruppen) {
        g.auswahl->setToolTip(sprache::tr(g.titel));
        for (qsizetype i = 0; i < g.eintraege.size(); ++i) {
            g.aktionen[i]->setText(sprache::tr(g.eintraege[i].titel));
            g.aktionen[i]->setIcon(werkzeug_symbole::icon(g.eintraege[i].symbol, t.text));
        }
    }
    // The list is empty until the form face exists, so the loop then does nothing. The placeholder
    // {0} is replaced by the name of the field type.
    for (auto& [typ, k] : _feldKnoepfe)
        k->setToolTip(sprache::tr(QStringLiteral("{0} anlegen"), {formular::feldGrundname(typ)}));
    _farbwahl->setToolTip(sprache::tr(QStringLiteral("Farbe")));
    _deckkraft->setToolTip(sprache::tr(QStringLiteral("Deckkraft")));
    _deckkraft->setIcon(werkzeug_symbole::icon(QStringLiteral("deckkraft"), t.text));
    const QList<QAction*> stufen = _deckkraftMenue->actions();
    for (qsizetype i = 0; i < stufen.size(); ++i) {
        const int prozent = static_cast<int>(std::lround(werkzeugleiste::deckkraftStufen()[i] * 100));
        // The step of 100 percent is written as a word, the others as a number: 0.5 becomes "50
        // %".
        stufen[i]->setText(prozent == 100 ? sprache::tr(QStringLiteral("Deckend")) : QStringLiteral("%1 %").arg(prozent));
    }
    _breite->setToolTip(sprache::tr(QStringLiteral("Strichstärke")));
    _breite->setIcon(werkzeug_symbole::icon(QStringLiteral("strichstaerke"), t.text));
    const QList<QAction*> breiten = _breitenMenue->actions();
    for (qsizetype i = 0; i < breiten.size(); ++i)
        breiten[i]->setText(sprache::tr(werkzeugleiste::breiten()[i].name));

    const QColor hinterlegt = t.tonal;
    // %1 is the background of the bar, %2 marks checked buttons and active groups, and %3 colours
    // group borders and dividers. The selectors depend on the object name and on the properties
    // rolle and aktiv set during building and refreshing. Qt's own menu arrow is hidden because
    // the group buttons carry one in their text.
    const QString blatt = (QStringLiteral("#werkzeugleiste { background: %1; }"
                                 "#werkzeugleiste QToolButton:checked { background: %2; border-radius: 6px; }"
                                 "#werkzeugleiste QFrame[rolle=\"werkzeuggruppe\"] { border: 1px solid %3; "
                                 "border-radius: 8px; }"
                                 "#werkzeugleiste QFrame[rolle=\"werkzeuggruppe\"][aktiv=\"true\"] { background: %2; }"
                                 "#werkzeugleiste QFrame[rolle=\"trenner\"] { color: %3; }"
                                 "#werkzeugleiste QToolButton::menu-indicator { image: none; width: 0; }")
                      .arg(t.flaeche.name(), hinterlegt.name(), t.umrissLeise.name()));
    // Setting a style sheet changes the palette, which calls this again.
    if (blatt != styleSheet())
        setStyleSheet(blatt);
}

// ---- Events --------------------------------------------------------------

void Werkzeugleiste::changeEvent(QEvent* ereignis) {
    QWidget::changeEvent(ereignis);
    // _texteSetzen can set a style sheet, which sends change events back to this method. The flag
    // keeps those from starting the same work again and has to be cleared afterwards, or later
    // changes of theme or language would be ignored.
    if (theme::neuAufbauen(ereignis) && !_imAufbau) {
        _imAufbau = true;
        _texteSetzen();
        _aktualisieren();
        _imAufbau = false;
    }
}

void Werkzeugleiste::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    const bool breit = _breit();
    for (Gruppe& g : _gruppen)
        _titelSetzen(g, breit);
}

void Werkzeugleiste::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    QWidget* f = window();
    // The window is certain only once the bar is shown, and it can be another one after the bar is
    // moved to a new parent. The filter then leaves the old window and goes to the new one.
    if (f != _fenster) {
        if (_fenster)
            _fenster->removeEventFilter(this);
        _fenster = f;
        // If the bar is its own window, resizeEvent already covers it and no filter is needed.
        if (f && f != this)
            f->installEventFilter(this);
    }
    // Earlier refreshes may have judged the width without the final window, so the group titles
    // and the rest are brought up to date now.
    _aktualisieren();
}

bool Werkzeugleiste::eventFilter(QObject* objekt, QEvent* ereignis) {
    // The titles depend on the width of the window, which can change without a resize of the bar
    // itself, so resizeEvent alone would miss the crossing of breitGrenze.
    if (objekt == _fenster && ereignis->type() == QEvent::Resize) {
        const bool breit = _breit();
        for (Gruppe& g : _gruppen)
            _titelSetzen(g, breit);
    }
    // The event is only observed: passing it to the base class lets the window handle its resize
    // as usual.
    return QWidget::eventFilter(objekt, ereignis);
}

}  // namespace velmor
