#pragma once
// The colour choices of the annotation tools: the pen colours and the
// marker colours, each with its German name (translate it where it is
// shown). The tool bar and the settings dialog offer them in this order.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace velmor {

struct FarbWahl {
    quint32 argb;
    QString name;  // German; pass through sprache::tr when shown
};

namespace werkzeugleiste {

// Rot, Blau, Grün, Orange, Schwarz.
const QList<FarbWahl>& farben();
// Gelb, Grün, Blau, Pink, Orange.
const QList<FarbWahl>& markerFarben();

}  // namespace werkzeugleiste
}  // namespace velmor
