// The password dialog and the accessibility report, driven by clicks.

#include "widgets/barriere_dialog.h"
#include "widgets/kennwort_dialog.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Fixes the German interface texts that the tests compare, and clears the static language choice
// afterwards so that it does not leak into other tests.
class SchutzBerichte : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

// Goes through two rejected inputs and one accepted input in the same dialog. The pointers to the
// button and the error label stay usable because a rejected input leaves the dialog open.
TEST_F(SchutzBerichte, KennwortDialogPrueftUndGibtDenSchutz) {
    auto antwort = werkzeug_dialoge::kennwortDialog(nullptr, std::nullopt);
    QDialog* d = test::offenerDialog("kennwort_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Kennwortschutz");
    // The rows fit across: no sideways scrolling to reach the fields' ends.
    auto* rollen = d->findChild<QScrollArea*>();
    ASSERT_TRUE(rollen);
    EXPECT_GE(rollen->viewport()->width(), rollen->widget()->width());
    EXPECT_FALSE(d->findChild<QPushButton*>("kennwort_entfernen")) << "nothing to remove";
    for (const char* recht : {"drucken", "aendern", "kopieren", "kommentieren"})
        EXPECT_TRUE(test::element<QCheckBox>(d, recht)->isChecked()) << recht;
    auto* ok = test::element<QPushButton>(d, "kennwort_ok");
    auto* fehler = test::element<QLabel>(d, "kennwort_fehler");

    ok->click();
    EXPECT_EQ(fehler->text(), "Bitte ein Kennwort eingeben");
    // The two entries differ only in the leading space. They must count as different, so passwords
    // are compared untrimmed, and the answer further down keeps the space.
    test::element<QLineEdit>(d, "kennwort_1")->setText(" geheim");
    test::element<QLineEdit>(d, "kennwort_2")->setText("geheim");
    ok->click();
    EXPECT_EQ(fehler->text(), "Die Kennwörter sind verschieden");
    // Neither rejected click may have completed the future.
    ASSERT_FALSE(antwort.isFinished());

    test::element<QLineEdit>(d, "kennwort_2")->setText(" geheim");
    // The boxes start checked, so one click each takes the right away. The rights are listed as
    // print, change, copy, comment, which gives {true, false, false, true} below.
    test::element<QCheckBox>(d, "aendern")->click();
    test::element<QCheckBox>(d, "kopieren")->click();
    ok->click();
    EXPECT_EQ(warteAuf(antwort),
              (SchutzWahl{false, KennwortSchutz{std::nullopt, " geheim", PdfRechte{true, false, false, true}}}));
}

TEST_F(SchutzBerichte, KennwortDialogMitSchutzZeigtIhnUndEntferntIhn) {
    const KennwortSchutz schutz{QString("eigner"), "offen", PdfRechte{false, true, false, false}};
    auto antwort = werkzeug_dialoge::kennwortDialog(nullptr, schutz);
    QDialog* d = test::offenerDialog("kennwort_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QLineEdit>(d, "kennwort_1")->text(), "offen");
    EXPECT_EQ(test::element<QLineEdit>(d, "kennwort_1")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(test::element<QLineEdit>(d, "kennwort_3")->text(), "eigner");
    EXPECT_FALSE(test::element<QCheckBox>(d, "drucken")->isChecked());
    EXPECT_TRUE(test::element<QCheckBox>(d, "aendern")->isChecked());
    test::element<QLineEdit>(d, "kennwort_3")->clear();
    // The second field is not filled in by the test, yet the dialog accepts the input. Since
    // differing entries are rejected, it must already hold the same password as the first.
    test::element<QPushButton>(d, "kennwort_ok")->click();
    EXPECT_EQ(warteAuf(antwort), (SchutzWahl{false, KennwortSchutz{std::nullopt, "offen", schutz.rechte}}))
        << "an empty permissions field gives no permissions password";

    antwort = werkzeug_dialoge::kennwortDialog(nullptr, schutz);
    d = test::offenerDialog("kennwort_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "kennwort_entfernen")->click();
    // Removal is an answer of its own, with the flag set and no protection. Cancelling, checked
    // next, gives no answer at all; a caller must keep the two apart.
    EXPECT_EQ(warteAuf(antwort), (SchutzWahl{true, std::nullopt}));

    antwort = werkzeug_dialoge::kennwortDialog(nullptr, schutz);
    d = test::offenerDialog("kennwort_dialog");
    ASSERT_TRUE(d);
    d->reject();
    EXPECT_EQ(warteAuf(antwort), std::nullopt);
}

TEST_F(SchutzBerichte, KennwortDialogLaesstDasUnbekannteOeffnenKennwortStehen) {
    // A file opened with its permissions password: its open password is
    // not known. Left empty, the fields keep it; "Übernehmen" unchanged
    // gives back the same choice.
    DateiSicherheit datei;
    datei.oeffnenUnbekannt = true;
    // The open password is empty here because it is unknown, not because there is none; the flag
    // in datei carries that difference into the dialog.
    const KennwortSchutz schutz{QString("chef999"), QString(), PdfRechte{true, false, true, false}, datei};
    auto antwort = werkzeug_dialoge::kennwortDialog(nullptr, schutz);
    QDialog* d = test::offenerDialog("kennwort_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QLineEdit>(d, "kennwort_1")->placeholderText(), "unverändert");
    test::element<QPushButton>(d, "kennwort_ok")->click();
    // Checked before waiting: if the dialog had refused the empty fields, it would still be open,
    // and the message shows its error text. Without existing protection, empty fields are refused,
    // as the first test shows.
    ASSERT_TRUE(antwort.isFinished()) << test::element<QLabel>(d, "kennwort_fehler")->text().toStdString();
    const std::optional<SchutzWahl> wahl = warteAuf(antwort);
    ASSERT_TRUE(wahl && wahl->schutz);
    EXPECT_TRUE(wahl->schutz->gleicheWahl(schutz));
}

TEST_F(SchutzBerichte, BerichtZeigtBefundeUndBietetBehebenNurWennMoeglich) {
    // One finding per state. The first value is true for the two that can be fixed and false for
    // the one that has nothing to fix.
    const QList<PruefBefund> befunde{
        {false, "Vorhanden", "tags", PruefStand::ok, "Getaggtes PDF (Strukturbaum)"},
        {true, "Fehlt", "sprache", PruefStand::fehler, "Dokumentsprache"},
        {true, "Nicht eingestellt", "titelanzeige", PruefStand::warnung, "Titel statt Dateiname anzeigen"},
    };
    auto antwort = barriere_dialog::barriereBerichtZeigen(nullptr, befunde);
    QDialog* d = test::offenerDialog("barriere_bericht");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Barrierefreiheit prüfen");
    // The object names are barriere_ followed by the id of the finding, so tags becomes
    // barriere_tags.
    for (const char* id : {"barriere_tags", "barriere_sprache", "barriere_titelanzeige"})
        EXPECT_TRUE(test::element(d, id)) << id;
    // The findings read whole, without scrolling sideways.
    const QScrollArea* rollen = d->findChild<QScrollArea*>();
    ASSERT_TRUE(rollen);
    EXPECT_GE(rollen->viewport()->width(), rollen->widget()->width());
    // The summary is found by its text among the labels. It counts one error and one warning; the
    // passed finding is not part of it.
    bool summe = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        summe = summe || l->text() == "1 Fehler, 1 Hinweise";
    EXPECT_TRUE(summe);
    test::element<QPushButton>(d, "barriere_beheben")->click();
    // The answer is true when the fix button was clicked and false when the report was closed, as
    // at the end of this test.
    EXPECT_TRUE(warteAuf(antwort));

    // With only the passed finding left, the fix button must be missing and the summary must give
    // way to the sentence that all points are met.
    antwort = barriere_dialog::barriereBerichtZeigen(nullptr, {befunde[0]});
    d = test::offenerDialog("barriere_bericht");
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->findChild<QPushButton*>("barriere_beheben"));
    bool erfuellt = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        erfuellt = erfuellt || l->text() == "Alle geprüften Punkte erfüllt";
    EXPECT_TRUE(erfuellt);
    d->reject();
    EXPECT_FALSE(warteAuf(antwort));
}
