// Batch signing as the user meets it: the options dialog's presets, and the
// flow from the picked files to the summary, as copies and over the
// originals.

#include "widgets/sammel_dialog.h"

#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// The tests compare German titles and labels, so the language is fixed before each one. The choice
// is static state that outlives a test, which is why TearDown sets it back to none.
class SammelDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

TEST_F(SammelDialogTest, VorgabenJeVorlagenseiteUndPfad) {
    struct Fall {
        int seite;
        bool mitPfad;
        const char* gewaehlt;
        const char* endung;
    };
    // Pages are counted from 0 in the code and from 1 on the label: page 4 must read (5). Page 0
    // preselects the first page, page 4 the same page number.
    for (const Fall& f : {Fall{0, true, "sammel_ersteSeite", "(1)"}, Fall{4, false, "sammel_gleicheNummer", "(5)"}}) {
        SCOPED_TRACE(f.seite);
        // The call returns a future while the dialog is open, so the test can inspect and click
        // the widgets before it waits for the answer.
        auto antwort = SammelDialog::fragen(nullptr, 3, f.seite, f.mitPfad);
        QDialog* d = test::offenerDialog(QStringLiteral("sammel_dialog"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Auf 3 PDFs übertragen");
        EXPECT_TRUE(test::element<QRadioButton>(d, QString::fromLatin1(f.gewaehlt))->isChecked());
        EXPECT_TRUE(test::element<QRadioButton>(d, QStringLiteral("sammel_gleicheNummer"))->text().endsWith(f.endung));
        // Looked up with findChild because null is a valid result here: without a path the
        // overwrite box must not exist at all.
        EXPECT_EQ(bool(d->findChild<QCheckBox*>(QStringLiteral("sammel_ueberschreiben"))), f.mitPfad);
        EXPECT_FALSE(test::element<QCheckBox>(d, QStringLiteral("sammel_abflachen"))->isChecked());
        // Started without touching an option, so the answer shows the presets themselves.
        test::element<QPushButton>(d, QStringLiteral("sammel_start"))->click();
        const std::optional<SammelAntwort> a = warteAuf(antwort);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->abflachen);
        EXPECT_FALSE(a->ueberschreiben);
        EXPECT_EQ(a->wo, f.seite == 0 ? SammelSeite::ersteSeite : SammelSeite::gleicheNummer);
    }
}

TEST_F(SammelDialogTest, AblaufAlsKopienUndUeberDieOriginale) {
    const QByteArray a4 = test::pdfMitSeiten({"A4"}, 595, 842);
    const QByteArray letter = test::pdfMitSeiten({"Letter"}, 612, 792);
    // qpdf takes the user password, the owner password and the key length in this order. With a
    // user password set, the file cannot be opened without one, which makes it the file that the
    // batch has to skip.
    const QByteArray geschuetzt = test::qpdfUmschreiben(a4, {"--encrypt", "nutzer", "eigner", "256", "--"});
    const AnmerkungPtr u = Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                                           .punkte = {{400, 100}, {560, 100}, {560, 50}, {400, 50}},
                                           .striche = {{{0.1, 0.5}, {0.9, 0.5}}},
                                           .farbe = 0xFF12304A,
                                           .breite = 1});
    // The template has the size of the A4 file, while the Letter file differs from it, so the
    // batch meets both a matching and a different page size.
    const SammelVorlage vorlage{.anmerkungen = {u}, .breite = 595, .hoehe = 842, .seite = 0};
    QWidget halter;
    halter.show();

    for (const bool ueberschreiben : {false, true}) {
        SCOPED_TRACE(ueberschreiben);
        // New folders and files for each pass, because the overwriting pass changes its input.
        QTemporaryDir ordner, ziel;
        const QString pa4 = test::dateiSchreiben(ordner.path(), "a4.pdf", a4);
        const QString pl = test::dateiSchreiben(ordner.path(), "Brief.pdf", letter);
        const QString pg = test::dateiSchreiben(ordner.path(), "geheim.pdf", geschuetzt);
        test::WaehlerAttrappe waehler;
        // The picker's answers are queued before the flow starts, as it asks for them on its own.
        // The folder answer serves the copying pass; the overwriting pass must not ask for it.
        waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(pa4), test::gewaehlt(pl), test::gewaehlt(pg)};
        waehler.ordnerAntworten << ziel.path();

        auto lauf = sammel_dialog::sammelUnterschriftStarten(&halter, vorlage);
        QDialog* d = test::offenerDialog(QStringLiteral("sammel_dialog"));
        ASSERT_TRUE(d);
        if (ueberschreiben)
            test::element<QCheckBox>(d, QStringLiteral("sammel_ueberschreiben"))->click();
        test::element<QPushButton>(d, QStringLiteral("sammel_start"))->click();
        QDialog* fertig = test::offenerDialog(QStringLiteral("sammel_fertig"));
        ASSERT_TRUE(fertig);
        const QStringList zeilen = test::element<QLabel>(fertig, QStringLiteral("sammel_fertig_text"))->text().split(u'\n');
        ASSERT_GE(zeilen.size(), 4);
        // The protected file is counted and listed but does not stop the batch: the other two are
        // still signed.
        EXPECT_EQ(zeilen[0], "2 von 3 PDFs unterschrieben.");
        EXPECT_EQ(zeilen.contains("Nicht verarbeitet (z. B. mit Kennwort geschützt):"), true);
        EXPECT_TRUE(zeilen.last().startsWith("• geheim.pdf"));
        if (ueberschreiben) {
            EXPECT_EQ(zeilen[1], "Die Originale wurden überschrieben.");
            // The one request is the choice of the files.
            EXPECT_TRUE(waehler.anfragen.size() == 1);  // no save dialog
            QFile f(pa4);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_NE(f.readAll(), a4);
            QFile g(pg);
            ASSERT_TRUE(g.open(QIODevice::ReadOnly));
            // A file that could not be processed must keep its content byte for byte, even when
            // overwriting was chosen.
            EXPECT_EQ(g.readAll(), geschuetzt);
        } else {
            EXPECT_TRUE(zeilen[1].startsWith("Gespeichert: "));
            // QDir::Name sorts case-sensitively, so Brief comes before a4. Comparing the whole
            // list also proves that nothing was written for geheim.pdf.
            EXPECT_EQ(QDir(ziel.path()).entryList(QDir::Files, QDir::Name),
                      QStringList({"Brief_unterschrieben.pdf", "a4_unterschrieben.pdf"}));
        }
        test::element<QPushButton>(fertig, QStringLiteral("sammel_fertig_ok"))->click();
        warteAuf(lauf);
    }
}
