#pragma once
// Dialogs that serve the document model. Each opens with open() and
// answers through its future.

#include <QFuture>
#include <QString>
#include <optional>

class QWidget;

namespace velmor::dokument_dialoge {

// "Geschütztes PDF": asks for the password of the file `name`. `versuch`
// counts from 1; from 2 on the field shows "Kennwort falsch". Completes
// with the typed text (possibly empty), or none when cancelled. Element
// keys: passwort_dialog, passwort_eingabe, passwort_fehler, passwort_ok,
// passwort_abbrechen.
QFuture<std::optional<QString>> passwortErfragen(QWidget* kontext, const QString& name, int versuch);

}  // namespace velmor::dokument_dialoge
