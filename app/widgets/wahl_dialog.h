#pragma once
// A list of choices in a small modal window: a tap on a row closes it with
// that row's value. Rows without a key only inform (a heading, a stored
// value). Serves the short sheets of the editor, the scale sheet and the
// layer choice, whose rows differ only in text, key and mark.

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace velmor::wahl_dialog {

struct Zeile {
    // Translated texts; the subtitle is shown smaller under the title.
    QString titel;
    QString untertitel;
    // The row's element key; empty for a row that cannot be chosen.
    QString schluessel;
    // What choosing the row answers.
    QString wert;
    // A radio mark, set or not; none shows no mark.
    std::optional<bool> markiert;
};

// The dialog `name` titled `titel` with the rows in order and
// "Abbrechen"; none when dismissed.
QFuture<std::optional<QString>> waehlen(QWidget* kontext, const QString& name, const QString& titel,
                                        const QList<Zeile>& zeilen);

}  // namespace velmor::wahl_dialog
