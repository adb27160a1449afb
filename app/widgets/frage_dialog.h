#pragma once
// A modal question with a title, a text and two answers: "Abbrechen" and
// a confirming button (the cautious one may carry its own text). Opened with open(); the answer arrives as a future:
// true for the confirming button, false for "Abbrechen", Escape or the
// window's close button.

#include <QFuture>
#include <QString>
#include <functional>

class QDialog;
class QVBoxLayout;
class QWidget;

namespace velmor::frage_dialog {

struct Frage {
    QString titel;        // translated
    QString text;         // translated
    QString bestaetigen;  // translated text of the confirming button
    QString schluessel;   // object name of the confirming button
    QString name;         // object name of the dialog
    QString abbrechen;    // translated text of the cautious button; empty: "Abbrechen"
    // A third answer between the two (empty: none): its translated text and
    // object name.
    QString zweite{};
    QString zweiteSchluessel{};
    // Adds controls below the text (a choice the caller reads on the answer).
    std::function<void(QDialog*, QVBoxLayout*)> inhalt{};
};

// The answers of `waehlen`.
enum class Antwort { abbrechen, zweite, bestaetigt };

// Opens the question over the window of `kontext`.
QFuture<bool> fragen(QWidget* kontext, const Frage& frage);
// The same with the third answer; dismissing counts as "Abbrechen".
QFuture<Antwort> waehlen(QWidget* kontext, const Frage& frage);

}  // namespace velmor::frage_dialog
