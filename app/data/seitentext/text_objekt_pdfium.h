#pragma once
// Which existing page text lies under a tapped point: the text object hit,
// the line it belongs to and the paragraph around that line, with the font,
// size and colour of the line. What the in-place editor and the edit
// dialog start from.
//
// The functions with an underscore run only on the engine thread with the
// page open; their rectangles are in the page's own user space.

#include "kern/pdf_geometrie.h"
#include "data/seitentext/text_aenderung.h"
#include "data/seitentext/text_pdfium.h"
#include "plattform/engine_arbeiter.h"

#include <QFuture>
#include <QList>
#include <functional>
#include <optional>

namespace velmor::anmerkungen_schreiben {

// The text under `punkt` (relative to the page origin) on the page
// counted from 1; none when there is no page, no visible text object
// within 2 pt of the point, or only white space in its line.
QFuture<std::optional<TextObjektInfo>> textObjektBei(qint64 handle, int seitenNummer, PdfPunkt punkt);
// Its worker half, for the 0-based page index.
std::optional<TextObjektInfo> _textObjektImHintergrund(FPDF_DOCUMENT dokument, int index, PdfPunkt punkt);

// The line around the entry at `position`: the entries at about its
// height (bottom within 0.3 × its height, height between 0.6 and 1.6
// times its own), left to right, as far as each gap to the next is less
// than its height. Empty when the entry has no height.
TextEintraege _zeileUm(const TextEintraege& eintraege, qsizetype position);

// The paragraph around the line at `start` among the page's lines (top
// to bottom): horizontal lines of about the same size that overlap it,
// at an even line distance, the upper one at most slightly indented; a
// short line ends the paragraph. A line that is turned or skewed is a
// paragraph of its own.
QList<TextEintraege> _absatzUm(const QList<TextEintraege>& zeilen, qsizetype start,
                               const std::function<QString(const TextEintraege&)>& textVon);

}  // namespace velmor::anmerkungen_schreiben
