// The overlay dialog, driven by its keys: nothing to confirm without a
// file, the choices as answered, and the marked-pages box only when asked.
#include "widgets/schuetzen_dialoge.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

class UeberlagernDialog : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

TEST_F(UeberlagernDialog, OhneDateiNichtBestaetigbarMitDateiDieWahl) {
    QTemporaryDir ordner;
    const QString a = test::pdfDateiAnlegen(ordner.path(), "rahmen.pdf");
    const QString b = test::pdfDateiAnlegen(ordner.path(), "stempel.pdf");
    test::WaehlerAttrappe waehler;
    // The first choice, a cancelled picker that keeps it, then another file.
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{test::gewaehlt(a)}, std::nullopt,
                                QList<GewaehlteDatei>{test::gewaehlt(b)}};

    auto antwort = schuetzen_dialoge::ueberlagernDialog(nullptr, false);
    QDialog* d = test::offenerDialog("ueberlagern_dialog");
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->findChild<QCheckBox*>("ueberlagern_markierte"));
    auto* ok = test::element<QPushButton>(d, "ueberlagern_ok");
    auto* datei = test::element<QPushButton>(d, "ueberlagern_datei");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(datei->text(), "PDF wählen …");
    // The file does not have to be there when click() returns, so the test waits for OK to become
    // enabled before it reads the name.
    datei->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, test::haengtNachMs));
    EXPECT_TRUE(datei->text().endsWith("rahmen.pdf"));
    datei->click();
    // A cancelled pick changes nothing that could be waited for. The short fixed wait gives a
    // wrong change time to show before the name is compared again.
    QTest::qWait(50);
    EXPECT_TRUE(datei->text().endsWith("rahmen.pdf"));
    datei->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return datei->text().endsWith("stempel.pdf"); }, test::haengtNachMs));

    // All three controls are moved off their initial state, so the answer below cannot come from
    // defaults: index 1 yields vorne = false, index 2 yields "wiederholen".
    test::element<QComboBox>(d, "ueberlagern_lage")->setCurrentIndex(1);
    test::element<QComboBox>(d, "ueberlagern_zuordnung")->setCurrentIndex(2);
    test::element<QCheckBox>(d, "ueberlagern_einpassen")->setChecked(false);
    ok->click();
    const std::optional<UeberlagernWahl> wahl = warteAuf(antwort);
    ASSERT_TRUE(wahl);
    EXPECT_EQ(wahl->datei.name, "stempel.pdf");
    // The expected bytes are built from the second name, so data kept from rahmen.pdf under the
    // new name would fail here.
    EXPECT_EQ(wahl->datei.daten, test::pdfMitSeiten({"stempel.pdf"}));
    EXPECT_EQ(std::tuple(wahl->einpassen, wahl->nurMarkierte, wahl->vorne, wahl->zuordnung),
              std::tuple(false, false, false, QString("wiederholen")));
}

TEST_F(UeberlagernDialog, MarkierteSeitenUndAbbrechen) {
    QTemporaryDir ordner;
    test::WaehlerAttrappe waehler;
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{test::gewaehlt(test::pdfDateiAnlegen(ordner.path(), "a.pdf"))}};
    auto antwort = schuetzen_dialoge::ueberlagernDialog(nullptr, true);
    QDialog* d = test::offenerDialog("ueberlagern_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QCheckBox>(d, "ueberlagern_markierte")->isChecked());
    test::element<QPushButton>(d, "ueberlagern_datei")->click();
    auto* ok = test::element<QPushButton>(d, "ueberlagern_ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, test::haengtNachMs));
    ok->click();
    const std::optional<UeberlagernWahl> wahl = warteAuf(antwort);
    ASSERT_TRUE(wahl);
    // Nothing but the file was chosen, so this pins the defaults: fitted, marked pages only, in
    // front, and "erste".
    EXPECT_EQ(std::tuple(wahl->einpassen, wahl->nurMarkierte, wahl->vorne, wahl->zuordnung),
              std::tuple(true, true, true, QString("erste")));

    antwort = schuetzen_dialoge::ueberlagernDialog(nullptr, true);
    d = test::offenerDialog("ueberlagern_dialog");
    ASSERT_TRUE(d);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(antwort), std::nullopt);
}

}  // namespace
