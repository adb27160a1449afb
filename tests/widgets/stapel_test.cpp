// Batch processing: output names, files that fail without stopping the
// batch, each output stored before the next file is opened, and the whole
// flow from the start page with its folder asked for first.
#include "widgets/stapel.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/datei_dialog_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Runs the batch at two levels. Calls of stapelAusfuehren with PDFs built in memory check the
// rules for single files and the order of the work, while stapelStarten is driven through its
// windows from the choice of files to the closing report. The language is set to German because
// names and messages are compared word for word, and is released again after each test.
class StapelTest : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

TEST_F(StapelTest, AusgabeNamen) {
    struct Fall {
        const char* eingabe;
        StapelAktion aktion;
        const char* ausgabe;
    };
    // Just the last extension is cut, in upper or lower case: "a.pdf.pdf" becomes "a.pdf.docx",
    // and "Scan" without one is used whole. Outputs that stay PDFs get a suffix, which keeps them
    // from taking the input's name; the office files differ by their extension.
    const Fall faelle[] = {
        {"Bericht.PDF", StapelAktion::verkleinern, "Bericht_klein.pdf"},
        {"Scan", StapelAktion::pdfa, "Scan_PDFA.pdf"},
        {"a.pdf.pdf", StapelAktion::word, "a.pdf.docx"},
        {"Liste.pdf", StapelAktion::excel, "Liste.xlsx"},
        {"x.pdf", StapelAktion::seitenzahlen, "x_nummeriert.pdf"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(stapel::ausgabeName(f.eingabe, f.aktion), f.ausgabe) << f.eingabe;
    EXPECT_EQ(stapel::aktionen().size(), 12);
    EXPECT_EQ(stapel::stapelName(StapelAktion::ocr), "Text erkennen (OCR)");
}

TEST_F(StapelTest, JedeAusgabeWirdAbgelegtBevorDieNaechsteDateiOeffnet) {
    const QByteArray zwei = test::pdfMitSeiten({"eins", "zwei"});
    // The arguments are user password, owner password and key length. With a user password the
    // file cannot be opened without it, so it is the one that fails in the middle of the batch.
    const QByteArray geschuetzt =
        test::qpdfUmschreiben(test::pdfMitSeiten({"geheim"}), {"--encrypt", "nutzer", "eigner", "256", "--"});
    const QList<DateiDaten> dateien{{zwei, "a.pdf", {}}, {geschuetzt, "geheim.pdf", {}}, {zwei, "c.PDF", {}}};
    // Progress and storing write into the same list, which makes their order relative to each
    // other visible.
    QStringList ablauf;
    QMap<QString, QByteArray> abgelegt;
    const auto ergebnisse = test::warteAuf(stapel::stapelAusfuehren(
        dateien, StapelAktion::seitenzahlen,
        [&](int nr, int n, const QString& name) { ablauf << QStringLiteral("%1/%2 %3").arg(nr).arg(n).arg(name); },
        {},
        [&](const QByteArray& daten, const QString& name) {
            ablauf << name;
            abgelegt[name] = daten;
            // Storing may take time, so it returns a future; here it is finished at once.
            return QtFuture::makeReadyFuture();
        }));
    // An output's name stands before the progress of the next file. The protected file has its
    // place in the count, 2/3, but no output follows it.
    EXPECT_EQ(ablauf, (QStringList{"1/3 a.pdf", "a_nummeriert.pdf", "2/3 geheim.pdf", "3/3 c.PDF", "c_nummeriert.pdf"}));
    ASSERT_EQ(ergebnisse.size(), 3);
    EXPECT_TRUE(ergebnisse[0].erfolg());
    EXPECT_FALSE(ergebnisse[0].daten) << "stored outputs are not kept";
    EXPECT_FALSE(ergebnisse[1].erfolg());
    // A failed file keeps the name of its input, a successful one carries the name of its output.
    EXPECT_EQ(ergebnisse[1].name, "geheim.pdf");
    EXPECT_EQ(ergebnisse[2].name, "c_nummeriert.pdf");
    for (const QByteArray& pdf : abgelegt) {
        const QStringList texte = test::seitenTexte(pdf);
        ASSERT_EQ(texte.size(), 2);
        // Pages are numbered from 1 while the list starts at 0, so the first page has to read
        // "Seite 1 von 2".
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(texte[i].contains(QStringLiteral("Seite %1 von 2").arg(i + 1))) << texte[i].toStdString();
    }

    // Without storage the bytes come back; a recognition service that is
    // not there fails each file with a message, and the batch goes on.
    const auto ocr = test::warteAuf(stapel::stapelAusfuehren({{zwei, "a.pdf", {}}, {zwei, "b.pdf", {}}},
                                                             StapelAktion::ocr, {}, {}));
    ASSERT_EQ(ocr.size(), 2);
    EXPECT_EQ(ocr[1].fehler.value_or(""), "Die Texterkennung ist noch nicht verfügbar");
    const auto wasser =
        test::warteAuf(stapel::stapelAusfuehren({{zwei, "a.pdf", {}}}, StapelAktion::wasserzeichen, {}, "GEHEIM"));
    // value(0) gives an empty result if the list is empty, so a failed run ends in this assertion
    // instead of reading past the end.
    ASSERT_TRUE(wasser.value(0).daten);
    // The turned text comes out of the page in pieces: its letters count.
    const QString zweite = test::seitenTexte(*wasser[0].daten).value(1);
    // Takes away white space and the page's own word "zwei", so that the watermark's letters
    // remain. Sorted, "GEHEIM" gives "EEGHIM", whatever order the pieces came in.
    QString buchstaben = QString(zweite).remove(QRegularExpression("\\s|zwei"));
    std::sort(buchstaben.begin(), buchstaben.end());
    EXPECT_EQ(buchstaben, "EEGHIM") << zweite.toStdString();
}

// What the file's owner forbids, the batch refuses as the editor does: no
// text of a file that forbids copying goes into an office file, and no
// restricted file becomes an unprotected PDF/A.
TEST_F(StapelTest, BerechtigungenGeltenWieImEditor) {
    const QByteArray seiten = test::pdfMitSeiten({"eins"});
    // The empty user password lets the file open without asking, so what stops the batch is the
    // permission and not the encryption.
    const QByteArray ohneKopieren =
        test::qpdfUmschreiben(seiten, {"--encrypt", "", "eigner", "256", "--extract=n", "--"});
    const QByteArray ohneDrucken = test::qpdfUmschreiben(seiten, {"--encrypt", "", "eigner", "256", "--print=none", "--"});
    // Encrypted but with nothing forbidden: its case shows that encryption alone is no reason to
    // refuse.
    const QByteArray alles = test::qpdfUmschreiben(seiten, {"--encrypt", "", "eigner", "256", "--"});
    const QString kopieren = "Die Berechtigungen dieses PDFs erlauben kein Kopieren";
    const struct {
        StapelAktion aktion;
        QByteArray pdf;
        QString fehler;
    } faelle[] = {
        {StapelAktion::word, ohneKopieren, kopieren},
        {StapelAktion::excel, ohneKopieren, kopieren},
        {StapelAktion::powerpoint, ohneDrucken, "Die Berechtigungen dieses PDFs erlauben keinen Bild-Export"},
        {StapelAktion::pdfa, ohneDrucken, "Die Berechtigungen dieses PDFs erlauben kein PDF/A ohne Schutz"},
        {StapelAktion::word, ohneDrucken, {}},
        {StapelAktion::excel, alles, {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(stapel::stapelName(f.aktion).toStdString() + " " + f.fehler.toStdString());
        const auto e = test::warteAuf(stapel::stapelAusfuehren({{f.pdf, "a.pdf", {}}}, f.aktion, {}, {}));
        ASSERT_EQ(e.size(), 1);
        // A result without an error is read as an empty string, so one comparison serves the
        // refused and the permitted cases.
        EXPECT_EQ(e[0].fehler.value_or(QString()), f.fehler);
        EXPECT_EQ(e[0].erfolg(), f.fehler.isEmpty());
    }
}

TEST_F(StapelTest, AblaufMitOrdnerVorDerArbeit) {
    QWidget halter;
    halter.show();
    QTemporaryDir quelle, ziel;
    const QString pa = test::dateiSchreiben(quelle.path(), "Bericht.PDF", test::pdfMitSeiten({"A"}));
    const QString pg = test::dateiSchreiben(
        quelle.path(), "geheim.pdf",
        test::qpdfUmschreiben(test::pdfMitSeiten({"B"}), {"--encrypt", "nutzer", "eigner", "256", "--"}));
    // Opens without a password, but forbids changes.
    const QString pe = test::dateiSchreiben(
        quelle.path(), "vertrag.pdf",
        test::qpdfUmschreiben(test::pdfMitSeiten({"C"}),
                              {"--encrypt", "", "eigner", "256", "--modify=none", "--print=none", "--"}));
    // Breaks off inside its first object, so there is no document to load.
    const QString pk = test::dateiSchreiben(quelle.path(), "kaputt.pdf", "%PDF-1.7\n1 0 obj\n<< /Type /Catalog");
    test::WaehlerAttrappe waehler;
    // The order chosen here is the order of the report at the end. One file can be processed; the
    // other three fail for three different reasons.
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(pa), test::gewaehlt(pg), test::gewaehlt(pe),
                                                      test::gewaehlt(pk)};
    waehler.ordnerAntworten << ziel.path();

    // Returns while the flow still waits for input, so the test can work the windows one after
    // another and collect the future at the end.
    auto lauf = stapel::stapelStarten(&halter);
    QDialog* wahl = test::offenerDialog(QStringLiteral("stapel_dialog"));
    ASSERT_TRUE(wahl);
    EXPECT_EQ(wahl->windowTitle(), "Stapelverarbeitung: 4 PDFs");
    test::element<QPushButton>(wahl, QStringLiteral("stapel_seitenzahlen"))->click();
    QDialog* fertig = test::offenerDialog(QStringLiteral("stapel_fertig"));
    ASSERT_TRUE(fertig);
    // The progress window has gone with the run: it is modal and would keep
    // the main window from any input.
    EXPECT_FALSE(test::dialogSichtbar(QStringLiteral("stapel_fortschritt")));
    // The folder was asked for before the work, starting beside the
    // inputs, and no save dialog after it.
    ASSERT_EQ(waehler.anfragen.size(), 2);
    // Request 0 was the one for the input files, so the folder is request 1.
    EXPECT_EQ(waehler.anfragen[1].art, "ordner");
    EXPECT_EQ(waehler.anfragen[1].ordner, quelle.path());
    const QStringList zeilen =
        test::element<QLabel>(fertig, QStringLiteral("stapel_fertig_text"))->text().split(u'\n');
    // Each file not processed says why.
    EXPECT_EQ(zeilen.mid(0, 6), (QStringList{"1 von 4 Dateien verarbeitet.", "Gespeichert: 1 Datei in " + ziel.path(),
                                             "Nicht verarbeitet (z. B. mit Kennwort geschützt):",
                                             "• geheim.pdf: PDF ist mit einem Passwort geschützt",
                                             "• vertrag.pdf: Die Berechtigungen dieses PDFs erlauben keine Änderungen",
                                             "• kaputt.pdf: PDF ließ sich nicht laden"}));
    // The files that failed leave nothing behind in the target folder, not even an empty output.
    EXPECT_EQ(QDir(ziel.path()).entryList(QDir::Files), QStringList{"Bericht_nummeriert.pdf"});
    test::element<QPushButton>(fertig, QStringLiteral("stapel_fertig_ok"))->click();
    // The flow has to end before the parent window and the temporary folders are destroyed at the
    // end of the test.
    test::warteAuf(lauf);
}

// With the system's dialogs, as a user meets them: one input gives one
// output, offered in a save dialog that starts in the input's folder and
// lists PDF files, not all files of the program's working folder.
TEST_F(StapelTest, EineAusgabeWirdNebenIhrerEingabeAngeboten) {
    QWidget halter;
    halter.show();
    QTemporaryDir quelle;
    // If both folders were the same, a dialog starting in the working folder would pass the check
    // further down by chance.
    ASSERT_NE(QDir::currentPath(), QDir(quelle.path()).absolutePath());
    const QString pfad = test::dateiSchreiben(quelle.path(), "Bericht.pdf", test::pdfMitSeiten({"A"}));
    auto lauf = stapel::stapelStarten(&halter);
    QFileDialog* oeffnen = test::offenerDateiDialog();
    ASSERT_TRUE(oeffnen);
    oeffnen->setDirectory(quelle.path());
    oeffnen->selectFile(QStringLiteral("Bericht.pdf"));
    // Confirms either dialog; its accept mode decides whether the button is Save or Open. A failed
    // ASSERT leaves just the lambda, so the calls are wrapped in ASSERT_NO_FATAL_FAILURE to end
    // the test as well.
    const auto bestaetigen = [](QFileDialog* d) {
        auto* knoepfe = d->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(knoepfe);
        QPushButton* ok = knoepfe->button(d->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                    : QDialogButtonBox::Open);
        ASSERT_TRUE(ok && ok->isEnabled());
        ok->click();
    };
    ASSERT_NO_FATAL_FAILURE(bestaetigen(oeffnen));
    QDialog* wahl = test::offenerDialog(QStringLiteral("stapel_dialog"));
    ASSERT_TRUE(wahl);
    EXPECT_EQ(wahl->windowTitle(), "Stapelverarbeitung: 1 PDF");
    test::element<QPushButton>(wahl, QStringLiteral("stapel_seitenzahlen"))->click();

    QFileDialog* speichern = test::offenerDateiDialog();
    ASSERT_TRUE(speichern);
    EXPECT_EQ(speichern->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(speichern->directory().absolutePath(), QDir(quelle.path()).absolutePath());
    // The pattern spells out both cases of each letter, so it matches "Bericht.PDF" as well where
    // file names are case-sensitive.
    EXPECT_EQ(speichern->nameFilters(), QStringList{"PDF (*.[pP][dD][fF])"});
    // The suggestion joins the input's folder with the output name for this action, so confirming
    // it unchanged stores the result beside the input.
    EXPECT_EQ(speichern->selectedFiles().value(0), QDir(quelle.path()).filePath("Bericht_nummeriert.pdf"));
    ASSERT_NO_FATAL_FAILURE(bestaetigen(speichern));
    QDialog* fertig = test::offenerDialog(QStringLiteral("stapel_fertig"));
    ASSERT_TRUE(fertig);
    EXPECT_TRUE(QFileInfo::exists(QDir(quelle.path()).filePath("Bericht_nummeriert.pdf"))) << pfad.toStdString();
    test::element<QPushButton>(fertig, QStringLiteral("stapel_fertig_ok"))->click();
    test::warteAuf(lauf);
}
