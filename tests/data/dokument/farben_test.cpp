// Greyscale and recolouring of page content: the colour arithmetic, a small
// page with every kind of object (text, paths, nested forms, RGB, indexed,
// grey and masked images, a shading), and a real file read back by another
// reader.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/dokument/farben_pdfium.h"
#include "data/dokument/formen_farben.h"
#include "data/engine/schreiben_testhilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

QByteArray strom(const QByteArray& woerterbuch, const QByteArray& daten) {
    return "<< " + woerterbuch + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten +
           "\nendstream";
}

QByteArray bild(const QByteArray& farbraum, const QByteArray& pixel, const QByteArray& zusatz = {}) {
    return strom("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace " + farbraum +
                     " " + zusatz,
                 pixel);
}

// One square page of `seite` pt whose content `inhalt` may draw the form
// /Fo: the first of `weitere`, which are numbered on from 5.
QByteArray formSeite(int seite, const QByteArray& inhalt, const QList<QByteArray>& weitere) {
    const QByteArray n = QByteArray::number(seite);
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + n + " " + n +
                                  "] /Contents 4 0 R /Resources << /XObject << /Fo 5 0 R >> >> >>",
                              strom({}, inhalt)};
    objekte += weitere;
    return test::pdfAusObjekten(objekte);
}

// Red, green, blue and yellow: the pixels of a 2 × 2 RGB image.
QByteArray rgbPixel() { return QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12); }

// The first page before and after greyscale as pdftoppm renders it, the
// saved file checked to be valid, colour before and grey after.
std::pair<QImage, QImage> vorherGrau(const QByteArray& pdf, const QByteArray& aus) {
    EXPECT_EQ(test::qpdfPruefen(aus).first, 0);
    const QImage vorher = test::pdftoppmSeite(pdf), seite = test::pdftoppmSeite(aus);
    EXPECT_GT(test::groessteBuntheit(vorher), 200);
    EXPECT_LE(test::groessteBuntheit(seite), 2);
    return {vorher, seite};
}

// Two pages of 200 × 300 pt. The first: red text, a blue stroked line, a
// green half-transparent rectangle, an RGB, an indexed-colour and a grey
// image (each 40 pt square, at x 10, 60 and 110, y 150). The second: a
// shading clipped to a square, an RGB image with a soft mask that hides one
// pixel, and a form inside a form that fills a magenta square.
QByteArray farbSeiten() {
    const QByteArray eins = "1 0 0 rg BT /F1 24 Tf 20 20 Td (Rot) Tj ET\n"
                            "0 0 1 RG 4 w 10 100 m 190 100 l S\n"
                            "q /GS gs 0 1 0 rg 10 120 50 20 re f Q\n"
                            "q 40 0 0 40 10 150 cm /Rgb Do Q\n"
                            "q 40 0 0 40 60 150 cm /Idx Do Q\n"
                            "q 40 0 0 40 110 150 cm /Grau Do Q\n";
    const QByteArray zwei = "q 0 0 100 100 re W n /Sh sh Q\nq 40 0 0 40 10 150 cm /Maske Do Q\n/Fo Do\n";
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 6 0 R /Resources << /Font << /F1 5 0 R >> "
        "/XObject << /Rgb 7 0 R /Idx 8 0 R /Grau 9 0 R >> /ExtGState << /GS 12 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 11 0 R /Resources << /Shading << /Sh 13 0 R "
        ">> /XObject << /Maske 14 0 R /Fo 10 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        strom({}, eins),
        bild("/DeviceRGB", rgbPixel()),
        bild("[/Indexed /DeviceRGB 1 <FF0000 0000FF>]", QByteArray("\x00\x01\x01\x00", 4)),
        bild("/DeviceGray", QByteArray("\x00\x40\x80\xff", 4)),
        strom("/Type /XObject /Subtype /Form /BBox [0 0 200 300] /Resources << /XObject << /Innen 15 0 R >> >>",
              "/Innen Do"),
        strom({}, zwei),
        "<< /Type /ExtGState /ca 0.5 >>",
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
        bild("/DeviceRGB", rgbPixel(), "/SMask 16 0 R"),
        strom("/Type /XObject /Subtype /Form /BBox [0 0 200 300]", "1 0 1 rg 150 250 30 30 re f"),
        bild("/DeviceGray", QByteArray("\x00\xff\xff\xff", 4)),
    });
}

// Fill colours (0xAARRGGBB) of the text and path objects of a page in
// drawing order, forms descended into.
QList<quint32> fuellfarben(const QByteArray& pdf, int seite) {
    return test::imEngine([pdf, seite] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument d = as::_dokumentLaden(pdf);
        EngineSeite s(d.get(), seite);
        QList<quint32> farben;
        std::function<void(FPDF_PAGEOBJECT)> besuchen = [&](FPDF_PAGEOBJECT o) {
            const int typ = pd.FPDFPageObj_GetType(o);
            if (typ == FPDF_PAGEOBJ_FORM) {
                for (int j = 0; j < pd.FPDFFormObj_CountObjects(o); ++j)
                    besuchen(pd.FPDFFormObj_GetObject(o, static_cast<unsigned long>(j)));
                return;
            }
            unsigned int r = 0, g = 0, b = 0, a = 0;
            if ((typ == FPDF_PAGEOBJ_TEXT || typ == FPDF_PAGEOBJ_PATH) && pd.FPDFPageObj_GetFillColor(o, &r, &g, &b, &a))
                farben << (a << 24 | r << 16 | g << 8 | b);
        };
        for (int i = 0; i < pd.FPDFPage_CountObjects(s.get()); ++i)
            besuchen(pd.FPDFPage_GetObject(s.get(), i));
        return farben;
    });
}

TEST(Farben, GrauwertUndFarbabbildung) {
    struct Fall {
        int r, g, b, grau;
    };
    for (const Fall& f : {Fall{0, 0, 0, 0}, Fall{255, 255, 255, 255}, Fall{255, 0, 0, 76}, Fall{0, 255, 0, 150},
                          Fall{0, 0, 255, 29}, Fall{255, 0, 255, 105}, Fall{1, 0, 0, 0}, Fall{2, 1, 0, 1}})
        EXPECT_EQ(as::grauwert(f.r, f.g, f.b), f.grau) << f.r << "," << f.g << "," << f.b;

    // The alpha bytes of both colours play no part; the top byte is 0.
    const Einfaerbung nacht{.textFarbe = 0x12E0D0C0, .hintergrund = 0x99102030};
    EXPECT_EQ(farbeFuer(nacht, 0, 0, 0), 0x00E0D0C0u);
    EXPECT_EQ(farbeFuer(nacht, 255, 255, 255), 0x00102030u);
    // Equal grey values give the same colour; half way lies half way.
    EXPECT_EQ(farbeFuer(nacht, 255, 0, 0), farbeFuer(nacht, 76, 76, 76));
    EXPECT_EQ(farbeFuer(nacht, 128, 128, 128), 0x00787878u);
    // Black on white maps every colour to its grey value.
    const Einfaerbung schlicht{};
    for (const auto& [r, g, b] : {std::tuple{255, 0, 0}, {12, 200, 99}, {255, 0, 255}}) {
        const quint32 k = quint32(as::grauwert(r, g, b));
        EXPECT_EQ(farbeFuer(schlicht, r, g, b), k << 16 | k << 8 | k);
    }
}

TEST(Farben, GraustufenMachenFarbigeBilderAuchMitPaletteGrauUndZaehlenWasBleibt) {
    const QByteArray pdf = farbSeiten();
    const QList<quint32> vorher = fuellfarben(pdf, 0);
    BildZaehlung gezaehlt;
    const QByteArray aus =
        test::nachDurchgang(pdf, [&](FPDF_DOCUMENT d) { gezaehlt = as::_graustufenImHintergrund(d, {0, 1, 7}); });
    // The RGB and the indexed image are converted; the grey one needs
    // nothing. The masked image and the shading stay in colour, and are
    // counted so.
    EXPECT_EQ(gezaehlt, (BildZaehlung{2, 2}));
    EXPECT_EQ(test::qpdfPruefen(aus).first, 0);

    const QImage seite = test::pdftoppmSeite(aus);
    ASSERT_FALSE(seite.isNull());
    EXPECT_LE(test::groessteBuntheit(seite), 2);
    EXPECT_GT(test::groessteBuntheit(test::pdftoppmSeite(pdf)), 200);

    // Text, line and the half-transparent rectangle: grey, each alpha as it
    // was.
    const QList<quint32> nachher = fuellfarben(aus, 0);
    ASSERT_EQ(nachher.size(), vorher.size());
    for (qsizetype i = 0; i < nachher.size(); ++i) {
        const quint32 v = vorher[i], n = nachher[i];
        const auto k = quint32(as::grauwert(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)));
        EXPECT_EQ(n, (v & 0xFF000000u) | k << 16 | k << 8 | k) << i;
    }
}

// Colour drawn only inside form objects: a form moved to (100, 100) whose
// box clips its red square to 50 × 50 pt, with a green square in a nested
// form and an RGB image. The saved file must show them grey, clipped and in
// place, to another reader as well.
TEST(Farben, GraustufenInFormObjektenKommenInDieGespeicherteDatei) {
    const QByteArray pdf = formSeite(200, "q 1 0 0 1 100 100 cm /Fo Do Q", {
        strom("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Innen 6 0 R /Im 7 0 R >> "
              ">>",
              "1 0 0 rg 0 0 100 100 re f /Innen Do q 10 0 0 10 35 35 cm /Im Do Q"),
        strom("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 1 0 rg 5 5 20 10 re f"),
        bild("/DeviceRGB", rgbPixel()),
    });
    BildZaehlung gezaehlt;
    const QByteArray aus =
        test::nachDurchgang(pdf, [&](FPDF_DOCUMENT d) { gezaehlt = as::_graustufenImHintergrund(d, {0}); });
    EXPECT_EQ(gezaehlt, (BildZaehlung{1, 0}));
    const auto [vorher, seite] = vorherGrau(pdf, aus);
    ASSERT_FALSE(seite.isNull());
    // Page points (x, y) → pixel (x, 199 − y) at 72 dpi.
    const auto grau = [&](int x, int y) { return qRed(seite.pixel(x, 199 - y)); };
    EXPECT_NEAR(grau(130, 130), 76, 3);   // red square
    EXPECT_NEAR(grau(110, 110), 150, 3);  // green square of the nested form
    EXPECT_EQ(grau(170, 170), 255);       // outside the form's box
    EXPECT_EQ(grau(90, 90), 255);         // outside the form
    // Every pixel as the grey of what it showed before.
    int abweichend = 0;
    for (int y = 0; y < seite.height(); ++y)
        for (int x = 0; x < seite.width(); ++x) {
            const QRgb v = vorher.pixel(x, y);
            abweichend += std::abs(qRed(seite.pixel(x, y)) - as::grauwert(qRed(v), qGreen(v), qBlue(v))) > 12;
        }
    EXPECT_LT(abweichend, 40);
}

// Greyscale as a save runs it: the engine pass, then the pass over forms
// holding text and pages the engine must not write.
QByteArray grauGespeichert(const QByteArray& pdf, const QList<int>& seiten, BildZaehlung& gezaehlt) {
    QList<int> selbst;
    const QByteArray aus = test::nachDurchgang(
        pdf, [&](FPDF_DOCUMENT d) { gezaehlt = as::_graustufenImHintergrund(d, seiten, &selbst); });
    const formen_farben::FormErgebnis formen =
        formen_farben::formenUmfaerben(PdfRoh(aus), as::_grauAbbildung(), formen_farben::Bilder::bunte, selbst);
    gezaehlt.uebersprungen += formen.uebersprungen;
    gezaehlt.bilder += formen.bilder;
    return formen.nachtrag.angehaengt(aus);
}

// Coloured text, a calibrated-RGB rectangle, a stroked line and an RGB
// image inside a form, with a form without text inside it that fills a
// green square.
QByteArray textForm() {
    return formSeite(200, "q 1 0 0 1 20 20 cm /Fo Do Q", {
        strom("/Type /XObject /Subtype /Form /BBox [0 0 180 180] /Resources << /Font << /F1 7 0 R >> /XObject << "
              "/Innen 6 0 R /Im 8 0 R >> /ColorSpace << /Cal [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >>",
              "1 0 0 rg BT /F1 30 Tf 0 100 Td (Rot und Blau) Tj ET /Cal cs 0 0 1 sc 0 40 60 20 re f /Innen Do "
              "0 0.5 0 RG 3 w 0 80 m 150 80 l S q 20 0 0 20 150 0 cm /Im Do Q"),
        strom("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", "0 1 0 rg 100 0 30 30 re f"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
        bild("/DeviceRGB", rgbPixel()),
    });
}

TEST(Farben, GraustufenErreichenTextInFormen) {
    const QByteArray pdf = textForm();
    BildZaehlung gezaehlt;
    const QByteArray aus = grauGespeichert(pdf, {0}, gezaehlt);
    EXPECT_EQ(gezaehlt, (BildZaehlung{1, 0}));
    const QImage seite = vorherGrau(pdf, aus).second;
    ASSERT_FALSE(seite.isNull());
    const auto grau = [&](int x, int y) { return qRed(seite.pixel(x, 199 - y)); };
    EXPECT_NEAR(grau(50, 70), 29, 3);    // blue rectangle
    EXPECT_NEAR(grau(135, 35), 150, 3);  // green square of the inner form
    EXPECT_EQ(test::seitenTexte(aus), test::seitenTexte(pdf));
}

// Recolouring without images reaches the same form: its colours take the
// new ones, its image keeps its pixels and is not counted.
TEST(Farben, EinfaerbenErreichtTextInFormen) {
    const QByteArray pdf = textForm();
    const Einfaerbung e{.textFarbe = 0xFFF0E0D0, .hintergrund = 0xFF102030};
    BildZaehlung gezaehlt{-1, -1};
    const QByteArray aus =
        test::nachDurchgang(pdf, [&](FPDF_DOCUMENT d) { gezaehlt = as::_einfaerbenImHintergrund(d, {0}, e); });
    const formen_farben::FormErgebnis formen =
        formen_farben::formenUmfaerben(PdfRoh(aus), as::_einfaerbAbbildung(e), formen_farben::Bilder::keine);
    EXPECT_EQ(gezaehlt, (BildZaehlung{0, 0}));
    EXPECT_EQ(formen.uebersprungen + formen.bilder, 0);
    const QImage seite = test::pdftoppmSeite(formen.nachtrag.angehaengt(aus));
    ASSERT_FALSE(seite.isNull());
    const QRgb blau = seite.pixel(50, 199 - 70), rot = seite.pixel(174, 199 - 36);
    const quint32 soll = farbeFuer(e, 0, 0, 255);
    EXPECT_NEAR(qRed(blau), int(soll >> 16 & 0xFF), 3);
    EXPECT_NEAR(qGreen(blau), int(soll >> 8 & 0xFF), 3);
    EXPECT_NEAR(qBlue(blau), int(soll & 0xFF), 3);
    EXPECT_GT(qRed(rot), 250);
    EXPECT_LT(qGreen(rot), 5);
    EXPECT_EQ(test::seitenTexte(formen.nachtrag.angehaengt(aus)), test::seitenTexte(pdf));
}

// The rewriter on single streams: what changes, what keeps its bytes, and
// what it refuses.
TEST(Farben, FarbOperatorenInInhaltsstroemen) {
    const formen_farben::Farbraeume raeume{{"/Cal", 3}, {"/Grau", 1}};
    struct Fall {
        QByteArray inhalt;
        std::optional<QByteArray> erwartet;
        int bilder = 0;
    };
    // One RGB pixel whose bytes hold "EI" without white space before it.
    const QByteArray bild = "BI /W 1 /H 1 /CS /RGB /BPC 8 ID \xff" "EI EI Q";
    const Fall faelle[] = {
        {"1 0 0 rg 0 0 1 RG", "0.298 g 0.1137 G"},
        {"0 g 1 G 0.5 0.5 0.5 rg", "0 g 1 G 0.5 0.5 0.5 rg"},
        {"0 0 0 1 k 0 1 1 0 K", "0 g 0.298 G"},
        {"/Cal cs 1 0 0 sc /Grau CS 0.5 SCN", "0 g 0.298 g 0 G 0.502 G"},
        {"/DeviceRGB cs q /Grau cs Q 0 1 0 scn", "0 g q 0 g Q 0.5882 g"},
        {"BT (a\\) 1 0 0 rg) Tj <312030> Tj ET % 1 0 0 rg", "BT (a\\) 1 0 0 rg) Tj <312030> Tj ET % 1 0 0 rg"},
        {bild + " 1 0 0 rg", bild + " 0.298 g", 1},
        {"/Pattern cs /P1 scn", std::nullopt},
        {"/Sep cs 1 sc", std::nullopt},
        {"/Cal cs 1 0 0 /P1 scn", std::nullopt},
        {"1 0 rg", std::nullopt},
        {"BI /W 1 ID xx", std::nullopt},
        // Nesting beyond what is followed is left alone.
        {QByteArray("q ").repeated(5000), std::nullopt},
    };
    for (const Fall& f : faelle) {
        const std::optional<formen_farben::InhaltErgebnis> e =
            formen_farben::inhaltUmfaerben(f.inhalt, raeume, as::_grauAbbildung(), formen_farben::Bilder::bunte);
        ASSERT_EQ(e.has_value(), f.erwartet.has_value()) << f.inhalt.constData();
        if (e) {
            EXPECT_EQ(e->inhalt, *f.erwartet) << f.inhalt.constData();
            EXPECT_EQ(e->bilderUebrig, f.bilder) << f.inhalt.constData();
        }
    }
}

// Forms with text the pass cannot rewrite stay byte for byte and are
// counted; forms without text are not its concern.
TEST(Farben, FormenDieNichtUmgeschriebenWerdenZaehlen) {
    struct Fall {
        const char* name;
        QByteArray form;
        int uebersprungen;
        bool geschrieben;
    };
    const QByteArray kopf = "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 6 0 R >> >>";
    for (const Fall& f : {
             Fall{"Muster", strom(kopf, "/Pattern cs /P0 scn BT /F1 9 Tf (a) Tj ET"), 1, false},
             Fall{"fremder Filter", strom(kopf + " /Filter /ASCIIHexDecode", "42540A>"), 1, false},
             Fall{"ohne Text", strom(kopf, "1 0 0 rg 0 0 9 9 re f"), 0, false},
             Fall{"mit Text", strom(kopf, "1 0 0 rg BT /F1 9 Tf (a) Tj ET"), 0, true},
         }) {
        SCOPED_TRACE(f.name);
        const QByteArray pdf =
            formSeite(100, "/Fo Do", {f.form, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
        const formen_farben::FormErgebnis e =
            formen_farben::formenUmfaerben(PdfRoh(pdf), as::_grauAbbildung(), formen_farben::Bilder::bunte);
        EXPECT_EQ(e.uebersprungen, f.uebersprungen);
        EXPECT_EQ(!e.nachtrag.leer(), f.geschrieben);
    }
}

// A page whose content streams end between a colour's operands and its
// operator (as some writers split pages) is one content: the colours are
// mapped across the seams, a stream that does not parse takes the streams
// joined to it along, and the page renders grey everywhere it was mapped.
TEST(Farben, FarbenUeberDieGrenzenDerInhaltsstroeme) {
    struct Fall {
        const char* name;
        QList<QByteArray> stroeme;
        int uebersprungen;
        bool grau;
    };
    for (const Fall& f : {
             Fall{"Operanden vorn", {"0 0", "1 rg 10 10 80 80 re f"}, 0, true},
             Fall{"nur Operanden", {"q 0", "0", "1 rg 10 10 80 80 re f Q"}, 0, true},
             Fall{"Farbraum geteilt", {"/DeviceRGB", "cs 0 0 1 sc 10 10 80 80 re f"}, 0, true},
             Fall{"ohne Naht", {"0 0 1 rg", "10 10 80 80 re f"}, 0, true},
             Fall{"Naht vor Muster", {"0 0 1 rg 10 10 80 80 re f /Pattern", "cs /P0 scn"}, 2, false},
         }) {
        SCOPED_TRACE(f.name);
        QByteArray verweise;
        QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  {}};
        for (const QByteArray& inhalt : f.stroeme) {
            verweise += QByteArray::number(objekte.size() + 1) + " 0 R ";
            objekte.append(strom({}, inhalt));
        }
        objekte[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [" + verweise + "] >>";
        const QByteArray pdf = test::pdfAusObjekten(objekte);
        const formen_farben::FormErgebnis e =
            formen_farben::formenUmfaerben(PdfRoh(pdf), as::_grauAbbildung(), formen_farben::Bilder::bunte, {0});
        EXPECT_EQ(e.uebersprungen, f.uebersprungen);
        const QByteArray aus = e.nachtrag.angehaengt(pdf);
        EXPECT_EQ(test::qpdfPruefen(aus).first, 0);
        const QImage seite = test::pdftoppmSeite(aus);
        ASSERT_FALSE(seite.isNull());
        EXPECT_EQ(test::groessteBuntheit(seite) <= 2, f.grau) << test::groessteBuntheit(seite);
    }
}

TEST(Farben, EinfaerbenMitUndOhneBilder) {
    const QByteArray pdf = farbSeiten();
    const Einfaerbung nacht{.textFarbe = 0xFFF0E0D0, .hintergrund = 0xFF102030};
    for (const bool mitBildern : {false, true}) {
        Einfaerbung e = nacht;
        e.bilder = mitBildern;
        BildZaehlung gezaehlt{-1, -1};
        const QByteArray aus =
            test::nachDurchgang(pdf, [&](FPDF_DOCUMENT d) { gezaehlt = as::_einfaerbenImHintergrund(d, {0}, e); });
        EXPECT_EQ(gezaehlt, (BildZaehlung{mitBildern ? 3 : 0, 0})) << mitBildern;
        EXPECT_EQ(fuellfarben(aus, 0).first(), 0xFF000000u | farbeFuer(e, 255, 0, 0));
        // The grey image's black pixel (top left) takes the text colour
        // only when images are recoloured; the RGB image's red stays red
        // without.
        const QImage seite = test::pdftoppmSeite(aus);
        ASSERT_FALSE(seite.isNull());
        const QRgb schwarz = seite.pixel(120, 120), rot = seite.pixel(20, 120);
        if (mitBildern) {
            EXPECT_NEAR(qRed(schwarz), 0xF0, 2);
            EXPECT_NEAR(qGreen(schwarz), 0xE0, 2);
            EXPECT_NEAR(qBlue(schwarz), 0xD0, 2);
        } else {
            EXPECT_LT(qRed(schwarz), 3);
            EXPECT_GT(qRed(rot), 250);
            EXPECT_LT(qGreen(rot), 5);
        }
    }
}

TEST(Farben, LeereSeitenlisteUndFehlendeSeiten) {
    const QByteArray pdf = farbSeiten();
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const qint64 handle = engine.dokumentOeffnen(pdf).result().handle;
    EXPECT_EQ(test::warteAuf(as::graustufenInDokument(handle, {})), BildZaehlung{});
    EXPECT_EQ(test::warteAuf(as::einfaerbenInDokument(handle, {-1, 5}, Einfaerbung{.bilder = true})), BildZaehlung{});
    engine.dokumentSchliessen(handle).waitForFinished();
}

// A real file with 264 image placements, most of them colour, many with
// soft masks. Images shared by several pages are converted once; masked
// ones keep their colours and are counted. The title page, without masked
// images, reads back grey in another reader.
TEST(Farben, GraustufenEinesEchtenDokuments) {
    const auto datei = test::ersteLesbareDatei({"/usr/share/doc/texlive-doc/dvipdfmx/tug2005.pdf",
                                                "/usr/share/texlive/texmf-dist/doc/dvipdfmx/tug2005.pdf"});
    if (!datei)
        GTEST_SKIP() << "tug2005.pdf is not installed";
    const QByteArray& pdf = datei->first;
    QList<int> alle;
    for (int i = 0; i < 19; ++i)
        alle << i;
    BildZaehlung gezaehlt;
    const QByteArray aus = grauGespeichert(pdf, alle, gezaehlt);
    EXPECT_EQ(test::qpdfPruefen(aus).first, 0);
    // Four of the placements converted lie in forms with text or on the
    // page with two fonts of one name, written by the pass over the file.
    EXPECT_EQ(gezaehlt, (BildZaehlung{8, 125}));

    QTemporaryDir ordner;
    const QString pfad = test::dateiSchreiben(ordner.path(), "grau.pdf", aus);
    test::dateiProgrammAusgabe("pdftoppm", {"-r", "36", "-f", "1", "-l", "1", "-png", pfad, ordner.filePath("s")});
    const QStringList seiten = QDir(ordner.path()).entryList({"s*.png"});
    ASSERT_EQ(seiten.size(), 1);
    EXPECT_LE(test::groessteBuntheit(QImage(ordner.filePath(seiten[0]))), 2);
    // Every character of every page, those in forms too.
    const QStringList vorher = test::seitenTexte(pdf), nachher = test::seitenTexte(aus);
    ASSERT_EQ(nachher.size(), vorher.size());
    for (qsizetype i = 0; i < vorher.size(); ++i)
        EXPECT_EQ(nachher[i].toStdString(), vorher[i].toStdString()) << "Seite " << i + 1;
}

}  // namespace
