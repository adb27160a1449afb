// The appearance objects of a visible signature: their dictionaries and
// content, and the same objects in a real file read by other readers.

#include "data/signieren/signatur_erscheinung.h"
#include "gemeinsam/frist.h"

#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::signatur;

namespace {

// The offset of 3600 seconds is stored in the value itself, so the moment stays the same whatever
// clock or time zone the test machine has.
const QDateTime zeit(QDate(2026, 3, 5), QTime(9, 7, 2), Qt::OffsetFromUTC, 3600);

// Fills the fields by position, so their order must match the declaration of ErscheinungsDaten. A
// rechteck of nullopt stands for an invisible signature. "Köln" is there for its ö, which the
// tests look for as the escape \366.
ErscheinungsDaten daten(std::optional<PdfRechteck> rechteck, SignaturStil stil, BildDatenPtr bild = nullptr) {
    return {rechteck, std::move(stil), "Test CA", "Freigabe", "Erika Muster", QString::fromUtf8("Köln"), zeit, bild};
}

// 40 × 20: the left half green but fully transparent, the right half red.
BildDatenPtr halbDurchsichtig() {
    // Four bytes per pixel in the order red, green, blue, alpha, row by row. The explicit length 4
    // is needed because the green pixel begins with a zero byte, which would otherwise end the
    // literal at once.
    QByteArray px;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            px += x < 20 ? QByteArray("\x00\xff\x00\x00", 4) : QByteArray("\xff\x00\x00\xff", 4);
    return BildDaten::neu(px, 40, 20);
}

// Two strokes, one with two points and one with a single point, which has no length of its own to
// draw. Points are fractions of the drawing's width and height with y growing downwards;
// verhaeltnis is width divided by height.
std::shared_ptr<const Unterschrift> gezeichnet() {
    return std::make_shared<const Unterschrift>(
        Unterschrift{.striche = {{{0.1, 0.2}, {0.9, 0.8}}, {{0.5, 0.5}}}, .verhaeltnis = 2});
}

// Cuts out the bytes between the stream keywords; 7 is the length of "stream\n". The first opening
// and the last closing keyword are taken. The object must hold a stream, and the result is only
// readable text if that stream is uncompressed.
QByteArray inhaltVon(const QByteArray& objekt) {
    const qsizetype a = objekt.indexOf("stream\n") + 7;
    return objekt.mid(a, objekt.lastIndexOf("\nendstream") - a);
}

}  // namespace

TEST(SignaturErscheinung, ZahlenUndText) {
    // Two decimals at most, with trailing zeros and a bare point dropped. A tiny negative number
    // has to give "0" and not "-0".
    for (const auto& [zahl, text] : std::vector<std::pair<double, QByteArray>>{
             {100, "100"}, {12.3456, "12.35"}, {3.1, "3.1"}, {0.004, "0"}, {72, "72"}, {12.5, "12.5"}, {-0.001, "0"}})
        EXPECT_EQ(_z(zahl), text) << zahl;
    // WinAnsi holds the euro sign, low and high quotes and both dashes.
    EXPECT_EQ(_ansiText(QString::fromUtf8("€ „x“ – — ä (a) \\ Ω")),
              QByteArray("(\\200 \\204x\\223 \\226 \\227 \\344 \\(a\\) \\\\ ?)"));
}

TEST(SignaturErscheinung, FormJeDrehung) {
    // The labels in the text depend on the chosen language, and "Ort:" is compared literally
    // below.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    PdfRoh roh(test::pdfMitSeiten({"x"}));
    PdfAenderungen aenderungen(roh);
    // Read before any appearance exists, to show that the form is the first object to receive a
    // number, with nothing reserved ahead of it.
    const qint64 erste = aenderungen.naechsteNummer();

    Erscheinung unsichtbar(aenderungen, daten(std::nullopt, {}));
    const qint64 u = unsichtbar.apFuer(0);
    EXPECT_EQ(u, erste);
    const QByteArray uText = *aenderungen.geaendert(u);
    EXPECT_TRUE(uText.startsWith("<< /Type /XObject /Subtype /Form /BBox [0 0 0 0] /Resources << /Font << /Helv"));
    EXPECT_FALSE(uText.contains("/Matrix"));
    // Even without a visible box the form stays a complete stream object, with length 0 and both
    // keywords.
    EXPECT_TRUE(uText.contains("/Length 0 >>\nstream\n\nendstream"));

    // Rotation 1: the box laid out 60 wide and 200 high, turned back.
    Erscheinung nurText(aenderungen, daten(PdfRechteck{100, 100, 300, 160}, {.grafik = SignaturGrafik::keine}));
    const QByteArray gedreht = *aenderungen.geaendert(nurText.apFuer(1));
    // The matrix maps (x, y) to (-y, x), so the corner (60, 200) lands on (-200, 60) and the box
    // covers 200 × 60 again. It needs no shift, because a reader moves the transformed box onto
    // the annotation's /Rect by itself.
    EXPECT_TRUE(gedreht.contains("/BBox [0 0 60 200] /Matrix [0 1 -1 0 0 0]"));
    const QByteArray c = inhaltVon(gedreht);
    EXPECT_TRUE(c.startsWith("BT 0.07 0.19 0.29 rg\n/Helv ")) << c.toStdString();
    EXPECT_TRUE(c.contains("(Ort: K\\366ln) Tj"));
    EXPECT_TRUE(c.endsWith("ET"));
    EXPECT_TRUE(gedreht.contains("/Length " + QByteArray::number(c.size()) + " >>"));
    EXPECT_TRUE(aenderungen.geaendert(nurText.apFuer(2))->contains("/Matrix [-1 0 0 -1 0 0]"));
    EXPECT_TRUE(aenderungen.geaendert(nurText.apFuer(3))->contains("/BBox [0 0 60 200] /Matrix [0 -1 1 0 0 0]"));

    // Strokes with width h / 40, round ends; a single point as a 0.1 line.
    Erscheinung striche(aenderungen, daten(PdfRechteck{0, 0, 200, 60},
                                           {.grafik = SignaturGrafik::unterschrift, .unterschrift = gezeichnet()}));
    // Traced for the first point (0.1, 0.2): x = 3.6 + 0.1 · 84.6 = 12.06, and y = 8.85 + 0.8 ·
    // 42.3 = 42.69, as PDF counts y upwards. The width is 42.3 / 40, rounded to 1.06. The lone
    // point at (45.9, 30) gets a line to 46.
    const QByteArray s = inhaltVon(*aenderungen.geaendert(striche.apFuer(0)));
    // Ratio 2 in the area 84.6 × 52.8: 84.6 × 42.3 at (3.6, 8.85).
    EXPECT_TRUE(s.startsWith("q 0.07 0.19 0.29 RG 1.06 w 1 J 1 j\n"
                             "12.06 42.69 m\n79.74 17.31 l\nS\n45.9 30 m\n46 30 l\nS\nQ\nBT"))
        << s.toStdString();

    // The picture once per signature, shared by every rotation.
    Erscheinung mitBild(aenderungen, daten(PdfRechteck{0, 0, 200, 60}, {.grafik = SignaturGrafik::bild},
                                           halbDurchsichtig()));
    // Numbers are handed out in the order form, picture, soft mask: f0, f0 + 1, f0 + 2. The second
    // rotation adds only its own form, hence f0 + 3.
    const qint64 f0 = mitBild.apFuer(0);
    ASSERT_TRUE(mitBild.bildNummer());
    EXPECT_EQ(*mitBild.bildNummer(), f0 + 1);
    const qint64 f1 = mitBild.apFuer(1);
    EXPECT_EQ(f1, f0 + 3);
    const QByteArray b = *aenderungen.geaendert(f0 + 1);
    EXPECT_TRUE(b.startsWith("<< /Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /SMask " + QByteArray::number(f0 + 2) + " 0 R /Filter /FlateDecode"));
    EXPECT_TRUE(aenderungen.geaendert(f0 + 2)->contains("/DeviceGray"));
    for (const qint64 f : {f0, f1})
        EXPECT_TRUE(aenderungen.geaendert(f)->contains("/XObject << /Bild " + QByteArray::number(f0 + 1) + " 0 R >>"));
    // qUncompress expects the unpacked size as four big-endian bytes before the zlib data, which a
    // PDF stream does not carry. 0x320 is 800, one mask byte for each of the 40 × 20 pixels, and
    // 0x960 is 2400, three colour bytes each. The opaque right half gives 20 · 20 = 400 bytes of
    // 0xff.
    const auto [farben, maske] = _bildStroeme(*halbDurchsichtig());
    EXPECT_EQ(qUncompress(QByteArray("\0\0\x03\x20", 4) + maske).count('\xff'), 400);
    EXPECT_EQ(qUncompress(QByteArray("\0\0\x09\x60", 4) + farben).size(), 2400);
}

// Pages turned 0 to 3 quarter turns, each with a stamp 200 × 60 as the
// reader sees it at the page's centre: first with a half-transparent
// picture, then with strokes. Rendered, the ink stays in the box, the
// graphic stands on the left as read, and the transparent half never shows.
TEST(SignaturErscheinung, InEinerDateiGerendert) {
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    QList<test::TestSeite> seiten;
    // The pages must name their annotations before those objects exist, so the numbers are worked
    // out beforehand. The entries of extra are placeholders that setzen replaces once the forms
    // are known.
    const int annot = test::ersteFreieNummer(8);
    QList<QByteArray> extra;
    for (int i = 0; i < 8; ++i) {
        seiten << test::TestSeite{.breite = 400, .hoehe = 400, .drehung = 90 * (i % 4),
                                  .zusatz = "/Annots [" + QByteArray::number(annot + i) + " 0 R]"};
        extra << "<< /Type /Annot /Subtype /Stamp /Rect [0 0 1 1] >>";
    }
    const QByteArray basis = test::pdfAusSeiten(seiten, extra);
    PdfRoh roh(basis);
    PdfAenderungen aenderungen(roh);
    // The rectangle in the page's own space: across on upright pages,
    // upright on quarter-turned ones, so that it reads 200 × 60.
    const PdfRechteck quer{100, 170, 300, 230}, hoch{170, 100, 230, 300};
    // The pixels reach the appearance through daten(), not through this one byte, which could not
    // be decoded as a picture.
    const SignaturStil bildStil{.grafik = SignaturGrafik::bild, .bildDatei = QByteArray("x")};
    const SignaturStil strichStil{.grafik = SignaturGrafik::unterschrift, .unterschrift = gezeichnet()};
    std::vector<Erscheinung> stempel;
    for (const auto& [stil, bild] : {std::pair{bildStil, halbDurchsichtig()}, std::pair{strichStil, BildDatenPtr()}})
        for (const PdfRechteck& r : {quer, hoch})
            stempel.emplace_back(aenderungen, daten(r, stil, bild));
    for (int i = 0; i < 8; ++i) {
        const int r = i % 4;
        // stempel holds picture across, picture upright, strokes across, strokes upright. Page i =
        // 5 has r = 1 and takes index 1 · 2 + 1 = 3, the upright strokes. Rotations 0 and 2 share
        // one entry, as do 1 and 3.
        const qint64 form = stempel[(i / 4) * 2 + r % 2].apFuer(r);
        aenderungen.setzen(annot + i, "<< /Type /Annot /Subtype /Stamp /F 4 /Rect " +
                                          QByteArray(r % 2 ? "[170 100 230 300]" : "[100 170 300 230]") +
                                          " /AP << /N " + QByteArray::number(form) + " 0 R >> >>");
    }
    const QByteArray pdf = test::mitNachtrag(basis, aenderungen.nachtrag());

    const QByteArray fonts = test::programmAusgabe("pdffonts", {}, pdf);
    for (const QByteArray name : {QByteArray("Helvetica "), QByteArray("Helvetica-Bold ")}) {
        // The line feed in front ties the match to the start of a row, and the space after
        // "Helvetica" keeps it from finding the bold face.
        const qsizetype z = fonts.indexOf("\n" + name);
        ASSERT_GE(z, 0) << fonts.toStdString();
        const QByteArray zeile = fonts.mid(z + 1, fonts.indexOf('\n', z + 1) - z - 1);
        EXPECT_TRUE(zeile.contains(" no ")) << zeile.toStdString();
    }

    QTemporaryDir dir;
    test::dateiSchreiben(dir.path(), "s.pdf", pdf);
    QProcess p;
    // At 72 dpi one point is one pixel, so a page of 400 points gives 400 × 400 pixels and PDF
    // measures can be compared directly.
    p.start("pdftoppm", {"-r", "72", "-png", dir.filePath("s.pdf"), dir.filePath("s")});
    ASSERT_TRUE(p.waitForFinished(test::haengtNachMs));
    for (int i = 0; i < 8; ++i) {
        const QImage seite(dir.filePath(QStringLiteral("s-%1.png").arg(i + 1)));
        ASSERT_EQ(seite.size(), QSize(400, 400)) << i;
        int rotLinks = 0, rotRechts = 0, gruen = 0, tinteAussen = 0, tinteLinks = 0, tinteRechts = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                const QColor c = seite.pixelColor(x, y);
                // The box with one pixel of slack for smoothed edges. It fits all eight pages,
                // since the stamp is centred and reads 200 × 60 on each.
                const bool innen = x >= 99 && x <= 301 && y >= 169 && y <= 231;
                if (c.red() > 200 && c.green() < 80)
                    ++(x < 200 ? rotLinks : rotRechts);
                if (c.green() > 150 && c.red() < 100)
                    ++gruen;
                // White paper and the red picture both have a channel near 255, so only the dark
                // text and strokes count as ink. The graphic's area ends at 100 + 3.6 + 84.6 =
                // 188.2, hence the split at 190.
                if (std::max({c.red(), c.green(), c.blue()}) < 160) {
                    ++(innen ? (x < 190 ? tinteLinks : tinteRechts) : tinteAussen);
                }
            }
        EXPECT_EQ(tinteAussen, 0) << i;
        EXPECT_GT(tinteRechts, 50) << i;
        EXPECT_EQ(gruen, 0) << i;
        if (i < 4) {
            EXPECT_GT(rotLinks, 100) << i;
            EXPECT_EQ(rotRechts, 0) << i;
        } else {
            EXPECT_GT(tinteLinks, 20) << i;
        }
    }
}

// A name, reason and place in scripts the standard fonts lack (Cyrillic,
// Greek, ő, a Chinese character) in both faces: the lines come out in an
// embedded installed font, read back as written by other readers, and stay
// inside the box; a German line stays in Helvetica.
TEST(SignaturErscheinung, ZeichenOhneWinAnsiInEingebetteterSchrift) {
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const int annot = test::ersteFreieNummer(1);
    const QByteArray basis = test::pdfAusSeiten(
        {test::TestSeite{.breite = 400, .hoehe = 400, .zusatz = "/Annots [" + QByteArray::number(annot) + " 0 R]"}},
        {"<< /Type /Annot /Subtype /Stamp /Rect [0 0 1 1] >>"});
    PdfRoh roh(basis);
    PdfAenderungen aenderungen(roh);
    ErscheinungsDaten d = daten(PdfRechteck{50, 150, 350, 250}, {.grafik = SignaturGrafik::name});
    d.name = QString::fromUtf8("Алексей Ωμέγα");
    d.grund = QString::fromUtf8("Prüfung durch Őrs 中");
    Erscheinung e(aenderungen, d);
    // Counts the composite font objects; each embedded font has one, as its descendant font
    // carries a different subtype.
    const auto schriften = [&] {
        int typ0 = 0;
        for (const QByteArray& objekt : aenderungen.objekte())
            typ0 += objekt.contains("/Subtype /Type0");
        return typ0;
    };
    const qint64 form = e.apFuer(0);
    const int eingebettet = schriften();
    // Two is the least, one for each face. More are possible, because the installed fonts decide
    // whether a single one covers all the scripts.
    EXPECT_GE(eingebettet, 2);
    // The fonts are shared by the forms of every rotation.
    e.apFuer(1);
    EXPECT_EQ(schriften(), eingebettet);
    aenderungen.setzen(annot, "<< /Type /Annot /Subtype /Stamp /F 4 /Rect [50 150 350 250] /AP << /N " +
                                  QByteArray::number(form) + " 0 R >> >>");
    const QByteArray inhalt = inhaltVon(*aenderungen.geaendert(form));
    EXPECT_TRUE(inhalt.contains("(Ort: K\\366ln) Tj")) << inhalt.toStdString();
    // '?' is what a character without a WinAnsi code turns into, so none may be left in the
    // content.
    EXPECT_FALSE(inhalt.contains('?')) << inhalt.toStdString();
    const QByteArray pdf = test::mitNachtrag(basis, aenderungen.nachtrag());

    // Reading the text back needs a mapping from glyphs to Unicode in the embedded fonts; correct
    // shapes alone would not be enough.
    const QByteArray text = test::programmAusgabe("pdftotext", {"-raw", "DATEI", "-"}, pdf);
    for (const char* zeile : {"Алексей Ωμέγα", "Grund: Prüfung durch Őrs 中"})
        EXPECT_TRUE(text.contains(zeile)) << text.toStdString();
    const QByteArray fonts = test::programmAusgabe("pdffonts", {}, pdf);
    EXPECT_EQ(fonts.count("CID TrueType"), eingebettet) << fonts.toStdString();

    QTemporaryDir dir;
    test::dateiSchreiben(dir.path(), "s.pdf", pdf);
    QProcess p;
    p.start("pdftoppm", {"-r", "72", "-png", dir.filePath("s.pdf"), dir.filePath("s")});
    ASSERT_TRUE(p.waitForFinished(test::haengtNachMs));
    const QImage seite(dir.filePath(QStringLiteral("s-1.png")));
    ASSERT_EQ(seite.size(), QSize(400, 400));
    int innen = 0, aussen = 0;
    // Counts dark pixels inside and outside the box, again with one pixel of slack. The box lies
    // in the middle of the page's height, so turning y from PDF to image direction leaves its
    // limits at 150 and 250.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            if (std::max({seite.pixelColor(x, y).red(), seite.pixelColor(x, y).green()}) < 160)
                ++(x >= 49 && x <= 351 && y >= 149 && y <= 251 ? innen : aussen);
    EXPECT_GT(innen, 200);
    EXPECT_EQ(aussen, 0);
}
