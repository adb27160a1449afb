// The page transitions dialog: the duration shows only with a style, with
// the decimal sign of the language, over 0.2 to 3 s; only "OK" answers.

#include "widgets/werkzeug_dialoge.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Works the page transition dialog through its named controls, first without a preset, then with
// one. Each call returns a future, which warteAuf reads once Escape or OK has ended the dialog.
// The fixture sets the language to English because label texts are compared word for word, and
// resets that shared choice afterwards.
class UebergangDialog : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("en")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

TEST_F(UebergangDialog, DauerInDerSpracheUndNurOkAntwortet) {
    auto antwort = werkzeug_dialoge::uebergangDialog(nullptr, std::nullopt);
    QDialog* d = test::offenerDialog("uebergang_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QRadioButton>(d, "uebergang_R")->isChecked());
    auto* text = test::element<QLabel>(d, "uebergang_dauer_text");
    auto* regler = test::element<QSlider>(d, "uebergang_dauer");
    EXPECT_FALSE(regler->isVisible());
    test::element<QRadioButton>(d, "uebergang_Push")->click();
    EXPECT_TRUE(regler->isVisible());
    EXPECT_EQ(text->text(), "Duration: 1.0 s");
    // The slider counts steps while the label shows seconds: 14 steps of 0.2 s above the lowest
    // 0.2 s give 0.2 + 2.8 = 3.0 s.
    regler->setValue(regler->minimum());
    EXPECT_EQ(text->text(), "Duration: 0.2 s");
    regler->setValue(regler->maximum());
    EXPECT_EQ(text->text(), "Duration: 3.0 s");
    EXPECT_EQ(regler->maximum() - regler->minimum(), 14) << "steps of 0.2 s";
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(antwort), std::nullopt);

    // A preset has to survive the way into the controls and back: 0.6 s is two steps above the
    // minimum.
    antwort = werkzeug_dialoge::uebergangDialog(nullptr, Seitenuebergang{"Fade", 0.6});
    d = test::offenerDialog("uebergang_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QRadioButton>(d, "uebergang_Fade")->isChecked());
    EXPECT_EQ(test::element<QLabel>(d, "uebergang_dauer_text")->text(), "Duration: 0.6 s");
    test::element<QPushButton>(d, "uebergang_ok")->click();
    EXPECT_EQ(warteAuf(antwort), (Seitenuebergang{"Fade", 0.6}));
}
