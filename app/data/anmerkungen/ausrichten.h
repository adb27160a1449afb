#pragma once
// Lines up several annotations of one page on the first one (the
// reference), spreads them evenly or gives them its size. Pure: the model is
// never touched; the caller stores the result in place of the input.

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/ausrichtung.h"

#include <QList>

namespace velmor::ausrichten {

// How many annotations the mode needs (2, or 3 to distribute).
int mindestAnzahl(Ausrichtung modus);

// The same number of annotations in the same order, each the unchanged
// object or a changed copy; below the mode's minimum count the input itself.
QList<AnmerkungPtr> ausrichten(const QList<AnmerkungPtr>& liste, Ausrichtung modus);

// The mode in the page's own space for the mode meant on the page as it is
// shown, turned `viertel` clockwise quarter turns: on a page turned a
// quarter, what the user sees as left is the page's bottom.
Ausrichtung imSeitenraum(Ausrichtung gezeigt, int viertel);

// `a` with its points stretched so that its outline `r` grows by the factors;
// the point box keeps its left and top edge.
AnmerkungPtr _gestreckt(const AnmerkungPtr& a, const PdfRechteck& r, double fx, double fy);

}  // namespace velmor::ausrichten
