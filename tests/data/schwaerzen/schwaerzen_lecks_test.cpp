// Redaction through the editor's path (marks, apply, save) on files that
// hide the secret in every place a reader could find it again: the saved
// file holds it in no stream, no string and no byte, and what stands
// beside the marks is still there.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/schwaerzen/schwaerzen_muster.h"
#include "data/schwaerzen/schwaerzen_reste.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// One page of a crafted file: its content, what its resources hold beside
// Helvetica as /F1, and further entries of its dictionary.
struct Blatt {
    QByteArray inhalt;
    // Raw dictionary entries. Once they contain /Font, dokument() adds no font dictionary of its
    // own, so they must then list /F1 themselves.
    QByteArray ressourcen;
    // Copied unchanged into the page dictionary, for entries such as /Annots or /Thumb.
    QByteArray zusatz;
};

// 1 catalog, 2 page tree, 3 Helvetica, then page and content of each page;
// the extra objects are numbered from 4 + 2 · pages on.
QByteArray dokument(const QList<Blatt>& blaetter, const QList<QByteArray>& extra = {}) {
    // The object number is the list index plus one. The page tree stays an empty slot until the
    // loop has collected its children.
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R >>", {},
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    QByteArray kinder;
    for (qsizetype i = 0; i < blaetter.size(); ++i) {
        const Blatt& b = blaetter[i];
        // Page i is object 4 + 2i and its content 5 + 2i: two pages take 4 to 7, so the first
        // extra object is 8. The references written in the fixtures depend on this.
        kinder += QByteArray::number(4 + 2 * i) + " 0 R ";
        // A second /Font key in the same dictionary would be a duplicate, so Helvetica is added
        // only where the page brings no fonts.
        const QByteArray schriften = b.ressourcen.contains("/Font") ? "" : "/Font << /F1 3 0 R >> ";
        objekte << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << " + schriften +
                       b.ressourcen + " >> /Contents " + QByteArray::number(5 + 2 * i) + " 0 R " + b.zusatz + " >>";
        // The length counts the content alone, not the line break before endstream.
        objekte << "<< /Length " + QByteArray::number(b.inhalt.size()) + " >>\nstream\n" + b.inhalt + "\nendstream";
    }
    objekte[1] = "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(blaetter.size()) + " >>";
    return test::pdfAusObjekten(objekte << extra);
}

// Builds a stream object whose /Length is taken from the data, so fixtures can change their bytes
// without counting them.
QByteArray strom(const QByteArray& dict, const QByteArray& daten) {
    return "<< " + dict + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
}

// A text set by Qt's writer: a subset of DejaVu Sans under glyph codes.
QByteArray untermengenSchrift() {
    QByteArray pdf;
    QBuffer puffer(&pdf);
    puffer.open(QIODevice::WriteOnly);
    QPdfWriter schreiber(&puffer);
    // With 72 dots per inch and no margins a painter unit is a point, and the pixel size of 12 is
    // 12 points.
    schreiber.setResolution(72);
    schreiber.setPageSize(QPageSize(QSizeF(400, 400), QPageSize::Point));
    schreiber.setPageMargins({});
    QPainter maler(&schreiber);
    QFont schrift(QStringLiteral("DejaVu Sans"));
    schrift.setPixelSize(12);
    maler.setFont(schrift);
    maler.drawText(QPointF(50, 100), QStringLiteral("Kunde GEHEIM Ort"));
    // Ending the painter completes the file in the buffer; the bytes may only be returned after
    // that.
    maler.end();
    return pdf;
}

// Every place the secret could be read from in the saved file; empty when
// it is in none.
QStringList spuren(const QByteArray& pdf, const QByteArray& geheim, const QList<QByteArray>& weitere) {
    QStringList wo;
    const QByteArray offen =
        test::qpdfUmschreiben(pdf, {"--qdf", "--object-streams=disable", "--decode-level=all"});
    // A file qpdf cannot read counts as a trace. Otherwise its empty output would contain no
    // secret and a broken file would pass.
    if (offen.isEmpty())
        wo << "qpdf liest die Datei nicht";
    // Searched beside qpdf's output, because qpdf leaves out objects that nothing refers to, and
    // the secret could survive in just such an object.
    const QByteArray entpackt = test::allesEntpackt(pdf);
    QByteArray utf16;
    // Big-endian, as PDF text strings are: G becomes 00 47. The byte order mark is left out, so
    // the form is also found in the middle of a longer string.
    for (char c : geheim)
        utf16 += QByteArray("\0", 1) + c;
    // Hexadecimal strings are text in the file and may use either case: GEHEIM is 47454845494d or
    // 47454845494D.
    QList<std::pair<QString, QByteArray>> formen{{"Bytes", geheim},
                                                 {"hexadezimal", geheim.toHex()},
                                                 {"HEXADEZIMAL", geheim.toHex().toUpper()},
                                                 {"UTF-16", utf16},
                                                 {"UTF-16 hexadezimal", utf16.toHex()}};
    // Fragments of a word that the fixture splits up, which a search for the whole word would
    // miss.
    for (const QByteArray& w : weitere)
        formen.append({QString::fromLatin1(w), w});
    for (const auto& [name, form] : formen) {
        if (entpackt.contains(form))
            wo << name + " in den Bytes";
        if (offen.contains(form))
            wo << name + " in qpdfs Ausgabe";
    }
    // Text extraction joins split strings and maps glyph codes back to letters, so it finds words
    // that stand nowhere as plain bytes.
    if (test::pdftotext(pdf).first.contains(QString::fromLatin1(geheim)))
        wo << "pdftotext";
    return wo;
}

AnmerkungPtr marke(const PdfRechteck& r) {
    // The area is given by two opposite corners, top left and bottom right.
    return Anmerkung::neu({.art = AnmerkungsArt::schwaerzung,
                           .punkte = {{r.links, r.oben}, {r.rechts, r.unten}},
                           .farbe = 0xFF000000,
                           .breite = 2});
}

// What a run leaves behind for the checks: the result of applying, the saved bytes, and the areas
// that pixel comparisons must leave out.
struct Geschwaerzt {
    SchwaerzErgebnis ergebnis;
    QByteArray pdf;
    // The marked areas per page.
    QMap<int, QList<PdfRechteck>> flaechen;
};

// Marks the areas on page 0 and wherever the engine's text search (the
// pattern search's term) finds `suche`; applies them as vector redaction
// and saves.
Geschwaerzt schwaerzen(const QByteArray& pdf, const QList<PdfRechteck>& flaechen, const QString& suche) {
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "lecks.pdf"));
    Geschwaerzt g;
    // Indexing the map would create an entry for page 0 even without areas, and callers count its
    // entries and loop over them.
    if (!flaechen.isEmpty())
        g.flaechen[0] = flaechen;
    if (!suche.isEmpty()) {
        QList<MusterSeite> seiten;
        // The search takes the engine's handle and a page index from 0, while nummer() counts from
        // 1.
        for (int i = 0; i < m->seitenzahl(); ++i)
            seiten.append({m->eintraege()[i]->seite->dokument()->handle(), m->eintraege()[i]->seite->nummer() - 1});
        const MusterErgebnis e = test::warteAuf(schwaerzen_muster::musterSuchen(seiten, {}, suche, false));
        // Without a hit nothing would be marked, and the checks that follow would judge an
        // unredacted file.
        EXPECT_GT(e.treffer, 0) << "the engine finds " << suche.toStdString();
        // Hits are added to the areas given by hand, so one page can have both.
        for (auto it = e.flaechen.cbegin(); it != e.flaechen.cend(); ++it)
            g.flaechen[it.key()] += it.value();
    }
    for (auto it = g.flaechen.cbegin(); it != g.flaechen.cend(); ++it)
        for (const PdfRechteck& r : it.value())
            anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, it.key(), marke(r));
    // The order matters: the marks must exist before they are applied, and saving must come after
    // that to contain the result. The model is disposed only once the bytes have been taken.
    g.ergebnis = test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, false, QStringLiteral("schwarz")));
    g.pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());
    return g;
}

}  // namespace

TEST(SchwaerzenLecks, DasGeheimnisIstNirgendsMehrDieNachbarnBleiben) {
    // Two separate text blocks: the secret stands between two words of its own string, and the
    // second block must survive untouched.
    const QByteArray text = "BT /F1 12 Tf 50 100 Td (Kunde GEHEIM Ort) Tj ET\nBT /F1 12 Tf 50 50 Td (Weiter) Tj ET\n";
    // A pop-up and a reply beside the area; the note under it.
    const QByteArray notiz = "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /Contents (GEHEIM) /Popup 9 0 R "
                             "/AP << /N 11 0 R >> >>";
    // The object numbers fit a file of one page, whose extras begin at 6: two null objects fill 6
    // and 7, then the note is 8, the pop-up 9, the reply 10 and the appearance 11.
    const QByteArray popup = "<< /Type /Annot /Subtype /Popup /Rect [100 200 250 260] /Parent 8 0 R >>";
    const QByteArray antwort = "<< /Type /Annot /Subtype /Text /Rect [10 300 30 320] /IRT 8 0 R /Contents (Ja) >>";
    const QByteArray erscheinung = strom("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /Font << /F1 "
                                         "3 0 R >> >>",
                                         "BT /F1 8 Tf 0 5 Td (GEHEIM) Tj ET");
    struct Fall {
        const char* name;
        QByteArray pdf;
        // Areas on page 0, added to whatever the search finds.
        QList<PdfRechteck> flaechen;
        // Leaving this out searches for GEHEIM; an explicit {} means no search at all. Cases that
        // mark by hand alone need the latter.
        QString suche = QStringLiteral("GEHEIM");
        QList<QByteArray> weitere = {};
        // Words the first page must still show. Cases name their own list where a default word is
        // missing from the start or goes with the secret.
        QStringList nachbarn = {"Kunde", "Ort", "Weiter"};
    };
    // In the picture and the thumbnail the six letters are the pixel data themselves: 2 × 1 pixels
    // of 3 bytes. The picture is drawn from (200, 200) to (260, 220), so its area covers it with 5
    // points to spare. The shared form is object 8 because two pages come before it; its baseline
    // is at 100 + 10 = 110, inside the area from 105 to 122. The hidden replacement text has no
    // letters on the page to search for, so the area covers the visible XXXX instead.
    const QList<Fall> faelle{
        {"einfacher Text", dokument({{text}}), {}},
        {"Untermenge einer Schrift", untermengenSchrift(), {}, QStringLiteral("GEHEIM"), {}, {"Kunde", "Ort"}},
        {"unterschnitten",
         dokument({{"BT /F1 12 Tf 50 100 Td [(Kunde ) -20 (GE) 30 (HE) -10 (IM) ( Ort)] TJ ET\n"
                    "BT /F1 12 Tf 50 50 Td (Weiter) Tj ET"}}),
         {},
         QStringLiteral("GEHEIM"),
         {"(GE)", "(HE)", "(IM)"}},
        {"hexadezimal", dokument({{"BT /F1 12 Tf 50 100 Td <4B756E646520> Tj <47454845494D> Tj < 204F7274> Tj ET\n"
                                   "BT /F1 12 Tf 50 50 Td (Weiter) Tj ET"}}),
         {}},
        {"gedreht", dokument({{"BT /F1 12 Tf 0 1 -1 0 200 50 Tm (Kunde GEHEIM Ort) Tj ET\n"
                               "BT /F1 12 Tf 50 50 Td (Weiter) Tj ET"}}),
         {}},
        {"unsichtbar", dokument({{"BT 3 Tr /F1 12 Tf 50 100 Td (Kunde GEHEIM Ort) Tj ET\n"
                                  "BT /F1 12 Tf 50 50 Td (Weiter) Tj ET"}}),
         {},
         QStringLiteral("GEHEIM"),
         {},
         {"Weiter"}},
        {"Bild", dokument({{text + "q 60 0 0 20 200 200 cm /Im1 Do Q", "/XObject << /Im1 6 0 R >>"}},
                          {strom("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8",
                                 "GEHEIM")}),
         {{195, 195, 265, 225}}},
        {"Form auch auf einer Seite ohne Marke",
         dokument({{"q 1 0 0 1 50 100 cm /Fm1 Do Q BT /F1 12 Tf 50 50 Td (Weiter) Tj ET", "/XObject << /Fm1 8 0 R >>"},
                   {"q 1 0 0 1 50 100 cm /Fm1 Do Q", "/XObject << /Fm1 8 0 R >>"}},
                  {strom("/Type /XObject /Subtype /Form /BBox [0 0 300 50] /Resources << /Font << /F1 3 0 R >> >>",
                         "BT /F1 12 Tf 0 10 Td (Kunde GEHEIM Ort) Tj ET")}),
         // GEHEIM runs from x 88.03 to 135.37 on page 1 only.
         {{87, 105, 136, 122}},
         {}},
        {"Ersatztext einer benannten Eigenschaftsliste",
         dokument({{"/Span /MC0 BDC BT /F1 12 Tf 50 100 Td (XXXX) Tj ET EMC\n" + text.mid(text.indexOf("BT /F1 12 Tf 50 50")),
                    "/Properties << /MC0 6 0 R >>"}},
                  {"<< /ActualText (GEHEIM) >>"}),
         {{45, 95, 90, 115}},
         {},
         {},
         {"Weiter"}},
        {"Muster", dokument({{text + "/Pattern cs /P1 scn 200 200 100 100 re f", "/Pattern << /P1 6 0 R >>"}},
                            {strom("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 20] "
                                   "/XStep 100 /YStep 20 /Resources << /Font << /F1 3 0 R >> >>",
                                   "BT /F1 8 Tf 0 5 Td (GEHEIM) Tj ET")}),
         {{195, 195, 305, 305}}},
        {"Anmerkung mit Pop-up und Antwort",
         dokument({{text, {}, "/Annots [8 0 R 9 0 R 10 0 R]"}}, {"null", "null", notiz, popup, antwort, erscheinung}),
         {{290, 290, 330, 330}}},
        {"Vorschaubild, Metadaten und Programmdaten der Seite",
         dokument({{text, {}, "/Thumb 6 0 R /Metadata 7 0 R /PieceInfo << /Prog << /Private (GEHEIM) >> >>"}},
                  {strom("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "GEHEIM"),
                   strom("/Type /Metadata /Subtype /XML", "<x>GEHEIM</x>")}),
         {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QStringList vorher = spuren(f.pdf, "GEHEIM", f.weitere);
        // Proves that the search can see the secret in this fixture before its absence afterwards
        // means anything.
        ASSERT_FALSE(vorher.isEmpty()) << "the fixture holds the secret";
        const Geschwaerzt g = schwaerzen(f.pdf, f.flaechen, f.suche);
        // Only the first page may be reported, even where a second page draws the same form.
        EXPECT_EQ(g.ergebnis.seiten, QList<int>{0});
        EXPECT_EQ(g.ergebnis.verblieben, 0);
        EXPECT_EQ(g.ergebnis.alsBild, QList<int>{});
        const QStringList seiten = test::seitenTexte(g.pdf);
        // Guards the access to seiten[0] in the neighbour check.
        ASSERT_FALSE(seiten.isEmpty());
        // The case is recognised by the start of its name; renaming it would send it to the strict
        // check, which fails because page 2 rightly keeps the secret.
        if (QByteArrayView(f.name).startsWith("Form")) {
            // The page without a mark keeps the form; page 1 alone holds
            // nothing of it.
            ASSERT_EQ(seiten.size(), 2);
            EXPECT_TRUE(seiten[1].contains("GEHEIM"));
            // Reduces the file to page 1 and what it refers to. If that page still pointed to the
            // shared form, the form would come along and be found.
            const QByteArray erste = test::qpdfUmschreiben(g.pdf, {"--pages", ".", "1", "--"});
            EXPECT_EQ(spuren(erste, "GEHEIM", f.weitere), QStringList{});
        } else {
            EXPECT_EQ(spuren(g.pdf, "GEHEIM", f.weitere), QStringList{});
        }
        for (const QString& n : f.nachbarn)
            EXPECT_TRUE(seiten[0].contains(n)) << n.toStdString() << " in " << seiten[0].toStdString();
    }
}

namespace {

// The page as pdftoppm draws it at 72 dpi.
QImage gezeichnet(const QByteArray& pdf, int seite) {
    // pdftoppm counts pages from 1. At 72 dpi a pixel is a point, which lets areas in points be
    // compared with pixel positions.
    const QString n = QString::number(seite + 1);
    return QImage::fromData(test::programmAusgabe("pdftoppm", {"-r", "72", "-f", n, "-l", n, "-png"}, pdf))
        .convertToFormat(QImage::Format_RGB32);
}

// The page as the engine draws it at 72 dpi.
QImage vonDerEngine(const QByteArray& pdf, int seite) {
    return test::imEngine([pdf, seite] {
        // The document is declared before the page and so outlives it: the page is closed first.
        EngineDokument d = EngineDokument::ausBytes(pdf);
        EngineSeite s(d.get(), seite);
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        // One pixel per point, rounded to whole pixels, on opaque white.
        return engine_objekte::seiteRendern(s.get(), int(std::lround(pd.FPDF_GetPageWidthF(s.get()))),
                                            int(std::lround(pd.FPDF_GetPageHeightF(s.get()))), 0xFFFFFFFF, 0)
            .convertToFormat(QImage::Format_RGB32);
    });
}

// The pixels that differ by more than `toleranz` in a channel outside the
// areas (each grown by 2 pt, for the edges of the covers and of glyphs cut
// there).
int andersAusserhalb(const QImage& a, const QImage& b, const QList<PdfRechteck>& flaechen, double seitenHoehe,
                     int toleranz = 0) {
    // A failed rendering gives a null picture. -1 keeps it apart from 0, which would mean that
    // nothing differs.
    if (a.isNull() || a.size() != b.size())
        return -1;
    int anders = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Tests the centre of the pixel. Rows count down and page coordinates up: on a page
            // 400 high, row 0 lies at 399.5.
            const double px = x + 0.5, py = seitenHoehe - (y + 0.5);
            const bool darunter = std::any_of(flaechen.begin(), flaechen.end(), [&](const PdfRechteck& r) {
                return px >= r.links - 2 && px <= r.rechts + 2 && py >= r.unten - 2 && py <= r.oben + 2;
            });
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A difference equal to the tolerance still passes: with 64, a channel counts from 65
            // on. A pixel counts once, however many channels differ.
            if (!darunter && (std::abs(qRed(p) - qRed(q)) > toleranz || std::abs(qGreen(p) - qGreen(q)) > toleranz ||
                              std::abs(qBlue(p) - qBlue(q)) > toleranz))
                ++anders;
        }
    return anders;
}

}  // namespace

TEST(SchwaerzenLecks, AusserhalbDerFlaechenBleibtJedesPixel) {
    const QByteArray zeile = "BT /F1 12 Tf 50 100 Td (Kunde GEHEIM Ort) Tj ET\n";
    const QByteArray verlauf = "/Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                               "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";
    // The glyph for code 97 is a filled square. At 12 points it is 12 wide and advances by 1.2 ·
    // 12 = 14.4, so a shifted glyph shows at once in the pixels.
    const QByteArray typ3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                            "/CharProcs << /a 17 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                            "/FirstChar 97 /LastChar 97 /Widths [1200] >>";
    // Codes 174 and 175 draw the ligatures fi and fl. The character map below gives AE and AF (the
    // same codes in hexadecimal) two letters each, so the string on the fifth page reads "Profil
    // flach".
    const QByteArray ligaturen = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                                 "/WinAnsiEncoding /Differences [174 /fi 175 /fl] >> /ToUnicode 19 0 R >>";
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /L def "
                            "1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <AE> <00660069> "
                            "<AF> <0066006C> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    // Six pages take objects 4 to 15, so the extras are 16 to 19. Each page puts something else
    // beside the secret: an inline picture, a clipped shading, a Type 3 font, character and word
    // spacing, ligatures, a stroked line. The spacing is set before the first text block and holds
    // for the second one too, so removing the word must not lose it.
    const QByteArray pdf = dokument(
        {{zeile + "q 40 0 0 40 250 250 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID FF000000FF000000FFFFFF00> EI Q"},
         {zeile + "q 250 250 100 100 re W n 1 0 0 1 250 250 cm /Sh1 sh Q", verlauf},
         {zeile + "BT /T3 12 Tf 250 300 Td (aaa) Tj ET", "/Font << /F1 3 0 R /T3 16 0 R >>"},
         {"0.8 Tc 3 Tw " + zeile + "BT /F1 12 Tf 50 300 Td (Zeile mit Abstand) Tj 0 -20 Td (und noch eine) Tj ET"},
         {"BT /F2 12 Tf 50 100 Td (Kunde GEHEIM Pro\256l \257ach) Tj ET", "/Font << /F1 3 0 R /F2 18 0 R >>"},
         {zeile + "0 0 1 RG 2 w 40 200 m 360 200 l S"}},
        {typ3, strom("", "1200 0 0 0 1000 1000 d1 0 0 1000 1000 re f"), ligaturen, strom("", cmap)});
    const Geschwaerzt g = schwaerzen(pdf, {}, QStringLiteral("GEHEIM"));
    // The secret stands on every page, so each must have an entry; the loop reads the areas by
    // page number.
    ASSERT_EQ(g.flaechen.size(), 6);
    const QStringList texte = test::seitenTexte(g.pdf);
    ASSERT_EQ(texte.size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(texte[i].contains("GEHEIM"));
        // A page turned into a picture has no text to compare. The skip only keeps its failures
        // from piling up, since the last check of this test allows no such page.
        if (g.ergebnis.alsBild.contains(i))
            continue;
        EXPECT_TRUE(texte[i].contains("Kunde"));
        // Tolerance 0: not one channel may change outside the areas. 400 is the height of the page
        // box.
        EXPECT_EQ(andersAusserhalb(gezeichnet(pdf, i), gezeichnet(g.pdf, i), g.flaechen[i], 400), 0);
    }
    // The ligature stays one glyph and reads as its letters.
    EXPECT_TRUE(texte[4].contains("Profil")) << texte[4].toStdString();
    EXPECT_TRUE(texte[4].contains("flach")) << texte[4].toStdString();
    EXPECT_EQ(g.ergebnis.alsBild, QList<int>{});
}

TEST(SchwaerzenLecks, EineAusgepackteFormBehaeltIhrenZuschnitt) {
    // The form is drawn twice its size; its box cuts the red bar at x 100
    // of its own space (250 on the page). Its children must keep that clip
    // once they stand on the page.
    const QByteArray pdf =
        dokument({{"q 2 0 0 2 50 100 cm /Fm1 Do Q", "/XObject << /Fm1 6 0 R >>"}},
                 {strom("/Type /XObject /Subtype /Form /BBox [0 0 100 40] /Resources << /Font << /F1 3 0 R >> >>",
                        "1 0 0 rg 0 25 300 10 re f 0 g BT /F1 8 Tf 2 5 Td (Kunde GEHEIM) Tj ET")});
    const Geschwaerzt g = schwaerzen(pdf, {}, QStringLiteral("GEHEIM"));
    EXPECT_EQ(g.ergebnis.seiten, QList<int>{0});
    EXPECT_FALSE(test::seitenTexte(g.pdf).value(0).contains("GEHEIM"));
    // Without the clip the bar would run on from x 250 to the page edge at 400, between y 150 and
    // 170: some 3000 red pixels, far from the area around the text.
    EXPECT_EQ(andersAusserhalb(gezeichnet(pdf, 0), gezeichnet(g.pdf, 0), g.flaechen[0], 400), 0);
}

TEST(SchwaerzenLecks, InhaltsNamen) {
    // The literal is split after \x2F because the D and a of "Daten" are hexadecimal digits and
    // would be read as part of the escape.
    const QByteArray inhalt = "q /GS1 gs BT /F#31 12 Tf (/NichtDies) Tj <2F4E6963687444> Tj ET % /Kommentar\n"
                              "/Span << /MCID 0 >> BDC /P1 scn EMC BI /W 1 /H 1 /CS /CS0 /BPC 8 ID \x2F"
                              "Daten EI /Fm1 Do Q";
    // Names are returned decoded: #31 is the character 1, so /F#31 is expected as /F1 and must not
    // appear as written. Reading has to resume after the comment's line end and after EI, or /Span
    // and /Fm1 would be missed.
    const QSet<QByteArray> namen = schwaerzen_reste::inhaltsNamen(inhalt);
    for (const char* n : {"/GS1", "/F1", "/Span", "/MCID", "/P1", "/CS0", "/Fm1"})
        EXPECT_TRUE(namen.contains(n)) << n;
    // A slash inside a string, a comment or the data of an inline picture starts no name.
    for (const char* n : {"/NichtDies", "/Kommentar", "/Daten", "/F#31"})
        EXPECT_FALSE(namen.contains(n)) << n;
}

TEST(SchwaerzenLecks, EchteHandbuecherBehaltenJedesPixelNebenDenFlaechen) {
    struct Fall {
        const char* pfad;
        QString suche;
        // What stands right beside a hit and must read as before.
        QRegularExpression nachbarn;
    };
    const QList<Fall> faelle{
        // "geöffnet" carries an ff ligature beside the hit.
        {"/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf", "Fenstern", QRegularExpression("„geöffnet“")},
        // The comma after the hit touches its mark only.
        {"/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf", "omissions",
         QRegularExpression("typos,\\s*,\\s*inaccuracies")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.pfad);
        // The manuals come from the system's TeX documentation. If one is missing, the skip leaves
        // the whole test, including the files after it.
        const auto datei = test::ersteLesbareDatei({QString::fromLatin1(f.pfad)});
        if (!datei)
            GTEST_SKIP() << f.pfad << " is not installed";
        const QByteArray& vorher = datei->first;
        const Geschwaerzt g = schwaerzen(vorher, {}, f.suche);
        // The pages must stay text and vectors; as pictures they could not be checked for the
        // words beside the hits.
        EXPECT_TRUE(g.ergebnis.alsBild.isEmpty());
        const QStringList alt = test::seitenTexte(vorher), neu = test::seitenTexte(g.pdf);
        ASSERT_EQ(alt.size(), neu.size());
        // The neighbours stand on some of the marked pages only, so this records that at least one
        // page was really checked.
        bool nachbarGesehen = false;
        for (auto it = g.flaechen.cbegin(); it != g.flaechen.cend(); ++it) {
            const int i = it.key();
            EXPECT_FALSE(neu[i].contains(f.suche)) << i;
            // One pattern matches before redaction, the other only after it: "typos, omissions,
            // inaccuracies" has to become "typos, , inaccuracies". Looking at both texts covers
            // either kind.
            if (alt[i].contains(f.nachbarn) || neu[i].contains(f.nachbarn)) {
                nachbarGesehen = true;
                EXPECT_TRUE(neu[i].contains(f.nachbarn)) << i << ": " << neu[i].toStdString();
            }
            // pdftoppm places the characters kept on a hit's line as
            // before (see the content filter's own tests at 150 dpi); the
            // engine may round the place of a glyph behind the gap to
            // another pixel. Every other line it draws as before.
            QList<PdfRechteck> zeilen;
            // Leaves out the full width of the hit's line, 4 points above and below; the
            // comparison adds its own 2, so 6 in all.
            for (const PdfRechteck& r : it.value())
                zeilen.append({0, r.unten - 4, 2000, r.oben + 4});
            const QImage c = vonDerEngine(vorher, i), d = vonDerEngine(g.pdf, i);
            // The picture's height serves as page height because both are drawn at one pixel per
            // point.
            EXPECT_EQ(andersAusserhalb(c, d, zeilen, c.height()), 0) << "page " << i + 1;
            const QImage a = gezeichnet(vorher, i), b = gezeichnet(g.pdf, i);
            EXPECT_EQ(andersAusserhalb(a, b, zeilen, a.height(), 64), 0) << "page " << i + 1;
            // Faint differences below the tolerance are allowed, but only in fewer than 100
            // pixels. The value -1 would pass here, so the exact check before it is the one that
            // catches a failed rendering.
            EXPECT_LT(andersAusserhalb(a, b, zeilen, a.height()), 100) << "page " << i + 1;
        }
        // If the comma after "omissions" were lost, its pattern would match neither text and no
        // page would fail by itself; this check does.
        EXPECT_TRUE(nachbarGesehen);
    }
}

