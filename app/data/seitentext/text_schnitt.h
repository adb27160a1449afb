#pragma once
// Text that clips (render modes 4 to 7) survives the engine writing a page's
// content anew. The engine writes each object of a stream it touches in a
// q … Q of its own and carries clip paths over, but not the clip a text
// object adds: what was drawn inside the outline of a word would then fill
// its whole area. So before a pass lets the engine write such a page, the
// clipping text objects and the objects they clip get marks (marked content
// the engine writes around them); the save pass after the engine
// (data/engine/text_schnitt_nachtrag.h) sets the clip again in front of
// each clipped object and takes the marks out.

#include "plattform/pdfium_bindungen.h"

#include <QList>

namespace velmor::text_schnitt {

// The marks: on a clipping text object, with the number of its text block
// (its group) under the key `k_gruppen`; on a clipped object, with the
// groups that clip it, outermost first, separated by spaces.
inline constexpr const char* k_text = "VelmorTextSchnitt";
inline constexpr const char* k_geschnitten = "VelmorImTextSchnitt";
inline constexpr const char* k_gruppen = "G";

}  // namespace velmor::text_schnitt

namespace velmor::anmerkungen_schreiben {

// Marks the page's clipping text and what it clips, when it has any. Call
// right before the page content is generated, and only when the pass
// changed objects the page already had: marking makes the engine write
// their streams anew. The page's index is noted for
// `_textSchnittSeiten`.
void _textSchnittVormerken(FPDF_DOCUMENT dokument, FPDF_PAGE seite, int index);

// Whether text on the page, or in a form it draws, clips.
bool _textSchneidet(FPDF_PAGE seite);

// The indices of the document's pages marked so far, ascending; the note
// is cleared. Engine thread.
QList<int> _textSchnittSeiten(FPDF_DOCUMENT dokument);

}  // namespace velmor::anmerkungen_schreiben
