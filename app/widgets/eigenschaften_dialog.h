#pragma once
// "Dokumenteigenschaften": the document information's title, author,
// subject and keywords to edit, and read-only facts about the file.

#include "data/engine/anmerkungen_schreiben.h"

#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class QWidget;

namespace velmor::dokument_dialoge {

// A PDF date ("D:20230512143005+02'00") as "12.05.2023 14:30"; a missing
// month or day reads "01", a missing minute "00", no time without an hour.
// A text without such a date comes back unchanged ("" for none).
QString datum(const std::optional<QString>& text);

// The information after "Übernehmen": the four edited keys set (appended in
// field order when absent) to their fields' trimmed texts, and every entry
// with an empty value removed, edited or not.
Metadaten eigenschaftenUebernehmen(const Metadaten& info, const QList<QPair<QString, QString>>& felder);

// The dialog over `info`; `zusatz` are (label, value) rows shown read-only
// before the file's own facts (creator, producer, dates). The new document
// information, or none when cancelled. Without `aenderbar` (the file's
// permissions forbid changes) the fields only show the information, the
// dialog says why and closes with none. Element keys: eigenschaften_dialog,
// eigenschaft_Title, eigenschaft_Author, eigenschaft_Subject,
// eigenschaft_Keywords, eigenschaften_ok (only when editable),
// eigenschaften_gesperrt and eigenschaften_schliessen (only when not).
QFuture<std::optional<Metadaten>> eigenschaftenDialog(QWidget* kontext, const Metadaten& info,
                                                      const QList<QPair<QString, QString>>& zusatz,
                                                      bool aenderbar = true);

}  // namespace velmor::dokument_dialoge
