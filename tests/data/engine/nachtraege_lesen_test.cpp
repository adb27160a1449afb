// The own save passes one after another over a file with the markers of
// the engine save, then read back: by PDFium as the program reads documents
// at open, and by qpdf as another program would.
#include "data/anmerkungen/anmerkungen_nachtrag.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/lesen_testhilfe.h"
#include "data/formular/formular_nachtrag.h"
#include "data/struktur/struktur_nachtrag.h"
#include "gemeinsam/pdf_bauen.h"
#include "plattform/pdfium_bindungen.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// Two pages; the first with annotations as the engine writes them: inline
// in /Annots, with the markers of the save.
QByteArray markiert() {
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots ["
        "<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /T (Anna) /Contents (Kasten) /VelmorID (f0x0) >> "
        "<< /Type /Annot /Subtype /Text /Rect [10 40 30 60] /T (Ich) /Contents (Antwort) /M (D:20240105100000Z) "
        "/VelmorAntwort (1) /VelmorIRT (f0x0) >> "
        "<< /Type /Annot /Subtype /Link /Rect [100 10 150 30] /Border [0 0 0] /VelmorLinkSeite (2) >> "
        "<< /Type /Annot /Subtype /Text /Name /Insert /Rect [200 200 220 220] /Contents (Komma) "
        "/VelmorCaret (einfuegen) >> "
        "<< /Type /Annot /Subtype /Square /Rect [100 100 200 120] /VelmorFeld (f0x0) >> "
        "<< /Type /Annot /Subtype /Square /Rect [100 130 112 142] /VelmorFeld (f0x1) >> ] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
    });
}

}  // namespace

TEST(EigeneNachtraege, NacheinanderGeschriebenLesenPdfiumUndQpdf) {
    QByteArray pdf = markiert();
    const QMap<QString, FormFeldZeiger> felder{
        {"f0x0", std::make_shared<const FormFeld>(FormFeld{.name = "Name", .typ = FeldTyp::text})},
        {"f0x1", std::make_shared<const FormFeld>(
                     FormFeld{.name = "Einverstanden", .typ = FeldTyp::kontrollkaestchen, .wert = "Ja"})},
    };
    const QList<std::function<PdfNachtrag(const QByteArray&)>> durchgaenge{
        anmerkungen_nachtrag::annotationenIndirekt,
        anmerkungen_nachtrag::korrekturenSchreiben,
        [&](const QByteArray& d) { return formular_nachtrag::acroFormSchreiben(d, felder, {}, {}, {}); },
        [](const QByteArray& d) { return struktur_nachtrag::lesezeichenSchreiben(d, {{.seite = 1, .titel = "Zwei"}}); },
        struktur_nachtrag::linkZieleSchreiben,
        anmerkungen_nachtrag::antwortenVerknuepfen,
        [](const QByteArray& d) { return formular_nachtrag::tabReihenfolgeSchreiben(d, "R"); },
        [](const QByteArray& d) {
            return struktur_nachtrag::seitenbeschriftungenSchreiben(d, "<< /Nums [0 << /S /r >>] >>");
        },
        [](const QByteArray& d) { return struktur_nachtrag::metadatenSchreiben(d, {{"Title", "Bericht"}}); },
    };
    for (qsizetype i = 0; i < durchgaenge.size(); ++i) {
        const QByteArray vorher = pdf;
        const PdfNachtrag nachtrag = durchgaenge[i](pdf);
        ASSERT_FALSE(nachtrag.leer()) << i;
        nachtrag.anhaengenAn(pdf);
        ASSERT_TRUE(pdf.startsWith(vorher)) << i;
        const auto [code, ausgabe] = test::qpdfPruefen(pdf);
        ASSERT_EQ(code, 0) << i << ": " << ausgabe.toStdString();
    }

    // Another reader: outline, labels and fields.
    const QJsonObject json = test::qpdfJson(pdf, {"outlines", "pagelabels", "acroform"});
    const QJsonArray gliederung = json.value("outlines").toArray();
    ASSERT_EQ(gliederung.size(), 1);
    EXPECT_EQ(gliederung[0].toObject().value("title").toString(), "Zwei");
    EXPECT_EQ(gliederung[0].toObject().value("destpageposfrom1").toInt(), 2);
    EXPECT_EQ(json.value("pagelabels").toArray().size(), 1);
    QStringList felderQpdf;
    for (const QJsonValue& f : json.value("acroform").toObject().value("fields").toArray())
        felderQpdf << f.toObject().value("fullname").toString() + ":" + f.toObject().value("fieldtype").toString();
    EXPECT_EQ(felderQpdf, (QStringList{"Name:/Tx", "Einverstanden:/Btn"}));

    // PDFium, as the program opens documents.
    test::OffenesDokument dokument(pdf);
    EXPECT_EQ(test::warte(as::metadatenLesen(dokument.quelle())).value(0), (QPair<QString, QString>{"Title", "Bericht"}));
    EXPECT_EQ(test::warte(as::seitenBeschriftungenLesen(dokument.quelle())),
              (QList<std::optional<QString>>{"i", "ii"}));
    const qint64 h = dokument.handle();
    const int linkSeite = test::imEngine([h] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineSeite seite(EngineArbeiter::dokument(h), 0);
        int start = 0;
        FPDF_LINK link = nullptr;
        if (!pd.FPDFLink_Enumerate(seite.get(), &start, &link))
            return -1;
        return pd.FPDFDest_GetDestPageIndex(EngineArbeiter::dokument(h), pd.FPDFLink_GetDest(EngineArbeiter::dokument(h), link));
    });
    EXPECT_EQ(linkSeite, 1);
    // Square, reply, link, caret, two widgets.
    EXPECT_EQ(dokument.subtypen(0), (QList<int>{FPDF_ANNOT_SQUARE, FPDF_ANNOT_TEXT, FPDF_ANNOT_LINK, FPDF_ANNOT_CARET,
                                                FPDF_ANNOT_WIDGET, FPDF_ANNOT_WIDGET}));

    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    ASSERT_EQ(e.felder.value(0).size(), 2);
    EXPECT_EQ(e.felder[0][0]->name, "Name");
    EXPECT_EQ(e.felder[0][0]->typ, FeldTyp::text);
    EXPECT_EQ(e.felder[0][1]->typ, FeldTyp::kontrollkaestchen);
    EXPECT_EQ(e.felder[0][1]->wert, "Ja");
    // The reply is tied to the square by /IRT: read as its own reply.
    ASSERT_FALSE(e.fremde.value(0).isEmpty());
    EXPECT_EQ(e.fremde[0][0]->text, "Kasten");
    ASSERT_EQ(e.fremde[0][0]->eigeneAntworten.size(), 1);
    EXPECT_EQ(e.fremde[0][0]->eigeneAntworten[0].text, "Antwort");
}
