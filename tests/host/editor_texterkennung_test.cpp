// Text recognition from the editor and the batch, end to end through the
// host's recognition service: a scanned page of known text carries the
// words once saved, and the next run finds nothing left to do.

#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/umwandlung/dokument_erkennung.h"
#include "data/erkennung/ocr.h"
#include "data/umwandlung/export.h"
#include "data/umwandlung/scan_pdf.h"
#include "dienste/ocr_dienst.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "kanaele.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"
#include "widgets/stapel.h"

using namespace velmor;

namespace {

class EditorTexterkennung : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        host.setzeHandler([this](const MethodenAufruf& a, KanalRueckgabe r) { dienst.behandeln(a, r); });
        KanalErkenner::verbinden(&bote);
    }
    void TearDown() override {
        test::EditorTest::TearDown();
        KanalErkenner::verbinden(nullptr);
    }

    // One page that holds its text only as a picture, as a scanner gives it.
    static QByteArray scan() {
        const QByteArray text = test::warteAuf(
            scan_pdf::textZuPdf(QStringLiteral("# Baustellenbericht\nDie Bewehrung wurde abgenommen."), true, std::nullopt));
        const auto jpeg = test::warteAuf(export_::seitenAlsBilder(text, "scan", 150, BildFormat::jpeg, {}, {0}));
        return test::warteAuf(scan_pdf::bilderZuPdf({{jpeg[0].daten, 150}}));
    }

    KanalBote bote;
    OcrDienst dienst{ocr::datenOrdner()};
    MethodChannel host{&bote, KanalBote::Seite::host, VelmorKanaele::ocrKanal};
};

}  // namespace

TEST_F(EditorTexterkennung, GespeichertFindetPdftotextDieWoerter) {
    const QByteArray pdf = scan();
    ASSERT_TRUE(test::pdftotext(pdf).first.trimmed().isEmpty());
    ASSERT_NO_FATAL_FAILURE(
        oeffnenUndZeigen(pdf, QStringLiteral("Scan.pdf"), {.bereit = [this] { return editor->viewer().istBereit(); }}));
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("ocr"));
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && meldung().startsWith("Text erkannt: "); }))
        << meldung().toStdString();
    EXPECT_TRUE(meldung().endsWith("auf 1 Seite. Wird beim Speichern mitgespeichert.")) << meldung().toStdString();

    const QString gelesen = test::pdftotext(test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf).first;
    for (const char* wort : {"Baustellenbericht", "Bewehrung", "abgenommen"})
        EXPECT_TRUE(gelesen.contains(QString::fromLatin1(wort))) << wort << " in " << gelesen.toStdString();

    editor->kontext()._meldung(QString());
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("ocr"));
    EXPECT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && meldung() == "Alle Seiten enthalten bereits Text"; }))
        << meldung().toStdString();
}

TEST_F(EditorTexterkennung, StapelErkenntMitDemselbenWeg) {
    const auto b = test::warteAuf(dokument_laden::oeffnen(scan(), QStringLiteral("Scan.pdf"), {}, std::nullopt));
    auto& dienst = stapel::texterkennung();
    const auto alt = dienst;
    dienst = &dokument_erkennung::ohneTextErkennen;
    const QByteArray aus = test::warteAuf(stapel::_aktion(b, StapelAktion::ocr, "Scan", {}));
    dienst = alt;
    EXPECT_TRUE(test::pdftotext(aus).first.contains("Bewehrung")) << test::pdftotext(aus).first.toStdString();
    test::warteAuf(b->dispose());
}
