// The stamp dialog: presets with and without the second line, the own text
// stamp in upper case, the image stamps' choose and remove actions, and
// the comment-deletion dialog's choices.

#include "widgets/stempel_dialog.h"
#include "widgets/lesezeichen_dialoge.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QPointer>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Opens the stamp and comment-deletion dialogs, finds them among the top-level widgets by object
// name and presses their buttons. The order counts: the call returns at once with a pending
// answer, the window is then looked up, and the answer is awaited after a button or reject has
// ended the dialog. stempelDialogFenster polls for a visible window and returns null when none
// turns up, so its callers assert on the pointer before using it.
QDialog* stempelDialogFenster() {
    QDialog* gefunden = nullptr;
    test::warteBis([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "stempel_dialog" && w->isVisible())
                gefunden = qobject_cast<QDialog*>(w);
        return gefunden != nullptr;
    });
    return gefunden;
}

// Types text as a keyboard would, also letters outside ASCII.
void tippe(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        // The key code is 0 and the character travels in the event's text, which is what a line
        // edit inserts. That is how "ü" gets in without a matching key.
        QKeyEvent druck(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &druck);
    }
}

}  // namespace

TEST(StempelDialog, ZusatzzeileDatumUndName) {
    const QDateTime zeit(QDate(2025, 3, 7), QTime(9, 30));
    // The name is trimmed before it is joined on. A name of blanks takes the separator with it,
    // leaving the bare date.
    EXPECT_EQ(stempel_dialog::stempelZusatz(zeit, "  Anna "), "07.03.2025 · Anna");
    EXPECT_EQ(stempel_dialog::stempelZusatz(zeit, "   "), "07.03.2025");
}

TEST(StempelDialog, VorgabeMitUndOhneDatum) {
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    // The expected second line comes from the helper tested above, as the dialog puts in the
    // current date.
    const QString zusatz = stempel_dialog::stempelZusatz(QDateTime::currentDateTime(), "Anna");
    // The dialog opens with the date box ticked in both rounds, so the round without a date has to
    // untick it. The results are two lines in the first round and the bare "ENTWURF" in the
    // second.
    for (const bool datum : {true, false}) {
        auto antwort = stempel_dialog::stempelDialog(nullptr, "Anna", {}, {}, {});
        QDialog* d = stempelDialogFenster();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Stempel");
        auto* box = test::element<QCheckBox>(d, "stempel_datum");
        EXPECT_TRUE(box->isChecked());
        if (!datum)
            box->click();
        test::element<QPushButton>(d, "stempel_ENTWURF")->click();
        const std::optional<StempelErgebnis> e = warteAuf(antwort);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->farbe, 0xFF1565C0u);
        EXPECT_EQ(e->text, datum ? "ENTWURF\n" + zusatz : QStringLiteral("ENTWURF"));
    }
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(StempelDialog, EigenerStempelGrossUndLeerIgnoriert) {
    auto antwort = stempel_dialog::stempelDialog(nullptr, "", {}, {}, {});
    QDialog* d = stempelDialogFenster();
    ASSERT_TRUE(d);
    // With the date off, the result is the typed text alone and can be compared exactly.
    test::element<QCheckBox>(d, "stempel_datum")->click();
    auto* eigen = test::element<QLineEdit>(d, "stempel_eigen");
    auto* ok = test::element<QPushButton>(d, "stempel_eigen_ok");
    tippe(eigen, "  ");
    ok->click();
    EXPECT_TRUE(d->isVisible()) << "a blank own stamp does nothing";
    eigen->clear();
    tippe(eigen, "prüfen ");
    // Upper case is applied while typing, but the trailing space stays in the field. It is dropped
    // when the stamp is made, so the result below is "PRÜFEN".
    EXPECT_EQ(eigen->text(), "PRÜFEN ");
    test::element<QToolButton>(d, "stempel_farbe_2e7d32")->click();
    ok->click();
    const std::optional<StempelErgebnis> e = warteAuf(antwort);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "PRÜFEN");
    // The button's name holds the colour without alpha; the result carries it fully opaque, with
    // FF in front.
    EXPECT_EQ(e->farbe, 0xFF2E7D32u);
}

TEST(StempelDialog, BildstempelWaehlenUndEntfernen) {
    QList<QString> entfernt, gewaehlt;
    auto entfernen = [&](const BildStempel& s) {
        entfernt << s.name;
        // Removal is reported through a future, here one that is already finished, so the dialog
        // learns of success by its completion.
        return zukunft::fertig();
    };
    auto waehlen = [&](const BildStempel& s) { gewaehlt << s.name; };
    auto antwort = stempel_dialog::stempelDialog(nullptr, "", entfernen, waehlen, {{"Logo", {}}, {"Siegel", {}}});
    QDialog* d = stempelDialogFenster();
    ASSERT_TRUE(d);
    test::element<QToolButton>(d, "bildstempel_entfernen_0")->click();
    // The entry goes after the removal has been reported, which may take a turn of the event loop,
    // so the test polls for its absence.
    test::warteBis([&] { return d->findChild<QWidget*>("bildstempel_0") == nullptr; });
    EXPECT_EQ(entfernt, QList<QString>{"Logo"});
    EXPECT_TRUE(d->isVisible());
    // "Siegel" keeps index 1 after "Logo" at index 0 has gone; the remaining entries are not
    // renumbered.
    test::element<QPushButton>(d, "bildstempel_1_waehlen")->click();
    // An image stamp is handed over through the callback, and the dialog's own answer stays empty,
    // just as after a cancel.
    EXPECT_FALSE(warteAuf(antwort));
    EXPECT_EQ(gewaehlt, QList<QString>{"Siegel"});
}

// The store file could not be written: the stamp is still there, and so is
// its button, ready to be removed again.
TEST(StempelDialog, BildstempelBleibtWennEntfernenScheitert) {
    int versuche = 0;
    auto entfernen = [&](const BildStempel&) {
        ++versuche;
        // The failure sits inside the returned future and is not thrown by the call, so the dialog
        // meets it when it looks at the result.
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("schreibgeschützt")));
    };
    auto antwort = stempel_dialog::stempelDialog(nullptr, "", entfernen, {}, {{"Logo", {}}});
    QDialog* d = stempelDialogFenster();
    ASSERT_TRUE(d);
    // The guarded pointer turns null if the button is deleted. The wait below can then end on
    // either outcome, and the assert after it tells which one happened.
    const QPointer<QToolButton> weg = test::element<QToolButton>(d, "bildstempel_entfernen_0");
    weg->click();
    ASSERT_TRUE(test::warteBis([&] { return !weg || weg->isEnabled(); }));
    ASSERT_TRUE(weg);
    // Pending events run before the look-up, so a removal that was merely queued would show here.
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(d->findChild<QWidget*>("bildstempel_0"));
    weg->click();
    // The counter belongs to the condition because the button was already enabled before this
    // click; its state alone would not prove a second attempt.
    EXPECT_TRUE(test::warteBis([&] { return versuche == 2 && weg && weg->isEnabled(); }));
    d->reject();
    EXPECT_FALSE(warteAuf(antwort));
}

TEST(KommentareLoeschenDialog, VorgabenUndSeitenwahl) {
    for (const bool seite : {false, true}) {
        auto antwort = lesezeichen_dialoge::kommentareLoeschenDialog(nullptr, 3, 17, 2);
        QDialog* d = nullptr;
        ASSERT_TRUE(test::warteBis([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "loeschen_dialog" && w->isVisible())
                    d = qobject_cast<QDialog*>(w);
            return d != nullptr;
        }));
        EXPECT_TRUE(test::element<QRadioButton>(d, "loeschen_alle")->text().contains("17"));
        if (seite)
            test::element<QRadioButton>(d, "loeschen_seite")->click();
        test::element<QPushButton>(d, "loeschen_ok")->click();
        const auto e = warteAuf(antwort);
        ASSERT_TRUE(e);
        // This flag is true in both rounds without a click, while nurSeite follows the chosen
        // radio button.
        EXPECT_TRUE(e->fremde);
        EXPECT_EQ(e->nurSeite, seite);
    }
}
