#pragma once
// A change of existing page text, as the page-text editing makes it and the
// document model keeps it per page until the save pipeline writes it into
// the page content. The model only stores and passes these on.
//
// And the pure text functions that the editing views and the text-change
// pass share: line breaking with hyphenation, justified word positions, the
// WinAnsi test, alignment detection and the joining of extracted lines. They
// call no engine and keep no state, so any thread may use them.

#include "kern/pdf_geometrie.h"
#include "data/seitentext/silbentrennung.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

// Paragraph alignment; the position is the index the text-change pass uses.
enum class TextAusrichtung { links, zentriert, rechts, block };

// One text line of a page with its rectangle relative to the page origin.
struct TextZeile {
    PdfRechteck rechteck;
    QString text;
    bool operator==(const TextZeile&) const = default;
};

// One change of existing page text. Immutable and without value equality:
// it travels as TextAenderungPtr and is found by identity.
struct TextAenderung {
    // Hyphenate when the paragraph is wrapped again (paragraph changes only).
    const bool silbentrennung = false;
    // None means left.
    const std::optional<TextAusrichtung> ausrichtung{};
    // Factor of the visible font size; none (or ≤ 0) keeps the measured one.
    const std::optional<double> zeilenabstand{};
    // Font key chosen by the user ("arial"); none keeps the line's font.
    const std::optional<QString> schrift{};
    const std::optional<bool> fett{};
    const std::optional<bool> kursiv{};
    const bool unterstrichen = false;
    const bool durchgestrichen = false;
    // The lines of the paragraph being replaced, top to bottom; none: the
    // change replaces one line.
    const std::optional<QList<TextZeile>> absatzZeilen{};
    // The edited line, relative to the page origin.
    const PdfRechteck rechteck{};
    const QString alt{};
    // "\n" starts a new paragraph.
    const QString neu{};
    // New visible font size in points; none keeps it.
    const std::optional<double> groesse{};
    // New text colour 0xAARRGGBB; none keeps the line's colour.
    const std::optional<quint32> farbe{};

    bool operator==(const TextAenderung&) const = delete;

    bool schriftGeaendert() const { return schrift || fett || kursiv; }
    bool mitFormat() const {
        return schriftGeaendert() || unterstrichen || durchgestrichen || ausrichtung || zeilenabstand;
    }
};
using TextAenderungPtr = std::shared_ptr<const TextAenderung>;

// The existing page text under a tapped point: its line, the paragraph
// around it, and how the line's first text object is set. Rectangles are
// relative to the page origin.
struct TextObjektInfo {
    QString text;
    PdfRechteck rechteck;
    // The lines of the paragraph, top to bottom; none when it has fewer
    // than two.
    std::optional<QList<TextZeile>> absatzZeilen;
    // The font's name without subset prefix; "" when it has none.
    QString schrift;
    bool eingebettet = false;
    // Visible font size in points.
    double groesse = 0;
    // 0xFFRRGGBB: always opaque.
    quint32 farbe = 0xFF000000;

    // The paragraph lines joined into one text; "" without paragraph lines.
    QString absatzText() const;
};

// What the user has entered in an edit of page text not yet applied: the
// text and the format choices (none: as the text is). Kept while the
// in-place editor is built anew over a new rendering of its page.
struct TextEntwurf {
    QString text;
    std::optional<bool> fett;
    std::optional<bool> kursiv;
    bool unterstrichen = false;
    bool durchgestrichen = false;
    bool silbentrennung = true;
    std::optional<quint32> farbe;
    TextAusrichtung ausrichtung = TextAusrichtung::links;
    bool operator==(const TextEntwurf&) const = default;
};

// A line produced by line breaking, and whether it ends its paragraph.
struct UmbruchZeile {
    QString text;
    bool absatzEnde = false;
    bool operator==(const UmbruchZeile&) const = default;
};

// A piece of an old text replaced by new text: the characters from
// `anfang` up to `ende` (exclusive) of the old text become `durch`.
struct TextErsatz {
    qsizetype anfang = 0;
    qsizetype ende = 0;
    QString durch;
    bool operator==(const TextErsatz&) const = default;
};

namespace text_aenderung {

// The width in points a text takes when set.
using Messen = std::function<double(const QString& text)>;
// The break points of one word (Silbentrennung::stellenImText).
using Trennen = std::function<QList<TrennStelle>(const QString& wort)>;

// Wraps `text` to `breite` points. "\n" separates paragraphs; words are
// separated by runs of spaces (a tab stays inside its word). A word that
// does not fit is divided at the last break point whose piece fits, when
// `trennen` is given; a word that cannot be divided stands alone on its
// line, uncut. Every paragraph ends with exactly one flagged line; an
// empty paragraph gives one empty flagged line. A width that is not a
// number fits nothing.
QList<UmbruchZeile> umbrechenMitEnde(const QString& text, const Messen& messen, const Trennen& trennen,
                                     double breite);

// The x position of each word of a justified line from `links` to
// `rechts`: equal gaps (negative when the words are wider than the space),
// the last word ending at `rechts`. One word or none: {links}.
QList<double> blocksatzPositionen(const QList<double>& breiten, double links, double rechts);

// Whether every character can be written in the WinAnsi encoding of the
// standard-14 fonts. The empty text can.
bool winAnsiReicht(const QString& text);

// The code points of the text, each once, in their order.
QList<char32_t> zeichenVon(const QString& text);
// The text without these characters.
QString ohneZeichen(const QString& text, const QList<char32_t>& zeichen);
// Characters for a message: "U+10000, U+1D11E" (a character no font has
// cannot be shown as itself).
QString zeichenListe(const QList<char32_t>& zeichen);

// The alignment of a paragraph from its line rectangles, top to bottom,
// with a tolerance of 1.5 pt. Fewer than two lines are `links`; justified
// needs at least three lines with a shorter last line.
TextAusrichtung ausrichtungErkennen(const QList<PdfRechteck>& zeilen);

// The extracted lines of a paragraph as one text: trimmed, blank lines
// dropped, joined by one space; a word divided at a line end ("Sil-",
// "be") is joined again when the next line starts with a lower-case
// letter. A soft hyphen or U+0002 at a line end counts as a hyphen.
QString absatzVerbinden(const QStringList& zeilen);

// A paragraph change whose new text differs from the old one within one of
// its lines, as a change of that line alone: typing over a word changes
// nothing else of the paragraph. None when the difference reaches over a
// line end, the new text starts a paragraph, or the change asks for a font,
// size, colour, line spacing, lines or an alignment other than the
// paragraph's own, all of which take the whole paragraph.
std::optional<TextAenderung> zeilenAenderung(const TextAenderung& absatz);

// The changes search and replace makes of a page's lines: one per line
// that holds the search text (matched literally; with `ganzesWort` not
// next to a letter or digit; case-insensitively unless `grossKlein`), its
// new text having every match replaced by `ersatz` taken literally. And
// the number of matches. An empty search text finds nothing.
struct ErsetzenErgebnis {
    QList<TextAenderungPtr> aenderungen;
    int treffer = 0;
};
ErsetzenErgebnis ersetzenAenderungen(const QList<TextZeile>& zeilen, const QString& suche, const QString& ersatz,
                                     bool ganzesWort, bool grossKlein);

// Where `neu` differs from `alt`, word by word: the fewest replacements of
// whole words and runs of spaces that turn `alt` into `neu`, left to right
// and not overlapping. Equal texts give none. The words that stay are found
// as the longest common sequence, so a line with two changed words gives
// two replacements, each within its word.
QList<TextErsatz> ersetzungen(const QString& alt, const QString& neu);

// Whether a change made by the editing views changes anything: a new text,
// a size, colour, font, bold, italic, line spacing, underline or
// strike-through, or an alignment other than the one `erkannt` on the page
// (none counts as left). Hyphenation alone changes nothing.
bool aendertEtwas(const TextAenderung& aenderung, TextAusrichtung erkannt);

}  // namespace text_aenderung

}  // namespace velmor
