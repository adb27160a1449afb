#pragma once
// The icons of the annotation tools, the style controls and the form bar,
// drawn in code on a 24 by 24 grid so that they follow the theme's colours.
// Each icon is named by a short key ("freihand", "pfeil", "radierer", …);
// a key without a drawing of its own shows its first letter.

#include <QColor>
#include <QIcon>
#include <QString>

namespace velmor::werkzeug_symbole {

QIcon icon(const QString& name, const QColor& farbe);

}  // namespace velmor::werkzeug_symbole
