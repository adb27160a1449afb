#pragma once
// The frame the small modal choice dialogs share: a titled window with a
// wrapped explanation on top, "Abbrechen" and a confirm button at the
// bottom, and an answer delivered through a future once it closes.

#include <QDialog>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velmor::dialog_bau {

// Makes the dialog grow to the height its content needs once it shows: a
// text that appears later (a hint to a choice, an error under a field) and
// wraps over several lines is not cut off. A window grows by itself only
// by one line of such a text.
void hoeheFolgtInhalt(QDialog* dialog);

// Gives the dialog the size `wunsch`, but no more height than the free
// area of its screen leaves below a window manager's title bar: a taller
// dialog would hide its buttons below the screen's edge. The dialog's
// content must scroll to make do with less.
void groesseSetzen(QDialog* dialog, QSize wunsch);

// A dialog over the window of `kontext`, deleted when it closes, with a
// vertical layout that holds the explanation (none when `text` is empty);
// its height follows its content.
QDialog* neuerDialog(QWidget* kontext, const QString& name, const QString& titel, const QString& text,
                     int breite = 420);

// A wrapped line in small, subdued type: hints under a dialog's fields.
QLabel* kleinerText(const QString& text, QWidget* eltern);

// A wrapped line in the theme's error colour named `name`, hidden until a
// check fails and shows its text there.
QLabel* fehlerZeile(const QString& name, QWidget* eltern);

// Cancel and confirm at the bottom; the confirm button carries `okName`.
// With `pruefen`, confirming closes the dialog only when it answers true.
void knoepfe(QDialog* dialog, const QString& okName, const QString& okText,
             std::function<bool()> pruefen = {});

// The larger frame of the input dialogs: wide margins and the title again
// as a heading inside. Gives the dialog's layout; `dialog` has none yet.
QVBoxLayout* ueberschrift(QDialog* dialog, const QString& titel);

// "Abbrechen" and a filled confirm button at the foot of that frame, named
// `praefix`_abbrechen and `praefix`_ok; gives the confirm button, which
// accepts.
QPushButton* betonteKnoepfe(QDialog* dialog, QVBoxLayout* layout, const QString& praefix, const QString& okText);

// Opens the dialog; `lesen` takes the answer out of its widgets before
// they are deleted. Cancelling, Escape or closing answers none.
template <typename T>
QFuture<std::optional<T>> oeffnen(QDialog* dialog, std::function<T()> lesen) {
    auto versprechen = std::make_shared<QPromise<std::optional<T>>>();
    versprechen->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, lesen](int ergebnis) {
        versprechen->addResult(ergebnis == QDialog::Accepted ? std::optional<T>(lesen()) : std::optional<T>());
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

}  // namespace velmor::dialog_bau
