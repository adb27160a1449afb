#pragma once
// Page ranges as users type them ("1-3, 5", "gerade"), read into 0-based
// page indices. Shared by the print dialogs, the page-range dialog and every
// command that asks for a set of pages.

#include <QList>
#include <QString>

namespace velmor::drucken {

// The range grammar: pieces separated by "," or ";", each a page number or
// "a-b" (blanks allowed around the dash). Indices in the order written,
// ranges ascending, repeats kept; never empty. FormatFehler with a
// translatable message for a malformed piece, a page outside 1 … anzahl, a
// reversed range, or no page at all. The first failing piece ends the read.
QList<int> druckSeitenLesen(const QString& text, int anzahl);

// How many indices druckSeitenLesen gives for `text`, with its failures,
// without building them: linear in the text however often a range repeats,
// for a dialog that checks the field on every keystroke.
qint64 druckSeitenZaehlen(const QString& text, int anzahl);

// The same grammar and failures, each page once, in the order first named:
// linear in the text and the page count however often a range is repeated.
QList<int> seitenMengeLesen(const QString& text, int anzahl);

// The whole input "alle", "gerade" or "ungerade" (trimmed, any case, German
// or the active language's word) gives all, the even or the odd page
// numbers, possibly none; any other input is read by seitenMengeLesen.
QList<int> wiederholSeitenLesen(const QString& text, int anzahl);

}  // namespace velmor::drucken
