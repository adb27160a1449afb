// The properties dialog with its dates, and the dialogs of the page
// analysis: what they show and what they answer.
#include "widgets/analyse_dialoge.h"
#include "widgets/eigenschaften_dialog.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

class AnalyseDialogeTest : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

QStringList texte(QDialog* d) {
    QStringList t;
    for (QLabel* l : d->findChildren<QLabel*>())
        t << l->text();
    return t;
}

}  // namespace

TEST_F(AnalyseDialogeTest, Datum) {
    const std::pair<const char*, const char*> faelle[] = {
        {"D:20230512143005+02'00", "12.05.2023 14:30"},
        {"D:2023", "01.01.2023"},
        {"D:2023051209", "12.05.2023 09:00"},
        {"am D:20231224", "24.12.2023"},
        {"gestern", "gestern"},
        {"", ""},
    };
    for (const auto& [ein, aus] : faelle)
        EXPECT_EQ(dokument_dialoge::datum(QString::fromUtf8(ein)), QString::fromUtf8(aus)) << ein;
    EXPECT_EQ(dokument_dialoge::datum(std::nullopt), "");
}

TEST_F(AnalyseDialogeTest, EigenschaftenUebernehmen) {
    const Metadaten info{{"Title", "Alt"}, {"Creator", ""}, {"Producer", "P"}, {"Author", "A"}};
    QWidget fenster;
    fenster.show();
    auto antwort = dokument_dialoge::eigenschaftenDialog(&fenster, info, {{"Datei", "/tmp/a.pdf"}});
    QDialog* d = test::offenerDialog(QStringLiteral("eigenschaften_dialog"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Dokumenteigenschaften");
    // The caller's rows, then the file's own facts that exist; an empty
    // creator is shown as it is, and the dates are missing.
    const QStringList t = texte(d);
    EXPECT_TRUE(t.contains("/tmp/a.pdf"));
    EXPECT_TRUE(t.contains("PDF-Erzeuger"));
    EXPECT_FALSE(t.contains("Erstellt am"));
    test::element<QLineEdit>(d, "eigenschaft_Title")->clear();
    test::element<QLineEdit>(d, "eigenschaft_Keywords")->setText("  a, b  ");
    test::element<QPushButton>(d, "eigenschaften_ok")->click();
    EXPECT_EQ(warteAuf(antwort), (std::optional<Metadaten>(Metadaten{{"Producer", "P"}, {"Author", "A"}, {"Keywords", "a, b"}})));
}

// A tab or line break in the file name or the title is shown, not obeyed:
// escaped in the facts, as spaces in the field; left unedited, the title is
// kept as stored.
TEST_F(AnalyseDialogeTest, EigenschaftenZeigenSteuerzeichenEinzeilig) {
    const Metadaten info{{"Title", "Jahres\nbericht\t2026"}};
    QWidget fenster;
    fenster.show();
    auto antwort = dokument_dialoge::eigenschaftenDialog(&fenster, info, {{"Datei", "/tmp/Plan\tA\n.pdf"}});
    QDialog* d = test::offenerDialog(QStringLiteral("eigenschaften_dialog"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(texte(d).contains("/tmp/Plan\\tA\\n.pdf")) << texte(d).join(" | ").toStdString();
    EXPECT_EQ(test::element<QLineEdit>(d, "eigenschaft_Title")->text(), "Jahres bericht 2026");
    test::element<QPushButton>(d, "eigenschaften_ok")->click();
    EXPECT_EQ(warteAuf(antwort), (std::optional<Metadaten>(info)));
}

// A file's information may be megabytes long: the facts show its start
// (laying out all of it in a wrapping label froze the window for many
// seconds), the title field its start too, and left unedited both are kept
// whole.
TEST_F(AnalyseDialogeTest, EigenschaftenZeigenLangeAngabenGekuerzt) {
    const Metadaten info{{"Title", QString(200'000, u'T')}, {"Creator", QString(200'000, u'C')}};
    QWidget fenster;
    fenster.show();
    auto antwort = dokument_dialoge::eigenschaftenDialog(&fenster, info, {});
    QDialog* d = test::offenerDialog(QStringLiteral("eigenschaften_dialog"));
    ASSERT_TRUE(d);
    const QStringList gezeigt = texte(d);
    qsizetype laengste = 0;
    for (const QString& t : gezeigt)
        laengste = std::max(laengste, t.size());
    EXPECT_LE(laengste, 1000);
    EXPECT_TRUE(std::any_of(gezeigt.cbegin(), gezeigt.cend(), [](const QString& t) {
        return t.startsWith(u"CCCC") && t.endsWith(u'…');
    }));
    EXPECT_LE(test::element<QLineEdit>(d, "eigenschaft_Title")->text().size(), 32767);
    test::element<QPushButton>(d, "eigenschaften_ok")->click();
    EXPECT_EQ(warteAuf(antwort), (std::optional<Metadaten>(info)));
}

TEST_F(AnalyseDialogeTest, DoppelteSeiten) {
    const SeitenGruppen gruppen{{1, 4, 8}, {2, 3}};
    EXPECT_EQ(analyse_dialoge::wiederholungen(gruppen), 3);
    EXPECT_EQ(analyse_dialoge::gruppenZeile(gruppen[0]), "Seite 5, 9 wie Seite 2");
    QWidget fenster;
    fenster.show();
    for (const char* knopf : {"doppelt_markieren", "doppelt_loeschen", "doppelt_abbrechen"}) {
        auto antwort = analyse_dialoge::doppelteSeitenDialog(&fenster, gruppen);
        QDialog* d = test::offenerDialog(QStringLiteral("doppelt_dialog"));
        ASSERT_TRUE(d);
        EXPECT_TRUE(texte(d).join("\n").contains("3 Seiten kommen mehrfach vor."));
        test::element<QPushButton>(d, knopf)->click();
        const std::optional<QString> wahl = warteAuf(antwort);
        EXPECT_EQ(wahl.value_or("(keine)"), QString(knopf) == "doppelt_markieren"  ? "markieren"
                                            : QString(knopf) == "doppelt_loeschen" ? "loeschen"
                                                                                    : "(keine)");
    }
    // One repeat in the singular.
    auto antwort = analyse_dialoge::doppelteSeitenDialog(&fenster, {{0, 3}});
    QDialog* d = test::offenerDialog(QStringLiteral("doppelt_dialog"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(texte(d).join("\n").contains("1 Seite kommt mehrfach vor. Die erste bleibt, die Wiederholung lässt "
                                             "sich markieren oder löschen."))
        << texte(d).join("\n").toStdString();
    test::element<QPushButton>(d, "doppelt_abbrechen")->click();
    warteAuf(antwort);
}

TEST_F(AnalyseDialogeTest, WoerterZaehlen) {
    QWidget fenster;
    fenster.show();
    for (const int woerter : {0, 7}) {
        // A document of one page counts it in the singular.
        const int seiten = woerter == 0 ? 1 : 5;
        auto fertig = analyse_dialoge::woerterZaehlenDialog(&fenster, {woerter, 40, 33, 4}, {2, 9, 8, 1}, 3, seiten);
        QDialog* d = test::offenerDialog(QStringLiteral("woerter_dialog"));
        ASSERT_TRUE(d);
        const QStringList t = texte(d);
        EXPECT_TRUE(t.contains("Seite 3"));
        EXPECT_TRUE(t.contains(seiten == 1 ? "Dokument (1 Seite)" : "Dokument (5 Seiten)"));
        EXPECT_TRUE(t.contains("33"));
        EXPECT_EQ(t.contains("Kein Text gefunden. Bei Scans erst die Texterkennung laufen lassen."), woerter == 0);
        test::element<QPushButton>(d, "woerter_schliessen")->click();
        warteAuf(fertig);
    }
}
