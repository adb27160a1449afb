#pragma once
// The outline of a file read with the own object reader. The engine's
// outline walk loses what a save must keep: it turns control characters in
// titles into blanks, gives no position on the page, and knows only items
// that lead to a page of the file. This reader gives the title as stored,
// the top of each destination (/XYZ, /FitH, /FitBH, /FitR) and the items
// that lead elsewhere (a web address, a remote file, a named target the
// file does not define, or nothing at all: a heading for its children)
// with their target entries, so that a save writes them back.

#include "data/struktur/lesezeichen.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

namespace velmor::umriss {

// Target entries of an item without a page target are written back only
// up to this size (values resolved into one text); a larger or unreadable
// action is left out and the item kept without it.
inline constexpr qsizetype maxAktionText = 65'536;

// The outline of `pdf` depth first, as the engine walks it: `seite`
// 1-based, `oben` the destination's top above the lower edge of the
// page's own crop box (else media box), titles exactly as stored (a line
// break at the end too) and never blank (a node with a blank title gives no
// entry; its children are still read one level deeper). An item that leads to no page of the file gives `seite` 0
// and its target entries in `aktion`. None when the file cannot be read
// this way: no catalog, or a page tree that does not hold `seitenzahl`
// pages (the engine's count), so that page numbers could differ from the
// engine's. Bounded as the engine walk is (inhalt::maxTiefe, maxKnoten).
std::optional<QList<LesezeichenEintrag>> lesen(const QByteArray& pdf, int seitenzahl);

// An item's target as the file writes it, so that a save can write an
// item whose page and view stayed as they were with the very entries it
// had: a named destination stays a name, the numbers of a view keep their
// digits. The entry is `vor`, then (with `mitSeite`) a reference to the
// page, then `nach`.
struct ZielWieGelesen {
    QByteArray vor;
    bool mitSeite = false;
    QByteArray nach;
    // The target names its destination (a name or a string): it leads
    // where the file's names lead.
    bool benannt = false;

    bool operator==(const ZielWieGelesen&) const = default;
};

// The items of `lesen` with the page target of each as written (none for
// an item without one, or one whose target cannot be written back so).
// None as for `lesen`.
std::optional<QList<QPair<LesezeichenEintrag, std::optional<ZielWieGelesen>>>> zieleLesen(const QByteArray& pdf,
                                                                                        int seitenzahl);

}  // namespace velmor::umriss
