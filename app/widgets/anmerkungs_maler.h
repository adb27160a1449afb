#pragma once
// The one mapping between a page as painted on screen and page space. The
// painter draws every page-space shape through zuBildschirm; pointer
// positions on a page enter page space only through zuPdf.

#include "data/pdf_geometrie.h"

#include <QPointF>
#include <QSizeF>

namespace velmor {

// A page as the viewer shows it: width and height in points after its
// display rotation, and that rotation in clockwise quarter turns.
struct AngezeigteSeite {
    double breite = 0;
    double hoehe = 0;
    int drehung = 0;
};

namespace anmerkungs_maler {

// A position inside the painted page (origin at its top-left corner as
// shown, y downwards, the page painted `gemalt` pixels) in page space.
PdfPunkt zuPdf(const QPointF& position, const AngezeigteSeite& seite, const QSizeF& gemalt);
// The exact inverse: a page point as an offset within the painted page.
QPointF zuBildschirm(const PdfPunkt& punkt, const AngezeigteSeite& seite, const QSizeF& gemalt);

}  // namespace anmerkungs_maler
}  // namespace velmor
