// The incremental writer: the cross-reference chain, object texts, the
// appended update, and files that other readers (qpdf, PDFium, our own)
// open again.
#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <tuple>

using namespace velmor;

namespace {

QString seitenText(const PdfiumBindungen& pd, FPDF_DOCUMENT doc, int index) {
    FPDF_PAGE seite = pd.FPDF_LoadPage(doc, index);
    if (!seite)
        return "<keine Seite>";
    FPDF_TEXTPAGE text = pd.FPDFText_LoadPage(seite);
    const int n = pd.FPDFText_CountChars(text);
    std::vector<unsigned short> puffer(static_cast<size_t>(n) + 1);
    const int geschrieben = pd.FPDFText_GetText(text, 0, n, puffer.data());
    pd.FPDFText_ClosePage(text);
    pd.FPDF_ClosePage(seite);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(puffer.data()), std::max(0, geschrieben - 1));
}

QByteArray inhalt(const QByteArray& text) {
    const QByteArray strom = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
    return "<< /Length " + QByteArray::number(strom.size()) + " >>\nstream\n" + strom + "\nendstream";
}

template <typename F>
QString fehlerText(F f) {
    try {
        f();
    } catch (const Fehler& fehler) {
        return (dynamic_cast<const FormatFehler*>(&fehler) ? "Format: " : "Anderer: ") + fehler.meldung();
    }
    return "kein Fehler";
}

// The text appended by an update, from the first byte after the old file.
QByteArray nachtrag(const QByteArray& alt, const QByteArray& neu) { return neu.mid(alt.size()); }

// A page whose objects a program wrote again under their old numbers, each
// at generation 1: the page (3), its content (4) and the page labels (6),
// referenced as "3 1 R" and so on. Its cross-reference data is a classic
// table or, with `strom`, a stream (object 7).
QByteArray mitGenerationEins(bool strom) {
    const QList<std::tuple<qint64, int, QByteArray>> objekte{
        {1, 0, "<< /Type /Catalog /Pages 2 0 R /PageLabels 6 1 R >>"},
        {2, 0, "<< /Type /Pages /Kids [3 1 R] /Count 1 >>"},
        {3, 1, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 1 R >>"},
        {4, 1, inhalt("Alt")},
        {5, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {6, 1, "<< /Nums [0 << /S /r >>] >>"}};
    QByteArray pdf = "%PDF-1.7\n";
    QByteArray tabelle = "xref\n0 7\n0000000000 65535 f\r\n";
    QByteArray eintraege(1 + 4 + 2, '\0');  // object 0: free, W [1 4 2]
    const auto eintrag = [&](qint64 ort, int generation) {
        tabelle += QByteArray::number(ort).rightJustified(10, '0') + ' ' +
                   QByteArray::number(generation).rightJustified(5, '0') + " n\r\n";
        eintraege += char(1);
        for (int b = 3; b >= 0; --b)
            eintraege += char((ort >> (8 * b)) & 0xFF);
        eintraege += char(generation >> 8);
        eintraege += char(generation & 0xFF);
    };
    for (const auto& [nummer, generation, text] : objekte) {
        eintrag(pdf.size(), generation);
        pdf += QByteArray::number(nummer) + ' ' + QByteArray::number(generation) + " obj\n" + text + "\nendobj\n";
    }
    const qsizetype start = pdf.size();
    if (strom) {
        eintrag(start, 0);
        pdf += "7 0 obj\n<< /Type /XRef /Size 8 /Root 1 0 R /W [1 4 2] /Length " +
               QByteArray::number(eintraege.size()) + " >>\nstream\n" + eintraege + "\nendstream\nendobj\n";
    } else {
        pdf += tabelle + "trailer\n<< /Size 7 /Root 1 0 R >>\n";
    }
    return pdf + "startxref\n" + QByteArray::number(start) + "\n%%EOF\n";
}

}  // namespace

TEST(PdfRoh, LiestDieQuerverweisKette) {
    const QByteArray pdf = test::pdfMitSeiten({"Eins"});
    const PdfRoh roh(pdf);
    EXPECT_EQ(roh.groesse(), 6);
    EXPECT_EQ(roh.startxref(), pdf.indexOf("xref\n0 6"));
    EXPECT_EQ(roh.trailer(), "<< /Size 6 /Root 1 0 R >>");
    EXPECT_EQ(roh.versaetze().size(), 5);
    EXPECT_EQ(roh.versaetze().value(4), pdf.indexOf("4 0 obj"));
    EXPECT_EQ(roh.objekt(1), "<< /Type /Catalog /Pages 2 0 R >>");
    EXPECT_EQ(roh.dict(2), "<< /Type /Pages /Kids [4 0 R ] /Count 1 >>");
    EXPECT_FALSE(roh.objekt(9));
    EXPECT_EQ(pdf_nachtrag::seitenObjekte(roh), QList<qint64>{4});
}

TEST(PdfRoh, NeuererAbschnittGewinntFreieEintraegeVerdeckenNichts) {
    const QByteArray alt = test::pdfAusNummerierten({{1, "<< /Type /Catalog >>"}, {4, "(alt)"}});
    const QByteArray altesXref = QByteArray::number(PdfRoh(alt).startxref());
    QByteArray pdf = alt;
    const qsizetype neuLage = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Neu true >>\nendobj\n";
    const qsizetype abschnitt = pdf.size();
    pdf += "xref\n0 2\n0000000000 65535 f\r\n" + QByteArray::number(neuLage).rightJustified(10, '0') +
           " 00000 n\r\n4 1\n0000000000 00001 f\r\ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + altesXref +
           " >>\nstartxref\n" + QByteArray::number(abschnitt) + "\n%%EOF\n";
    const PdfRoh roh(pdf);
    EXPECT_EQ(roh.objekt(1), "<< /Type /Catalog /Neu true >>");
    EXPECT_EQ(roh.objekt(4), "(alt)");
    EXPECT_EQ(roh.startxref(), abschnitt);
    EXPECT_EQ(roh.trailer(), "<< /Size 5 /Root 1 0 R /Prev " + altesXref + " >>");
}

TEST(PdfRoh, EintraegeOhneZahlAlsVersatzWerdenUebergangen) {
    QByteArray pdf = test::pdfMitSeiten({"x"});
    const QByteArray eintrag = QByteArray::number(pdf.indexOf("3 0 obj")).rightJustified(10, '0') + " 00000 n";
    pdf.replace(eintrag, eintrag.left(5) + "\xDE" + eintrag.mid(6));
    const PdfRoh roh(pdf);
    EXPECT_FALSE(roh.versaetze().contains(3));
    EXPECT_EQ(roh.versaetze().value(4), pdf.indexOf("4 0 obj"));
}

TEST(PdfRoh, MeldetDefekteDerKette) {
    const QByteArray gut = test::pdfMitSeiten({"x"});
    const qsizetype trailer = gut.indexOf("trailer");
    QByteArray ohneTrailerDict = gut;
    ohneTrailerDict.replace("/Root 1 0 R >>", "/Root 1 0 R (offen");
    QByteArray ohneGroesse = gut;
    ohneGroesse.replace("/Size 6", "/Zahl 6");
    QByteArray riesig = gut;
    riesig.replace("/Size 6", "/Size 10000000000");
    QByteArray strom = gut;
    strom.replace("startxref\n" + QByteArray::number(gut.indexOf("xref\n0")), "startxref\n15");

    const std::pair<QByteArray, QString> faelle[] = {
        {"%PDF-1.4\nkein Ende", "Format: Kein startxref"},
        {strom, "Format: Querverweis-Stream wird nicht gelesen"},
        {gut.left(gut.lastIndexOf("startxref") + 10) + "999999\n%%EOF", "Format: Querverweis-Stream wird nicht gelesen"},
        {ohneTrailerDict, "Format: Dictionary nicht geschlossen"},
        {gut.left(trailer) + "startxref\n" + QByteArray::number(gut.indexOf("xref\n0")) + "\n%%EOF\n",
         "Anderer: Kein trailer nach dem Querverweis-Abschnitt"},
        {gut.left(gut.lastIndexOf("startxref")) + "startxref\n%%EOF", "Anderer: Keine Zahl nach startxref"},
        {ohneGroesse, "Anderer: Trailer ohne /Size"},
        {riesig, "Format: Ungültige /Size im Trailer"},
    };
    for (const auto& [pdf, meldung] : faelle)
        EXPECT_EQ(fehlerText([&] { PdfRoh roh(pdf); }), meldung);

    // A chain whose /Prev points back at itself ends.
    QByteArray schleife = gut;
    schleife.replace("/Root 1 0 R >>", "/Root 1 0 R /Prev " + QByteArray::number(gut.indexOf("xref\n0")) + " >>");
    EXPECT_EQ(PdfRoh(schleife).groesse(), 6);
}

// A trailer whose /Size is below the objects the file holds: new objects
// are numbered past them, and an update never replaces a page.
TEST(PdfRoh, ZuKleineGroesseUeberschreibtKeinObjekt) {
    QByteArray pdf = test::pdfMitSeiten({"Eins"});
    pdf.replace("/Size 6", "/Size 2");
    const PdfRoh roh(pdf);
    EXPECT_EQ(roh.groesse(), 6);
    const PdfRoh danach(roh.nachtragen({{roh.groesse(), "<< /Neu true >>"}}));
    for (qint64 n = 1; n <= 5; ++n)
        EXPECT_EQ(danach.objekt(n), roh.objekt(n)) << n;
    EXPECT_EQ(danach.objekt(6), "<< /Neu true >>");
}

// References to objects the file lacks keep their numbers: a new object
// under one of them would be what a dangling /Info or /Parent names.
// Strings, stream data and names are no references, nor numbers no reader
// takes.
TEST(PdfRoh, NeueNummernLiegenUeberJedemVerweis) {
    const auto datei = [](const QByteArray& katalogZusatz, const QByteArray& trailerZusatz = {}) {
        const QByteArray strom = "BT (9 0 R) Tj ET 40 0 R";
        return test::pdfAusNummerierten(
            {{1, "<< /Type /Catalog /Pages 2 0 R " + katalogZusatz + " >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
             {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
             {4, "<< /Length " + QByteArray::number(strom.size()) + " >>\nstream\n" + strom + "\nendstream"}},
            1, trailerZusatz);
    };
    const struct {
        const char* name;
        QByteArray pdf;
        qint64 groesse;
    } faelle[]{
        {"ohne", datei(""), 5},
        {"/Info im Trailer", datei("", " /Info 21 0 R"), 22},
        {"Verweis im Katalog", datei("/Extra [3 0 R 30 0 R]"), 31},
        {"andere Generation, Trenner danach", datei("/Extra<</A 9 2 R>>"), 10},
        {"Name, String, Kommentar", datei("/40 0 R /S (41 0 R) /H <3432> % 42 0 R\n"), 5},
        {"R ohne Abstand", datei("/X [40 0R]"), 5},
        {"jenseits jeder Objektnummer", datei("", " /Info 99999999 0 R"), 5},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const PdfRoh roh(f.pdf);
        EXPECT_EQ(roh.groesse(), f.groesse);
        // The update names its own objects from there on and adds nothing
        // qpdf finds wrong (two fixtures hold tokens no reader takes).
        const QByteArray neu = roh.nachtragen({{roh.groesse(), "<< /Neu true >>"}});
        EXPECT_EQ(test::qpdfPruefen(neu).first, test::qpdfPruefen(f.pdf).first) << test::qpdfPruefen(neu).second.toStdString();
        EXPECT_TRUE(PdfRoh(neu).trailer().contains("/Size " + QByteArray::number(f.groesse + 1)));
    }

    // An update that refers past the basis: read on the basis, only the
    // appended bytes are looked through, and both counts hold.
    const QByteArray alt = datei("", " /Info 21 0 R");
    const auto basis = std::make_shared<const PdfRoh>(alt);
    const QByteArray neu = basis->nachtragen({{1, "<< /Type /Catalog /Pages 2 0 R /Extra 40 0 R >>"}});
    const PdfRoh aufBasis(neu, basis);
    ASSERT_TRUE(aufBasis.aufBasis());
    EXPECT_EQ(aufBasis.groesse(), 41);
    EXPECT_EQ(PdfRoh(basis->nachtragen({{1, "<< /Type /Catalog /Pages 2 0 R >>"}}), basis).groesse(), 22);
}

TEST(PdfRoh, StromObjekteMitEndobjInDenDaten) {
    const QByteArray daten = "Daten endobj endstream? nein";
    const PdfRoh roh(test::pdfAusNummerierten({
        {1, "<< /Type /Catalog >>"},
        {2, "<< /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream"},
        {3, "<< /Length 12 0 R >>\nstream\n" + daten + "\nendstream"},
        {12, QByteArray::number(daten.size())},
    }));
    for (const qint64 n : {2, 3}) {
        const QByteArray roheDaten = roh.objektRoh(n).value_or("");
        EXPECT_TRUE(roheDaten.endsWith(daten + "\nendstream")) << roheDaten.toStdString();
    }
    EXPECT_EQ(roh.objekt(3), "<< /Length 12 0 R >>");
    EXPECT_EQ(roh.dict(3), "<< /Length 12 0 R >>");
}

TEST(PdfRoh, StreamImStringOderKommentarBeendetKeinObjekt) {
    const PdfRoh roh(test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Titel (Livestream) /Q (a) /Annots [4 0 R] % stream\n /Ende 1 >>"},
        {4, "<< /S (endobj) /Length 3 >> % stream im Kommentar\nstream\nabc\nendstream"},
        {5, "(kein stream hier)"},
    }));
    EXPECT_EQ(roh.objekt(3), "<< /Type /Page /Titel (Livestream) /Q (a) /Annots [4 0 R] % stream\n /Ende 1 >>");
    EXPECT_EQ(roh.dict(4), "<< /S (endobj) /Length 3 >>");
    EXPECT_EQ(roh.objekt(5), "(kein stream hier)");
    EXPECT_EQ(pdf_nachtrag::seitenObjekte(roh), QList<qint64>{3});
}

TEST(PdfRoh, VerweisUndMitSchluessel) {
    EXPECT_EQ(PdfRoh::verweis("<< /Pages 2 0 R >>", "/Pages"), 2);
    EXPECT_EQ(PdfRoh::verweis("<< /Pages 2 0 R >>", "/Page"), std::nullopt);
    EXPECT_EQ(PdfRoh::verweis("<< /P 1 /P 3\n0\tR >>", "/P"), 3);
    // The key is an entry of the dictionary, not its text somewhere in it.
    const struct {
        const char* text;
        std::optional<qint64> nummer;
    } faelle[] = {
        {"<< /Contents (/P 9 0 R) /P 4 0 R >>", 4},
        {"<< /Contents (/P 9 0 R) >>", std::nullopt},
        {"<< /MK << /P 9 0 R >> /Subtype /Widget >>", std::nullopt},
        {"<< /ID [<2f5020392030205220>] /T (x) /P [9 0 R] >>", std::nullopt},
        {"<< /P 3 0 R /P 5 >>", std::nullopt},
        {"<< % /P 9 0 R\n/P 2 0 R >>", 2},
        // Damaged beyond parsing: the text is searched.
        {"<< /P 7 0 R /Q <zz> >>", 7},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(PdfRoh::verweis(f.text, "/P"), f.nummer) << f.text;

    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /VelmorX 1 >>"},
        {2, "<< /A 1 >>"},
        {3, "<< /VelmorX 2 /VelmorX 3 >>"},
        {4, "<< /VelmorY 1 >>"},
    });
    EXPECT_EQ(PdfRoh(pdf).mitSchluessel("/VelmorX"), (QList<qint64>{1, 3}));
    EXPECT_EQ(PdfRoh(pdf).mitSchluessel("/Velmor"), (QList<qint64>{1, 3, 4}));
    EXPECT_TRUE(PdfRoh(pdf).mitSchluessel("%PDF").isEmpty());
}

TEST(PdfNachtrag, DictUndArrayEnde) {
    const QByteArray dict = "<< /A (x>>y) /B <3e3e> /C << /D [(]) <5d>] >> >> Rest";
    EXPECT_EQ(pdf_nachtrag::dictEnde(dict, 0), dict.indexOf(" Rest"));
    const QByteArray array = "[ (a]b) <5d> << /X [1] >> [2] (\\)]) ] Rest";
    EXPECT_EQ(pdf_nachtrag::arrayEnde(array, 0), array.indexOf(" Rest"));
    const std::pair<QByteArray, QString> faelle[] = {
        {"<< /A [1 2]", "Format: Dictionary nicht geschlossen"},
        {"<< /A <414", "Format: Dictionary nicht geschlossen"},
        {"<< /A (x >>", "Format: Dictionary nicht geschlossen"},
    };
    for (const auto& [text, meldung] : faelle)
        EXPECT_EQ(fehlerText([&] { pdf_nachtrag::dictEnde(text, 0); }), meldung);
    EXPECT_EQ(fehlerText([&] { pdf_nachtrag::arrayEnde("[1 [2]", 0); }), "Format: Array nicht geschlossen");
    EXPECT_EQ(fehlerText([&] { pdf_nachtrag::arrayEnde("[<41", 0); }), "Format: Array nicht geschlossen");
}

TEST(PdfRoh, NachtragNachDemBeispiel) {
    // Newest trailer << /Size 12 /Root 1 0 R /Info 11 0 R >>, section at 5000.
    QByteArray alt = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    alt += QByteArray(5000 - alt.size(), ' ');
    alt += "xref\n0 2\n0000000000 65535 f\r\n0000000009 00000 n\r\ntrailer\n"
           "<< /Size 12 /Root 1 0 R /Info 11 0 R >>\nstartxref\n5000\n%%EOF";
    const PdfRoh roh(alt);
    const QByteArray neu = roh.nachtragen({{3, "(drei)"}, {12, "<< /Neu 12 >>"}, {13, "[13]"}});
    ASSERT_TRUE(neu.startsWith(alt));
    const QByteArray anhang = nachtrag(alt, neu);
    const qsizetype o3 = alt.size() + 1;
    const qsizetype o12 = o3 + QByteArray("3 0 obj\n(drei)\nendobj\n").size();
    const qsizetype o13 = o12 + QByteArray("12 0 obj\n<< /Neu 12 >>\nendobj\n").size();
    const qsizetype abschnitt = o13 + QByteArray("13 0 obj\n[13]\nendobj\n").size();
    const auto eintrag = [](qsizetype lage) { return QByteArray::number(lage).rightJustified(10, '0') + " 00000 n\r\n"; };
    EXPECT_EQ(anhang, "\n3 0 obj\n(drei)\nendobj\n12 0 obj\n<< /Neu 12 >>\nendobj\n13 0 obj\n[13]\nendobj\n"
                      "xref\n0 1\n0000000000 65535 f\r\n3 1\n" + eintrag(o3) + "12 2\n" + eintrag(o12) + eintrag(o13) +
                      "trailer\n<< /Size 14 /Root 1 0 R /Info 11 0 R /Prev 5000 >>\nstartxref\n" +
                      QByteArray::number(abschnitt) + "\n%%EOF\n");
    EXPECT_EQ(PdfRoh(neu).objekt(12), "<< /Neu 12 >>");
    EXPECT_EQ(PdfRoh(neu).objekt(1), "<< /Type /Catalog >>");
}

TEST(PdfRoh, NachtragRegeln) {
    const QByteArray basis = test::pdfAusNummerierten({{1, "<< /Type /Catalog >>"}, {29, "(x)"}}, 1,
                                                      " /Info 29 0 R /ID [<a1b2><c3d4>]");
    const PdfRoh roh(basis);
    ASSERT_EQ(roh.groesse(), 30);
    const auto trailerVon = [&](const QByteArray& neu) {
        const qsizetype t = neu.lastIndexOf("trailer\n");
        return neu.mid(t + 8, neu.indexOf(">>", t) + 2 - t - 8);
    };
    const qint64 prev = roh.startxref();
    EXPECT_EQ(trailerVon(roh.nachtragen({{40, "(neu)"}})),
              "<< /Size 41 /Root 1 0 R /Info 29 0 R /ID [<a1b2><c3d4>] /Prev " + QByteArray::number(prev) + " >>");
    EXPECT_EQ(trailerVon(roh.nachtragen({{3, "(drei)"}}, QByteArray("20 0 R"))),
              "<< /Size 30 /Root 1 0 R /Info 20 0 R /ID [<a1b2><c3d4>] /Prev " + QByteArray::number(prev) + " >>");
    EXPECT_TRUE(nachtrag(basis, roh.nachtragen({{5, "5"}, {6, "6"}, {7, "7"}, {9, "9"}})).contains(
        "xref\n0 1\n0000000000 65535 f\r\n5 3\n"));
    EXPECT_TRUE(nachtrag(basis, roh.nachtragen({{5, "5"}, {6, "6"}, {7, "7"}, {9, "9"}})).contains(" 00000 n\r\n9 1\n"));
    EXPECT_TRUE(nachtrag(basis, roh.nachtragen({{1, "<< /Type /Catalog >>"}})).contains("0 1\n0000000000 65535 f\r\n1 1\n"));
    EXPECT_EQ(trailerVon(roh.nachtragen({})), "<< /Size 30 /Root 1 0 R /Info 29 0 R /ID [<a1b2><c3d4>] /Prev " +
                                                  QByteArray::number(prev) + " >>");

    // A literal /ID holding "]" is carried whole; a file without /ID gets none.
    const PdfRoh literalId(test::pdfAusNummerierten({{1, "<< >>"}}, 1, " /ID [(a]b) (c\\)d)]"));
    EXPECT_TRUE(literalId.nachtragen({}).endsWith("/ID [(a]b) (c\\)d)] /Prev " +
                                                  QByteArray::number(literalId.startxref()) + " >>\nstartxref\n" +
                                                  QByteArray::number(literalId.daten().size()) + "\n%%EOF\n"));
    const PdfRoh ohneId(test::pdfAusNummerierten({{1, "<< >>"}}));
    EXPECT_FALSE(nachtrag(ohneId.daten(), ohneId.nachtragen({{2, "2"}})).contains("/ID"));

    // Line ends: after "%%EOF" without one an LF comes first, after CR LF none.
    QByteArray ohneZeilenende = basis;
    ohneZeilenende.chop(1);
    EXPECT_TRUE(nachtrag(ohneZeilenende, PdfRoh(ohneZeilenende).nachtragen({{2, "2"}})).startsWith("\n2 0 obj\n"));
    QByteArray crlf = basis;
    crlf.chop(1);
    crlf += "\r\n";
    EXPECT_TRUE(nachtrag(crlf, PdfRoh(crlf).nachtragen({{2, "2"}})).startsWith("2 0 obj\n"));

    EXPECT_EQ(fehlerText([&] { roh.nachtragen({{0, "null"}}); }), "Anderer: Ungültige Objektnummer 0");
    EXPECT_EQ(fehlerText([&] { roh.nachtragen({{10'000'000'000, "null"}}); }),
              "Anderer: Ungültige Objektnummer 10000000000");
    const PdfRoh ohneWurzel(test::pdfAusNummerierten({{1, "<< >>"}}).replace("/Root 1 0 R", "/Wurzel 1 0 R"));
    EXPECT_EQ(fehlerText([&] { ohneWurzel.nachtragen({}); }), "Anderer: Trailer ohne /Root");
    EXPECT_EQ(fehlerText([&] { pdf_nachtrag::seitenObjekte(ohneWurzel); }), "Anderer: Trailer ohne /Root");
}

TEST(PdfRoh, NachtragAlleinTraegtNurDieNeuenBytes) {
    const QByteArray basis = test::pdfMitSeiten({"Eins"});
    const PdfRoh roh(basis);
    const PdfNachtrag nachtrag = roh.nachtrag({{3, "(drei)"}, {7, "<< /Neu 7 >>"}}, QByteArray("7 0 R"));
    // The same bytes as the whole file would end with, offsets counted from
    // the start of the file.
    EXPECT_EQ(nachtrag.bytes(), roh.nachtragen({{3, "(drei)"}, {7, "<< /Neu 7 >>"}}, QByteArray("7 0 R")).mid(basis.size()));
    EXPECT_EQ(nachtrag.basisGroesse(), basis.size());

    // Appended in place: the bytes before stay, and nothing else held them,
    // so they were not copied either when there was room.
    QByteArray datei = basis;
    datei.reserve(basis.size() + nachtrag.bytes().size());
    datei.detach();
    const char* vorher = datei.constData();
    nachtrag.anhaengenAn(datei);
    EXPECT_EQ(datei.constData(), vorher);
    EXPECT_TRUE(datei.startsWith(basis));
    EXPECT_EQ(PdfRoh(datei).objekt(7), "<< /Neu 7 >>");
    EXPECT_EQ(test::qpdfPruefen(datei).first, 0) << test::qpdfPruefen(datei).second.toStdString();

    // On another version the offsets would be wrong: refused, untouched.
    EXPECT_EQ(fehlerText([&] { nachtrag.anhaengenAn(datei); }), "Anderer: Nachtrag passt nicht zur Datei");
    EXPECT_TRUE(datei.endsWith(nachtrag.bytes()));
    // Nothing to append adds nothing, to any file.
    QByteArray unveraendert = basis;
    PdfNachtrag().anhaengenAn(unveraendert);
    EXPECT_EQ(unveraendert.constData(), basis.constData());
}

TEST(PdfRoh, SchluesselImStringDesTrailersTaeuschenNicht) {
    // An /ID holding the bytes "/Prev 1" and "/Root 7 0 R": the chain and the
    // new trailer go by the real entries only.
    const QByteArray alt = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog /Pages 3 0 R >>"}, {2, "<< /Title (zwei) >>"}, {3, "<< /Type /Pages /Kids [] /Count 0 >>"}},
        1, " /ID [(/Prev 1 /Root 7 0 R) <c3d4>] /Info 2 0 R");
    const QByteArray eins = PdfRoh(alt).nachtragen({{4, "(vier)"}});
    const QByteArray zwei = PdfRoh(eins).nachtragen({{5, "(fuenf)"}});
    const PdfRoh roh(zwei);
    EXPECT_EQ(roh.objekt(2), "<< /Title (zwei) >>");
    EXPECT_EQ(roh.objekt(4), "(vier)");
    EXPECT_TRUE(roh.trailer().startsWith("<< /Size 6 /Root 1 0 R /Info 2 0 R /ID [(/Prev 1 /Root 7 0 R) <c3d4>] /Prev "));
    EXPECT_EQ(test::qpdfPruefen(zwei).first, 0) << test::qpdfPruefen(zwei).second.toStdString();

    // A trailer that does not parse: its unreadable /ID is left out.
    QByteArray kaputt = test::pdfAusNummerierten({{1, "<< /Type /Catalog >>"}}, 1, " /ID [<a1b2><zz>]");
    const QByteArray neu = PdfRoh(kaputt).nachtragen({{2, "(zwei)"}});
    EXPECT_FALSE(PdfRoh(neu).trailer().contains("/ID"));
    EXPECT_EQ(PdfRoh(neu).objekt(1), "<< /Type /Catalog >>");
}

TEST(PdfRoh, VerschluesselteDateiWirdNichtErgaenzt) {
    // Appending unencrypted objects to an encrypted file, and dropping its
    // /Encrypt from the new trailer, would leave a file no reader opens.
    const QByteArray verschluesselt = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog >>"}, {2, "<< /Filter /Standard /V 5 /R 6 >>"}}, 1,
        " /Encrypt 2 0 R /ID [<00><00>]");
    const PdfRoh roh(verschluesselt);
    EXPECT_EQ(roh.objekt(1), "<< /Type /Catalog >>");
    EXPECT_EQ(fehlerText([&] { roh.nachtragen({{1, "<< /Type /Catalog /X 1 >>"}}); }),
              "Format: Verschlüsselte PDF-Datei: ein Nachtrag wäre unverschlüsselt und unlesbar");

    // Also when only an older trailer of the chain has it.
    QByteArray spaeter = verschluesselt;
    const qsizetype lage = spaeter.size();
    spaeter += "3 0 obj\n(x)\nendobj\n";
    const qsizetype abschnitt = spaeter.size();
    spaeter += "xref\n3 1\n" + QByteArray::number(lage).rightJustified(10, '0') +
               " 00000 n\r\ntrailer\n<< /Size 4 /Root 1 0 R /Prev " + QByteArray::number(roh.startxref()) +
               " >>\nstartxref\n" + QByteArray::number(abschnitt) + "\n%%EOF\n";
    EXPECT_THROW(PdfRoh(spaeter).nachtragen({{4, "4"}}), FormatFehler);

    // A longer name that merely begins with the key is no encryption.
    const QByteArray unverschluesselt = test::pdfAusNummerierten({{1, "<< /Type /Catalog >>"}}, 1, " /EncryptX 1");
    EXPECT_NO_THROW(PdfRoh(unverschluesselt).nachtragen({{2, "2"}}));
}

TEST(PdfRoh, ZweiNachtraegeBildenEineKetteDieAlleLeserOeffnen) {
    const QByteArray alt = test::pdfMitSeiten({"Alt"});
    ASSERT_EQ(test::qpdfPruefen(alt).first, 0);

    // First update: new content for page 4, and a new page 8 with content 9.
    const PdfRoh roh(alt);
    const qint64 neueSeite = roh.groesse();
    const QByteArray eins = roh.nachtragen({
        {2, "<< /Type /Pages /Kids [4 0 R " + QByteArray::number(neueSeite) + " 0 R] /Count 2 >>"},
        {5, inhalt("Neu")},
        {neueSeite, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>"
                    " /Contents " + QByteArray::number(neueSeite + 1) + " 0 R >>"},
        {neueSeite + 1, inhalt("Zweite")},
    });
    ASSERT_TRUE(eins.startsWith(alt));
    const auto [code, ausgabe] = test::qpdfPruefen(eins);
    EXPECT_EQ(code, 0) << ausgabe.toStdString();
    // The checker itself notices a section offset that is off by one.
    const QByteArray abschnitt = QByteArray::number(PdfRoh(eins).startxref());
    QByteArray daneben = eins;
    daneben.replace(daneben.lastIndexOf(abschnitt), abschnitt.size(), QByteArray::number(abschnitt.toLongLong() + 1));
    EXPECT_EQ(test::qpdfPruefen(daneben).first, 3);

    // Second update on top: /Prev points at the first update's section.
    const PdfRoh rohEins(eins);
    const QByteArray zwei = rohEins.nachtragen({{5, inhalt("Dritte Fassung")}});
    ASSERT_TRUE(zwei.startsWith(eins));
    EXPECT_EQ(PdfRoh(zwei).trailer(), "<< /Size 8 /Root 1 0 R /Prev " + QByteArray::number(rohEins.startxref()) + " >>");
    const auto [code2, ausgabe2] = test::qpdfPruefen(zwei);
    EXPECT_EQ(code2, 0) << ausgabe2.toStdString();

    for (const auto& [pdf, erste] : {std::pair{eins, QString("Neu")}, std::pair{zwei, QString("Dritte Fassung")}}) {
        const QStringList texte = test::imEngine([pdf] {
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            QStringList erg;
            FPDF_DOCUMENT doc = pd.FPDF_LoadMemDocument64(pdf.constData(), static_cast<size_t>(pdf.size()), nullptr);
            if (!doc)
                return erg;
            for (int i = 0; i < pd.FPDF_GetPageCount(doc); ++i)
                erg << seitenText(pd, doc, i);
            pd.FPDF_CloseDocument(doc);
            return erg;
        });
        EXPECT_EQ(texte, QStringList({erste, "Zweite"}));

        EXPECT_EQ(pdf_nachtrag::seitenObjekte(PdfRoh(pdf)), (QList<qint64>{4, neueSeite}));
        const PdfObjekte objekte = PdfObjekte::text(pdf);
        EXPECT_EQ(objekte.seitenNummern(), (QList<qint64>{4, neueSeite}));
        EXPECT_TRUE(objekte.stromDaten(5)->contains(erste.toLatin1()));
    }
}

TEST(PdfRoh, ErsetztesObjektBehaeltSeineGeneration) {
    // Page content 4 is at generation 1 and referenced as "4 1 R": an update
    // that writes it as generation 0 leaves the reference pointing nowhere
    // for readers that follow generations.
    const QList<std::tuple<qint64, int, QByteArray>> objekte{
        {1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 1 R >>"},
        {4, 1, inhalt("Alt")},
        {5, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
    QByteArray alt = "%PDF-1.7\n";
    QByteArray xref = "xref\n0 6\n0000000000 65535 f\r\n";
    for (const auto& [nummer, generation, text] : objekte) {
        xref += QByteArray::number(alt.size()).rightJustified(10, '0') + ' ' +
                QByteArray::number(generation).rightJustified(5, '0') + " n\r\n";
        alt += QByteArray::number(nummer) + ' ' + QByteArray::number(generation) + " obj\n" + text + "\nendobj\n";
    }
    const qsizetype start = alt.size();
    alt += xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(start) + "\n%%EOF\n";
    ASSERT_EQ(test::qpdfPruefen(alt).first, 0) << test::qpdfPruefen(alt).second.toStdString();

    const PdfRoh roh(alt);
    EXPECT_EQ(roh.generation(4), 1);
    EXPECT_EQ(roh.generation(3), 0);
    EXPECT_EQ(roh.generation(99), 0);
    const QByteArray neu = roh.nachtragen({{4, inhalt("Neu")}, {6, "(frei)"}});
    EXPECT_TRUE(nachtrag(alt, neu).startsWith("4 1 obj\n")) << nachtrag(alt, neu).toStdString();
    EXPECT_TRUE(nachtrag(alt, neu).contains("\n6 0 obj\n"));
    EXPECT_TRUE(nachtrag(alt, neu).contains(" 00001 n\r\n"));
    EXPECT_EQ(PdfRoh(neu).generation(4), 1);
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();

    // An independent reader that follows generations finds the new text.
    const auto [text, meldungen] = test::pdftotext(neu);
    EXPECT_TRUE(text.contains("Neu")) << text.toStdString();
    EXPECT_EQ(meldungen.toStdString(), "");
}

// The own passes write references by number ("4 0 R", as a parsed value is
// written again); in an update each names the generation the file holds
// the object at, so that readers which follow generations still find it.
TEST(PdfRoh, NachtragNenntDieGenerationDerObjekteDerDatei) {
    for (const bool strom : {false, true}) {
        SCOPED_TRACE(strom ? "Querverweisstrom" : "Tabelle");
        const QByteArray alt = mitGenerationEins(strom);
        ASSERT_EQ(test::qpdfPruefen(alt).first, 0) << test::qpdfPruefen(alt).second.toStdString();
        const PdfRoh roh(alt);
        EXPECT_EQ(roh.generation(4), 1);
        EXPECT_EQ(roh.generation(5), 0);
        // "4 0 R" in a string and in a stream's data is no reference.
        const qint64 neu = roh.groesse();
        const QByteArray datei = roh.nachtragen(
            {{1, "<< /Type /Catalog /Pages 2 0 R /PageLabels 6 0 R /Lang (4 0 R) >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
                 "/Contents 4 0 R >>"},
             {neu, "<< /Seite 3 0 R /Length 5 >>\nstream\n4 0 R\nendstream"}});
        const QByteArray teil = nachtrag(alt, datei);
        EXPECT_TRUE(teil.contains("/PageLabels 6 1 R /Lang (4 0 R) >>")) << teil.toStdString();
        EXPECT_TRUE(teil.contains("3 1 obj\n")) << teil.toStdString();
        EXPECT_TRUE(teil.contains("/F1 5 0 R >> >> /Contents 4 1 R >>")) << teil.toStdString();
        EXPECT_TRUE(teil.contains("<< /Seite 3 1 R /Length 5 >>\nstream\n4 0 R\nendstream")) << teil.toStdString();
        EXPECT_EQ(test::qpdfPruefen(datei).first, 0) << test::qpdfPruefen(datei).second.toStdString();
        EXPECT_EQ(test::pdftotext(datei).first.trimmed().toStdString(), "Alt");
        const QJsonObject seite = test::qpdfJson(datei, {"pages"}).value("pages").toArray().at(0).toObject();
        EXPECT_EQ(seite.value("label").toObject().value("/S").toString().toStdString(), "/r");
    }
}

// The engine writes each reference, object header and table entry of its
// update as generation 0: a page it turned would lose its content and the
// document its page labels to readers that follow generations. Written over
// with the generations of the file it opened, its update reads as meant.
TEST(PdfRoh, DerNachtragDerEngineNenntDieGenerationenDerDatei) {
    for (const bool strom : {false, true}) {
        SCOPED_TRACE(strom ? "Querverweisstrom" : "Tabelle");
        const QByteArray alt = mitGenerationEins(strom);
        const QByteArray engine = test::imEngine([alt] {
            EngineDokument d = EngineDokument::ausBytes(alt);
            EngineSeite seite(d.get(), 0);
            pdfium::_pdfiumLaden().FPDFPage_SetRotation(seite.get(), 1);
            return ansicht_engine::inkrementellSpeichern(d.get(), alt);
        });
        const QByteArray tabelle = pdf_nachtrag::querverweisAlsTabelle(engine, alt.size());
        const QByteArray datei = pdf_nachtrag::generationenUebernehmen(tabelle, PdfRoh(alt));
        ASSERT_TRUE(datei.startsWith(alt));
        const QByteArray teil = nachtrag(alt, datei);
        EXPECT_TRUE(teil.contains("3 1 obj")) << teil.toStdString();
        EXPECT_TRUE(teil.contains("/Contents 4 1 R")) << teil.toStdString();
        EXPECT_EQ(test::qpdfPruefen(datei).first, 0) << test::qpdfPruefen(datei).second.toStdString();
        EXPECT_EQ(test::pdftotext(datei).first.trimmed().toStdString(), "Alt");
        const QJsonObject seite = test::qpdfJson(datei, {"pages"}).value("pages").toArray().at(0).toObject();
        EXPECT_EQ(seite.value("label").toObject().value("/S").toString().toStdString(), "/r");
        EXPECT_EQ(seite.value("object").toString().toStdString(), "3 1 R");
        // The own writer reads the update on: the turned page at its generation.
        const PdfRoh roh(datei);
        EXPECT_EQ(roh.generation(3), 1);
        EXPECT_TRUE(roh.objekt(3).value_or("").contains("/Rotate 90"));
    }
}

// The updates a save appends one after the other become one: each object
// in its newest version, nothing that stands in the file before them as it
// stands there, and no update at all when nothing differs. Objects the
// caller names keep the text of the file before the updates.
TEST(PdfRoh, NachtraegeWerdenEinerMitNurDemGeaenderten) {
    const QByteArray alt = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        inhalt("Alt"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
    const auto basis = std::make_shared<const PdfRoh>(alt);
    const auto nachtraege = [](const QByteArray& nach) { return QByteArray(nach).count("startxref"); };
    const auto imNachtrag = [&alt](const QByteArray& pdf) {
        QList<qint64> nummern;
        const PdfRoh roh(pdf);
        for (auto it = roh.versaetze().cbegin(); it != roh.versaetze().cend(); ++it)
            if (it.value() >= alt.size())
                nummern << it.key();
        std::sort(nummern.begin(), nummern.end());
        return nummern;
    };
    // The page written again with other spacing and the font as it was
    // (the engine writes what it loaded), a new object; then the font
    // changed and one more object.
    QByteArray datei = PdfRoh(alt).nachtragen({
        {3, "<<  /Type /Page /Parent 2 0 R /MediaBox [ 0 0 595 842 ] /Resources <</Font <</F1 5 0 R>>>> "
            "/Contents 4 0 R >>"},
        {4, inhalt("Alt")},
        {6, "(neu)"},
    });
    datei = PdfRoh(datei).nachtragen({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}, {7, "(zwei)"}});
    ASSERT_EQ(nachtraege(datei.mid(alt.size())), 2);

    const QByteArray eins = pdf_nachtrag::nachtraegeZusammenfassen(datei, basis);
    ASSERT_TRUE(eins.startsWith(alt));
    EXPECT_EQ(nachtraege(eins.mid(alt.size())), 1);
    EXPECT_EQ(imNachtrag(eins), (QList<qint64>{5, 6, 7}));
    EXPECT_EQ(PdfRoh(eins).objekt(5), QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"));
    const auto [code, ausgabe] = test::qpdfPruefen(eins);
    EXPECT_EQ(code, 0) << ausgabe.toStdString();

    // Nothing differs: nothing is appended. Reals written back at the
    // engine's float precision are the same values; an integer beyond it
    // that differs by one is not.
    const QByteArray gleich =
        PdfRoh(alt).nachtragen({{4, inhalt("Alt")}, {2, "<</Count 1.0/Kids[3 0 R]/Type/Pages>>"}});
    EXPECT_EQ(pdf_nachtrag::nachtraegeZusammenfassen(gleich, basis), alt);
    const auto mitSeite = [&](const QByteArray& box, const QByteArray& zusatz) {
        return test::pdfAusObjekten({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox " + box + zusatz + " >>"});
    };
    const QByteArray krumm = mitSeite("[0 0 595.276 841.89]", " /Nummer 16777217");
    const auto krummBasis = std::make_shared<const PdfRoh>(krumm);
    const QByteArray alsFloat = PdfRoh(krumm).nachtragen(
        {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276001 841.890015] /Nummer 16777217 >>"}});
    EXPECT_EQ(pdf_nachtrag::nachtraegeZusammenfassen(alsFloat, krummBasis), krumm);
    const QByteArray andereZahl = PdfRoh(krumm).nachtragen(
        {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276001 841.890015] /Nummer 16777216 >>"}});
    EXPECT_NE(pdf_nachtrag::nachtraegeZusammenfassen(andereZahl, krummBasis), krumm);
    const QByteArray verschoben = PdfRoh(krumm).nachtragen(
        {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Nummer 16777217 >>"}});
    EXPECT_NE(pdf_nachtrag::nachtraegeZusammenfassen(verschoben, krummBasis), krumm);

    // The content stream written differently while the page turned: with
    // streams kept as the file holds them only the page is in the update,
    // and the page shows its own text.
    const QByteArray anders = PdfRoh(alt).nachtragen(
        {{4, inhalt("Anders gelesen")},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate 90 /Resources << /Font << /F1 5 0 R >> "
             ">> /Contents 4 0 R >>"}});
    const QByteArray bewahrt = pdf_nachtrag::nachtraegeZusammenfassen(
        anders, basis, [](qint64, bool strom) { return strom; });
    EXPECT_EQ(imNachtrag(bewahrt), QList<qint64>{3});
    EXPECT_TRUE(test::pdftotext(bewahrt).first.contains("Alt"));
    EXPECT_EQ(test::qpdfPruefen(bewahrt).first, 0);
}

// The one update a save ends with has a cross-reference section of the kind
// the file ends with: a stream after a stream (a reader that repairs such a
// file loses the objects of its object streams when a classic trailer
// follows), a table after a table. Objects keep their generations, our own
// reader reads the stream on the file before it, and other readers read it.
TEST(PdfRoh, DerLetzteNachtragSchreibtDieQuerverweiseWieDieDatei) {
    for (const bool strom : {false, true}) {
        SCOPED_TRACE(strom ? "Querverweisstrom" : "Tabelle");
        const QByteArray alt = mitGenerationEins(strom);
        const auto basis = std::make_shared<const PdfRoh>(alt);
        EXPECT_EQ(basis->querverweisStrom(), strom);
        // The new objects are reached from the catalog: the final update
        // writes nothing a reader cannot reach.
        const auto katalog = [](const QList<qint64>& neue) {
            QByteArray text = "<< /Type /Catalog /Pages 2 0 R /PageLabels 6 1 R /Neu [";
            for (const qint64 n : neue)
                text += ' ' + QByteArray::number(n) + " 0 R";
            return text + " ] >>";
        };
        const qint64 nrEins = basis->groesse();
        QByteArray datei =
            basis->nachtragen({{1, katalog({nrEins})}, {4, inhalt("Neu")}, {nrEins, "(eins)"}});
        const qint64 nrZwei = PdfRoh(datei).groesse();
        datei = PdfRoh(datei).nachtragen({{1, katalog({nrEins, nrZwei})}, {nrZwei, "(zwei)"}});

        const QByteArray zwischen = pdf_nachtrag::nachtraegeZusammenfassen(datei, basis);
        EXPECT_FALSE(zwischen.mid(alt.size()).contains("/XRef"));
        const QByteArray eins = pdf_nachtrag::nachtraegeZusammenfassen(datei, basis, {}, true);
        ASSERT_TRUE(eins.startsWith(alt));
        const QByteArray teil = eins.mid(alt.size());
        EXPECT_EQ(teil.count("startxref"), 1);
        EXPECT_EQ(teil.contains("/Type /XRef"), strom) << teil.toStdString();
        EXPECT_EQ(teil.contains("\nxref\n"), !strom) << teil.toStdString();
        EXPECT_TRUE(teil.contains("4 1 obj\n"));

        const PdfRoh aufBasis(eins, basis);
        EXPECT_TRUE(aufBasis.aufBasis());
        for (const PdfRoh* roh : {&aufBasis, static_cast<const PdfRoh*>(nullptr)}) {
            const PdfRoh ganz(eins);
            const PdfRoh& r = roh ? *roh : ganz;
            EXPECT_EQ(r.generation(4), 1);
            EXPECT_TRUE(r.objektRoh(4).value_or("").contains("Neu"));
            EXPECT_EQ(r.objekt(basis->groesse()), QByteArray("(eins)"));
            EXPECT_EQ(r.objekt(basis->groesse() + 1), QByteArray("(zwei)"));
            EXPECT_TRUE(r.trailer().contains("/Root 1 0 R")) << r.trailer().toStdString();
        }
        EXPECT_EQ(test::qpdfPruefen(eins).first, 0) << test::qpdfPruefen(eins).second.toStdString();
        const auto [text, meldungen] = test::pdftotext(eins);
        EXPECT_EQ(text.trimmed().toStdString(), "Neu");
        EXPECT_EQ(meldungen.toStdString(), "");
        EXPECT_EQ(test::imEngine([eins] {
                      EngineDokument d = EngineDokument::ausBytes(eins);
                      return seitenText(pdfium::_pdfiumLaden(), d.get(), 0);
                  }).toStdString(),
                  "Neu");

        // A further update on top, as the next save appends it.
        const QByteArray weiter = PdfRoh(eins).nachtragen({{4, inhalt("Weiter")}});
        EXPECT_EQ(test::pdftotext(weiter).first.trimmed().toStdString(), "Weiter");
        EXPECT_EQ(test::qpdfPruefen(weiter).first, 0) << test::qpdfPruefen(weiter).second.toStdString();
    }
}

// The engine's own update of a filled form holds appearance streams it made
// and replaced while the value was typed in, and resources of those: no
// object refers to them. The one update a save ends with leaves every
// object out that the new version does not reach, new ones as well as old.
TEST(PdfRoh, DerLetzteNachtragLaesstUnerreichbareNeueObjekteWeg) {
    for (const bool strom : {false, true}) {
        SCOPED_TRACE(strom ? "Querverweisstrom" : "Tabelle");
        const QByteArray alt = mitGenerationEins(strom);
        const auto basis = std::make_shared<const PdfRoh>(alt);
        const qint64 neu = basis->groesse();
        const QByteArray datei = basis->nachtragen(
            {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
                 "/Contents 4 1 R /Annots [" + QByteArray::number(neu) + " 0 R] >>"},
             {neu, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /AP << /N " + QByteArray::number(neu + 2) +
                       " 0 R >> >>"},
             {neu + 1, "<< /Length 0 /Resources << /Font " + QByteArray::number(neu + 3) + " 0 R >> >>\nstream\n\nendstream"},
             {neu + 2, "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Length 0 >>\nstream\n\nendstream"},
             {neu + 3, "<< /F1 5 0 R >>"}});

        const QByteArray eins = pdf_nachtrag::nachtraegeZusammenfassen(datei, basis, {}, true);
        ASSERT_TRUE(eins.startsWith(alt));
        QList<qint64> geschrieben;
        const PdfRoh roh(eins, basis);
        for (auto it = roh.versaetze().cbegin(); it != roh.versaetze().cend(); ++it)
            if (it.value() >= alt.size() && !roh.dict(it.key()).value_or("").contains("/XRef"))
                geschrieben << it.key();
        std::sort(geschrieben.begin(), geschrieben.end());
        EXPECT_EQ(geschrieben, (QList<qint64>{3, neu, neu + 2}));
        EXPECT_EQ(test::qpdfPruefen(eins).first, 0) << test::qpdfPruefen(eins).second.toStdString();
    }
}

// Bytes before the header (a mail program's line, another file glued in
// front): the engine's copy of the file under its update leaves them out,
// so its output does not start with the file. That is never handed on as
// an update of the file.
TEST(PdfRoh, EineKopieOhneDieBytesVorDemKopfIstKeinNachtrag) {
    const QByteArray alt =
        "Von: Buchhaltung\r\n\r\n" +
        test::pdfAusObjekten({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
    const auto [ergebnis, meldung] = test::imEngine([alt] {
        EngineDokument d = EngineDokument::ausBytes(alt);
        EngineSeite seite(d.get(), 0);
        pdfium::_pdfiumLaden().FPDFPage_SetRotation(seite.get(), 1);
        try {
            return std::pair{ansicht_engine::inkrementellSpeichern(d.get(), alt), QString()};
        } catch (const FormatFehler& f) {
            return std::pair{QByteArray(), f.meldung()};
        }
    });
    if (meldung.isEmpty())
        EXPECT_TRUE(ergebnis.startsWith(alt));
    else
        EXPECT_EQ(meldung, "Nachtrag verändert die Datei davor");
}
