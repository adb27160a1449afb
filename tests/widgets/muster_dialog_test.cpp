// The pattern dialog of the redaction search, driven by clicks and keys.

#include "widgets/schuetzen_dialoge.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

// The steps build on each other: one dialog is refused twice and then accepted, keeping its ticks
// and text in between, and a second one is cancelled.
TEST(MusterDialog, WahlFehlerUndAbbruch) {
    // Title and error texts are compared literally below, so the language has to be fixed before
    // the dialog is built.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    auto antwort = schuetzen_dialoge::musterSchwaerzenDialog(nullptr);
    QDialog* d = test::offenerDialog("muster_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Suchen und schwärzen");
    // E-mail, telephone and IBAN start ticked; nothing ticked and no term
    // is an error that keeps the dialog open.
    for (const char* k : {"muster_email", "muster_telefon", "muster_iban"})
        test::element<QCheckBox>(d, k)->click();
    test::element<QPushButton>(d, "muster_ok")->click();
    auto* fehler = test::element<QLabel>(d, "muster_fehler");
    EXPECT_EQ(fehler->text(), "Muster wählen oder Begriff eingeben");
    EXPECT_FALSE(antwort.isFinished());

    // An expression that does not compile keeps it open too.
    QTest::keyClicks(test::element<QLineEdit>(d, "muster_begriff"), "  (Projekt ");
    // With the box ticked the term counts as an expression, and its group "(" is never closed.
    test::element<QCheckBox>(d, "muster_regulaer")->click();
    test::element<QPushButton>(d, "muster_ok")->click();
    EXPECT_EQ(fehler->text(), "Ungültiger Ausdruck");
    EXPECT_FALSE(antwort.isFinished());

    // Unticked again, the same text is a plain term in which the parenthesis is an ordinary
    // character.
    test::element<QCheckBox>(d, "muster_regulaer")->click();
    test::element<QCheckBox>(d, "muster_datum")->click();
    // E-mail was unticked at the start, so this click ticks it again; with the date that makes two
    // patterns.
    test::element<QCheckBox>(d, "muster_email")->click();
    test::element<QPushButton>(d, "muster_ok")->click();
    const std::optional<MusterWahl> wahl = warteAuf(antwort);
    ASSERT_TRUE(wahl);
    // Typed with two spaces before and one after, the term comes back trimmed.
    EXPECT_EQ(wahl->begriff, "(Projekt");
    EXPECT_EQ(wahl->muster, (QList<SchwaerzMuster>{SchwaerzMuster::datum, SchwaerzMuster::email}));
    EXPECT_FALSE(wahl->regulaer);

    antwort = schuetzen_dialoge::musterSchwaerzenDialog(nullptr);
    d = test::offenerDialog("muster_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "muster_abbrechen")->click();
    // Cancelling still finishes the future, but with an empty optional.
    EXPECT_FALSE(warteAuf(antwort));
    Sprache::setzeGewaehlt(std::nullopt);
}
