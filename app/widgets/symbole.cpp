/*
 * Draws the program's line icons from vector commands on a 24 by 24 grid and wraps them as QIcon.
 * icon() looks up a shared icon by symbol and colour and creates it on the first request, through
 * gitterIcon(), which puts a drawing function into an icon engine. The engine scales the grid to
 * the requested size, calls the function and keeps the resulting pixmap for the next request. The
 * drawing code therefore knows neither pixel sizes nor icon modes: it gets a prepared painter and
 * a colour that is already faded for disabled icons.
 */
#include "widgets/symbole.h"

#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QIconEngine>
#include <QPair>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace velmor::symbole {

namespace {

// Draws the symbol on a 24 by 24 grid.
void zeichnen(QPainter& p, Symbol s, const QColor& farbe) {
    // The width is in grid units and grows with the icon: 1.8 becomes 3.6 pixels at a size of 48.
    // Cases below may change pen, brush, font or transform without resetting them, because
    // GitterMotor::paint saves and restores the painter around the call.
    QPen stift(farbe, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stift);
    p.setBrush(Qt::NoBrush);
    // A sheet of paper with its top right corner cut off by `ecke` and the fold drawn inside the
    // cut. For (5, 2.5, 14, 19, 4.5) the top edge ends at x 14.5, the slant reaches (19, 7) and
    // the fold's inner corner is (14.5, 7).
    auto seite = [&](qreal x, qreal y, qreal b, qreal h, qreal ecke) {
        QPainterPath pfad;
        pfad.moveTo(x, y);
        pfad.lineTo(x + b - ecke, y);
        pfad.lineTo(x + b, y + ecke);
        pfad.lineTo(x + b, y + h);
        pfad.lineTo(x, y + h);
        pfad.closeSubpath();
        p.drawPath(pfad);
        p.drawPolyline(QPolygonF({QPointF(x + b - ecke, y), QPointF(x + b - ecke, y + ecke), QPointF(x + b, y + ecke)}));
    };
    // There is no default branch: a symbol without a case would leave the icon blank.
    switch (s) {
    case Symbol::pdfDatei: {
        seite(5, 2.5, 14, 19, 4.5);
        QColor band = farbe;
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawRoundedRect(QRectF(2.5, 12, 13, 6.5), 1.5, 1.5);
        QFont f = p.font();
        // The pixel size counts in grid units too, so the label scales with the icon; at 48 pixels
        // it is drawn 10 pixels high. The white is fixed and does not follow `farbe`, which fills
        // the band behind it.
        f.setPixelSize(5);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0xFF, 0xFF, 0xFF));
        p.drawText(QRectF(2.5, 12, 13, 6.5), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case Symbol::oeffnen: {
        QPainterPath pfad;
        pfad.moveTo(3, 19);
        pfad.lineTo(3, 6);
        pfad.lineTo(9, 6);
        pfad.lineTo(11, 8);
        pfad.lineTo(19, 8);
        pfad.lineTo(19, 11);
        p.drawPath(pfad);
        QPainterPath vorne;
        vorne.moveTo(3, 19);
        vorne.lineTo(6.5, 11);
        vorne.lineTo(22, 11);
        vorne.lineTo(18.5, 19);
        vorne.closeSubpath();
        p.drawPath(vorne);
        break;
    }
    case Symbol::scannen:
        p.drawRoundedRect(QRectF(3, 11, 18, 8), 2, 2);
        p.drawLine(QPointF(5, 7.5), QPointF(19, 4));
        p.drawLine(QPointF(6, 15), QPointF(14, 15));
        // With the round cap a point becomes a dot as wide as the pen.
        p.drawPoint(QPointF(18, 15));
        break;
    case Symbol::zusammenfuehren:
        seite(3, 3, 10, 13, 3);
        seite(11, 8, 10, 13, 3);
        break;
    case Symbol::bilder: {
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        QPainterPath berg;
        berg.moveTo(4, 18);
        berg.lineTo(9.5, 11.5);
        berg.lineTo(13, 15.5);
        berg.lineTo(15.5, 13);
        berg.lineTo(20, 18);
        p.drawPath(berg);
        p.drawEllipse(QPointF(15.5, 8.5), 1.6, 1.6);
        break;
    }
    case Symbol::text:
        seite(5, 2.5, 14, 19, 4.5);
        // The last line, at 16.5, stops at x 13 instead of 15.5, like the end of a paragraph.
        for (qreal y : {9.5, 13.0, 16.5})
            p.drawLine(QPointF(8.5, y), QPointF(y > 16 ? 13 : 15.5, y));
        break;
    case Symbol::stapel: {
        QPainterPath oben;
        oben.moveTo(12, 3.5);
        oben.lineTo(21, 8);
        oben.lineTo(12, 12.5);
        oben.lineTo(3, 8);
        oben.closeSubpath();
        p.drawPath(oben);
        p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(12, 16.5), QPointF(21, 12)}));
        p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(12, 20.5), QPointF(21, 16)}));
        break;
    }
    case Symbol::leer:
        seite(5, 2.5, 14, 19, 4.5);
        p.drawLine(QPointF(12, 10), QPointF(12, 17));
        p.drawLine(QPointF(8.5, 13.5), QPointF(15.5, 13.5));
        break;
    case Symbol::einstellungen: {
        QPainterPath rad;
        const int zaehne = 8;
        // Sixteen steps of 22.5 degrees alternate between radius 9 (tooth) and 7 (gap). Each step
        // draws a straight edge from 0.35 of a step before its centre to 0.35 after it, about 15.8
        // degrees; the line to the next step's first point forms the slanted flank over the
        // remaining 6.8 degrees.
        for (int i = 0; i < zaehne * 2; ++i) {
            const double w0 = (i - 0.35) * std::numbers::pi / zaehne;
            const double w1 = (i + 0.35) * std::numbers::pi / zaehne;
            const double r = i % 2 == 0 ? 9.0 : 7.0;
            const QPointF a(12 + r * std::cos(w0), 12 + r * std::sin(w0));
            const QPointF b(12 + r * std::cos(w1), 12 + r * std::sin(w1));
            if (i == 0)
                rad.moveTo(a);
            else
                rad.lineTo(a);
            rad.lineTo(b);
        }
        rad.closeSubpath();
        p.drawPath(rad);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case Symbol::rechtliches:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.setBrush(farbe);
        p.drawEllipse(QPointF(12, 7.8), 0.6, 0.6);
        break;
    case Symbol::wiederherstellen: {
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // starts at 150 degrees and ends at 450, which is the top, so the gap lies at the upper
        // left, with the arrow head at its lower end.
        p.drawArc(QRectF(4, 4, 16, 16), 150 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({QPointF(3, 5.5), QPointF(4.2, 9.6), QPointF(8.2, 8.4)}));
        p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(15, 14)}));
        break;
    }
    case Symbol::schliessen:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case Symbol::start: {
        QPainterPath haus;
        haus.moveTo(3.5, 11);
        haus.lineTo(12, 3.5);
        haus.lineTo(20.5, 11);
        p.drawPath(haus);
        QPainterPath rumpf;
        rumpf.moveTo(6, 9);
        rumpf.lineTo(6, 20);
        rumpf.lineTo(10, 20);
        rumpf.lineTo(10, 14.5);
        rumpf.lineTo(14, 14.5);
        rumpf.lineTo(14, 20);
        rumpf.lineTo(18, 20);
        rumpf.lineTo(18, 9);
        p.drawPath(rumpf);
        break;
    }
    case Symbol::hinzufuegen:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Symbol::zurueck:
        p.drawLine(QPointF(19, 12), QPointF(5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case Symbol::seitenleiste:
        p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
        p.drawLine(QPointF(9, 4.5), QPointF(9, 19.5));
        for (qreal y : {8.5, 11.5, 14.5})
            p.drawLine(QPointF(5.2, y), QPointF(6.8, y));
        break;
    case Symbol::rueckgaengig:
    case Symbol::wiederholen: {
        if (s == Symbol::wiederholen) {
            // Mirrors the grid, x becoming 24 - x, so both directions share one drawing: the arrow
            // tip at 4.5 lands at 19.5. The translation has to come before the scaling, otherwise
            // the picture would be moved out of the grid.
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        QPainterPath bogen;
        bogen.moveTo(5, 10);
        bogen.lineTo(15, 10);
        bogen.cubicTo(18.5, 10, 20.5, 12.5, 20.5, 15);
        bogen.cubicTo(20.5, 17.5, 18.5, 20, 15, 20);
        bogen.lineTo(10, 20);
        p.drawPath(bogen);
        p.drawPolyline(QPolygonF({QPointF(9, 5.5), QPointF(4.5, 10), QPointF(9, 14.5)}));
        break;
    }
    case Symbol::seitenRaster:
        // Two positions per axis give four squares of 6.5 with a gap of 3 between them and a
        // margin of 4 around them.
        for (qreal x : {4.0, 13.5})
            for (qreal y : {4.0, 13.5})
                p.drawRoundedRect(QRectF(x, y, 6.5, 6.5), 1.2, 1.2);
        break;
    case Symbol::lesen: {
        QPainterPath buch;
        buch.moveTo(12, 6.5);
        buch.cubicTo(9.5, 5, 6, 4.5, 2.5, 5);
        buch.lineTo(2.5, 18.5);
        buch.cubicTo(6, 18, 9.5, 18.5, 12, 20);
        buch.cubicTo(14.5, 18.5, 18, 18, 21.5, 18.5);
        buch.lineTo(21.5, 5);
        buch.cubicTo(18, 4.5, 14.5, 5, 12, 6.5);
        buch.lineTo(12, 20);
        p.drawPath(buch);
        break;
    }
    case Symbol::speichern: {
        QPainterPath huelle;
        huelle.moveTo(4, 4);
        huelle.lineTo(16.5, 4);
        huelle.lineTo(20, 7.5);
        huelle.lineTo(20, 20);
        huelle.lineTo(4, 20);
        huelle.closeSubpath();
        p.drawPath(huelle);
        p.drawRect(QRectF(7.5, 4, 8, 5));
        p.drawRoundedRect(QRectF(7, 13, 10, 7), 1, 1);
        break;
    }
    case Symbol::menue:
        p.setBrush(farbe);
        for (qreal y : {5.5, 12.0, 18.5})
            p.drawEllipse(QPointF(12, y), 1.3, 1.3);
        break;
    case Symbol::linksDrehen:
    case Symbol::rechtsDrehen: {
        if (s == Symbol::rechtsDrehen) {
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        // The negative span runs clockwise, from 120 degrees by 300 to 180, which leaves the gap
        // at the upper left for the arrow head. The clockwise symbol is the mirrored one.
        p.drawArc(QRectF(5, 5, 14, 14), 120 * 16, -300 * 16);
        p.drawPolyline(QPolygonF({QPointF(3.8, 4.5), QPointF(4.9, 9.2), QPointF(9.6, 8.1)}));
        break;
    }
    case Symbol::extrahieren:
        seite(4, 2.5, 12, 16, 4);
        p.drawLine(QPointF(12, 14), QPointF(21, 14));
        p.drawPolyline(QPolygonF({QPointF(17.5, 10.5), QPointF(21, 14), QPointF(17.5, 17.5)}));
        break;
    case Symbol::loeschen: {
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        QPainterPath eimer;
        eimer.moveTo(6, 6.5);
        eimer.lineTo(7, 20.5);
        eimer.lineTo(17, 20.5);
        eimer.lineTo(18, 6.5);
        p.drawPath(eimer);
        p.drawLine(QPointF(10.2, 10), QPointF(10.2, 17));
        p.drawLine(QPointF(13.8, 10), QPointF(13.8, 17));
        break;
    }
    case Symbol::alleMarkieren:
    case Symbol::keineMarkieren:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2.5, 2.5);
        if (s == Symbol::alleMarkieren)
            p.drawPolyline(QPolygonF({QPointF(8, 12.2), QPointF(11, 15.2), QPointF(16.5, 9)}));
        else
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case Symbol::pfeilLinks:
        p.drawPolyline(QPolygonF({QPointF(14.5, 6), QPointF(8.5, 12), QPointF(14.5, 18)}));
        break;
    case Symbol::pfeilRechts:
        p.drawPolyline(QPolygonF({QPointF(9.5, 6), QPointF(15.5, 12), QPointF(9.5, 18)}));
        break;
    case Symbol::verkleinern:
    case Symbol::vergroessern:
        p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        // The handle starts just outside the rim, which crosses the diagonal at about 15.1.
        p.drawLine(QPointF(15.3, 15.3), QPointF(20.5, 20.5));
        p.drawLine(QPointF(7.5, 10.5), QPointF(13.5, 10.5));
        if (s == Symbol::vergroessern)
            p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 13.5));
        break;
    case Symbol::ganzeSeite:
        // Each entry is a corner and the directions pointing inwards from it. For (20, 4, -1, 1)
        // the bracket runs from (20, 8.5) through the corner to (15.5, 4).
        for (const auto& [x, y, dx, dy] : {std::array<qreal, 4>{4, 4, 1, 1}, {20, 4, -1, 1}, {4, 20, 1, -1},
                                           {20, 20, -1, -1}})
            p.drawPolyline(QPolygonF({QPointF(x, y + 4.5 * dy), QPointF(x, y), QPointF(x + 4.5 * dx, y)}));
        p.drawRect(QRectF(8.5, 7.5, 7, 9));
        break;
    case Symbol::lineal:
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        p.drawLine(QPointF(3.5, 8), QPointF(20.5, 8));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 20.5));
        for (qreal t : {12.0, 16.0}) {
            p.drawLine(QPointF(t, 3.5), QPointF(t, 6));
            p.drawLine(QPointF(3.5, t), QPointF(6, t));
        }
        break;
    case Symbol::lupe:
        p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
        for (const auto& [x, y, dx, dy] : {std::array<qreal, 4>{3.5, 3.5, 1, 1}, {20.5, 3.5, -1, 1},
                                           {3.5, 20.5, 1, -1}, {20.5, 20.5, -1, -1}})
            p.drawPolyline(QPolygonF({QPointF(x, y + 4 * dy), QPointF(x, y), QPointF(x + 4 * dx, y)}));
        break;
    case Symbol::layoutEinzeln:
        p.drawRoundedRect(QRectF(7, 3, 10, 8), 1, 1);
        p.drawRoundedRect(QRectF(7, 13, 10, 8), 1, 1);
        break;
    case Symbol::layoutDoppelt:
        p.drawRoundedRect(QRectF(3, 5, 8, 14), 1, 1);
        p.drawRoundedRect(QRectF(13, 5, 8, 14), 1, 1);
        break;
    case Symbol::layoutBuch: {
        QPainterPath buch;
        buch.moveTo(12, 6);
        buch.lineTo(3, 4.5);
        buch.lineTo(3, 18.5);
        buch.lineTo(12, 20);
        buch.lineTo(21, 18.5);
        buch.lineTo(21, 4.5);
        buch.closeSubpath();
        p.drawPath(buch);
        p.drawLine(QPointF(12, 6), QPointF(12, 20));
        break;
    }
    case Symbol::regler:
        // The pairs are row first, then the knob's position on it. The rail stops at the knob's
        // radius on both sides so that it does not show through the unfilled circle: for (6, 15)
        // it leaves out 12.8 to 17.2.
        for (const auto& [y, x] : {std::pair<qreal, qreal>{6, 15}, {12, 8}, {18, 13}}) {
            p.drawLine(QPointF(3.5, y), QPointF(x - 2.2, y));
            p.drawLine(QPointF(x + 2.2, y), QPointF(20.5, y));
            p.drawEllipse(QPointF(x, y), 2.2, 2.2);
        }
        break;
    case Symbol::drucken:
        // Paper tray on top, the printer's body, the sheet coming out.
        p.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(7, 4), QPointF(17, 4), QPointF(17, 9)}));
        p.drawRoundedRect(QRectF(3.5, 9, 17, 8), 1.5, 1.5);
        p.drawRect(QRectF(7, 14, 10, 6.5));
        break;
    case Symbol::neuLaden: {
        // Most of a circle, its open end an arrow head pointing on.
        QPainterPath kreis;
        // arcTo joins the current point to the arc's start with a line; without this move a stroke
        // from the origin would appear. The arc goes anticlockwise from 60 degrees to 360 and ends
        // at (19.5, 12), moving upwards, so both strokes of the head lie below that point.
        kreis.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        kreis.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
        p.drawPath(kreis);
        const QPointF ende = kreis.currentPosition();
        p.drawPolyline(QPolygonF({ende + QPointF(-3.5, 3.5), ende, ende + QPointF(3.5, 3.5)}));
        break;
    }
    case Symbol::aktualisieren:
        p.drawLine(QPointF(12, 3.5), QPointF(12, 14));
        p.drawPolyline(QPolygonF({QPointF(7.5, 9.5), QPointF(12, 14), QPointF(16.5, 9.5)}));
        p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
        break;
    }
}

// Draws an icon when a size of it is first asked for, and keeps what it
// drew. Drawing every size of every mode up front filled megabytes with
// pixmaps nobody showed each time a screen was built.
class GitterMotor final : public QIconEngine {
public:
    GitterMotor(std::function<void(QPainter&, const QColor&)> zeichnen, const QColor& farbe)
        : _zeichnen(std::move(zeichnen)), _farbe(farbe) {}

    // Fits the grid as a centred square into the rectangle: 30 by 20 gives a side of 20, a shift
    // of 5 to the right and a scale of 20/24. An empty rectangle draws nothing. The on/off state
    // makes no difference, and this path draws directly without using the stored pixmaps.
    void paint(QPainter* maler, const QRect& rechteck, QIcon::Mode modus, QIcon::State) override {
        const int seite = std::min(rechteck.width(), rechteck.height());
        if (seite <= 0)
            return;
        maler->save();
        maler->setRenderHint(QPainter::Antialiasing);
        maler->translate(rechteck.x() + (rechteck.width() - seite) / 2.0,
                         rechteck.y() + (rechteck.height() - seite) / 2.0);
        maler->scale(seite / 24.0, seite / 24.0);
        _zeichnen(*maler, farbeFuer(modus));
        maler->restore();
    }

    QPixmap pixmap(const QSize& groesse, QIcon::Mode modus, QIcon::State zustand) override {
        return scaledPixmap(groesse, modus, zustand, 1.0);
    }

    // `groesse` is in device pixels.
    QPixmap scaledPixmap(const QSize& groesse, QIcon::Mode modus, QIcon::State, qreal faktor) override {
        if (groesse.isEmpty())
            return {};
        const bool blass = modus == QIcon::Disabled;
        // Bit 0 holds the faded flag, bits 1 to 32 the height and the bits from 33 the width, so
        // no two sizes share a key. Normal, active and selected look the same and share one entry.
        const quint64 schluessel =
            (quint64(quint32(groesse.width())) << 33) | (quint64(quint32(groesse.height())) << 1) | (blass ? 1 : 0);
        if (const auto it = _gezeichnet.constFind(schluessel); it != _gezeichnet.constEnd())
            return *it;
        QPixmap pm(groesse);
        pm.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed, stored and returned.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), groesse), modus, QIcon::Off);
        }
        // Set only after drawing: the painter above works in device pixels. With a ratio of 2 set
        // earlier, a pixmap of 48 would count as 24 wide and the drawing would run past its edge.
        pm.setDevicePixelRatio(faktor > 0 ? faktor : 1.0);
        _gezeichnet.insert(schluessel, pm);
        return pm;
    }

    // Every size can be drawn from the grid, so the request is granted unchanged; the list in
    // availableSizes is a suggestion and not a limit.
    QSize actualSize(const QSize& groesse, QIcon::Mode, QIcon::State) override { return groesse; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(20, 20), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    // The copy takes along the pixmaps drawn so far; what either engine draws afterwards stays its
    // own.
    QIconEngine* clone() const override { return new GitterMotor(*this); }
    QString key() const override { return QStringLiteral("velmor-symbol"); }

private:
    QColor farbeFuer(QIcon::Mode modus) const {
        if (modus != QIcon::Disabled)
            return _farbe;
        QColor blass = _farbe;
        // Alpha 97 of 255 is about 38 percent.
        blass.setAlpha(97);
        return blass;
    }

    std::function<void(QPainter&, const QColor&)> _zeichnen;
    QColor _farbe;
    QHash<quint64, QPixmap> _gezeichnet;
};

}  // namespace

// The icon takes ownership of the engine. `zeichnen` runs later, whenever a new size is asked for,
// so whatever it captures must live as long as the icon and its copies.
QIcon gitterIcon(std::function<void(QPainter&, const QColor&)> zeichnen, const QColor& farbe) {
    return QIcon(new GitterMotor(std::move(zeichnen), farbe));
}

QIcon icon(Symbol symbol, const QColor& farbe) {
    // Screens ask for the same few icons on every rebuild; they share one
    // engine and with it what it drew. Pixmaps live on the user-interface
    // thread, and so does this.
    static QHash<QPair<int, QRgb>, QIcon> gezeichnet;
    // The colour is part of the key, so another theme colour gets its own icon instead of a stale
    // one. Entries are not removed; the table grows with the number of different pairs of symbol
    // and colour.
    const QPair<int, QRgb> schluessel(static_cast<int>(symbol), farbe.rgba());
    if (const auto it = gezeichnet.constFind(schluessel); it != gezeichnet.constEnd())
        return *it;
    // The symbol is captured by value because the drawing happens after this function has
    // returned.
    QIcon ic = gitterIcon([symbol](QPainter& p, const QColor& f) { zeichnen(p, symbol, f); }, farbe);
    gezeichnet.insert(schluessel, ic);
    return ic;
}

}  // namespace velmor::symbole
