// The accessibility check on small files of each kind, the reading aid read
// and written, and the text scan of files whose structure does not read.
#include "data/konformitaet/barrierefreiheit.h"
#include "data/pdf/pdf_nachtrag.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "kern/fehler.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Tagged, with a language as UTF-16 hex, a referenced title display, one
// embedded font, two plain ones of the same name, a Type 3 and a composite
// font, and two fields of which one has a description.
QByteArray vollesPdf() {
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 3 0 R "
        "/Lang <FEFF00640065002D00440045> /ViewerPreferences 4 0 R /AcroForm << /Fields [10 0 R 11 0 R] >> >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /StructTreeRoot >>",
        "<< /DisplayDocTitle true >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Eingebettet /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /Eingebettet /FontFile2 12 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Arial >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Arial /FontDescriptor 99 0 R >>",
        "<< /Type /Font /Subtype /Type3 /CharProcs << >> >>",
        "<< /FT /Tx /T (Name) /TU (Ihr Name) >>",
        "<< /FT /Btn /T <4A61> >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Zusammengesetzt /DescendantFonts [5 0 R] >>",
    });
}

// Marked but without a structure tree, a blank language, no fonts and no
// fields.
QByteArray leeresPdf() {
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /Lang (   ) >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
    });
}

QString kurz(const QList<PruefBefund>& befunde) {
    QStringList z;
    for (const PruefBefund& b : befunde)
        z << b.id + ":" + QString::number(int(b.stand)) + (b.behebbar ? "+" : "") + ":" + b.hinweis;
    return z.join('\n');
}

}  // namespace

TEST(Barrierefreiheit, BefundeInIhrerReihenfolge) {
    Sprache::setzeGewaehlt("de");
    EXPECT_EQ(kurz(barrierefreiheit::barrierefreiheitPruefen(vollesPdf(), {}, 3, "  Titel  ")),
              "tags:0:Vorhanden. Velmor übernimmt die Tags beim Speichern; neu hinzugefügte Kommentare, Texte und "
              "Stempel sind nicht getaggt\n"
              "sprache:0:de-DE\n"
              "titel:0:Titel\n"
              "titelanzeige:0:Eingestellt\n"
              "schriften:1:2 von 3 nicht eingebettet: Arial\n"
              "text:0:Auf allen Seiten\n"
              "felder:1+:1 von 2 Feldern ohne Kurzbeschreibung");
    const QList<PruefBefund> leer = barrierefreiheit::barrierefreiheitPruefen(leeresPdf(), {0, 2}, 3, " ");
    EXPECT_EQ(kurz(leer),
              "tags:2:Fehlt. Tags lassen sich nicht nachträglich erzeugen: im Quellprogramm mit "
              "Dokumentstruktur-Tags neu als PDF ausgeben (Word: Optionen beim Speichern als PDF)\n"
              "sprache:2+:Fehlt. Vorleseprogramme brauchen sie für die Aussprache\n"
              "titel:2+:Fehlt\n"
              "titelanzeige:1+:Nicht eingestellt, Programme zeigen den Dateinamen\n"
              "schriften:0:Keine Schriften im Dokument\n"
              "text:1:Ohne Text: Seite 1, 3. Abhilfe: Texterkennung (OCR)");
    EXPECT_EQ(leer[0].titel, "Getaggtes PDF (Strukturbaum)");

    // Every page without text is an error; only ten pages are named.
    QList<int> zwoelf;
    for (int i = 0; i < 12; ++i)
        zwoelf << i;
    const PruefBefund text = barrierefreiheit::barrierefreiheitPruefen(leeresPdf(), zwoelf, 12, "T")[5];
    EXPECT_EQ(text.stand, PruefStand::fehler);
    EXPECT_EQ(text.hinweis, "Ohne Text: Seite 1, 2, 3, 4, 5, 6, 7, 8, 9, 10. Abhilfe: Texterkennung (OCR)");

    // A structure tree without /Marked true is not tagged either.
    QByteArray ungetaggt = vollesPdf();
    ungetaggt.replace("/Marked true", "/Marked false");
    EXPECT_EQ(barrierefreiheit::barrierefreiheitPruefen(ungetaggt, {}, 1, "T")[0].stand, PruefStand::fehler);
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(Barrierefreiheit, SiebenFehlendeSchriftenNennenFuenf) {
    QList<QByteArray> o{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    for (int i = 1; i <= 7; ++i)
        o << "<< /Type /Font /Subtype /Type1 /BaseFont /S" + QByteArray::number(i) + " >>";
    const barrierefreiheit::_Befund b = barrierefreiheit::_befund(test::pdfAusObjekten(o));
    EXPECT_EQ(b.nichtEingebettet, 7);
    Sprache::setzeGewaehlt("de");
    EXPECT_EQ(barrierefreiheit::barrierefreiheitPruefen(test::pdfAusObjekten(o), {}, 1, "T")[4].hinweis,
              "7 von 7 nicht eingebettet: S1, S2, S3, S4, S5");
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(Barrierefreiheit, TextsucheBeiUnlesbaremAufbauBleibtBegrenzt) {
    // The structure does not read (startxref leads nowhere); a packed object
    // holds the catalog's language, and 64 streams inflate to 64 MiB each.
    const QByteArray katalog =
        test::zlibPacken("<< /Type /Catalog /Lang (fr-FR) /MarkInfo << /Marked true >> /StructTreeRoot 3 0 R "
                         "/ViewerPreferences << /DisplayDocTitle true >> >> << /Type /FontDescriptor /FontFile2 9 0 R >>");
    // qCompress writes the size, then a zlib stream at the strongest level.
    const QByteArray bombe = qCompress(QByteArray(64 << 20, '\0'), 9).mid(4);
    QByteArray pdf = "%PDF-1.7\n1 0 obj\n<< /Type /ObjStm /Filter /FlateDecode /Length " +
                     QByteArray::number(katalog.size()) + " >>\nstream\n" + katalog + "\nendstream\nendobj\n";
    const QByteArray ende = "startxref\n999999\n%%EOF\n";
    // Without structure the field finding is left out.
    EXPECT_EQ(barrierefreiheit::barrierefreiheitPruefen(pdf + ende, {}, 1, "T").size(), 6);
    for (int i = 0; i < 64; ++i)
        pdf += QByteArray::number(i + 2) + " 0 obj\n<< /Filter /FlateDecode /Length " +
               QByteArray::number(bombe.size()) + " >>\nstream\n" + bombe + "\nendstream\nendobj\n";
    pdf += ende;
    ASSERT_LT(pdf.size(), 6 << 20);
    EXPECT_EQ(test::unterGrenzen([&] {
                  const barrierefreiheit::_Befund b = barrierefreiheit::_befund(pdf);
                  return b.sprache == "fr-FR" && b.getaggt && b.titelAnzeige && b.schriften == 1 &&
                         b.nichtEingebettet == 0 && b.ungelesen == 64 && b.felder == 0;
              }),
              QString());
}

TEST(Barrierefreiheit, LesehilfeLesenUndSchreiben) {
    const auto lesen = [](const QByteArray& pdf) { return barrierefreiheit::lesehilfeAus(PdfObjekte::text(pdf)); };
    EXPECT_EQ(lesen(vollesPdf()), (Lesehilfe{"de-DE", true}));
    EXPECT_EQ(lesen(leeresPdf()), Lesehilfe{});
    EXPECT_EQ(lesen("kein pdf"), Lesehilfe{});

    // Nothing to change: the very input.
    EXPECT_EQ(barrierefreiheit::lesehilfeSchreiben(vollesPdf(), false, " de-DE ", true), vollesPdf());

    // A new language replaces the old; the title display goes into the
    // referenced preferences; the field without a description gets its
    // name, written as it stood.
    const QByteArray neu = barrierefreiheit::lesehilfeSchreiben(vollesPdf(), true, "en-GB", true);
    EXPECT_EQ(lesen(neu), (Lesehilfe{"en-GB", true}));
    const PdfRoh roh(neu);
    EXPECT_EQ(roh.dict(1)->count("/Lang"), 1);
    EXPECT_TRUE(roh.dict(11)->contains("/TU <4A61>"));
    EXPECT_FALSE(roh.dict(10)->contains("/TU (Name)")) << "a field with a description keeps it";
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0);

    // Title display: without preferences, inline ones, referenced ones.
    const QList<std::pair<QByteArray, QByteArray>> faelle{
        {"<< /Type /Catalog /Pages 2 0 R >>", "/ViewerPreferences << /DisplayDocTitle true >>"},
        {"<< /Type /Catalog /Pages 2 0 R /ViewerPreferences << /FitWindow true /DisplayDocTitle false >> >>",
         "/ViewerPreferences << /FitWindow true   /DisplayDocTitle true >>"},
    };
    for (const auto& [katalog, erwartet] : faelle) {
        const QByteArray pdf = test::pdfAusObjekten({katalog, "<< /Type /Pages /Kids [] /Count 0 >>"});
        const QByteArray geschrieben = barrierefreiheit::lesehilfeSchreiben(pdf, false, "", true);
        EXPECT_TRUE(PdfRoh(geschrieben).dict(1)->contains(erwartet)) << PdfRoh(geschrieben).dict(1)->toStdString();
        EXPECT_TRUE(lesen(geschrieben).titelAnzeigen);
        EXPECT_EQ(barrierefreiheit::lesehilfeSchreiben(pdf, false, "", false), pdf);
    }
    QByteArray ohneAnzeige = vollesPdf();
    // The same length, so that the cross-reference table stays right.
    ohneAnzeige.replace("/DisplayDocTitle true", "/Direction /L2R      ");
    const QByteArray mitAnzeige = barrierefreiheit::lesehilfeSchreiben(ohneAnzeige, false, "", true);
    const QByteArray praeferenzen = PdfRoh(mitAnzeige).dict(4).value_or("");
    EXPECT_TRUE(praeferenzen.startsWith("<< /Direction /L2R ") && praeferenzen.endsWith(" /DisplayDocTitle true >>"))
        << praeferenzen.toStdString();

    EXPECT_THROW(barrierefreiheit::lesehilfeSchreiben("kein pdf", false, "de", false), FormatFehler);
}

TEST(Barrierefreiheit, SpracheVorschlag) {
    const QList<std::pair<QString, QString>> faelle{{"de", "de-DE"}, {"en", "en-GB"}, {"es", "es-ES"},
                                                    {"fr", "fr-FR"}, {"it", "it-IT"}, {"pt", "pt-PT"},
                                                    {"tr", "tr-TR"}};
    for (const auto& [sprache, vorschlag] : faelle) {
        Sprache::setzeGewaehlt(sprache);
        EXPECT_EQ(barrierefreiheit::spracheVorschlag(), vorschlag);
    }
    Sprache::setzeGewaehlt(std::nullopt);
}
