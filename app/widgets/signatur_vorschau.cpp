/*
 * Draws a signature stamp into a widget, taking its boxes and text lines from the layout that
 * signatur_stil computes in points. setzen stores new values and decodes the picture once, so that
 * paintEvent only lays out, scales and draws. One factor, the widget's width over breitePt, turns
 * points into pixels for the frame, the graphic and the text.
 */
#include "widgets/signatur_vorschau.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmor {

namespace {

const QColor tinte = QColor::fromRgba(0xFF12304A);

}  // namespace

SignaturVorschau::SignaturVorschau(VorschauDaten daten, QWidget* eltern) : QWidget(eltern) {
    setObjectName(QStringLiteral("signatur_vorschau"));
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
    setzen(std::move(daten));
}

void SignaturVorschau::setzen(VorschauDaten daten) {
    _daten = std::move(daten);
    const SignaturStil& s = _daten.stil;
    std::optional<QByteArray> bytes;
    // A signature whose png gives no image leaves _bild null, and paintEvent then draws its
    // strokes instead.
    if (s.grafik == SignaturGrafik::unterschrift && s.unterschrift)
        bytes = s.unterschrift->png;
    else if (s.grafik == SignaturGrafik::bild)
        bytes = s.bildDatei;
    _bild = bytes ? QImage::fromData(*bytes) : QImage();
    update();
}

SignaturAufbau SignaturVorschau::aufbau() const {
    return signatur_stil::signaturAufbau(_daten.stil, _daten.aussteller,
                                         signatur_stil::grafikVerhaeltnis(_daten.stil), _daten.grund, _daten.name,
                                         _daten.ort, breitePt, hoehePt, _daten.zeit);
}

// Keeps the stamp's proportions: a width of 400 gives 400 * 60 / 200 = 120.
int SignaturVorschau::heightForWidth(int breite) const { return int(std::lround(breite * hoehePt / breitePt)); }

QSize SignaturVorschau::sizeHint() const { return {400, heightForWidth(400)}; }

void SignaturVorschau::paintEvent(QPaintEvent*) {
    const double s = width() / breitePt;
    const QRectF kasten(0, 0, width(), hoehePt * s);
    QPainter maler(this);
    maler.setRenderHint(QPainter::Antialiasing);
    maler.fillRect(kasten, Qt::white);
    maler.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
    // Inset by half a pixel, so the pen of one pixel lies inside the box and is not cut at the
    // widget's edge.
    maler.drawRect(kasten.adjusted(0.5, 0.5, -0.5, -0.5));

    const SignaturAufbau a = aufbau();
    const SignaturStil& stil = _daten.stil;
    if (const auto& g = a.grafik) {
        // The layout counts y upwards from the lower edge, the painter downwards: a box at y 10
        // and 20 high starts 60 - 10 - 20 = 30 points below the top.
        const QRectF ziel(g->x * s, (hoehePt - g->y - g->h) * s, g->w * s, g->h * s);
        if (!_bild.isNull()) {
            maler.drawImage(ziel, _bild);
        } else if (stil.grafik == SignaturGrafik::unterschrift && stil.unterschrift) {
            QPen stift(tinte, g->h / 40 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            maler.setPen(stift);
            // Stroke points are fractions of the target box: an x of 0.5 lands in its middle.
            for (const QList<PdfPunkt>& strich : stil.unterschrift->striche) {
                QPolygonF linie;
                for (const PdfPunkt& p : strich)
                    linie << QPointF(ziel.left() + p.x * ziel.width(), ziel.top() + p.y * ziel.height());
                // A polyline needs two points to show anything; a mere dot is drawn as a point.
                if (linie.size() == 1)
                    maler.drawPoint(linie[0]);
                else
                    maler.drawPolyline(linie);
            }
        }
    }
    // Text at fractional sizes: set at 100 pixels and scaled down, so a
    // stamp line is never rounded to a whole pixel size.
    maler.setPen(tinte);
    QFont schrift;
    schrift.setFamilies({QStringLiteral("Arial"), QStringLiteral("Helvetica"), QStringLiteral("Roboto")});
    schrift.setPixelSize(100);
    for (const StempelZeile& z : a.zeilen) {
        schrift.setWeight(z.fett ? QFont::Bold : QFont::Normal);
        maler.save();
        maler.setFont(schrift);
        maler.translate(z.x * s, (hoehePt - z.y) * s);
        // A line of 9 points at 2 pixels per point scales by 9 * 2 / 100 = 0.18, so the font of
        // 100 pixels comes out at 18.
        const double k = z.groesse * s / 100;
        maler.scale(k, k);
        maler.drawText(QPointF(0, 0), z.text);
        maler.restore();
    }
}

}  // namespace velmor
