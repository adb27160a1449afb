#pragma once
// Snapping text markup to the text under it: a dragged box becomes one
// rectangle per text line, from the page's text with one box per character,
// and the text that lies under given rectangles can be read. Pure functions
// apart from loading the page text.

#include "kern/pdf_geometrie.h"

#include <QFuture>
#include <QList>
#include <QString>

namespace velmor::text_einrasten {

// Longer texts of textInRechtecken are cut to 119 characters and "…".
inline constexpr int maxTextLaenge = 120;

// The line rectangles of the text under the dragged box on page `index`
// (0-based) of the open engine document `handle`, top line first; empty
// when the page has no text or no character qualifies.
QFuture<QList<PdfRechteck>> markierungAmText(qint64 handle, int index, const PdfRechteck& box);

// The boxes of the characters whose centre lies in the dragged box (edges
// included), white space and boxes without positive width or height left
// out, merged into lines. Positions beyond the shorter of text and boxes
// are ignored; boxes may come with their edges in either order.
QList<PdfRechteck> zeilenRechtecke(const QString& text, const QList<PdfRechteck>& boxen, const PdfRechteck& box);

// Boxes merged into lines, top line first: a box joins the first line whose
// vertical overlap with it exceeds half the smaller of the two heights.
// There is no horizontal condition: a row of two columns is one line.
QList<PdfRechteck> zeilenZusammenfassen(const QList<PdfRechteck>& boxen);

// The text whose characters have their box centre in one of the areas
// grown by 1 pt, in text order; every other character becomes a blank,
// runs of white space become one blank, the ends are trimmed; at most
// maxTextLaenge characters.
QString textInRechtecken(const QString& text, const QList<PdfRechteck>& boxen, const QList<PdfRechteck>& bereiche);

// The box with left ≤ right and bottom ≤ top.
PdfRechteck normalisiert(const PdfRechteck& r);

}  // namespace velmor::text_einrasten
