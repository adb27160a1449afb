// The guides dialog: what the field accepts, how positions are listed in
// every language, deleting equal guides and which button answers what.

#include "widgets/hilfslinien_dialog.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Drives the guides dialog through its named controls and compares the rows it lists and the
// answer its future gives. A test opens the dialog with a page number and starting guides, looks
// the open dialog up by name, then clicks or types, lets pending events run and reads the rows.
// The language is set to German before each test because titles, row texts and the decimal comma
// are compared literally.
class HilfslinienDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    // The language is set through a static call and would outlive the fixture, so it is cleared
    // here; otherwise the last language of one test would reach the next.
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }

    // The texts of the listed guides, top to bottom.
    static QStringList zeilen(QDialog* d) {
        QStringList texte;
        // Counts up until no label bears the number, so it relies on rows being numbered from 0
        // without a gap: a missing number 1 would hide the rows after it.
        for (int i = 0;; ++i) {
            auto* l = d->findChild<QLabel*>(QStringLiteral("hilfslinie_text_%1").arg(i));
            if (!l)
                return texte;
            texte << l->text();
        }
    }
    static void eingeben(QDialog* d, const QString& text) {
        auto* feld = test::element<QLineEdit>(d, "hilfslinie_mm");
        feld->setText(text);
        test::element<QToolButton>(d, "hilfslinie_neu")->click();
        test::ereignisseAbarbeiten();
    }
};

}  // namespace

TEST_F(HilfslinienDialogTest, FeldNimmtNurPositiveZahlenUndListetMitKomma) {
    auto antwort = hilfslinien_dialog::hilfslinienDialog(nullptr, 2, {});
    QDialog* d = test::offenerDialog("hilfslinien_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Hilfslinien Seite 2");
    EXPECT_EQ(test::element<QLabel>(d, "hilfslinie_mm_text")->text(), "mm von oben");
    EXPECT_FALSE(test::element(d, "hilfslinien_alle")->isEnabled());
    EXPECT_FALSE(test::element(d, "hilfslinien_teilen")->isEnabled());

    // The cases share one dialog, so danach is the whole list after this entry and the earlier
    // ones; their order matters.
    struct Fall {
        const char* eingabe;
        QStringList danach;
    };
    // 25,0 is listed as 25 and accepted although 25 is there already; the four entries after it
    // are refused and leave the three rows as they were.
    const Fall faelle[] = {
        {"12,5", {"12,5 mm von oben"}},
        {"25", {"12,5 mm von oben", "25 mm von oben"}},
        {"25,0", {"12,5 mm von oben", "25 mm von oben", "25 mm von oben"}},
        {"abc", {"12,5 mm von oben", "25 mm von oben", "25 mm von oben"}},
        {"0", {"12,5 mm von oben", "25 mm von oben", "25 mm von oben"}},
        {"-3", {"12,5 mm von oben", "25 mm von oben", "25 mm von oben"}},
        {"inf", {"12,5 mm von oben", "25 mm von oben", "25 mm von oben"}},
    };
    for (const Fall& f : faelle) {
        eingeben(d, QString::fromLatin1(f.eingabe));
        EXPECT_EQ(zeilen(d), f.danach) << f.eingabe;
    }
    EXPECT_EQ(test::element<QLineEdit>(d, "hilfslinie_mm")->text(), "inf") << "a refused entry stays for mending";
    EXPECT_TRUE(test::element(d, "hilfslinien_teilen")->isEnabled());

    // Vertical guides, added with Enter in the field.
    test::element<QToolButton>(d, "hilfslinie_senkrecht")->click();
    EXPECT_EQ(test::element<QLabel>(d, "hilfslinie_mm_text")->text(), "mm von links");
    auto* feld = test::element<QLineEdit>(d, "hilfslinie_mm");
    feld->setText("105");
    QTest::keyClick(feld, Qt::Key_Return);
    test::ereignisseAbarbeiten();
    ASSERT_TRUE(d->isVisible()) << "Enter adds, it does not close";
    EXPECT_EQ(zeilen(d).last(), "105 mm von links");

    // The two equal guides go together.
    test::element<QToolButton>(d, "hilfslinie_loeschen_1")->click();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(zeilen(d), (QStringList{"12,5 mm von oben", "105 mm von links"}));

    test::element<QPushButton>(d, "hilfslinien_alle")->click();
    // True marks a guide measured from above, false one from the left; the two at 25 mm are gone
    // from the answer too.
    EXPECT_EQ(warteAuf(antwort),
              (HilfslinienWahl{HilfslinienKnopf::alle, {{12.5, true}, {105, false}}}));
}

TEST_F(HilfslinienDialogTest, KnoepfeUndAbbruch) {
    const QList<Hilfslinie> start{{20, true}};
    auto antwort = hilfslinien_dialog::hilfslinienDialog(nullptr, 1, start);
    QDialog* d = test::offenerDialog("hilfslinien_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "hilfslinien_teilen")->click();
    EXPECT_EQ(warteAuf(antwort), (HilfslinienWahl{HilfslinienKnopf::teilen, start}));

    // Deleting the last guide and "OK" answers the empty list.
    antwort = hilfslinien_dialog::hilfslinienDialog(nullptr, 1, start);
    // The first dialog has answered, so the new one must be looked up; until then d still holds
    // the old address.
    d = test::offenerDialog("hilfslinien_dialog");
    ASSERT_TRUE(d);
    test::element<QToolButton>(d, "hilfslinie_loeschen_0")->click();
    test::ereignisseAbarbeiten();
    EXPECT_FALSE(test::element(d, "hilfslinien_alle")->isEnabled());
    test::element<QPushButton>(d, "hilfslinien_ok")->click();
    // An empty list confirmed with OK is an answer of its own, unlike Escape below, which gives no
    // value.
    EXPECT_EQ(warteAuf(antwort), (HilfslinienWahl{HilfslinienKnopf::ok, {}}));

    antwort = hilfslinien_dialog::hilfslinienDialog(nullptr, 1, start);
    d = test::offenerDialog("hilfslinien_dialog");
    ASSERT_TRUE(d);
    eingeben(d, "30");
    // Escape drops the guide at 30 mm although it was already added to the list.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(antwort), std::nullopt);
}

// The decimal sign is the language's; a typed position may have either.
TEST_F(HilfslinienDialogTest, ZahlTextInJederSprache) {
    for (const char* sprache : {"de", "en", "tr"}) {
        Sprache::setzeGewaehlt(QString::fromLatin1(sprache));
        EXPECT_EQ(hilfslinien_dialog::mmText(25), "25") << sprache;
        EXPECT_EQ(hilfslinien_dialog::mmText(12.5), QString::fromLatin1(sprache) == u"en" ? "12.5" : "12,5") << sprache;
        // Rounded to one decimal, 104.96 becomes 105.0 and 7.04 becomes 7.0; the zero after the
        // sign is then left out.
        EXPECT_EQ(hilfslinien_dialog::mmText(104.96), "105") << sprache;
        EXPECT_EQ(hilfslinien_dialog::mmText(7.04), "7") << sprache;
    }
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    EXPECT_EQ(hilfslinien_dialog::mmAusText("12.5"), 12.5);
    EXPECT_EQ(hilfslinien_dialog::mmAusText(" 12,5 "), 12.5);
    // The upper limit itself is accepted, half a millimetre more is not; 1e308 is a finite number
    // but far above it.
    EXPECT_EQ(hilfslinien_dialog::mmAusText("1000000"), 1e6);
    for (const char* unsinnig : {"1e308", "1000000.5", "-5", "0", "abc", "inf", "nan"})
        EXPECT_EQ(hilfslinien_dialog::mmAusText(unsinnig), std::nullopt) << unsinnig;
}
