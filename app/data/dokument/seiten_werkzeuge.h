#pragma once
// Page geometry between the page as shown (its rotation applied) and its
// own unrotated page space: tiles of a split, the area outside a tile, crop
// boxes from margins, and the box around the drawn pixels of a page.
// Page space: points from the lower-left corner, y upwards, no rotation.
// Shown page: the same with the rotation applied, origin at the shown
// lower-left corner. Rotations are clockwise quarter turns; only the count
// modulo 4 matters.

#include "kern/pdf_geometrie.h"

#include <QFuture>
#include <QList>
#include <optional>
#include <utility>

namespace velmor {

class QuellSeite;

// Margins measured inward from the edges of the shown page, in points.
struct SeitenRand {
    double links = 0;
    double oben = 0;
    double rechts = 0;
    double unten = 0;
};

// The first and one past the last column and row of drawn pixels, rows
// counted from the top.
struct PixelRahmen {
    int links = 0;
    int oben = 0;
    int rechts = 0;
    int unten = 0;
    bool operator==(const PixelRahmen&) const = default;
};

namespace seiten_werkzeuge {

// The page's size in page space: its shown size, swapped for a quarter or
// three-quarter turn.
std::pair<double, double> ungedrehteGroesse(const QuellSeite& seite);

// The rectangle moved, its size kept, so that it lies on a page of
// breite × hoehe in page space: a box placed by a tap near an edge stays on
// the page. One larger than the page keeps its left and top edge on the
// page's.
PdfRechteck aufSeiteGeschoben(const PdfRechteck& rechteck, double breite, double hoehe);

// A point of the shown page in page space; W × H is the page-space size.
PdfPunkt sichtbarZuInhalt(double x, double y, double breite, double hoehe, int drehung);

// The smallest page-space rectangle holding the shown rectangle from
// (x0, y0) to (x1, y1).
PdfRechteck sichtbarZuInhalt(double x0, double y0, double x1, double y1, double breite, double hoehe,
                             int drehung);

// An equal grid on the shown page, in reading order of the shown page (top
// row first, left to right), as page-space tiles.
QList<PdfRechteck> teilBoxen(double breite, double hoehe, int drehung, int spalten, int zeilen);

// Tiles between cut lines, given as fractions of the shown width (from the
// left) and height (from the top). Fractions at or beyond 0.001 / 0.999 and
// repeats are dropped. Reading order as above.
QList<PdfRechteck> schnittBoxen(double breite, double hoehe, int drehung, const QList<double>& xAnteile,
                                const QList<double>& yAnteile);

// Up to four strips covering the page outside the tile, each keeping 1 pt
// away from it, in the order left, right, bottom, top; none for a tile that
// covers the whole page.
QList<PdfRechteck> aussenFlaechen(std::pair<double, double> groesse, const PdfRechteck& kachel);

// The page-space crop box that leaves the given margins of the shown page.
PdfRechteck sichtbarerRandZuBox(const QuellSeite& seite, const SeitenRand& rand);
PdfRechteck sichtbarerRandZuBox(double breite, double hoehe, int drehung, const SeitenRand& rand);

// The page-space box around everything drawn on the page (its content and
// the annotations and fields the file carries), 8 pt added on every side
// and kept inside the page; none for a blank page or one the engine cannot
// render. Renders at most 900 pixels on the long side, on the engine
// thread.
QFuture<std::optional<PdfRechteck>> inhaltsRahmen(const QuellSeite& seite);

// The box around the pixels that are not near white (any of the first
// three bytes below 235; the fourth byte is ignored) in a buffer of four
// bytes per pixel, rows top to bottom; none when every pixel is empty or
// the buffer is smaller than the size says.
std::optional<PixelRahmen> inhaltInPixeln(const uchar* pixel, qsizetype laenge, int breite, int hoehe);

// A rendered page (BGRA bytes, `breite` × `hoehe` pixels, rows without
// padding) as RGBA with alpha 255 and the areas black, each grown by at
// least one pixel on every side; `massstab` in pixels per point,
// `seitenHoehe` in points. Parts of an area outside the picture are
// ignored.
QByteArray schwaerzenInPixel(const QByteArray& bgra, int breite, int hoehe, const QList<PdfRechteck>& bereiche,
                             double massstab, double seitenHoehe);

}  // namespace seiten_werkzeuge
}  // namespace velmor
