// The dialogs of page-text editing driven by keys and clicks, and the
// in-place editor over a page.

#include "widgets/text_auf_seite.h"
#include "widgets/text_dialoge.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <limits>

using namespace velmor;
using test::warteAuf;

namespace {

// Tests two ways of editing page text, the dialogs and the field laid over the page, with a single
// line and a paragraph as samples. Both deliver a change object, or null when there is nothing to
// apply. They differ in what counts: ok in the dialog gives a change even for untouched text,
// while the field compares with what it was opened with. Tests of the field go through oeffnen,
// which resets the recorded results and builds a new window, so one test can run several edits.
TextObjektInfo zeile() {
    // The rectangle is left, bottom, right, top in points, counted from the lower edge of the
    // page. The font name contains "Bold", which presets the bold button, and 12.04 is a size that
    // its display with one decimal does not show exactly.
    return {.text = "Alte Zeile", .rechteck = {72, 700, 160, 712}, .schrift = "ABCDEF+Arial-BoldMT", .groesse = 12.04};
}

// Three lines of a justified paragraph.
TextObjektInfo absatz() {
    // The tapped piece is the middle line of the paragraph, and its text is shorter than that
    // whole line, so the tests can tell the two apart.
    TextObjektInfo i = zeile();
    i.text = "zweite Zeile des";
    i.rechteck = {72, 686, 300, 698};
    // The first two lines both end at 300 and the last at 200, which is what reads as justified.
    // "ge-" and "trennt" are there to be joined into one word.
    i.absatzZeilen = QList<TextZeile>{{{72, 700, 300, 712}, "Die erste Zeile ist ge-"},
                                     {{72, 686, 300, 698}, "trennt, die zweite Zeile des"},
                                     {{72, 672, 200, 684}, "Absatzes endet."}};
    return i;
}

class TextDialoge : public test::BildschirmTest {
protected:
    void SetUp() override {
        test::BildschirmTest::SetUp();
        Sprache::setzeGewaehlt(QStringLiteral("de"));
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: first the language, then the base fixture.
        Sprache::setzeGewaehlt(std::nullopt);
        test::BildschirmTest::TearDown();
    }
};

}  // namespace

TEST_F(TextDialoge, GroessenfeldNimmtNurPositiveEndlicheZahlen) {
    struct Fall {
        const char* text;
        std::optional<double> groesse;
    };
    // Comma and point both work and blanks around the number are ignored. 14400 is still accepted
    // and anything above it is not; "1e999" is beyond what a double can hold.
    for (const Fall& f : {Fall{"12,5", 12.5}, Fall{"12.5", 12.5}, Fall{" 9 ", 9.0}, Fall{"Wort", std::nullopt},
                          Fall{"0", std::nullopt}, Fall{"-4", std::nullopt}, Fall{"inf", std::nullopt},
                          Fall{"1e999", std::nullopt}, Fall{"nan", std::nullopt}, Fall{"12,0", std::nullopt},
                          // Beyond the largest page: 1e308 reached the content as three hundred digits.
                          Fall{"1e308", std::nullopt}, Fall{"14400,5", std::nullopt}, Fall{"14400", 14400.0}}) {
        auto antwort = formular_dialoge::textBearbeitenDialog(nullptr, zeile(), "Neu");
        QDialog* d = test::offenerDialog("text_bearbeiten_dialog");
        ASSERT_TRUE(d);
        auto* groesse = test::element<QLineEdit>(d, "text_groesse");
        EXPECT_EQ(groesse->text(), "12,0") << "the present size, one decimal";
        groesse->setText(QString::fromUtf8(f.text));
        test::element<QPushButton>(d, "text_ok")->click();
        const TextAenderungPtr a = warteAuf(antwort);
        // An unusable size does not block ok. The change is delivered, merely without a size.
        ASSERT_TRUE(a) << f.text;
        // 12,0 is within 0.05 of the present 12.04: no size.
        EXPECT_EQ(a->groesse, f.groesse) << f.text;
    }
}

TEST_F(TextDialoge, EinzelneZeileOhneAbsatzteilUndMitFormat) {
    auto antwort = formular_dialoge::textBearbeitenDialog(nullptr, zeile(), "Neu");
    QDialog* d = test::offenerDialog("text_bearbeiten_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Text bearbeiten");
    EXPECT_FALSE(d->findChild<QWidget*>("text_absatz"));
    EXPECT_FALSE(d->findChild<QWidget*>("text_ausrichtung_block"));
    // The style buttons are numbered: 0 is bold, 1 italic and 2 underlined, as the results below
    // show.
    auto* fett = test::element<QToolButton>(d, "text_schnitt_0");
    EXPECT_TRUE(fett->isChecked()) << "the font is bold already";
    fett->click();
    fett->click();  // back to the font's own: no change
    test::element<QToolButton>(d, "text_schnitt_1")->click();
    test::element<QToolButton>(d, "text_schnitt_2")->click();
    test::element<QToolButton>(d, "text_farbe_4292030255")->click();
    test::element<QToolButton>(d, "text_farbe_0")->click();  // back to the own colour
    // The number in the name is the colour with alpha, in decimal: 4279592384 is 0xFF1565C0, the
    // value expected in the result.
    test::element<QToolButton>(d, "text_farbe_4279592384")->click();
    auto* schrift = test::element<QComboBox>(d, "text_schrift");
    // The entry is found by its stored key, so neither its place in the list nor its visible name
    // matters.
    schrift->setCurrentIndex(schrift->findData(QStringLiteral("times")));
    auto* text = test::element<QTextEdit>(d, "text_neu");
    // The dialog moves the focus into the text field on its own, which takes some events, hence
    // the wait.
    EXPECT_TRUE(test::warteBis([&] { return QApplication::focusWidget() == text; }));
    text->setPlainText("");
    test::element<QPushButton>(d, "text_ok")->click();
    const TextAenderungPtr a = warteAuf(antwort);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->neu, "") << "an empty text is still a change";
    EXPECT_EQ(a->alt, "Alte Zeile");
    // Bold was switched off and on again, so the change carries nothing about it, whereas italic
    // was really switched and is set.
    EXPECT_FALSE(a->fett);
    EXPECT_EQ(a->kursiv, true);
    EXPECT_TRUE(a->unterstrichen);
    EXPECT_FALSE(a->durchgestrichen);
    EXPECT_EQ(a->farbe, 0xFF1565C0u);
    EXPECT_EQ(a->schrift, "times");
    // A single line has no paragraph settings, so these four stay empty.
    EXPECT_FALSE(a->absatzZeilen || a->ausrichtung || a->zeilenabstand || a->silbentrennung);
    EXPECT_EQ(a->rechteck, zeile().rechteck);

    antwort = formular_dialoge::textBearbeitenDialog(nullptr, zeile(), "Neu");
    d = test::offenerDialog("text_bearbeiten_dialog");
    ASSERT_TRUE(d);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(warteAuf(antwort));
}

TEST_F(TextDialoge, AbsatzUmschaltenAusrichtungUndZeilenabstand) {
    auto antwort = formular_dialoge::textBearbeitenDialog(nullptr, absatz(), "Start");
    QDialog* d = test::offenerDialog("text_bearbeiten_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QToolButton>(d, "text_ausrichtung_block")->isChecked()) << "read from the lines";
    test::element<QLineEdit>(d, "text_zeilenabstand")->setText("1,5");
    test::element<QToolButton>(d, "text_ausrichtung_zentriert")->click();
    test::element<QPushButton>(d, "text_ok")->click();
    TextAenderungPtr a = warteAuf(antwort);
    ASSERT_TRUE(a);
    // The old text is the paragraph put together from its lines: the hyphen at the line end goes
    // and "getrennt" becomes one word, while the other line break turns into a space.
    EXPECT_EQ(a->alt, "Die erste Zeile ist getrennt, die zweite Zeile des Absatzes endet.");
    EXPECT_EQ(a->neu, "Start");
    EXPECT_EQ(a->ausrichtung, TextAusrichtung::zentriert);
    EXPECT_EQ(a->zeilenabstand, 1.5);
    // Hyphenation is on for a paragraph without a click.
    EXPECT_TRUE(a->silbentrennung);
    ASSERT_TRUE(a->absatzZeilen);
    EXPECT_EQ(a->absatzZeilen->size(), 3);

    // Switched to the tapped line: the field takes the line's text, and the
    // change is one of that line.
    antwort = formular_dialoge::textBearbeitenDialog(nullptr, absatz(), "Start");
    d = test::offenerDialog("text_bearbeiten_dialog");
    ASSERT_TRUE(d);
    test::element<QAbstractButton>(d, "text_absatz")->click();
    // The line's own text replaces "Start", which belonged to the whole paragraph and would
    // otherwise be written into one line.
    EXPECT_EQ(test::element<QTextEdit>(d, "text_neu")->toPlainText(), "zweite Zeile des");
    // For a paragraph the alignment buttons exist and are merely hidden in line mode; for a single
    // line they are not created at all.
    EXPECT_FALSE(test::element(d, "text_ausrichtung_links")->isVisible());
    test::element<QPushButton>(d, "text_ok")->click();
    a = warteAuf(antwort);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->alt, "zweite Zeile des");
    EXPECT_FALSE(a->absatzZeilen || a->ausrichtung || a->zeilenabstand || a->silbentrennung);
    // The rectangle is that of the tapped line, so the change applies to this line and not to the
    // first one.
    EXPECT_EQ(a->rechteck, absatz().rechteck);
}

TEST_F(TextDialoge, ErsetzenDialog) {
    auto antwort = schuetzen_dialoge::textErsetzenDialog(nullptr, "");
    QDialog* d = test::offenerDialog("text_ersetzen_dialog");
    ASSERT_TRUE(d);
    auto* ok = test::element<QPushButton>(d, "ersetzen_ok");
    // An empty search text cannot be confirmed.
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(test::element(d, "ersetzen_suche"), " ");
    EXPECT_TRUE(ok->isEnabled()) << "one space is enough";
    QTest::keyClicks(test::element(d, "ersetzen_suche"), "der");
    QTest::keyClicks(test::element(d, "ersetzen_ersatz"), "$1");
    test::element<QCheckBox>(d, "ersetzen_ganzes_wort")->click();
    ok->click();
    // The search text keeps its leading space, and "$1" comes through as typed.
    EXPECT_EQ(warteAuf(antwort), (ErsetzenWahl{"$1", true, false, " der"}));

    antwort = schuetzen_dialoge::textErsetzenDialog(nullptr, "vorher");
    d = test::offenerDialog("text_ersetzen_dialog");
    ASSERT_TRUE(d);
    // The text handed in becomes the first search text.
    EXPECT_EQ(test::element<QLineEdit>(d, "ersetzen_suche")->text(), "vorher");
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(warteAuf(antwort));
}

namespace {

// The in-place editor over a page of 595 × 842 points shown at scale 1.
class TextAufSeiteTest : public TextDialoge {
public:
    // Public, because the lambdas in the case table further down reach feld_ and klick through a
    // reference to the fixture, which protected access would not allow. The field is looked up
    // anew on each call, since oeffnen replaces the whole window.
    QTextEdit* feld_() { return test::element<QTextEdit>(wurzel.get(), "text_auf_seite_bearbeiten"); }
    void klick(const char* knopf) {
        QTest::mouseClick(test::element<QToolButton>(wurzel.get(), QString::fromLatin1(knopf)), Qt::LeftButton);
    }

protected:
    void oeffnen(const TextObjektInfo& info) {
        ende.reset();
        endeAufrufe = 0;
        dialogText.reset();
        // Assigning the new window destroys the previous one together with its editor, so pointers
        // from an earlier round are no longer valid.
        wurzel = std::make_unique<QWidget>();
        // Larger than the page of 595 × 842, which leaves room for a second field at (600, 880),
        // outside the editor, that can take the focus away.
        wurzel->resize(700, 900);
        auto* feld = new QLineEdit(wurzel.get());
        feld->setObjectName("anderswo");
        feld->move(600, 880);
        AnsichtSeite seite{.nummer = 1, .breite = 595, .hoehe = 842};
        // The first callback counts the ends and keeps the change, the second keeps the text
        // handed over to the dialog. Counting matters because a null change looks the same as no
        // call at all.
        editor = new TextAufSeite(
            seite, info,
            [this](TextAenderungPtr a) {
                ++endeAufrufe;
                ende = a;
            },
            [this](const QString& t) { dialogText = t; }, wurzel.get());
        editor->setGeometry(0, 0, 595, 842);
        wurzel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wurzel.get()));
        // The editor takes the focus by itself. Waiting for it here keeps a late change of focus
        // from disturbing the keys and clicks that follow.
        ASSERT_TRUE(test::warteBis([&] { return feld_()->hasFocus(); }));
    }
    std::unique_ptr<QWidget> wurzel;
    // Owned by the window; the guarded pointer turns null once the editor is destroyed.
    QPointer<TextAufSeite> editor;
    TextAenderungPtr ende;
    int endeAufrufe = 0;
    std::optional<QString> dialogText;
};

}  // namespace

TEST_F(TextAufSeiteTest, EscapeUebernimmtVerwerfenNicht) {
    oeffnen(zeile());
    EXPECT_FALSE(wurzel->findChild<QWidget*>("text_seite_links")) << "a single line has no alignment buttons";
    EXPECT_EQ(feld_()->textCursor().position(), feld_()->toPlainText().size()) << "the cursor waits at the end";
    // Bar buttons leave the cursor in the field.
    klick("text_seite_kursiv");
    EXPECT_TRUE(feld_()->hasFocus());
    QTest::keyClicks(feld_(), "!  ");
    QTest::keyClick(feld_(), Qt::Key_Escape);
    EXPECT_EQ(endeAufrufe, 1);
    ASSERT_TRUE(ende);
    EXPECT_EQ(ende->neu, "Alte Zeile!") << "trailing spaces go";
    EXPECT_EQ(ende->kursiv, true);
    EXPECT_FALSE(ende->fett);
    EXPECT_FALSE(ende->absatzZeilen || ende->ausrichtung || ende->silbentrennung);
    // Ended once: later keys and buttons do nothing.
    klick("text_seite_abbrechen");
    EXPECT_EQ(endeAufrufe, 1);

    oeffnen(zeile());
    QTest::keyClicks(feld_(), "x");
    klick("text_seite_abbrechen");
    // Discarding also ends the editing through the callback, just with a null change, so the
    // caller learns of it either way.
    EXPECT_EQ(endeAufrufe, 1);
    EXPECT_FALSE(ende);
}

TEST_F(TextAufSeiteTest, OhneAenderungOderLeerKeineAenderung) {
    struct Fall {
        const char* name;
        // What the user does between opening and applying; aenderung then says whether a change
        // must come out.
        std::function<void(TextAufSeiteTest&)> tun;
        bool aenderung;
        // The text as read from the page, when not "Alte Zeile".
        const char* gelesen = nullptr;
    };
    // A run read with a space before its neighbour ends in that space.
    const auto mitLeerraum = "Eng links ";
    const QList<Fall> faelle{
        {"nichts", [](TextAufSeiteTest&) {}, false},
        {"gelesen mit Leerzeichen am Ende, nichts", [](TextAufSeiteTest&) {}, false, mitLeerraum},
        {"gelesen mit Leerzeichen am Ende, Escape",
         [](TextAufSeiteTest& t) { QTest::keyClick(t.feld_(), Qt::Key_Escape); }, false, mitLeerraum},
        {"gelesen mit Leerzeichen am Ende, Wort dazu",
         [](TextAufSeiteTest& t) { QTest::keyClicks(t.feld_(), "x"); }, true, mitLeerraum},
        {"nur Leerzeichen am Ende", [](TextAufSeiteTest& t) { QTest::keyClicks(t.feld_(), "   "); }, false},
        {"Leerzeichen am Anfang",
         [](TextAufSeiteTest& t) {
             // A space at the start is kept and therefore counts, unlike those at the end.
             QTest::keyClick(t.feld_(), Qt::Key_Home);
             QTest::keyClicks(t.feld_(), " ");
         },
         true},
        {"alles gelöscht", [](TextAufSeiteTest& t) { t.feld_()->clear(); }, false},
        {"fett zweimal",
         [](TextAufSeiteTest& t) {
             t.klick("text_seite_fett");
             t.klick("text_seite_fett");
         },
         false},
        {"schwarz auf schwarz", [](TextAufSeiteTest& t) { t.klick("text_seite_farbe_4278190080"); }, true},
    };
    for (const Fall& f : faelle) {
        TextObjektInfo info = zeile();
        if (f.gelesen)
            info.text = QString::fromUtf8(f.gelesen);
        oeffnen(info);
        f.tun(*this);
        // Ctrl and Return apply as well. In the case that has already pressed Escape this is a
        // second attempt to end, and the count still has to be 1.
        QTest::keyClick(feld_(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(endeAufrufe, 1) << f.name;
        // A cleared field gives no change here, whereas the dialog delivers an empty text as one.
        EXPECT_EQ(bool(ende), f.aenderung) << f.name;
        // A picked black counts as a change and arrives as an opaque colour, not as the absence of
        // one.
        if (ende && QString::fromLatin1(f.name).startsWith("schwarz"))
            EXPECT_EQ(ende->farbe, 0xFF000000u);
    }
}

TEST_F(TextAufSeiteTest, AbsatzAusrichtungSilbenUndMehr) {
    oeffnen(absatz());
    // The field opens with the joined paragraph, not with the tapped line.
    EXPECT_EQ(feld_()->toPlainText(), absatz().absatzText());
    EXPECT_TRUE(test::element<QToolButton>(wurzel.get(), "text_seite_block")->isChecked());
    // Hyphenation alone is no change; justified again before applying neither.
    klick("text_seite_silben");
    klick("text_seite_links");
    klick("text_seite_block");
    QTest::keyClick(feld_(), Qt::Key_Escape);
    EXPECT_FALSE(ende);

    oeffnen(absatz());
    klick("text_seite_links");
    QTest::keyClick(feld_(), Qt::Key_Escape);
    ASSERT_TRUE(ende);
    // Alignment is empty, so the change shows through the paragraph lines that come with it. A
    // reader of the result has to take missing alignment plus lines as left-aligned.
    EXPECT_FALSE(ende->ausrichtung) << "left is stored as none";
    EXPECT_TRUE(ende->silbentrennung);
    ASSERT_TRUE(ende->absatzZeilen);

    oeffnen(absatz());
    QTest::keyClicks(feld_(), " mehr");
    // The text typed so far goes to the dialog, so nothing is lost on the way. From then on the
    // editor is done, and the Escape below must not report a second outcome.
    klick("text_seite_mehr");
    EXPECT_EQ(dialogText, absatz().absatzText() + " mehr");
    QTest::keyClick(feld_(), Qt::Key_Escape);
    EXPECT_EQ(endeAufrufe, 0) << "no end after the hand-over";
}

TEST_F(TextAufSeiteTest, KlickDanebenUebernimmtUndFeldMindestensAchtzigBreit) {
    TextObjektInfo schmal = zeile();
    // The line is 90 − 72 = 18 points wide, 18 pixels at scale 1, which is too narrow to type in;
    // the field is widened to 80.
    schmal.rechteck = {72, 700, 90, 712};
    oeffnen(schmal);
    EXPECT_EQ(feld_()->width(), 80);
    QTest::keyClicks(feld_(), "?");
    // Moving the focus with the mouse as its reason stands in for a click beside the field. Losing
    // the focus applies the text just as Escape does.
    test::element(wurzel.get(), "anderswo")->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::warteBis([&] { return endeAufrufe == 1; }));
    ASSERT_TRUE(ende);
    EXPECT_EQ(ende->neu, "Alte Zeile?");
}

TEST_F(TextAufSeiteTest, LeisteBleibtAufDerSeite) {
    // A line in a right-hand column, one at the top edge, one in both: the
    // bar and each of its buttons lie within the page.
    const struct {
        // Rectangles count from the lower edge, so a top of 838 on a page of 842 leaves 4 points
        // above the line, and the bar has to go elsewhere. A right edge at 580 leaves 15 points
        // beside it, so a bar starting at the line's left edge may have to move in.
        const char* fall;
        PdfRechteck rechteck;
    } faelle[] = {{"rechte Spalte", {480, 400, 580, 412}},
                  {"oben", {72, 826, 160, 838}},
                  {"oben rechts", {500, 826, 590, 838}},
                  {"links", {72, 400, 160, 412}}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.fall);
        TextObjektInfo info = zeile();
        info.rechteck = f.rechteck;
        oeffnen(info);
        // The editor covers exactly the page at scale 1, so its own rectangle serves as the
        // page's.
        const QRect seite = editor->rect();
        QWidget* leiste = test::element(wurzel.get(), "text_seite_leiste");
        EXPECT_TRUE(seite.contains(leiste->geometry())) << leiste->geometry().x() << " " << leiste->width();
        for (const char* k : {"text_seite_fett", "text_seite_mehr", "text_seite_ok", "text_seite_abbrechen",
                              "text_seite_farbe_4292030255"}) {
            QWidget* w = test::element(wurzel.get(), k);
            // A button's position is relative to the widget it sits in, so it is converted to the
            // editor's coordinates before the comparison.
            EXPECT_TRUE(seite.contains(QRect(w->mapTo(editor.data(), QPoint(0, 0)), w->size()))) << k;
        }
        // It does not cover the field.
        EXPECT_FALSE(leiste->geometry().intersects(feld_()->geometry()));
        klick("text_seite_abbrechen");
        EXPECT_EQ(endeAufrufe, 1) << "✕ can be reached and ends the editing";
    }
}
