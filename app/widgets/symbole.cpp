#include "widgets/symbole.h"

#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QPair>
#include <QPixmap>
#include <cmath>
#include <numbers>

namespace velmor::symbole {

namespace {

// Draws the symbol on a 24 by 24 grid.
void zeichnen(QPainter& p, Symbol s, const QColor& farbe) {
    QPen stift(farbe, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stift);
    p.setBrush(Qt::NoBrush);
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
    switch (s) {
    case Symbol::pdfDatei: {
        seite(5, 2.5, 14, 19, 4.5);
        QColor band = farbe;
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawRoundedRect(QRectF(2.5, 12, 13, 6.5), 1.5, 1.5);
        QFont f = p.font();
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
    case Symbol::aktualisieren:
        p.drawLine(QPointF(12, 3.5), QPointF(12, 14));
        p.drawPolyline(QPolygonF({QPointF(7.5, 9.5), QPointF(12, 14), QPointF(16.5, 9.5)}));
        p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
        break;
    }
}

QPixmap bild(Symbol s, const QColor& farbe, int groesse, qreal faktor) {
    QPixmap pm(QSize(groesse, groesse) * faktor);
    pm.setDevicePixelRatio(faktor);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(groesse / 24.0, groesse / 24.0);
    zeichnen(p, s, farbe);
    return pm;
}

}  // namespace

QIcon icon(Symbol symbol, const QColor& farbe) {
    // Drawing the thirty pixmaps of an icon costs more than building the
    // screen that shows it; screens ask for the same few icons on every
    // rebuild. Pixmaps live on the user-interface thread, and so does this.
    static QHash<QPair<int, QRgb>, QIcon> gezeichnet;
    const QPair<int, QRgb> schluessel(static_cast<int>(symbol), farbe.rgba());
    if (const auto it = gezeichnet.constFind(schluessel); it != gezeichnet.constEnd())
        return *it;
    QIcon ic;
    QColor blass = farbe;
    blass.setAlpha(97);
    for (int groesse : {16, 20, 24, 32, 48})
        for (qreal faktor : {1.0, 2.0}) {
            const QPixmap normal = bild(symbol, farbe, groesse, faktor);
            ic.addPixmap(normal, QIcon::Normal);
            ic.addPixmap(normal, QIcon::Active);
            ic.addPixmap(bild(symbol, blass, groesse, faktor), QIcon::Disabled);
        }
    gezeichnet.insert(schluessel, ic);
    return ic;
}

}  // namespace velmor::symbole
