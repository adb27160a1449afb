#pragma once
// Draws the new page texts (filled rectangles, one stroked line path and
// text lines) into the page content of an engine document, as the save
// pipeline runs it for saving, printing and the refresh of the shown PDF.
// Also finds the one font file the program embeds for text outside WinAnsi.

#include "data/seitentext/schrift_stil.h"
#include "data/seitentext/seiten_text.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "plattform/engine_objekte.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmor::anmerkungen_schreiben {

// The pass over the document with that handle: for every page index in map
// order every text in list order, later texts above earlier ones. Pages that
// do not load (or do not exist) are skipped; the others still get theirs.
// Each text is set in a font that has its characters when one is installed;
// what no font has is left out and given back, per page and font the rest
// was set in.
QFuture<QList<TextErgebnis>> seitenTexteInDokument(qint64 handle, const QMap<int, QList<SeitenTextPtr>>& texte);

// Gives the bytes of the embeddable font when the pass needs it.
using SchriftQuelle = std::function<std::optional<QByteArray>()>;

// Its worker half, with the installed fonts and the embeddable font to use.
QList<TextErgebnis> _seitenTexteImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<SeitenTextPtr>>& texte,
                                              const SchriftDateien& dateien, const SchriftQuelle& eingebettet);

// The bytes of the first font file of the fixed list that exists and can be
// read, or none. No state; any thread.
std::optional<QByteArray> einbettbareSchrift();
// The same over a given list of paths; a relative path is passed over.
std::optional<QByteArray> _einbettbareSchrift(const QStringList& pfade);
// The list, absolute paths only: fontconfig's present match for sans-serif
// when it is a TrueType file, then DejaVu Sans.
QStringList _einbettbarePfade();

}  // namespace velmor::anmerkungen_schreiben
