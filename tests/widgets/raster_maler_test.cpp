// Grid, rulers, guides, the ruler bands and the checkerboard.

#include "widgets/raster_maler.h"
#include "widgets/maler_hilfe.h"

#include "gemeinsam/testhilfe.h"

#include <QPicture>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::test;

namespace {

const AngezeigteSeite a4{595.28, 841.89, 0};

// A painted A4 page `breite` pixels wide.
QImage rasterBild(int breite) {
    const double zoom = breite / a4.breite;
    return malen(RasterMaler(a4), a4, zoom);
}

struct Griffe {
    QList<QList<Hilfslinie>> gemeldet;
    LinealGriffe widget;

    explicit Griffe(QList<Hilfslinie> linien)
        : widget(a4, std::move(linien), [this](const QList<Hilfslinie>& l) { gemeldet << l; }) {
        // 2 pixels per millimetre.
        widget.resize(420, 594);
        widget.show();
    }
};

}  // namespace

TEST(RasterMaler, GitterStrichmarkenUndZahlen) {
    EXPECT_NEAR(RasterMaler::pixelProMm(a4, 595), 2.83, 0.01);

    // p ≈ 2.83: a grid line every 10 mm, ticks every 5 mm, numbers every cm.
    const QImage gross = rasterBild(595);
    const double p = RasterMaler::pixelProMm(a4, 595);
    EXPECT_TRUE(getroffen(gross, {10 * p, 300}, 8));
    EXPECT_FALSE(getroffen(gross, {15 * p, 300}, 4));
    EXPECT_TRUE(getroffen(gross, {15 * p, 13}, 60)) << "5 mm tick";
    EXPECT_FALSE(getroffen(gross, {16 * p, 13}, 60)) << "no millimetre ticks";
    EXPECT_FALSE(tintenRahmen(gross.copy(int(10 * p) + 2, 0, 6, 9), 60).isEmpty()) << "the number 1";

    // p ≈ 0.48: grid every 10 mm, ticks every 10 mm, numbers only every 5 cm.
    const QImage klein = rasterBild(100);
    const double q = RasterMaler::pixelProMm(a4, 100);
    EXPECT_TRUE(getroffen(klein, {50 * q, 12}, 60));
    EXPECT_TRUE(getroffen(klein, {40 * q, 100}, 4)) << "10 mm grid";
    EXPECT_TRUE(tintenRahmen(klein.copy(int(30 * q) + 2, 0, 6, 7), 60).isEmpty()) << "no number at 3 cm";
    EXPECT_FALSE(tintenRahmen(klein.copy(int(50 * q) + 2, 0, 6, 9), 60).isEmpty()) << "5 at 5 cm";

    // p < 0.4: every 50 mm; beyond the left band no line until 50 mm.
    const QImage winzig = rasterBild(50);
    const double r = RasterMaler::pixelProMm(a4, 50);
    for (int x = 17; x < int(100 * r) - 1; ++x)
        EXPECT_FALSE(tinte(winzig.pixel(x, 50), 4)) << x;
    EXPECT_TRUE(getroffen(winzig, {100 * r, 50}, 4));

    EXPECT_TRUE(tintenRahmen(malen(RasterMaler({0, 0, 0}), a4, 1), 1).isEmpty());
}

// A 200-inch page painted 1000 pixels wide puts the 5 cm numbers 10 pixels
// apart: "15" would run into "10", so it is left out and "20" stands free.
TEST(RasterMaler, ZahlenLaufenNichtIneinander) {
    const AngezeigteSeite riesig{14400, 14400, 0};
    const QImage bild = malen(RasterMaler(riesig), riesig, 1000 / riesig.breite);
    const double p = RasterMaler::pixelProMm(riesig, 1000);
    EXPECT_FALSE(tintenRahmen(bild.copy(int(100 * p) + 2, 0, 6, 7), 60).isEmpty()) << "10";
    EXPECT_TRUE(tintenRahmen(bild.copy(int(150 * p) + 4, 0, int(50 * p) - 3, 7), 60).isEmpty()) << "no 15";
    EXPECT_FALSE(tintenRahmen(bild.copy(int(200 * p) + 2, 0, 6, 7), 60).isEmpty()) << "20";
}

TEST(HilfslinienMaler, LinienUndGezogeneLinie) {
    const QImage bild = malen(HilfslinienMaler(a4, {{50, true}, {30, false}}, Hilfslinie{100, true}), a4,
                              420 / a4.breite);
    EXPECT_TRUE(farbeNahe(bild, {200, 100}, 0xFF00A0E0));
    EXPECT_TRUE(farbeNahe(bild, {60, 300}, 0xFF00A0E0));
    EXPECT_TRUE(farbeNahe(bild, {200, 200}, 0xFFE91E63));
    EXPECT_FALSE(tinte(bild.pixel(200, 150)));
    const HilfslinienMaler alt(a4, {{50, true}});
    EXPECT_FALSE(HilfslinienMaler(a4, {{50, true}}).shouldRepaint(alt));
    EXPECT_TRUE(HilfslinienMaler(a4, {{50, true}}, Hilfslinie{1, false}).shouldRepaint(alt));
}

// A drag from the top band 100 pixels down at 2 pixels per millimetre
// makes a horizontal guide at 50.0 mm.
TEST(LinealGriffe, NeueLinieAusDemOberenBand) {
    Griffe g({});
    QWidget* oben = element(&g.widget, QStringLiteral("lineal_oben"));
    ASSERT_TRUE(oben);
    EXPECT_EQ(oben->cursor().shape(), Qt::CrossCursor);
    QTest::mousePress(oben, Qt::LeftButton, {}, QPoint(50, 8));
    QTest::mouseMove(oben, QPoint(50, 60));
    ASSERT_TRUE(g.widget.gezogen());
    EXPECT_NEAR(g.widget.gezogen()->mm, 30, 1e-3);
    EXPECT_TRUE(g.widget.gezogen()->waagrecht);
    QTest::mouseMove(oben, QPoint(50, 100));
    QTest::mouseRelease(oben, Qt::LeftButton, {}, QPoint(50, 100));
    ASSERT_EQ(g.gemeldet.size(), 1);
    ASSERT_EQ(g.gemeldet[0].size(), 1);
    EXPECT_EQ(g.gemeldet[0][0].mm, 50.0);
    EXPECT_TRUE(g.gemeldet[0][0].waagrecht);
    EXPECT_FALSE(g.widget.gezogen());

    // Left band: a vertical guide; released inside the band: nothing new.
    QWidget* links = element(&g.widget, QStringLiteral("lineal_links"));
    QTest::mousePress(links, Qt::LeftButton, {}, QPoint(8, 300));
    QTest::mouseRelease(links, Qt::LeftButton, {}, QPoint(12, 300));
    ASSERT_EQ(g.gemeldet.size(), 2);
    EXPECT_EQ(g.gemeldet[1], (QList<Hilfslinie>{{50, true}}));
}

// A guide's mark dragged back into its band goes; the nearest mark within
// 8 pixels is the one picked up.
TEST(LinealGriffe, VerschiebenUndEntfernen) {
    Griffe g({{30, false}, {34, false}, {20, true}});
    QWidget* oben = element(&g.widget, QStringLiteral("lineal_oben"));
    QTest::mousePress(oben, Qt::LeftButton, {}, QPoint(66, 8));  // 33 mm: nearer to 34
    QTest::mouseMove(oben, QPoint(200, 300));
    QTest::mouseRelease(oben, Qt::LeftButton, {}, QPoint(200, 300));
    ASSERT_EQ(g.gemeldet.size(), 1);
    EXPECT_EQ(g.gemeldet[0], (QList<Hilfslinie>{{30, false}, {20, true}, {100, false}}));

    g.widget.setzeLinien(g.gemeldet[0]);
    QTest::mousePress(oben, Qt::LeftButton, {}, QPoint(61, 4));
    QTest::mouseMove(oben, QPoint(10, 4));
    QTest::mouseRelease(oben, Qt::LeftButton, {}, QPoint(10, 4));
    EXPECT_EQ(g.gemeldet.last(), (QList<Hilfslinie>{{20, true}, {100, false}}));

    // Beyond the page's far edge it goes too; a cancelled drag reports
    // nothing.
    g.widget.setzeLinien(g.gemeldet.last());
    g.widget.start(false, {4, 40});
    g.widget.ziehen({4, 700});
    g.widget.ende();
    EXPECT_EQ(g.gemeldet.last(), (QList<Hilfslinie>{{100, false}}));
    const qsizetype vorher = g.gemeldet.size();
    QWidget* links = element(&g.widget, QStringLiteral("lineal_links"));
    QTest::mousePress(links, Qt::LeftButton, {}, QPoint(8, 200));
    QTest::keyClick(links, Qt::Key_Escape);
    QTest::mouseRelease(links, Qt::LeftButton, {}, QPoint(100, 200));
    EXPECT_EQ(g.gemeldet.size(), vorher);
}

TEST(LinealGriffe, GerundetUndNurInDenBaendernEmpfindlich) {
    Griffe g({});
    g.widget.start(true, {100, 5});
    g.widget.ziehen({100, 66.66666});
    g.widget.ende();
    ASSERT_EQ(g.gemeldet.size(), 1);
    EXPECT_EQ(g.gemeldet[0], (QList<Hilfslinie>{{33.3, true}}));
    // Between drags the page below the bands gets the pointer.
    EXPECT_TRUE(g.widget.mask().contains(QPoint(5, 300)));
    EXPECT_TRUE(g.widget.mask().contains(QPoint(300, 5)));
    EXPECT_FALSE(g.widget.mask().contains(QPoint(200, 200)));
}

TEST(Transparenzgitter, VierPixelFelder) {
    QImage bild(40, 40, QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::red);
    QPainter p(&bild);
    raster_maler::transparenzgitterMalen(p, QRectF(3, 5, 30, 30), a4);
    p.end();
    const QRgb grau = qRgb(0xCC, 0xCC, 0xCC), weiss = qRgb(255, 255, 255);
    EXPECT_EQ(bild.pixel(3, 5), grau);
    EXPECT_EQ(bild.pixel(6, 8), grau);
    EXPECT_EQ(bild.pixel(7, 5), weiss);
    EXPECT_EQ(bild.pixel(3, 9), weiss);
    EXPECT_EQ(bild.pixel(7, 9), grau);
    EXPECT_EQ(bild.pixel(11, 5), grau);
    EXPECT_EQ(bild.pixel(2, 5), qRgb(255, 0, 0));
    EXPECT_EQ(bild.pixel(33, 20), qRgb(255, 0, 0));
}

// A page of a hostile size (10^8 points) is painted millions of pixels
// wide: only the lines and ticks inside the clip are drawn, and the view
// shows the same grid there as an ordinary paint would.
TEST(RasterMaler, RiesigeSeiteMaltNurImSichtbarenBereich) {
    const AngezeigteSeite riesig{1e8, 1e8, 0};
    const QSizeF gemalt(16e6, 16e6);
    QPicture bild;
    {
        QPainter m(&bild);
        m.setClipRect(QRectF(0, 0, 800, 600));
        RasterMaler(riesig).paint(m, gemalt);
    }
    // A few hundred lines and ticks, not millions.
    EXPECT_LT(bild.size(), 200'000u);

    // Inside the clip the picture is the grid of the whole page.
    QImage ganz(800, 600, QImage::Format_ARGB32_Premultiplied);
    ganz.fill(Qt::white);
    {
        QPainter m(&ganz);
        m.setClipRect(QRectF(0, 0, 800, 600));
        RasterMaler(riesig).paint(m, gemalt);
    }
    const double p = RasterMaler::pixelProMm(riesig, gemalt.width());
    EXPECT_TRUE(getroffen(ganz, {10 * p * 20, 300}, 4)) << "a grid line in view";
    EXPECT_TRUE(getroffen(ganz, {50 * p, 13}, 60)) << "a tick on the top band";
}
