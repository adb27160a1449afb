#pragma once
// The save passes that finish the annotations the engine wrote: inline
// annotation dictionaries become objects of their own, insert and replace
// notes become standard text-edit markup, and replies point at the
// annotation they answer. Each reads the saved bytes and gives the one
// incremental update it adds (empty when it has nothing to change), which
// the caller appends without copying the file (PdfNachtrag::anhaengenAn).
//
// A FormatFehler means the file could not be read as the pass needs; the
// caller keeps the bytes it had and goes on without the pass.
//
// Each pass also takes the file as read already (PdfRoh); read on a basis,
// it looks only at what was appended to that basis.

#include "data/formular/formular_nachtrag.h"
#include "data/pdf/pdf_nachtrag.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <optional>

namespace velmor::anmerkungen_nachtrag {

// Every annotation dictionary written inline in a page's /Annots array
// becomes an object of its own, referenced where it stood, so that later
// passes and other readers address every annotation by number.
PdfNachtrag annotationenIndirekt(const QByteArray& pdf);
PdfNachtrag annotationenIndirekt(const PdfRoh& roh);

// Notes marked /VelmorCaret become Caret annotations: "einfuegen" an
// insertion, "ersetzen" a replacement. The StrikeOut marked /VelmorErsetzen
// with the pair id of a replacement's /VelmorTeil joins that Caret as a
// cross-out (/IRT, /RT /Group). Markers that do not stand in an
// annotation's own dictionary are left alone. The icon the engine could
// only write as a text under /VelmorSymbol becomes the annotation's /Name,
// a name as readers expect it.
PdfNachtrag korrekturenSchreiben(const QByteArray& pdf);
PdfNachtrag korrekturenSchreiben(const PdfRoh& roh);

// Replies and status notes: /VelmorIRT (the id of the annotation answered)
// becomes /IRT pointing at the annotation whose /VelmorID carries that id,
// or goes when none does. An annotation with an id that is written inline
// becomes an object of its own first. An annotation of another program (an
// id beginning with "f") loses its /VelmorID again: the file keeps no key
// of ours on it, and its replies are known by their /IRT. Pop-ups name, as
// /Parent, the annotation whose /Popup names them (a page copied by the
// engine keeps the source file's numbers there).
PdfNachtrag antwortenVerknuepfen(const QByteArray& pdf);
PdfNachtrag antwortenVerknuepfen(const PdfRoh& roh);

// Pop-ups on pages the engine copied from another file. The engine copies
// a page with its annotations but leaves each pop-up's /Parent at the
// number its annotation had in the source, where this file holds some
// other object. Each such pop-up names the copy of that annotation: the one
// whose /Popup names a pop-up of the same parent, else the one that stands
// in the source's place (same subtype and rectangle, counted in order).
// When that annotation was not written (removed, or on another page), or
// the pop-up's /Parent names no annotation of its page at all, the
// reference goes. `herkunft` and `quellen` as for
// formular_nachtrag::feldElternUebernehmen. Empty when nothing needs it; a
// FormatFehler when the file cannot be read.
PdfNachtrag popupElternUebernehmen(const QByteArray& pdf,
                                   const QList<std::optional<formular_nachtrag::SeitenUrsprung>>& herkunft,
                                   const QMap<int, QByteArray>& quellen);

// Markup on pages whose content a size change scaled and moved: the
// annotations the engine marked /VelmorGroesse "f ex ey" get their line
// (/L), vertices (/Vertices) and callout (/CL) points mapped by
// (x·f + ex, y·f + ey), as their rectangle was; the mark goes. A value that
// is not an array of numbers stays as it is.
PdfNachtrag markupGeometrie(const QByteArray& pdf);

}  // namespace velmor::anmerkungen_nachtrag
