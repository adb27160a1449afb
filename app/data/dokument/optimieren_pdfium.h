#pragma once
// Image recompression of page content through the engine: large images
// scaled down to a target resolution and re-encoded as JPEG, in place in an
// open engine document. Black-and-white scans, small images, images with
// transparency, images inside forms and images used more than once stay.

#include "data/dokument/speicher_dienste.h"
#include "plattform/engine_objekte.h"

#include <QList>
#include <QString>

namespace velmor::anmerkungen_schreiben {

// bilderOptimierenInDokument (speicher_dienste.h) runs this over the pages
// `seiten` (0-based) of an open engine document; a page that does not load
// is passed over.

// ---- Worker half (engine thread only) ----

OptimierungsErgebnis _optimierenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten,
                                              const BildOptimierung& optionen);

// One image: the bytes its new JPEG saves over its raw stream, or 0 when
// it stays as it is.
qint64 _bildOptimieren(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT bild,
                       const BildOptimierung& optionen, EngineArena& arena);

// What stands for the image's raw (still encoded) data: its length, a colon
// and a 32-bit FNV-1a hash (of every byte up to 1 MiB, of every seventh
// beyond); empty for an image without raw data.
QString kennung(FPDF_PAGEOBJECT bild);

}  // namespace velmor::anmerkungen_schreiben
