// The field properties dialog, the value prompt, the barcode field dialog,
// the code picture dialog and the tab-order dialog, driven by keys and
// clicks.

#include "widgets/formular_dialoge.h"
#include "widgets/schuetzen_dialoge.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Builds a field from the few members a case names; the others keep their defaults. The dialogs
// take it as a shared constant and hand back a new field instead of changing this one.
FormFeldZeiger feld(FormFeld f) { return std::make_shared<const FormFeld>(std::move(f)); }

// The tests compare titles, labels and error texts word for word, so the language has to be fixed
// before a dialog is built.
class FormularDialoge : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    // The choice is static and outlives the test. Without this reset, tests that run later in the
    // same process would find German chosen.
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

// Types at the cursor and does not clear first, so a field that is already filled needs clear()
// before it.
void tippen(QWidget* w, const QString& text) {
    w->setFocus();
    QTest::keyClicks(w, text);
}

}  // namespace

// Each dialog call returns a future at once while the dialog stays open. The test finds the dialog
// by its object name, works it like a user, and only then waits for the answer; waiting earlier
// would block, as nobody would press a button.
TEST_F(FormularDialoge, EigenschaftenEinesNeuenTextfelds) {
    // Textfeld1 and Textfeld2 are taken. Textfeld3x is a different name, not number 3, so 3 is the
    // first free number.
    const QString name = formular::freierFeldname(formular_dialoge::feldGrundname(FeldTyp::text),
                                                  {"Textfeld1", "Textfeld3x", "Textfeld2"});
    EXPECT_EQ(name, "Textfeld3");
    const auto f = formular::neuesFeld(FeldTyp::text, name, {0, 0, 100, 20});
    // The list deliberately holds "Preis" twice and the field's own name. The last argument marks
    // a new field, which changes the title and leaves out the delete button.
    auto antwort = formular_dialoge::feldEigenschaften(nullptr, f, {"Preis", "Menge", name, "Preis"}, true);
    QDialog* d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Textfeld anlegen");
    EXPECT_EQ(d->findChild<QWidget*>("feld_loeschen"), nullptr);
    EXPECT_EQ(d->findChildren<QPushButton*>("rechnen_quelle_Preis").size(), 1) << "one chip per name";
    EXPECT_EQ(d->findChild<QWidget*>("rechnen_quelle_" + name), nullptr) << "not its own name";
    // The chips exist from the start but stay hidden until a kind of calculation is chosen.
    EXPECT_FALSE(test::element(d, "rechnen_quelle_Preis")->isVisible());
    auto* name_ = test::element<QLineEdit>(d, "feld_name");
    // The name edit starts with the suggested name; without clearing, the typed text would be
    // added to it. The blanks around "Gesamt" are dropped on OK.
    name_->clear();
    tippen(name_, "  Gesamt ");
    auto* rechnen = test::element<QComboBox>(d, "feld_rechnen");
    // Chosen by the stored key, so the test depends neither on the label nor on the order of the
    // entries.
    rechnen->setCurrentIndex(rechnen->findData("SUM"));
    EXPECT_TRUE(test::element(d, "rechnen_quelle_Preis")->isVisible());
    // Ticked in the other order; the chips' order decides.
    test::element<QPushButton>(d, "rechnen_quelle_Menge")->click();
    test::element<QPushButton>(d, "rechnen_quelle_Preis")->click();
    test::element<QCheckBox>(d, "feld_pflicht")->click();
    test::element<QPushButton>(d, "feld_ok")->click();
    const auto r = warteAuf(antwort);
    // The answer can be empty, and its field can be null, so both are checked before the members
    // are read.
    ASSERT_TRUE(r && r->feld && !r->loeschen);
    EXPECT_EQ(r->feld->name, "Gesamt");
    ASSERT_TRUE(r->feld->berechnung);
    EXPECT_EQ(*r->feld->berechnung, (Berechnung{"SUM", {"Preis", "Menge"}}));
    EXPECT_TRUE(r->feld->pflicht);

    // Reopened: an empty name keeps the old one; "Summe" without chips and
    // a stale source drop the calculation.
    const auto alt = r->feld->kopie({.berechnung = Berechnung{"SUM", {"Weg"}}});
    antwort = formular_dialoge::feldEigenschaften(nullptr, alt, {"Preis", "Gesamt"}, false);
    d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Textfeld");
    test::element<QLineEdit>(d, "feld_name")->clear();
    test::element<QPushButton>(d, "feld_ok")->click();
    const auto r2 = warteAuf(antwort);
    ASSERT_TRUE(r2 && r2->feld);
    EXPECT_EQ(r2->feld->name, "Gesamt");
    EXPECT_FALSE(r2->feld->berechnung);

    antwort = formular_dialoge::feldEigenschaften(nullptr, alt, {}, false);
    d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QWidget*>("feld_rechnen"), nullptr) << "no other fields, no calculation";
    test::element<QPushButton>(d, "feld_loeschen")->click();
    const auto r3 = warteAuf(antwort);
    ASSERT_TRUE(r3);
    EXPECT_TRUE(r3->loeschen);
    // On deletion the answer carries no field, so a caller has to look at loeschen before it uses
    // feld.
    EXPECT_FALSE(r3->feld);
}

// The dialog builds its rows by field type. Each case checks one type's own row, and two check
// that a row of another type is absent.
TEST_F(FormularDialoge, EigenschaftenJeTyp) {
    // Menu entries: trimmed, blank lines dropped.
    auto antwort = formular_dialoge::feldEigenschaften(
        nullptr, formular::neuesFeld(FeldTyp::menue, "Menü1", {}), {}, true);
    QDialog* d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QWidget*>("feld_export"), nullptr);
    // The input has an empty line and blanks around "Zwei"; two clean entries come out, in the
    // order typed.
    test::element<QPlainTextEdit>(d, "feld_optionen")->setPlainText("Eins\n\n  Zwei  ");
    test::element<QPushButton>(d, "feld_ok")->click();
    EXPECT_EQ(warteAuf(antwort)->feld->optionen, (QStringList{"Eins", "Zwei"}));

    // Radio button: the group label and the export value.
    antwort = formular_dialoge::feldEigenschaften(
        nullptr, formular::neuesFeld(FeldTyp::optionsfeld, "Optionsgruppe1", {}, "Option1"), {}, true);
    d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d);
    // The export value is trimmed like the name and the menu entries.
    test::element<QLineEdit>(d, "feld_export")->setText(" Ja ");
    test::element<QPushButton>(d, "feld_ok")->click();
    EXPECT_EQ(warteAuf(antwort)->feld->exportwert, "Ja");

    // Push button: the address survives switching the action back and forth.
    antwort = formular_dialoge::feldEigenschaften(
        nullptr, feld({.aktion = "url:https://example.org", .name = "Knopf", .typ = FeldTyp::schaltflaeche}), {},
        false);
    d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QWidget*>("feld_pflicht"), nullptr);
    auto* aktion = test::element<QComboBox>(d, "feld_aktion");
    // The stored action is one string, "url:" followed by the address. The dialog splits it into
    // the choice in the list and the text in the edit.
    EXPECT_EQ(aktion->currentText(), "Webseite öffnen");
    EXPECT_EQ(test::element<QLineEdit>(d, "feld_url")->text(), "https://example.org");
    // Another action only hides the address edit and keeps its text, so after switching back OK
    // can put prefix and address together again.
    aktion->setCurrentIndex(aktion->findData("drucken"));
    EXPECT_FALSE(test::element(d, "feld_url")->isVisible());
    aktion->setCurrentIndex(aktion->findData("url"));
    test::element<QLineEdit>(d, "feld_beschriftung")->setText(" Los ");
    test::element<QPushButton>(d, "feld_ok")->click();
    const auto knopf = warteAuf(antwort)->feld;
    EXPECT_EQ(knopf->aktion, "url:https://example.org");
    EXPECT_EQ(knopf->beschriftung, "Los");
}

// The prompt has a different form for each type: a calendar, radio buttons, a line edit or a text
// box. An answer with a string, even an empty one, is a new value; none means that nothing was
// entered.
TEST_F(FormularDialoge, WertErfragen) {
    struct Datum {
        QString text;
        std::optional<QDate> erwartet;
    };
    // Days and months that are too large roll over: February 2024 has 29 days, so the 31st becomes
    // 2 March, and month 13 becomes January of the next year. Names of months and years of two
    // digits give no date.
    for (const Datum& f : QList<Datum>{{"7.3.2025", QDate(2025, 3, 7)},
                                       {" 31.02.2024 ", QDate(2024, 3, 2)},
                                       {"1.13.2024", QDate(2025, 1, 1)},
                                       {"März 2025", std::nullopt},
                                       {"07.03.25", std::nullopt}})
        EXPECT_EQ(formular_dialoge::_datumLesen(f.text), f.erwartet) << f.text.toStdString();

    // The prompt needs a parent that is shown; the last case below hides this window to check
    // that.
    QWidget fenster;
    fenster.show();
    auto antwort = formular_dialoge::feldWertErfragen(
        &fenster, feld({.name = "Tag", .typ = FeldTyp::datum, .wert = "7.3.2025"}));
    QDialog* d = test::offenerDialog("feld_wert_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QCalendarWidget>(d, "feld_datum")->selectedDate(), QDate(2025, 3, 7));
    test::element<QPushButton>(d, "feld_datum_ok")->click();
    // The value was read as "7.3.2025" but comes back with two digits for day and month, so
    // confirming without a change still alters the text.
    EXPECT_EQ(warteAuf(antwort), std::optional<QString>("07.03.2025"));

    antwort = formular_dialoge::feldWertErfragen(
        &fenster, feld({.name = "Wahl", .typ = FeldTyp::menue, .wert = "B", .optionen = {"A", "B"}}));
    d = test::offenerDialog("feld_wert_dialog");
    ASSERT_TRUE(d);
    // The buttons are numbered by the entry's place in optionen, and the one equal to the current
    // value is ticked.
    EXPECT_FALSE(test::element<QRadioButton>(d, "option_0")->isChecked());
    EXPECT_TRUE(test::element<QRadioButton>(d, "option_1")->isChecked());
    test::element<QPushButton>(d, "option_leeren")->click();
    // Clearing returns an empty string, not none, so the caller can tell an emptied field from a
    // cancelled prompt.
    EXPECT_EQ(warteAuf(antwort), std::optional<QString>(""));

    // Single line: Enter returns the text as typed.
    antwort = formular_dialoge::feldWertErfragen(&fenster, feld({.name = "Name", .typ = FeldTyp::text}));
    d = test::offenerDialog("feld_wert_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Name");
    // Unlike the properties dialog, the prompt keeps the blanks, as they belong to the value the
    // user wants in the field.
    tippen(test::element(d, "feld_wert"), " Anna ");
    QTest::keyClick(test::element(d, "feld_wert"), Qt::Key_Return);
    EXPECT_EQ(warteAuf(antwort), std::optional<QString>(" Anna "));

    // Multi-line: Enter breaks the line; only "OK" returns.
    antwort = formular_dialoge::feldWertErfragen(
        &fenster, feld({.name = "Notiz", .typ = FeldTyp::text, .mehrzeilig = true}));
    d = test::offenerDialog("feld_wert_dialog");
    ASSERT_TRUE(d);
    auto* text = test::element<QPlainTextEdit>(d, "feld_wert");
    tippen(text, "eins");
    QTest::keyClick(text, Qt::Key_Return);
    tippen(text, "zwei");
    // The future is still open, so Enter did not close the prompt.
    EXPECT_FALSE(antwort.isFinished());
    test::element<QPushButton>(d, "feld_wert_ok")->click();
    EXPECT_EQ(warteAuf(antwort), std::optional<QString>("eins\nzwei"));

    // A caller that is no longer shown gets none at once.
    fenster.hide();
    // The window is hidden but still exists, so the pointer stays valid; the answer comes without
    // a dialog to work.
    EXPECT_EQ(warteAuf(formular_dialoge::feldWertErfragen(&fenster, feld({.name = "x"}))), std::nullopt);
}

TEST_F(FormularDialoge, BarcodeFeld) {
    const auto neu = formular::neuesFeld(FeldTyp::barcode, "Barcode1", {});
    // The last argument names the fields the code can draw its content from. Each gets a check box
    // of its own below "Alle Felder".
    auto antwort = formular_dialoge::barcodeFeldDialog(nullptr, neu, {"Name", "Ort"});
    QDialog* d = test::offenerDialog("barcode_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QComboBox>(d, "barcode_art")->currentText(), "QR");
    // The hint and the field choice belong to an empty content. As soon as a content is typed,
    // both disappear, as the checks further down show.
    EXPECT_TRUE(test::element(d, "barcode_hinweis")->isVisible());
    EXPECT_TRUE(test::element<QCheckBox>(d, "barcode_alle")->isChecked());
    EXPECT_FALSE(test::element(d, "barcode_feld_Name")->isVisible());
    // Unticking "Alle Felder" shows the fields; choosing Ort.
    test::element<QCheckBox>(d, "barcode_alle")->click();
    EXPECT_TRUE(test::element(d, "barcode_feld_Name")->isVisible());
    test::element<QCheckBox>(d, "barcode_feld_Ort")->click();

    // "Größe" in Code 128 keeps the dialog open with the error; QR clears it.
    auto* inhalt = test::element<QPlainTextEdit>(d, "barcode_inhalt");
    inhalt->setFocus();
    inhalt->insertPlainText(QStringLiteral("Größe"));
    EXPECT_FALSE(test::element(d, "barcode_hinweis")->isVisible());
    EXPECT_FALSE(test::element(d, "barcode_alle")->isVisible());
    auto* art = test::element<QComboBox>(d, "barcode_art");
    // Choosing a kind does not check the content yet; that happens on OK. The umlaut and the ß are
    // outside the characters Code 128 can hold.
    art->setCurrentIndex(art->findData("code128"));
    test::element<QPushButton>(d, "barcode_ok")->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(test::element<QLabel>(d, "barcode_fehler")->text(),
              "Dieser Inhalt passt nicht in Code 128 (keine Umlaute, nur einfache Zeichen)");
    EXPECT_FALSE(antwort.isFinished());
    art->setCurrentIndex(art->findData("qr"));
    // Changing the kind removes the old message at once, before the next OK, since it spoke about
    // the other kind.
    EXPECT_TRUE(test::element<QLabel>(d, "barcode_fehler")->text().isEmpty());
    test::element<QPushButton>(d, "barcode_ok")->click();
    const auto r = warteAuf(antwort);
    // Two levels: the outer answer is none after cancelling, and the field pointer inside could be
    // null.
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->beschriftung, "qr");
    EXPECT_EQ((*r)->aktion, "Größe");
    // The choice of "Ort" was hidden while a content was typed, yet it is stored along with it.
    EXPECT_EQ((*r)->optionen, QStringList{"Ort"}) << "sources as chosen before";

    // QR and DataMatrix refuse only a content too long for their largest
    // symbol, and say so in their own name.
    auto langeAntwort = formular_dialoge::barcodeFeldDialog(nullptr, neu, {});
    d = test::offenerDialog("barcode_dialog");
    ASSERT_TRUE(d);
    // 5000 small letters exceed both kinds: the largest QR symbol holds 2953 bytes, and DataMatrix
    // holds fewer.
    test::element<QPlainTextEdit>(d, "barcode_inhalt")->setPlainText(QString(5000, u'a'));
    auto* langArt = test::element<QComboBox>(d, "barcode_art");
    for (const auto& [name, text] : {std::pair{"qr", "Dieser Inhalt ist zu lang für einen QR-Code"},
                                     std::pair{"dataMatrix", "Dieser Inhalt ist zu lang für einen DataMatrix-Code"}}) {
        // The same open dialog is used for both kinds, so the second round also shows that a new
        // message replaces the first.
        langArt->setCurrentIndex(langArt->findData(QString::fromLatin1(name)));
        test::element<QPushButton>(d, "barcode_ok")->click();
        EXPECT_TRUE(d->isVisible()) << name;
        EXPECT_EQ(test::element<QLabel>(d, "barcode_fehler")->text(), QString::fromUtf8(text));
    }
    // Cancelling ends the future with none, so the caller can keep its field as it was.
    d->reject();
    EXPECT_EQ(warteAuf(langeAntwort), std::nullopt);

    // Only blanks count as no content; no field ticked stores an empty list.
    antwort = formular_dialoge::barcodeFeldDialog(nullptr, *r, {"Name", "Ort"});
    d = test::offenerDialog("barcode_dialog");
    ASSERT_TRUE(d);
    test::element<QPlainTextEdit>(d, "barcode_inhalt")->setPlainText("   ");
    // "Ort" is already ticked from the stored field, so this click takes the tick away.
    test::element<QCheckBox>(d, "barcode_feld_Ort")->click();
    test::element<QPushButton>(d, "barcode_ok")->click();
    const auto r2 = warteAuf(antwort);
    ASSERT_TRUE(r2 && *r2);
    EXPECT_EQ((*r2)->aktion, "");
    EXPECT_TRUE((*r2)->optionen.isEmpty());
}

TEST_F(FormularDialoge, CodeUndTabReihenfolge) {
    // The second argument is the content shown at the start. Blanks count as empty, so OK leaves
    // the dialog open and the same dialog can be used on.
    auto antwort = schuetzen_dialoge::codeDialog(nullptr, "  ");
    QDialog* d = test::offenerDialog("code_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "QR-Code oder Barcode einfügen");
    test::element<QPushButton>(d, "code_ok")->click();
    EXPECT_TRUE(d->isVisible()) << "blank content does not close";
    auto* art = test::element<QComboBox>(d, "code_art");
    EXPECT_EQ(art->currentText(), "QR-Code");
    // Picked by position here: the third entry is Code 128, as the answer below confirms.
    art->setCurrentIndex(2);
    test::element<QPlainTextEdit>(d, "code_daten")->setPlainText("  /srv/akten/4711.pdf \n");
    test::element<QPushButton>(d, "code_ok")->click();
    // Blanks and the line break around the content are dropped; otherwise they would become part
    // of the code.
    EXPECT_EQ(warteAuf(antwort), (std::optional<CodeWahl>(CodeWahl{CodeArt::code128, "/srv/akten/4711.pdf"})));

    // None passed in means that no order is set, and the matching button is ticked. None coming
    // back, as after Escape, means cancelled.
    auto tabs = schuetzen_dialoge::tabReihenfolgeDialog(nullptr, std::nullopt);
    d = test::offenerDialog("tabs_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QRadioButton>(d, "tabs_keine")->isChecked());
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(tabs), std::nullopt);
    tabs = schuetzen_dialoge::tabReihenfolgeDialog(nullptr, QStringLiteral("R"));
    d = test::offenerDialog("tabs_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QRadioButton>(d, "tabs_R")->isChecked());
    // A click on a choice closes this dialog at once; there is no OK to press.
    test::element<QRadioButton>(d, "tabs_C")->click();
    EXPECT_EQ(warteAuf(tabs), std::optional<QString>("C"));
}
