// The split, normalise and page-range dialogs, driven by keys and clicks.

#include "widgets/schuetzen_dialoge.h"
#include "widgets/seiten_bereich_dialog.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Pages 1 and 3 landscape, the rest upright.
std::pair<double, double> groesse(int i) { return i == 0 || i == 2 ? std::pair{842.0, 595.0} : std::pair{595.0, 842.0}; }

class SeitenDialoge : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

TEST_F(SeitenDialoge, AufteilenWahlUndEntfernen) {
    auto antwort = schuetzen_dialoge::aufteilenDialog(nullptr, 3, true);
    QDialog* d = test::offenerDialog("aufteilen_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Seiten aufteilen");
    EXPECT_TRUE(test::element<QRadioButton>(d, "aufteilen_0")->isChecked());
    EXPECT_TRUE(test::element<QCheckBox>(d, "aufteilen_entfernen")->isChecked());
    test::element<QRadioButton>(d, "aufteilen_2")->click();
    test::element<QPushButton>(d, "aufteilen_ok")->click();
    EXPECT_EQ(warteAuf(antwort), (AufteilWahl{true, 2, 2}));

    // Without the removal the box stays off and cannot be ticked.
    antwort = schuetzen_dialoge::aufteilenDialog(nullptr, 1, false);
    d = test::offenerDialog("aufteilen_dialog");
    ASSERT_TRUE(d);
    auto* entfernen = test::element<QCheckBox>(d, "aufteilen_entfernen");
    EXPECT_FALSE(entfernen->isChecked());
    EXPECT_FALSE(entfernen->isEnabled());
    test::element<QRadioButton>(d, "aufteilen_3")->click();
    QTest::keyClick(test::element(d, "aufteilen_ok"), Qt::Key_Return);
    EXPECT_EQ(warteAuf(antwort), (AufteilWahl{false, 3, 1}));

    antwort = schuetzen_dialoge::aufteilenDialog(nullptr, 1, true);
    d = test::offenerDialog("aufteilen_dialog");
    ASSERT_TRUE(d);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(antwort), std::nullopt);
}

TEST_F(SeitenDialoge, NormalisierenGroessenInMillimetern) {
    EXPECT_EQ(schuetzen_dialoge::millimeterText(595.28, 841.89), "210 × 297 mm");
    EXPECT_EQ(schuetzen_dialoge::millimeterText(612, 792), "216 × 279 mm");
    auto antwort = schuetzen_dialoge::normalisierenDialog(
        nullptr, {{"A4", 595.28, 841.89}, {"Letter", 612, 792}});
    QDialog* d = test::offenerDialog("normalisieren_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QRadioButton>(d, "normalisieren_1")->text().endsWith("216 × 279 mm"));
    test::element<QRadioButton>(d, "normalisieren_1")->click();
    test::element<QCheckBox>(d, "normalisieren_lage")->click();
    test::element<QPushButton>(d, "normalisieren_ok")->click();
    EXPECT_EQ(warteAuf(antwort), (NormalWahl{612, 792, false}));
}

TEST_F(SeitenDialoge, BereichPerTastaturMitFehlerUndFilter) {
    auto antwort = seiten_bereich_dialog::seitenBereichDialog(nullptr, BereichsAktion::drehen, 1, groesse, {}, 10);
    QDialog* d = test::offenerDialog("bereich_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Seiten drehen");
    // Rotating without marked pages starts on all pages.
    EXPECT_TRUE(test::element<QRadioButton>(d, "bereich_alle")->isChecked());
    EXPECT_EQ(d->findChild<QWidget*>("bereich_markierte"), nullptr);
    auto* ok = test::element<QPushButton>(d, "bereich_ok");
    auto* status = test::element<QLabel>(d, "bereich_status");
    EXPECT_EQ(status->text(), "Betrifft 10 Seite(n)");

    auto* eingabe = test::element<QLineEdit>(d, "bereich_eingabe");
    eingabe->setFocus();
    QTest::keyClicks(eingabe, "3-1");
    EXPECT_TRUE(test::element<QRadioButton>(d, "bereich_bereich")->isChecked());
    auto* fehler = test::element<QLabel>(d, "bereich_eingabe_fehler");
    EXPECT_FALSE(fehler->isHidden());
    EXPECT_EQ(fehler->text(), "Seiten gibt es nur von 1 bis 10");
    EXPECT_FALSE(ok->isEnabled());

    eingabe->clear();
    QTest::keyClicks(eingabe, "1-4, 9");
    EXPECT_TRUE(fehler->isHidden());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(status->text(), "Betrifft 5 Seite(n)");
    // Landscape only: pages 1 and 3.
    test::element<QComboBox>(d, "bereich_filter")->setCurrentIndex(4);
    EXPECT_EQ(status->text(), "Betrifft 2 Seite(n)");
    test::element<QPushButton>(d, "bereich_richtung_2")->click();
    QTest::keyClick(eingabe, Qt::Key_Return);
    const auto wahl = warteAuf(antwort);
    ASSERT_TRUE(wahl);
    EXPECT_EQ(wahl->richtung, DrehRichtung::halb);
    EXPECT_EQ(wahl->seiten, (QSet<int>{0, 2}));
}

TEST_F(SeitenDialoge, LoeschenLaesstEineSeiteUndStartetAufDerAktuellen) {
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    auto antwort = seiten_bereich_dialog::seitenBereichDialog(nullptr, BereichsAktion::loeschen, 0, groesse, {}, 1);
    QDialog* d = test::offenerDialog("bereich_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QRadioButton>(d, "bereich_aktuelle")->isChecked());
    EXPECT_EQ(d->findChild<QWidget*>("bereich_richtung"), nullptr);
    auto* ok = test::element<QPushButton>(d, "bereich_ok");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(test::element<QLabel>(d, "bereich_status")->text(), "At least one page must remain");
    test::element<QRadioButton>(d, "bereich_alle")->click();
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(antwort), std::nullopt);

    // Marked pages come first when there are some.
    antwort = seiten_bereich_dialog::seitenBereichDialog(nullptr, BereichsAktion::auswaehlen, 0, groesse, {1, 3}, 5);
    d = test::offenerDialog("bereich_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QRadioButton>(d, "bereich_markierte")->isChecked());
    EXPECT_EQ(test::element<QRadioButton>(d, "bereich_markierte")->text(), "Marked pages (2)");
    test::element<QPushButton>(d, "bereich_ok")->click();
    const auto wahl = warteAuf(antwort);
    ASSERT_TRUE(wahl);
    EXPECT_EQ(wahl->seiten, (QSet<int>{1, 3}));
}
