// The table dialog and the dialogs of grey, recolouring and fonts, driven
// by their keys.

#include "widgets/gestalten_dialoge.h"
#include "widgets/tabellen_dialog.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "l10n/sprache.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QScrollArea>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Opens the table, greyscale, recolouring and font dialogs, works their controls by object name
// and compares the value each answer delivers. A test keeps the pending answer, fetches the
// window, presses the buttons and then waits; a rejected dialog delivers an empty optional. German
// is set because button texts and decimal commas are compared. The clipboard is cleared
// afterwards, as it is shared beyond a single test and would hand its text to the next one. The
// last test calls the page-list helper directly, without a window.
class GestaltenDialoge : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        Sprache::setzeGewaehlt(std::nullopt);
    }
};

QString zahl(QDialog* d, const char* schluessel) { return test::element<QLabel>(d, schluessel)->text(); }
QPushButton* knopf(QDialog* d, const QString& schluessel) { return test::element<QPushButton>(d, schluessel); }

}  // namespace

TEST_F(GestaltenDialoge, TabelleZaehlerGrenzenUndZellenDieVerschwinden) {
    auto antwort = tabellen_dialog::tabellenDialog(nullptr);
    QDialog* d = test::offenerDialog("tabellen_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(std::tuple(zahl(d, "tabelle_zeilen"), zahl(d, "tabelle_spalten")), std::tuple(QString("4"), QString("3")));
    // Cells are named by row and column from zero, so a table of 4 × 3 ends at zelle_3_2 and has
    // no zelle_4_0.
    EXPECT_TRUE(d->findChild<QLineEdit*>("zelle_3_2"));
    EXPECT_FALSE(d->findChild<QLineEdit*>("zelle_4_0"));
    EXPECT_EQ(test::element<QComboBox>(d, "tabelle_linie")->itemText(0), "Linie 0,25 pt");
    EXPECT_EQ(test::element<QComboBox>(d, "tabelle_linie")->itemText(3), "Linie 1,0 pt");
    EXPECT_TRUE(test::element<QLineEdit>(d, "zelle_0_0")->font().bold()) << "header row";

    // A column removed and added again comes back empty; the others keep
    // their text.
    test::element<QLineEdit>(d, "zelle_0_1")->setText("bleibt");
    test::element<QLineEdit>(d, "zelle_0_2")->setText("weg");
    // Minus takes the last column together with its text; "weg" is lost while "bleibt" one column
    // before it stays.
    knopf(d, "tabelle_spalten_minus")->click();
    EXPECT_FALSE(d->findChild<QLineEdit*>("zelle_0_2"));
    knopf(d, "tabelle_spalten_plus")->click();
    EXPECT_EQ(test::element<QLineEdit>(d, "zelle_0_2")->text(), "");
    EXPECT_EQ(test::element<QLineEdit>(d, "zelle_0_1")->text(), "bleibt");

    // Three clicks take 4 rows down to 1, the lower limit, where the button goes off.
    for (int i = 0; i < 3; ++i)
        knopf(d, "tabelle_zeilen_minus")->click();
    EXPECT_EQ(zahl(d, "tabelle_zeilen"), "1");
    EXPECT_FALSE(knopf(d, "tabelle_zeilen_minus")->isEnabled());
    // 3 columns and 9 more make 12, the upper limit for columns.
    for (int i = 0; i < 9; ++i)
        knopf(d, "tabelle_spalten_plus")->click();
    EXPECT_EQ(zahl(d, "tabelle_spalten"), "12");
    EXPECT_FALSE(knopf(d, "tabelle_spalten_plus")->isEnabled());
    // 1 row and 39 more make 40, the upper limit for rows.
    for (int i = 0; i < 39; ++i)
        knopf(d, "tabelle_zeilen_plus")->click();
    EXPECT_FALSE(knopf(d, "tabelle_zeilen_plus")->isEnabled());

    // The header row is on at the start, so this click turns it off.
    knopf(d, "tabelle_kopf")->click();
    test::element<QComboBox>(d, "tabelle_linie")->setCurrentIndex(4);
    knopf(d, "tabelle_ok")->click();
    const std::optional<TabellenVorlage> v = warteAuf(antwort);
    ASSERT_TRUE(v);
    // Empty rows are delivered too: the size is that of the counters, not of the filled part.
    // "bleibt" has come through the shrinking to one row and the growth afterwards.
    EXPECT_EQ(v->zellen.size(), 40);
    EXPECT_EQ(v->spalten(), 12);
    EXPECT_EQ(v->zellen[0][1], "bleibt");
    EXPECT_FALSE(v->kopfzeile);
    // The choice at index 4 is delivered as its width in points, not as the index.
    EXPECT_EQ(v->linienBreite, 1.5);
    // Both colours are filled in even though the header row is off.
    EXPECT_EQ(std::tuple(v->linienFarbe, v->kopfFarbe), std::tuple(0xFF000000u, 0xFFE0E0E0u));
}

TEST_F(GestaltenDialoge, TabelleAusDerZwischenablage) {
    auto antwort = tabellen_dialog::tabellenDialog(nullptr);
    QDialog* d = test::offenerDialog("tabellen_dialog");
    ASSERT_TRUE(d);
    // Blank text changes nothing.
    QGuiApplication::clipboard()->setText(" \n\n");
    knopf(d, "tabelle_einfuegen")->click();
    EXPECT_EQ(std::tuple(zahl(d, "tabelle_zeilen"), zahl(d, "tabelle_spalten")), std::tuple(QString("4"), QString("3")));

    // 50 lines of 15 cells: the first 40 × 12 arrive.
    QStringList zeilen;
    // Tabs part the cells and line breaks the rows. Cell texts carry their own position, so
    // "z39s11" in the last field shows that the surplus was cut at the end and nothing was
    // shifted.
    for (int r = 0; r < 50; ++r) {
        QStringList zellen;
        for (int c = 0; c < 15; ++c)
            zellen << QStringLiteral("z%1s%2").arg(r).arg(c);
        zeilen << zellen.join('\t');
    }
    QGuiApplication::clipboard()->setText(zeilen.join('\n'));
    knopf(d, "tabelle_einfuegen")->click();
    EXPECT_EQ(std::tuple(zahl(d, "tabelle_zeilen"), zahl(d, "tabelle_spalten")), std::tuple(QString("40"), QString("12")));
    EXPECT_EQ(test::element<QLineEdit>(d, "zelle_39_11")->text(), "z39s11");

    // A paste sets the size as well as the text: a single word shrinks the table from 40 × 12 to 1
    // × 1, and no earlier cell is left in the result.
    QGuiApplication::clipboard()->setText("allein");
    knopf(d, "tabelle_einfuegen")->click();
    EXPECT_EQ(std::tuple(zahl(d, "tabelle_zeilen"), zahl(d, "tabelle_spalten")), std::tuple(QString("1"), QString("1")));
    knopf(d, "tabelle_ok")->click();
    EXPECT_EQ(warteAuf(antwort)->zellen, (QList<QStringList>{{"allein"}}));
}

TEST_F(GestaltenDialoge, FarbenUndGrauSagenWelcheSeiten) {
    // The flag decides the button text: true names the marked pages, and false, as in the
    // recolouring dialog below, names all pages.
    auto grau = gestalten_dialoge::graustufenDialog(nullptr, true);
    QDialog* d = test::offenerDialog("grau_frage");
    ASSERT_TRUE(d);
    EXPECT_EQ(knopf(d, "grau_ok")->text(), "Markierte Seiten umwandeln");
    test::element<QCheckBox>(d, "grau_kommentare")->setChecked(false);
    knopf(d, "grau_ok")->click();
    // The answer is the state of the comments box. An optional holding false is an accepted
    // dialog, which differs from the empty one a cancel gives.
    EXPECT_EQ(warteAuf(grau), std::optional(false));

    auto farben = gestalten_dialoge::einfaerbenDialog(nullptr, false);
    d = test::offenerDialog("einfaerben_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(knopf(d, "einfaerben_ok")->text(), "Alle Seiten einfärben");
    EXPECT_TRUE(test::element<QRadioButton>(d, "einfaerben_0")->isChecked());
    EXPECT_EQ(test::element<QRadioButton>(d, "einfaerben_3")->text(), "Schwarz auf Sepia");
    test::element<QRadioButton>(d, "einfaerben_3")->click();
    test::element<QCheckBox>(d, "einfaerben_bilder")->setChecked(true);
    knopf(d, "einfaerben_ok")->click();
    // The 3 is the number in the name of the chosen radio button.
    EXPECT_EQ(warteAuf(farben), (std::optional(EinfaerbenWahl{3, true, false})));
}

TEST_F(GestaltenDialoge, SchriftenErsetzenErstMitZiel) {
    // An entry holds the name, whether the font is embedded, its number of text objects and its
    // pages. Arial is the embedded one here, which matters for the embed button below.
    const QList<SchriftEintrag> schriften = {{"Arial", true, 3, {1, 2, 3, 5}}, {"Foo", false, 1, {2}}, {"Bar", false, 2, {1}}};
    auto antwort = gestalten_dialoge::schriftenDialog(nullptr, schriften);
    QDialog* d = test::offenerDialog("schriften_dialog");
    ASSERT_TRUE(d);
    // Three fonts show without scrolling.
    auto* flaeche = d->findChild<QScrollArea*>();
    ASSERT_TRUE(flaeche);
    // Bar is the last row, so if its lower edge lies within the viewport, the rows above it do
    // too.
    EXPECT_GE(flaeche->viewport()->height(),
              test::element<QComboBox>(d, "schrift_Bar")->parentWidget()->geometry().bottom());
    QPushButton* ok = knopf(d, "schriften_ok");
    EXPECT_FALSE(ok->isEnabled());
    auto* arial = test::element<QComboBox>(d, "schrift_Arial");
    EXPECT_EQ(arial->count(), 9);
    EXPECT_EQ(arial->currentText(), "unverändert");
    // Index 0 stands for no change, so any later index is a choice and turns the ok button on.
    arial->setCurrentIndex(6);
    EXPECT_TRUE(ok->isEnabled());
    arial->setCurrentIndex(0);
    EXPECT_FALSE(ok->isEnabled()) << "\"unverändert\" takes the only choice back";
    bool gefunden = false;
    // The row's label has no name of its own to look up, so the labels are searched for the full
    // text. Pages 1, 2, 3 and 5 are shortened to "1-3, 5".
    for (QLabel* l : d->findChildren<QLabel*>())
        gefunden = gefunden || l->text() == "Arial\neingebettet · 3 Textobjekte · Seiten 1-3, 5";
    EXPECT_TRUE(gefunden);

    // The embed button overrides this choice: Bar and Foo, the two fonts not embedded, both end up
    // with "eigene". Arial is embedded and unchanged, so it is missing from the map.
    test::element<QComboBox>(d, "schrift_Bar")->setCurrentIndex(2);
    knopf(d, "schriften_einbetten")->click();
    ok->click();
    EXPECT_EQ(warteAuf(antwort), (std::optional(QMap<QString, QString>{{"Foo", "eigene"}, {"Bar", "eigene"}})));

    // Everything embedded: no button for it.
    antwort = gestalten_dialoge::schriftenDialog(nullptr, {schriften[0]});
    d = test::offenerDialog("schriften_dialog");
    EXPECT_FALSE(d->findChild<QPushButton*>("schriften_einbetten"));
    d->reject();
    EXPECT_EQ(warteAuf(antwort), std::nullopt);
}

TEST_F(GestaltenDialoge, SeitenKurz) {
    // Neighbouring pages join into a range, even just two of them, as in "7-8". Six separate
    // pieces are written out; a seventh is replaced by the ellipsis.
    const struct {
        QList<int> seiten;
        QString text;
    } faelle[] = {
        {{}, ""},
        {{4}, "4"},
        {{1, 2, 3, 5, 7, 8}, "1-3, 5, 7-8"},
        {{1, 3, 5, 7, 9, 11}, "1, 3, 5, 7, 9, 11"},
        {{1, 3, 5, 7, 9, 11, 13}, "1, 3, 5, 7, 9, 11 …"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(gestalten_dialoge::seitenKurz(f.seiten), f.text);
}
