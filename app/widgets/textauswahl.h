#pragma once
// What the text menu makes of selected text: the address of a web search
// for it, and the line rectangles of a selected range.

#include "kern/pdf_geometrie.h"

#include <QList>
#include <QString>

namespace velmor::textauswahl {

// The longest query handed to the web search.
inline constexpr int websucheGrenze = 200;

// An https address of the web search `suche` (host and path; an address
// that is not https with a host falls back to the standard search) whose
// parameter "q" holds the text with white-space runs made one space,
// trimmed and cut to 200 UTF-16 code units.
QString websucheAdresse(const QString& text, const QString& suche = {});

// One rectangle per text line touched by the range from `start` up to, not
// including, `ende`: characters that are not white space and whose boxes
// have a size, merged into lines, from top to bottom.
QList<PdfRechteck> auswahlZeilen(const QString& seitenText, const QList<PdfRechteck>& boxen, int start, int ende);

}  // namespace velmor::textauswahl
