#pragma once
// The part of a TrueType font file that a text needs: the glyphs of its
// characters (and the glyphs they are composed of) keep their outlines and
// their numbers, every other glyph becomes empty, the character map holds
// only the text's characters, and the tables that only layout engines read
// (substitution, positioning, kerning, glyph names) go. An embedded font
// then costs a few kilobytes instead of the whole file, and a PDF that
// numbers its glyphs as the whole file does reads it unchanged.

#include <QByteArray>
#include <QList>
#include <array>
#include <optional>

namespace velmor::schrift_teilmenge {

// The reduced file for these characters; empty when the file is no
// TrueType font with glyph outlines that can be read here (a collection,
// CFF outlines, a damaged table): the caller then embeds the whole file.
QByteArray teilmenge(const QByteArray& datei, const QList<char32_t>& zeichen);

// The glyph number the file's character map gives the character; 0 when
// it has none or the map cannot be read.
unsigned glyphNummer(const QByteArray& datei, char32_t zeichen);

// What a font descriptor says of a TrueType file, in thousandths of an em.
struct Masse {
    int aufstieg = 0;
    int abstieg = 0;
    // xMin, yMin, xMax, yMax of all glyphs.
    std::array<int, 4> rahmen{};
};
// None when the file's 'head' or 'hhea' cannot be read.
std::optional<Masse> masse(const QByteArray& datei);
// The glyph's advance in thousandths of an em; none when the file's
// metrics cannot be read. A glyph past the last full metric takes the last
// advance, as the format has it.
std::optional<int> vorschub(const QByteArray& datei, unsigned glyph);

}  // namespace velmor::schrift_teilmenge
