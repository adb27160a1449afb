#include "widgets/anmerkungs_maler.h"

namespace velmor::anmerkungs_maler {

namespace {
int vierteldrehungen(int q) { return ((q % 4) + 4) % 4; }
}  // namespace

PdfPunkt zuPdf(const QPointF& position, const AngezeigteSeite& seite, const QSizeF& gemalt) {
    const double w = seite.breite, h = seite.hoehe;
    const double s = h / gemalt.height();
    // In the displayed frame, y upwards …
    const double x = position.x() * s;
    const double y = h - position.y() * s;
    // … then the page's rotation undone.
    switch (vierteldrehungen(seite.drehung)) {
    case 1: return {h - y, x};
    case 2: return {w - x, h - y};
    case 3: return {y, w - x};
    default: return {x, y};
    }
}

QPointF zuBildschirm(const PdfPunkt& punkt, const AngezeigteSeite& seite, const QSizeF& gemalt) {
    const int q = vierteldrehungen(seite.drehung);
    // The page's size before rotation.
    const double w = q % 2 ? seite.hoehe : seite.breite;
    const double h = q % 2 ? seite.breite : seite.hoehe;
    double x = punkt.x, y = punkt.y;
    switch (q) {
    case 1: x = punkt.y; y = w - punkt.x; break;
    case 2: x = w - punkt.x; y = h - punkt.y; break;
    case 3: x = h - punkt.y; y = punkt.x; break;
    default: break;
    }
    const double s = gemalt.height() / seite.hoehe;
    return {x * s, (seite.hoehe - y) * s};
}

}  // namespace velmor::anmerkungs_maler
