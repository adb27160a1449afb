#pragma once
// Where the reading view places the pages of a document: one under the
// other, two side by side, or two side by side with the first page alone
// on the right as a cover. Pure geometry on page sizes, in the viewer's
// document units (points at zoom 1, y down).

#include "plattform/ansicht_typen.h"

#include <QList>
#include <QSizeF>
#include <QString>

namespace velmor {

enum class SeitenLayout { einzeln, doppelt, doppeltDeckblatt };

namespace seiten_layout {

// Margin around the pages, gap between rows and between the two pages of
// a row.
inline constexpr double rand = 8;

// The three arrangements in their order.
const QList<SeitenLayout>& alle();
// The enum name: "einzeln", "doppelt", "doppeltDeckblatt".
QString name(SeitenLayout layout);
// The German label ("Einzelne Seiten", …), to be passed through tr.
QString beschriftung(SeitenLayout layout);

// One rectangle per page in page order and the size of the whole area.
SeitenAnordnung seitenAnordnen(const QList<QSizeF>& seiten, SeitenLayout layout);

// The page-layout function of the viewer for the two-up arrangements;
// none for `einzeln`, which is the viewer's own single column.
SeitenLayoutFunktion layoutFunktion(SeitenLayout layout);

}  // namespace seiten_layout
}  // namespace velmor
