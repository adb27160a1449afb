#pragma once
// A scanned page for the tests of straightening: rows of text-like bars
// turned by an angle, as a picture and as the JPEG a scanner writes.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <optional>

namespace velmor::test {

// Bars turned by `grad` clockwise on screen (lines that descend to the
// right for a positive angle); no angle gives white paper.
inline QImage schraegeSeite(int breite, int hoehe, std::optional<double> grad) {
    QImage bild(breite, hoehe, QImage::Format_ARGB32);
    bild.fill(Qt::white);
    if (!grad)
        return bild;
    QPainter maler(&bild);
    maler.setRenderHint(QPainter::Antialiasing);
    maler.translate(breite / 2.0, hoehe / 2.0);
    maler.rotate(*grad);
    maler.translate(-breite / 2.0, -hoehe / 2.0);
    const int zeile = std::max(6, hoehe / 60);
    for (int y = hoehe / 8; y < hoehe * 7 / 8; y += zeile * 2)
        for (int x = breite / 8; x < breite * 7 / 8; x += breite / 12)
            maler.fillRect(QRectF(x, y, breite / 14.0, zeile * 0.7), Qt::black);
    maler.end();
    return bild;
}

inline QByteArray scanJpeg(int breite, int hoehe, std::optional<double> grad) {
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    schraegeSeite(breite, hoehe, grad).convertToFormat(QImage::Format_RGB32).save(&puffer, "JPEG", 90);
    return jpeg;
}

}  // namespace velmor::test
