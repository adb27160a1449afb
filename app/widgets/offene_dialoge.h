#pragma once
// The dialogs that are open over a window when the program is to quit.
// Quitting must neither close the window over them (what was typed there
// would be gone without a word, and the dialog would stay on screen over
// the closed window) nor drop typed text the user may still want:
// typed text counts as unsaved work for the exit question, and once quitting
// is decided every dialog ends the way its "Abbrechen" ends it.

#include <QList>

class QDialog;
class QWidget;

namespace velmor::offene_dialoge {

// The visible dialogs over the window of `fenster`, the one in front first
// (a dialog opened over another comes before it).
QList<QDialog*> sichtbare(QWidget* fenster);

// Whether the user typed into a text field of `dialog` (its own fields, not
// those of a dialog opened over it). Passwords and PINs are no work to keep
// and do not count, nor do read-only fields.
bool eingabeGetippt(const QDialog* dialog);

// Ends every visible dialog over the window of `fenster` as cancelled, the
// one in front first. A dialog that refuses to be cancelled (one that shows
// a running job) is hidden, so none stays on screen once the window goes.
void abbrechen(QWidget* fenster);

}  // namespace velmor::offene_dialoge
