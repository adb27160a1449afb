// The line icons: drawn at the size and screen scale asked for, in the
// icon's colour, faded when disabled.

#include "widgets/symbole.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The strongest alpha of the image (where strokes overlap, faded ones add
// up), and whether every strongly drawn pixel has the icon's colour.
struct Befund {
    int alpha = 0;
    bool farbeStimmt = true;
};

Befund pruefen(const QPixmap& pm, QColor farbe) {
    Befund b;
    const QImage bild = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x) {
            const QRgb p = bild.pixel(x, y);
            b.alpha = std::max(b.alpha, qAlpha(p));
            if (qAlpha(p) > 200 && (std::abs(qRed(p) - farbe.red()) > 8 || std::abs(qGreen(p) - farbe.green()) > 8 ||
                                    std::abs(qBlue(p) - farbe.blue()) > 8))
                b.farbeStimmt = false;
        }
    return b;
}

TEST(Symbole, GroesseSkalaFarbeUndBlasseForm) {
    const QColor farbe(0x20, 0x60, 0xC0);
    const QIcon icon = symbole::icon(Symbol::speichern, farbe);
    struct Fall {
        int groesse;
        qreal skala;
    };
    for (const Fall& f : {Fall{16, 1.0}, Fall{24, 2.0}, Fall{37, 1.5}}) {
        const QPixmap normal = icon.pixmap(QSize(f.groesse, f.groesse), f.skala);
        const int pixel = int(std::lround(f.groesse * f.skala));
        EXPECT_EQ(normal.size(), QSize(pixel, pixel)) << f.groesse << " " << f.skala;
        EXPECT_DOUBLE_EQ(normal.devicePixelRatio(), f.skala);
        const Befund n = pruefen(normal, farbe);
        EXPECT_GT(n.alpha, 200) << f.groesse;
        EXPECT_TRUE(n.farbeStimmt) << f.groesse;

        const Befund blass = pruefen(icon.pixmap(QSize(f.groesse, f.groesse), f.skala, QIcon::Disabled), farbe);
        EXPECT_GT(blass.alpha, 0);
        EXPECT_LT(blass.alpha, 180) << f.groesse;
    }
    // Asked again, the same icon comes from what was drawn.
    EXPECT_EQ(symbole::icon(Symbol::speichern, farbe).pixmap(QSize(16, 16), 1.0).cacheKey(),
              icon.pixmap(QSize(16, 16), 1.0).cacheKey());
}

}  // namespace
