#pragma once
// Reading annotations together with the colour entries (/C) the file
// states for them: the engine tells the colour only of an annotation
// without an appearance stream, and nearly every annotation has one.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/pdf/geteilter_scan.h"
#include "plattform/engine_arbeiter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <optional>

namespace velmor::anmerkungen_schreiben {

// The /C entries of one page's annotations as the file states them.
struct AnmerkungsFarben {
    // The number of entries of /Annots: the engine counts the same entries,
    // so that an index means the same annotation to both.
    int eintraege = 0;
    // By index in /Annots, for the annotations with a /C: the colour as
    // opaque ARGB; none for an empty array or one that is no colour.
    QHash<int, std::optional<quint32>> farben;
};

// The colour of a /C array's components (none: an entry that is no
// number): 1 component grey, 3 RGB, 4 CMYK (each channel 1 - min(1, C + K)),
// components clamped to 0 … 1. Any other length gives none.
std::optional<quint32> anmerkungsFarbe(const QList<std::optional<double>>& komponenten);

// The /C entries of the annotations on `seiten` (0-based page indices) as
// the own object reader finds them in the file's objects; pages it cannot
// find are left out, objects it cannot read give none. Never on the
// window's thread.
QHash<int, AnmerkungsFarben> _anmerkungsFarbenLesen(const PdfObjekte& objekte, const QList<int>& seiten);

// A second engine document over the bytes a document was opened from, in
// which a read after the open reads the pages: the engine keeps every
// annotation it parsed for as long as its document is open, and the
// document shown needs only those of the pages the user turns to. The
// engine thread keeps the copy under `schluessel` from its first read until
// leseKopieSchliessen.
struct LeseKopie {
    qint64 schluessel = 0;
    QByteArray daten;
    QByteArray kennwort;
};
void leseKopieSchliessen(qint64 schluessel);

// anmerkungenEinlesen; with `roh`, the scan of the file's bytes (for a
// protected file: without its security), the colours of the annotations
// come from their /C entries on every page where the own reader counts as
// many annotations as the engine (a missing or empty /C: no colour), read
// off this thread first. The engine's part runs at `prioritaet`; with
// `kopie` it reads in that copy, and reads again in the document itself
// the pages that lose annotations to the model, so that they lose them
// there.
QFuture<EingeleseneAnmerkungen> anmerkungenEinlesen(const LeseQuelle& dokument, SeitenNeuLaden seitenNeuLaden,
                                                    GeteilterScanPtr roh,
                                                    EnginePrioritaet prioritaet = EnginePrioritaet::Normal,
                                                    std::optional<LeseKopie> kopie = std::nullopt);

// anhaengeLesen with the scan of the file's bytes that the other reads at
// open share: the file is scanned once for all of them.
QFuture<QList<AnhangPtr>> anhaengeLesen(const LeseQuelle& dokument, const QSet<int>& seiten, GeteilterScanPtr roh);

// The worker half with the colours found (by page index).
AnmerkungenRoh _lesenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten, bool mitFormular,
                                   const QHash<int, AnmerkungsFarben>& farben);

}  // namespace velmor::anmerkungen_schreiben
