// The tool bar: its groups remembering their choice, the selection
// actions, the scale button, the form bar, the style controls and the
// group titles by window width.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/werkzeugleiste.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// The controller is a member and the bars are locals of the tests, so the controller outlives each
// bar that holds a pointer to it. The lists and the counter record what the bar reports through
// its callbacks.
class WerkzeugleisteTest : public test::BildschirmTest {
protected:
    AnmerkungsSteuerung steuerung;
    QList<AnmerkungsSteuerung::StilAenderung> stile;
    QList<FormularAktion> aktionen;
    int unterschriften = 0;

    // The callbacks capture this and write into the fixture. Each call builds a fresh set, so a
    // test can add one more callback and still keep the recording ones.
    WerkzeugleistenRueckrufe rueckrufe() {
        WerkzeugleistenRueckrufe r;
        // Records the change first, then applies it to the controller, so that a choice in a menu
        // has its real effect as well as a trace in stile.
        r.stil = [this](const AnmerkungsSteuerung::StilAenderung& s) {
            stile.append(s);
            steuerung.stil(s);
        };
        r.formularAktion = [this](FormularAktion a) { aktionen.append(a); };
        r.unterschriftEinfuegen = [this] { ++unterschriften; };
        return r;
    }

    // The default width lies above the 1100 pixels from which the groups show their titles.
    // Waiting for the exposed window makes sure that layout and visibility are real before a test
    // looks at them.
    std::unique_ptr<Werkzeugleiste> leiste(int breite = 1300) {
        auto l = std::make_unique<Werkzeugleiste>(&steuerung, rueckrufe());
        l->resize(breite, 120);
        l->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(l.get()));
        return l;
    }

    // Finds a menu entry by its object name without opening the menu. The signal is sent by hand
    // because the entries and their ticks are brought up to date when the menu is about to show;
    // callers therefore fetch the action anew before each look at its tick. A missing entry is
    // reported as a failure with both names and gives null.
    static QAction* aktion(QWidget* wurzel, const QString& knopf, const QString& schluessel) {
        QMenu* m = test::element<QToolButton>(wurzel, knopf)->menu();
        emit m->aboutToShow();
        for (QAction* a : m->actions())
            if (a->objectName() == schluessel)
                return a;
        ADD_FAILURE() << "kein Eintrag " << schluessel.toStdString() << " in " << knopf.toStdString();
        return nullptr;
    }

    static void waehleAnmerkung(AnmerkungsSteuerung& s, AnmerkungPtr a) { s.auswaehlen(Auswahl{std::move(a), 0}); }
};

// The same two points serve for each kind, since the bar is tested on kind, colour, opacity and
// width and not on the shape. The colour is ARGB with a full alpha byte; opacity is passed
// separately.
AnmerkungPtr anmerkung(AnmerkungsArt art, quint32 farbe = 0xFFD32F2F, double deckkraft = 1, QString text = {}) {
    return Anmerkung::neu({.art = art,
                           .punkte = {{10, 10}, {80, 60}},
                           .deckkraft = deckkraft,
                           .farbe = farbe,
                           .breite = 2,
                           .text = std::move(text)});
}

TEST_F(WerkzeugleisteTest, GruppeMerktSichDieWahlUndSchaltetAktivesAus) {
    auto l = leiste();
    // The start button repeats the remembered entry of its group. Its property "gezeigt" names
    // that entry, which lets the test check it without comparing icons.
    auto* start = test::element<QToolButton>(l.get(), "gruppe_zeichnen_start");
    EXPECT_EQ(start->property("gezeigt").toString(), "werkzeug_freihand") << "a new tab shows the first entry";
    EXPECT_TRUE(test::element<QToolButton>(l.get(), "werkzeug_hand")->isChecked());

    // Choosing from the menu must do three things together: set mode and kind in the controller,
    // make the entry the remembered one and mark the frame of the group as active.
    aktion(l.get(), "gruppe_zeichnen", "werkzeug_pfeil")->trigger();
    EXPECT_EQ(steuerung.modus, Modus::zeichnen);
    EXPECT_EQ(steuerung.art, AnmerkungsArt::pfeil);
    EXPECT_EQ(start->property("gezeigt").toString(), "werkzeug_pfeil");
    EXPECT_TRUE(test::element(l.get(), "gruppe_zeichnen_rahmen")->property("aktiv").toBool());
    EXPECT_TRUE(aktion(l.get(), "gruppe_zeichnen", "werkzeug_pfeil")->isChecked());

    // Leaving the tool clears the active mark but not the remembered entry; the two are separate
    // states.
    QTest::mouseClick(test::element(l.get(), "werkzeug_hand"), Qt::LeftButton);
    EXPECT_EQ(steuerung.modus, Modus::hand);
    EXPECT_FALSE(test::element(l.get(), "gruppe_zeichnen_rahmen")->property("aktiv").toBool());
    EXPECT_EQ(start->property("gezeigt").toString(), "werkzeug_pfeil") << "the group remembers its entry";

    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(steuerung.modus, Modus::zeichnen);
    EXPECT_EQ(steuerung.art, AnmerkungsArt::pfeil) << "the start button draws arrows again";
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(steuerung.modus, Modus::hand) << "pressing the active entry returns to hand";

    // An entry with its own picker: the first choice opens it, the second
    // while it is active switches the tool off without the picker.
    aktion(l.get(), "gruppe_einfuegen", "werkzeug_unterschrift")->trigger();
    // The callback only counts and sets no tool. The next line therefore selects the signature in
    // the controller, as a finished picker would, and the second trigger meets an active tool.
    EXPECT_EQ(unterschriften, 1);
    steuerung.waehlen(AnmerkungsArt::unterschrift);
    aktion(l.get(), "gruppe_einfuegen", "werkzeug_unterschrift")->trigger();
    // Still 1: switching off must not ask for a signature again.
    EXPECT_EQ(unterschriften, 1);
    EXPECT_EQ(steuerung.modus, Modus::hand);

    // The area entry and the plain highlight never carry the tick together.
    aktion(l.get(), "gruppe_markieren", "werkzeug_bereich")->trigger();
    // The area tool sits in the same group as the highlight and is told apart by this flag, so the
    // ticks have to take the flag into account and not the kind alone.
    EXPECT_TRUE(steuerung.freierBereich);
    EXPECT_TRUE(aktion(l.get(), "gruppe_markieren", "werkzeug_bereich")->isChecked());
    EXPECT_FALSE(aktion(l.get(), "gruppe_markieren", "werkzeug_hervorheben")->isChecked());
}

TEST_F(WerkzeugleisteTest, AuswahlAktionenJeArtUndMassstab) {
    auto l = leiste();
    // isVisibleTo asks whether the button would show inside the bar, so the answer does not depend
    // on the state of the window itself. With nothing selected, the actions for a selection stay
    // away.
    EXPECT_FALSE(test::element(l.get(), "auswahl_loeschen")->isVisibleTo(l.get()));
    EXPECT_FALSE(test::element(l.get(), "ablage_einfuegen")->isVisibleTo(l.get())) << "empty clipboard";
    EXPECT_FALSE(test::element(l.get(), "massstab")->isVisibleTo(l.get()));
    EXPECT_FALSE(test::element(l.get(), "fuellung")->isVisibleTo(l.get()));
    EXPECT_FALSE(test::element(l.get(), "deckkraft")->isVisibleTo(l.get()));

    // What the bar should offer for one kind: editing its text, and changing its size by button.
    struct Fall {
        AnmerkungsArt art;
        bool text;
        bool groesse;
    };
    // A picture can be resized but has no text, a note is the reverse, and a line offers neither.
    // The collective button appears for all three.
    for (const Fall& f : {Fall{AnmerkungsArt::bild, false, true}, Fall{AnmerkungsArt::notiz, true, false},
                          Fall{AnmerkungsArt::linie, false, false}}) {
        waehleAnmerkung(steuerung, anmerkung(f.art));
        EXPECT_EQ(test::element(l.get(), "auswahl_text")->isVisibleTo(l.get()), f.text) << f.art.name().toStdString();
        EXPECT_EQ(test::element(l.get(), "auswahl_groesser")->isVisibleTo(l.get()), f.groesse);
        EXPECT_TRUE(test::element(l.get(), "auswahl_sammel")->isVisibleTo(l.get()));
        EXPECT_FALSE(test::element(l.get(), "auswahl_ebene")->isVisibleTo(l.get())) << "no layers";
    }
    // rueckrufeSetzen takes a complete set, so the new one starts from the recording callbacks and
    // adds pasting. The button must appear at once, without a new bar being built.
    auto r = rueckrufe();
    r.einfuegen = [] {};
    l->rueckrufeSetzen(r);
    EXPECT_TRUE(test::element(l.get(), "ablage_einfuegen")->isVisibleTo(l.get()));

    // The selection is cleared first, so that what the bar shows next comes from the chosen tool.
    // The area tool measures and so brings up the scale button.
    steuerung.auswaehlen(std::nullopt);
    steuerung.waehlen(AnmerkungsArt::flaeche);
    auto* massstab = test::element<QToolButton>(l.get(), "massstab");
    EXPECT_TRUE(massstab->isVisibleTo(l.get()));
    EXPECT_EQ(massstab->text(), "1:100");
    steuerung.seitenMassstab = 62.5;
    // The page scale was written straight into the field, which tells nobody; without this call
    // the button would keep its old text.
    steuerung.benachrichtigen();
    EXPECT_EQ(massstab->text(), "1:62,5");
    steuerung.massstabSetzen(50, true);
    // With these arguments the button no longer shows a ratio but asks for a distance to be
    // measured. No separate notification is needed after the setter.
    EXPECT_EQ(massstab->text(), "Strecke messen…");
}

TEST_F(WerkzeugleisteTest, MassstabText) {
    struct Fall {
        double n;
        const char* de;
        const char* en;
    };
    // The text has at most one decimal and drops it when it is zero: 100.04 rounds to 100.0 and
    // gives "1:100", while 99.94 rounds to 99.9 and keeps its digit. The separator follows the
    // language, a comma in German and a point in English.
    for (const Fall& f : {Fall{100, "1:100", "1:100"}, Fall{100.04, "1:100", "1:100"}, Fall{99.94, "1:99,9", "1:99.9"},
                          Fall{62.5, "1:62,5", "1:62.5"}, Fall{0.5, "1:0,5", "1:0.5"}}) {
        Sprache::setzeGewaehlt("de");
        EXPECT_EQ(Werkzeugleiste::massstabText(f.n), f.de) << f.n;
        Sprache::setzeGewaehlt("en");
        EXPECT_EQ(Werkzeugleiste::massstabText(f.n), f.en) << f.n;
    }
    // Leaves German set, the language in which the other tests of this fixture expect their texts.
    Sprache::setzeGewaehlt("de");
}

TEST_F(WerkzeugleisteTest, FormularLeiste) {
    // Selected before the bar exists, so the bar has to pick up a selection it was never notified
    // about.
    waehleAnmerkung(steuerung, anmerkung(AnmerkungsArt::rechteck));
    auto l = leiste();
    EXPECT_FALSE(l->findChild<QWidget*>(QStringLiteral("feld_text"))) << "the form bar comes when first needed";
    // One click changes both the area and the mode, and this is also when the form buttons are
    // created.
    QTest::mouseClick(test::element(l.get(), "bereich_formular"), Qt::LeftButton);
    EXPECT_EQ(steuerung.bereich, Bereich::formular);
    EXPECT_EQ(steuerung.modus, Modus::formular);
    for (const char* k : {"werkzeug_auswahl", "auswahl_loeschen", "gruppe_zeichnen_start", "farbwahl", "stil_palette"})
        EXPECT_FALSE(test::element(l.get(), k)->isVisibleTo(l.get()))
            << k << ": the whole commenting bar goes, a shown selection's actions too";
    QWidget* form = l.get();
    ASSERT_TRUE(test::element(form, "feld_text")->isVisibleTo(form));
    auto* text = test::element<QToolButton>(form, "feld_text");
    EXPECT_EQ(text->toolTip(), "Textfeld anlegen");
    EXPECT_EQ(test::element(form, "feld_optionsfeld")->toolTip(), "Optionsgruppe anlegen");
    EXPECT_TRUE(test::element<QToolButton>(form, "felder_hervorheben")->isChecked());

    // A second click on the active field tool goes back to filling in, not to the hand, because
    // the form area stays open.
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_EQ(steuerung.modus, Modus::feldAnlegen);
    EXPECT_TRUE(text->isChecked());
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_EQ(steuerung.modus, Modus::formular) << "the same field tool twice ends in filling in";
    EXPECT_TRUE(test::element<QToolButton>(form, "formular_ausfuellen")->isChecked());
    // The highlighting was on at the start, as its tick showed, so one click switches it off.
    QTest::mouseClick(test::element(form, "felder_hervorheben"), Qt::LeftButton);
    EXPECT_FALSE(steuerung.felderHervorheben);

    // The order here must match the list of expected actions below, since the comparison of the
    // recorded list is by position.
    const char* knoepfe[] = {"formular_erkennen", "formular_zuruecksetzen", "formular_exportieren", "formular_mail",
                             "formular_importieren", "formular_csv", "formular_tabs"};
    for (const char* k : knoepfe)
        QTest::mouseClick(test::element(form, k), Qt::LeftButton);
    EXPECT_EQ(aktionen, (QList<FormularAktion>{FormularAktion::erkennen, FormularAktion::zuruecksetzen,
                                               FormularAktion::exportieren, FormularAktion::perMail,
                                               FormularAktion::importieren, FormularAktion::ausCsv,
                                               FormularAktion::tabReihenfolge}));
    // These are single commands, not tools; none may stay pressed after its click.
    for (const char* k : knoepfe)
        EXPECT_FALSE(test::element<QToolButton>(form, k)->isChecked()) << k;
}

TEST_F(WerkzeugleisteTest, FarbwahlFolgtDerAuswahl) {
    auto l = leiste();
    // A selected highlight: the marker colours, its own colour ticked.
    waehleAnmerkung(steuerung, anmerkung(AnmerkungsArt::hervorheben, 0xFF9CE26A));
    // The pointer is kept for the second half of the test: the menu object stays the same and its
    // entries change when it is about to show.
    QMenu* menue = test::element<QToolButton>(l.get(), "farbwahl")->menu();
    emit menue->aboutToShow();
    QStringList namen, getickt;
    for (QAction* a : menue->actions()) {
        namen << a->objectName();
        if (a->isChecked())
            getickt << a->objectName();
    }
    // The comparison covers the order as well, and with it that no pen colour has slipped in among
    // the marker colours.
    EXPECT_EQ(namen, (QStringList{"farbe_Gelb", "farbe_Grün", "farbe_Blau", "farbe_Pink", "farbe_Orange"}));
    EXPECT_EQ(getickt, QStringList{"farbe_Grün"});
    EXPECT_FALSE(test::element(l.get(), "fuellung")->isVisibleTo(l.get()));

    // A rectangle: the pen colours and the fill button; a colour from a
    // file ticks nothing.
    waehleAnmerkung(steuerung, anmerkung(AnmerkungsArt::rechteck, 0xFF123456));
    // The selection has changed, so the signal is sent again before the entries are read; only
    // then do they belong to the rectangle.
    emit menue->aboutToShow();
    EXPECT_EQ(menue->actions().first()->objectName(), "farbe_Rot");
    for (QAction* a : menue->actions())
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
    // The face of the button shows the real colour of the annotation even when the palette has no
    // entry for it.
    EXPECT_EQ(l->_gezeigteFarbe(), 0xFF123456u);
    EXPECT_TRUE(test::element(l.get(), "fuellung")->isVisibleTo(l.get()));
    aktion(l.get(), "farbwahl", "farbe_Blau")->trigger();
    ASSERT_EQ(stile.size(), 1);
    EXPECT_EQ(stile[0].farbe, 0xFF1565C0u);
    // The other values are unset optionals. If they were filled too, picking a colour would also
    // overwrite the width, opacity and fill of the selected annotation.
    EXPECT_FALSE(stile[0].breite || stile[0].deckkraft || stile[0].gefuellt) << "exactly one value per choice";

    // Nothing selected, the note tool: the marker colour on the face.
    steuerung.auswaehlen(std::nullopt);
    steuerung.waehlen(AnmerkungsArt::notiz);
    // The note tool draws with the marker colour, so without a selection the face must follow the
    // tool and not the pen colour.
    EXPECT_EQ(l->_gezeigteFarbe(), steuerung.markerFarbe);
}

TEST_F(WerkzeugleisteTest, DeckkraftUndBreite) {
    auto l = leiste();
    // 0.85 lies between the offered steps: the face shows 85, yet no entry may be ticked, because
    // none matches exactly.
    waehleAnmerkung(steuerung, anmerkung(AnmerkungsArt::rechteck, 0xFFD32F2F, 0.85));
    auto* deckkraft = test::element<QToolButton>(l.get(), "deckkraft");
    ASSERT_TRUE(deckkraft->isVisibleTo(l.get()));
    EXPECT_EQ(deckkraft->text(), "85");
    emit deckkraft->menu()->aboutToShow();
    for (QAction* a : deckkraft->menu()->actions())
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();

    aktion(l.get(), "deckkraft", "deckkraft_60")->trigger();
    ASSERT_EQ(stile.size(), 1);
    EXPECT_EQ(stile[0].deckkraft, 0.6);
    EXPECT_FALSE(stile[0].farbe || stile[0].breite || stile[0].gefuellt);

    // A new selection with full opacity replaces the text on the face, which would otherwise still
    // show a percentage.
    waehleAnmerkung(steuerung, anmerkung(AnmerkungsArt::rechteck, 0xFFD32F2F, 1));
    EXPECT_EQ(deckkraft->text(), "") << "opaque: the icon alone";
    EXPECT_TRUE(aktion(l.get(), "deckkraft", "deckkraft_100")->isChecked());
    EXPECT_EQ(aktion(l.get(), "deckkraft", "deckkraft_100")->text(), "Deckend");
    EXPECT_EQ(aktion(l.get(), "deckkraft", "deckkraft_20")->text(), "20 %");

    // These kinds offer no choice of opacity, so the button has to disappear when one of them is
    // selected.
    for (AnmerkungsArt art : {AnmerkungsArt::hervorheben, AnmerkungsArt::notiz, AnmerkungsArt::messung}) {
        waehleAnmerkung(steuerung, anmerkung(art));
        EXPECT_FALSE(deckkraft->isVisibleTo(l.get())) << art.name().toStdString();
    }

    auto* breite = test::element<QToolButton>(l.get(), "strichstaerke");
    // The measurement from the end of the loop is still selected: it has no opacity button but
    // does have a line width.
    EXPECT_TRUE(breite->isVisibleTo(l.get()));
    breite->menu()->actions()[2]->trigger();
    EXPECT_EQ(stile.last().breite, 4.0);

    auto* stift = test::element<QToolButton>(l.get(), "stiftmodus");
    QTest::mouseClick(stift, Qt::LeftButton);
    EXPECT_TRUE(steuerung.nurStift);
    // Besides the mode itself, the controller notes that the user chose it, so the click has to
    // set both flags.
    EXPECT_TRUE(steuerung.nurStiftGewaehlt);
    EXPECT_TRUE(stift->isChecked());
    EXPECT_EQ(stift->toolTip(), "Stiftmodus an: nur der Stift zeichnet");
}

TEST_F(WerkzeugleisteTest, GruppentitelAbBreitemFenster) {
    // 1100 is the first width with titles and 1099 the first without, which pins the limit from
    // both sides.
    auto l = leiste(1100);
    auto* gruppe = test::element<QToolButton>(l.get(), "gruppe_zeichnen");
    EXPECT_TRUE(gruppe->text().startsWith("Zeichnen")) << gruppe->text().toStdString();
    l->resize(1099, 120);
    // The new layout may only arrive with later events, so the test waits. Once the title is gone
    // from the button, the tooltip still has to name the group.
    QTRY_VERIFY_WITH_TIMEOUT(!gruppe->text().contains("Zeichnen"), test::haengtNachMs);
    EXPECT_EQ(gruppe->toolTip(), "Zeichnen");
}

}  // namespace
