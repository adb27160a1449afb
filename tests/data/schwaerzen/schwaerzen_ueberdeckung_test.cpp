// What an area takes that it covers only in part: a glyph whose box it
// meets goes whole, an image pixel it covers by any sliver turns black, in
// the own content filter and in the engine's pass alike. One that the area
// only touches stays.

#include "data/schwaerzen/bild_proben.h"
#include "data/schwaerzen/schwaerzen_pdfium.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_engine.h"
#include "plattform/pdfium_bindungen.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::anmerkungen_schreiben;

namespace {

// The shares of a glyph or of a pixel column an area covers in the cases.
const QList<double> anteile{0.05, 0.23, 0.36, 0.58, 0.92, 1.0};

QByteArray strom(const QByteArray& dict, const QByteArray& daten) {
    return "<< " + dict + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
}

// One 400 × 400 page per content; Helvetica is /F1, the image /Im1
// (object 3 + 2 · pages when given).
QByteArray seiten(const QList<QByteArray>& inhalte, const QByteArray& bild = {}) {
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R >>", {},
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    const QByteArray bildNummer = QByteArray::number(4 + 2 * inhalte.size());
    QByteArray kinder;
    for (qsizetype i = 0; i < inhalte.size(); ++i) {
        kinder += QByteArray::number(4 + 2 * i) + " 0 R ";
        objekte << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 3 0 R >> "
                   "/XObject << /Im1 " + bildNummer + " 0 R >> >> /Contents " + QByteArray::number(5 + 2 * i) +
                       " 0 R >>";
        objekte << strom("", inhalte[i]);
    }
    objekte[1] = "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(inhalte.size()) + " >>";
    if (!bild.isEmpty())
        objekte << bild;
    return test::pdfAusObjekten(objekte);
}

// The pass over every page, each with its own areas, written as the save
// writes a redacted document.
QByteArray geschwaerzt(const QByteArray& pdf, const QMap<int, QList<PdfRechteck>>& flaechen) {
    return test::imEngine([pdf, flaechen] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        SchwaerzZaehlung z;
        EngineDokument neu = _schwaerzenImHintergrund(d.get(), flaechen, z);
        EngineDokument frisch = _nurErreichbares(neu.get(), z.geaendert.keys());
        return ansicht_engine::ohneSchutzSpeichern(frisch.get());
    });
}

// The pixels of the first image of each page as the engine decodes them,
// RGB.
QList<QImage> bilder(const QByteArray& pdf) {
    return test::imEngine([pdf] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument d = EngineDokument::ausBytes(pdf);
        QList<QImage> aus;
        for (int i = 0; i < pd.FPDF_GetPageCount(d.get()); ++i) {
            EngineSeite s(d.get(), i);
            QImage bild;
            for (int k = 0; k < pd.FPDFPage_CountObjects(s.get()) && bild.isNull(); ++k) {
                FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(s.get(), k);
                if (pd.FPDFPageObj_GetType(o) != 3)
                    continue;
                EngineBitmap b(pd.FPDFImageObj_GetBitmap(o));
                const int w = pd.FPDFBitmap_GetWidth(b.get()), h = pd.FPDFBitmap_GetHeight(b.get());
                const int bpp = pd.FPDFBitmap_GetFormat(b.get()) == 2 ? 3 : 4;
                const auto* px = static_cast<const uchar*>(pd.FPDFBitmap_GetBuffer(b.get()));
                bild = QImage(w, h, QImage::Format_RGB32);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uchar* p = px + y * pd.FPDFBitmap_GetStride(b.get()) + x * bpp;
                        bild.setPixel(x, y, qRgb(p[2], p[1], p[0]));
                    }
            }
            aus.append(bild);
        }
        return aus;
    });
}

bool spalteSchwarz(const QImage& bild, int x) {
    for (int y = 0; y < bild.height(); ++y)
        if (bild.pixel(x, y) != qRgb(0, 0, 0))
            return false;
    return true;
}

// 20 × 20 RGB pixels, none of them black.
QByteArray farbig() {
    QByteArray d;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            d += QByteArray(1, char(40 + x * 9)) + char(60 + y * 7) + char(200 - x * 3);
    return d;
}

QByteArray jpeg() {
    QImage bild(20, 20, QImage::Format_RGB888);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            bild.setPixelColor(x, y, QColor(120 + x * 4, 90 + y * 5, 160));
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPEG", 95);
    return daten;
}

}  // namespace

TEST(SchwaerzenUeberdeckung, JedesPixelDasDieFlaecheTrifftWirdSchwarz) {
    // 20 × 20 pixels on 100 × 100 points at (100, 100): column 10 runs from
    // x 150 to 155. Each area covers a share of it from the right and ends
    // on the edge between columns 13 and 14, over all rows.
    const QByteArray daten = farbig();
    const QByteArray platz = "q 100 0 0 100 100 100 cm ";
    struct Art {
        const char* name;
        QByteArray inhalt;
        QByteArray bild = {};
    };
    const QList<Art> arten{
        {"eingebettet", platz + "BI /W 20 /H 20 /CS /RGB /BPC 8 ID " + daten + " EI Q\n"},
        {"eingebettet AHx", platz + "BI /W 20 /H 20 /CS /RGB /BPC 8 /F /AHx ID " + daten.toHex() + "> EI Q\n"},
        {"eingebettet DCT", [] {
             const QByteArray j = jpeg();
             return "q 100 0 0 100 100 100 cm BI /W 20 /H 20 /CS /RGB /BPC 8 /F /DCT /L " +
                    QByteArray::number(j.size()) + " ID " + j + " EI Q\n";
         }()},
        {"Bildobjekt", platz + "/Im1 Do Q\n",
         strom("/Type /XObject /Subtype /Image /Width 20 /Height 20 /ColorSpace /DeviceRGB /BitsPerComponent 8", daten)},
    };
    for (const Art& art : arten) {
        SCOPED_TRACE(art.name);
        QList<QByteArray> inhalte;
        QMap<int, QList<PdfRechteck>> flaechen;
        for (qsizetype i = 0; i < anteile.size(); ++i) {
            inhalte << art.inhalt;
            flaechen[int(i)] = {{155 - 5 * anteile[i], 90, 170, 210}};
        }
        const QByteArray vorher = seiten(inhalte, art.bild);
        const QList<QImage> alt = bilder(vorher);
        const QList<QImage> neu = bilder(geschwaerzt(vorher, flaechen));
        ASSERT_EQ(neu.size(), anteile.size());
        for (qsizetype i = 0; i < anteile.size(); ++i) {
            SCOPED_TRACE(anteile[i]);
            ASSERT_EQ(neu[i].size(), QSize(20, 20));
            for (int x = 10; x <= 13; ++x)
                EXPECT_TRUE(spalteSchwarz(neu[i], x)) << x;
            // The columns the area touches keep their pixels.
            for (int x : {9, 14})
                for (int y = 0; y < 20; ++y)
                    ASSERT_EQ(neu[i].pixel(x, y), alt[i].pixel(x, y)) << x << " " << y;
        }
    }
}

TEST(SchwaerzenUeberdeckung, PixelDesGedrehtenBildesNachIhrerFlaeche) {
    // The samples directly, one row of 4 pixels turned by 45°: the strip
    // is 4 points long and 1 wide, and pixel j reaches left to x = j·√2/2
    // (the first to −√2/2). An area left of x = `rechts` takes every pixel
    // reaching past that line, also by a corner only; one whose corner lies
    // on it stays.
    const double r = std::sqrt(0.5);
    const bild_proben::Abbildung m{4 * r, 4 * r, -r, r, 0, 0};
    struct Fall {
        double rechts;
        QByteArray schwarz;  // per pixel, 1 = black
    };
    for (const Fall& f : QList<Fall>{{0.0, "1000"}, {0.3, "1100"}, {0.8, "1110"}, {1.3, "1110"}, {1.5, "1111"}}) {
        bild_proben::Proben p{4, 1, 8, 1, QByteArray(4, '\x7f')};
        bild_proben::schwaerzen(p, m, {{-5, -5, f.rechts, 5}}, {0});
        QByteArray gesehen;
        for (char c : p.daten)
            gesehen += c == 0 ? '1' : '0';
        EXPECT_EQ(gesehen, f.schwarz) << f.rechts;
    }
}

TEST(SchwaerzenUeberdeckung, JedesZeichenDessenBoxDieFlaecheTrifftGeht) {
    // "ABC" in Helvetica 12 from x 50: B runs from 58.004 to 66.008. Each
    // area covers a share of B from its right edge and ends there, where C
    // begins; one over the right half of A that ends where B begins takes
    // A alone.
    const QByteArray zeile = "BT /F1 12 Tf 50 300 Td (ABC) Tj ET\n";
    QList<QByteArray> inhalte;
    QMap<int, QList<PdfRechteck>> flaechen;
    for (qsizetype i = 0; i < anteile.size(); ++i) {
        inhalte << zeile;
        flaechen[int(i)] = {{66.008 - 8.004 * anteile[i], 305, 66.008, 320}};
    }
    inhalte << zeile;
    flaechen[int(anteile.size())] = {{54, 305, 58.004, 320}};
    const QStringList texte = test::seitenTexte(geschwaerzt(seiten(inhalte), flaechen));
    ASSERT_EQ(texte.size(), anteile.size() + 1);
    for (qsizetype i = 0; i < anteile.size(); ++i)
        EXPECT_EQ(texte[i].simplified().remove(' '), "AC") << anteile[i];
    EXPECT_EQ(texte.last().simplified().remove(' '), "BC");

    // The engine's test on the character boxes it reads: a box the area
    // meets by a share is under it, one it touches is beside it.
    const PdfRechteck bereich{10, 0, 20, 10};
    struct Fall {
        PdfRechteck zeichen;
        bool unter;
    };
    const QList<Fall> faelle{{{0, 0, 10, 10}, false},     {{20, 0, 30, 10}, false},   {{5, 10, 15, 20}, false},
                             {{0, 0, 10.05, 10}, true},   {{19.5, 2, 22, 8}, true},   {{12, 2, 18, 8}, true},
                             {{0, -5, 30, 15}, true},     {{12, 3, 12, 6}, true},     {{qQNaN(), 0, 15, 10}, false}};
    for (const Fall& f : faelle)
        EXPECT_EQ(_unter(f.zeichen, bereich), f.unter) << f.zeichen.links << ".." << f.zeichen.rechts;
}
