#pragma once
// The icons of the annotation tools, the style controls and the form bar,
// drawn in code on a 24 by 24 grid so that they follow the theme's colours.
// Each icon is named by a short key ("freihand", "pfeil", "radierer", …);
// a key without a drawing of its own shows its first letter.

#include <QColor>
#include <QIcon>
#include <QString>
#include <functional>

class QPainter;

namespace velmor::werkzeug_symbole {

QIcon icon(const QString& name, const QColor& farbe);

// An icon of `kante` by `kante` pixels drawn by `malen` (antialiased, on a
// transparent ground), for 1x and 2x screens.
QIcon gemalt(int kante, const std::function<void(QPainter&)>& malen);

// A colour disc `durchmesser` across: ringed with 2 pixels in the theme's
// text colour when highlighted, else with 1 pixel in its outline colour.
QIcon farbPunkt(quint32 argb, bool hervorgehoben, int durchmesser);

}  // namespace velmor::werkzeug_symbole
