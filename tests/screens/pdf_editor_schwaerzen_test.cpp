// The editor's redaction commands: applying marks after the question,
// marking pattern hits, and redacting before a save.

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/schwaerzen/schwaerzen_muster.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "screens/editor/speichern.h"
#include "screens/pdf_editor.h"
#include "screens/editor/schwaerzen.h"
#include "screens/editor/dienste.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

// Runs the redaction commands on small PDFs built in memory and judges them by the message bar,
// the count of pending marks and the bytes a save produces. The fixture writes a one-page file,
// opens it under that path and shows the editor. Most tests place marks first, through a pattern
// search or the pattern dialog, then start a command. A command that asks something stays pending
// while its dialog is up, so the future is kept, the dialog answered and only then the result
// awaited. The output is read back by outside tools as well as by the editor's own search.
class PdfEditorSchwaerzenTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        pfad = ordner.filePath(QStringLiteral("Akte.pdf"));
        startBytes = test::pdfMitSeiten({"Kunde GEHEIM anna@beispiel.de Ende"});
        // The file has to exist under the same path the document is opened with, because the save
        // test reads that path back from disk.
        ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, startBytes));
        oeffnen(startBytes, QStringLiteral("Akte.pdf"), pfad);
        // A fatal assertion inside a helper leaves only the helper, so the wrapper is what stops
        // the set-up here.
        ASSERT_NO_FATAL_FAILURE(
            editorZeigen(startBytes, {.groesse = {1000, 700}, .bereit = [this] { return !editor->beschaeftigt(); }}));
    }

    // Marks the word through the pattern search of the model's page.
    void wortMarkieren() {
        // A page to search is named by the handle of its loaded document and its page index there.
        const QList<MusterSeite> seiten{{bearbeitung->eintraege()[0]->seite->dokument()->handle(), 0}};
        const MusterErgebnis e = test::warteAuf(schwaerzen_muster::musterSuchen(seiten, {}, "GEHEIM", false));
        // The tests count on exactly one pending mark afterwards, so any other number of hits ends
        // the helper before marks are added.
        ASSERT_EQ(e.treffer, 1);
        // Each found rectangle becomes one mark, given by two opposite corners: top left, then
        // bottom right.
        for (const PdfRechteck& r : e.flaechen[0])
            anmerkungs_bearbeitung::anmerkungHinzufuegen(
                *bearbeitung, 0,
                Anmerkung::neu(
                    {.art = AnmerkungsArt::schwaerzung, .punkte = {{r.links, r.oben}, {r.rechts, r.unten}}}));
    }
    // The word is out of the bytes' text, its neighbours stay, the file is sound.
    void ohneWort(const QByteArray& pdf) {
        // Empty bytes must stop the check here, since a text without any words would also pass as
        // free of the secret.
        ASSERT_FALSE(pdf.isEmpty());
        const QString text = test::pdftotext(pdf).first;
        EXPECT_FALSE(text.contains("GEHEIM")) << text.toStdString();
        EXPECT_TRUE(text.contains("Kunde")) << text.toStdString();
        EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
        // The result is loaded again and searched with the same call that finds the word in
        // wortMarkieren, so one hit before has to become none after.
        auto wieder = test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("x.pdf"), {}));
        const QList<MusterSeite> seiten{{wieder->eintraege()[0]->seite->dokument()->handle(), 0}};
        EXPECT_EQ(test::warteAuf(schwaerzen_muster::musterSuchen(seiten, {}, "GEHEIM", false)).treffer, 0);
    }

    // The directory is removed together with the fixture, so every test works on a file of its
    // own.
    QTemporaryDir ordner;
    QString pfad;
    QByteArray startBytes;
};

TEST_F(PdfEditorSchwaerzenTest, OhneMarkenNurHinweis) {
    // With no marks there is no question to answer, so the future can be awaited directly. It
    // yields false, as it does after a cancelled question.
    const bool ergebnis = test::warteAuf(editor->schwaerzen()._schwaerzenAnwenden());
    EXPECT_FALSE(ergebnis);
    EXPECT_TRUE(meldung().startsWith("Nichts vorgemerkt.")) << meldung().toStdString();
}

TEST_F(PdfEditorSchwaerzenTest, AnwendenNachFrageEntferntDasWortInEinemSchritt) {
    wortMarkieren();
    // Taken after marking, so that the steps the marks themselves put on the undo stack do not
    // count below.
    const auto stufen = bearbeitung->rueckgaengigStapel().size();

    // Cancelling changes nothing.
    auto abgebrochen = editor->schwaerzen()._schwaerzenAnwenden();
    QDialog* d = editorDialog("schwaerzen_frage");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QLabel>(d, "schwaerzen_frage_text")->text().startsWith("1 Bereich wird geschwärzt"));
    auto* hinweis = test::element<QLabel>(d, "schwaerzen_darstellung_hinweis");
    // isVisibleTo asks whether the label would show if the dialog did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(hinweis->isVisibleTo(d));
    const int hoehe = d->height();
    QTest::mouseClick(test::element<QPushButton>(d, "schwaerzen_darstellung_verpixeln"), Qt::LeftButton);
    EXPECT_TRUE(hinweis->isVisibleTo(d));
    // The new height arrives only once the layout has been worked through in the event loop, so it
    // is polled instead of read once.
    QTRY_VERIFY(d->height() > hoehe);
    // Back to black, the explanation goes and so does the room it took.
    QTest::mouseClick(test::element<QPushButton>(d, "schwaerzen_darstellung_schwarz"), Qt::LeftButton);
    EXPECT_FALSE(hinweis->isVisibleTo(d));
    QTRY_COMPARE(d->height(), hoehe);
    d->reject();
    // Rejecting the dialog resolves the pending command with false, and the mark is still pending
    // for the second run.
    EXPECT_FALSE(test::warteAuf(abgebrochen));
    EXPECT_EQ(editor->speichern()._vorgemerkteSchwaerzungen(), 1);

    auto lauf = editor->schwaerzen()._schwaerzenAnwenden();
    dialogKlicken(editorDialog("schwaerzen_frage"), "bestaetigen_ok");
    EXPECT_TRUE(test::warteAuf(lauf));
    EXPECT_EQ(meldung(), "1 Bereich auf 1 Seite geschwärzt");
    EXPECT_EQ(editor->speichern()._vorgemerkteSchwaerzungen(), 0);
    // However much the redaction rewrites, it may add only one entry to the undo stack, so a
    // single undo covers it.
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), stufen + 1);
    // The bytes come from a fresh save of the model; the file on disk is not touched by applying.
    ohneWort(test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf);
}

TEST_F(PdfEditorSchwaerzenTest, MusterDialogMarkiertDieMailAdresse) {
    auto lauf = editor->schwaerzen()._musterSchwaerzen();
    QDialog* d = editorDialog("muster_dialog");
    ASSERT_TRUE(d);
    // The page holds a single mail address, which is why the message below counts one hit on one
    // page.
    test::element<QCheckBox>(d, "muster_email")->setChecked(true);
    dialogKlicken(d, "muster_ok");
    test::warteAuf(lauf);
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    EXPECT_EQ(meldung(), "1 Treffer auf 1 Seite zum Schwärzen vorgemerkt");
    ASSERT_EQ(editor->speichern()._vorgemerkteSchwaerzungen(), 1);
    // A new mark is appended to the page's annotations, so the last entry is the one the dialog
    // made.
    const AnmerkungPtr marke = bearbeitung->eintraege()[0]->anmerkungen.last();
    // The two stored corners are turned back into a rectangle. Page space grows upwards, so the
    // top edge has the larger value.
    const PdfRechteck r = PdfRechteck::ausPunkten(marke->punkte);
    EXPECT_GT(r.rechts - r.links, 20);
    EXPECT_GT(r.oben, r.unten);
    EXPECT_EQ(marke->farbe, 0xFFD32F2Fu);
}

TEST_F(PdfEditorSchwaerzenTest, SchwaerzenUndSpeichernSchreibtDieDateiOhneDasWort) {
    wortMarkieren();
    editor->speichern()._speichern();
    // Pending marks make the save stop for this question. The chosen button redacts first and
    // writes afterwards, so the message to wait for is that of the save.
    dialogKlicken(editorDialog("schwaerzungen_frage"), "schwaerzen_speichern");
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Gespeichert: Akte.pdf"; })) << meldung().toStdString();
    EXPECT_EQ(editor->speichern()._vorgemerkteSchwaerzungen(), 0);
    // Read from disk and not from the model, since the command has to replace the file itself.
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ohneWort(f.readAll());
}

// A page the engine cannot write back unchanged (an inline image beside
// the word) goes as a picture of itself; the message names that page, and
// only that one, with why.
TEST_F(PdfEditorSchwaerzenTest, SeiteAlsBildWirdMitGrundGenannt) {
    // The fixture has already opened its own document. The editor goes before the document it
    // shows, and pending events run before the next pair is built.
    editor.reset();
    bearbeitung.reset();
    test::ereignisseAbarbeiten();
    const QByteArray text = "BT /F1 12 Tf 50 300 Td (Kunde GEHEIM Ende) Tj ET";
    // An inline image under the secret packed in a way the own content
    // filter does not read (LZW): the page goes the engine's way, which
    // cannot write inline images back, and becomes a picture.
    const QByteArray bild = " q 40 0 0 40 100 290 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F [/AHx /LZW] ID "
                            "803FC0000003FC0000003FDFEFF00404> EI Q";
    // /Length has to be the exact byte count of the content, without the line breaks around it, so
    // it is computed from the content.
    const auto strom = [](const QByteArray& inhalt) {
        return "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    };
    // The references count on the position in this list, starting at 1: the font is 3, the pages
    // are 4 and 5, and their contents 6 and 7. An object added in between shifts them all.
    const QByteArray pdf = test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 3 0 R >> >> "
         "/Contents 6 0 R >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 3 0 R >> >> "
         "/Contents 7 0 R >>",
         strom(text), strom(text + bild)});
    ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(pdf, QStringLiteral("Bild.pdf"),
                                             {.groesse = {1000, 700}, .bereit = [this] { return !editor->beschaeftigt(); }}));
    const qint64 handle = bearbeitung->eintraege()[0]->seite->dokument()->handle();
    const MusterErgebnis e =
        test::warteAuf(schwaerzen_muster::musterSuchen({{handle, 0}, {handle, 1}}, {}, "GEHEIM", false));
    ASSERT_EQ(e.treffer, 2);
    // The areas are keyed by page index. The freshly opened document still has its pages in file
    // order, so the same index addresses the page in the model.
    for (auto it = e.flaechen.cbegin(); it != e.flaechen.cend(); ++it)
        for (const PdfRechteck& r : it.value())
            anmerkungs_bearbeitung::anmerkungHinzufuegen(
                *bearbeitung, it.key(),
                Anmerkung::neu(
                    {.art = AnmerkungsArt::schwaerzung, .punkte = {{r.links, r.oben}, {r.rechts, r.unten}}}));

    auto lauf = editor->schwaerzen()._schwaerzenAnwenden();
    dialogKlicken(editorDialog("schwaerzen_frage"), "bestaetigen_ok");
    EXPECT_TRUE(test::warteAuf(lauf));
    // The message counts pages from 1, so index 1, the page with the inline image, appears as
    // "Seite 2".
    EXPECT_TRUE(meldung().startsWith("2 Bereiche auf 2 Seiten geschwärzt – Seite 2 wurde als Bild geschwärzt"))
        << meldung().toStdString();
    EXPECT_TRUE(meldung().contains("eingebettete Bilder")) << meldung().toStdString();
    // The text of both pages is read as one: the secret must be missing from each, while the
    // neighbouring word has to survive on at least one.
    const QString gespeichert = test::pdftotext(test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf).first;
    EXPECT_FALSE(gespeichert.contains("GEHEIM"));
    EXPECT_TRUE(gespeichert.contains("Kunde"));
}

}  // namespace
