#pragma once
// Font matching on the engine thread: which font new page text is set in.
// The text keeps its own font when that font has a glyph for every
// character; otherwise an installed font file of the same family and style
// is loaded into the document, else the standard-14 font of the same kind
// when the text fits WinAnsi, else the installed Arial, Times New Roman or
// Courier New file of the same kind (or its metric-compatible stand-in).
//
// Everything below except schriftFuerAenderung runs only on the engine
// thread, inside one operation on one document (ZustandsFehler elsewhere).

#include "data/seitentext/schrift_kodierung.h"
#include "data/seitentext/schrift_stil.h"
#include "data/seitentext/silbentrennung.h"
#include "data/seitentext/text_aenderung.h"
#include "plattform/engine_objekte.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <optional>

namespace velmor {

// A font chosen for new text: an engine font of the pass's document and the
// name under which the pass reports it (the kept font's name, a standard-14
// name, or an installed file's name followed by " (System)").
struct SchriftWahl {
    FPDF_FONT schrift = nullptr;
    QString name;
    // The characters of the text the font has no glyph for: no font that
    // could be chosen has them. They are left out of the text it sets.
    QList<char32_t> fehlend;
};

// The fonts one engine pass loads into one document, each at most once: a
// standard-14 name or a font file's path → its handle. A font that failed
// to load stays in as a failed entry, so it is not tried again. Holds the
// index of installed font files for the pass as well. Closes its fonts when
// it goes, on the engine thread; the text objects that use them keep their
// own references.
class SchriftCache {
public:
    explicit SchriftCache(SchriftDateien dateien = SchriftDateien::system()) : _dateien(std::move(dateien)) {}
    SchriftCache(const SchriftCache&) = delete;
    SchriftCache& operator=(const SchriftCache&) = delete;

    const SchriftDateien& dateien() const { return _dateien; }

    // The handle under `schluessel`, loaded with `laden` on the first ask;
    // null for a font that did not load.
    FPDF_FONT holen(const QString& schluessel, const std::function<EngineSchrift()>& laden);
    // Whether the font writes a space (_hatLeerzeichen), measured once.
    bool leerzeichen(FPDF_FONT schrift, const std::function<bool()>& messen);

    // The characters a font choice of the pass had to leave out, each once
    // in the order met; `nehmen` hands them over and starts anew.
    void fehlendMerken(const QList<char32_t>& zeichen);
    QList<char32_t> fehlendNehmen() { return std::exchange(_fehlend, {}); }

    // The encodings of the page fonts the pass sets text in; the fonts
    // loaded here are known to them as the pass's own.
    SchriftKodierungen& kodierungen() { return _kodierungen; }

    // Every character the pass may set in a font file it loads: the files
    // are then embedded as the part these need (schrift_teilmenge.h), not
    // whole. Unset: whole.
    void teilmengeSetzen(const QString& zeichen);
    const std::optional<QList<char32_t>>& teilmenge() const { return _teilmenge; }

private:
    SchriftDateien _dateien;
    std::map<QString, EngineSchrift> _schriften;
    std::map<FPDF_FONT, bool> _leerzeichen;
    QList<char32_t> _fehlend;
    SchriftKodierungen _kodierungen;
    std::optional<QList<char32_t>> _teilmenge;
};

// What the editor is told before it stores a text change: the font the
// text will be set in, or why the change cannot be stored.
struct SchriftVorschau {
    QString schrift;
    QString fehler;
    // The characters of the new text no font has; the save leaves them out.
    QList<char32_t> fehlend;
    bool operator==(const SchriftVorschau&) const = default;
};

namespace anmerkungen_schreiben {

// The style of an engine font: its base name, descriptor flags and weight.
SchriftStil _schriftStil(FPDF_FONT schrift);

// The font for new text that replaces text set in `schrift` when the user
// chose no font: the own font when it writes the text, else the first of
// the installed file of the family, the standard-14 font of the kind (text
// in WinAnsi), the installed file of the kind (Arial, Times New Roman or
// Courier New, or their stand-ins) and an installed file that has the
// text's characters (SchriftDateien::mitZeichen) that has every glyph; when
// none has them all, the one of them that lacks the fewest (the first of
// equals), with the characters it lacks (noted in the cache). None when no font loads (the caller leaves the
// text as it is). A font file that is there but cannot be read or loaded
// counts as missing, and the search goes on. The editor's preview and the
// text-change pass both choose through here, so what the user is told is
// what the save writes.
std::optional<SchriftWahl> _passendeSchrift(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& text,
                                            SchriftCache& cache, EngineArena& arena);

// The font for new text when the change names a font key, bold or italic;
// `stil` is the style of the text's present font. "helvetica", "times" and
// "courier" always give a standard-14 font; other keys the installed file
// of that family when it covers the text, else the standard-14 font of the
// same kind when the text fits WinAnsi; else none (the caller then falls
// back to _passendeSchrift).
std::optional<SchriftWahl> _gewaehlteSchrift(FPDF_DOCUMENT dokument, const SchriftStil& stil,
                                             const TextAenderung& aenderung, const QString& text,
                                             SchriftCache& cache, EngineArena& arena);

// The font for a text meant for `schrift` (named `name`): `schrift` itself
// when it has a glyph for every character, else an installed file that has
// them all (loaded once through `cache`), else `schrift` with the
// characters it lacks in `fehlend`. Page additions and the appearances of
// annotations take their fonts through here.
SchriftWahl _schriftFuerText(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& name, const QString& text,
                             bool fett, SchriftCache& cache, EngineArena& arena);

// Whether the font encodes every character but the space, each to a glyph
// with an outline. Control characters never pass.
bool _glyphenVorhanden(FPDF_FONT schrift, const QString& text);
// The characters of the text (spaces aside) the font has no glyph for,
// each once.
QList<char32_t> _fehlendeZeichen(FPDF_FONT schrift, const QString& text);
// Whether the font writes a space as a blank about a word space wide,
// measured with a character of `text`. Fonts set by TeX have none.
bool _hatLeerzeichen(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& text, EngineArena& arena);
// Whether the font writes a space of the text as a gap of about a word
// space (true for a text without one).
bool _leerzeichenTraegt(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& text, EngineArena& arena);
// Whether the font can write the text: every glyph, and its spaces.
bool _schriftReicht(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& text, EngineArena& arena);

// A font file loaded into the document as a TrueType font with CID
// encoding, so any Unicode text can be set in it. Empty when the file
// cannot be read or the engine refuses it. With `zeichen`, only the part
// of the file these characters need goes into the document, where the
// file can be taken apart (else the whole file).
EngineSchrift _schriftLaden(FPDF_DOCUMENT dokument, const QString& pfad, EngineArena& arena,
                            const std::optional<QList<char32_t>>& zeichen = std::nullopt);

// The font's /BaseFont name, or "".
QString _schriftName(FPDF_FONT schrift);

// The font size of a text object as it appears on the page: its size times
// the vertical scale of its matrix (√(c² + d²), 1 when that is 0).
double _sichtbareGroesse(FPDF_PAGEOBJECT objekt);

// The preview of a text edit, for the editor's message: `schrift` is the
// line's font name when it covers the new text, else which font will stand
// in for it ("Arial-BoldMT fehlen Zeichen, Ersatz: LiberationSans-Bold.ttf
// aus dem System"), chosen as the pass chooses it; `fehlend` the
// characters even that font lacks; `fehler` says, translated, why the change cannot be
// stored: the page does not load or the line (for a paragraph: any of its
// lines) is not found, a line's new text fits its place only squeezed, or
// a paragraph's new text has a word wider than it or needs more lines than
// the page has room for below it.
// The change's own font choice plays no part. Page number counted from 1.
QFuture<SchriftVorschau> schriftFuerAenderung(qint64 handle, int seitenNummer, TextAenderungPtr aenderung);
// The hyphenation patterns a check of the change needs to wrap it as the
// pass will (a paragraph change that asks for hyphenation); none otherwise
// or when they cannot be read.
std::optional<QString> _trennmusterFuer(const TextAenderung& aenderung);
// Its worker half, with the installed fonts to consider and the
// hyphenation a paragraph change asks for; `imAbsatz`: the change is the
// part of a paragraph change within one of its lines, which the pass does
// not squeeze.
SchriftVorschau _schriftPruefenImHintergrund(FPDF_DOCUMENT dokument, int index, const TextAenderung& aenderung,
                                             const SchriftDateien& dateien, const Silbentrennung* trennung = nullptr,
                                             bool imAbsatz = false);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
