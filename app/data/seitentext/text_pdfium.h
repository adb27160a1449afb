#pragma once
// The text of a page as the engine holds it: its visible text objects with
// their bounds, the text of a group of them read as one line, the grouping
// of a page's objects into lines, and the group that forms a line the user
// edited.
//
// The functions with an underscore run only on the engine thread inside an
// operation that has the page (and, where they take one, its text page)
// open; they close nothing themselves. Their rectangles are in the page's
// own user space, not relative to the page origin.

#include "kern/pdf_geometrie.h"
#include "data/seitentext/text_aenderung.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace velmor {

// A visible text object of a page and its bounds.
struct TextEintrag {
    FPDF_PAGEOBJECT objekt = nullptr;
    PdfRechteck rahmen;
};
using TextEintraege = QList<TextEintrag>;

// A page opened for reading its text: the page, its text page and its
// origin, closed together (the text page first).
struct OffeneTextSeite {
    EngineSeite seite;
    EngineTextSeite text;
    PdfPunkt ursprung;
};

namespace anmerkungen_schreiben {

// Opens the page with the 0-based index and its text page; none when the
// page does not load.
std::optional<OffeneTextSeite> _textSeiteOeffnen(FPDF_DOCUMENT dokument, int index);

// The page's text objects in page-object order, without invisible text
// (render mode 3, such as a recognised-text layer), without objects whose
// bounds the engine cannot give, and without text inside form objects.
TextEintraege _textObjekte(FPDF_PAGE seite);

// The text of one text object as the text page reads it. The engine marks
// a hyphen that ends a line with U+0002; it reads as the hyphen it is.
QString _objektText(FPDF_PAGEOBJECT objekt, FPDF_TEXTPAGE textSeite);

// One object of a line: its entry, its text, and where that text starts in
// the line's text.
struct ZeilenTeil {
    TextEintrag eintrag;
    QString text;
    qsizetype anfang = 0;
    qsizetype ende() const { return anfang + text.size(); }
};
// The objects of a line with their place in the line's text, which
// `_zeilenText` reads and is stored in `text`.
QList<ZeilenTeil> _zeilenTeile(const TextEintraege& zeile, FPDF_TEXTPAGE textSeite, QString& text);

// The texts of the entries in list order; one space goes between two
// entries whose horizontal gap is more than 0.15 × the height of the
// second, unless either side already has one there. After an object of a
// single character (text set glyph by glyph) the gap is measured from
// where the pen stands after it, against 0.15 × the visible size: the
// glyphs of a monospaced font stand farther apart than their height
// allows within a word. Not trimmed.
QString _zeilenText(const TextEintraege& zeile, FPDF_TEXTPAGE textSeite);

// How far the second object starts after the pen's place behind the first
// (text of one character), in page space; none where that cannot be told
// (longer text, turned or skewed objects, no width known).
std::optional<double> _vorschubLuecke(FPDF_PAGEOBJECT vorher, const QString& vorherText, FPDF_PAGEOBJECT objekt);

// The text without any white space.
QString _ohneLeerraum(const QString& text);

// The entries whose centres lie within `rechteck` grown by 2 pt, ordered
// by their left edge, when together they read as `erwartet` (white space
// ignored). When an object of a neighbouring line lies among them, the
// line of `_alleZeilen` whose centre lies there and reads as `erwartet`.
// None otherwise: no entries or another text.
std::optional<TextEintraege> _zeileFinden(FPDF_PAGE seite, FPDF_TEXTPAGE textSeite, const PdfRechteck& rechteck,
                                          const QString& erwartet);

// `_zeileFinden` for several lines of one page: the page's entries are read
// once, and its lines grouped once when a lookup first needs them, so that
// a paragraph of many lines does not read the whole page for each line.
// The page must not change while the search is used.
class ZeilenSuche {
public:
    ZeilenSuche(FPDF_PAGE seite, FPDF_TEXTPAGE textSeite);
    std::optional<TextEintraege> finden(const PdfRechteck& rechteck, const QString& erwartet);
    // Leaves these objects out of every later lookup.
    void ohne(const QSet<FPDF_PAGEOBJECT>& objekte);

private:
    FPDF_TEXTPAGE m_textSeite;
    TextEintraege m_eintraege;
    std::optional<QList<TextEintraege>> m_zeilen;
};

// The lines of one page as the text-change pass looks them up, change
// after change, while the changes alter the page: the page's text is read
// once, and read anew only when a line is not found among the objects the
// earlier changes left as they were. Reading the text of a page costs far
// more than finding a line in it.
class SeitenSuche {
public:
    explicit SeitenSuche(FPDF_PAGE seite) : m_seite(seite) {}
    // The line as `_zeileFinden` finds it on the page as it is now.
    std::optional<TextEintraege> finden(const PdfRechteck& rechteck, const QString& erwartet);
    // The text page the last lookup read; valid for the objects it found.
    FPDF_TEXTPAGE text() const { return m_text.get(); }
    // These objects were changed or removed, or objects were added: the
    // text as read no longer holds for them.
    void veraendert(const QSet<FPDF_PAGEOBJECT>& objekte);
    // Where the words of an object found by the last lookup start: the
    // origin of each word's first character, in text order, as the text
    // page reads them (white space and the spaces the engine infers part
    // the words). The objects' lists are read in one walk over the text.
    QList<PdfPunkt> wortAnfaenge(FPDF_PAGEOBJECT objekt);
    // Where the next object takes up the object's last word when the text
    // page reads no break between them (x of its first character's origin).
    std::optional<double> fortsetzung(FPDF_PAGEOBJECT objekt);
    // Every character of the object's words, word by word as
    // `wortAnfaenge` lists them: the x of its origin and how far it stands
    // from the end of the character before (0 for a word's first; NaN
    // where the engine gives no place).
    struct ZeichenOrt {
        double x = 0;
        double abstand = 0;
    };
    QList<QList<ZeichenOrt>> wortZeichen(FPDF_PAGEOBJECT objekt);
    // When the object's first word continues the word of the object before
    // it on the same baseline: where that object's last character ends (its
    // advance).
    std::optional<double> anschluss(FPDF_PAGEOBJECT objekt);

private:
    void _woerterLesen();
    // The place the walk over the words stored for the object, if any.
    std::optional<double> _stelle(const QHash<FPDF_PAGEOBJECT, double>& stellen, FPDF_PAGEOBJECT objekt);

    FPDF_PAGE m_seite;
    EngineTextSeite m_text;
    std::optional<QHash<FPDF_PAGEOBJECT, QList<PdfPunkt>>> m_anfaenge;
    QHash<FPDF_PAGEOBJECT, double> m_fortsetzungen;
    QHash<FPDF_PAGEOBJECT, QList<QList<ZeichenOrt>>> m_zeichen;
    QHash<FPDF_PAGEOBJECT, double> m_anschluesse;
    std::optional<ZeilenSuche> m_suche;
    bool m_veraltet = false;
};

// The union of the entries' bounds; the line must not be empty.
PdfRechteck _zeilenRahmen(const TextEintraege& zeile);

// The entries grouped into lines, top of the page first, each line ordered
// by the left edges of its entries. An entry joins the first open line
// whose baseline lies within 0.3 × the line's visible font size and where
// the entry before or after its place ends (starts) less than 1.5 × that
// size before (after) it, overlapping it by less than that size; lines keep
// the baseline and size of their largest entry so far (the first of
// equals).
QList<TextEintraege> _alleZeilen(const TextEintraege& eintraege);

// The page's lines, top to bottom: the rectangle relative to the page
// origin and the untrimmed text; lines of only white space are left out.
// Page number counted from 1; a page that does not load gives none.
QFuture<QList<TextZeile>> textZeilenLesen(qint64 handle, int seitenNummer,
                                          EnginePrioritaet prioritaet = EnginePrioritaet::Normal);
// Its worker half, for the 0-based page index.
QList<TextZeile> _zeilenImHintergrund(FPDF_DOCUMENT dokument, int index);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
