// The redaction pass on small pages: what is cut, what stays and is
// counted, and what the engine reads afterwards.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/schwaerzen/schwaerzen_pdfium.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/pdfium_bindungen.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::anmerkungen_schreiben;

namespace {

// One page with the content and the resources given (Helvetica is /F1).
QByteArray seite(const QByteArray& inhalt, const QByteArray& ressourcen = {}, const QList<QByteArray>& extra = {}) {
    QList<QByteArray> objekte{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 3 0 R >> " + ressourcen +
            " >> /Contents 5 0 R >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"};
    objekte << extra;
    return test::pdfAusObjekten(objekte);
}

// Runs the pass on the bytes and gives the count and the document written
// anew, with `pruefen` run on the redacted document first.
struct Lauf {
    SchwaerzZaehlung zaehlung;
    QByteArray pdf;
};
Lauf schwaerzen(const QByteArray& pdf, const QList<PdfRechteck>& bereiche,
                std::function<void(FPDF_DOCUMENT)> pruefen = {}) {
    return test::imEngine([pdf, bereiche, pruefen] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        Lauf lauf;
        EngineDokument geschwaerzt = _schwaerzenImHintergrund(d.get(), {{0, bereiche}}, lauf.zaehlung);
        if (pruefen)
            pruefen(geschwaerzt.get());
        // Written as the save pipeline writes a redacted document: only
        // what the pages still reference.
        EngineDokument frisch = _nurErreichbares(geschwaerzt.get(), lauf.zaehlung.geaendert.keys());
        lauf.pdf = ansicht_engine::ohneSchutzSpeichern(frisch.get());
        return lauf;
    });
}

struct Pfad {
    QList<QList<PdfPunkt>> stuecke;
    FarbKanaele farbe;
    float breite = 0;
    int striche = 0;
    float phase = 0;
};

// The stroked paths of the page, in object order, as polylines.
QList<Pfad> pfade(FPDF_DOCUMENT d) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EngineSeite s(d, 0);
    QList<Pfad> aus;
    for (int i = 0; i < pd.FPDFPage_CountObjects(s.get()); ++i) {
        FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(s.get(), i);
        int modus = 0;
        FPDF_BOOL strich = 0;
        if (pd.FPDFPageObj_GetType(o) != 2 || !pd.FPDFPath_GetDrawMode(o, &modus, &strich) || !strich)
            continue;
        Pfad p;
        unsigned r, g, b, a;
        pd.FPDFPageObj_GetStrokeColor(o, &r, &g, &b, &a);
        p.farbe = {int(r), int(g), int(b), int(a)};
        pd.FPDFPageObj_GetStrokeWidth(o, &p.breite);
        p.striche = pd.FPDFPageObj_GetDashCount(o);
        pd.FPDFPageObj_GetDashPhase(o, &p.phase);
        for (int k = 0; k < pd.FPDFPath_CountSegments(o); ++k) {
            FPDF_PATHSEGMENT seg = pd.FPDFPath_GetPathSegment(o, k);
            float x = 0, y = 0;
            pd.FPDFPathSegment_GetPoint(seg, &x, &y);
            if (pd.FPDFPathSegment_GetType(seg) == FPDF_SEGMENT_MOVETO)
                p.stuecke.append(QList<PdfPunkt>{});
            p.stuecke.back().append({x, y});
        }
        aus.append(p);
    }
    return aus;
}

// The bytes with every stream unpacked, as a reader of the file sees them.
QByteArray offen(const QByteArray& pdf) { return test::qpdfUmschreiben(pdf, {"--qdf", "--object-streams=disable"}); }

QString text(const QByteArray& pdf) {
    return test::imEngine([pdf] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        return ansicht_engine::seitenText(d.get(), 0).text;
    });
}

}  // namespace

TEST(SchwaerzenStrecke, AussenIntervalle) {
    const QList<PdfRechteck> zwei{{10, -1, 20, 1}, {15, -1, 30, 1}};
    struct Fall {
        PdfPunkt p0, p1;
        QList<PdfRechteck> bereiche;
        QList<std::pair<double, double>> aussen;
    };
    const QList<Fall> faelle{
        {{0, 0}, {100, 0}, {{20, -5, 40, 5}}, {{0, 0.2}, {0.4, 1.0}}},
        // Overlapping areas leave one gap.
        {{0, 0}, {100, 0}, zwei, {{0, 0.1}, {0.3, 1.0}}},
        {{0, 0}, {100, 0}, {{-10, -5, 110, 5}}, {}},
        // Parallel and outside, and touching only at a corner: untouched.
        {{0, 10}, {100, 10}, {{20, -5, 40, 5}}, {{0, 1}}},
        // A segment of length zero inside an area is inside.
        {{30, 0}, {30, 0}, {{20, -5, 40, 5}}, {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(_ausserhalb(f.p0, f.p1, f.bereiche), f.aussen) << f.p0.x << "," << f.p0.y;
}

TEST(Schwaerzen, StrichUnterDerFlaecheGehtDerUebrigeBleibtWieErWar) {
    // A red dashed line, a closed stroked square and a curve reach under
    // the area, an L misses it, a short line lies wholly under it. The
    // lines lose what their stroke draws under the area: the dashed one
    // goes on behind it with the phase it had there, the square stays one
    // line around its corner where the area cut it open. The curve
    // becomes two runs of fine lines, one each side of the area; what lies
    // under the area goes, and nothing stays under the cover.
    const QByteArray inhalt = "1 0 0 RG 3 w 1 J 1 j [6 2] 1 d 40 300 m 360 300 l S\n"
                              "[] 0 d 0 0 1 RG 1 w 150 50 m 250 50 l 250 100 l 150 100 l h S\n"
                              "20 200 m 100 260 200 260 380 200 c S\n"
                              "300 390 m 300 330 l 390 330 l S\n"
                              "120 150 m 180 150 l S\n";
    const PdfRechteck bereich{100, 80, 200, 360};
    const Lauf lauf = schwaerzen(seite(inhalt), {bereich}, [bereich](FPDF_DOCUMENT d) {
        const QList<Pfad> p = pfade(d);
        ASSERT_EQ(p.size(), 5);
        const QList<PdfPunkt> vorne{{40, 300}, {100, 300}}, hinten{{200, 300}, {360, 300}};
        EXPECT_EQ(p[0].stuecke, QList<QList<PdfPunkt>>{vorne});
        EXPECT_EQ(p[1].stuecke, QList<QList<PdfPunkt>>{hinten});
        for (const Pfad& linie : {p[0], p[1]}) {
            EXPECT_EQ(linie.farbe, (FarbKanaele{255, 0, 0, 255}));
            EXPECT_EQ(linie.striche, 2);
        }
        EXPECT_FLOAT_EQ(p[0].phase, 1);
        EXPECT_FLOAT_EQ(p[1].phase, 161);
        const QList<PdfPunkt> quadrat{{150, 80}, {150, 50}, {250, 50}, {250, 100}, {200, 100}};
        EXPECT_EQ(p[2].stuecke, QList<QList<PdfPunkt>>{quadrat});
        ASSERT_EQ(p[3].stuecke.size(), 2);
        for (const QList<PdfPunkt>& lauf : p[3].stuecke) {
            EXPECT_GT(lauf.size(), 10);
            for (const PdfPunkt& q : lauf)
                EXPECT_FALSE(q.x > bereich.links + 0.5 && q.x < bereich.rechts - 0.5) << q.x << " " << q.y;
        }
        EXPECT_EQ(p[3].stuecke[0].first(), (PdfPunkt{20, 200}));
        EXPECT_EQ(p[3].stuecke[1].last(), (PdfPunkt{380, 200}));
        EXPECT_EQ(p[4].stuecke.size(), 1);
        EXPECT_EQ(p[4].stuecke[0].size(), 3);
    });
    EXPECT_EQ(lauf.zaehlung.geaendert.value(0), 4);
    EXPECT_EQ(lauf.zaehlung.verblieben.value(0), 0);
}

TEST(Schwaerzen, TextZeichenUnterDerFlaecheVerschwinden) {
    // "Kunde GEHEIM Ort": GEHEIM runs from x 88 to 135.4 (Helvetica 12).
    const QByteArray inhalt = "BT /F1 12 Tf 50 300 Td (Kunde GEHEIM Ort) Tj ET\n"
                              "BT /F1 12 Tf 50 100 Td (Weiter) Tj ET\n";
    const Lauf lauf = schwaerzen(seite(inhalt), {{87, 295, 136, 312}});
    const QString gelesen = text(lauf.pdf);
    EXPECT_FALSE(gelesen.contains("GEHEIM")) << gelesen.toStdString();
    EXPECT_FALSE(gelesen.contains('G'));
    EXPECT_TRUE(gelesen.contains("Kunde")) << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains("Ort"));
    EXPECT_TRUE(gelesen.contains("Weiter"));
    EXPECT_EQ(lauf.zaehlung.geaendert.value(0), 1);
    // The text set again stays in place: the line reads as before but for
    // the secret, and the bytes no longer carry it.
    EXPECT_FALSE(test::pdftotext(lauf.pdf).first.contains("GEHEIM"));
}

TEST(Schwaerzen, BildpixelUnterDerFlaecheWerdenSchwarz) {
    // Four RGB pixels side by side, each 20 pt wide; the area takes the
    // centres of the first two.
    const QByteArray inhalt = "q 80 0 0 20 100 100 cm /Im1 Do Q\n";
    const QByteArray bild = "<< /Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceRGB "
                            "/BitsPerComponent 8 /Length 12 >>\nstream\nGEHEIMABCDEF\nendstream";
    const Lauf lauf = schwaerzen(seite(inhalt, "/XObject << /Im1 6 0 R >>", {bild}), {{95, 95, 140, 125}},
                                 [](FPDF_DOCUMENT d) {
                                     const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
                                     EngineSeite s(d, 0);
                                     FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(s.get(), 0);
                                     ASSERT_EQ(pd.FPDFPageObj_GetType(o), 3);
                                     EngineBitmap b(pd.FPDFImageObj_GetBitmap(o));
                                     ASSERT_TRUE(b);
                                     const auto* px = static_cast<const uchar*>(pd.FPDFBitmap_GetBuffer(b.get()));
                                     const int bpp = pd.FPDFBitmap_GetFormat(b.get()) == 2 ? 3 : 4;
                                     // BGR order: pixel 2 is "ABC", pixel 3 "DEF".
                                     for (int j = 0; j < 2; ++j)
                                         EXPECT_EQ(px[j * bpp] + px[j * bpp + 1] + px[j * bpp + 2], 0) << j;
                                     EXPECT_EQ(px[2 * bpp + 2], 'A');
                                     EXPECT_EQ(px[3 * bpp + 0], 'F');
                                 });
    EXPECT_EQ(lauf.zaehlung.geaendert.value(0), 1);
}

TEST(Schwaerzen, WasNichtGeschnittenWerdenKannWirdGezaehlt) {
    // A filled shape reaching past the area (text set as outlines looks
    // like this), a shading-like background that holds the whole area, and
    // a form whose filled child reaches past it while its text is removed.
    const QByteArray inhalt = "1 1 1 rg 0 0 400 400 re f\n"
                              "0 0 1 rg 110 90 60 20 re f\n"
                              "q 1 0 0 1 200 200 cm /Fm1 Do Q\n";
    const QByteArray formInhalt = "0 1 0 rg 20 0 60 20 re f BT /F1 12 Tf 5 5 Td (GEHEIM) Tj ET";
    const QByteArray form = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 3 0 R >> >> "
                            "/Length " + QByteArray::number(formInhalt.size()) + " >>\nstream\n" + formInhalt +
                            "\nendstream";
    const Lauf lauf = schwaerzen(seite(inhalt, "/XObject << /Fm1 6 0 R >>", {form}),
                                 {{100, 95, 130, 105}, {205, 200, 240, 220}});
    EXPECT_EQ(lauf.zaehlung.verblieben.value(0), 2);
    // The form's text (the form is copied for the cut, not counted).
    EXPECT_EQ(lauf.zaehlung.geaendert.value(0), 1);
    EXPECT_FALSE(text(lauf.pdf).contains("GEHEIM"));
    EXPECT_FALSE(offen(lauf.pdf).contains("GEHEIM"));
}

TEST(Schwaerzen, AnmerkungenUndSeitenOhneTrefferBekommenDeckel) {
    const QByteArray inhalt = "BT /F1 12 Tf 50 50 Td (Rest) Tj ET\n";
    const QByteArray extra = "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] /Contents (GEHEIM) >>";
    QByteArray pdf = seite(inhalt, {}, {extra});
    pdf.replace("/Contents 5 0 R >>", "/Contents 5 0 R /Annots [6 0 R] >>");
    // The area touches the annotation's edge only: it goes all the same.
    const Lauf lauf = schwaerzen(pdf, {{20, 20, 30, 30}, {25, 25, 35, 35}}, [](FPDF_DOCUMENT d) {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineSeite s(d, 0);
        EXPECT_EQ(pd.FPDFPage_GetAnnotCount(s.get()), 0);
        // Two overlapping areas give one cover of two rectangles above the
        // text.
        EXPECT_EQ(pd.FPDFPage_CountObjects(s.get()), 2);
    });
    EXPECT_EQ(lauf.zaehlung.geaendert.value(0), 1);
    EXPECT_FALSE(offen(lauf.pdf).contains("GEHEIM"));
    // A page index that does not load has no entry.
    const SchwaerzZaehlung z = test::imEngine([pdf] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        SchwaerzZaehlung gezaehlt;
        _schwaerzenImHintergrund(d.get(), {{7, {{0, 0, 1, 1}}}}, gezaehlt);
        return gezaehlt;
    });
    EXPECT_TRUE(z.geaendert.isEmpty());
}

// Resources inherited from the page tree are shared by every page below it:
// writing the redacted page must leave the other page's font in place, and
// the cut text gone.
TEST(SchwaerzenPdfium, GeerbteRessourcenBleibenDerAnderenSeite) {
    const QByteArray eins = "BT /F1 12 Tf 50 300 Td (Geheim) Tj ET";
    const QByteArray zwei = "BT /F2 12 Tf 50 300 Td (Zweite Seite) Tj ET";
    const QByteArray pdf = test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 400] "
         "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
         "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>", "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
         "<< /Length " + QByteArray::number(eins.size()) + " >>\nstream\n" + eins + "\nendstream",
         "<< /Length " + QByteArray::number(zwei.size()) + " >>\nstream\n" + zwei + "\nendstream"});
    const QByteArray neu = test::imEngine([pdf] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        SchwaerzZaehlung z;
        EngineDokument geschwaerzt = _schwaerzenImHintergrund(d.get(), {{0, {{40, 290, 200, 320}}}}, z);
        return ansicht_engine::ohneSchutzSpeichern(_nurErreichbares(geschwaerzt.get(), z.geaendert.keys()).get());
    });
    const QStringList texte = test::seitenTexte(neu);
    ASSERT_EQ(texte.size(), 2);
    EXPECT_FALSE(texte[0].contains(QStringLiteral("Geheim")));
    EXPECT_TRUE(texte[1].contains(QStringLiteral("Zweite Seite")));
    EXPECT_FALSE(test::allesEntpackt(neu).contains("Geheim"));
}

TEST(Schwaerzen, WasBleibtStehtInSeinerSchriftWoDerFilterAufgibt) {
    // A content stream in hexadecimal, which the own filter does not read,
    // so the page goes the engine's way: the lines that meet the area are
    // set again glyph by glyph. The line ends with a hyphen that the text
    // page marks as a line-end hyphen, which is still the font's hyphen.
    const auto hex = [](const QByteArray& inhalt) { return inhalt.toHex() + ">"; };
    const auto seiteMit = [&](const QByteArray& inhalt, const QByteArray& kodierung = "/WinAnsiEncoding") {
        const QByteArray strom = hex(inhalt);
        return test::pdfAusObjekten(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding " + kodierung + " >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 3 0 R >> >> "
             "/Contents 5 0 R >>",
             "<< /Length " + QByteArray::number(strom.size()) + " /Filter /ASCIIHexDecode >>\nstream\n" + strom +
                 "\nendstream"});
    };
    const QByteArray zeilen = "BT /F1 12 Tf 50 300 Td (Kunde GEHEIM Moder-) Tj 0 -14 Td (sohn bleibt) Tj ET\n";
    const Lauf lauf = schwaerzen(seiteMit(zeilen), {{84, 297, 128, 310}});
    EXPECT_TRUE(lauf.zaehlung.alsBild.isEmpty());
    const QString gelesen = test::pdftotext(lauf.pdf).first;
    EXPECT_FALSE(gelesen.contains("GEHEIM")) << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains("Moder-")) << gelesen.toStdString();
    EXPECT_FALSE(gelesen.contains(QChar(0xFF))) << gelesen.toStdString();
    const QByteArray schriften = test::programmAusgabe("pdffonts", {}, lauf.pdf);
    EXPECT_TRUE(schriften.contains("Times-Roman")) << schriften.toStdString();
    EXPECT_FALSE(schriften.contains("Helvetica")) << schriften.toStdString();

    // A glyph that its own font does not write again by its character and
    // that the standard font cannot write either (a code named by a glyph
    // name outside WinAnsi) is not set as another glyph ("ÿ" in Helvetica):
    // the page goes as a picture of itself.
    const Lauf fremd = schwaerzen(seiteMit("BT /F1 12 Tf 50 300 Td (Kunde GEHEIM Ort \\001) Tj ET\n",
                                           "<< /Differences [1 /uni0416] >>"),
                                  {{84, 297, 128, 310}});
    EXPECT_EQ(fremd.zaehlung.alsBild, QList<int>{0});
    const QString fremdGelesen = test::pdftotext(fremd.pdf).first;
    EXPECT_FALSE(fremdGelesen.contains(QChar(0xFF))) << fremdGelesen.toStdString();
    EXPECT_FALSE(test::programmAusgabe("pdffonts", {}, fremd.pdf).contains("Helvetica"));
}
