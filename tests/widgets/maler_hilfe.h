#pragma once
// Painting into images for the painter tests, and what to look for in them.

#include "widgets/anmerkungs_maler.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmor::test {

// Not white: some channel at least `schwelle` away from 255.
inline bool tinte(QRgb p, int schwelle = 24) {
    return 255 - qRed(p) >= schwelle || 255 - qGreen(p) >= schwelle || 255 - qBlue(p) >= schwelle;
}

inline QSize gemalteGroesse(const AngezeigteSeite& s, double zoom) {
    return QSize(int(std::lround(s.breite * zoom)), int(std::lround(s.hoehe * zoom)));
}

// The painter's picture on a white page `zoom` pixels per point.
template <typename Maler>
QImage malen(const Maler& maler, const AngezeigteSeite& s, double zoom, const QColor& grund = Qt::white) {
    QImage bild(gemalteGroesse(s, zoom), QImage::Format_ARGB32_Premultiplied);
    bild.fill(grund);
    QPainter p(&bild);
    maler.paint(p, QSizeF(bild.size()));
    return bild;
}

// Ink in the 3 × 3 pixels around the position.
inline bool getroffen(const QImage& bild, const QPointF& wo, int schwelle = 24) {
    const int x0 = int(std::floor(wo.x())), y0 = int(std::floor(wo.y()));
    for (int y = y0 - 1; y <= y0 + 1; ++y)
        for (int x = x0 - 1; x <= x0 + 1; ++x)
            if (bild.valid(x, y) && tinte(bild.pixel(x, y), schwelle))
                return true;
    return false;
}

// Ink pixels inside (`innen` true) or outside the rectangle.
inline int tinteZaehlen(const QImage& bild, const QRectF& r, bool innen) {
    int n = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            if (r.contains(x + 0.5, y + 0.5) == innen && tinte(bild.pixel(x, y)))
                ++n;
    return n;
}

// The bounding box of the ink pixels; empty without ink.
inline QRect tintenRahmen(const QImage& bild, int schwelle = 24) {
    QRect r;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            if (tinte(bild.pixel(x, y), schwelle))
                r |= QRect(x, y, 1, 1);
    return r;
}

inline bool aehnlich(QRgb a, QRgb b, int toleranz = 6) {
    return std::abs(qRed(a) - qRed(b)) <= toleranz && std::abs(qGreen(a) - qGreen(b)) <= toleranz &&
           std::abs(qBlue(a) - qBlue(b)) <= toleranz;
}

// Some pixel of the 3 × 3 around the position has the colour: for thin
// lines, whose pixels depend on rounding.
inline bool farbeNahe(const QImage& bild, const QPointF& wo, QRgb farbe, int toleranz = 6) {
    const int x0 = int(std::floor(wo.x())), y0 = int(std::floor(wo.y()));
    for (int y = y0 - 1; y <= y0 + 1; ++y)
        for (int x = x0 - 1; x <= x0 + 1; ++x)
            if (bild.valid(x, y) && aehnlich(bild.pixel(x, y), farbe, toleranz))
                return true;
    return false;
}

// Some pixel of the 3 × 3 around the position shows the colour laid over
// white with at least half its strength (the edge pixels of thin lines).
inline bool farbtonNahe(const QImage& bild, const QPointF& wo, QRgb farbe) {
    const int kanal[3] = {qRed(farbe), qGreen(farbe), qBlue(farbe)};
    const int staerkster = int(std::max_element(kanal, kanal + 3, [](int a, int b) { return a > b; }) - kanal);
    const int x0 = int(std::floor(wo.x())), y0 = int(std::floor(wo.y()));
    for (int y = y0 - 1; y <= y0 + 1; ++y)
        for (int x = x0 - 1; x <= x0 + 1; ++x) {
            if (!bild.valid(x, y))
                continue;
            const QRgb p = bild.pixel(x, y);
            const int wert[3] = {qRed(p), qGreen(p), qBlue(p)};
            const double a = (255.0 - wert[staerkster]) / std::max(1, 255 - kanal[staerkster]);
            if (a < 0.5)
                continue;
            bool passt = true;
            for (int k = 0; k < 3; ++k)
                passt = passt && std::abs(255 - a * (255 - kanal[k]) - wert[k]) <= 20;
            if (passt)
                return true;
        }
    return false;
}

}  // namespace velmor::test
