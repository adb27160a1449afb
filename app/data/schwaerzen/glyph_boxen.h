#pragma once
// The boxes glyphs draw, measured by the engine: every glyph asked for is
// shown once on a probe page of the file, in the font the file names, and
// the engine's text page gives the bounds of its outline (of its
// procedure's drawing in a Type 3 font), as the engine draws it. The
// redaction of the page content decides with them whether a glyph meets an
// area (inhalt_schwaerzen).
//
// Engine thread only.

#include "data/schwaerzen/inhalt_schwaerzen.h"

#include <QByteArray>
#include <QMap>

namespace velmor::glyph_boxen {

// The most glyphs measured for one page; the others keep the test by
// advance, ascent and descent.
inline constexpr int maxGlyphen = 20'000;

// The boxes of the glyphs `anfragen` names in the one-page file `datei`,
// in text space at size 1 with the origin at (0, 0), each grown by the
// engine's rounding. A glyph the engine shows nothing for has no entry;
// nothing at all when the probe cannot be made or loaded.
inhalt_schwaerzen::GlyphBoxen messen(const QByteArray& datei,
                                     const QMap<QByteArray, inhalt_schwaerzen::GlyphAnfrage>& anfragen);

}  // namespace velmor::glyph_boxen
