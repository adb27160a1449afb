#pragma once
// How a font of a page writes characters, so that text set anew in it keeps
// each character's code. The engine encodes a character by looking it up
// in the font's /ToUnicode map and encoding, lowest code first, and
// settles for a code whose glyph only looks right: a TeX font in T1
// encoding has ß at 0xFF, yet its font program's own encoding names ß at
// 0xDF, where the font's widths hold the width of SS. Written there, ß
// draws with the advance of SS ("Zeitgemäß e"). What the page's readers
// see is asked of the engine itself: every code is set once, far off the
// page, and read back with its glyph and advance; a character goes to the
// code whose advance fits its glyph (a code that borrows a glyph carries
// another glyph's width), the lowest among equals.
//
// Everything runs on the engine thread inside one pass over one document.

#include "plattform/engine_objekte.h"

#include <QHash>
#include <QList>
#include <QString>
#include <map>
#include <optional>

namespace velmor {

class SchriftKodierung {
public:
    struct Kode {
        uint32_t code = 0;
        // The advance at size 1, in text space.
        double breite = 0;
        // The engine encodes the character to a code of this width itself.
        bool wieEngine = true;
    };

    // Read on the page (which must be open and is left as it was).
    static SchriftKodierung lesen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_FONT schrift);

    const Kode* kode(char32_t zeichen) const;
    // The codes of the text when the engine would encode a character of it
    // to another code than the page's readers expect and every character
    // has its code here; none when the engine's own encoding serves.
    std::optional<QList<uint32_t>> codes(const QString& text) const;

private:
    QHash<char32_t, Kode> _kodes;
};

// The encodings of the page fonts one pass sets text in, each read once.
// While a pass holds one for a page (`Aktiv`), new text objects of the
// pass are filled and measured through it; fonts the pass loaded itself
// are encoded by the engine as it loaded them and never read here.
class SchriftKodierungen {
public:
    SchriftKodierungen() = default;
    SchriftKodierungen(const SchriftKodierungen&) = delete;
    SchriftKodierungen& operator=(const SchriftKodierungen&) = delete;

    // A font the pass loaded (a file or a standard-14 font).
    void eigene(FPDF_FONT schrift) { _eigene[schrift] = true; }

    // Makes the encodings the ones of the running pass on the engine
    // thread, read on `seite`, for as long as it lives.
    class Aktiv {
    public:
        Aktiv(SchriftKodierungen& k, FPDF_DOCUMENT dokument, FPDF_PAGE seite);
        ~Aktiv();
        Aktiv(const Aktiv&) = delete;
        Aktiv& operator=(const Aktiv&) = delete;

    private:
        Aktiv* _vorher;
        friend class SchriftKodierungen;
        SchriftKodierungen& _k;
        FPDF_DOCUMENT _dokument;
        FPDF_PAGE _seite;
    };

    // The encoding of a page font in the running pass; none outside one or
    // for a font the pass loaded.
    static const SchriftKodierung* fuer(FPDF_FONT schrift);

private:
    std::map<FPDF_FONT, SchriftKodierung> _gelesen;
    std::map<FPDF_FONT, bool> _eigene;
};

namespace anmerkungen_schreiben {

// Fills a new text object of the font with the text: through the page
// font's own codes where the engine would pick others (see above), else
// as the engine encodes it.
bool _textSetzen(FPDF_PAGEOBJECT objekt, FPDF_FONT schrift, const QString& text, EngineArena& arena);

// The advance of one character set in the font at size 1 (text space),
// as the page's readers place it; false where the engine knows none.
bool _zeichenBreite(FPDF_FONT schrift, char32_t zeichen, double& breite);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
