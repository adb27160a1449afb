#pragma once
// Export and conversion helpers shared by the screens. The library is named
// "export" in the design; C++ reserves the word, so its namespace carries a
// trailing underscore.

#include "data/struktur/lesezeichen.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>

namespace velmor {

// The image formats of the page export, in the order of the format chooser.
enum class BildFormat { png = 0, jpeg = 1 };

namespace export_ {

// "PNG" / "JPEG", as the format chooser shows them.
QString bildFormatBezeichnung(BildFormat f);
// "png" / "jpg".
QString bildFormatEndung(BildFormat f);

// A file made by an export: its bytes and its name without a folder.
struct ExportDatei {
    QByteArray daten;
    QString name;
};

// A part of a split: 0-based page indices, ascending, and its title.
struct DokumentTeil {
    QList<int> seiten;
    QString titel;
    bool operator==(const DokumentTeil&) const = default;
};

// (done, total) before each page.
using ExportFortschritt = std::function<void(int erledigt, int gesamt)>;

// The pages with these 0-based indices as image files, in the order given,
// named base name, "_S", the page number padded to at least two digits (as
// many as the page count has) and the extension. `dpi` is capped so that
// no picture holds more than about 60 million pixels; a page the engine
// does not draw yields no file. Encoding runs off the calling thread.
QFuture<QList<ExportDatei>> seitenAlsBilder(QByteArray pdf, QString basisName, int dpi, BildFormat format,
                                           ExportFortschritt fortschritt, QList<int> indizes);

// BGRA pixels of that size encoded with the alpha dropped: PNG, or JPEG of
// quality 90. Any thread.
QByteArray bildKodieren(const QByteArray& pixel, int breite, int hoehe, BildFormat format);

// The plain text of every page in page order ("" for a page without text).
QFuture<QStringList> seitenTexte(QByteArray pdf);

// The page texts joined into one text: each page's line ends made LF, its
// text trimmed, under the heading for its 1-based number and an empty line,
// the blocks one LF apart, the last one ending in LF.
QString textZusammensetzen(const QStringList& texte, const std::function<QString(int seite)>& ueberschrift);

// Runs of letters and digits, runs joined by a hyphen or an apostrophe
// (straight or typographic) counting as one.
int woerterZaehlen(const QString& text);

// Consecutive parts of `proSeite` pages (at least 1); none for no pages.
QList<QList<int>> teileNachSeiten(int seitenzahl, int proSeite);

// Typed ranges such as "1-3; 5, 7 - 8", in the order typed. FormatFehler
// (translated) for an item that is no range, one outside 1 … seitenzahl or
// backwards, and for no item at all.
QList<QList<int>> teileNachBereichen(const QString& bereiche, int seitenzahl);

// One part per page that a top-level bookmark starts (the first bookmark of
// a page names it), with a leading part "Anfang" for the pages before the
// first; `seiten` are the document's pages in order.
QList<DokumentTeil> teileNachLesezeichen(const QList<LesezeichenPtr>& lesezeichen,
                                         const QList<LesezeichenZiel>& seiten);

// The one rule that turns a display name into a safe file name: forbidden
// and control characters become "_", white space runs become one space, the
// stem is cut to 80 characters, trailing dots and spaces go, an empty stem
// becomes "Teil" and a reserved device name gets a leading "_". An
// extension of at most 7 characters after the last dot is kept apart.
QString sichererDateiname(const QString& name);

}  // namespace export_
}  // namespace velmor
