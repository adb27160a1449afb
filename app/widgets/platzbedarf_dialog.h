#pragma once
// "Platzbedarf": what takes up the space of a PDF file, one row per kind of
// content with its size, its share and a bar, and the way on to making the
// file smaller.

#include <QFuture>
#include <QList>
#include <QString>
#include <utility>

class QWidget;

namespace velmor::platzbedarf_dialog {

// The text of one row: the size, "  ·  " and the share of `gesamt` as a
// whole percentage ("2 KB  ·  25 %"); a total below one byte counts as one.
QString zeilenText(qint64 bytes, qint64 gesamt);

// The dialog over `kontext` for a file of `gesamt` bytes; `kategorien` are
// the German names of the kinds with their bytes in display order, rows of
// 0 bytes left out. True when "Dateigröße verkleinern …"
// (platzbedarf_verkleinern) closed it, false for "Schließen"
// (platzbedarf_schliessen) or any other way of closing.
QFuture<bool> platzbedarfDialog(QWidget* kontext, qint64 gesamt, const QList<std::pair<QString, qint64>>& kategorien);

}  // namespace velmor::platzbedarf_dialog
