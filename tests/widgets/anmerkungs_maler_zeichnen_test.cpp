// The annotation painter: every kind at two zooms and four page rotations,
// and the details that are easy to get wrong (dots, minimum strokes, blend
// modes, markers, stamps, handles, turned text, images).

#include "data/anmerkungen/bild_laden.h"
#include "gemeinsam/engine_hilfe.h"
#include "widgets/anmerkungs_maler.h"
#include "widgets/maler_hilfe.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::test;

namespace {

// Page coordinates run upwards and pixels downwards. At zoom 1 and rotation 0, page y 50 therefore
// lies on pixel row 160 - 50 = 110, the row that several tests read.
constexpr double seitenBreite = 200, seitenHoehe = 160;
constexpr quint32 rot = 0xFFD32F2F;

// The size handed over is the one seen on screen, so an odd number of quarter turns swaps the
// sides: q = 1 gives a page 160 wide and 200 high, q = 2 gives 200 by 160 again.
AngezeigteSeite seite(int q) {
    return q % 2 ? AngezeigteSeite{seitenHoehe, seitenBreite, q} : AngezeigteSeite{seitenBreite, seitenHoehe, q};
}

// The kind and points given here overwrite those in `mehr`, so the `.art` that callers write there
// is a placeholder without effect. A colour or width of 0 counts as unset and becomes red or 2; a
// test that needs another value has to pass one that isn't 0.
AnmerkungPtr neu(AnmerkungsArt art, QList<PdfPunkt> punkte, AnmerkungsFelder mehr = {.art = AnmerkungsArt::linie}) {
    mehr.art = art;
    mehr.punkte = std::move(punkte);
    if (mehr.farbe == 0)
        mehr.farbe = rot;
    if (mehr.breite == 0)
        mehr.breite = 2;
    return Anmerkung::neu(std::move(mehr));
}

// Takes just the two ends, which for a stroke of two points is a spot on its line. The stroke must
// not be empty.
PdfPunkt mitte(const Linienzug& z) { return {(z.first().x + z.last().x) / 2, (z.first().y + z.last().y) / 2}; }

// Turning the page changes which corner ends up at the top left. Without normalized() the
// rectangle could have a negative width or height, and the tests that take its edges or cut it out
// of a picture would go wrong.
QRectF aufBildschirm(const PdfRechteck& r, const AngezeigteSeite& s, const QSize& g) {
    const auto [a, b] = r.ecken();
    return QRectF(anmerkungs_maler::zuBildschirm(a, s, g), anmerkungs_maler::zuBildschirm(b, s, g)).normalized();
}

// One row of the table of kinds. Its points are in page coordinates, so the same row serves each
// zoom and rotation once they are mapped to the screen.
struct Reihe {
    AnmerkungPtr a;
    // Page points that must carry ink, and ones that must stay blank.
    QList<PdfPunkt> treffer;
    // Defaults to none, for kinds that fill their outline or have no blank spot worth naming.
    QList<PdfPunkt> leer = {};
};

QList<Reihe> alleArten() {
    using A = AnmerkungsArt;
    // These annotations are built ahead of the table because their rows, or the long field lists,
    // need them by name: the arrow, for example, is asked for its own head strokes, and the middle
    // of each must carry ink.
    const auto pfeil = neu(A::pfeil, {{20, 20}, {120, 80}});
    const auto legende = neu(A::legende, {{30, 100}, {150, 40}}, {.art = A::linie, .text = "abc"});
    const auto einfuegen = neu(A::einfuegen, {{70, 50}});
    // Signature strokes are fractions of the box. Height 0.5 of the box from 20 to 70 is page y
    // 45, and x from 0 to 1 spans 20 to 120, hence the hits at {70, 45} and {25, 45}. The second
    // stroke is empty on purpose: it must be passed over without harm.
    const auto unterschrift = neu(A::unterschrift, {{20, 20}, {120, 70}},
                                  {.art = A::linie, .striche = {{{0, 0.5}, {1, 0.5}}, {}}});
    // The length has to match the size: 2 x 2 pixels at 4 bytes each make 16.
    const BildDatenPtr bild = BildDaten::neu(QByteArray(16, '\x7F'), 2, 2);
    // Points are chosen so that a wrong shape fails. {23, 23} lies inside the ellipse's box but
    // outside its curve, as (47/50)² + (27/30)² is about 1.69. A count marker is probed 4.5 points
    // left of its centre, within the radius of 6 yet clear of the white number. Strikeouts are
    // probed at 66.75, which is 0.45 of the way up a box from 60 to 75. Plain text names no
    // points, because where its glyphs fall depends on the font.
    QList<Reihe> reihen = {
        {neu(A::freihand, {{20, 20}, {60, 40}, {100, 20}}), {{40, 30}, {80, 30}}, {{60, 20}}},
        {neu(A::linie, {{20, 20}, {120, 80}}), {{70, 50}}, {{70, 70}}},
        {pfeil, {{70, 50}, mitte(pfeil->pfeilSpitze()[0]), mitte(pfeil->pfeilSpitze()[1])}},
        {neu(A::rechteck, {{20, 20}, {120, 80}}), {{20, 50}, {70, 80}}, {{70, 50}}},
        {neu(A::ellipse, {{20, 20}, {120, 80}}), {{20, 50}, {70, 20}}, {{70, 50}, {23, 23}}},
        {neu(A::hervorheben, {{20, 60}, {120, 75}}, {.art = A::linie, .farbe = 0xFFFFEB3B}), {{70, 67}, {22, 62}}},
        {neu(A::unterstreichen, {{20, 60}, {120, 75}}), {{70, 61.07}}, {{70, 70}}},
        {neu(A::durchstreichen, {{20, 60}, {120, 75}}), {{70, 66.75}}, {{70, 72}}},
        {neu(A::ersetzen, {{20, 60}, {120, 75}}), {{70, 66.75}}, {{70, 72}}},
        {neu(A::text, {{30, 100}}, {.art = A::linie, .text = "abc"}), {}},
        {neu(A::notiz, {{30, 100}}, {.art = A::linie, .farbe = 0xFFFFEB3B}), {{40, 90}, {30, 90}}},
        {neu(A::messung, {{20, 20}, {120, 20}}, {.art = A::linie, .breite = 1}), {{30, 20}, {20, 24}}},
        {unterschrift, {{70, 45}, {25, 45}}, {{70, 30}}},
        {neu(A::bild, {{20, 20}, {120, 70}}, {.art = A::linie, .bild = bild}), {{70, 45}, {22, 22}}},
        {neu(A::flaeche, {{20, 20}, {120, 20}, {70, 80}}), {{70, 20}, {45, 50}, {60, 30}}},
        {neu(A::umfang, {{20, 20}, {120, 20}, {70, 80}}), {{70, 20}, {45, 50}}},
        {neu(A::winkel, {{20, 20}, {70, 20}, {70, 80}}), {{45, 20}, {70, 50}}},
        {neu(A::polylinie, {{20, 20}, {70, 60}, {120, 20}}), {{45, 40}, {95, 40}}},
        {neu(A::vieleck, {{20, 20}, {120, 20}, {70, 80}}, {.art = A::linie, .gefuellt = true}), {{70, 30}}},
        {neu(A::zaehlen, {{40, 40}, {90, 40}}), {{35.5, 40}, {85.5, 40}}},
        {neu(A::stempel, {{20, 20}, {120, 50}}, {.art = A::linie, .text = "NICHT FREIGEGEBEN"}), {{21, 35}}},
        {neu(A::wolke, {{20, 20}, {120, 80}}), {{20, 20}, {120, 80}}, {{70, 50}}},
        {neu(A::textkasten, {{30, 100}}, {.art = A::linie, .text = "abc"}), {{30, 95}}},
        {legende, {{30, 95}, mitte(legende->legendenPfeil()[0])}},
        {einfuegen, {einfuegen->einfuegeZeichen()[1]}},
        {neu(A::anhang, {{30, 100}}), {{40, 90}, {31, 99}}},
        {neu(A::ton, {{30, 100}}), {{40, 90}, {31, 99}}},
        {neu(A::link, {{20, 20}, {120, 80}}), {{70, 50}, {20, 50}}},
        {neu(A::schwaerzung, {{20, 20}, {120, 80}}), {{70, 50}}},
    };
    return reihen;
}

}  // namespace

// Each kind carries ink where its shape is and leaves the page blank
// beyond its outline, at zoom 1 and 2 and on pages turned 0 to 3 times.
TEST(AnmerkungsMaler, JedeArtAufJederSeitenlage) {
    const QList<Reihe> reihen = alleArten();
    // A kind added to AnmerkungsArt without a row in the table stops the test here, before
    // anything is painted.
    ASSERT_EQ(reihen.size(), AnmerkungsArt::anzahl);
    for (const Reihe& r : reihen) {
        for (const double zoom : {1.0, 2.0}) {
            for (int q = 0; q < 4; ++q) {
                SCOPED_TRACE(r.a->art.name().toStdString() + " Zoom " + std::to_string(zoom) + " Drehung " +
                             std::to_string(q));
                const AngezeigteSeite s = seite(q);
                const QImage bild = malen(AnmerkungsMaler({r.a}, s), s, zoom);
                // Points are mapped with the size of the finished picture, so the zoom enters
                // through that size and is not applied a second time.
                const QSize g = bild.size();
                for (const PdfPunkt& p : r.treffer)
                    EXPECT_TRUE(getroffen(bild, anmerkungs_maler::zuBildschirm(p, s, g))) << p.text().toStdString();
                for (const PdfPunkt& p : r.leer)
                    EXPECT_FALSE(getroffen(bild, anmerkungs_maler::zuBildschirm(p, s, g))) << p.text().toStdString();
                // Counting ink inside the outline also covers the rows that name no points, such
                // as plain text, which would otherwise pass with nothing painted.
                const QRectF umriss = aufBildschirm(r.a->umriss(), s, g);
                EXPECT_GT(tinteZaehlen(bild, umriss, true), 10);
                // Ink may spill over the outline by 3 points for what the shape draws around
                // itself and by 2 pixels for antialiasing. At zoom 2 that is 3 * 2 + 2 = 8 pixels
                // on each side; beyond them not one inked pixel is accepted.
                const QRectF erlaubt = aufBildschirm(r.a->umriss().erweitert(3), s, g).adjusted(-2, -2, 2, 2);
                EXPECT_EQ(tinteZaehlen(bild, erlaubt, false), 0);
            }
        }
    }
}

// A stroke with a single point has no length, yet a tap of the pen must leave a mark as wide as
// the pen.
TEST(AnmerkungsMaler, EinPunktWirdZumPunkt) {
    const AngezeigteSeite s = seite(0);
    const auto freihand = neu(AnmerkungsArt::freihand, {{50, 50}}, {.art = AnmerkungsArt::linie, .breite = 4});
    const QImage bild = malen(AnmerkungsMaler({freihand}, s), s, 2);
    // Page point {50, 50} lands at x = 50 * 2 = 100 and y = (160 - 50) * 2 = 220.
    const QPointF p = anmerkungs_maler::zuBildschirm({50, 50}, s, bild.size());
    // Stroke 8 pixels wide: a disc of diameter 8.
    EXPECT_TRUE(aehnlich(bild.pixel(p.toPoint()), rot));
    // With a radius of 4 pixels, 2.5 to the right of the centre is still inside the disc and 5.5
    // is outside it.
    EXPECT_TRUE(tinte(bild.pixel(int(p.x() + 2.5), int(p.y()))));
    EXPECT_FALSE(tinte(bild.pixel(int(p.x() + 5.5), int(p.y()))));
    const QRect r = tintenRahmen(bild, 128);
    EXPECT_NEAR(r.width(), 8, 1);
    EXPECT_NEAR(r.height(), 8, 1);

    // A one-point arrow is the same dot, without a head.
    const auto pfeil = neu(AnmerkungsArt::pfeil, {{50, 50}}, {.art = AnmerkungsArt::linie, .breite = 4});
    // Whole pictures can be compared because colour, width, page and zoom are the same; a head of
    // even one pixel would make them differ.
    EXPECT_EQ(malen(AnmerkungsMaler({pfeil}, s), s, 2), bild);
}

// The strokes are never thinner than one pixel: the ink across the left
// edge of a rectangle adds up to one pixel at width 0.2 and zoom 1.
TEST(AnmerkungsMaler, StrichMindestensEinPixel) {
    const AngezeigteSeite s = seite(0);
    // Measures a stroke's width in pixels. Black on white, each pixel of the row gives its covered
    // share from 0 to 1, so the sum holds however antialiasing spreads the stroke over
    // neighbouring columns.
    const auto tinteQuer = [&](double breite) {
        // The left edge at x = 20.5 runs through the middle of pixel column 20, so a stroke one
        // pixel wide fills just that column.
        const auto r = neu(AnmerkungsArt::rechteck, {{20.5, 20}, {120, 80}},
                           {.art = AnmerkungsArt::linie, .farbe = 0xFF000000, .breite = breite});
        const QImage bild = malen(AnmerkungsMaler({r}, s), s, 1);
        double summe = 0;
        // The columns from 10 to 39 take in the left edge and stay far from the right one at 120.
        // Row 110 is halfway between the horizontal edges at rows 80 and 140, so neither adds to
        // the sum.
        for (int x = 10; x < 40; ++x)
            summe += (255 - qGreen(bild.pixel(x, 110))) / 255.0;
        return summe;
    };
    // Without the minimum the sum would be about 0.2, far outside the tolerance.
    EXPECT_NEAR(tinteQuer(0.2), 1.0, 0.25);
    // A stroke above the minimum must keep its own width, so the minimum may not simply be added
    // on top.
    EXPECT_NEAR(tinteQuer(3), 3.0, 0.4);
}

// Opacity replaces the stored alpha for the kinds it applies to; a
// highlight stays opaque and multiplies with what lies beneath.
TEST(AnmerkungsMaler, DeckkraftUndMultiplizieren) {
    const AngezeigteSeite s = seite(0);
    // The colour's own alpha is FF while the opacity is 0.5, so the two give different pictures
    // and the test can tell which one was used.
    const AnmerkungsFelder halb{.art = AnmerkungsArt::linie, .deckkraft = 0.5, .farbe = 0xFFFF0000, .breite = 8};
    const QImage linie = malen(AnmerkungsMaler({neu(AnmerkungsArt::linie, {{20, 50}, {180, 50}}, halb)}, s), s, 1);
    // Half red over white leaves green and blue at 255 * 0.5, about 127. Had the stored alpha been
    // used, both would be 0. The line is 8 pixels wide around row 110, so the pixel read is in its
    // middle, away from soft edges.
    EXPECT_TRUE(aehnlich(linie.pixel(100, 110), qRgb(255, 127, 127), 4));

    const auto hervor = neu(AnmerkungsArt::hervorheben, {{20, 40}, {180, 60}}, halb);
    const QImage aufWeiss = malen(AnmerkungsMaler({hervor}, s), s, 1);
    // The same fields with opacity 0.5 must give full red here, to the exact value.
    EXPECT_EQ(aufWeiss.pixel(100, 110), qRgb(255, 0, 0));

    // Multiplying shows only over something that isn't white, so this picture is prepared first
    // and the painter is run on it directly.
    QImage aufText(aufWeiss.size(), QImage::Format_ARGB32_Premultiplied);
    aufText.fill(Qt::white);
    QPainter p(&aufText);
    // The bars cover rows 100 to 119, within the highlight's rows 100 to 120. Black takes columns
    // 90 to 109 and blue 60 to 79, which leaves column 40 as bare highlight on white.
    p.fillRect(90, 100, 20, 20, QColor(0, 0, 0));
    p.fillRect(60, 100, 20, 20, QColor(0, 0, 255));
    AnmerkungsMaler({hervor}, s).paint(p, QSizeF(aufText.size()));
    p.end();
    EXPECT_EQ(aufText.pixel(100, 110), qRgb(0, 0, 0)) << "dark text shows through";
    // Each channel is multiplied on its own: blue (0, 0, 255) and red (255, 0, 0) have no channel
    // in common, so the result is black. Plain painting over would give red.
    EXPECT_EQ(aufText.pixel(70, 110), qRgb(0, 0, 0)) << "blue times red";
    EXPECT_EQ(aufText.pixel(40, 110), qRgb(255, 0, 0));
}

// The number of a count marker is white, bold, and sized by its digits:
// 1.2 r below 10, 0.95 r below 100, 0.7 r from 100.
TEST(AnmerkungsMaler, ZaehlmarkenMitNummern) {
    // The page is large enough for a grid of ten by ten markers 55 points apart, from x 30 to 525
    // and y 570 down to 75. Marker 11 starts the second row at {30, 515} and marker 100 ends the
    // last at {525, 75}.
    const AngezeigteSeite s{600, 600, 0};
    QList<PdfPunkt> punkte;
    for (int i = 0; i < 100; ++i)
        punkte << PdfPunkt{30.0 + (i % 10) * 55, 570.0 - (i / 10) * 55};
    // The marker's radius is 6 points, so 12 pixels at this zoom.
    const double zoom = 2, r = 6 * zoom;
    const QImage bild = malen(AnmerkungsMaler({neu(AnmerkungsArt::zaehlen, punkte)}, s), s, zoom);
    // The expected widths are measured on an image of the same format as a canvas; nothing is
    // drawn on it, so one pixel is enough.
    QImage leinwand(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter messer(&leinwand);
    // Finds the leftmost and rightmost white pixel of a marker's number, counted from 1 as shown
    // on the page. If there is no white pixel, the start values give a hugely negative width and
    // the comparison fails.
    const auto zifferBreite = [&](int nummer) {
        const QPointF p = anmerkungs_maler::zuBildschirm(punkte[nummer - 1], s, bild.size());
        int links = 1 << 20, rechts = -1;
        for (int y = int(p.y() - r); y <= int(p.y() + r); ++y)
            for (int x = int(p.x() - r); x <= int(p.x() + r); ++x) {
                const QRgb px = bild.pixel(x, y);
                // Only pixel centres within r - 2.5 = 9.5 pixels count, which keeps the white ring
                // out of the measurement. The red disc drops out by its green and blue, both 47.
                if (std::hypot(x + 0.5 - p.x(), y + 0.5 - p.y()) < r - 2.5 && qGreen(px) > 200 && qBlue(px) > 200) {
                    links = std::min(links, x);
                    rechts = std::max(rechts, x);
                }
            }
        return rechts - links + 1;
    };
    // The factors give font sizes of 12 * 0.95 = 11.4 for two digits and 12 * 0.7 = 8.4 for three.
    // A number below 10 would get 14.4.
    const auto erwartet = [&](int nummer, double faktor) {
        return QFontMetricsF(anmerkungs_maler::schrift(messer, r * faktor, true), &leinwand)
            .boundingRect(QString::number(nummer))
            .width();
    };
    EXPECT_NEAR(zifferBreite(11), erwartet(11, 0.95), 2.0);
    EXPECT_NEAR(zifferBreite(100), erwartet(100, 0.7), 2.0);
    // The comparison above allows 2 pixels. If the widths for two neighbouring sizes differed by
    // less than that, a wrong size could pass unnoticed, so the gap itself is checked.
    EXPECT_GT(erwartet(11, 1.2) - erwartet(11, 0.95), 2.5) << "the sizes must be told apart";
    // The disc is the annotation's colour, the ring white.
    const QPointF p = anmerkungs_maler::zuBildschirm(punkte[0], s, bild.size());
    // Nine pixels left of the centre lies between the white ring and the digit 1.
    EXPECT_TRUE(aehnlich(bild.pixel(int(p.x() - r + 3), int(p.y())), rot));
    messer.end();
}

// A title too wide for its box shrinks onto one line inside it; a
// one-line stamp sits in the middle of its box.
TEST(AnmerkungsMaler, StempelSchrumpftUndZentriert) {
    const AngezeigteSeite s = seite(0);
    const double zoom = 2;
    // Returns the extent of the ink together with the size of the area searched. Both are relative
    // to the cut-out, not to the page.
    const auto ink = [&](const QString& text) {
        const auto a = neu(AnmerkungsArt::stempel, {{20, 20}, {120, 50}},
                           {.art = AnmerkungsArt::linie, .farbe = 0xFF2E7D32, .text = text});
        const QImage bild = malen(AnmerkungsMaler({a}, s), s, zoom);
        // Inside the frame only.
        const QRectF box = aufBildschirm(PdfRechteck{20, 20, 120, 50}, s, bild.size());
        // The box is 200 x 60 pixels at this zoom. Cutting 6 from each side removes the frame,
        // which would otherwise count as ink, and leaves 188 x 48.
        QImage innen = bild.copy(box.adjusted(6, 6, -6, -6).toRect());
        return std::pair{tintenRahmen(innen), innen.size()};
    };
    const auto [lang, innenGroesse] = ink(QStringLiteral("NICHT FREIGEGEBEN"));
    // Two fifths of the box height stay free across the width: 100 - 12 = 88 points, or 176
    // pixels. The title may therefore be at most 178 pixels wide and must be wider than 140.8, so
    // shrinking too far fails as well.
    const double raum = (100 - 0.4 * 30) * zoom;
    EXPECT_LE(lang.width(), raum + 2) << "edge pixels of the glyphs aside";
    EXPECT_GT(lang.width(), 0.8 * raum) << "shrunk just to the room";
    EXPECT_NEAR(lang.center().x(), innenGroesse.width() / 2.0, 2);
    EXPECT_NEAR(lang.center().y(), innenGroesse.height() / 2.0, 3);

    const auto [kurz, _] = ink(QStringLiteral("OK"));
    EXPECT_NEAR(kurz.center().y(), innenGroesse.height() / 2.0, 3);
    // A short title isn't shrunk: half of 30 points at zoom 2 is a font of 30 pixels, whose
    // capitals are about 0.72 of that, 21.6 pixels high.
    EXPECT_NEAR(kurz.height(), 0.5 * 30 * zoom * 0.72, 3) << "capital height of a 0.5 h font";

    const auto [zwei, __] = ink(QStringLiteral("ENTWURF\n07.03.2025 · Anna"));
    // The 6 pixels cut off at the top are taken away from the bounds, so ink must begin above row
    // 12 and reach below row 33.6 of the cut-out. A single line in the middle could not do both.
    EXPECT_LT(zwei.top(), 0.3 * 60 - 6);
    EXPECT_GT(zwei.bottom(), 0.66 * 60 - 6);
}

// A selected line is marked by small discs on the corners of the frame around it, a rectangle by
// rings on its own corners. Both have the frame.
TEST(AnmerkungsMaler, GriffeNachArt) {
    const AngezeigteSeite s = seite(0);
    const double zoom = 2;
    const QRgb blau = AnmerkungsMaler::auswahlFarbe;
    for (const AnmerkungsArt art : {AnmerkungsArt::linie, AnmerkungsArt::rechteck}) {
        SCOPED_TRACE(art.name().toStdString());
        const auto a = neu(art, {{20, 20}, {120, 80}});
        const QImage bild = malen(AnmerkungsMaler({a}, s, {.ausgewaehlt = a}), s, zoom);
        // The frame lies 3 points outside the outline, which is 6 pixels at this zoom.
        const QRectF f = aufBildschirm(a->umriss().erweitert(3), s, bild.size());
        const bool ringe = art == AnmerkungsArt::rechteck;
        // Small discs at the frame's corners, or ring handles at the corners
        // of the points.
        for (const QPointF& ecke : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight()}) {
            // Just inside the corner, clear of the frame line's pixels.
            const QPointF innen = ecke + QPointF(ecke.x() < f.center().x() ? 1 : -1.5,
                                                 ecke.y() < f.center().y() ? 1 : -1.5);
            const QRgb px = bild.pixel(int(std::floor(innen.x())), int(std::floor(innen.y())));
            // One check serves both kinds: the pixel must be blue for the line and must not be
            // blue for the rectangle.
            EXPECT_EQ(aehnlich(px, blau, 10), !ringe);
        }
        for (const PdfPunkt& e : a->rahmenEcken()) {
            const QPointF p = anmerkungs_maler::zuBildschirm(e, s, bild.size());
            if (ringe) {
                // The rectangle's red border passes through this very pixel, so pure white shows
                // that the handle is painted over the annotation and not beneath it.
                EXPECT_EQ(bild.pixel(p.toPoint()), qRgb(255, 255, 255));
                EXPECT_TRUE(aehnlich(bild.pixel((p + QPointF(6.5, 0)).toPoint()), blau, 10));
            }
        }
        // The frame itself.
        EXPECT_TRUE(farbtonNahe(bild, QPointF(f.center().x(), f.top()), blau));
    }
    // A line's far corners carry no handle.
    const auto linie = neu(AnmerkungsArt::linie, {{20, 20}, {120, 80}});
    const QImage bild = malen(AnmerkungsMaler({linie}, s, {.ausgewaehlt = linie}), s, zoom);
    // {120, 20} is a corner of the box around the line but not a point of the line, so a handle
    // there would belong to nothing that can be dragged.
    EXPECT_FALSE(getroffen(bild, anmerkungs_maler::zuBildschirm({120, 20}, s, bild.size())));
}

// Text keeps to the page's axes: on a page shown turned a quarter turn it
// runs downwards from its anchor.
TEST(AnmerkungsMaler, TextDrehtSichMitDerSeite) {
    const auto a = neu(AnmerkungsArt::text, {{40, 120}}, {.art = AnmerkungsArt::linie, .text = "abcdefgh",
                                                             .groesse = 20});
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        const AngezeigteSeite s = seite(q);
        const QImage bild = malen(AnmerkungsMaler({a}, s), s, 1);
        const QRect r = tintenRahmen(bild);
        const QPointF anker = anmerkungs_maler::zuBildschirm({40, 120}, s, bild.size());
        ASSERT_FALSE(r.isEmpty());
        // Eight letters on one line are far longer than high, so the longer side of the ink tells
        // which way the text runs.
        if (q % 2 == 0)
            EXPECT_GT(r.width(), 3 * r.height());
        else
            EXPECT_GT(r.height(), 3 * r.width());
        // The text lies on the side its anchor's turn gives.
        const QPointF m = QRectF(r).center() - anker;
        // Upright text lies right of and below its anchor, the direction (1, 1) with y downwards.
        // A quarter turn maps this to (-1, 1), left and below, and a half turn to (-1, -1). Only
        // the signs are compared, so font widths don't matter.
        const QPointF richtung = QTransform().rotate(90.0 * q).map(QPointF(1, 1));
        EXPECT_GT(m.x() * richtung.x(), 0);
        EXPECT_GT(m.y() * richtung.y(), 0);
    }
}

// An image shows a grey placeholder until the shared cache has decoded it,
// then the picture, turned with its annotation's rotation.
TEST(AnmerkungsMaler, BildNachDemDekodieren) {
    QByteArray pixel;
    // Red on top, blue at the bottom.
    for (int i = 0; i < 2; ++i)
        pixel.append("\xFF\x00\x00\xFF", 4);
    // The length is passed along because these bytes contain zeros, at which a plain C string
    // would end.
    for (int i = 0; i < 2; ++i)
        pixel.append("\x00\x00\xFF\xFF", 4);
    const BildDatenPtr daten = BildDaten::neu(pixel, 2, 2);
    const AngezeigteSeite s = seite(0);
    const auto aufrecht = neu(AnmerkungsArt::bild, {{20, 20}, {120, 120}}, {.art = AnmerkungsArt::linie,
                                                                              .bild = daten});
    // Both annotations hold the same image data, so waiting for one decode is enough for both. Two
    // quarter turns put blue on top.
    const auto gedreht = neu(AnmerkungsArt::bild, {{130, 20}, {190, 120}},
                             {.art = AnmerkungsArt::linie, .drehung = 2, .bild = daten});
    const AnmerkungsMaler maler({aufrecht, gedreht}, s);
    // This has to come before the wait below, as the placeholder can be seen only while the cache
    // has no picture. The pixel read, (70, 90), is the middle of the upright image.
    const QImage vorher = malen(maler, s, 1);
    EXPECT_TRUE(aehnlich(vorher.pixel(70, 90), qRgb(221, 221, 221), 3));

    // Each finished decode notifies; wait for this one.
    ASSERT_TRUE(test::warteBis([&] { return !BildSpeicher::instanz().bild(daten).isNull(); }));
    // The same painter paints again; what has changed is the cache it asks. The images cover rows
    // 40 to 140 with the seam at row 90, so rows 50 and 130 are far from where smoothing could mix
    // the colours.
    const QImage nachher = malen(maler, s, 1);
    EXPECT_TRUE(aehnlich(nachher.pixel(70, 50), qRgb(255, 0, 0), 30));
    EXPECT_TRUE(aehnlich(nachher.pixel(70, 130), qRgb(0, 0, 255), 30));
    EXPECT_TRUE(aehnlich(nachher.pixel(160, 50), qRgb(0, 0, 255), 30));
    EXPECT_TRUE(aehnlich(nachher.pixel(160, 130), qRgb(255, 0, 0), 30));
}

TEST(AnmerkungsMaler, EntwurfUndRahmen) {
    const AngezeigteSeite s = seite(0);
    const auto flaeche = neu(AnmerkungsArt::flaeche, {{20, 20}, {120, 20}, {70, 80}});
    // The same area is painted once as a finished annotation and once as a draft, so whatever
    // differs comes from the draft's marks.
    const QImage fertig = malen(AnmerkungsMaler({flaeche}, s), s, 2);
    const QImage entwurf = malen(AnmerkungsMaler({}, s, {.entwurf = flaeche}), s, 2);
    // The ring around the first vertex, outside the polygon.
    const QPointF ecke = anmerkungs_maler::zuBildschirm({20, 20}, s, entwurf.size());
    // The vertex is at pixel (40, 280) and the probe 5 + 2 = 7 pixels to its left. The finished
    // area's stroke, 4 pixels wide, doesn't reach that far.
    const QPointF aussen = ecke + QPointF(-(5 + 4 / 2.0), 0);
    EXPECT_TRUE(getroffen(entwurf, aussen));
    EXPECT_FALSE(getroffen(fertig, aussen));
    // Two points: no fill yet.
    const auto zwei = neu(AnmerkungsArt::flaeche, {{20, 20}, {120, 20}});
    const QImage linie = malen(AnmerkungsMaler({zwei}, s), s, 2);
    // {70, 40} would be inside the triangle but is 20 points above the line between the two
    // points.
    EXPECT_FALSE(getroffen(linie, anmerkungs_maler::zuBildschirm({70, 40}, s, linie.size())));

    // Further selections, object frames and a field draft, each in blue.
    const auto weitere = neu(AnmerkungsArt::rechteck, {{20, 20}, {60, 60}});
    // The list of annotations is empty, so the further selection must produce a frame alone; its
    // blank centre is checked below.
    const QImage rahmen = malen(AnmerkungsMaler({}, s, {.feldEntwurf = PdfRechteck{100, 100, 180, 140},
                                                        .objektRahmen = {PdfRechteck{100, 20, 180, 60}},
                                                        .weitere = {weitere}}),
                                s, 1);
    const QRgb blau = AnmerkungsMaler::auswahlFarbe;
    const QRectF w = aufBildschirm(weitere->umriss().erweitert(3), s, rahmen.size());
    EXPECT_TRUE(farbtonNahe(rahmen, QPointF(w.center().x(), w.top()), blau));
    EXPECT_FALSE(getroffen(rahmen, w.center()));
    // Row 120 is page y 40, inside the object frame, and row 40 is page y 120, inside the field
    // draft. The two fills differ in strength, so swapped colours would fail.
    EXPECT_TRUE(aehnlich(rahmen.pixel(140, 120), qRgb(0xE0, 0xF3, 0xF9), 3)) << "object frame fill";
    EXPECT_TRUE(aehnlich(rahmen.pixel(140, 40), qRgb(0xD1, 0xEC, 0xF6), 3)) << "field draft fill";
}

TEST(AnmerkungsMaler, NeuMalenNachIdentitaet) {
    const AngezeigteSeite s = seite(0);
    const auto a = neu(AnmerkungsArt::linie, {{20, 20}, {120, 80}});
    const AnmerkungsMaler alt({a}, s, {.feldEntwurf = PdfRechteck{1, 2, 3, 4}});
    // The draft rectangle is built anew with equal numbers and needs no repaint, so it is compared
    // by value, while the annotation is the same object.
    EXPECT_FALSE(AnmerkungsMaler({a}, s, {.feldEntwurf = PdfRechteck{1, 2, 3, 4}}).shouldRepaint(alt));
    // A copy without changes has equal content but is another object, and that alone asks for a
    // repaint. Annotations must therefore be handed on by the same pointer to avoid painting
    // again.
    EXPECT_TRUE(AnmerkungsMaler({a->kopie({})}, s, {.feldEntwurf = PdfRechteck{1, 2, 3, 4}}).shouldRepaint(alt));
    // Each of the remaining cases changes one thing against `alt`: the draft is gone, the page is
    // turned, or the annotation is selected.
    EXPECT_TRUE(AnmerkungsMaler({a}, s).shouldRepaint(alt));
    EXPECT_TRUE(AnmerkungsMaler({a}, seite(1), {.feldEntwurf = PdfRechteck{1, 2, 3, 4}}).shouldRepaint(alt));
    EXPECT_TRUE(AnmerkungsMaler({a}, s, {.ausgewaehlt = a, .feldEntwurf = PdfRechteck{1, 2, 3, 4}})
                    .shouldRepaint(alt));
}
