#pragma once
// The tool bar above the viewer of the reading view. Two faces, chosen by
// the tool state's area: the commenting bar (area switch, hand and select,
// the actions on a selected annotation, paste, six tool groups, the scale
// button and the style controls) and the form bar (area switch, hand, fill
// in, the field tools, field highlighting and the form actions).
//
// The bar keeps nothing of its own: it reads the editor's tool state and
// changes it directly for modes, kinds and areas, and hands every other
// choice to the editor's callbacks. It builds its controls once and updates
// them in place whenever the tool state notifies. The only memory, the last
// entry chosen per group, lives in the tool state (gruppenWahl).
//
// Element keys: "werkzeugleiste"; "bereich_kommentieren", "bereich_formular",
// "werkzeug_hand", "werkzeug_auswahl"; "auswahl_text", "auswahl_kleiner",
// "auswahl_groesser", "auswahl_ebene", "auswahl_wiederholen",
// "auswahl_sammel", "auswahl_ausschneiden", "auswahl_kopieren",
// "auswahl_loeschen", "ablage_einfuegen"; per group "gruppe_<id>_start" and
// the menu button "gruppe_<id>" whose items carry the entries' ids
// ("werkzeug_pfeil", "werkzeug_bereich", …); "massstab"; the style controls
// "farbwahl" (items "farbe_<label>"), "fuellung", "deckkraft" (items
// "deckkraft_100" … "deckkraft_20"), "strichstaerke", "stil_palette",
// "stiftmodus"; the form bar "formular_ausfuellen", "feld_<type>",
// "felder_hervorheben", "formular_erkennen", "formular_zuruecksetzen",
// "formular_exportieren", "formular_mail", "formular_importieren",
// "formular_csv", "formular_tabs".

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/formular/formular.h"
#include "widgets/befehl_suche.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class QAction;

namespace velmor {

using StilRueckruf = std::function<void(const AnmerkungsSteuerung::StilAenderung&)>;

// The editor's operations behind the bar. A callback left empty where it
// says "or none" hides its button.
struct WerkzeugleistenRueckrufe {
    std::function<void()> sammelUnterschrift;
    std::function<void()> kopieren;
    std::function<void()> ausschneiden;
    // Or none while the annotation clipboard is empty.
    std::function<void()> einfuegen;
    // Or none when the document has no layers.
    std::function<void()> auswahlEbene;
    // Or none when the document has fewer than two pages.
    std::function<void()> auswahlWiederholen;
    std::function<void(FormularAktion)> formularAktion;
    // Stores the given values in the tool state and applies them to the
    // selected annotation in one undoable change.
    StilRueckruf stil;
    std::function<void()> massstabWaehlen;
    std::function<void()> auswahlLoeschen;
    std::function<void()> auswahlText;
    std::function<void()> unterschriftEinfuegen;
    std::function<void()> stempelEinfuegen;
    std::function<void()> bildEinfuegen;
    std::function<void()> anhangKommentar;
    std::function<void()> tonKommentar;
    std::function<void(double)> auswahlSkalieren;
    // Asked before a tool of its own mode is switched on: false keeps the
    // current mode (the caller has told the user why), so that nothing is
    // typed or chosen for a change the file refuses. None: every mode.
    std::function<bool(Modus)> modusErlaubt;
};

// Icon key (see werkzeug_symbole) and translated label.
struct WerkzeugBeschreibung {
    QString symbol;
    QString titel;
};

class StilPalette;

class Werkzeugleiste : public QWidget {
    Q_OBJECT
public:
    // From this window width on the group buttons show their titles.
    static constexpr int breitGrenze = 1100;

    Werkzeugleiste(AnmerkungsSteuerung* steuerung, WerkzeugleistenRueckrufe rueckrufe, QWidget* parent = nullptr);
    ~Werkzeugleiste() override;

    // Replaces the callbacks (the editor's clipboard or page count changed)
    // and updates the bar.
    void rueckrufeSetzen(WerkzeugleistenRueckrufe rueckrufe);

    static WerkzeugBeschreibung beschreibung(AnmerkungsArt art);
    // "1:" and n: whole when n lies within 0.05 of a whole number, else with
    // one decimal in the interface language's decimal sign.
    static QString massstabText(double n);
    // The icon key of a field type's tool.
    static QString feldSymbol(FeldTyp typ);
    // The field types that have a tool, in the form bar's order.
    static const QList<FeldTyp>& feldWerkzeuge();

    // The tools of the commenting bar's groups as command-search records:
    // title and group translated, choosing one takes the tool up as its
    // menu entry would (a tool already active stays on).
    QList<Befehl> befehle();

    // The colour the colour menu shows: the selected annotation's, else the
    // tool state's active colour.
    quint32 _gezeigteFarbe() const;

protected:
    void changeEvent(QEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;

private:
    struct Eintrag {
        QString id;
        QString symbol;
        QString titel;  // German
        std::function<bool()> aktiv;
        std::function<void()> beiWahl;
    };
    struct Gruppe {
        QString id;
        QString titel;  // German
        QList<Eintrag> eintraege;
        QFrame* rahmen = nullptr;
        QToolButton* start = nullptr;
        QToolButton* auswahl = nullptr;
        QMenu* menue = nullptr;
        QList<QAction*> aktionen;
    };
    struct Knopf {
        QToolButton* knopf = nullptr;
        QString symbol;
        QString tooltip;  // German
    };

    void _bauen();
    void _kommentarFlaeche();
    void _formularFlaeche();
    void _bereichWahl(QWidget* flaeche, QList<QWidget*>& ziel, QToolButton*& kommentieren, QToolButton*& formular);
    QToolButton* _knopf(QWidget* eltern, const QString& schluessel, const QString& tooltip, const QString& symbol,
                        std::function<void()> aktion);
    QFrame* _trenner(QWidget* eltern);
    Eintrag _artEintrag(AnmerkungsArt art, std::function<void()> beiWahl = {});
    Eintrag _modusEintrag(const QString& id, const QString& symbol, const QString& titel, Modus modus);
    void _gruppe(QWidget* eltern, Gruppe gruppe);
    void _stilSteuerung(QWidget* eltern);

    void _aktualisieren();
    void _gruppeAktualisieren(Gruppe& g, bool breit);
    void _titelSetzen(Gruppe& g, bool breit);
    void _stilAktualisieren();
    void _farbMenueFuellen();
    void _deckkraftMenueFuellen();
    void _texteSetzen();
    bool _breit() const;

    std::optional<AnmerkungsArt> _aktuelleArt() const;
    bool _aktuellGefuellt() const;
    double _aktuelleDeckkraft() const;
    void _stil(const AnmerkungsSteuerung::StilAenderung& s);

    QPointer<AnmerkungsSteuerung> _steuerung;
    WerkzeugleistenRueckrufe _r;
    QPointer<QWidget> _fenster;
    bool _imAufbau = false;

    QList<QWidget*> _nurKommentar;
    QList<QWidget*> _nurFormular;
    QList<Knopf> _knoepfe;
    QList<Gruppe> _gruppen;

    QToolButton* _bereichKommentieren = nullptr;
    QToolButton* _bereichFormular = nullptr;
    QToolButton* _hand = nullptr;
    QToolButton* _auswahlModus = nullptr;
    QToolButton* _auswahlText = nullptr;
    QToolButton* _kleiner = nullptr;
    QToolButton* _groesser = nullptr;
    QToolButton* _ebene = nullptr;
    QToolButton* _wiederholen = nullptr;
    QList<QToolButton*> _auswahlImmer;
    QToolButton* _einfuegen = nullptr;
    QToolButton* _massstab = nullptr;

    QToolButton* _farbwahl = nullptr;
    QMenu* _farbMenue = nullptr;
    QToolButton* _fuellung = nullptr;
    QToolButton* _deckkraft = nullptr;
    QMenu* _deckkraftMenue = nullptr;
    QToolButton* _breite = nullptr;
    QMenu* _breitenMenue = nullptr;
    StilPalette* _palette = nullptr;
    QToolButton* _stiftmodus = nullptr;

    QToolButton* _ausfuellen = nullptr;
    QList<std::pair<FeldTyp, QToolButton*>> _feldKnoepfe;
    QToolButton* _felderHervorheben = nullptr;
};

}  // namespace velmor
