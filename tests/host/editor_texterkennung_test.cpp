// Text recognition from the editor and the batch, end to end through the
// host's recognition service: a scanned page of known text carries the
// words once saved, and the next run finds nothing left to do.

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/umwandlung/dokument_erkennung.h"
#include "data/erkennung/ocr.h"
#include "data/umwandlung/export.h"
#include "data/schwaerzen/schwaerzen_muster.h"
#include "data/umwandlung/scan_pdf.h"
#include "dienste/ocr_dienst.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "kanaele.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/editor/schwaerzen.h"
#include "screens/editor/speichern.h"
#include "screens/pdf_editor.h"
#include "widgets/stapel.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>

using namespace velmor;

namespace {

// Drives recognition through the editor menu, the batch action and redaction, and judges the
// outcome by running pdftotext over the resulting bytes. KanalErkenner sends its calls over a
// messenger held by the fixture, whose host side hands them to OcrDienst. That connection is made
// by a static call, so SetUp sets it up and TearDown has to undo it; the redaction test also cuts
// it on purpose and joins it again.
class EditorTexterkennung : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        host.setzeHandler([this](const MethodenAufruf& a, KanalRueckgabe r) { dienst.behandeln(a, r); });
        KanalErkenner::verbinden(&bote);
    }
    void TearDown() override {
        // The base class goes first, while recognition is still connected; after that the pointer
        // to the fixture's messenger is withdrawn, because the messenger ends with the fixture.
        test::EditorTest::TearDown();
        KanalErkenner::verbinden(nullptr);
    }

    // One page that holds its text only as a picture, as a scanner gives it.
    static QByteArray scan() {
        // Text becomes a PDF, its page 0 becomes a JPEG, and the JPEG becomes the page of a new
        // PDF, which drops the text layer on the way. Rendering and rebuilding take the same 150,
        // so change both together.
        const QByteArray text = test::warteAuf(
            scan_pdf::textZuPdf(QStringLiteral("# Baustellenbericht\nDie Bewehrung wurde abgenommen."), true, std::nullopt));
        const auto jpeg = test::warteAuf(export_::seitenAlsBilder(text, "scan", 150, BildFormat::jpeg, {}, {0}));
        return test::warteAuf(scan_pdf::bilderZuPdf({{jpeg[0].daten, 150}}));
    }

    // Declared before the channel that takes its address, so it is also destroyed after it.
    KanalBote bote;
    OcrDienst dienst{ocr::datenOrdner()};
    MethodChannel host{&bote, KanalBote::Seite::host, VelmorKanaele::ocrKanal};
};

}  // namespace

TEST_F(EditorTexterkennung, GespeichertFindetPdftotextDieWoerter) {
    const QByteArray pdf = scan();
    // Without this check, words found later could come from the input instead of from recognition.
    ASSERT_TRUE(test::pdftotext(pdf).first.trimmed().isEmpty());
    ASSERT_NO_FATAL_FAILURE(
        oeffnenUndZeigen(pdf, QStringLiteral("Scan.pdf"), {.bereit = [this] { return editor->viewer().istBereit(); }}));
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("ocr"));
    // The middle of the message is left open here; the next check pins its end.
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && meldung().startsWith("Text erkannt: "); }))
        << meldung().toStdString();
    EXPECT_TRUE(meldung().endsWith("auf 1 Seite. Wird beim Speichern mitgespeichert.")) << meldung().toStdString();

    const QString gelesen = test::pdftotext(test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf).first;
    for (const char* wort : {"Baustellenbericht", "Bewehrung", "abgenommen"})
        EXPECT_TRUE(gelesen.contains(QString::fromLatin1(wort))) << wort << " in " << gelesen.toStdString();

    // Emptied so that the next message must come from the second run. The document is not
    // reopened, so that run has to notice the text added to the open one.
    editor->kontext()._meldung(QString());
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("ocr"));
    EXPECT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && meldung() == "Alle Seiten enthalten bereits Text"; }))
        << meldung().toStdString();
}

TEST_F(EditorTexterkennung, StapelErkenntMitDemselbenWeg) {
    const auto b = test::warteAuf(dokument_laden::oeffnen(scan(), QStringLiteral("Scan.pdf"), {}, std::nullopt));
    auto& dienst = stapel::texterkennung();
    // A copy, since auto drops the reference; the assignment below would otherwise overwrite the
    // value to be put back.
    const auto alt = dienst;
    dienst = &dokument_erkennung::ohneTextErkennen;
    const QByteArray aus = test::warteAuf(stapel::_aktion(b, StapelAktion::ocr, "Scan", {}));
    // The reference leads to state outside this test, so later batch runs would keep the
    // replacement.
    dienst = alt;
    EXPECT_TRUE(test::pdftotext(aus).first.contains("Bewehrung")) << test::pdftotext(aus).first.toStdString();
    test::warteAuf(b->dispose());
}

// Redacting with the pages as pictures keeps the rest of their text
// readable: the recognised lines go into the saved file, the redacted word
// does not. A recognition service that is gone by then is reported as a
// failure, while the redaction itself stays applied and shown.
TEST_F(EditorTexterkennung, SeiteAlsBildGeschwaerztBehaeltIhrenTextLesbar) {
    const QByteArray pdf = test::warteAuf(scan_pdf::textZuPdf(
        QStringLiteral("# Baustellenbericht\nDie Bewehrung wurde GEHEIM abgenommen."), true, std::nullopt));
    for (const bool dienstDa : {true, false}) {
        SCOPED_TRACE(dienstDa);
        ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(pdf, QStringLiteral("Bericht.pdf"),
                                                 {.bereit = [this] { return editor->viewer().istBereit(); }}));
        // The search works on the engine's handle and a page index, here page 0.
        const qint64 handle = bearbeitung->eintraege()[0]->seite->dokument()->handle();
        const MusterErgebnis treffer =
            test::warteAuf(schwaerzen_muster::musterSuchen({{handle, 0}}, {}, "GEHEIM", false));
        ASSERT_EQ(treffer.treffer, 1);
        // One hit may cover several rectangles; each becomes a mark given by two opposite corners.
        // Nothing is removed until the marks are applied.
        for (const PdfRechteck& r : treffer.flaechen[0])
            anmerkungs_bearbeitung::anmerkungHinzufuegen(
                *bearbeitung, 0,
                Anmerkung::neu({.art = AnmerkungsArt::schwaerzung, .punkte = {{r.links, r.oben}, {r.rechts, r.unten}}}));
        // Cut after opening and marking, so that recognition is what fails while applying.
        if (!dienstDa)
            KanalErkenner::verbinden(nullptr);

        // The future is awaited after the clicks, because the run first needs the answers from its
        // dialog.
        const QFuture<bool> lauf = editor->schwaerzen()._schwaerzenAnwenden();
        QDialog* frage = editorDialog("schwaerzen_frage");
        ASSERT_TRUE(frage);
        QTest::mouseClick(test::element<QPushButton>(frage, "schwaerzen_darstellung_verpixeln"), Qt::LeftButton);
        dialogKlicken(frage, "schwaerzen_bild");
        EXPECT_EQ(test::warteAuf(lauf), dienstDa);
        ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
        // Checked in both passes: no mark may stay pending even when recognition failed and the
        // run gave false.
        EXPECT_EQ(editor->speichern()._vorgemerkteSchwaerzungen(), 0);

        const QString gelesen = test::pdftotext(test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf).first;
        EXPECT_FALSE(gelesen.contains("GEHEIM")) << gelesen.toStdString();
        if (dienstDa) {
            EXPECT_EQ(meldung(), "1 Bereich auf 1 Seite geschwärzt");
            for (const char* wort : {"Baustellenbericht", "Bewehrung", "abgenommen"})
                EXPECT_TRUE(gelesen.contains(QString::fromLatin1(wort))) << wort << " in " << gelesen.toStdString();
        } else {
            EXPECT_EQ(meldung(), "Fehler: Texterkennung wird hier nicht angeboten");
            // The page is now a picture and no recognised lines were added, so not even the
            // harmless words can be read.
            EXPECT_TRUE(gelesen.trimmed().isEmpty()) << gelesen.toStdString();
            KanalErkenner::verbinden(&bote);
        }
        // The editor goes before the document it works on, and pending events are handled before
        // the next pass opens the file anew.
        editor.reset();
        bearbeitung.reset();
        test::ereignisseAbarbeiten();
    }
}
