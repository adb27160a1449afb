// Typing on a page: the text entry and the field entry of a page overlay,
// driven by mouse and keys on a real overlay of an A4 page shown at zoom 1.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/anmerkungs_ebene.h"
#include "widgets/seiten_eingabe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace velmor;

namespace {

// Drives a real page overlay with simulated clicks and keys and checks what typing on the page
// produces. The fixture wires the overlay's callbacks to plain lists, so a test picks a tool or
// mode on steuerung, clicks at a page coordinate, types into whatever has the focus, ends the
// entry and compares the lists. Page coordinates have y growing upwards, and bei() turns them into
// widget pixels. The free text entry trims trailing blanks and drops blank text, while the field
// entry keeps the text as typed but reports only changed values. Fields must be in felder before
// the click or request that opens them.
FormFeldZeiger textfeld(const QString& name, PdfRechteck r, QString wert = {}, bool mehrzeilig = false,
                        bool nurLesen = false, double schrift = 0) {
    return std::make_shared<const FormFeld>(FormFeld{.name = name,
                                                     .typ = FeldTyp::text,
                                                     .rechteck = r,
                                                     .wert = std::move(wert),
                                                     .mehrzeilig = mehrzeilig,
                                                     .nurLesen = nurLesen,
                                                     .schriftgroesse = schrift});
}

class SeitenEingabeTest : public test::BildschirmTest {
protected:
    // The window has to be active before a test starts, because focus changes decide when an entry
    // ends. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        test::BildschirmTest::SetUp();
        fenster = std::make_unique<QWidget>();
        fenster->resize(700, 900);
        // Something else on the window to take the focus.
        anderes = new QPushButton(QStringLiteral("anderes"), fenster.get());
        anderes->setObjectName(QStringLiteral("anderes"));
        // Starts at x 600, just right of the 595 wide overlay, so the two never overlap and the
        // button can take the focus without a click on the page.
        anderes->setGeometry(600, 10, 90, 30);
        ebene = new AnmerkungsEbene(fenster.get());
        // Widget and page are both 595 by 842, so one page point is one pixel. The overlay sits at
        // the window's origin, so its coordinates are window coordinates too.
        ebene->setGeometry(0, 0, 595, 842);
        AnmerkungsEbenenEingaben e;
        e.pdfSeite = AnsichtSeite{1, 595, 842, 0, {}, true, 0};
        // Counted from 0. Field requests name the page by this index, so 0 is this page and 1 is
        // another one.
        e.seitenIndex = 0;
        e.steuerung = &steuerung;
        // Hands back the same list that beiHinzufuegen appends to, so a created annotation belongs
        // to the page the next time the overlay asks.
        e.anmerkungen = [this] { return neue; };
        e.beiHinzufuegen = [this](const AnmerkungPtr& a) { neue << a; };
        e.neuerText = [this](const PdfPunkt& p, const NeuerSeitenText& t) { seitenTexte << std::pair{p, t}; };
        e.felder = [this] { return felder; };
        // Only records the value. The FormFeld objects in felder are const and keep their old
        // wert, so a test that needs a new value must replace the field itself.
        e.feldWertSetzen = [this](const FormFeldZeiger& f, const QString& w) { werte << std::pair{f->name, w}; };
        e.feldTabEnde = [this](bool rueckwaerts) { tabEnden << rueckwaerts; };
        e.feldAntippen = [this](const FormFeldZeiger& f) { angetippt << f->name; };
        // eingabe() casts to SeitenEingabe without a check and relies on this factory making
        // exactly that type.
        e.texteingabe = [](AnmerkungsEbene& eb) -> std::unique_ptr<EbenenTexteingabe> {
            return std::make_unique<SeitenEingabe>(eb);
        };
        ebene->setzeEingaben(std::move(e));
        fenster->show();
        fenster->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fenster.get()));
    }
    // The window goes first, while steuerung and the recording lists still exist, because the
    // overlay's callbacks point into this fixture. The event run then lets pending deletions
    // finish before the base class tears down.
    void TearDown() override {
        fenster.reset();
        test::ereignisseAbarbeiten();
        test::BildschirmTest::TearDown();
    }

    SeitenEingabe& eingabe() { return *static_cast<SeitenEingabe*>(ebene->texteingabe()); }
    // Rounds to whole pixels, which is why positions that come from a click are compared with a
    // tolerance of 1.
    QPoint bei(const PdfPunkt& p) { return ebene->zuBildschirm(p).toPoint(); }
    template <typename T = QWidget>
    T* el(const char* schluessel) {
        // Finds a widget by its key anywhere in the window, so the entry's boxes are found
        // wherever they hang in the widget tree.
        return test::element<T>(fenster.get(), QString::fromLatin1(schluessel));
    }
    bool fokusAuf(const char* schluessel) {
        // Polls instead of asking once, since the focus may arrive only after further events.
        // While nothing has the focus the pointer is null and the poll goes on.
        return test::warteBis([&] {
            QWidget* f = QApplication::focusWidget();
            return f && f->objectName() == QLatin1String(schluessel);
        });
    }
    // Clicks with the text tool at the point and types into the entry.
    void schreiben(const PdfPunkt& p, const QString& text) {
        // The tool has to be chosen before the click, because the click opens an entry for the
        // current tool. Returns void since ASSERT macros need that; a failure leaves only this
        // helper, not the calling test.
        steuerung.waehlen(AnmerkungsArt::text);
        QTest::mouseClick(ebene, Qt::LeftButton, {}, bei(p));
        ASSERT_TRUE(eingabe().schreibEintrag().has_value());
        ASSERT_TRUE(fokusAuf("text_auf_seite"));
        // Line breaks as Enter, which makes a new line.
        const QStringList zeilen = text.split(QLatin1Char('\n'));
        // "a\nb" splits into two parts, and Enter is pressed before each part but the first, so
        // there are as many key presses as line breaks. The focus widget is asked for anew at each
        // step.
        for (qsizetype i = 0; i < zeilen.size(); ++i) {
            if (i > 0)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClicks(QApplication::focusWidget(), zeilen[i]);
        }
    }

    // Declared before the window, so it also outlives it by member order if TearDown does not get
    // to run.
    AnmerkungsSteuerung steuerung;
    std::unique_ptr<QWidget> fenster;
    // Owned by the window, like ebene; both pointers dangle once TearDown has reset fenster.
    QPushButton* anderes = nullptr;
    AnmerkungsEbene* ebene = nullptr;
    QList<AnmerkungPtr> neue;
    // Receives text added in the mode textHinzufuegen, whereas texts and callouts made as
    // annotations land in neue.
    QList<std::pair<PdfPunkt, NeuerSeitenText>> seitenTexte;
    QList<FormFeldZeiger> felder;
    QList<std::pair<QString, QString>> werte;
    // One entry for each time Tab left the page: false forwards, true backwards.
    QList<bool> tabEnden;
    QStringList angetippt;
};

TEST_F(SeitenEingabeTest, TippenAnderswoLegtEineAnmerkungOhneEndLeerraumAn) {
    // Width and size are set before the entry opens and must turn up in the finished annotation.
    steuerung.breite = 3;
    steuerung.groesse = 14;
    schreiben({100, 700}, QStringLiteral("Wort "));
    // A tap elsewhere on the page ends the entry and does nothing else.
    QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({300, 400}));
    ASSERT_EQ(neue.size(), 1);
    EXPECT_FALSE(eingabe().schreibEintrag().has_value()) << "no second entry at the tap";
    const Anmerkung& a = *neue[0];
    EXPECT_EQ(a.art, AnmerkungsArt::text);
    EXPECT_EQ(a.text, "Wort");
    ASSERT_EQ(a.punkte.size(), 1);
    // The click was rounded to a pixel, so the point may be off by a fraction.
    EXPECT_NEAR(a.punkte[0].x, 100, 1);
    EXPECT_NEAR(a.punkte[0].y, 700, 1);
    EXPECT_EQ(a.farbe, steuerung.farbeFuer(AnmerkungsArt::text));
    EXPECT_EQ(a.breite, 3);
    EXPECT_EQ(a.groesse, 14);
    // The box is still found by its key after the entry has ended: it is hidden, not destroyed.
    EXPECT_FALSE(el("text_auf_seite_kasten")->isVisible());

    // The next tap opens a new entry.
    QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({300, 400}));
    EXPECT_TRUE(eingabe().schreibEintrag().has_value());
}

// Covers the two ways to end an entry besides a tap: Escape and losing the focus. Both keep the
// text. Trailing blanks go but inner line breaks stay, so "Zeile eins\nzwei  " becomes "Zeile
// eins\nzwei", and text of nothing but blanks and breaks creates no annotation.
TEST_F(SeitenEingabeTest, EscapeUndFokuswechselBehaltenDenTextNurLeerraumNicht) {
    const struct {
        const char* getippt;
        bool escape;
        const char* ergebnis;  // nullptr: nothing created
    } faelle[] = {
        {"Zeile eins\nzwei  ", true, "Zeile eins\nzwei"},
        {"Notiz", false, "Notiz"},
        {"   \n ", true, nullptr},
    };
    for (const auto& f : faelle) {
        // Each case clicks the same spot. Without clearing, the previous annotation would still
        // lie there and would also spoil the count.
        neue.clear();
        schreiben({50, 500}, QString::fromUtf8(f.getippt));
        if (f.escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            anderes->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(eingabe().schreibEintrag().has_value()) << f.getippt;
        if (f.ergebnis) {
            ASSERT_EQ(neue.size(), 1) << f.getippt;
            EXPECT_EQ(neue[0]->text, QString::fromUtf8(f.ergebnis));
        } else {
            EXPECT_TRUE(neue.isEmpty()) << f.getippt;
        }
    }
}

TEST_F(SeitenEingabeTest, LegendeMitSpitzeUndSeitenTextMitSchrift) {
    // Starts the entry directly instead of by mouse: the box goes to {300, 200} and the tip to
    // {100, 100}. With no pixel rounding involved, the points can be compared exactly below.
    eingabe().schreibenBeginnen({AnmerkungsArt::legende, {300, 200}, false, PdfPunkt{100, 100}});
    ASSERT_TRUE(fokusAuf("text_auf_seite"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hinweis"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(neue.size(), 1);
    EXPECT_EQ(neue[0]->art, AnmerkungsArt::legende);
    // The order matters: the position of the text comes first, the tip second.
    EXPECT_EQ(neue[0]->punkte, (QList<PdfPunkt>{{300, 200}, {100, 100}}));

    // The font is set before the click so that the entry opens with it. Size 13 leaves room to see
    // the step to 14 below.
    steuerung.schriftSetzen({.familie = QStringLiteral("Times"), .fett = true, .groesse = 13});
    steuerung.modusSetzen(Modus::textHinzufuegen);
    QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({72, 720}));
    ASSERT_TRUE(fokusAuf("text_auf_seite"));
    auto* feld = el<QTextEdit>("text_auf_seite");
    // The screen uses a display name for the family, while the stored text carries the PDF font
    // name "Times-Bold", built from family and weight.
    EXPECT_EQ(feld->font().family(), "Times New Roman");
    EXPECT_TRUE(feld->font().bold());
    EXPECT_TRUE(el("text_auf_seite_times")->isVisible()) << "page text offers the families";
    // "Größer" keeps the cursor in the field and the entry open.
    QTest::mouseClick(el("text_auf_seite_groesser"), Qt::LeftButton);
    EXPECT_EQ(steuerung.groesse, 14);
    EXPECT_EQ(el<QLabel>("text_auf_seite_groesse")->text(), "14 pt");
    // If the button took the focus, the entry would end as it does on any focus change, and the
    // following text would have no field.
    EXPECT_EQ(QApplication::focusWidget(), feld);
    // The new size reaches the open field at once; at zoom 1, 14 pt are 14 pixels.
    EXPECT_EQ(feld->font().pixelSize(), 14);
    QTest::keyClicks(feld, QStringLiteral("Titel "));
    anderes->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(seitenTexte.size(), 1);
    EXPECT_EQ(seitenTexte[0].second.text, "Titel");
    EXPECT_EQ(seitenTexte[0].second.groesse, 14);
    EXPECT_EQ(seitenTexte[0].second.schrift, "Times-Bold");
    EXPECT_NEAR(seitenTexte[0].first.x, 72, 1);
}

// Walks through one form: forwards with Tab to the end of the page, backwards out of it, then
// Enter, Escape and a tap on a read-only field. The fields are listed out of order on purpose of
// the check, so the Tab order must come from their positions: oben, links, rechts, notizen.
TEST_F(SeitenEingabeTest, FeldeingabeTabFolgeEnterEscapeUndSeitenende) {
    // Two rows: "oben" first, then "links" before "rechts"; "fest" is read-only.
    felder = {textfeld("rechts", {300, 600, 400, 620}), textfeld("oben", {100, 700, 200, 720}, "alt"),
              textfeld("links", {100, 600, 200, 620}), textfeld("fest", {100, 500, 200, 520}, {}, false, true),
              textfeld("notizen", {100, 300, 400, 400}, {}, true)};
    steuerung.modusSetzen(Modus::formular);
    QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({150, 710}));
    ASSERT_TRUE(fokusAuf("feld_eingabe"));
    auto* zeile = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(zeile, nullptr);
    EXPECT_EQ(zeile->text(), "alt");
    // The field's upper edge is the larger y, 720, so the corners are passed as upper left and
    // lower right; normalized() makes the rectangle valid either way.
    EXPECT_EQ(zeile->geometry(),
              QRectF(ebene->zuBildschirm({100, 720}), ebene->zuBildschirm({200, 700})).normalized().toAlignedRect())
        << "the box lies exactly over the field";
    // Selecting everything makes the typing replace "alt" instead of adding to it.
    zeile->selectAll();
    QTest::keyClicks(zeile, QStringLiteral("neu "));
    QTest::keyClick(zeile, Qt::Key_Tab);
    // Unlike free text on the page, a field value is not trimmed.
    EXPECT_EQ(werte, (QList<std::pair<QString, QString>>{{"oben", "neu "}})) << "kept with its trailing space";
    EXPECT_EQ(eingabe().feld()->name, "links");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(eingabe().feld()->name, "rechts");
    EXPECT_EQ(werte.size(), 1) << "unchanged values are not stored";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(eingabe().feld()->name, "notizen") << "read-only fields are skipped";
    // A multi-line field gets a different widget type than the one-line fields before it, though
    // both answer to the key feld_eingabe.
    auto* mehrzeilig = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(mehrzeilig, nullptr);
    QTest::keyClicks(mehrzeilig, QStringLiteral("a"));
    QTest::keyClick(mehrzeilig, Qt::Key_Return);
    QTest::keyClicks(mehrzeilig, QStringLiteral("b"));
    EXPECT_TRUE(eingabe().feld()) << "Enter makes a new line in a multi-line field";
    // A plain text edit would normally insert a tab character here. The stored "a\nb" shows that
    // the key moves on instead.
    QTest::keyClick(mehrzeilig, Qt::Key_Tab);
    EXPECT_FALSE(eingabe().feld());
    EXPECT_EQ(werte.last(), (std::pair<QString, QString>{"notizen", "a\nb"}));
    EXPECT_EQ(tabEnden, QList<bool>{false}) << "Tab past the last field goes on to the next page";

    QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({150, 710}));
    ASSERT_TRUE(fokusAuf("feld_eingabe"));
    // oben is the first field in Tab order, so going back from it leaves the page and reports
    // true.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(tabEnden, (QList<bool>{false, true}));
    EXPECT_FALSE(eingabe().feld());

    QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({350, 610}));
    ASSERT_TRUE(fokusAuf("feld_eingabe"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(eingabe().feld()) << "Enter ends a one-line field";
    EXPECT_EQ(werte.last(), (std::pair<QString, QString>{"rechts", "x"}));

    QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({150, 610}));
    ASSERT_TRUE(fokusAuf("feld_eingabe"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y"));
    // Escape closes the box but keeps what was typed; it is not a way to discard the change.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(werte.last(), (std::pair<QString, QString>{"links", "y"}));

    QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({150, 510}));
    EXPECT_EQ(angetippt, QStringList{"fest"}) << "a read-only field goes to the editor";
    EXPECT_FALSE(eingabe().feld());
}

// A value the box reads back in its own way (a multi-line box turns the
// file's line breaks into its own) is no change when nothing was typed.
TEST_F(SeitenEingabeTest, UnveraendertVerlassenSpeichertNichts) {
    // A plain text edit returns "\n" for each of these breaks, so comparing its text with the
    // stored "Zeile 1\rZeile 2" would see a change nobody made. The LF case adds a trailing blank,
    // which must not count as a change either.
    const QList<std::pair<const char*, QString>> faelle{{"CR", QStringLiteral("Zeile 1\rZeile 2")},
                                                        {"CRLF", QStringLiteral("Zeile 1\r\nZeile 2")},
                                                        {"LF", QStringLiteral("Zeile 1\nZeile 2 ")}};
    steuerung.modusSetzen(Modus::formular);
    for (const auto& [name, wert] : faelle) {
        SCOPED_TRACE(name);
        felder = {textfeld("notizen", {100, 300, 400, 400}, wert, true), textfeld("danach", {100, 200, 400, 220})};
        for (const int taste : {Qt::Key_Escape, Qt::Key_Tab}) {
            QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({150, 350}));
            ASSERT_TRUE(fokusAuf("feld_eingabe"));
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(taste));
            // After Tab the box stands on danach. Ending it here checks that this untouched field
            // stores nothing either and lets the next round start without an open field. After
            // Escape the call must do no harm.
            eingabe().feldBeenden();
            EXPECT_TRUE(werte.isEmpty()) << taste;
        }
    }
}

// A check box takes no keyboard focus: tapping it while a text field is
// open stores the text first, then hands the check box on.
TEST_F(SeitenEingabeTest, KontrollkaestchenTippenSpeichertErstDasOffeneTextfeld) {
    felder = {textfeld("name", {100, 700, 300, 720}, "alt"),
              std::make_shared<const FormFeld>(
                  FormFeld{.name = "ja", .typ = FeldTyp::kontrollkaestchen, .rechteck = {100, 600, 120, 620}})};
    // Both callbacks write into this one list, since only a shared list shows which of them came
    // first. The fixture's separate lists could not.
    QStringList folge;
    // Starts from the present inputs and swaps just two callbacks, so the field list and the text
    // entry factory stay as set up.
    AnmerkungsEbenenEingaben e = ebene->eingaben();
    e.feldWertSetzen = [&](const FormFeldZeiger& f, const QString& w) { folge << f->name + "=" + w; };
    e.feldAntippen = [&](const FormFeldZeiger& f) { folge << f->name; };
    ebene->setzeEingaben(std::move(e));
    steuerung.modusSetzen(Modus::hand);
    // In this mode each field has its own tap target, named after the field, and the click goes to
    // that widget and not to the overlay.
    QTest::mouseClick(el("feld_tippen_name"), Qt::LeftButton);
    ASSERT_TRUE(fokusAuf("feld_eingabe"));
    // Nothing is selected after the tap and the cursor stands at the end, so " neu" turns "alt"
    // into "alt neu".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" neu"));
    QTest::mouseClick(el("feld_tippen_ja"), Qt::LeftButton);
    EXPECT_EQ(folge, (QStringList{"name=alt neu", "ja"}));
    EXPECT_FALSE(eingabe().feld());
}

// The typed text lives only in the box until the field ends. Opening the field again would reload
// "alt" from wert and lose it, so neither a rebuild nor another tap on the same field may do that.
TEST_F(SeitenEingabeTest, KlickInsOffeneFeldNachNeuaufbauBehaeltDasGetippte) {
    felder = {textfeld("name", {100, 700, 300, 720}, "alt")};
    steuerung.modusSetzen(Modus::hand);
    QTest::mouseClick(el("feld_tippen_name"), Qt::LeftButton);
    ASSERT_TRUE(fokusAuf("feld_eingabe"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" neu"));
    // A rebuild makes the tap targets anew; the box stays on top of them.
    steuerung.benachrichtigen();
    QTest::mouseClick(ebene, Qt::LeftButton, {}, bei({120, 710}));
    EXPECT_EQ(qobject_cast<QLineEdit*>(el("feld_eingabe"))->text(), "alt neu");
    eingabe().feldTippen(felder[0]);
    EXPECT_EQ(qobject_cast<QLineEdit*>(el("feld_eingabe"))->text(), "alt neu") << "tapping the open field again";
    // Nothing was stored on the way, so the box stayed open instead of being closed and reopened.
    EXPECT_TRUE(werte.isEmpty());
}

TEST_F(SeitenEingabeTest, FeldKastenDecktDenAltenWertZu) {
    // Below the box the overlay still paints the field's changed value (and
    // the page its loaded one): nothing of it may shine through what is
    // typed.
    felder = {std::make_shared<const FormFeld>(FormFeld{.name = "ort",
                                                        .typ = FeldTyp::text,
                                                        .rechteck = {100, 700, 300, 720},
                                                        .wert = "Koeln-Ehrenfeld-Nord",
                                                        .ausgangswert = "Bonn"})};
    steuerung.modusSetzen(Modus::hand);
    ebene->update();
    QTest::mouseClick(el("feld_tippen_ort"), Qt::LeftButton);
    ASSERT_TRUE(fokusAuf("feld_eingabe"));
    qobject_cast<QLineEdit*>(QApplication::focusWidget())->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ulm"));
    // Grabs the whole window with its children, so the picture shows box, overlay and page stacked
    // as on screen.
    const QImage bild = fenster->grab().toImage();
    // Where the old value stood and the new one does not reach.
    const QRect frei = QRectF(QPointF(bei({190, 718})), QPointF(bei({297, 702}))).toRect();
    // Counts pixels with a grey value below 160 of 255, so light backgrounds pass but leftover
    // glyphs do not.
    int dunkel = 0;
    for (int y = frei.top(); y <= frei.bottom(); ++y)
        for (int x = frei.left(); x <= frei.right(); ++x)
            dunkel += qGray(bild.pixel(x, y)) < 160;
    EXPECT_EQ(dunkel, 0);
}

// A request waits in steuerung until the overlay of its page takes it. The second argument asks
// for the last field instead of the first, which here is b, the lower one.
TEST_F(SeitenEingabeTest, FeldAnfrageOeffnetErstesOderLetztesFeld) {
    felder = {textfeld("a", {100, 700, 200, 720}), textfeld("b", {100, 600, 200, 620})};
    steuerung.feldOeffnenAnfordern(1, false);
    // Gives the overlay a chance to react; without it the next check would hold even if the
    // request were wrongly taken.
    test::ereignisseAbarbeiten();
    EXPECT_FALSE(eingabe().feld()) << "a request for another page stays";
    ASSERT_TRUE(steuerung.feldAnfrage.has_value());
    steuerung.feldOeffnenAnfordern(0, true);
    ASSERT_TRUE(test::warteBis([&] { return eingabe().feld() != nullptr; }));
    EXPECT_EQ(eingabe().feld()->name, "b");
    // A served request is cleared, so it cannot open the field a second time.
    EXPECT_FALSE(steuerung.feldAnfrage.has_value());
    EXPECT_TRUE(fokusAuf("feld_eingabe"));
}

// The size grows with the zoom: 12 at zoom 2 gives 24. A height of 20 instead of 40 pulls that
// down to 16, and at zoom 0.1 the computed 1.2 is raised to 6. A field without a size of its own,
// given as 0, still gets a usable one.
TEST(SeitenEingabeSchrift, FeldSchriftNachHoeheUndZoom) {
    EXPECT_EQ(SeitenEingabe::feldSchrift(12, 2, 40), 24);
    EXPECT_EQ(SeitenEingabe::feldSchrift(0, 2, 40), 20);
    EXPECT_EQ(SeitenEingabe::feldSchrift(12, 2, 20), 16);
    EXPECT_EQ(SeitenEingabe::feldSchrift(12, 0.1, 40), 6);
    EXPECT_EQ(SeitenEingabe::anzeigeFamilie("Courier"), "Courier New");
    EXPECT_EQ(SeitenEingabe::anzeigeFamilie("Helvetica"), "Helvetica");
}

}  // namespace
