#pragma once
// Text recognition: the recognised line as the document model stores it,
// whether the recognition data are installed, and the client of the host's
// recognition: a page rendered to an image in a private folder, sent by its
// path, and the lines that come back placed in page space.

#include "kern/pdf_geometrie.h"
#include "plattform/kanal_codec.h"

#include <QFuture>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace velmor {

// One recognised line of one page.
struct OcrZeile {
    // Trimmed, never empty.
    QString text;
    // In the page's unrotated user space (points, y up, from the page origin).
    PdfRechteck rechteck;
    // The page's rotation when the line was recognised, clockwise quarter turns.
    int drehung = 0;

    bool operator==(const OcrZeile&) const = default;
};

// A line as the recogniser delivers it: its text as sent and its box in
// pixels of the image (y down, from the top-left pixel corner).
struct RohZeile {
    QRectF rechteck;
    QString text;
    bool operator==(const RohZeile&) const = default;
};

// A recogniser of image files. Created once per job and released with
// schliessen when the job ends, whatever its outcome.
class TextErkenner {
public:
    virtual ~TextErkenner() = default;
    // The lines of the image file at `pfad`.
    virtual QFuture<QList<RohZeile>> erkennen(const QString& pfad) = 0;
    virtual QFuture<void> schliessen();
};

class KanalBote;

// The recogniser of the host, over the channel "de.zomp.velmor_pdf/ocr".
// Holds no state; all its instances share the connection.
class KanalErkenner : public TextErkenner {
public:
    static inline const QString kanalName = QStringLiteral("de.zomp.velmor_pdf/ocr");
    // The application's end of the messenger shared with the host (null:
    // no host; every recognition then fails).
    static void verbinden(KanalBote* bote);

    // A host error fails with ZustandsFehler carrying the host's message,
    // "Texterkennung fehlgeschlagen" when it sent none.
    QFuture<QList<RohZeile>> erkennen(const QString& pfad) override;
};

// How a page is shown: its size in points after its rotation, and that
// rotation in clockwise quarter turns.
struct SeitenLage {
    double breite = 0;
    double hoehe = 0;
    int drehung = 0;
};

namespace ocr {

// The lines of the channel's reply: null and an empty list give none,
// elements that are no map are passed over, a missing text is "", a
// missing number 0. A box value that is neither a number nor null fails
// the whole reply with FormatFehler.
QList<RohZeile> _antwortLesen(const KanalWert& antwort);

// The raw lines of an image of `bild` pixels that shows the page as
// `lage` says, placed in the page's unrotated user space. Texts are
// trimmed; blank ones are dropped. Only the heights of image and page are
// compared: the image is taken to have the page's proportions.
QList<OcrZeile> zeilenAufSeite(const QList<RohZeile>& roh, QSize bild, const SeitenLage& lage);

// The page rendered with its longer side at this many pixels.
inline constexpr int renderPixel = 2400;

// Recognises page `index` (0-based) of the engine document `handle`, shown
// as `lage` says (`zusatzDrehung`: the quarter turns the view adds to the
// file's own rotation). A page the engine cannot draw fails with
// ZustandsFehler; the image file is gone when the future finishes.
QFuture<QList<OcrZeile>> seiteErkennen(qint64 handle, int index, SeitenLage lage, int zusatzDrehung,
                                       std::shared_ptr<TextErkenner> erkenner);

// The private folder (only its owner may enter it) in which the images
// for recognition are written, each under a fresh name that no other
// process can have taken. Made once per process and removed at its end.
QString tempOrdner();

// Creates the recogniser of a job; tests replace it.
extern std::function<std::shared_ptr<TextErkenner>()> texterkennungErstellen;

// The languages text recognition reads, by the names of their data files.
inline const QStringList sprachen{QStringLiteral("deu"), QStringLiteral("eng")};

// The folders where the recognition data may lie: the one named by
// TESSDATA_PREFIX first, then the system's.
QStringList datenOrdner();

// The languages of `gesucht` that have no data file
// ("<language>.traineddata") in any of `ordner`, in the order asked.
QStringList fehlendeSprachen(const QStringList& ordner, const QStringList& gesucht = sprachen);

// Whether text recognition can run here: the data of every language are
// installed. Asked at every build of the menu; tests replace it.
extern std::function<bool()> texterkennungVorhanden;

}  // namespace ocr
}  // namespace velmor
