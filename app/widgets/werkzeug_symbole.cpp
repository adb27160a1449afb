/*
 * Draws the tool icons as strokes on a grid of 24 by 24 units and makes QIcons of them, along with
 * round colour swatches. `icon` wraps `malen`, which sets one common pen and no fill, looks the
 * name up in a table of drawing functions and lets the entry paint, so an entry states just what
 * differs from that setup. The swatches take another route: `farbPunkt` paints through `gemalt`,
 * which renders its pixmaps at once in two densities instead of when they are shown.
 */
#include "widgets/werkzeug_symbole.h"
#include "widgets/symbole.h"

#include "theme.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <numbers>

namespace velmor::werkzeug_symbole {

namespace {

using Zeichner = std::function<void(QPainter&, const QColor&)>;

// Draws the two wings of an arrow head at `nach`; the shaft is the caller's. `von` gives the
// direction and its distance does not matter. The wings are 6 long and open 0.5 radians to both
// sides of the way back: from (3, 12) to (17, 12) they end near (11.7, 9.1) and (11.7, 14.9).
void pfeilSpitze(QPainter& p, QPointF von, QPointF nach) {
    const double w = std::atan2(nach.y() - von.y(), nach.x() - von.x());
    const double l = 6, o = 0.5;
    p.drawPolyline(QPolygonF({nach + QPointF(-l * std::cos(w - o), -l * std::sin(w - o)), nach,
                              nach + QPointF(-l * std::cos(w + o), -l * std::sin(w + o))}));
}

// Corners of a regular polygon around the grid's centre (12, 12). As y grows downwards, the
// default turn of -90 degrees puts the first corner on top: five corners with radius 8.5 start at
// (12, 3.5). The first point is not repeated at the end, so the shape closes through
// `drawPolygon`.
QPolygonF vieleck(int ecken, double radius, double drehung = -std::numbers::pi / 2) {
    QPolygonF punkte;
    for (int i = 0; i < ecken; ++i) {
        const double w = drehung + 2 * std::numbers::pi * i / ecken;
        punkte << QPointF(12 + radius * std::cos(w), 12 + radius * std::sin(w));
    }
    return punkte;
}

void buchstabe(QPainter& p, const QString& text, int groesse, bool fett = true) {
    QFont f = p.font();
    // Pixel size keeps the letter in grid units; a point size would depend on the resolution of
    // the device.
    f.setPixelSize(groesse);
    f.setBold(fett);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, text);
}

// The table is built once, at the first call, and handed out by reference, so iterators from
// separate calls belong to the same hash. An entry gets the painter with pen and brush already
// set; the colour comes along for entries that fill or need a pen of their own.
const QHash<QString, Zeichner>& zeichner() {
    static const QHash<QString, Zeichner> tabelle = {
        {"freihand",
         [](QPainter& p, const QColor&) {
             // Both curves meet at (11, 12), and the control points (10, 5) and (12, 19) lie on
             // one line through it, so the stroke passes without a kink.
             QPainterPath w;
             w.moveTo(3, 17);
             w.cubicTo(7, 5, 10, 5, 11, 12);
             w.cubicTo(12, 19, 16, 19, 21, 7);
             p.drawPath(w);
         }},
        {"linie", [](QPainter& p, const QColor&) { p.drawLine(QPointF(4, 12), QPointF(20, 12)); }},
        {"pfeil",
         [](QPainter& p, const QColor&) {
             // The head gets the same two points as the shaft, which keeps both in line.
             p.drawLine(QPointF(5, 19), QPointF(19, 5));
             pfeilSpitze(p, {5, 19}, {19, 5});
         }},
        {"rechteck", [](QPainter& p, const QColor&) { p.drawRect(QRectF(4.5, 4.5, 15, 15)); }},
        {"ellipse", [](QPainter& p, const QColor&) { p.drawEllipse(QPointF(12, 12), 8, 8); }},
        {"hervorheben",
         [](QPainter& p, const QColor&) {
             p.drawPolygon(QPolygonF({{14, 3}, {20, 9}, {11, 18}, {5, 12}}));
             p.drawLine(QPointF(3, 21), QPointF(21, 21));
         }},
        {"bereich",
         [](QPainter& p, const QColor& f) {
             // The fill is a copy of the colour at 30 percent; the pen stays as set, so the border
             // keeps its full strength.
             QColor fuell = f;
             fuell.setAlphaF(0.3);
             p.setBrush(fuell);
             p.drawRect(QRectF(4, 6, 16, 12));
         }},
        {"unterstreichen",
         [](QPainter& p, const QColor&) {
             buchstabe(p, QStringLiteral("U"), 14);
             p.drawLine(QPointF(6, 21), QPointF(18, 21));
         }},
        {"durchstreichen",
         [](QPainter& p, const QColor&) {
             buchstabe(p, QStringLiteral("S"), 15);
             // Height 12 is the middle of the grid, where `buchstabe` centres the letter.
             p.drawLine(QPointF(5, 12), QPointF(19, 12));
         }},
        {"text", [](QPainter& p, const QColor&) { buchstabe(p, QStringLiteral("T"), 18); }},
        {"notiz",
         [](QPainter& p, const QColor&) {
             p.drawPolygon(QPolygonF({{4, 4}, {20, 4}, {20, 14}, {14, 20}, {4, 20}}));
             // The outline cuts the corner from (20, 14) to (14, 20); these two lines over (14,
             // 14) add the folded flap.
             p.drawPolyline(QPolygonF({{14, 20}, {14, 14}, {20, 14}}));
         }},
        {"messung",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(2.5, 8.5, 19, 7));
             // Short and long ticks alternate: those at 10 and 18 reach down to 13, the others to
             // 11. Comparing with == is exact here, as the same literals stand on both sides.
             for (double x : {6.0, 10.0, 14.0, 18.0})
                 p.drawLine(QPointF(x, 8.5), QPointF(x, x == 10.0 || x == 18.0 ? 13 : 11));
         }},
        {"unterschrift",
         [](QPainter& p, const QColor&) {
             QPainterPath w;
             w.moveTo(3, 17);
             w.cubicTo(6, 10, 8, 20, 11, 15);
             w.cubicTo(13, 12, 15, 18, 17, 16);
             p.drawPath(w);
             p.drawLine(QPointF(15, 9), QPointF(20, 4));
             p.drawLine(QPointF(3, 21), QPointF(21, 21));
         }},
        {"bild",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(3.5, 5.5, 17, 13));
             p.drawPolyline(QPolygonF({{4, 17}, {10, 11}, {14, 15}, {16, 13}, {20, 17}}));
             p.drawEllipse(QPointF(16, 9.5), 1.3, 1.3);
         }},
        {"flaeche", [](QPainter& p, const QColor&) { p.drawPolygon(vieleck(5, 8.5)); }},
        {"umfang",
         [](QPainter& p, const QColor&) { p.drawPolyline(QPolygonF({{4, 18}, {8, 6}, {15, 10}, {20, 4}})); }},
        {"winkel",
         [](QPainter& p, const QColor&) {
             p.drawPolyline(QPolygonF({{6, 19}, {12, 4}, {18, 19}}));
             // `drawArc` counts in sixteenths of a degree, counter-clockwise from three o'clock.
             // This arc runs from 210 to 330 degrees, the lower part of a circle around (12, 14).
             p.drawArc(QRectF(7, 9, 10, 10), 210 * 16, 120 * 16);
         }},
        {"polylinie",
         [](QPainter& p, const QColor&) {
             p.drawPolyline(QPolygonF({{4, 16}, {10, 8}, {14, 14}, {20, 6}}));
             // The dots repeat the corners of the line above, so both lists have to change
             // together.
             for (QPointF q : {QPointF(4, 16), QPointF(10, 8), QPointF(14, 14), QPointF(20, 6)})
                 p.drawEllipse(q, 1.2, 1.2);
         }},
        {"zaehlen",
         [](QPainter& p, const QColor&) {
             QPainterPath w;
             w.moveTo(12, 21);
             w.cubicTo(5, 13, 5, 10, 6, 8);
             // Unlike `drawArc`, `arcTo` takes whole degrees. The arc starts at the left, (6, 9),
             // and its negative sweep leads clockwise over the top to (18, 9); the short step from
             // (6, 8) is bridged by a straight line.
             w.arcTo(QRectF(6, 3, 12, 12), 180, -180);
             w.cubicTo(19, 10, 19, 13, 12, 21);
             p.drawPath(w);
             p.drawEllipse(QPointF(12, 9), 2, 2);
         }},
        {"stempel",
         [](QPainter& p, const QColor&) {
             // The parts stack: centre 6.5 plus radius 3 gives 9.5, where the handle below begins.
             p.drawEllipse(QPointF(12, 6.5), 3, 3);
             p.drawLine(QPointF(12, 9.5), QPointF(12, 13));
             p.drawRect(QRectF(4.5, 13.5, 15, 4));
             p.drawLine(QPointF(4, 21), QPointF(20, 21));
         }},
        {"wolke",
         [](QPainter& p, const QColor&) {
             QPainterPath w;
             w.moveTo(6, 18);
             // Negative sweeps run clockwise on the screen, from the left bump over the top to the
             // right one. `arcTo` joins the end of one arc to the start of the next with a
             // straight line, so the arcs need not touch exactly.
             w.arcTo(QRectF(2, 11, 7, 7), 270, -180);
             w.arcTo(QRectF(5, 5, 9, 9), 160, -130);
             w.arcTo(QRectF(12, 6, 9, 9), 120, -150);
             w.arcTo(QRectF(15, 11, 7, 7), 90, -180);
             // The last arc ends at the bottom, (18.5, 18); closing from there to (6, 18) draws
             // the flat base.
             w.closeSubpath();
             p.drawPath(w);
         }},
        {"textkasten",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(3.5, 5.5, 17, 13));
             p.drawLine(QPointF(7, 10), QPointF(17, 10));
             p.drawLine(QPointF(12, 10), QPointF(12, 16));
         }},
        {"legende",
         [](QPainter& p, const QColor&) {
             p.drawRoundedRect(QRectF(3.5, 3.5, 17, 12), 3, 3);
             // Both ends sit at 15.5, the lower edge of the box (3.5 + 12), so the pointer grows
             // out of it.
             p.drawPolyline(QPolygonF({{8, 15.5}, {6, 21}, {12, 15.5}}));
         }},
        {"vieleck", [](QPainter& p, const QColor&) { p.drawPolygon(vieleck(6, 8.5, 0)); }},
        {"einfuegen",
         [](QPainter& p, const QColor&) {
             p.drawLine(QPointF(12, 3), QPointF(12, 15));
             pfeilSpitze(p, {12, 3}, {12, 15});
             p.drawLine(QPointF(4, 20), QPointF(20, 20));
         }},
        {"ersetzen",
         [](QPainter& p, const QColor&) {
             // Two arcs of 150 degrees, 30 to 180 and 210 to 360, leave two gaps of 30 degrees.
             p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
             p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
             // The first point just sets the direction of the head. The second head is the first
             // one turned about the centre: (5, 8.5) becomes (24 - 5, 24 - 8.5) = (19, 15.5).
             pfeilSpitze(p, {8, 4}, {5, 8.5});
             pfeilSpitze(p, {16, 20}, {19, 15.5});
         }},
        {"anhang",
         [](QPainter& p, const QColor&) {
             QPainterPath w;
             w.moveTo(15, 8);
             w.lineTo(15, 17);
             // Each arc starts exactly where the line before it ends. This one leads from (15, 17)
             // through the bottom to (9, 17), the next from (9, 6) over the top to (18, 6).
             w.arcTo(QRectF(9, 14, 6, 6), 0, -180);
             w.lineTo(9, 6);
             w.arcTo(QRectF(9, 3, 9, 6), 180, -180);
             w.lineTo(18, 17);
             p.drawPath(w);
         }},
        {"ton",
         [](QPainter& p, const QColor&) {
             p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
             // The lower half of the ellipse; its lowest point, 6 + 11 = 17, is where the stand
             // begins.
             p.drawArc(QRectF(6, 6, 12, 11), 180 * 16, 180 * 16);
             p.drawLine(QPointF(12, 17), QPointF(12, 21));
         }},
        {"link",
         [](QPainter& p, const QColor&) {
             // The radius is half the height of 7, which makes the ends full half circles. The
             // first link reaches to 12.5 and the second starts at 11.5, so they overlap by one
             // unit.
             p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
             p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
         }},
        {"schwaerzung",
         [](QPainter& p, const QColor& f) {
             // Filled with the colour as given, in contrast to the thinned fill of `bereich`.
             p.setBrush(f);
             p.drawRect(QRectF(4, 8, 16, 8));
         }},
        {"hand",
         [](QPainter& p, const QColor&) {
             // The first line starts lower, at 10 instead of 5. All four end at 13, the height at
             // which the curve below starts and ends.
             for (double x : {7.0, 10.5, 14.0, 17.5})
                 p.drawLine(QPointF(x, x == 7.0 ? 10 : 5), QPointF(x, 13));
             QPainterPath w;
             w.moveTo(7, 13);
             w.cubicTo(7, 20, 10, 21, 13, 21);
             w.cubicTo(17, 21, 17.5, 18, 17.5, 13);
             p.drawPath(w);
         }},
        {"zeiger",
         [](QPainter& p, const QColor&) {
             p.drawPolygon(QPolygonF({{6, 3}, {6, 19}, {10, 15}, {13, 21}, {15.5, 20}, {12.5, 14}, {18, 14}}));
         }},
        {"kommentieren",
         [](QPainter& p, const QColor&) {
             p.drawRoundedRect(QRectF(3.5, 3.5, 17, 13), 2, 2);
             p.drawLine(QPointF(7, 20.5), QPointF(10, 16.5));
             p.drawLine(QPointF(7.5, 8.5), QPointF(16.5, 8.5));
             p.drawLine(QPointF(7.5, 12), QPointF(13.5, 12));
         }},
        {"formular",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(4.5, 3.5, 15, 17));
             p.drawRect(QRectF(7.5, 7.5, 3, 3));
             p.drawLine(QPointF(12.5, 9), QPointF(17, 9));
             p.drawRect(QRectF(7.5, 13.5, 3, 3));
             p.drawLine(QPointF(12.5, 15), QPointF(17, 15));
         }},
        {"text_bearbeiten",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(4.5, 3.5, 12, 17));
             p.drawLine(QPointF(11, 17), QPointF(20, 8));
         }},
        {"textfeld",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(2.5, 7.5, 19, 9));
             p.drawLine(QPointF(6, 10), QPointF(6, 14));
         }},
        {"radierer",
         [](QPainter& p, const QColor&) {
             p.drawPolygon(QPolygonF({{13, 4}, {21, 12}, {12, 21}, {4, 13}}));
             // Runs between the midpoints of two opposite edges: (13, 4) and (4, 13) give (8.5,
             // 8.5), (21, 12) and (12, 21) give (16.5, 16.5).
             p.drawLine(QPointF(8.5, 8.5), QPointF(16.5, 16.5));
         }},
        {"minus",
         [](QPainter& p, const QColor&) {
             p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
             p.drawLine(QPointF(8, 12), QPointF(16, 12));
         }},
        {"plus",
         [](QPainter& p, const QColor&) {
             p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
             p.drawLine(QPointF(8, 12), QPointF(16, 12));
             p.drawLine(QPointF(12, 8), QPointF(12, 16));
         }},
        {"ebenen",
         [](QPainter& p, const QColor&) {
             p.drawPolygon(QPolygonF({{12, 4}, {21, 9}, {12, 14}, {3, 9}}));
             // The lower edges of the shape above, moved down by 4: (12, 14) becomes (12, 18).
             p.drawPolyline(QPolygonF({{3, 13}, {12, 18}, {21, 13}}));
         }},
        {"wiederholen",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(7.5, 3.5, 13, 13));
             // Nothing is filled, so a complete second sheet would show through the first; two of
             // its edges are enough.
             p.drawPolyline(QPolygonF({{4, 8}, {4, 20}, {16, 20}}));
             p.drawLine(QPointF(14, 7), QPointF(14, 13));
             p.drawLine(QPointF(11, 10), QPointF(17, 10));
         }},
        {"ausschneiden",
         [](QPainter& p, const QColor&) {
             p.drawEllipse(QPointF(7, 17), 3, 3);
             p.drawEllipse(QPointF(17, 17), 3, 3);
             p.drawLine(QPointF(9, 15), QPointF(17, 3));
             p.drawLine(QPointF(15, 15), QPointF(7, 3));
         }},
        {"kopieren",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(8.5, 7.5, 11, 13));
             p.drawPolyline(QPolygonF({{5, 16}, {5, 4}, {15, 4}}));
         }},
        {"loeschen",
         [](QPainter& p, const QColor&) {
             p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
             p.drawPolyline(QPolygonF({{9, 6.5}, {9, 3.5}, {15, 3.5}, {15, 6.5}}));
             p.drawPolygon(QPolygonF({{6, 6.5}, {18, 6.5}, {17, 21}, {7, 21}}));
         }},
        {"einfuegen_ablage",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(5.5, 4.5, 13, 16));
             p.drawRect(QRectF(9.5, 2.5, 5, 4));
         }},
        {"fuellung_an",
         [](QPainter& p, const QColor& f) {
             p.setBrush(f);
             p.drawPolygon(QPolygonF({{10, 3}, {19, 12}, {12, 19}, {3, 12}}));
         }},
        {"fuellung_aus",
         [](QPainter& p, const QColor&) {
             // The same corners as in `fuellung_an`; change them together, or the shape jumps when
             // one icon replaces the other.
             p.drawPolygon(QPolygonF({{10, 3}, {19, 12}, {12, 19}, {3, 12}}));
             p.drawLine(QPointF(3, 21), QPointF(21, 3));
         }},
        {"deckkraft",
         [](QPainter& p, const QColor& f) {
             p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
             QPainterPath halb;
             // Starts at the top of the circle and runs counter-clockwise down its left side.
             // Closing the path adds the vertical diameter, so the left half is filled.
             halb.moveTo(12, 3.5);
             halb.arcTo(QRectF(3.5, 3.5, 17, 17), 90, 180);
             halb.closeSubpath();
             p.fillPath(halb, f);
         }},
        {"strichstaerke",
         [](QPainter& p, const QColor& f) {
             for (auto [y, d] : {std::pair{6.0, 1.0}, {11.0, 2.0}, {17.0, 4.0}}) {
                 // Replaces the shared pen for each line. With round caps a line would grow by
                 // half its width at both ends, 2 units for the thickest; flat caps keep all three
                 // equally long.
                 p.setPen(QPen(f, d, Qt::SolidLine, Qt::FlatCap));
                 p.drawLine(QPointF(4, y), QPointF(20, y));
             }
         }},
        {"stil",
         [](QPainter& p, const QColor& f) {
             p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
             // Set after the large circle, which therefore stays hollow; the dots drawn from here
             // on are filled.
             p.setBrush(f);
             p.drawEllipse(QPointF(9, 9), 1.8, 1.8);
             p.drawEllipse(QPointF(15, 9), 1.8, 1.8);
             p.drawEllipse(QPointF(9, 15), 1.8, 1.8);
         }},
        {"stift",
         [](QPainter& p, const QColor&) {
             p.drawPolygon(QPolygonF({{16, 4}, {20, 8}, {9, 19}, {4, 20}, {5, 15}}));
         }},
        {"sammel",
         [](QPainter& p, const QColor&) {
             p.drawPolygon(QPolygonF({{16, 4}, {20, 8}, {9, 19}, {4, 20}, {5, 15}}));
             // The line is what sets this icon apart from `stift`, whose outline it shares.
             p.drawLine(QPointF(13, 21), QPointF(21, 21));
         }},
        {"hinzufuegen",
         [](QPainter& p, const QColor&) {
             p.drawLine(QPointF(12, 5), QPointF(12, 19));
             p.drawLine(QPointF(5, 12), QPointF(19, 12));
         }},
        {"haken",
         [](QPainter& p, const QColor&) { p.drawPolyline(QPolygonF({{5, 12}, {10, 17}, {19, 7}})); }},
        {"mehrfach_an",
         [](QPainter& p, const QColor& f) {
             p.setBrush(f);
             p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3, 3);
             // White whatever the icon's colour, since a tick in that colour would vanish in the
             // filled box.
             p.setPen(QPen(QColor(255, 255, 255), 1.8));
             p.drawPolyline(QPolygonF({{7, 12}, {11, 16}, {17, 8}}));
         }},
        {"mehrfach_aus",
         [](QPainter& p, const QColor&) {
             p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3, 3);
             p.drawPolyline(QPolygonF({{7, 12}, {11, 16}, {17, 8}}));
         }},
        {"ausrichten",
         [](QPainter& p, const QColor&) {
             p.drawLine(QPointF(4, 3), QPointF(4, 21));
             p.drawRect(QRectF(7.5, 6.5, 12, 4));
             p.drawRect(QRectF(7.5, 13.5, 7, 4));
         }},
        {"kontrollkaestchen",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(4.5, 4.5, 15, 15));
             p.drawPolyline(QPolygonF({{8, 12}, {11, 15}, {16, 9}}));
         }},
        {"optionsfeld",
         [](QPainter& p, const QColor& f) {
             p.drawEllipse(QPointF(12, 12), 8, 8);
             // The order matters: the outer ring is drawn before the brush is set, or it would be
             // filled too.
             p.setBrush(f);
             p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
         }},
        {"liste",
         [](QPainter& p, const QColor&) {
             for (double y : {7.0, 12.0, 17.0}) {
                 // A point takes its shape from the pen: the round cap of the shared one makes it
                 // a dot 1.8 units wide.
                 p.drawPoint(QPointF(5, y));
                 p.drawLine(QPointF(9, y), QPointF(20, y));
             }
         }},
        {"menue",
         [](QPainter& p, const QColor&) {
             p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
             p.drawPolyline(QPolygonF({{8, 10.5}, {12, 14.5}, {16, 10.5}}));
         }},
        {"datum",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(3.5, 5.5, 17, 15));
             p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
             p.drawLine(QPointF(8, 3), QPointF(8, 7));
             p.drawLine(QPointF(16, 3), QPointF(16, 7));
         }},
        {"schaltflaeche",
         [](QPainter& p, const QColor&) {
             p.drawRoundedRect(QRectF(2.5, 7.5, 19, 9), 4, 4);
             p.drawLine(QPointF(8, 12), QPointF(16, 12));
         }},
        {"barcode",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(3.5, 3.5, 6, 6));
             p.drawRect(QRectF(14.5, 3.5, 6, 6));
             p.drawRect(QRectF(3.5, 14.5, 6, 6));
             p.drawLine(QPointF(14, 14), QPointF(14, 20));
             p.drawLine(QPointF(17, 17), QPointF(21, 17));
         }},
        {"zauberstab",
         [](QPainter& p, const QColor&) {
             p.drawLine(QPointF(4, 20), QPointF(15, 9));
             p.drawLine(QPointF(17, 3), QPointF(17, 7));
             p.drawLine(QPointF(15, 5), QPointF(19, 5));
             p.drawLine(QPointF(20, 10), QPointF(20, 12));
         }},
        {"zuruecksetzen",
         [](QPainter& p, const QColor&) {
             // From 100 degrees over a span of 300 the arc ends at 400, that is 40, which leaves a
             // gap of 60 degrees at the upper right. The head below sits near its start, at about
             // (10.6, 4.1).
             p.drawArc(QRectF(4, 4, 16, 16), 100 * 16, 300 * 16);
             pfeilSpitze(p, {15, 5}, {10.5, 4.2});
         }},
        {"hochladen",
         [](QPainter& p, const QColor&) {
             p.drawLine(QPointF(12, 17), QPointF(12, 4));
             // The head sits at the second point, so the upper end comes last here;
             // `herunterladen` passes the lower end last.
             pfeilSpitze(p, {12, 17}, {12, 4});
             p.drawLine(QPointF(4, 20.5), QPointF(20, 20.5));
         }},
        {"herunterladen",
         [](QPainter& p, const QColor&) {
             p.drawLine(QPointF(12, 3), QPointF(12, 16));
             pfeilSpitze(p, {12, 3}, {12, 16});
             p.drawLine(QPointF(4, 20.5), QPointF(20, 20.5));
         }},
        {"mail",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(3.5, 5.5, 17, 13));
             // The flap starts and ends in the upper corners of the envelope: 3.5 + 17 = 20.5.
             p.drawPolyline(QPolygonF({{3.5, 5.5}, {12, 12}, {20.5, 5.5}}));
         }},
        {"csv",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(3.5, 4.5, 17, 15));
             // The two lines, at 9.5 and 14.5, split the height of 15 into three rows of 5.
             p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
             p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
             p.drawLine(QPointF(10, 4.5), QPointF(10, 19.5));
         }},
        {"tab",
         [](QPainter& p, const QColor&) {
             p.drawLine(QPointF(3, 12), QPointF(17, 12));
             pfeilSpitze(p, {3, 12}, {17, 12});
             p.drawLine(QPointF(20, 6), QPointF(20, 18));
         }},
    };
    return tabelle;
}

// Draws the key's icon, or its first letter, with the tools' line.
void malen(QPainter& p, const QString& name, const QColor& farbe) {
    // Set anew at every call, so an entry may change pen and brush without putting them back.
    p.setPen(QPen(farbe, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A name such as "xyz" has no entry and shows a bold "X"; an empty name draws no letter.
    if (auto it = zeichner().constFind(name); it != zeichner().constEnd())
        (*it)(p, farbe);
    else
        buchstabe(p, name.left(1).toUpper(), 15);
}

}  // namespace

QIcon icon(const QString& name, const QColor& farbe) {
    // Drawn when shown: bars rebuild their icons on every change of
    // language or theme, most of them never shown at the time.
    return symbole::gitterIcon([name](QPainter& p, const QColor& f) { malen(p, name, f); }, farbe);
}

// Calls `malen` once for each density, so it has to paint the same picture both times, in
// coordinates from 0 to `kante`. An edge of 16 gives pixmaps of 16 and 32 pixels.
QIcon gemalt(int kante, const std::function<void(QPainter&)>& malen) {
    QIcon ergebnis;
    for (qreal faktor : {1.0, 2.0}) {
        QPixmap pm(QSize(kante, kante) * faktor);
        // Has to come before the painter is opened, which then scales the logical coordinates to
        // the real pixels by itself.
        pm.setDevicePixelRatio(faktor);
        // A new pixmap has undefined content until it is filled.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        malen(p);
        // The painter has to release the pixmap before the icon takes its copy.
        p.end();
        ergebnis.addPixmap(pm);
    }
    return ergebnis;
}

QIcon farbPunkt(quint32 argb, bool hervorgehoben, int durchmesser) {
    const Theme& t = theme::aktuell();
    // Capturing by reference holds because `gemalt` calls the function before it returns.
    return gemalt(durchmesser, [&](QPainter& p) {
        const qreal ring = hervorgehoben ? 2 : 1;
        p.setPen(QPen(hervorgehoben ? t.text : t.umriss, ring));
        // `fromRgba` keeps the alpha part, so a translucent colour stays translucent in the
        // swatch.
        p.setBrush(QColor::fromRgba(argb));
        // The pen is centred on the outline, so the circle moves in by half its width. With
        // diameter 16 and ring 2 the rectangle is (1, 1, 14, 14), and the stroke reaches exactly
        // from 0 to 16 without being cut off.
        p.drawEllipse(QRectF(ring / 2, ring / 2, durchmesser - ring, durchmesser - ring));
    });
}

}  // namespace velmor::werkzeug_symbole
