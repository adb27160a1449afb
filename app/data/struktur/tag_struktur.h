#pragma once
// The tag structure of source documents carried into a saved file that the
// engine assembled from their pages: every structure element that still
// reaches an output page is copied with its attributes, marked-content and
// annotation references, role map and class map; the output gets a new
// parent tree, new page and annotation keys, an ID tree and the marked flag,
// all in one incremental update.
//
// Also the two pieces the whole carry-over pass shares with the link
// targets: where the job runs, and reading every source once.

#include "data/pdf/pdf_objekte.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class PdfRoh;

// How the size pass moved and scaled a page's content and annotations:
// the lower-left corner of the page's old visible box (its crop box, else
// its media box) went to (dx, dy), everything scaled by `faktor`.
struct SeitenSkalierung {
    double faktor = 1;
    double dx = 0;
    double dy = 0;
    bool operator==(const SeitenSkalierung&) const = default;
};

// Where an output page comes from: the key of its source document and the
// 1-based page number there; `groesse` when the page was resized on the way,
// so that its annotations no longer stand where the source has them.
struct SeitenHerkunft {
    int quelle = 0;
    int seite = 0;
    std::optional<SeitenSkalierung> groesse = std::nullopt;
    // The page stands for the source page only as the target of links and
    // names: its content was cut or replaced, so it takes no structure.
    bool nurZiel = false;
    bool operator==(const SeitenHerkunft&) const = default;
};

// One source read once for the pass.
struct GeleseneQuelle {
    QByteArray daten;
    std::shared_ptr<const PdfObjekte> objekte;
};

namespace tag_struktur {

// From this many bytes of output plus sources the job runs on a one-shot
// background worker; below it runs at once on the calling thread.
constexpr qsizetype hintergrundAb = 262'144;
// Bounds of the walks: structure levels, copied value levels, number and
// name tree levels, new objects of one run.
constexpr int maxStrukturTiefe = 256;
constexpr int maxWertTiefe = 64;
constexpr int maxBaumTiefe = 33;
constexpr qint64 maxNeueObjekte = 200'000;

// Runs `job` on a background worker when the output and all sources together
// reach hintergrundAb bytes, else at once (the future is then complete).
QFuture<QByteArray> imHintergrund(const QByteArray& pdf, const QMap<int, QByteArray>& quellen,
                                  std::function<QByteArray()> job);

// Each source that a page names, read once, in order of first use; keys
// without bytes are left out. No test for encryption.
QMap<int, GeleseneQuelle> quellenLesen(const QList<std::optional<SeitenHerkunft>>& herkunft,
                                       const QMap<int, QByteArray>& quellen);

// The output with the sources' structure trees carried over for the pages
// taken, or unchanged when the output has a tree already, no source has one,
// or no element reaches an output page. FormatFehler "Seitenzahl passt nicht"
// when the page counts differ, "Strukturbaum zu groß" past maxNeueObjekte,
// and what PdfRoh and the parser throw on the output.
QByteArray tagStrukturAusGelesenen(const QByteArray& pdf, const QList<std::optional<SeitenHerkunft>>& herkunft,
                                   const QMap<int, GeleseneQuelle>& quellen);

// Whether a source some page of `herkunft` takes its structure from holds
// a tree this pass cannot carry: its catalog names a structure tree that
// cannot be read (an object stream that does not inflate), or the source
// is encrypted. Its tags are then not in the output.
bool baumUnlesbar(const QList<std::optional<SeitenHerkunft>>& herkunft, const QMap<int, GeleseneQuelle>& quellen);

// Internal steps, open for tests.

// Walks a number or name tree from `wurzel` (kids in order, each node
// once, up to maxBaumTiefe levels) and hands over the raw pairs of its
// `paare` arrays ("/Nums" or "/Names").
void _baumPaare(const PdfObjekte& objekte, const PdfWert& wurzel, QByteArrayView paare,
                const std::function<void(const PdfWert&, const PdfWert&)>& paar);
// The parent tree as key to raw value; later pairs replace earlier ones.
QHash<qint64, PdfWert> _zahlBaum(const PdfObjekte& objekte, const PdfWert& wurzel);
// [smaller x, smaller y, larger x, larger y] of four numbers (references
// resolved through `objekte` when given); none otherwise.
std::optional<std::array<double, 4>> _rechteck(const PdfWert& wert, const PdfObjekte* objekte);
// The rectangle as the size pass maps it: `box` is the lower-left corner of
// the page's old visible box.
std::array<double, 4> _abgebildet(const std::array<double, 4>& r, const SeitenSkalierung& g,
                                  std::pair<double, double> box);
// The lower-left corner of the visible box (crop box, else media box) of
// the source page, inherited values included; (0, 0) without one.
std::pair<double, double> _boxEcke(const PdfObjekte& objekte, qint64 seite);
// Whether the four coordinates each differ by at most 1.0.
bool _gleich(const std::array<double, 4>& a, const std::array<double, 4>& b);
// A value parsed from object text of the output; a FormatFehler when it
// does not parse.
PdfWert _parse(const QByteArray& text);
// The output's object `nummer` read and parsed; null when it is missing or
// damaged, so that one unreadable annotation or action costs only itself.
PdfWert _lesbar(const PdfRoh& roh, qint64 nummer);

}  // namespace tag_struktur
}  // namespace velmor
