// The own save passes one after another over a file with the markers of
// the engine save, then read back: by PDFium as the program reads documents
// at open, and by qpdf as another program would.
#include "data/anmerkungen/anmerkungen_nachtrag.h"
#include "data/dokument/dokument_werkzeuge.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/schreiben_testhilfe.h"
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
    // The references show that objects are numbered from 1 in list order: the catalog is 1, the
    // first page 3, the empty second page 4. The annotations sit inline in /Annots and so have no
    // object number that another object could refer to. The note's /VelmorIRT names the /VelmorID
    // of the first square, while /VelmorFeld uses the same spelling f0x0 as a key into the field
    // map of the test.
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

// Runs each pass on the output of the one before, so a pass also has to cope with the
// cross-reference sections its predecessors appended. The reading checks start after the last pass
// and therefore also show that no later pass undid an earlier one.
TEST(EigeneNachtraege, NacheinanderGeschriebenLesenPdfiumUndQpdf) {
    QByteArray pdf = markiert();
    // The keys match the /VelmorFeld values of the two placeholder squares. Name, type and value
    // of a field stand here alone, since the file holds nothing but the key; reading them back
    // further down proves that the form pass wrote them.
    const QMap<QString, FormFeldZeiger> felder{
        {"f0x0", std::make_shared<const FormFeld>(FormFeld{.name = "Name", .typ = FeldTyp::text})},
        {"f0x1", std::make_shared<const FormFeld>(
                     FormFeld{.name = "Einverstanden", .typ = FeldTyp::kontrollkaestchen, .wert = "Ja"})},
    };
    // Each entry takes the bytes as a parameter instead of capturing them, because a pass must be
    // computed from the file as it stands at its turn. Making the annotations indirect comes
    // before the passes that turn them into corrections, fields, links and replies. Page numbers
    // in these calls count from 0, so `.seite = 1` is the second page.
    const QList<std::function<PdfNachtrag(const QByteArray&)>> durchgaenge{
        [](const QByteArray& d) { return dokument_werkzeuge::papierUnterlegen(d, {{0, 0x336699}, {1, 0x336699}}); },
        [](const QByteArray& d) { return anmerkungen_nachtrag::annotationenIndirekt(d); },
        [](const QByteArray& d) { return anmerkungen_nachtrag::korrekturenSchreiben(d); },
        [&](const QByteArray& d) { return formular_nachtrag::acroFormSchreiben(d, felder, {}, {}, {}); },
        [](const QByteArray& d) { return struktur_nachtrag::lesezeichenSchreiben(d, {{.seite = 1, .titel = "Zwei"}}); },
        [](const QByteArray& d) { return struktur_nachtrag::linkZieleSchreiben(d); },
        [](const QByteArray& d) { return anmerkungen_nachtrag::antwortenVerknuepfen(d); },
        [](const QByteArray& d) { return formular_nachtrag::tabReihenfolgeSchreiben(d, "R"); },
        [](const QByteArray& d) {
            // One range starting at page index 0 with lower-case roman numerals, so the two pages
            // read "i" and "ii" below.
            return struktur_nachtrag::seitenbeschriftungenSchreiben(d, "<< /Nums [0 << /S /r >>] >>");
        },
        [](const QByteArray& d) { return struktur_nachtrag::metadatenSchreiben(d, {{"Title", "Bericht"}}); },
    };
    for (qsizetype i = 0; i < durchgaenge.size(); ++i) {
        const QByteArray vorher = pdf;
        const PdfNachtrag nachtrag = durchgaenge[i](pdf);
        // A pass that finds nothing to do would leave the file valid and slip through the checks
        // that follow, so an empty result fails here, with the index of the pass.
        ASSERT_FALSE(nachtrag.leer()) << i;
        nachtrag.anhaengenAn(pdf);
        // An incremental update may only add at the end: earlier cross-reference sections hold
        // byte offsets into the old part, which must stay where it is.
        ASSERT_TRUE(pdf.startsWith(vorher)) << i;
        // Checking after each pass, not once at the end, ties damage to the pass that caused it.
        const auto [code, ausgabe] = test::qpdfPruefen(pdf);
        ASSERT_EQ(code, 0) << i << ": " << ausgabe.toStdString();
    }

    // Another reader: outline, labels and fields.
    const QJsonObject json = test::qpdfJson(pdf, {"outlines", "pagelabels", "acroform"});
    const QJsonArray gliederung = json.value("outlines").toArray();
    // Stops the test before the element access below when the outline is missing.
    ASSERT_EQ(gliederung.size(), 1);
    EXPECT_EQ(gliederung[0].toObject().value("title").toString(), "Zwei");
    // qpdf counts this position from 1, so the bookmark's page index 1 appears as 2.
    EXPECT_EQ(gliederung[0].toObject().value("destpageposfrom1").toInt(), 2);
    // qpdf lists label ranges, not pages: two pages under one rule give one entry.
    EXPECT_EQ(json.value("pagelabels").toArray().size(), 1);
    QStringList felderQpdf;
    for (const QJsonValue& f : json.value("acroform").toObject().value("fields").toArray())
        felderQpdf << f.toObject().value("fullname").toString() + ":" + f.toObject().value("fieldtype").toString();
    // /Tx is the PDF field type of text fields, /Btn that of check boxes.
    EXPECT_EQ(felderQpdf, (QStringList{"Name:/Tx", "Einverstanden:/Btn"}));

    // PDFium, as the program opens documents: the empty second page shows
    // the paper colour.
    const QImage zweite = test::engineSeite(pdf, 1);
    // The page is rendered over white at one pixel per point, so (150, 150) is its middle and the
    // colour can come from nowhere but the page itself: 0x336699 split into its three channels.
    EXPECT_EQ(zweite.pixelColor(150, 150), QColor(0x33, 0x66, 0x99));
    test::OffenesDokument dokument(pdf);
    EXPECT_EQ(test::warte(as::metadatenLesen(dokument.quelle())).value(0), (QPair<QString, QString>{"Title", "Bericht"}));
    EXPECT_EQ(test::warte(as::seitenBeschriftungenLesen(dokument.quelle())),
              (QList<std::optional<QString>>{"i", "ii"}));
    const qint64 h = dokument.handle();
    // Returns the page index the first link of page 0 leads to. The handle is copied into the
    // lambda because the work runs on the engine thread.
    const int linkSeite = test::imEngine([h] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineSeite seite(EngineArbeiter::dokument(h), 0);
        int start = 0;
        FPDF_LINK link = nullptr;
        // -1 is no valid page index, so a missing link fails the comparison below instead of
        // passing for a page.
        if (!pd.FPDFLink_Enumerate(seite.get(), &start, &link))
            return -1;
        return pd.FPDFDest_GetDestPageIndex(EngineArbeiter::dokument(h), pd.FPDFLink_GetDest(EngineArbeiter::dokument(h), link));
    });
    // The marker /VelmorLinkSeite (2) counts from 1, PDFium from 0.
    EXPECT_EQ(linkSeite, 1);
    // Square, reply, link, caret, two widgets.
    EXPECT_EQ(dokument.subtypen(0), (QList<int>{FPDF_ANNOT_SQUARE, FPDF_ANNOT_TEXT, FPDF_ANNOT_LINK, FPDF_ANNOT_CARET,
                                                FPDF_ANNOT_WIDGET, FPDF_ANNOT_WIDGET}));

    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    // The size is asserted first because the next lines index into the list. The fields come in
    // the order of their widgets on the page.
    ASSERT_EQ(e.felder.value(0).size(), 2);
    EXPECT_EQ(e.felder[0][0]->name, "Name");
    EXPECT_EQ(e.felder[0][0]->typ, FeldTyp::text);
    EXPECT_EQ(e.felder[0][1]->typ, FeldTyp::kontrollkaestchen);
    EXPECT_EQ(e.felder[0][1]->wert, "Ja");
    // The reply is tied to the square by /IRT: read as its own reply.
    ASSERT_FALSE(e.fremde.value(0).isEmpty());
    EXPECT_EQ(e.fremde[0][0]->text, "Kasten");
    // The note is listed under the square, found by way of /VelmorIRT (f0x0) and /VelmorID (f0x0).
    ASSERT_EQ(e.fremde[0][0]->eigeneAntworten.size(), 1);
    EXPECT_EQ(e.fremde[0][0]->eigeneAntworten[0].text, "Antwort");
}

// From the model to the file and back: the engine writes own annotations
// and form placeholders, the own passes run in the order of a save (the
// engine's filling of field values after the form pass), and the document
// opens again with everything in place.
TEST(EigeneNachtraege, VomEngineSchreiberBisZumWiederOeffnen) {
    // The second page stays empty; it is there as the target of the link and the bookmark, and to
    // get a second label.
    const QByteArray leer = test::pdfAusSeiten({{300, 300, 0, {}, {}}, {300, 300, 0, {}, {}}});
    const AnmerkungPtr kasten = Anmerkung::neu({.art = AnmerkungsArt::rechteck, .autor = "Anna",
                                                .antworten = {{"Bert", "Gesehen", QDateTime::currentDateTimeUtc()}},
                                                .punkte = {{20, 20}, {80, 60}}, .farbe = 0xFFD32F2F, .breite = 2});
    const AnmerkungPtr einfuegen = Anmerkung::neu(
        {.art = AnmerkungsArt::einfuegen, .punkte = {{150, 150}}, .farbe = 0xFF1565C0, .breite = 1, .text = "neu"});
    // A replacement is one annotation in the model but two in the file, a strikeout and a caret;
    // the checks below count on both.
    const AnmerkungPtr ersetzen = Anmerkung::neu({.art = AnmerkungsArt::ersetzen, .punkte = {{100, 200}, {180, 190}},
                                                  .farbe = 0xFF1565C0, .breite = 1, .text = "anders"});
    const AnmerkungPtr link = Anmerkung::neu({.art = AnmerkungsArt::link, .punkte = {{200, 20}, {260, 40}},
                                              .farbe = 0xFF000000, .breite = 1, .text = "seite:2"});
    const auto feld = [](FormFeld f) { return std::make_shared<const FormFeld>(std::move(f)); };
    // "Ok" brings its value along, whereas "Name" and "Stadt" stay without one until the filling
    // step. That way both routes of a value into the file are covered.
    const QList<QPair<QString, FormFeldZeiger>> felder{
        {"f0x0", feld({.name = "Name", .typ = FeldTyp::text, .rechteck = {20, 250, 140, 270}, .neuAngelegt = true})},
        {"f0x1", feld({.name = "Ok", .typ = FeldTyp::kontrollkaestchen, .rechteck = {150, 250, 162, 262}, .wert = "Ja",
                       .neuAngelegt = true})},
        {"f0x2", feld({.name = "Stadt", .typ = FeldTyp::menue, .rechteck = {170, 250, 280, 270},
                       .optionen = {"Bonn", "Köln"}, .neuAngelegt = true})},
    };

    // Declared outside the block so that the bytes outlive the engine document, which is closed at
    // the end of the block before the passes work on them.
    QByteArray pdf;
    {
        test::OffenesDokument dokument(leer);
        test::warte(as::anmerkungenInDokument(dokument.handle(), {{0, {kasten, einfuegen, ersetzen, link}}}));
        EXPECT_TRUE(test::warte(as::formularVorbereiten(dokument.handle(), {{0, felder}})));
        pdf = test::gespeichert(dokument);
    }
    // Appends one pass and checks the result. The argument is computed from `pdf` before the call
    // changes it through the reference. A failing ASSERT leaves just this lambda, so the test body
    // goes on.
    const auto anhaengen = [&pdf](const PdfNachtrag& nachtrag) {
        const QByteArray vorher = pdf;
        nachtrag.anhaengenAn(pdf);
        ASSERT_TRUE(pdf.startsWith(vorher));
        ASSERT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    };
    anhaengen(anmerkungen_nachtrag::annotationenIndirekt(pdf));
    anhaengen(anmerkungen_nachtrag::korrekturenSchreiben(pdf));
    // The form pass looks fields up by id, while the engine took them as an ordered list; the map
    // shares the same field objects.
    QMap<QString, FormFeldZeiger> neueFelder;
    for (const auto& [id, f] : felder)
        neueFelder.insert(id, f);
    anhaengen(formular_nachtrag::acroFormSchreiben(pdf, neueFelder, {}, {}, {}));
    // This step returns a whole new file instead of an addition, so it replaces `pdf` and skips
    // the prefix check. Values are addressed by field name here, not by id.
    pdf = test::warte(as::formularAusfuellen(pdf, {{"Name", {FeldTyp::text, "Max Müller"}},
                                                   {"Stadt", {FeldTyp::menue, QStringLiteral("Köln")}}}));
    anhaengen(struktur_nachtrag::lesezeichenSchreiben(pdf, {{.seite = 1, .titel = "Zweite Seite"}}));
    anhaengen(struktur_nachtrag::linkZieleSchreiben(pdf));
    anhaengen(anmerkungen_nachtrag::antwortenVerknuepfen(pdf));
    // Decimal numbers behind the prefix "S. ", starting at 1: "S. 1" and "S. 2".
    anhaengen(struktur_nachtrag::seitenbeschriftungenSchreiben(pdf, "<< /Nums [0 << /S /D /P (S. ) >>] >>"));
    anhaengen(struktur_nachtrag::metadatenSchreiben(pdf, {{"Title", QStringLiteral("Prüfbericht")}}));

    // The corrections are standard markup now.
    const QList<test::AnnotDaten> roh = test::annotationen(pdf, 0, {"IT", "Subj"});
    QStringList korrekturen;
    for (const test::AnnotDaten& a : roh) {
        // Leaves out the square, its reply, the link and the form fields, which share the page
        // with the corrections.
        if (a.typ == FPDF_ANNOT_CARET || a.typ == FPDF_ANNOT_STRIKEOUT)
            korrekturen << QString::number(a.typ) + ":" + a.werte["Subj"].value_or("-");
    }
    // 14 is PDFium's caret and 12 its strikeout. The insertion gives the first entry, the
    // replacement the other two; a missing /Subj would show as "-".
    EXPECT_EQ(korrekturen, (QStringList{"14:Inserted Text", "12:Cross-Out", "14:Replacement Text"}));

    test::OffenesDokument dokument(pdf);
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    // Four as in the model: strikeout and caret of the replacement come back as one annotation,
    // and the reply hangs on the square instead of counting by itself.
    ASSERT_EQ(e.anmerkungen.value(0).size(), 4);
    EXPECT_EQ(e.anmerkungen[0][0]->antworten.size(), 1) << "the reply found its annotation";
    QStringList werte;
    for (const FormFeldZeiger& f : e.felder.value(0))
        werte << f->name + "=" + f->wert;
    EXPECT_EQ(werte, (QStringList{"Name=Max Müller", "Ok=Ja", QStringLiteral("Stadt=Köln")}));
    EXPECT_EQ(test::warte(as::seitenBeschriftungenLesen(dokument.quelle())),
              (QList<std::optional<QString>>{"S. 1", "S. 2"}));
    EXPECT_EQ(test::warte(as::metadatenLesen(dokument.quelle())).value(0),
              (QPair<QString, QString>{"Title", QStringLiteral("Prüfbericht")}));
    const QJsonObject json = test::qpdfJson(pdf, {"outlines"});
    EXPECT_EQ(json.value("outlines").toArray()[0].toObject().value("destpageposfrom1").toInt(), 2);
    // pdfinfo prints the title among other lines, hence a search instead of a comparison.
    EXPECT_TRUE(QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, pdf)).contains(QStringLiteral("Prüfbericht")));
}
