#pragma once
// The save pass's half of keeping a changed page's content streams
// (data/seitentext/inhalt_bewahren.h): the showing operators of the text
// objects the changes replaced are taken out of the page's own streams,
// every other byte stays.

#include "data/seitentext/inhalt_bewahren.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>
#include <optional>

namespace velmor::inhalt_bewahren {

// What a string of codes in a font advances: the sum of its glyph widths
// (per unit of font size), its codes and its single-byte spaces (which
// word spacing widens).
struct Vorschub {
    double breite = 0;
    int zeichen = 0;
    int leerzeichen = 0;
    // Whether codes of the font may be cut out of a show operator with
    // their advance kept as a move along the baseline: not in vertical
    // writing, whose codes advance downwards, nor in a Type 3 font, whose
    // glyph matrix may move them along both axes.
    bool schneidbar = true;
};

// A token of a content stream: [start, ende).
struct InhaltWort {
    qsizetype start = 0, ende = 0;
};

// The next token from `ab` on, white space and comments skipped: a string,
// a dictionary, a name, a number or operator up to the next delimiter, or
// a single delimiter ("[", "]", "{", "}" …); none at the end.
std::optional<InhaltWort> naechstesWort(QByteArrayView inhalt, qsizetype ab);

// Whether the byte ends a name, number or operator.
bool inhaltTrenner(char c);

// The advance of codes in the font of that resource name (with its slash);
// none when the font cannot be measured.
using Messen = std::function<std::optional<Vorschub>(const QByteArray& name, QByteArrayView codes)>;

// The page's streams (in /Contents order, the engine's new stream last when
// the plan has new objects) with the plan's text objects taken out. A
// removed operator whose advance the next one builds on is replaced by a
// move of the same advance; one that moved to the next line keeps that
// move. A FormatFehler when the streams do not show the plan's text objects
// (their count, or the size of one that goes), or an advance that is
// needed cannot be measured.
QList<QByteArray> ohneTexte(const QList<QByteArray>& stroeme, const Plan& plan, const Messen& messen);

}  // namespace velmor::inhalt_bewahren
