#pragma once
// The invisible text layer of recognised text: each recognised line becomes
// a text object in render mode 3 stretched over the line's rectangle, so the
// page can be searched, selected and copied while it looks as before.

#include "data/erkennung/ocr.h"
#include "data/seitentext/schrift_stil.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "plattform/engine_objekte.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <optional>

namespace velmor::anmerkungen_schreiben {

// The layer in the document with that handle: for every page index in map
// order its lines in order. `schrift` is the
// TrueType file the lines are set in, embedded; none, or a file the engine
// refuses, sets them in standard Helvetica. The font is the caller's
// choice alone, never one a pass before left on the engine thread. A line
// with characters that font lacks is set in an installed font that has
// them; what no font has is left out and given back with its page, as the
// other passes that set text name it. Pages that do not load, lines
// without width or height are passed over.
QFuture<QList<TextErgebnis>> textebeneInDokument(qint64 handle, const QMap<int, QList<OcrZeile>>& zeilen,
                                                 const std::optional<QByteArray>& schrift);
// Its worker half, on the engine thread, with the installed fonts to
// choose from.
QList<TextErgebnis> _textebeneImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<OcrZeile>>& zeilen,
                                            const std::optional<QByteArray>& schrift, const SchriftDateien& dateien);

}  // namespace velmor::anmerkungen_schreiben
