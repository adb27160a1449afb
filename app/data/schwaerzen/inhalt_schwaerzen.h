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
//
// Whether a glyph meets an area is decided with the box its drawing takes
// where the font carries its glyphs (an embedded font program, a Type 3
// font) and that box is known (GlyphBoxen, measured by the caller); a
// glyph goes only where its drawing meets the area, so the line above a
// mark keeps its letters though the font's ascent and descent reach into
// it. Without a measured box the glyph's advance and the font's ascent and
// descent decide, as for fonts whose glyphs a reader takes from elsewhere.

#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <optional>

namespace velmor::inhalt_schwaerzen {

// What each glyph draws: per font, as the resources name it (its value in
// PDF syntax, "12 0 R" or a dictionary written in place), per code the box
// of its drawing in text space at size 1, the origin at (0, 0).
using GlyphBoxen = QHash<QByteArray, QHash<int, PdfRechteck>>;

// The glyphs of one font whose box the pass would like to know: those near
// an area.
struct GlyphAnfrage {
    QByteArray schrift;
    bool zweiByte = false;
    QSet<int> codes;
    bool operator==(const GlyphAnfrage&) const = default;
};

struct Ergebnis {
    // The file of the page with its content redacted and the covers drawn.
    QByteArray datei;
    // Items taken out or changed, and items that met an area but stay in
    // the content under the cover (filled shapes that may carry content
    // there).
    int geaendert = 0;
    int verblieben = 0;
    // Glyphs of fonts that carry their glyphs which lay near an area and
    // had no box in `glyphen`, by font: decided by advance, ascent and
    // descent. Measured and given back, they are decided by their drawing.
    QMap<QByteArray, GlyphAnfrage> anfragen;
};

// The page of the one-page file `datei` redacted under `bereiche` (in the
// page's default user space). None when its content cannot be read.
std::optional<Ergebnis> seiteSchwaerzen(const QByteArray& datei, const QList<PdfRechteck>& bereiche,
                                        const GlyphBoxen& glyphen = {});

}  // namespace velmor::inhalt_schwaerzen
