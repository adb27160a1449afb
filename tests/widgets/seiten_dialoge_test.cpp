// The split, normalise, page-range, size and crop dialogs, driven by keys
// and clicks.

#include "widgets/lesezeichen_dialoge.h"
#include "widgets/schuetzen_dialoge.h"
#include "widgets/seiten_bereich_dialog.h"
#include "widgets/werkzeug_dialoge.h"
#include "widgets/seiten_dialoge.h"

#include "data/umwandlung/export.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QAbstractButton>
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

// Sets German before a test body runs, since expected texts and decimal commas are written in
// German, and drops the choice afterwards so a test that switches language cannot affect the next.
// The tests share one pattern: the call returns a future while its dialog stays open, the test
// finds that dialog by object name, drives its widgets, then waits for the answer.
class SeitenDialoge : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

// Opens the split dialog three times: once answered by mouse, once by the Return key, once
// cancelled.
TEST_F(SeitenDialoge, AufteilenWahlUndEntfernen) {
    auto antwort = schuetzen_dialoge::aufteilenDialog(nullptr, 3, true);
    QDialog* d = test::offenerDialog("aufteilen_dialog");
    // Stops the test here if no dialog opened; the lines below dereference the pointer.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Seiten aufteilen");
    EXPECT_TRUE(test::element<QRadioButton>(d, "aufteilen_0")->isChecked());
    EXPECT_TRUE(test::element<QCheckBox>(d, "aufteilen_entfernen")->isChecked());
    test::element<QRadioButton>(d, "aufteilen_2")->click();
    test::element<QPushButton>(d, "aufteilen_ok")->click();
    // The second value follows the number in the clicked button's name: 2 here, 3 in the next run.
    // No step enters the third value, so the dialog supplies it itself: 2 for the argument 3, 1
    // for the argument 1.
    EXPECT_EQ(warteAuf(antwort), (AufteilWahl{true, 2, 2}));

    // Without the removal the box stays off and cannot be ticked.
    antwort = schuetzen_dialoge::aufteilenDialog(nullptr, 1, false);
    // Each call opens a new dialog, so the pointer has to be fetched again; the old one belongs to
    // the dialog already answered.
    d = test::offenerDialog("aufteilen_dialog");
    ASSERT_TRUE(d);
    auto* entfernen = test::element<QCheckBox>(d, "aufteilen_entfernen");
    EXPECT_FALSE(entfernen->isChecked());
    EXPECT_FALSE(entfernen->isEnabled());
    test::element<QRadioButton>(d, "aufteilen_3")->click();
    // Return goes to the button itself, so this run confirms by keyboard where the first one
    // clicked.
    QTest::keyClick(test::element(d, "aufteilen_ok"), Qt::Key_Return);
    EXPECT_EQ(warteAuf(antwort), (AufteilWahl{false, 3, 1}));

    antwort = schuetzen_dialoge::aufteilenDialog(nullptr, 1, true);
    d = test::offenerDialog("aufteilen_dialog");
    ASSERT_TRUE(d);
    QTest::keyClick(d, Qt::Key_Escape);
    // Cancelling gives an empty optional, which a caller can tell apart from a confirmed answer
    // with default values.
    EXPECT_EQ(warteAuf(antwort), std::nullopt);
}

TEST_F(SeitenDialoge, NormalisierenGroessenInMillimetern) {
    // Points become millimetres by 25.4 / 72 and are rounded to whole numbers: 595.28 gives 210.0
    // and 841.89 gives 297.0. For 612 × 792 the exact 215.9 × 279.4 turns into 216 × 279.
    EXPECT_EQ(schuetzen_dialoge::millimeterText(595.28, 841.89), "210 × 297 mm");
    EXPECT_EQ(schuetzen_dialoge::millimeterText(612, 792), "216 × 279 mm");
    auto antwort = schuetzen_dialoge::normalisierenDialog(
        nullptr, {{"A4", 595.28, 841.89}, {"Letter", 612, 792}});
    QDialog* d = test::offenerDialog("normalisieren_dialog");
    ASSERT_TRUE(d);
    // The number in the button's name is the zero-based position in the list passed in, so 1 is
    // the Letter entry.
    EXPECT_TRUE(test::element<QRadioButton>(d, "normalisieren_1")->text().endsWith("216 × 279 mm"));
    test::element<QRadioButton>(d, "normalisieren_1")->click();
    test::element<QCheckBox>(d, "normalisieren_lage")->click();
    test::element<QPushButton>(d, "normalisieren_ok")->click();
    // The answer carries the size in points as passed in, not the rounded millimetres of the
    // label. One click on "normalisieren_lage" leads to false, so that box starts ticked.
    EXPECT_EQ(warteAuf(antwort), (NormalWahl{612, 792, false}));
}

TEST_F(SeitenDialoge, MillimeterLesenUndZeigen) {
    using werkzeug_dialoge::_mm;
    using werkzeug_dialoge::_mmText;
    // Comma and point both work as the decimal sign and blanks around the number are dropped.
    // "inf" and "nan" need their own rows because Qt's number parsing accepts these words, and
    // neither is usable as a length.
    const std::pair<const char*, std::optional<double>> gelesen[] = {
        {" 215,9 ", 215.9}, {"215.9", 215.9}, {"10", 10.0}, {"", std::nullopt}, {"abc", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1,2,3", std::nullopt}};
    for (const auto& [text, wert] : gelesen)
        EXPECT_EQ(_mm(QString::fromUtf8(text)), wert) << text;
    EXPECT_EQ(_mmText(210), "210");
    // One decimal is kept, and a zero decimal is dropped after rounding: 210.04 rounds to 210.0
    // and shows "210", 296.96 rounds to 297.0 and shows "297".
    EXPECT_EQ(_mmText(210.04), "210");
    EXPECT_EQ(_mmText(215.9), "215,9");
    EXPECT_EQ(_mmText(296.96), "297");
    // The decimal sign follows the language chosen at the time of the call, so the same 215.9 now
    // gets a point. TearDown undoes the switch.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    EXPECT_EQ(_mmText(215.9), "215.9");
}

// The size dialog opens on A3 in the page's orientation; formats and the
// orientation fill the fields, typing switches to "Eigene", and a size
// under 10 mm keeps the dialog open.
TEST_F(SeitenDialoge, GroesseFormateLageUndPruefung) {
    // The page is given as 297 × 210 mm, wider than high. Only that orientation reaches the
    // fields: they start with A3 lying, 420 × 297, and not with the page's own size.
    auto antwort = werkzeug_dialoge::groesseDialog(nullptr, "Seite 2", 297, 210);
    QDialog* d = test::offenerDialog("groesse_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Seitengröße ändern");
    auto* format = test::element<QComboBox>(d, "groesse_format");
    auto* breite = test::element<QLineEdit>(d, "groesse_Breite");
    auto* hoehe = test::element<QLineEdit>(d, "groesse_Höhe");
    EXPECT_EQ(format->currentText(), "A3");
    EXPECT_TRUE(test::element<QPushButton>(d, "groesse_quer")->isChecked());
    EXPECT_EQ(std::pair(breite->text(), hoehe->text()), std::pair(QString("420"), QString("297")));
    EXPECT_EQ(test::element<QCheckBox>(d, "groesse_alle")->text(), "Alle Seiten (sonst Seite 2)");

    format->setCurrentIndex(format->findText("Letter"));
    // In Qt setCurrentIndex does not emit activated, which is reserved for a choice by the user.
    // The test emits it by hand so that code listening for such a choice runs.
    emit format->activated(format->currentIndex());
    // Landscape is still set, so Letter arrives turned, 279,4 × 215,9; the click on "groesse_hoch"
    // then swaps the two fields.
    EXPECT_EQ(std::pair(breite->text(), hoehe->text()), std::pair(QString("279,4"), QString("215,9")));
    test::element<QPushButton>(d, "groesse_hoch")->click();
    EXPECT_EQ(std::pair(breite->text(), hoehe->text()), std::pair(QString("215,9"), QString("279,4")));

    // Typing makes it a size of its own; turning then keeps the fields.
    breite->clear();
    // Key presses make the line edit report an edit by the user (textEdited), which setText and
    // clear do not. That is how typing can be told from the dialog filling its own fields.
    QTest::keyClicks(breite, "9,5");
    EXPECT_EQ(format->currentText(), "Eigene");
    test::element<QPushButton>(d, "groesse_quer")->click();
    EXPECT_EQ(breite->text(), "9,5");
    auto* ok = test::element<QPushButton>(d, "groesse_ok");
    // A size refused says why, below the fields.
    auto* fehler = test::element<QLabel>(d, "groesse_fehler");
    // isHidden looks at the label's own state, whether or not the window around it is showing.
    EXPECT_TRUE(fehler->isHidden());
    ok->click();
    // A refused OK leaves the dialog open and the future pending, so the same dialog serves for
    // the next attempts.
    EXPECT_TRUE(d->isVisible()) << "9.5 mm is too small";
    EXPECT_FALSE(fehler->isHidden());
    EXPECT_EQ(fehler->text(), "Breite und Höhe von 10 bis 5080 mm");
    breite->setText("x");
    ok->click();
    EXPECT_TRUE(d->isVisible());
    // Half a millimetre over the upper bound. 5080 mm are 200 inches or 14400 points.
    breite->setText("5080,5");
    ok->click();
    EXPECT_TRUE(d->isVisible()) << "larger than any reader shows a page";
    EXPECT_FALSE(fehler->isHidden());
    breite->setText("100,5");
    test::element<QCheckBox>(d, "groesse_skalieren")->click();
    test::element<QRadioButton>(d, "groesse_lage_2")->click();
    test::element<QCheckBox>(d, "groesse_alle")->click();
    ok->click();
    // The height was not typed: 279.4 is left from turning Letter upright, and the later click on
    // landscape did not swap it because the size was already "Eigene". The width is the last text
    // entered, after three refused ones.
    EXPECT_EQ(warteAuf(antwort), (GroessenWahl{true, 0.5, 1.0, 100.5, 279.4, false}));

    antwort = werkzeug_dialoge::groesseDialog(nullptr, "Seite 1", 210, 297);
    d = test::offenerDialog("groesse_dialog");
    ASSERT_TRUE(d);
    // 210 × 297 is higher than wide, so the upright button starts checked this time.
    EXPECT_TRUE(test::element<QPushButton>(d, "groesse_hoch")->isChecked());
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(antwort), std::nullopt);
}

// The first run enters margins by hand, the second leaves them to the automatic mode and confirms
// with Return.
TEST_F(SeitenDialoge, ZuschnittRaenderUndAutomatisch) {
    auto antwort = werkzeug_dialoge::zuschnittDialog(nullptr, "3 markierte Seiten");
    QDialog* d = test::offenerDialog("zuschnitt_dialog");
    ASSERT_TRUE(d);
    auto* links = test::element<QLineEdit>(d, "zuschnitt_links");
    EXPECT_EQ(links->text(), "10");
    links->setText("12,5");
    // A field that is no number counts as 0.
    test::element<QLineEdit>(d, "zuschnitt_unten")->setText("unten");
    test::element<QPushButton>(d, "zuschnitt_ok")->click();
    // The left margin comes first and the bottom one last; the two between keep their starting
    // value of 10. Unlike the size dialog, this one accepts text that is no number and closes.
    EXPECT_EQ(warteAuf(antwort), (ZuschnittWahl{false, false, 12.5, 10, 10, 0}));

    antwort = werkzeug_dialoge::zuschnittDialog(nullptr, "Seite 1");
    d = test::offenerDialog("zuschnitt_dialog");
    ASSERT_TRUE(d);
    test::element<QRadioButton>(d, "zuschnitt_auto")->click();
    // In automatic mode the margin fields are locked, yet their values still travel in the answer,
    // which is why four tens are expected below.
    EXPECT_FALSE(test::element<QLineEdit>(d, "zuschnitt_oben")->isEnabled());
    test::element<QCheckBox>(d, "zuschnitt_alle")->click();
    QTest::keyClick(test::element(d, "zuschnitt_ok"), Qt::Key_Return);
    EXPECT_EQ(warteAuf(antwort), (ZuschnittWahl{true, true, 10, 10, 10, 10}));
}

TEST_F(SeitenDialoge, GroessenTexte) {
    // The unit is chosen from the byte count before rounding, so 1048575 stays in KB and shows
    // 1024 instead of 1,0 MB. KB are rounded to whole numbers (1536 / 1024 = 1.5 gives 2), MB keep
    // one decimal (1572864 / 1048576 = 1.5).
    const std::pair<qint64, const char*> faelle[] = {{0, "0 B"},        {512, "512 B"},       {1023, "1023 B"},
                                                     {1024, "1 KB"},    {1536, "2 KB"},       {1048575, "1024 KB"},
                                                     {1048576, "1,0 MB"}, {1572864, "1,5 MB"}};
    for (const auto& [n, text] : faelle)
        EXPECT_EQ(werkzeug_dialoge::_groesseText(n), QString::fromUtf8(text)) << n;
}

// Rows with their second lines, no removal for a comment's file, keys
// counted anew after a removal, and an added file shown at once.
TEST_F(SeitenDialoge, AnhaengeListeEntfernenHinzufuegen) {
    // This list stands in for the document's attachments. The callbacks below read and change it
    // by reference, so it must outlive the dialog. The first entry belongs to a comment on page
    // index 4, the others have no page.
    QList<AnhangPtr> liste{
        std::make_shared<const Anhang>(Anhang{"Plan.dwg", QByteArray(2048, 'x'), "Plan", 4, 2048}),
        std::make_shared<const Anhang>(Anhang{"a.txt", QByteArray(500, 'a'), QString(), std::nullopt, 500}),
        std::make_shared<const Anhang>(Anhang{"b.txt", QByteArray(10, 'b'), QString(), std::nullopt, 10})};
    QList<QString> gespeichert;
    // The four callbacks are, in order: read the list, remove an entry, add one, save one. The
    // dialog learns of a change by reading the list again, so a callback only has to alter the
    // list.
    auto fertig = werkzeug_dialoge::anhaengeDialog(
        nullptr, [&] { return liste; }, [&](const AnhangPtr& a) { liste.removeAll(a); },
        [&] {
            liste << std::make_shared<const Anhang>(Anhang{"neu.pdf", "%PDF", QString(), std::nullopt, 4});
            // The future is already finished, so the dialog can go on without waiting for a real
            // file choice.
            return QtFuture::makeReadyFuture();
        },
        [&](const AnhangPtr& a) {
            gespeichert << a->name;
            return QtFuture::makeReadyFuture();
        });
    QDialog* d = test::offenerDialog("anhaenge_dialog");
    ASSERT_TRUE(d);
    // Looks the label up by name at each call. Rows are renumbered after a removal, so a pointer
    // kept from before could belong to another row or to a deleted one.
    const auto zeilenText = [&](int i) {
        return d->findChild<QLabel*>(QStringLiteral("anhang_text_%1").arg(i));
    };
    ASSERT_TRUE(zeilenText(0));
    // The second line is built from the entry: 2048 bytes read "2 KB", page index 4 reads "Seite
    // 5", and the description comes last.
    EXPECT_TRUE(zeilenText(0)->text().contains("2 KB · Kommentar auf Seite 5 · Plan")) << zeilenText(0)->text().toStdString();
    // findChild returns null for a missing widget, which is the expected result for the comment's
    // file. Saving it is still possible, as the click below shows.
    EXPECT_FALSE(d->findChild<QWidget*>("anhang_loeschen_0"));
    EXPECT_TRUE(d->findChild<QWidget*>("anhang_loeschen_1"));
    test::element<QAbstractButton>(d, "anhang_speichern_0")->click();
    EXPECT_EQ(gespeichert, QStringList{"Plan.dwg"});

    test::element<QAbstractButton>(d, "anhang_loeschen_1")->click();
    // Three rows become two, so the highest number, 2, must vanish. Polling allows for rows that
    // are replaced only once events have been processed. After that b.txt has moved up from 2 to
    // 1.
    ASSERT_TRUE(test::warteBis([&] { return !d->findChild<QWidget*>("anhang_2"); }));
    EXPECT_TRUE(zeilenText(1)->text().startsWith("b.txt"));
    test::element<QAbstractButton>(d, "anhang_hinzufuegen")->click();
    // The new entry is appended to the list and takes the number 2 that the removal had freed.
    ASSERT_TRUE(test::warteBis([&] { return d->findChild<QWidget*>("anhang_2") != nullptr; }));
    EXPECT_TRUE(zeilenText(2)->text().startsWith("neu.pdf"));
    QTest::keyClick(d, Qt::Key_Escape);
    // This future carries no value, so the test only waits for it to finish. It must be finished
    // before the list is cleared and the dialog opened anew.
    EXPECT_TRUE(test::warteBis([&] { return fertig.isFinished(); }));

    // With no attachments the dialog still opens, shows a sentence in place of rows and keeps the
    // button for adding.
    liste.clear();
    fertig = werkzeug_dialoge::anhaengeDialog(
        nullptr, [&] { return liste; }, [](const AnhangPtr&) {}, [] { return QtFuture::makeReadyFuture(); },
        [](const AnhangPtr&) { return QtFuture::makeReadyFuture(); });
    d = test::offenerDialog("anhaenge_dialog");
    ASSERT_TRUE(d);
    bool leerText = false;
    // Searches all labels for the sentence, so the check does not depend on the object name of the
    // label that holds it.
    for (QLabel* l : d->findChildren<QLabel*>())
        leerText |= l->text() == "Das Dokument hat keine Dateianhänge.";
    EXPECT_TRUE(leerText);
    EXPECT_TRUE(d->findChild<QWidget*>("anhang_hinzufuegen"));
    test::element<QAbstractButton>(d, "anhaenge_schliessen")->click();
    EXPECT_TRUE(test::warteBis([&] { return fertig.isFinished(); }));
}

// Covers two dialogs for bookmarks: changing titles, where empty input is a valid answer, and
// making a bookmark at a fixed page interval, where the input is checked.
TEST_F(SeitenDialoge, LesezeichentitelUndJedeNteSeite) {
    auto titel = lesezeichen_dialoge::titelAendernDialog(nullptr);
    QDialog* d = test::offenerDialog("titel_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "titel_ok")->click();
    // Confirming without input answers a default TitelAenderung, not an empty optional; that one
    // is for cancelling.
    EXPECT_EQ(warteAuf(titel), TitelAenderung{});

    titel = lesezeichen_dialoge::titelAendernDialog(nullptr);
    d = test::offenerDialog("titel_dialog");
    ASSERT_TRUE(d);
    QTest::keyClicks(test::element(d, "titel_suchen"), "Kap.");
    // The blanks around "1." are deliberate: text put before a title is taken over exactly as
    // typed, while the number field further down is trimmed.
    QTest::keyClicks(test::element(d, "titel_davor"), " 1. ");
    test::element<QCheckBox>(d, "titel_gross_klein")->click();
    test::element<QComboBox>(d, "titel_schreibweise")->setCurrentIndex(1);
    test::element<QPushButton>(d, "titel_ok")->click();
    // The fields are not in the order of entry: the text put before comes first, the search text
    // third. The second and fourth were left empty, and entry 1 of the combo box answers "gross".
    EXPECT_EQ(warteAuf(titel), (TitelAenderung{" 1. ", "", "Kap.", "", true, "gross"}));

    // Interval: trimmed numbers 1 … 10000; anything else keeps the dialog
    // open with the error.
    auto nte = schuetzen_dialoge::lesezeichenJedeNteDialog(nullptr);
    d = test::offenerDialog("jede_nte_dialog");
    ASSERT_TRUE(d);
    auto* abstand = test::element<QLineEdit>(d, "jede_nte_abstand");
    auto* ok = test::element<QPushButton>(d, "jede_nte_ok");
    // 0 and 10001 lie just outside the allowed range; "drei" and the empty text are no numbers at
    // all. All five go through the same dialog, which a refusal leaves open.
    for (const char* falsch : {"0", "-2", "10001", "drei", ""}) {
        abstand->setText(falsch);
        ok->click();
        EXPECT_TRUE(d->isVisible()) << falsch;
        // isVisibleTo asks whether the label would show whenever the dialog does, so it tests the
        // label and not the state of the window.
        EXPECT_TRUE(test::element(d, "jede_nte_fehler")->isVisibleTo(d)) << falsch;
    }
    abstand->setText(" 3 ");
    test::element<QLineEdit>(d, "jede_nte_vorlage")->setText("   ");
    test::element<QCheckBox>(d, "jede_nte_ersetzen")->click();
    ok->click();
    // A template of nothing but blanks is replaced by "{seite}" alone, not by the "Seite {seite}"
    // that a new dialog starts with. The interval " 3 " is trimmed to 3.
    EXPECT_EQ(warteAuf(nte), (NteSeiteWahl{3, true, "{seite}"}));

    nte = schuetzen_dialoge::lesezeichenJedeNteDialog(nullptr);
    d = test::offenerDialog("jede_nte_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QLineEdit>(d, "jede_nte_vorlage")->text(), "Seite {seite}");
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(nte), std::nullopt);
}

// Follows one dialog from a faulty range to a valid one, then narrows it with the filter and
// confirms from the input field.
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
    EXPECT_EQ(status->text(), "Betrifft 10 Seiten");

    auto* eingabe = test::element<QLineEdit>(d, "bereich_eingabe");
    eingabe->setFocus();
    // Typing selects the range option by itself, with no click on the radio button. "3-1" runs
    // backwards and gets the same message as a page outside the document.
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
    // 1-4 gives four pages and 9 one more. The count is updated with the input, before anything is
    // confirmed.
    EXPECT_EQ(status->text(), "Betrifft 5 Seiten");
    // Landscape only: pages 1 and 3.
    test::element<QComboBox>(d, "bereich_filter")->setCurrentIndex(4);
    // The filter narrows the typed range and does not replace it: of the pages 1, 2, 3, 4 and 9
    // the helper groesse makes only 1 and 3 wider than high (842 × 595).
    EXPECT_EQ(status->text(), "Betrifft 2 Seiten");
    test::element<QPushButton>(d, "bereich_richtung_2")->click();
    // Return inside the input field confirms the dialog, so no click on the button is needed.
    QTest::keyClick(eingabe, Qt::Key_Return);
    const auto wahl = warteAuf(antwort);
    ASSERT_TRUE(wahl);
    EXPECT_EQ(wahl->richtung, DrehRichtung::halb);
    // Pages are typed from 1 but answered from 0: pages 1 and 3 become 0 and 2.
    EXPECT_EQ(wahl->seiten, (QSet<int>{0, 2}));
}

// Deleting starts on the current page and must leave a page over. The texts are checked in English
// here.
TEST_F(SeitenDialoge, LoeschenLaesstEineSeiteUndStartetAufDerAktuellen) {
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    auto antwort = seiten_bereich_dialog::seitenBereichDialog(nullptr, BereichsAktion::loeschen, 0, groesse, {}, 1);
    QDialog* d = test::offenerDialog("bereich_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QRadioButton>(d, "bereich_aktuelle")->isChecked());
    EXPECT_EQ(d->findChild<QWidget*>("bereich_richtung"), nullptr);
    auto* ok = test::element<QPushButton>(d, "bereich_ok");
    // The document has a single page, so deleting the current page and deleting all pages both
    // leave nothing. OK stays locked in either case, and Escape is the way out.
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

// Replacing pages: both ranges must lie inside their documents and be in
// order; their lengths may differ.
TEST_F(SeitenDialoge, ErsetzenPruefBeideBereiche) {
    auto antwort = seiten_dialoge::ersetzenDialog(nullptr, 2, 3, "Quelle.pdf", 4, 5);
    QDialog* d = test::offenerDialog("ersetzen_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QLineEdit>(d, "ersetzen_von")->text(), "2");
    // The suggested end in the source matches the length of the range to replace: pages 2 to 3 are
    // two pages.
    EXPECT_EQ(test::element<QLineEdit>(d, "ersetzen_quelle_bis")->text(), "2");
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(antwort), std::nullopt);

    struct Fall {
        const char *von, *bis, *quelleVon, *quelleBis;
        std::optional<SeitenErsetzenWahl> erwartet;
    };
    // The own document has 5 pages, the source 4. The refused rows break one rule each: order,
    // lower bound and upper bound of the own range, order and upper bound of the source range,
    // then a text that is no number. The accepted rows replace five pages by four and one page by
    // three; the last also shows that blanks are trimmed.
    const Fall faelle[] = {
        {"3", "2", "1", "1", std::nullopt},
        {"0", "2", "1", "1", std::nullopt},
        {"1", "6", "1", "1", std::nullopt},
        {"1", "2", "2", "1", std::nullopt},
        {"1", "2", "1", "5", std::nullopt},
        {"x", "2", "1", "1", std::nullopt},
        {"1", "5", "1", "4", SeitenErsetzenWahl{1, 5, 1, 4}},
        {" 2 ", "2", "1", "3", SeitenErsetzenWahl{2, 2, 1, 3}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.von) + "-" + f.bis + " / " + f.quelleVon + "-" + f.quelleBis);
        antwort = seiten_dialoge::ersetzenDialog(nullptr, 2, 3, "Quelle.pdf", 4, 5);
        d = test::offenerDialog("ersetzen_dialog");
        ASSERT_TRUE(d);
        test::element<QLineEdit>(d, "ersetzen_von")->setText(f.von);
        test::element<QLineEdit>(d, "ersetzen_bis")->setText(f.bis);
        test::element<QLineEdit>(d, "ersetzen_quelle_von")->setText(f.quelleVon);
        test::element<QLineEdit>(d, "ersetzen_quelle_bis")->setText(f.quelleBis);
        test::element<QPushButton>(d, "ersetzen_ok")->click();
        if (f.erwartet) {
            EXPECT_EQ(warteAuf(antwort), f.erwartet);
            // An accepted answer ends the dialog, so the checks on the open dialog below must be
            // skipped.
            continue;
        }
        // Pending events run first; a dialog about to close would otherwise still count as
        // visible.
        test::ereignisseAbarbeiten();
        EXPECT_TRUE(d->isVisible());
        auto* fehler = test::element<QLabel>(d, "ersetzen_fehler");
        EXPECT_TRUE(fehler->isVisible());
        EXPECT_EQ(fehler->text(), "Seitenangaben prüfen");
        QTest::keyClick(d, Qt::Key_Escape);
        // The refused OK has not answered the future, so Escape can still end it with an empty
        // optional.
        EXPECT_EQ(warteAuf(antwort), std::nullopt);
    }
}

TEST_F(SeitenDialoge, BlattRasterUndFormat) {
    auto antwort = seiten_dialoge::seitenProBlattDialog(nullptr);
    QDialog* d = test::offenerDialog("blatt_dialog");
    ASSERT_TRUE(d);
    // The name gives columns, then rows; the label puts their product in front.
    EXPECT_EQ(test::element<QPushButton>(d, "blatt_3x2")->text(), "6  (3 × 2)");
    test::element<QPushButton>(d, "blatt_ok")->click();
    // The starting values: an A3 sheet lying on its side, in points, with two columns and one row.
    EXPECT_EQ(warteAuf(antwort), (BlattWahl{1190.55, 841.89, 2, 1}));

    // A square grid turns the sheet upright; the user may turn it back.
    antwort = seiten_dialoge::seitenProBlattDialog(nullptr);
    d = test::offenerDialog("blatt_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "blatt_2x2")->click();
    test::element<QComboBox>(d, "blatt_format")->setCurrentIndex(0);
    EXPECT_FALSE(test::element<QPushButton>(d, "blatt_quer")->isChecked());
    test::element<QPushButton>(d, "blatt_ok")->click();
    // Format entry 0 is A4, here upright because of the square grid: 595.28 × 841.89 points.
    EXPECT_EQ(warteAuf(antwort), (BlattWahl{595.28, 841.89, 2, 2}));

    antwort = seiten_dialoge::seitenProBlattDialog(nullptr);
    d = test::offenerDialog("blatt_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "blatt_2x2")->click();
    // The order matters: choosing the grid sets the orientation, so the turn back to landscape has
    // to come after it. The format was left alone and is still A3.
    test::element<QPushButton>(d, "blatt_quer")->click();
    test::element<QPushButton>(d, "blatt_ok")->click();
    EXPECT_EQ(warteAuf(antwort), (BlattWahl{1190.55, 841.89, 2, 2}));
}

// The label dialog checks range, start number and prefix in that order;
// the reset answers the range without numbering.
TEST_F(SeitenDialoge, BeschriftungPruefungenUndStandard) {
    struct Fall {
        const char *von, *bis, *erste;
        NummernStil stil;
        const char* praefix;
        QString fehler;
        std::optional<BeschriftungsWahl> erwartet;
    };
    // Pages are entered from 1 and answered from 0, with the last page in the first field and the
    // first page in the last: 3 to 10 becomes 9 and 2. The document has 10 pages, so 11 is
    // refused. The start number may go up to 99999. A prefix keeps its blanks, and without a
    // number style it must not be empty.
    const Fall faelle[] = {
        {"3", "10", "1", NummernStil::roemischKlein, "", {}, BeschriftungsWahl{9, 1, "", NummernStil::roemischKlein, 2}},
        {"1", "11", "1", NummernStil::dezimal, "", "Seitenbereich prüfen", std::nullopt},
        {"4", "3", "1", NummernStil::dezimal, "", "Seitenbereich prüfen", std::nullopt},
        {"1", "2", "0", NummernStil::dezimal, "", "Bitte eine Zahl ab 1 eingeben", std::nullopt},
        {"1", "2", "100000", NummernStil::dezimal, "", "Bitte eine Zahl ab 1 eingeben", std::nullopt},
        {"1", "2", "5", NummernStil::keiner, "", "Ohne Nummer braucht es einen Präfix", std::nullopt},
        {"1", "2", "5", NummernStil::keiner, " A ", {}, BeschriftungsWahl{1, 5, " A ", NummernStil::keiner, 0}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.von) + "-" + f.bis + " ab " + f.erste);
        auto antwort = seiten_dialoge::beschriftungDialog(nullptr, 2, 9, 10);
        QDialog* d = test::offenerDialog("beschriftung_dialog");
        ASSERT_TRUE(d);
        test::element<QLineEdit>(d, "beschriftung_von")->setText(f.von);
        test::element<QLineEdit>(d, "beschriftung_bis")->setText(f.bis);
        test::element<QLineEdit>(d, "beschriftung_erste")->setText(f.erste);
        test::element<QLineEdit>(d, "beschriftung_praefix")->setText(f.praefix);
        // The enum value serves directly as the combo box index, so the entries must stay in the
        // order of NummernStil.
        test::element<QComboBox>(d, "beschriftung_stil")->setCurrentIndex(static_cast<int>(f.stil));
        test::element<QPushButton>(d, "beschriftung_ok")->click();
        if (f.erwartet) {
            EXPECT_EQ(warteAuf(antwort), f.erwartet);
            continue;
        }
        test::ereignisseAbarbeiten();
        // Only refused rows get here; the empty error text of the accepted rows is not compared.
        EXPECT_EQ(test::element<QLabel>(d, "beschriftung_fehler")->text(), f.fehler);
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_EQ(warteAuf(antwort), std::nullopt);
    }

    auto antwort = seiten_dialoge::beschriftungDialog(nullptr, 0, 3, 4);
    QDialog* d = test::offenerDialog("beschriftung_dialog");
    ASSERT_TRUE(d);
    auto* vorschau = test::element<QLabel>(d, "beschriftung_vorschau");
    // A new dialog starts with small Roman numerals counted from 1.
    EXPECT_EQ(vorschau->text(), "Vorschau: i, ii, iii …");
    test::element<QLineEdit>(d, "beschriftung_praefix")->setText("A-");
    test::element<QLineEdit>(d, "beschriftung_erste")->setText("x");
    EXPECT_EQ(vorschau->text(), "Vorschau: A-i, A-ii, A-iii …") << "no number counts as 1";
    // The preview follows every key: a start "Übernehmen" refuses is not
    // written out (as letters 999999999 is 38 million of them), and the
    // largest one it takes shows the start of each label.
    test::element<QComboBox>(d, "beschriftung_stil")->setCurrentIndex(int(NummernStil::buchstabeGross));
    // 2147483647 is the largest 32-bit int, where counting on to the second and third label would
    // overflow. 100000 is the first number above the limit, 0 the first below it.
    for (const char* zahl : {"999999999", "2147483647", "100000", "0"}) {
        test::element<QLineEdit>(d, "beschriftung_erste")->setText(zahl);
        EXPECT_EQ(vorschau->text(), "Bitte eine Zahl ab 1 eingeben") << zahl;
    }
    test::element<QLineEdit>(d, "beschriftung_erste")->setText("99999");
    // Letters repeat after Z: the letter comes from (n - 1) % 26, the length from (n - 1) / 26 +
    // 1. For 99999 that is a remainder of 2, so C, written 3847 times.
    EXPECT_TRUE(vorschau->text().startsWith("Vorschau: A-CCCC")) << vorschau->text().toStdString();
    // Three labels written in full would need more than 11500 characters, so the bound proves that
    // they are cut.
    EXPECT_LT(vorschau->text().size(), 160);
    test::element<QLineEdit>(d, "beschriftung_erste")->setText("28");
    // By the same count 28 has remainder 1 and length 2, which gives BB; 29 and 30 follow as CC
    // and DD.
    EXPECT_EQ(vorschau->text(), "Vorschau: A-BB, A-CC, A-DD …");
    test::element<QPushButton>(d, "beschriftung_standard")->click();
    // The reset answers at once and discards the prefix "A-", the start 28 and the letter style.
    // Only the range stays, zero-based from 0 to 3.
    EXPECT_EQ(warteAuf(antwort), (BeschriftungsWahl{3, 1, "", NummernStil::keiner, 0}));
}

// Confirms several dialogs with little or no input, which pins down the values they start with.
TEST_F(SeitenDialoge, DokumentWerkzeugeStartwerte) {
    for (const bool markiert : {false, true}) {
        auto antwort = seiten_dialoge::bildExportDialog(nullptr, markiert);
        QDialog* d = test::offenerDialog("bilder_dialog");
        ASSERT_TRUE(d);
        // Marked pages add a third choice, and the dialog then starts on it; otherwise it starts
        // on all pages.
        EXPECT_EQ(test::element<QComboBox>(d, "bilder_seiten")->count(), markiert ? 3 : 2);
        test::element<QPushButton>(d, "bilder_ok")->click();
        EXPECT_EQ(warteAuf(antwort), (BildExportWahl{150, BildFormat::png, markiert ? "markiert" : "alle"}));
    }

    auto teilen = seiten_dialoge::teilenDialog(nullptr, false, 12);
    QDialog* d = test::offenerDialog("teilen_dialog");
    ASSERT_TRUE(d);
    // The second argument is false here, and splitting at bookmarks cannot be chosen.
    EXPECT_FALSE(test::element<QRadioButton>(d, "teilen_lesezeichen")->isEnabled());
    test::element<QRadioButton>(d, "teilen_bereiche")->click();
    test::element<QLineEdit>(d, "teilen_bereiche_text")->setText("1-3, 4");
    test::element<QRadioButton>(d, "teilen_seiten")->click();
    test::element<QLineEdit>(d, "teilen_je")->setText("zwei");
    test::element<QPushButton>(d, "teilen_ok")->click();
    // The text of the range option is answered although another option is selected at the end. A
    // count per part that is no number, "zwei", becomes 1.
    EXPECT_EQ(warteAuf(teilen), (TeilenWahl{"seiten", "1-3, 4", 1}));
    // More pages per part than an int holds: one part, not single pages.
    teilen = seiten_dialoge::teilenDialog(nullptr, false, 12);
    d = test::offenerDialog("teilen_dialog");
    ASSERT_TRUE(d);
    test::element<QLineEdit>(d, "teilen_je")->setText("99999999999999999999");
    test::element<QPushButton>(d, "teilen_ok")->click();
    // Treated like "zwei", the oversized number would become 1 and split the 12 pages into 12
    // parts. The test checks the resulting number of parts, since any value from 12 up is right.
    EXPECT_EQ(export_::teileNachSeiten(12, warteAuf(teilen)->jeTeil).size(), 1);

    auto optimieren = seiten_dialoge::optimierenDialog(nullptr);
    d = test::offenerDialog("optimieren_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "optimieren_ok")->click();
    EXPECT_EQ(warteAuf(optimieren), (OptimierenWahl{150, false, 75}));

    auto ja = seiten_dialoge::bestaetigen(nullptr, "Ohne Kennwort speichern?", "PDF/A");
    d = test::offenerDialog("bestaetigen_dialog");
    ASSERT_TRUE(d);
    QTest::keyClick(d, Qt::Key_Escape);
    // This dialog answers a plain yes or no, so Escape means false and there is no third result
    // for cancelling.
    EXPECT_FALSE(warteAuf(ja));
    ja = seiten_dialoge::bestaetigen(nullptr, "Ohne Kennwort speichern?", "PDF/A");
    d = test::offenerDialog("bestaetigen_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "bestaetigen_ok")->click();
    EXPECT_TRUE(warteAuf(ja));

    // An empty list of notes still opens the dialog, and the future finishes once it is confirmed.
    auto hinweise = seiten_dialoge::hinweiseZeigen(nullptr, {}, "Hinweise");
    d = test::offenerDialog("hinweise_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "hinweise_ok")->click();
    warteAuf(hinweise);
}

// The dialog's words are its own, not those of another command spelt the
// same in German: its button reduces the file (not the zoom), its quality
// is high (not an upright page).
TEST_F(SeitenDialoge, DateigroesseMitEigenenWorten) {
    struct Fall {
        const char* sprache;
        QString knopf, hoch, mittel;
    };
    const QList<Fall> faelle{
        {"de", "Verkleinern", "Hoch", "Mittel"},
        {"en", "Reduce", "High", "Medium"},
        {"fr", "Réduire", "Élevée", "Moyenne"},
        {"tr", "Küçült", "Yüksek", "Orta"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.sprache);
        // The language must be set before the dialog is built, because the texts are read from the
        // new dialog.
        Sprache::setzeGewaehlt(QString::fromLatin1(f.sprache));
        auto wahl = seiten_dialoge::optimierenDialog(nullptr);
        QDialog* d = test::offenerDialog("optimieren_dialog");
        ASSERT_TRUE(d);
        auto* ok = test::element<QPushButton>(d, "optimieren_ok");
        EXPECT_EQ(ok->text(), f.knopf);
        auto* qualitaet = test::element<QComboBox>(d, "optimieren_qualitaet");
        EXPECT_EQ(qualitaet->itemText(0), f.hoch);
        EXPECT_EQ(qualitaet->itemText(1), f.mittel);
        ok->click();
        // The answer is the same in all four languages, so it does not depend on the translated
        // words.
        EXPECT_EQ(warteAuf(wahl), (OptimierenWahl{150, false, 75}));
    }
}

// The code's content is what it encodes, not a table of contents.
TEST_F(SeitenDialoge, InhaltDesCodesIstKeinVerzeichnis) {
    // French has two words where German has "Inhalt" for both, so a mix-up becomes visible here:
    // "Contenu" is what something contains, "Sommaire" a table of contents.
    Sprache::setzeGewaehlt(QStringLiteral("fr"));
    auto antwort = schuetzen_dialoge::codeDialog(nullptr, "x");
    QDialog* d = test::offenerDialog("code_dialog");
    ASSERT_TRUE(d);
    QStringList texte;
    // Collects the text of all labels, so the wrong word is found wherever in the dialog it might
    // stand, and a failure can print the whole list.
    for (const QLabel* l : d->findChildren<QLabel*>())
        texte << l->text();
    EXPECT_TRUE(texte.contains("Contenu")) << texte.join(" | ").toStdString();
    EXPECT_FALSE(texte.contains("Sommaire"));
    // Closes the dialog directly instead of by key; the future then yields an empty answer.
    d->reject();
    EXPECT_FALSE(warteAuf(antwort));
}
