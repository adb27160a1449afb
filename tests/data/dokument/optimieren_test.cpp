// Image recompression: which images of a small page set are re-encoded or
// scaled and which keep their raw streams, and a real file read back by
// other readers.

#include "data/dokument/optimieren_pdfium.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/schreiben_testhilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

QByteArray strom(const QByteArray& woerterbuch, const QByteArray& daten) { return test::pdfStrom(daten, woerterbuch); }

// A smooth colour (or grey) picture, uncompressed; `art` shifts its tones
// so that pictures of equal size differ.
QByteArray bild(int w, int h, bool farbig, int art, const QByteArray& zusatz = {}) {
    QByteArray pixel;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            pixel.append(char((x * 2 + art * 7) & 0xFF));
            if (farbig) {
                pixel.append(char((y * 2 + art) & 0xFF));
                pixel.append(char((x + y + art * 3) & 0xFF));
            }
        }
    return strom("/Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height " +
                     QByteArray::number(h) + " /BitsPerComponent 8 /ColorSpace " +
                     (farbig ? "/DeviceRGB" : "/DeviceGray") + " " + zusatz,
                 pixel);
}

QByteArray einBit(const QByteArray& filter) {
    return strom("/Type /XObject /Subtype /Image /Width 400 /Height 400 /BitsPerComponent 1 /ColorSpace /DeviceGray " +
                     filter,
                 QByteArray(20000, '\x55'));
}

QByteArray zeigen(const QByteArray& name, double w, double h, double x, double y) {
    return "q " + test::pdfZahl(w) + " 0 0 " + test::pdfZahl(h) + " " + test::pdfZahl(x) + " " + test::pdfZahl(y) +
           " cm /" + name + " Do Q\n";
}

// Three pages of 300 × 300 pt. Objects 9 to 23 are the images, in the
// order of the comments below.
QByteArray bildSeiten() {
    const QByteArray eins = "BT /F1 12 Tf 20 280 Td (Bilder bleiben lesbar) Tj ET\n" + zeigen("Glatt", 40, 40, 10, 10) +
                            zeigen("Skal", 100 * 72 / 181.0, 100 * 72 / 181.0, 60, 10) +
                            zeigen("Ungleich", 40, 20, 110, 10) + zeigen("Grenze", 20, 20, 160, 10) +
                            zeigen("Klein", 20, 20, 190, 10) + zeigen("Schmal", 2, 100, 220, 10) +
                            zeigen("EinBit", 10, 10, 230, 10) + zeigen("Ccitt", 10, 10, 250, 10) +
                            zeigen("Maske", 20, 20, 10, 100) + zeigen("Geteilt", 20, 20, 40, 100);
    const QByteArray zwei =
        zeigen("Geteilt", 20, 20, 10, 10) + zeigen("GleichA", 20, 20, 40, 10) + zeigen("GleichB", 20, 20, 70, 10);
    const QByteArray drei = "q 1 0 0 1 10 10 cm /Fo Do Q\n";
    const QByteArray xo1 = "/XObject << /Glatt 9 0 R /Skal 10 0 R /Ungleich 11 0 R /Grenze 12 0 R /Klein 13 0 R "
                           "/Schmal 14 0 R /EinBit 15 0 R /Ccitt 16 0 R /Maske 17 0 R /Geteilt 19 0 R >>";
    const QByteArray kopf = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] ";
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        kopf + "/Contents 6 0 R /Resources << /Font << /F1 24 0 R >> " + xo1 + " >> >>",
        kopf + "/Contents 7 0 R /Resources << /XObject << /Geteilt 19 0 R /GleichA 20 0 R /GleichB 21 0 R >> >> >>",
        kopf + "/Contents 8 0 R /Resources << /XObject << /Fo 22 0 R >> >> >>",
        test::pdfStrom(eins),
        test::pdfStrom(zwei),
        test::pdfStrom(drei),
        bild(100, 100, true, 1),                  // 9: 180 ppi, not JPEG yet
        bild(100, 100, true, 2),                  // 10: 181 ppi
        bild(100, 100, true, 3),                  // 11: 180 ppi across, 360 ppi up
        bild(128, 128, false, 4),                 // 12: exactly 16384 bytes, 460 ppi
        bild(127, 129, false, 5),                 // 13: 16383 bytes
        bild(7, 2400, false, 6),                  // 14: 7 pixels wide
        einBit({}),                               // 15
        einBit("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 400 >>"),  // 16
        bild(100, 100, true, 8, "/SMask 18 0 R"),  // 17: masked
        bild(100, 100, false, 9),                  // 18: its mask (dark on the left)
        bild(100, 100, true, 10),                 // 19: on two pages
        bild(100, 100, true, 11),                 // 20 and 21: equal raw data
        bild(100, 100, true, 11),
        strom("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /XObject << /Im 23 0 R >> >>",
              "20 0 0 20 0 0 cm /Im Do"),
        bild(100, 100, true, 12),  // 23: inside a form
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

QString rohStrom(const QString& pfad, int nummer) {
    return test::dateiProgrammAusgabe("qpdf", {"--show-object=" + QString::number(nummer), "--raw-stream-data", pfad});
}

// pdfimages -list: per listed image its width, encoding, x resolution and
// colour.
struct Gelistet {
    int seite = 0, breite = 0, ppi = 0;
    QString art, kodierung, farbe;
};
QList<Gelistet> bilderListe(const QString& pfad) {
    QList<Gelistet> liste;
    const QStringList zeilen = test::dateiProgrammAusgabe("pdfimages", {"-list", pfad}).split(u'\n');
    for (const QString& z : zeilen.mid(2)) {
        const QStringList f = z.simplified().split(u' ');
        if (f.size() < 14)
            continue;
        liste.append({f[0].toInt(), f[3].toInt(), f[12].toInt(), f[2], f[8], f[5]});
    }
    return liste;
}

TEST(BilderOptimieren, WasSkaliertUndNeuKodiertWirdUndWasSeinenRohstromBehaelt) {
    const QByteArray pdf = bildSeiten();
    QTemporaryDir ordner;
    // The engine compresses unfiltered streams when it saves: the raw
    // streams to compare with are those of a save without the pass.
    const QString vorher =
        test::dateiSchreiben(ordner.path(), "vorher.pdf", test::nachDurchgang(pdf, [](FPDF_DOCUMENT) {}));
    struct Fall {
        bool farbe;
        int bilder;
        QList<int> neu;  // objects replaced
    };
    for (const Fall& f : {Fall{true, 4, {9, 10, 11, 12}}, Fall{false, 2, {10, 12}}}) {
        OptimierungsErgebnis ergebnis;
        const QByteArray aus = test::nachDurchgang(pdf, [&](FPDF_DOCUMENT d) {
            ergebnis = as::_optimierenImHintergrund(d, {0, 1, 2, 9}, {150, f.farbe, 75});
        });
        EXPECT_EQ(ergebnis.bilder, f.bilder) << f.farbe;
        EXPECT_GT(ergebnis.gespart, f.bilder * 10000) << f.farbe;
        const QString nachher = test::dateiSchreiben(ordner.path(), "nachher.pdf", aus);
        // Small, narrow, 1-bit, CCITT, masked, shared, equal and form images
        // keep their raw streams byte for byte, and so does every image the
        // option leaves.
        for (int nummer = 9; nummer <= 23; ++nummer) {
            if (!f.neu.contains(nummer) && nummer != 22) {
                EXPECT_EQ(rohStrom(nachher, nummer), rohStrom(vorher, nummer)) << nummer << " " << f.farbe;
            }
        }

        const QList<Gelistet> liste = bilderListe(nachher);
        ASSERT_GE(liste.size(), 4);
        if (f.farbe) {
            // Not scaled at 180 ppi (nor across at 180 and up at 360), but
            // re-encoded; scaled from 181 and from 460 ppi to 150.
            EXPECT_EQ(liste[0].breite, 100);
            EXPECT_EQ(liste[0].kodierung, "jpeg");
            EXPECT_EQ(liste[2].breite, 100);
            EXPECT_EQ(liste[2].kodierung, "jpeg");
        }
        EXPECT_EQ(liste[1].breite, 83);
        EXPECT_EQ(liste[1].ppi, 150);
        EXPECT_EQ(liste[3].breite, 42);
        EXPECT_EQ(liste[3].kodierung, "jpeg");
        // A grey picture stays grey: one channel, not three equal ones.
        EXPECT_EQ(liste[3].farbe, "gray");
        EXPECT_EQ(liste[1].farbe, "rgb");
        EXPECT_EQ(test::seitenTexte(aus), test::seitenTexte(pdf));
    }

    const QByteArray nichts = test::nachDurchgang(pdf, [](FPDF_DOCUMENT d) {
        EXPECT_EQ(as::_optimierenImHintergrund(d, {}, {}), OptimierungsErgebnis{});
    });
    EXPECT_FALSE(nichts.isEmpty());
}

TEST(BilderOptimieren, KennungIstLaengeUndFnvHash) {
    // 16 bytes of 'a': FNV-1a over them, by hand.
    quint32 h = 2166136261u;
    for (int i = 0; i < 16; ++i) {
        h ^= quint32('a');
        h *= 16777619u;
    }
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /A 5 0 R >> "
        ">> >>",
        test::pdfStrom("q 10 0 0 10 0 0 cm /A Do Q"),
        strom("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray",
              QByteArray(16, 'a')),
    });
    const QString k = test::imEngine([pdf] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument d = as::_dokumentLaden(pdf);
        EngineSeite s(d.get(), 0);
        return as::kennung(pd.FPDFPage_GetObject(s.get(), 0));
    });
    EXPECT_EQ(k, "16:" + QString::number(h));
}

}  // namespace

// Grey pictures the engine hands over as colour (a /Decode that inverts
// them, an indexed grey palette) are written grey again.
TEST(BilderOptimieren, GrauBleibtGrau) {
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette += QByteArray(3, char(255 - i));
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /XObject << /Umgekehrt 5 0 R /Palette 6 0 R >> >> >>",
        test::pdfStrom(zeigen("Umgekehrt", 20, 20, 10, 10) + zeigen("Palette", 20, 20, 60, 10)),
        bild(200, 200, false, 1, "/Decode [1 0]"),
        bild(200, 200, false, 2, "/ColorSpace [/Indexed /DeviceRGB 255 <" + palette.toHex() + ">]")
            .replace("/ColorSpace /DeviceGray /ColorSpace", "/ColorSpace"),
    });
    OptimierungsErgebnis ergebnis;
    const QByteArray aus = test::nachDurchgang(
        pdf, [&](FPDF_DOCUMENT d) { ergebnis = as::_optimierenImHintergrund(d, {0}, {150, false, 75}); });
    EXPECT_EQ(ergebnis.bilder, 2);
    QTemporaryDir ordner;
    const QList<Gelistet> liste = bilderListe(test::dateiSchreiben(ordner.path(), "grau.pdf", aus));
    ASSERT_EQ(liste.size(), 2);
    for (const Gelistet& g : liste) {
        EXPECT_EQ(g.kodierung, "jpeg");
        EXPECT_EQ(g.farbe, "gray");
    }
}
