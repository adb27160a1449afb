#pragma once
// The redaction mark over a hit of a search.

#include "kern/pdf_geometrie.h"

namespace velmor::schwaerzen_muster {

// The mark over the boxes of a hit: a point above and below them, so that
// the cover hides the glyphs' edges, and no wider than they are: every
// character whose box the mark meets is taken out whole, and a neighbour
// such as the comma after a word must stay.
inline PdfRechteck trefferMarke(const PdfRechteck& boxen) {
    return {boxen.links, boxen.unten - 1, boxen.rechts, boxen.oben + 1};
}

}  // namespace velmor::schwaerzen_muster
