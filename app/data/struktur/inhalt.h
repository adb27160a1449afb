#pragma once
// The table of contents of a document and its two sources read through the
// engine: the outline the file holds, and headings detected in the page
// text. Both readers run on the engine thread; the caller awaits them.

#include "data/struktur/lesezeichen.h"
#include "plattform/pdfium_api.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

namespace velmor {

// One line of a table of contents.
struct InhaltsEintrag {
    QString titel;
    int ebene = 0;
    // 0-based page index in the edited document.
    int seite = 0;
    std::optional<double> oben;
    // Index of the bookmark it came from; none for a detected heading.
    std::optional<int> lesezeichen;

    bool operator==(const InhaltsEintrag&) const = default;
};

struct Inhalt {
    QList<InhaltsEintrag> eintraege;
    // Built from the bookmarks (else from detected headings).
    bool ausLesezeichen = false;

    bool operator==(const Inhalt&) const = default;
};

namespace inhalt {

// One line of page text with what makes a heading stand out.
struct TextZeile {
    // More than half of the counted characters (all but spaces) are bold.
    bool fett = false;
    // Mean font size of the counted characters, in points.
    double groesse = 0;
    // Top of the highest character box, in points above the page box's bottom.
    double oben = 0;
    // 1-based.
    int seite = 1;
    // White space runs made one space, trimmed, never empty.
    QString text;

    bool operator==(const TextZeile&) const = default;
};

// At most this many pages are read for headings.
inline constexpr int maxUeberschriftSeiten = 400;

// Outline nodes deeper than this are not read, nor more than this many
// nodes in all: an outline is read whole, so a hostile one must stay
// bounded.
inline constexpr int maxTiefe = 64;
inline constexpr int maxKnoten = 100'000;

// The outline of the open document `handle`, depth first: a node gives an
// entry (level = depth, 1-based page of its destination or of its go-to
// action, `oben` none, title trimmed) only when it has a destination and a
// title that is not blank; the children of a node are read one level deeper
// whether or not the node gave an entry. A node met a second time (a loop
// in the file) ends its branch. Fails with the engine's error; a document
// that is already closed gives an empty list.
QFuture<QList<LesezeichenEintrag>> lesezeichenLaden(qint64 handle);
// The outline of a document whose file the own reader can read (`rohdaten`,
// the engine's page count `seitenzahl`): read there (umriss::lesen), with
// titles as stored, the position on the page and the items that lead to no
// page; through the engine as above when the own reader cannot read it. A
// document that is already closed gives an empty list.
QFuture<QList<LesezeichenEintrag>> lesezeichenLaden(qint64 handle, const std::optional<QByteArray>& rohdaten,
                                                    int seitenzahl);
QList<LesezeichenEintrag> _lesezeichenImHintergrund(FPDF_DOCUMENT dokument);

// Headings detected in the text lines of the first pages of the document
// `handle` (`seiten` of them), with `seite` 1-based and `oben` set; an empty
// list when the document is closed before the detection starts. Read at
// low priority, a few pages per engine job. With `rohdaten` (the bytes
// the engine document was loaded from) the pages are read in a document
// of their own over them, closed at the end, so that the parsed pages do
// not stay in the engine's caches.
QFuture<QList<LesezeichenEintrag>> ueberschriftenErkennen(qint64 handle, int seiten,
                                                          std::optional<QByteArray> rohdaten = std::nullopt);

// The lines that stand out as headings among `zeilen` of a document of
// `seitenzahl` pages: larger than the body text (1.2 times), or bold and
// numbered ("2.3 Ergebnisse"); never running headers or footers (the same
// text on more than 30 % of the pages of a document over 3 pages). Levels
// 0 to 2 from the size rank and the numbering depth.
QList<LesezeichenEintrag> ueberschriftenAusZeilen(const QList<TextZeile>& zeilen, int seitenzahl);

// Engine side: the text lines of the first `seiten` pages (of the pages
// `von` … `bis` - 1) in page order and, within a page, in the engine's
// character order.
QList<TextZeile> _zeilenLesen(FPDF_DOCUMENT dokument, int seiten);
QList<TextZeile> _zeilenLesen(FPDF_DOCUMENT dokument, int von, int bis);

}  // namespace inhalt
}  // namespace velmor
