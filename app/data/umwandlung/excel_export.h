#pragma once
// PDF to Excel: each page's positioned text lines rebuilt into a table
// (lines that overlap vertically form a row, the clustered left edges give
// the columns), cells that read as German numbers as numbers, one sheet per
// page up to 50 pages and one sheet of all pages beyond.

#include "data/seitentext/text_aenderung.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmor::excel_export {

// Rows top to bottom, each its cells in column order ("" for an empty cell;
// trailing empty cells are not stored).
using Tabelle = QList<QStringList>;
// Sheet names and their tables, in sheet order.
using Arbeitsmappe = QList<QPair<QString, Tabelle>>;

// The .xlsx of the PDF; `fortschritt` (done, total) before each page.
QFuture<QByteArray> pdfAlsExcel(QByteArray pdf, std::function<void(int erledigt, int gesamt)> fortschritt = {});

// The table of one page's lines.
Tabelle tabelleAusZeilen(QList<TextZeile> zeilen);

// The workbook of the sheets. ZustandsFehler when it cannot be written (a
// sheet of more rows or columns than a worksheet holds).
QByteArray xlsxErzeugen(const Arbeitsmappe& blaetter);

// The number a cell text stands for in German notation ("1.234,56",
// "-3", "12,5"); none for anything else, and for texts a number would
// change: a leading zero ("007", a postcode) or more than 15 significant
// digits (an account number).
std::optional<double> deutscheZahl(const QString& text);

// The letters of a 0-based column index: 0 "A", 25 "Z", 26 "AA".
QString spaltenName(int index);

}  // namespace velmor::excel_export
