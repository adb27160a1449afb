#pragma once
// Writes the stored changes of existing page text into the page content of
// an engine document, as the save pipeline runs it for saving, printing and
// the refresh of the shown PDF. A changed line keeps its text object where
// its own font covers the new text and nothing else changes; otherwise the
// line is set again in a matching font. A changed paragraph is wrapped
// again to the width of the old one, optionally hyphenated and aligned.
//
// The functions with an underscore run only on the engine thread inside
// the pass, with the page open.

#include "kern/pdf_geometrie.h"
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/silbentrennung.h"
#include "data/seitentext/text_aenderung.h"
#include "data/seitentext/text_pdfium.h"
#include "plattform/engine_objekte.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace velmor {

// What became of one change: its page (0-based) and the name of the font
// the new text was set in, or "nicht gefunden" when the old text or a
// usable font was not there (the page then stays as it was).
struct TextErgebnis {
    int seite = 0;
    QString schrift;
    // Characters of the new text that no font could set: left out.
    QList<char32_t> fehlend;
    bool operator==(const TextErgebnis&) const = default;

    bool gefunden() const { return schrift != nichtGefunden(); }
    // untranslated: a status of the engine pass, never shown as it is.
    static QString nichtGefunden() { return QStringLiteral("nicht gefunden"); }
};

// Red, green, blue and alpha, 0 to 255.
struct TextFarbe {
    unsigned r = 0, g = 0, b = 0, a = 255;

    // The channels of an ARGB colour (alpha in the high byte).
    static TextFarbe ausArgb(quint32 argb) {
        return {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF};
    }
};

namespace anmerkungen_schreiben {

// The pass over the document with that handle: for every page in map order
// every change in its order. One result per change of every page that
// loads (a page that does not load gives none). Fails before any work when
// a change asks for hyphenation and the patterns are missing.
// `inhaltBewahren`: a changed page keeps the bytes of its own content
// streams, and the save pass of data/dokument/inhalt_bewahren_nachtrag.h
// must run over the written file; without it (a later engine pass reads or
// writes the pages again) the engine writes each changed page anew.
QFuture<QList<TextErgebnis>> textAenderungenInDokument(qint64 handle,
                                                       const QMap<int, QList<TextAenderungPtr>>& aenderungen,
                                                       bool inhaltBewahren = false);

// Its worker half; `trennung` serves the changes that ask for hyphenation.
QList<TextErgebnis> _aendernImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<TextAenderungPtr>>& aenderungen,
                                          Silbentrennung::Zeiger trennung, const SchriftDateien& dateien,
                                          bool inhaltBewahren = false);

// Replaces one line; the font's display name, or none (nothing changed).
// Without a new font or size only the line's objects whose text changed
// are set again, each in its own font, within its old width (and that of
// the objects after it whose text went into it; the line's last run also
// the free room beside it where it needs no squeezing there); a text that
// would have to be squeezed to less than 0.6 of its width there is
// refused. `imAbsatz`: the line is one of
// a paragraph, whose text is not squeezed (at most to 0.97) and whose
// last run keeps its width: where it does not fit, the caller sets the
// paragraph anew.
std::optional<QString> _textErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                     const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena);
// The same with the page's running search, which learns what changed.
std::optional<QString> _textErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                     const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena,
                                     SeitenSuche& suche, bool imAbsatz = false);

// Whether a change of one line can be written as the pass writes it,
// without changing the page: false when the new text of a run fits its
// room only squeezed along the baseline below what `_textErsetzen`
// allows, so the pass refuses it; none when the line or a font is missing.
std::optional<bool> _zeilePasst(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                const PdfPunkt& ursprung, SchriftCache& cache, bool imAbsatz = false);

// Replaces a paragraph (a change with paragraph lines): all its lines go
// and the new text is wrapped to the old width with the old line distance,
// in the old drawing order; where it needs more lines than the old one
// had, they go into the free room below it. None when a line or a font is
// missing, when the paragraph's own font lacks characters of the new text
// and no other font was asked for, or when the new text does not fit (see
// `_absatzPruefen`; nothing changed).
std::optional<QString> _absatzErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                       const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena,
                                       const Silbentrennung* trennung);
std::optional<QString> _absatzErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                       const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena,
                                       const Silbentrennung* trennung, SeitenSuche& suche);

// What laying a paragraph change's new text out found.
struct AbsatzPruefung {
    // The pass sets it.
    bool passt = false;
    // The paragraph's own font lacks characters of the new text and no font
    // was asked for: the pass sets no paragraph of it (only a change within
    // one line).
    bool fremd = false;
    // A word of it is wider than the paragraph.
    bool zuBreit = false;
    // The new lines beyond the old paragraph's box for which the page has
    // no free room below it (the lowest of them first to lack it and all
    // after it).
    int zeilenOhnePlatz = 0;
};

// Lays the paragraph change's new text out as the pass would, in the font
// it would choose (loaded through `cache` where the paragraph's own font
// does not encode the text): wrapped to the old width with the old line
// distance, growing by lines into free room below the paragraph. Does not
// change the page. None when a line or every font is missing.
std::optional<AbsatzPruefung> _absatzPruefen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                            const PdfPunkt& ursprung, const Silbentrennung* trennung,
                                            SchriftCache& cache);

// The text a change writes for its new text: the engine's mark of a hyphen
// at a line end (U+0002) becomes the hyphen it stands for.
QString _schreibText(const QString& text);

// Whether two different fonts of the page's text share one base name; the
// engine cannot write such a page's content again without mixing them up
// unless their text is marked for the save (gleichnamige_schriften.h).
bool _schriftNamenDoppelt(FPDF_PAGE seite);

// Draws the underline and strike-through the change asks for under or
// through the text object (appended at the end of the page).
void _textLinien(FPDF_PAGE seite, FPDF_PAGEOBJECT objekt, const TextAenderung& aenderung, const TextFarbe& farbe);

// The colour of a change: its own when set, else the object's fill colour.
TextFarbe _textFarbe(const TextAenderung& aenderung, FPDF_PAGEOBJECT objekt);

// The size factor of a change for an object: new size / visible size when
// the new size is a positive finite number and the visible size is not 0;
// otherwise 1.
double _groessenFaktor(const TextAenderung& aenderung, FPDF_PAGEOBJECT objekt);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
