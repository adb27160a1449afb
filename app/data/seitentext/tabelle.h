#pragma once
// A simple table set into a page as new page content: a grid of lines, an
// optional filled header row and one text block per non-empty cell. Pure
// functions without engine access; the editor adds the result to a page in
// one edit of the model.

#include "data/seitentext/seiten_text.h"
#include "kern/pdf_geometrie.h"

#include <QList>
#include <limits>
#include <QString>
#include <QStringList>

namespace velmor {

// What the table dialog answers. Every row holds at least as many cells as
// the first one; the first row gives the number of columns.
struct TabellenVorlage {
    QList<QStringList> zellen;
    bool kopfzeile = true;
    quint32 linienFarbe = 0xFF000000;
    quint32 kopfFarbe = 0xFFE0E0E0;
    double linienBreite = 0.75;

    // The number of cells of the first row; 0 without rows.
    int spalten() const { return zellen.isEmpty() ? 0 : static_cast<int>(zellen.first().size()); }
    bool operator==(const TabellenVorlage&) const = default;
};

namespace tabelle {

// The page texts of the table in `bereich` (page space, positive width and
// height) on a page seen turned by `drehung` quarter turns: first the grid,
// then one text per non-empty cell, row by row and left to right as the
// user sees the page (the header row on top, its text upright). Nothing
// without rows or columns.
QList<SeitenTextPtr> tabelleAlsSeitenTexte(const PdfRechteck& bereich, const TabellenVorlage& vorlage,
                                           int drehung = 0);

// The area of a table dragged out as `gezogen` (page space) on a page seen
// turned by `drehung` quarter turns: `gezogen` itself, or, for a tap or an
// area narrower than 20 or lower than 10 points as seen, 70 points per
// column and 16 per row to the right of and below its top-left corner as
// seen.
PdfRechteck tabellenBereich(const PdfRechteck& gezogen, bool getippt, int zeilen, int spalten, int drehung = 0);

// The text with line breaks so that a line holds about `breite` points at
// `groesse` (an average character taken as half the size wide). Words are
// never broken; paragraphs keep lines of their own.
QString _umbrechen(const QString& text, double breite, double groesse);

// Cells from clipboard text: one row per non-blank line, split at tabs when
// the line has one, else at ";"; rows padded to the longest. Empty when no
// line is left. With limits only the first `maxZeilen` rows and of each its
// first `maxSpalten` cells are kept (the padding too stops there), so that
// work and memory follow the text's size, not rows times the longest row.
QList<QStringList> zellenAusText(const QString& text, qsizetype maxZeilen = std::numeric_limits<qsizetype>::max(),
                                 qsizetype maxSpalten = std::numeric_limits<qsizetype>::max());

}  // namespace tabelle
}  // namespace velmor
