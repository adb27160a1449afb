// The tool state of an editor: toggles, selection, colours, fonts and the
// automatic pen-only switch.

#include "gemeinsam/frist.h"
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "kern/einstellungen.h"
#include "l10n/sprache.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velmor;
using namespace std::chrono_literals;

namespace {

// A timer on a clock the test moves by hand.
class TestUhr : public EinmalUhr {
public:
    // Kept apart from the clock because the clock is handed over to the controller as a
    // unique_ptr. The test holds the same Zeit through its shared_ptr and can still move time and
    // look at the deadline. An empty faellig means that no timer is running.
    struct Zeit {
        std::chrono::milliseconds jetzt{0};
        std::optional<std::chrono::milliseconds> faellig;
        std::function<void()> ablauf;
        int starts = 0;
    };
    explicit TestUhr(std::shared_ptr<Zeit> z) : _z(std::move(z)) {}
    // A new start replaces a pending deadline and callback, so at most one expiry is outstanding.
    // The starts counter is not lowered by anhalten, which lets a test detect a start even if it
    // was cancelled afterwards.
    void starten(std::chrono::milliseconds dauer, std::function<void()> ablauf) override {
        _z->faellig = _z->jetzt + dauer;
        _z->ablauf = std::move(ablauf);
        ++_z->starts;
    }
    void anhalten() override {
        _z->faellig.reset();
        _z->ablauf = nullptr;
    }

private:
    std::shared_ptr<Zeit> _z;
};

// Fires as soon as the deadline is reached, not just passed. At most one expiry runs per call: a
// timer restarted by the callback waits for the next call, even if the step was long enough for
// both.
void vorspulen(TestUhr::Zeit& z, std::chrono::milliseconds d) {
    z.jetzt += d;
    if (z.faellig && *z.faellig <= z.jetzt) {
        // The deadline is cleared and the callback moved out before it runs. If the callback
        // starts the timer again, its new values then survive instead of being wiped afterwards.
        z.faellig.reset();
        auto ablauf = std::move(z.ablauf);
        ablauf();
    }
}

AnmerkungPtr beispiel(AnmerkungsArt art) {
    return Anmerkung::neu({.art = art, .punkte = {{10, 10}, {40, 40}}, .farbe = 0xFF000000, .breite = 1});
}

// Members left out of an initialiser are checked too: {Modus::hand} also demands no kind, no area
// flag and no field type.
struct Zustand {
    Modus modus;
    std::optional<AnmerkungsArt> art;
    bool freierBereich = false;
    std::optional<FeldTyp> feldTyp;
};

// The modes are compared as text so that a failure prints their names rather than numbers. The
// step index goes into the trace because the helper is called in a loop.
void erwarte(const AnmerkungsSteuerung& s, const Zustand& z, int schritt) {
    SCOPED_TRACE(schritt);
    EXPECT_EQ(anmerkungs_steuerung::textform(s.modus), anmerkungs_steuerung::textform(z.modus));
    EXPECT_EQ(s.art, z.art);
    EXPECT_EQ(s.freierBereich, z.freierBereich);
    EXPECT_EQ(s.feldTyp, z.feldTyp);
}

}  // namespace

TEST(AnmerkungsSteuerung, AnfangswerteUndNamen) {
    AnmerkungsSteuerung s;
    EXPECT_EQ(s.modus, Modus::hand);
    EXPECT_EQ(s.bereich, Bereich::kommentieren);
    EXPECT_EQ(s.farbe, 0xFFD32F2Fu);
    EXPECT_EQ(s.markerFarbe, 0xFFFFEB3Bu);
    EXPECT_EQ(s.breite, 2);
    EXPECT_EQ(s.groesse, 12);
    EXPECT_TRUE(s.felderHervorheben);
    EXPECT_EQ(s.massstab, 100);
    // Pins the position in the enum: adding or moving a mode before this one changes the number
    // and fails here.
    EXPECT_EQ(int(Modus::feldAnlegen), 5);
    // textform puts the type in front of the value, name gives the bare value.
    EXPECT_EQ(anmerkungs_steuerung::textform(Modus::textHinzufuegen), "Modus.textHinzufuegen");
    EXPECT_EQ(anmerkungs_steuerung::name(Modus::radierer), "radierer");
    EXPECT_EQ(anmerkungs_steuerung::textform(Bereich::formular), "Bereich.formular");

    // The settings object just carries the four values assigned below. Each differs from the
    // default checked above, so a value that is not taken over shows up.
    Einstellungen e(QStringLiteral("/nicht/da"));
    e.farbe = 0xFF1565C0;
    e.markerFarbe = 0xFF66BB6A;
    e.breite = 3.5;
    e.schriftgroesse = 18;
    s.einstellungenUebernehmen(e);
    EXPECT_EQ(s.farbe, 0xFF1565C0u);
    EXPECT_EQ(s.markerFarbe, 0xFF66BB6Au);
    EXPECT_EQ(s.breite, 3.5);
    EXPECT_EQ(s.groesse, 18);
}

// Each sequence of tool-bar choices and the state after every step; every
// step notifies exactly once.
TEST(AnmerkungsSteuerung, UmschalterDerWerkzeugleiste) {
    using A = AnmerkungsArt;
    // Both lists run in parallel: danach[i] is the state after schritte[i]. They are indexed
    // without a length check, so a new step needs its own expected state.
    struct Fall {
        const char* name;
        std::vector<std::function<void(AnmerkungsSteuerung&)>> schritte;
        std::vector<Zustand> danach;
    };
    // Choosing the active tool again returns to hand, except that the field tool falls back to
    // formular. With the area flag set, choosing hervorheben first drops the flag and stays in
    // drawing mode; just the next press leaves it.
    const std::vector<Fall> faelle = {
        {"gleiche Art zweimal",
         {[](auto& s) { s.umschalten(A::linie); }, [](auto& s) { s.umschalten(A::linie); }},
         {{Modus::zeichnen, A::linie}, {Modus::hand}}},
        {"andere Art wechselt",
         {[](auto& s) { s.umschalten(A::linie); }, [](auto& s) { s.umschalten(A::pfeil); }},
         {{Modus::zeichnen, A::linie}, {Modus::zeichnen, A::pfeil}}},
        {"Bereich hervorheben",
         {[](auto& s) { s.bereichUmschalten(); }, [](auto& s) { s.umschalten(A::hervorheben); },
          [](auto& s) { s.umschalten(A::hervorheben); }},
         {{Modus::zeichnen, A::hervorheben, true}, {Modus::zeichnen, A::hervorheben, false}, {Modus::hand}}},
        {"Bereich hervorheben zweimal",
         {[](auto& s) { s.bereichUmschalten(); }, [](auto& s) { s.bereichUmschalten(); }},
         // modusSetzen leaves the area flag alone; the next kind clears it.
         {{Modus::zeichnen, A::hervorheben, true}, {Modus::hand, std::nullopt, true}}},
        {"Feldwerkzeug zweimal",
         {[](auto& s) { s.feldWerkzeugUmschalten(FeldTyp::text); },
          [](auto& s) { s.feldWerkzeugUmschalten(FeldTyp::text); }},
         {{Modus::feldAnlegen, std::nullopt, false, FeldTyp::text}, {Modus::formular}}},
        {"Modus zweimal",
         {[](auto& s) { s.modusUmschalten(Modus::radierer); }, [](auto& s) { s.modusUmschalten(Modus::radierer); }},
         {{Modus::radierer}, {Modus::hand}}},
        {"Arbeitsbereich",
         {[](auto& s) { s.bereichSetzen(Bereich::formular); }, [](auto& s) { s.bereichSetzen(Bereich::kommentieren); }},
         {{Modus::formular}, {Modus::hand}}},
        {"Unterschriftsrahmen",
         {[](auto& s) { s.waehlen(A::rechteck); }, [](auto& s) { s.rahmenAufziehen(); }},
         {{Modus::zeichnen, A::rechteck}, {Modus::feldAnlegen, std::nullopt, false, FeldTyp::unterschrift}}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        AnmerkungsSteuerung s;
        QSignalSpy spion(&s, &AnmerkungsSteuerung::geaendert);
        for (size_t i = 0; i < f.schritte.size(); ++i) {
            f.schritte[i](s);
            erwarte(s, f.danach[i], int(i));
            // A choice may change mode, kind and flag together but must be announced once.
            // Counting after every step also catches a step that emits twice or not at all, which
            // a total at the end could hide.
            EXPECT_EQ(spion.count(), int(i) + 1);
        }
    }
}

TEST(AnmerkungsSteuerung, BereichHervorhebenMeldetDenFertigenZustand) {
    AnmerkungsSteuerung s;
    bool gesehen = false;
    // The flag is read inside the handler, since that is the moment a tool bar would redraw. If it
    // were set after the signal, the check after the call would still find it true, but the
    // listener would have seen false.
    QObject::connect(&s, &AnmerkungsSteuerung::geaendert, [&] { gesehen = s.freierBereich; });
    s.bereichUmschalten();
    EXPECT_TRUE(gesehen);
}

TEST(AnmerkungsSteuerung, AuswahlBeiModuswechselUndAntippen) {
    const AnmerkungPtr a = beispiel(AnmerkungsArt::linie), b = beispiel(AnmerkungsArt::pfeil);
    AnmerkungsSteuerung s;
    // The first annotation of the list becomes the main selection and the rest go to weitere.
    // Entering auswahl keeps all of it, including the multi-select switch; changing to hand clears
    // all three.
    s.mehrereAuswaehlen(1, {a, b});
    s.mehrfachUmschalten();
    s.modusSetzen(Modus::auswahl);
    ASSERT_TRUE(s.auswahl);
    EXPECT_EQ(s.auswahl->anmerkung, a);
    EXPECT_EQ(s.weitere, QList<AnmerkungPtr>{b});
    EXPECT_TRUE(s.mehrfach);

    s.modusSetzen(Modus::hand);
    EXPECT_FALSE(s.auswahl);
    EXPECT_TRUE(s.weitere.isEmpty());
    EXPECT_FALSE(s.mehrfach);

    // Tapping an annotation from another mode enters auswahl and remembers
    // how; choosing a kind clears only the selection.
    s.waehlen(AnmerkungsArt::linie);
    s.anmerkungAntippen({a, 2});
    EXPECT_EQ(s.modus, Modus::auswahl);
    // The tap also drops the kind chosen for drawing, so leaving the selection does not bring the
    // line tool back.
    EXPECT_FALSE(s.art);
    EXPECT_TRUE(s.angetippt);
    s.mehrfachUmschalten();
    s.waehlen(AnmerkungsArt::ellipse);
    EXPECT_FALSE(s.auswahl);
    EXPECT_TRUE(s.mehrfach);
    EXPECT_TRUE(s.angetippt);
}

TEST(AnmerkungsSteuerung, MehrfachauswahlNachIdentitaet) {
    const AnmerkungPtr a = beispiel(AnmerkungsArt::linie);
    // Equal in content but a separate object, which is what tells comparison by identity from
    // comparison by value.
    const AnmerkungPtr kopie = a->kopie({});
    AnmerkungsSteuerung s;
    s.mehrereAuswaehlen(3, {a});
    ASSERT_TRUE(s.auswahl);
    EXPECT_EQ(s.auswahl->anmerkung, a);
    EXPECT_EQ(s.auswahl->seite, 3);
    EXPECT_TRUE(s.weitere.isEmpty());

    // weitere is toggled independently of the main selection: a is added although it is already
    // selected in auswahl.
    s.weitereUmschalten(a);
    s.weitereUmschalten(kopie);
    EXPECT_EQ(s.weitere, (QList<AnmerkungPtr>{a, kopie}));
    // Removes a and leaves the copy. A comparison by content could take out the wrong one or both.
    s.weitereUmschalten(a);
    EXPECT_EQ(s.weitere, QList<AnmerkungPtr>{kopie});

    // An empty list is a valid call and clears the selection instead of leaving the previous one.
    s.mehrereAuswaehlen(3, {});
    EXPECT_FALSE(s.auswahl);
    EXPECT_TRUE(s.weitere.isEmpty());
}

// Which colour the picker edits: the selected annotation's kind wins over
// the drawing kind.
TEST(AnmerkungsSteuerung, MarkerPalette) {
    struct Fall {
        const char* name;
        std::function<void(AnmerkungsSteuerung&)> vorher;
        bool marker;
    };
    const std::vector<Fall> faelle = {
        {"Hervorhebung ausgewählt",
         [](auto& s) { s.anmerkungAntippen({beispiel(AnmerkungsArt::hervorheben), 0}); }, true},
        {"Linie ausgewählt beim Zeichnen von Notizen",
         [](auto& s) {
             s.waehlen(AnmerkungsArt::notiz);
             // Written directly because anmerkungAntippen would switch to auswahl and clear the
             // kind. This case needs a selected line while notes are still being drawn, to show
             // that the selection wins.
             s.auswahl = Auswahl{beispiel(AnmerkungsArt::linie), 0};
         },
         false},
        {"Notiz zeichnen", [](auto& s) { s.waehlen(AnmerkungsArt::notiz); }, true},
        {"Auswahlmodus ohne Auswahl", [](auto& s) { s.modusSetzen(Modus::auswahl); }, false},
        {"Rechteck zeichnen", [](auto& s) { s.waehlen(AnmerkungsArt::rechteck); }, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        AnmerkungsSteuerung s;
        f.vorher(s);
        EXPECT_EQ(s.markerPalette(), f.marker);
        // A single colour setter serves both palettes: markerPalette decides which field it
        // writes, and the other must keep its default. For a selected highlight markerFarbe turns
        // 0xFF00FF00 while farbe stays 0xFFD32F2F.
        s.stil({.farbe = 0xFF00FF00});
        EXPECT_EQ(s.markerFarbe, f.marker ? 0xFF00FF00u : 0xFFFFEB3Bu);
        EXPECT_EQ(s.farbe, f.marker ? 0xFFD32F2Fu : 0xFF00FF00u);
        EXPECT_EQ(s.aktiveFarbe(), 0xFF00FF00u);
    }
    AnmerkungsSteuerung s;
    s.stil({.breite = 5, .deckkraft = 0.4, .gefuellt = true});
    EXPECT_EQ(s.breite, 5);
    EXPECT_EQ(s.deckkraft, 0.4);
    EXPECT_TRUE(s.gefuellt);
    // The colour follows the kind passed in, not the current tool; no kind is chosen here. The two
    // defaults differ, so a mix-up would be noticed.
    EXPECT_EQ(s.farbeFuer(AnmerkungsArt::hervorheben), s.markerFarbe);
    EXPECT_EQ(s.farbeFuer(AnmerkungsArt::notiz), s.markerFarbe);
    EXPECT_EQ(s.farbeFuer(AnmerkungsArt::unterstreichen), s.farbe);
}

TEST(AnmerkungsSteuerung, SchriftgroesseWirdBegrenzt) {
    AnmerkungsSteuerung s;
    QSignalSpy spion(&s, &AnmerkungsSteuerung::geaendert);
    // Sizes are held within 4 to 144: 200 becomes 144 and 1 becomes 4.
    s.schriftSetzen({.groesse = 200});
    EXPECT_EQ(s.groesse, 144);
    s.schriftSetzen({.groesse = 1});
    EXPECT_EQ(s.groesse, 4);
    // An empty change keeps the size, yet it still notifies, which makes the count below three.
    s.schriftSetzen({});
    EXPECT_EQ(s.groesse, 4);
    EXPECT_EQ(spion.count(), 3);
    s.schriftSetzen({.familie = QStringLiteral("Courier"), .fett = true, .groesse = 9});
    EXPECT_EQ(s.familie, "Courier");
    EXPECT_TRUE(s.fett);
    EXPECT_EQ(s.groesse, 9);
}

// The font written into pages is a standard PDF name in every interface
// language.
TEST(AnmerkungsSteuerung, PdfSchriftIstNieUebersetzt) {
    // The chosen language is shared by the whole program, so it is remembered here and put back
    // after the loop; otherwise later tests would run in the last language of the list.
    const auto vorher = Sprache::gewaehlt();
    for (const auto& [code, name] : sprache::sprachNamen()) {
        SCOPED_TRACE(code.toStdString());
        Sprache::setzeGewaehlt(code);
        // Created after the language switch, so that a default family taken from translated text
        // would show up here.
        AnmerkungsSteuerung s;
        EXPECT_EQ(s.familie, "Helvetica");
        // The regular Times face has a suffix of its own, Times-Roman, which the bold name
        // replaces rather than extends. A family outside the three, such as Arial, falls back to
        // Helvetica.
        const std::vector<std::tuple<QString, bool, QString>> tabelle = {
            {"Helvetica", false, "Helvetica"}, {"Helvetica", true, "Helvetica-Bold"},
            {"Times", false, "Times-Roman"},   {"Times", true, "Times-Bold"},
            {"Courier", false, "Courier"},     {"Courier", true, "Courier-Bold"},
            {"Arial", false, "Helvetica"},
        };
        for (const auto& [familie, fett, pdf] : tabelle) {
            // Family and weight are set together in each row because the controller keeps its font
            // between rows.
            s.schriftSetzen({.familie = familie, .fett = fett});
            EXPECT_EQ(s.pdfSchrift(), pdf);
        }
    }
    Sprache::setzeGewaehlt(vorher);
}

TEST(AnmerkungsSteuerung, MassstabKalibrierungUndWartendes) {
    AnmerkungsSteuerung s;
    // The scale is the same as the default; the second argument alone starts calibration. Setting
    // a scale without it, as in the next call, ends calibration again.
    s.massstabSetzen(100, true);
    EXPECT_TRUE(s.kalibrieren);
    s.massstabSetzen(250);
    EXPECT_EQ(s.massstab, 250);
    EXPECT_FALSE(s.kalibrieren);

    // One pixel needs four bytes, so the buffer matches the 1 by 1 size.
    const BildDatenPtr bild = BildDaten::neu(QByteArray(4, '\xFF'), 1, 1);
    // Creates a selection first, so that the check after bildBereit shows it being cleared. Each
    // of the three Bereit calls stores its object and makes the matching kind the current one.
    s.anmerkungAntippen({beispiel(AnmerkungsArt::linie), 0});
    s.bildBereit(bild);
    EXPECT_EQ(s.bild, bild);
    EXPECT_EQ(s.art, AnmerkungsArt::bild);
    EXPECT_FALSE(s.auswahl);
    s.stempelBereit(QStringLiteral("ENTWURF\n07.03.2025"), 0xFF1565C0);
    ASSERT_TRUE(s.stempel);
    EXPECT_EQ(s.stempel->text, "ENTWURF\n07.03.2025");
    EXPECT_EQ(s.stempel->farbe, 0xFF1565C0u);
    EXPECT_EQ(s.art, AnmerkungsArt::stempel);
    s.unterschriftBereit(Unterschrift{.striche = {{{0, 0}, {1, 1}}}, .verhaeltnis = 3});
    ASSERT_TRUE(s.unterschrift);
    EXPECT_EQ(s.unterschrift->verhaeltnis, 3);
    EXPECT_EQ(s.art, AnmerkungsArt::unterschrift);

    s.objektRahmenSetzen(4, {PdfRechteck{1, 2, 3, 4}});
    EXPECT_EQ(s.objektSeite, 4);
    EXPECT_EQ(s.objektRahmen.size(), 1);
    s.feldOeffnenAnfordern(2, true);
    ASSERT_TRUE(s.feldAnfrage);
    EXPECT_TRUE(s.feldAnfrage->rueckwaerts);
    EXPECT_EQ(s.feldAnfrage->seite, 2);
    s.hervorhebenUmschalten();
    EXPECT_FALSE(s.felderHervorheben);
}

// Stylus down, up, down again within 2 s: pen-only input stays on; 2 s
// after the last lift it goes off with one notification.
TEST(AnmerkungsSteuerung, NurStiftSchaltetSichSelbst) {
    // Kept by the test while the clock itself moves into the controller; both look at the same
    // time.
    auto zeit = std::make_shared<TestUhr::Zeit>();
    AnmerkungsSteuerung s(std::make_unique<TestUhr>(zeit));
    QSignalSpy spion(&s, &AnmerkungsSteuerung::geaendert);

    s.stiftAufgesetzt();
    EXPECT_TRUE(s.nurStift);
    EXPECT_TRUE(s.stiftAutomatisch);
    EXPECT_EQ(spion.count(), 1);
    s.stiftAbgehoben();
    vorspulen(*zeit, 1000ms);
    // Pen-only input is still on, so this second touch changes nothing visible and the count stays
    // at 1 until the switch-off.
    s.stiftAufgesetzt();
    EXPECT_FALSE(zeit->faellig) << "a pen going down cancels the switch-off";
    s.stiftAbgehoben();
    // The second lift happened at 1000 ms, so the deadline is 3000 ms. This step ends at 2999 ms,
    // and the single millisecond that follows reaches it. Had the first lift still counted, the
    // switch-off would have come at 2000 ms.
    vorspulen(*zeit, 1999ms);
    EXPECT_TRUE(s.nurStift);
    EXPECT_EQ(spion.count(), 1);
    vorspulen(*zeit, 1ms);
    EXPECT_FALSE(s.nurStift);
    EXPECT_FALSE(s.stiftAutomatisch);
    EXPECT_EQ(spion.count(), 2);
    // The switch-off does not arm the timer again, so a long wait brings no further notification.
    vorspulen(*zeit, 10s);
    EXPECT_EQ(spion.count(), 2);
}

TEST(AnmerkungsSteuerung, GewaehltesNurStiftBeendetDieAutomatik) {
    auto zeit = std::make_shared<TestUhr::Zeit>();
    AnmerkungsSteuerung s(std::make_unique<TestUhr>(zeit));
    QSignalSpy spion(&s, &AnmerkungsSteuerung::geaendert);
    s.stiftAufgesetzt();
    s.stiftAbgehoben();
    // An explicit choice, even of "off", cancels the pending switch-off and takes control from the
    // automatic. The second notification is this change; from here on a pen touching down no
    // longer turns pen-only input on.
    s.nurStiftSetzen(false);
    EXPECT_FALSE(s.nurStift);
    EXPECT_TRUE(s.nurStiftGewaehlt);
    EXPECT_FALSE(zeit->faellig);
    EXPECT_EQ(spion.count(), 2);
    s.stiftAufgesetzt();
    EXPECT_FALSE(s.nurStift);
    s.nurStiftSetzen(false);
    EXPECT_EQ(spion.count(), 2) << "no change, no notification";

    s.nurStiftSetzen(true);
    // The counter is compared rather than the deadline, because a timer that was started and
    // stopped again would leave no deadline behind. One start from the first lift is already
    // included, hence the remembered value.
    const int starts = zeit->starts;
    s.stiftAufgesetzt();
    s.stiftAbgehoben();
    EXPECT_EQ(zeit->starts, starts) << "an explicit choice never starts the timer";
    EXPECT_TRUE(s.nurStift);
}

// The same on the event loop's own timer, which the editor uses.
TEST(AnmerkungsSteuerung, NurStiftMitEchtemTimer) {
    AnmerkungsSteuerung s;
    QSignalSpy spion(&s, &AnmerkungsSteuerung::geaendert);
    s.stiftAufgesetzt();
    QElapsedTimer uhr;
    // Started before the lift, so the measured time covers the whole timer interval and cannot
    // come out too short because of the order of calls.
    uhr.start();
    s.stiftAbgehoben();
    // Runs the event loop until the next signal. The limit matters just when the timer fails to
    // fire; the ASSERT then ends the test before the elapsed time is judged.
    ASSERT_TRUE(spion.wait(test::haengtNachMs));
    // 200 ms below the 2 s interval, as an event loop timer may fire a little early.
    EXPECT_GE(uhr.elapsed(), 1800);
    EXPECT_FALSE(s.nurStift);
    EXPECT_EQ(spion.count(), 2);
}

TEST(AnmerkungsSteuerung, NachDisposeKeineMeldungMehr) {
    auto zeit = std::make_shared<TestUhr::Zeit>();
    AnmerkungsSteuerung s(std::make_unique<TestUhr>(zeit));
    int meldungen = 0;
    QObject::connect(&s, &AnmerkungsSteuerung::geaendert, [&] { ++meldungen; });
    s.stiftAufgesetzt();
    s.stiftAbgehoben();
    // Called while the switch-off is pending: dispose must stop the timer, or its callback could
    // still run later. Afterwards neither a mode change nor a direct benachrichtigen reaches the
    // listener, so the count stays at the 1 from the pen touching down.
    s.dispose();
    EXPECT_FALSE(zeit->faellig);
    s.modusSetzen(Modus::zeichnen);
    s.benachrichtigen();
    EXPECT_EQ(meldungen, 1);
}
