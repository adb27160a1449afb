#pragma once
// The short message bar at the foot of a window: one line of text that
// goes away by itself after a few seconds. A new message replaces the one
// shown. The bar's element key is "meldung".

#include <QString>
#include <functional>

class QWidget;

namespace velmor::meldungsleiste {

// Shows `text` at the foot of the window that holds `kontext`; nothing
// when `kontext` is null.
void zeigen(QWidget* kontext, const QString& text);

// A message with one action button ("meldung_aktion"): taking the action
// runs `aktion` and closes the message. With `bleibt` the message stays
// until the action is taken, its close button ("meldung_schliessen") is
// pressed, another message replaces it or `kontext` is hidden (it spoke of
// that); otherwise it goes after `dauerMs`.
void zeigen(QWidget* kontext, const QString& text, const QString& aktionText, std::function<void()> aktion,
            int dauerMs, bool bleibt);

// Hides the message of the window that holds `kontext`, if one is shown.
void verbergen(QWidget* kontext);

// How long a message stays.
constexpr int anzeigeMs = 4000;

// Told of every message as it is shown (`text`) and when it is taken away
// before its time (an empty text: closed, its action taken, hidden), with
// the window it belongs to. A message that goes by itself after its time
// is not reported: whoever watches the bar sees the message it showed,
// however long the window's thread was busy meanwhile. One watcher; an
// empty function ends the watching.
using Beobachter = std::function<void(QWidget* fenster, const QString& text)>;
void _beobachten(Beobachter beobachter);

}  // namespace velmor::meldungsleiste
