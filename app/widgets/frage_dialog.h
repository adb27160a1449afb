#pragma once
// A modal question with a title, a text and two answers: "Abbrechen" and
// a confirming button (the cautious one may carry its own text). Opened with open(); the answer arrives as a future:
// true for the confirming button, false for "Abbrechen", Escape or the
// window's close button.

#include <QFuture>
#include <QString>

class QWidget;

namespace velmor::frage_dialog {

struct Frage {
    QString titel;        // translated
    QString text;         // translated
    QString bestaetigen;  // translated text of the confirming button
    QString schluessel;   // object name of the confirming button
    QString name;         // object name of the dialog
    QString abbrechen;    // translated text of the cautious button; empty: "Abbrechen"
};

// Opens the question over the window of `kontext`.
QFuture<bool> fragen(QWidget* kontext, const Frage& frage);

}  // namespace velmor::frage_dialog
