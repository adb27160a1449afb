#pragma once
// The frame the small settings dialogs share: a titled dialog with a line
// of explanation, the cancel and confirm buttons, and opening with open()
// so that the answer arrives as a future (none when cancelled).

#include <QDialog>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace velmor::dialog_bau {

QDialog* neuerDialog(QWidget* kontext, const QString& name, const QString& titel, const QString& text);

// Cancel and confirm at the bottom; the confirm button carries `okName`.
// With `selbstPruefen` the confirm button does not close the dialog: the
// caller connects it and accepts when the input is valid.
QPushButton* knoepfe(QDialog* dialog, const QString& okName, const QString& okText, bool selbstPruefen = false);

// Opens the dialog; `lesen` takes the answer out of its widgets before
// they are deleted.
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
