/*
 * Builds two bars around the tool bar, each laid out once in its constructor from the state handed
 * in. The floating one reads the selected annotation and the tool state, adds the buttons that
 * suit them from left to right, and ties them to callbacks, or to the tool state for
 * multi-selection. Its alignment menu draws icons, labels, keys and minimum counts from one static
 * table through the class's static lookups. The other wraps an existing tool bar, at full width or
 * in a sideways scrolling row, and reports its toggle instead of changing its own layout.
 */
#include "widgets/auswahl_leiste.h"

#include "data/anmerkungen/messung_umwandeln.h"
#include "data/seitentext/text_schreibweise.h"
#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/werkzeug_symbole.h"
#include "widgets/werkzeugleiste.h"
#include "widgets/werkzeugleiste_farben.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace velmor {

namespace {


// One row of the alignment table. The label is German source text in UTF-8 and is translated at
// lookup, not here, because the table is static and the language is known only at run time.
struct AusrichtungsZeile {
    Ausrichtung wert;
    const char* name;
    const char* symbol;
    const char* titel;
    // Two for aligning and for matching sizes, three for distributing: equal gaps mean something
    // only when an annotation lies between two others.
    int mindestens;
};

// The rows must stand in the numeric order of Ausrichtung, starting at 0 and without gaps, because
// zeile() uses the value as the index. A value added in the middle of the enum needs its row at
// the same place, otherwise the later ones get their neighbour's label and minimum.
const AusrichtungsZeile ausrichtungen[] = {
    {Ausrichtung::links, "links", "ausrichten", "Links ausrichten", 2},
    {Ausrichtung::mitteWaagrecht, "mitteWaagrecht", "ausrichten", "Waagrecht zentrieren", 2},
    {Ausrichtung::rechts, "rechts", "ausrichten", "Rechts ausrichten", 2},
    {Ausrichtung::oben, "oben", "ausrichten", "Oben ausrichten", 2},
    {Ausrichtung::mitteSenkrecht, "mitteSenkrecht", "ausrichten", "Senkrecht zentrieren", 2},
    {Ausrichtung::unten, "unten", "ausrichten", "Unten ausrichten", 2},
    {Ausrichtung::waagrechtVerteilen, "waagrechtVerteilen", "ausrichten", "Waagrecht verteilen", 3},
    {Ausrichtung::senkrechtVerteilen, "senkrechtVerteilen", "ausrichten", "Senkrecht verteilen", 3},
    {Ausrichtung::gleicheBreite, "gleicheBreite", "rechteck", "Gleiche Breite", 2},
    {Ausrichtung::gleicheHoehe, "gleicheHoehe", "rechteck", "Gleiche Höhe", 2},
    {Ausrichtung::gleicheGroesse, "gleicheGroesse", "rechteck", "Gleiche Größe", 2},
};

const AusrichtungsZeile& zeile(Ausrichtung a) { return ausrichtungen[static_cast<int>(a)]; }

}  // namespace

std::pair<QString, QString> AuswahlLeiste::ausrichtungBeschreibung(Ausrichtung a) {
    // The icon key is plain ASCII, but the label needs fromUtf8: read as Latin-1, the two bytes of
    // "ö" in "Gleiche Höhe" would become two characters and the translation lookup would get the
    // wrong text.
    return {QString::fromLatin1(zeile(a).symbol), sprache::tr(QString::fromUtf8(zeile(a).titel))};
}

int AuswahlLeiste::ausrichtungMindestens(Ausrichtung a) { return zeile(a).mindestens; }

QString AuswahlLeiste::ausrichtungName(Ausrichtung a) { return QString::fromLatin1(zeile(a).name); }

// The four named targets are compared in turn; whatever else comes in, "ohne" included, gets the
// label for removing the measurement. A new target therefore needs its own branch here.
QString AuswahlLeiste::messZielName(const QString& ziel) {
    if (ziel == u"strecke")
        return sprache::tr(QStringLiteral("In Strecke umwandeln"));
    if (ziel == u"linienzug")
        return sprache::tr(QStringLiteral("In Linienzug (Länge) umwandeln"));
    if (ziel == u"flaeche")
        return sprache::tr(QStringLiteral("In Fläche umwandeln"));
    if (ziel == u"umfang")
        return sprache::tr(QStringLiteral("In Umfang umwandeln"));
    return sprache::tr(QStringLiteral("Messung entfernen"));
}

// `steuerung` may be null or have no selection. Both cases end in the early return, so the code
// below it uses `steuerung` and `a` without further checks. Anything that needs them belongs after
// that return.
AuswahlLeiste::AuswahlLeiste(AnmerkungsSteuerung* steuerung, AuswahlLeistenRueckrufe rueckrufe, QWidget* parent)
    : QWidget(parent), _steuerung(steuerung), _r(std::move(rueckrufe)) {
    setObjectName(QStringLiteral("auswahl_leiste"));
    const AnmerkungPtr a = (steuerung && steuerung->auswahl) ? steuerung->auswahl->anmerkung : nullptr;
    if (!a) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    const Theme& t = theme::aktuell();
    // A plain QWidget subclass paints a style sheet background only with this attribute. The rules
    // select by object name, which is why the name is set before them.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#auswahl_leiste { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 "#auswahl_leiste QToolButton:checked { background: %3; border-radius: 6px; }"
                                 "#auswahl_leiste QToolButton::menu-indicator { image: none; width: 0; }")
                      .arg(t.flaecheHoch.name(), t.umrissLeise.name(), t.tonal.name()));
    setFixedHeight(hoehe);
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(6, 2, 6, 2);
    zeile->setSpacing(2);

    // Appends a button at the right end, so the order of the calls is the order on screen. An
    // empty `symbol` leaves the icon to the caller, as the colour dots do.
    auto knopf = [&](const QString& schluessel, const QString& tooltip, const QString& symbol) {
        auto* k = new QToolButton(this);
        k->setObjectName(schluessel);
        k->setAutoRaise(true);
        k->setToolTip(tooltip);
        k->setIconSize(QSize(22, 22));
        if (!symbol.isEmpty())
            k->setIcon(werkzeug_symbole::icon(symbol, t.text));
        zeile->addWidget(k);
        return k;
    };
    // The menu is a child of its button because setMenu() takes no ownership. Its name derives
    // from the button's, for example "leiste_messung_menue", so the button must have its key
    // already.
    auto menue = [&](QToolButton* k) {
        k->setPopupMode(QToolButton::InstantPopup);
        auto* m = new QMenu(k);
        m->setObjectName(k->objectName() + QStringLiteral("_menue"));
        k->setMenu(m);
        return m;
    };

    // 1. Colour dots.
    if (a->art != AnmerkungsArt::bild) {
        // Highlights and notes choose from the marker colours, other kinds from the general ones.
        // Images have no colour to change and get no dots.
        const bool marker = a->art == AnmerkungsArt::hervorheben || a->art == AnmerkungsArt::notiz;
        for (const FarbWahl& f : marker ? werkzeugleiste::markerFarben() : werkzeugleiste::farben()) {
            const QString name = sprache::tr(f.name);
            auto* k = knopf(QStringLiteral("leiste_farbe_") + name, name, QString());
            // The dot whose value equals the annotation's colour, alpha included, is drawn as
            // chosen. A colour outside the palette marks none.
            k->setIcon(werkzeug_symbole::farbPunkt(f.argb, f.argb == a->farbe, 22));
            // The colour is captured by value, since the loop variable is gone by the time of a
            // click. The designated initializer sets `farbe` and leaves the other style fields at
            // their defaults.
            connect(k, &QToolButton::clicked, this, [this, argb = f.argb] {
                if (_r.stil)
                    _r.stil({.farbe = argb});
            });
        }
    }
    // 2. and 3. Text and letter case.
    if (a->art.hatText()) {
        connect(knopf(QStringLiteral("leiste_text"), sprache::tr(QStringLiteral("Text ändern")), QStringLiteral("text_bearbeiten")),
                &QToolButton::clicked, this, [this] {
                    if (_r.auswahlText)
                        _r.auswahlText();
                });
        // Text of nothing but white space has no letters whose case could change, so the menu is
        // left out while the text button stays.
        if (!a->text.trimmed().isEmpty()) {
            QMenu* m = menue(knopf(QStringLiteral("leiste_schreibweise"), sprache::tr(QStringLiteral("Groß-/Kleinschreibung")),
                                   QStringLiteral("textfeld")));
            for (const auto& [art, titel] : text_schreibweise::arten()) {
                auto* aktion = m->addAction(sprache::tr(titel));
                aktion->setObjectName(QStringLiteral("schreibweise_") + art);
                connect(aktion, &QAction::triggered, this, [this, art] {
                    if (_r.schreibweise)
                        _r.schreibweise(art);
                });
            }
        }
    }
    // 4. Measurement.
    const QStringList ziele = messung_umwandeln::messUmwandlungen(*a);
    // The possible targets depend on the annotation itself; with none, the button is missing
    // rather than shown with an empty menu.
    if (!ziele.isEmpty()) {
        QMenu* m = menue(knopf(QStringLiteral("leiste_messung"), sprache::tr(QStringLiteral("Messung")), QStringLiteral("messung")));
        for (const QString& ziel : ziele) {
            auto* aktion = m->addAction(messZielName(ziel));
            aktion->setObjectName(QStringLiteral("messung_") + ziel);
            connect(aktion, &QAction::triggered, this, [this, ziel] {
                if (_r.messungUmwandeln)
                    _r.messungUmwandeln(ziel);
            });
        }
    }
    // 5. Multi-selection.
    auto* mehrfach = knopf(QStringLiteral("leiste_mehrfach"), sprache::tr(QStringLiteral("Mehrere auswählen (oder Umschalt+Klick)")),
                           steuerung->mehrfach ? QStringLiteral("mehrfach_an") : QStringLiteral("mehrfach_aus"));
    mehrfach->setCheckable(true);
    mehrfach->setChecked(steuerung->mehrfach);
    // Goes to the tool state directly, not through a callback. `_steuerung` is a QPointer and
    // turns null if that object is destroyed before the bar.
    connect(mehrfach, &QToolButton::clicked, this, [this] {
        if (_steuerung)
            _steuerung->mehrfachUmschalten();
    });
    // 6. Alignment of several.
    if (!steuerung->weitere.isEmpty()) {
        // `weitere` holds the annotations besides the main selection, hence the 1. With one entry
        // there the count is 2: the label says so, and the two distributing actions, which need 3,
        // are skipped below.
        const int anzahl = static_cast<int>(steuerung->weitere.size()) + 1;
        QMenu* m = menue(knopf(QStringLiteral("leiste_ausrichten"), sprache::tr(QStringLiteral("Ausrichten ({0} gewählt)"), {anzahl}),
                               QStringLiteral("ausrichten")));
        for (Ausrichtung w : alleAusrichtungen) {
            if (ausrichtungMindestens(w) > anzahl)
                continue;
            const auto [symbol, titel] = ausrichtungBeschreibung(w);
            auto* aktion = m->addAction(werkzeug_symbole::icon(symbol, t.text), titel);
            aktion->setObjectName(QStringLiteral("ausrichten_") + ausrichtungName(w));
            connect(aktion, &QAction::triggered, this, [this, w] {
                if (_r.ausrichten)
                    _r.ausrichten(w);
            });
        }
    }
    // 7. Delete.
    connect(knopf(QStringLiteral("leiste_loeschen"), sprache::tr(QStringLiteral("Auswahl löschen")), QStringLiteral("loeschen")),
            &QToolButton::clicked, this, [this] {
                if (_r.auswahlLoeschen)
                    _r.auswahlLoeschen();
            });
}

// ---- Collapsible bar ------------------------------------------------------

EinklappbareLeiste::EinklappbareLeiste(bool aufgeklappt, std::function<void()> aufklappen,
                                       Werkzeugleiste* werkzeugleiste, QWidget* parent)
    : QWidget(parent), _aufgeklappt(aufgeklappt), _aufklappen(std::move(aufklappen)) {
    setObjectName(QStringLiteral("einklappbare_leiste"));
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(0, 0, 0, 0);
    zeile->setSpacing(0);
    if (aufgeklappt) {
        zeile->addWidget(werkzeugleiste, 1);
    } else {
        // Not resizable: the bar keeps its one-row size hint, so its
        // wrapping row lays out as a single line scrolled sideways.
        auto* rolle = new QScrollArea(this);
        rolle->setObjectName(QStringLiteral("leiste_eine_zeile"));
        rolle->setFrameShape(QFrame::NoFrame);
        rolle->setWidgetResizable(false);
        rolle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        rolle->setWidget(werkzeugleiste);
        // With resizing off, the scroll area does not fit the bar to itself, so the bar gets its
        // size here, after it has been placed inside.
        werkzeugleiste->resize(werkzeugleiste->sizeHint());
        // Room for the row and the scroll bar together, so that the scroll bar covers no tools
        // when it appears. Example: a row of 44 and a scroll bar of 14 pixels give 58.
        rolle->setFixedHeight(werkzeugleiste->sizeHint().height() + rolle->horizontalScrollBar()->sizeHint().height());
        zeile->addWidget(rolle, 1);
    }
    _knopf = new QToolButton(this);
    _knopf->setObjectName(QStringLiteral("leiste_aufklappen"));
    _knopf->setAutoRaise(true);
    // A click only calls back. `_aufgeklappt` keeps its value from construction, so the other
    // layout takes a new instance built with the flag reversed.
    connect(_knopf, &QToolButton::clicked, this, [this] {
        if (_aufklappen)
            _aufklappen();
    });
    // Aligned to the top so that the toggle stays beside the first line when the expanded tool bar
    // wraps onto several.
    zeile->addWidget(_knopf, 0, Qt::AlignTop);
    _texteSetzen();
}

void EinklappbareLeiste::_texteSetzen() {
    _knopf->setText(_aufgeklappt ? QStringLiteral("▴") : QStringLiteral("▾"));
    _knopf->setToolTip(sprache::tr(_aufgeklappt ? QStringLiteral("Werkzeuge einklappen") : QStringLiteral("Alle Werkzeuge zeigen")));
}

// The base class handles the event first. The arrow and tooltip are then set again when
// theme::neuAufbauen() answers true for it; the layout stays as it is.
void EinklappbareLeiste::changeEvent(QEvent* ereignis) {
    QWidget::changeEvent(ereignis);
    if (theme::neuAufbauen(ereignis))
        _texteSetzen();
}

}  // namespace velmor
