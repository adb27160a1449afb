#pragma once
// The messages the message bars showed while an editor test ran (recorded
// from its SetUp on), for a test that asks whether a message was shown
// rather than whether its bar is still there: a bar goes by itself after a
// few seconds, and the next message replaces it.

#include <QStringList>

class QWidget;

namespace velmor::test {

// The texts shown by the bars of `fenster` and of the windows it holds, in
// order; an empty text where a message was taken away before its time.
QStringList gezeigteMeldungen(const QWidget* fenster);

}  // namespace velmor::test
