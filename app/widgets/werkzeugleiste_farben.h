#pragma once
// The style choices of the annotation tools: the pen colours and the marker
// colours, each with its German name (translate it where it is shown), the
// line widths and the opacity presets. The tool bar, the selection bar and
// the settings dialog offer them in this order.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace velmor {

struct FarbWahl {
    quint32 argb;
    QString name;  // German; pass through sprache::tr when shown
};

struct BreitenWahl {
    double breite;  // points
    QString name;   // German; pass through sprache::tr when shown
};

namespace werkzeugleiste {

// Rot, Blau, Grün, Orange, Schwarz.
const QList<FarbWahl>& farben();
// Gelb, Grün, Blau, Pink, Orange.
const QList<FarbWahl>& markerFarben();
// Dünn (1), Mittel (2), Dick (4).
const QList<BreitenWahl>& breiten();
// 1.0, 0.8, 0.6, 0.4, 0.2.
const QList<double>& deckkraftStufen();

}  // namespace werkzeugleiste
}  // namespace velmor
