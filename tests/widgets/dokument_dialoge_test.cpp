// The password dialog: its texts, the error from the second attempt on, and
// its answers (the typed text, also an empty one, or none).

#include "widgets/dokument_dialoge.h"

#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Polls the top-level windows until a visible one carries the dialog's object name. It returns
// null if the wait ends without one, so callers assert the result first. Searching the top level
// also finds dialogs opened with a null parent, and asking for visibility keeps a closed dialog
// that still exists from being taken for the next one.
QDialog* passwortDialog() {
    QDialog* gefunden = nullptr;
    test::warteBis([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "passwort_dialog" && w->isVisible())
                gefunden = qobject_cast<QDialog*>(w);
        return gefunden != nullptr;
    });
    return gefunden;
}

}  // namespace

TEST(PasswortDialog, ErsterVersuchOhneFehlerEnterGibtDenText) {
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    QWidget fenster;
    fenster.show();
    // The last argument is the number of the attempt, and 1 must leave the error hidden. The
    // answer comes later, so the dialog can be driven before anything waits for it.
    auto antwort = dokument_dialoge::passwortErfragen(&fenster, "Vertrag.pdf", 1);
    QDialog* dialog = passwortDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Geschütztes PDF");
    EXPECT_TRUE(dialog->isModal());
    bool textGefunden = false;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        textGefunden |= l->text() == "Vertrag.pdf ist mit einem Kennwort geschützt.";
    EXPECT_TRUE(textGefunden);
    EXPECT_FALSE(test::element(dialog, "passwort_fehler")->isVisible());
    auto* eingabe = test::element<QLineEdit>(dialog, "passwort_eingabe");
    EXPECT_EQ(eingabe->echoMode(), QLineEdit::Password);
    QTest::keyClicks(eingabe, "geheim");
    // Return in the field has to submit, as no button is clicked here.
    QTest::keyClick(eingabe, Qt::Key_Return);
    EXPECT_EQ(warteAuf(antwort), QStringLiteral("geheim"));
    // The chosen language is shared by the whole process, so it is taken back for the tests that
    // follow.
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(PasswortDialog, AbDemZweitenVersuchKennwortFalsch) {
    auto antwort = dokument_dialoge::passwortErfragen(nullptr, "a.pdf", 2);
    QDialog* dialog = passwortDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(test::element(dialog, "passwort_fehler")->isVisible());
    // An empty field answers with the empty text, not with none.
    QTest::mouseClick(test::element<QPushButton>(dialog, "passwort_ok"), Qt::LeftButton);
    // An optional without a value never equals a QString, so this passes only for an answer that
    // was given.
    EXPECT_EQ(warteAuf(antwort), QString());
}

TEST(PasswortDialog, AbbrechenUndEscapeGebenNichts) {
    auto antwort = dokument_dialoge::passwortErfragen(nullptr, "a.pdf", 1);
    QDialog* dialog = passwortDialog();
    ASSERT_TRUE(dialog);
    // Text typed before cancelling must not come back as an answer.
    QTest::keyClicks(test::element(dialog, "passwort_eingabe"), "x");
    QTest::mouseClick(test::element<QPushButton>(dialog, "passwort_abbrechen"), Qt::LeftButton);
    EXPECT_EQ(warteAuf(antwort), std::nullopt);

    auto nochmal = dokument_dialoge::passwortErfragen(nullptr, "a.pdf", 3);
    dialog = passwortDialog();
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(nochmal), std::nullopt);
}
