#pragma once
// The objects of a page's content (text runs, paths, images, shadings, form
// objects) as the engine lists them, and the pass that moves, scales and
// deletes them. Objects are named by their position in the page's object
// list, so a listing and the changes made from it refer to the same page
// state: the changes of one pass all refer to the list as it was before it.
//
// Geometry at the interface is relative to the page origin (the lower-left
// corner of the crop box, else of the media box); the worker adds the
// origin before it talks to the engine.

#include "kern/pdf_geometrie.h"
#include "plattform/engine_objekte.h"

#include <QFuture>
#include <QList>
#include <QMap>

namespace velmor {

// One change of a page object: scaled by `faktor` about the page point
// `anker`, then moved by `dx`, `dy`; or deleted.
struct SeitenObjektAenderung {
    PdfPunkt anker;
    double dx = 0;
    double dy = 0;
    double faktor = 1;
    int index = 0;
    bool loeschen = false;

    bool operator==(const SeitenObjektAenderung&) const = default;
};

// One object of a page's content: its index in content order, its bounds
// relative to the page origin and the engine's object type (1 text, 2 path,
// 3 image, 4 shading, 5 form object, 0 other).
struct SeitenObjekt {
    int index = 0;
    PdfRechteck rahmen;
    int typ = 0;

    bool operator==(const SeitenObjekt&) const = default;
};

namespace anmerkungen_schreiben {

// The objects of page `index` (0-based) of the open engine document, in
// object order; objects whose bounds the engine cannot give are left out,
// and a page that does not load lists nothing.
QFuture<QList<SeitenObjekt>> seitenObjekteLesen(qint64 handle, int index);

// Applies the changes per page index to the open engine document and writes
// the changed pages' content anew. Only the pages named are loaded; a page
// that does not load and a change whose index is outside its page's object
// list are passed over.
QFuture<void> objekteAendernInDokument(qint64 handle, const QMap<int, QList<SeitenObjektAenderung>>& objekte);

// ---- Worker half (engine thread only) ----

QList<SeitenObjekt> _objekteImHintergrund(FPDF_DOCUMENT dokument, int index);
void _objekteAendernImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<SeitenObjektAenderung>>& objekte);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
