#pragma once
// Fonts of one base name on one page, such as a TeX font embedded once and
// used through two encodings. The engine writes a page's content naming
// each font by its base name and type, so every such font comes back as
// the first of them, and text that was never touched would be drawn in the
// other's glyphs. Before a changed page is written, its text objects in
// such fonts are marked with a key of their font: which glyphs of a fixed
// set the font encodes with a width. After the file is written, a save
// pass (gleichnamige_schriften_nachtrag.h) gives each marked text the font
// dictionary of that key again and takes the marks out.

#include "plattform/engine_arbeiter.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <vector>

namespace velmor {

// A glyph of the key's set: its name in an encoding and its character.
struct SchriftGlyphe {
    QByteArray name;
    char32_t zeichen;
};

namespace schrift_kennung {

// The name of the mark on the text and the key of the hidden annotation
// that keeps a font in the file until the save pass has named it again;
// its value is the font's key.
inline constexpr const char* k_marke = "VelmorSchrift";
inline constexpr const char* k_anker = "VelmorSchriftAnker";

// The glyphs a key looks at: letters, digits and the punctuation, quotes,
// dashes, ligatures and capital Greek of the TeX text encodings, each with
// one character. Two encodings of one font differ in which of them their
// text used. Not ß: a simple font's code 255 is where the engine puts a
// character it cannot encode.
const std::vector<SchriftGlyphe>& glyphen();

// The key of one flag per glyph of the set: a digest of the names present.
QByteArray kennung(const QList<bool>& vorhanden);

}  // namespace schrift_kennung

namespace anmerkungen_schreiben {

// The key of a font: which glyphs of the set it encodes with a width other
// than that of its code 0 (where a character it cannot encode is
// measured). Runs on the engine thread.
QByteArray _glyphenKennung(FPDF_FONT schrift);

// Marks every text object of the page whose font shares its base name with
// another font of the page with that font's key (made unique among them by
// the font's place where two fonts' glyphs give one key), and gives each such font
// a hidden annotation that keeps it in the written file and tells the save
// which dictionary the key stands for; gives how many objects it marked.
// With `nur`, only those objects are marked and only their fonts get an
// anchor (for a page whose own streams stay and name every font).
int _gleichnamigeMarkieren(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const QSet<FPDF_PAGEOBJECT>* nur = nullptr);

// Writes the page's content anew (FPDFPage_GenerateContent), for a pass
// that changed or moved objects the page already had, or put one in front
// of them: the engine then writes the page's old streams as well. On a
// page with fonts of one base name their text is marked first, so that the
// save's pass over the written file gives it its own font again; the save
// must run that pass for the page. Gives the engine's answer.
bool _seiteNeuSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
