#pragma once
// Redaction in the page's own content stream, instruction by instruction:
// what lies under the areas is taken out and everything else is written
// back byte for byte. Text-showing instructions lose the glyphs under an
// area while the others keep their exact place (the removed glyphs' advance
// becomes an offset of the text array; in a Type 3 font, whose advances
// readers round differently, a blank glyph of the page's copy of the font
// takes each one's place); images lose the pixels under an
// area, in their own colour space, packed with Flate; inline images alike;
// forms that reach under an area are copied for this use and cut the same
// way, so that other uses and other pages keep theirs, and keep only the
// resources their new content names; paths and images wholly under an area
// go; stroked lines lose what their stroke draws under an area
// (linien_schneiden). Shadings and filled shapes that only reach under an
// area stay beneath the black cover that closes the page's content.
//
// The pass works on a file of one page (EinzelSeiten) with the own object
// reader and incremental writer. Content it cannot read (a filter it does
// not decode, a font without widths it knows, an image it cannot decode)
// makes it give up on the page, so that the caller can take another way.

#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace velmor::inhalt_schwaerzen {

struct Ergebnis {
    // The file of the page with its content redacted and the covers drawn.
    QByteArray datei;
    // Items taken out or changed, and items that met an area but stay in
    // the content under the cover (filled shapes that may carry content
    // there).
    int geaendert = 0;
    int verblieben = 0;
};

// The page of the one-page file `datei` redacted under `bereiche` (in the
// page's default user space). None when its content cannot be read.
std::optional<Ergebnis> seiteSchwaerzen(const QByteArray& datei, const QList<PdfRechteck>& bereiche);

}  // namespace velmor::inhalt_schwaerzen
