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

namespace velmor::schrift_teilmenge {

// The reduced file for these characters; empty when the file is no
// TrueType font with glyph outlines that can be read here (a collection,
// CFF outlines, a damaged table): the caller then embeds the whole file.
QByteArray teilmenge(const QByteArray& datei, const QList<char32_t>& zeichen);

// The glyph number the file's character map gives the character; 0 when
// it has none or the map cannot be read.
unsigned glyphNummer(const QByteArray& datei, char32_t zeichen);

}  // namespace velmor::schrift_teilmenge
