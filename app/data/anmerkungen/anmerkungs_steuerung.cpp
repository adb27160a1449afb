/*
 * Keeps the state of the annotation tools: mode, chosen tool, selection, style and pen-only input.
 * Public calls change the fields first and then send one argument-free signal, after which
 * listeners read the fields they need. The silent helpers `_modus` and `_waehlen` let a call
 * change several fields before that single signal. Pen-only input also depends on a one-shot
 * timer, which runs from lifting the pen and is stopped when it touches down again.
 */
#include "data/anmerkungen/anmerkungs_steuerung.h"

#include "kern/einstellungen.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// Indexed by the enum's value, so the order must follow `Modus`; a new mode needs its name at the
// same position.
constexpr const char* modusNamen[] = {"hand",     "zeichnen",    "auswahl",        "radierer",
                                                   "formular", "feldAnlegen", "textBearbeiten", "textHinzufuegen"};
constexpr const char* bereichNamen[] = {"kommentieren", "formular"};

// The timer of the event loop of the thread the tool state lives on.
class SchleifenUhr : public EinmalUhr {
public:
    // The connection has no context object; it ends with `_timer`, a member, so the captured
    // `this` does not outlive the clock.
    SchleifenUhr() {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            // Taken out first: the expiry may start the timer again.
            auto ablauf = std::move(_ablauf);
            _ablauf = nullptr;
            if (ablauf)
                ablauf();
        });
    }
    void starten(std::chrono::milliseconds dauer, std::function<void()> ablauf) override {
        _ablauf = std::move(ablauf);
        _timer.start(dauer);
    }
    void anhalten() override {
        _timer.stop();
        // Dropping the callback also releases whatever it captured.
        _ablauf = nullptr;
    }

private:
    QTimer _timer;
    std::function<void()> _ablauf;
};

// Decides which of the two colours, `markerFarbe` or `farbe`, a kind of annotation uses.
bool istMarkerArt(AnmerkungsArt a) { return a == AnmerkungsArt::hervorheben || a == AnmerkungsArt::notiz; }

}  // namespace

namespace anmerkungs_steuerung {
QString name(Modus m) { return QString::fromLatin1(modusNamen[int(m)]); }
QString textform(Modus m) { return QStringLiteral("Modus.") + name(m); }
QString name(Bereich b) { return QString::fromLatin1(bereichNamen[int(b)]); }
QString textform(Bereich b) { return QStringLiteral("Bereich.") + name(b); }
}  // namespace anmerkungs_steuerung

// A clock passed in takes the place of the event loop's timer; null selects the timer.
AnmerkungsSteuerung::AnmerkungsSteuerung(std::unique_ptr<EinmalUhr> uhr, QObject* parent)
    : QObject(parent), _stiftTimer(uhr ? std::move(uhr) : std::make_unique<SchleifenUhr>()) {}

AnmerkungsSteuerung::~AnmerkungsSteuerung() { _stiftTimer->anhalten(); }

// Sends no signal, unlike the setters below.
void AnmerkungsSteuerung::einstellungenUebernehmen(const Einstellungen& e) {
    farbe = quint32(e.farbe);
    markerFarbe = quint32(e.markerFarbe);
    breite = e.breite;
    groesse = e.schriftgroesse;
}

void AnmerkungsSteuerung::benachrichtigen() {
    if (!_entsorgt)
        emit geaendert();
}

// After this, setters still change fields but send nothing, and `stiftAbgehoben` starts no new
// timer.
void AnmerkungsSteuerung::dispose() {
    _stiftTimer->anhalten();
    _entsorgt = true;
    disconnect(this, &AnmerkungsSteuerung::geaendert, nullptr, nullptr);
}

// Selection, multiple choice and further annotations survive only a change to `auswahl`.
// `freierBereich` may stay set after the area tool is left, so it has a meaning only together with
// the mode `zeichnen`.
void AnmerkungsSteuerung::_modus(Modus m) {
    modus = m;
    art.reset();
    feldTyp.reset();
    angetippt = false;
    if (m != Modus::auswahl) {
        auswahl.reset();
        weitere.clear();
        mehrfach = false;
    }
}

void AnmerkungsSteuerung::_waehlen(AnmerkungsArt a) {
    modus = Modus::zeichnen;
    art = a;
    freierBereich = false;
    auswahl.reset();
}

void AnmerkungsSteuerung::modusSetzen(Modus m) {
    _modus(m);
    benachrichtigen();
}

void AnmerkungsSteuerung::modusUmschalten(Modus m) { modusSetzen(m == modus ? Modus::hand : m); }

void AnmerkungsSteuerung::waehlen(AnmerkungsArt a) {
    _waehlen(a);
    benachrichtigen();
}

// The area tool also has the kind `hervorheben`. With it active, choosing the plain highlighter
// therefore switches to that instead of back to the hand.
void AnmerkungsSteuerung::umschalten(AnmerkungsArt a) {
    if (modus == Modus::zeichnen && art == a && !freierBereich)
        modusSetzen(Modus::hand);
    else
        waehlen(a);
}

void AnmerkungsSteuerung::bereichUmschalten() {
    if (freierBereich && modus == Modus::zeichnen && art == AnmerkungsArt::hervorheben) {
        modusSetzen(Modus::hand);
        return;
    }
    // The flag before the one notification, so listeners see the area tool.
    _waehlen(AnmerkungsArt::hervorheben);
    freierBereich = true;
    benachrichtigen();
}

void AnmerkungsSteuerung::bereichSetzen(Bereich b) {
    bereich = b;
    modusSetzen(b == Bereich::formular ? Modus::formular : Modus::hand);
}

// Leaves the mode as it is; an empty value clears the selection.
void AnmerkungsSteuerung::auswaehlen(std::optional<Auswahl> a) {
    auswahl = std::move(a);
    weitere.clear();
    benachrichtigen();
}

void AnmerkungsSteuerung::mehrereAuswaehlen(int seite, const QList<AnmerkungPtr>& liste) {
    if (liste.isEmpty()) {
        auswahl.reset();
        weitere.clear();
    } else {
        // From A, B, C, A becomes the main selection and B, C the further ones.
        auswahl = Auswahl{liste.first(), seite};
        weitere = liste.mid(1);
    }
    benachrichtigen();
}

void AnmerkungsSteuerung::weitereUmschalten(const AnmerkungPtr& a) {
    QList<AnmerkungPtr> neu = weitere;
    // `removeOne` returns false when the annotation was not in the list, and only then is it
    // added.
    if (!neu.removeOne(a))
        neu << a;
    weitere = std::move(neu);
    benachrichtigen();
}

// Sets the fields directly, since `_modus` would clear `angetippt`, the mark that this selection
// came from a tap.
void AnmerkungsSteuerung::anmerkungAntippen(const Auswahl& a) {
    modus = Modus::auswahl;
    art.reset();
    feldTyp.reset();
    auswahl = a;
    angetippt = true;
    benachrichtigen();
}

void AnmerkungsSteuerung::stil(const StilAenderung& s) {
    if (s.breite)
        breite = *s.breite;
    if (s.deckkraft)
        deckkraft = *s.deckkraft;
    // The palette is judged at this moment, so the same change sets the marker colour while a note
    // is selected and the general colour while another kind is.
    if (s.farbe)
        (markerPalette() ? markerFarbe : farbe) = *s.farbe;
    if (s.gefuellt)
        gefuellt = *s.gefuellt;
    benachrichtigen();
}

// A selection outranks the tool: if it holds no annotation the answer is false, even with the
// highlighter chosen.
bool AnmerkungsSteuerung::markerPalette() const {
    if (auswahl)
        return auswahl->anmerkung && istMarkerArt(auswahl->anmerkung->art);
    return modus == Modus::zeichnen && art && istMarkerArt(*art);
}

quint32 AnmerkungsSteuerung::aktiveFarbe() const { return markerPalette() ? markerFarbe : farbe; }

quint32 AnmerkungsSteuerung::farbeFuer(AnmerkungsArt a) const { return istMarkerArt(a) ? markerFarbe : farbe; }

// Families other than Times and Courier fall back to Helvetica.
QString AnmerkungsSteuerung::pdfSchrift() const {
    if (familie == u"Times")
        return fett ? QStringLiteral("Times-Bold") : QStringLiteral("Times-Roman");
    if (familie == u"Courier")
        return fett ? QStringLiteral("Courier-Bold") : QStringLiteral("Courier");
    return fett ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica");
}

void AnmerkungsSteuerung::schriftSetzen(const SchriftAenderung& s) {
    if (s.familie)
        familie = *s.familie;
    if (s.fett)
        fett = *s.fett;
    // NaN would pass through `clamp` unchanged, as its comparisons are all false. Otherwise 2
    // becomes 4 and 200 becomes 144.
    if (s.groesse && !std::isnan(*s.groesse))
        groesse = std::clamp(*s.groesse, 4.0, 144.0);
    benachrichtigen();
}

void AnmerkungsSteuerung::massstabSetzen(double m, bool kal) {
    massstab = m;
    kalibrieren = kal;
    benachrichtigen();
}

void AnmerkungsSteuerung::hervorhebenUmschalten() {
    felderHervorheben = !felderHervorheben;
    benachrichtigen();
}

void AnmerkungsSteuerung::mehrfachUmschalten() {
    mehrfach = !mehrfach;
    benachrichtigen();
}

// Choosing the active type again returns to `formular`, where `_modus` also clears `feldTyp`.
void AnmerkungsSteuerung::feldWerkzeugUmschalten(FeldTyp t) {
    if (modus == Modus::feldAnlegen && feldTyp == t) {
        modusSetzen(Modus::formular);
        return;
    }
    modus = Modus::feldAnlegen;
    art.reset();
    feldTyp = t;
    auswahl.reset();
    benachrichtigen();
}

// Unlike the toggle above, a repeated call keeps the signature field tool active.
void AnmerkungsSteuerung::rahmenAufziehen() {
    modus = Modus::feldAnlegen;
    art.reset();
    feldTyp = FeldTyp::unterschrift;
    auswahl.reset();
    benachrichtigen();
}

// An explicit choice ends the automatic one: the timer stops, and from then on `stiftAufgesetzt`
// returns before changing the input mode. The signal goes out only if the value changes.
void AnmerkungsSteuerung::nurStiftSetzen(bool v) {
    nurStiftGewaehlt = true;
    _stiftTimer->anhalten();
    stiftAutomatisch = false;
    if (v != nurStift) {
        nurStift = v;
        benachrichtigen();
    }
}

void AnmerkungsSteuerung::stiftAufgesetzt() {
    // Stopped before the early return, so a pen that returns within the pause keeps pen-only input
    // on. `stiftAutomatisch` stays true then, and the next lift starts the full pause again.
    _stiftTimer->anhalten();
    if (nurStiftGewaehlt || nurStift)
        return;
    stiftAutomatisch = true;
    nurStift = true;
    benachrichtigen();
}

void AnmerkungsSteuerung::stiftAbgehoben() {
    // Pen-only input the user chose has `stiftAutomatisch` false and does not expire.
    if (!stiftAutomatisch || _entsorgt)
        return;
    _stiftTimer->anhalten();
    // The callback captures `this`; `dispose` and the destructor stop the timer for that reason.
    _stiftTimer->starten(stiftPause, [this] {
        stiftAutomatisch = false;
        nurStift = false;
        benachrichtigen();
    });
}

void AnmerkungsSteuerung::bildBereit(BildDatenPtr b) {
    // Stored before `waehlen` signals, so listeners find the image already there when the tool
    // becomes active. The stamp and the signature below keep the same order.
    bild = std::move(b);
    waehlen(AnmerkungsArt::bild);
}

void AnmerkungsSteuerung::stempelBereit(const QString& text, quint32 f) {
    stempel = StempelVorlage{f, text};
    waehlen(AnmerkungsArt::stempel);
}

void AnmerkungsSteuerung::unterschriftBereit(const Unterschrift& u) {
    unterschrift.emplace(u);
    waehlen(AnmerkungsArt::unterschrift);
}

void AnmerkungsSteuerung::objektRahmenSetzen(int seite, const QList<PdfRechteck>& rahmen) {
    objektSeite = seite;
    objektRahmen = rahmen;
    benachrichtigen();
}

void AnmerkungsSteuerung::objektRahmenLoeschen() {
    // With nothing to clear there is no signal, so repeated calls cause no needless updates.
    if (!objektSeite && objektRahmen.isEmpty())
        return;
    objektSeite.reset();
    objektRahmen.clear();
    benachrichtigen();
}

void AnmerkungsSteuerung::feldOeffnenAnfordern(int seite, bool rueckwaerts) {
    // Replaces an earlier request; listeners read it when the signal arrives.
    feldAnfrage = FeldAnfrage{rueckwaerts, seite};
    benachrichtigen();
}

}  // namespace velmor
