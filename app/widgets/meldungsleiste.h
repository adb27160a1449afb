#pragma once
// The short message bar at the foot of a window: one line of text that
// goes away by itself after a few seconds. A new message replaces the one
// shown. The bar's element key is "meldung".

#include <QString>

class QWidget;

namespace velmor::meldungsleiste {

// Shows `text` at the foot of the window that holds `kontext`; nothing
// when `kontext` is null.
void zeigen(QWidget* kontext, const QString& text);

// How long a message stays.
constexpr int anzeigeMs = 4000;

}  // namespace velmor::meldungsleiste
