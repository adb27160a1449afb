#pragma once
// The tool state of one editor: which tool the user holds, the style new
// annotations get, the selection, the items waiting to be placed, the form
// tools and the pen-only input switch. A change notifier: every operation
// marked so below emits geaendert() once, after all of its changes. The tool
// bar, the selection bar and every page overlay of the editor listen to it.
//
// Listeners read the fields directly. They change only through the
// operations, except where a field says it is written directly (and then the
// writer calls benachrichtigen() itself when listeners must know).

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/unterschrift.h"
#include "data/formular/formular.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class Einstellungen;

// The tool mode; the overlay dispatches on the index, so the order matters.
enum class Modus : quint8 { hand, zeichnen, auswahl, radierer, formular, feldAnlegen, textBearbeiten, textHinzufuegen };

// The work area of the tool bar.
enum class Bereich : quint8 { kommentieren, formular };

namespace anmerkungs_steuerung {
// "feldAnlegen"; "Modus.feldAnlegen".
QString name(Modus m);
QString textform(Modus m);
// "kommentieren"; "Bereich.kommentieren".
QString name(Bereich b);
QString textform(Bereich b);
}  // namespace anmerkungs_steuerung

// The selected annotation and its 0-based page.
struct Auswahl {
    AnmerkungPtr anmerkung;
    int seite = 0;
};

// A stamp waiting to be placed: its colour and its text (title, then an
// optional second line after the first line feed).
struct StempelVorlage {
    quint32 farbe = 0;
    QString text;
};

// Asks the overlay of page `seite` to open its first fillable text field,
// or its last one with `rueckwaerts`.
struct FeldAnfrage {
    bool rueckwaerts = false;
    int seite = 0;
};

// A one-shot timer. Starting it replaces a pending run.
class EinmalUhr {
public:
    virtual ~EinmalUhr() = default;
    virtual void starten(std::chrono::milliseconds dauer, std::function<void()> ablauf) = 0;
    virtual void anhalten() = 0;
};

class AnmerkungsSteuerung : public QObject {
    Q_OBJECT
public:
    // How long pen-only input stays on after the last stylus lift when a
    // stylus switched it on.
    static constexpr std::chrono::milliseconds stiftPause{2000};

    // `uhr` serves the automatic pen-only switch-off; none gives a timer on
    // this thread's event loop.
    explicit AnmerkungsSteuerung(std::unique_ptr<EinmalUhr> uhr = nullptr, QObject* parent = nullptr);
    ~AnmerkungsSteuerung() override;

    // ---- State -----------------------------------------------------------
    Modus modus = Modus::hand;
    // Finger touches navigate and never draw; pen, mouse and trackpad draw.
    bool nurStift = false;
    // The user chose pen-only input on or off; the automatic switch is off
    // for good.
    bool nurStiftGewaehlt = false;
    // nurStift is on because a stylus touched a page.
    bool stiftAutomatisch = false;
    // The kind created in mode zeichnen.
    std::optional<AnmerkungsArt> art;
    // Taken and cleared by the overlay of its page.
    std::optional<FeldAnfrage> feldAnfrage;
    // Pen colour of every new annotation but highlights and notes; with
    // markerFarbe, breite and groesse written directly by the editor right
    // after construction (see einstellungenUebernehmen).
    quint32 farbe = 0xFFD32F2F;
    // Colour of new highlights and notes.
    quint32 markerFarbe = 0xFFFFEB3B;
    double breite = 2;
    double groesse = 12;
    // Font family of new page text: a standard PDF family name, never
    // translated (only what is shown of it is).
    QString familie = QStringLiteral("Helvetica");
    bool fett = false;
    bool gefuellt = false;
    double deckkraft = 1;
    std::optional<Unterschrift> unterschrift;
    BildDatenPtr bild;
    // N of the scale 1:N for new measurements where the page has none.
    double massstab = 100;
    // The next finished distance measurement calibrates the page scale.
    bool kalibrieren = false;
    // Scale of the measuring area of the editor's current page; written
    // directly by the editor, without notification.
    std::optional<double> seitenMassstab;
    std::optional<Auswahl> auswahl;
    // Further selected annotations on the page of `auswahl`, never the
    // selected one itself.
    QList<AnmerkungPtr> weitere;
    bool mehrfach = false;
    // Mode auswahl was entered by tapping an annotation from another mode.
    bool angetippt = false;
    // The tool bar's remembered entry per tool group; read and written
    // directly by the tool bar.
    QMap<QString, QString> gruppenWahl;
    Bereich bereich = Bereich::kommentieren;
    std::optional<FeldTyp> feldTyp;
    bool felderHervorheben = true;
    // The highlight tool marks the dragged rectangle instead of text lines.
    bool freierBereich = false;
    // Highlighted page objects: their page and page-space bounds.
    std::optional<int> objektSeite;
    QList<PdfRechteck> objektRahmen;
    std::optional<StempelVorlage> stempel;

    // Pen and marker colour, line width and font size from the settings.
    void einstellungenUebernehmen(const Einstellungen& e);

    // ---- Operations ------------------------------------------------------
    void modusSetzen(Modus m);
    void modusUmschalten(Modus m);
    void waehlen(AnmerkungsArt a);
    void umschalten(AnmerkungsArt a);
    // The "Bereich hervorheben" entry of the tool bar.
    void bereichUmschalten();
    void bereichSetzen(Bereich b);
    void auswaehlen(std::optional<Auswahl> a);
    void mehrereAuswaehlen(int seite, const QList<AnmerkungPtr>& liste);
    // Membership by identity.
    void weitereUmschalten(const AnmerkungPtr& a);
    void anmerkungAntippen(const Auswahl& a);

    struct StilAenderung {
        std::optional<double> breite;
        std::optional<double> deckkraft;
        std::optional<quint32> farbe;
        std::optional<bool> gefuellt;
    };
    // A given colour goes to markerFarbe while markerPalette() holds.
    void stil(const StilAenderung& s);

    // The colour picker edits the marker colour: for the selected
    // annotation's kind, else for the drawing kind.
    bool markerPalette() const;
    quint32 aktiveFarbe() const;
    quint32 farbeFuer(AnmerkungsArt a) const;
    // The standard PDF font for familie and fett ("Times-Bold",
    // "Helvetica", …); never translated, it is written into pages.
    QString pdfSchrift() const;

    struct SchriftAenderung {
        std::optional<QString> familie;
        std::optional<bool> fett;
        std::optional<double> groesse;
    };
    // A given size is clamped to 4 … 144.
    void schriftSetzen(const SchriftAenderung& s);
    // Every call without `kalibrieren` ends a calibration.
    void massstabSetzen(double m, bool kalibrieren = false);
    void hervorhebenUmschalten();
    void mehrfachUmschalten();
    void feldWerkzeugUmschalten(FeldTyp t);
    void rahmenAufziehen();

    // Pen-only input: an explicit choice, and the stylus reports of the
    // page overlays that drive the automatic switch.
    void nurStiftSetzen(bool v);
    void stiftAufgesetzt();
    void stiftAbgehoben();

    void bildBereit(BildDatenPtr b);
    void stempelBereit(const QString& text, quint32 farbe);
    void unterschriftBereit(const Unterschrift& u);
    void objektRahmenSetzen(int seite, const QList<PdfRechteck>& rahmen);
    // No page and no frames highlighted.
    void objektRahmenLoeschen();
    void feldOeffnenAnfordern(int seite, bool rueckwaerts);

    // Notifies the listeners; the editor calls it after every change of the
    // document so that the overlays redraw.
    void benachrichtigen();
    // Cancels the timer; no listener is called afterwards.
    void dispose();

signals:
    void geaendert();

private:
    void _modus(Modus m);
    void _waehlen(AnmerkungsArt a);

    std::unique_ptr<EinmalUhr> _stiftTimer;
    bool _entsorgt = false;
};

}  // namespace velmor
