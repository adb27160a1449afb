#pragma once
// Image files into the data that annotations, image fields and page
// backgrounds need, and the process-wide cache of decoded pictures from
// which the painters draw image annotations.

#include "data/anmerkungen/anmerkung.h"
#include "data/formular/formular.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <map>
#include <memory>
#include <optional>

namespace velmor {

namespace bild_laden {

// Decodes an image file for an image annotation on a background worker
// (the bytes are copied). The longer side becomes at most 2400 pixels,
// smaller pictures stay as they are; the picture is turned upright by its
// EXIF orientation. The file's own bytes are kept as `jpeg` only for a JPEG
// whose orientation is 1 or absent. Fails with ZustandsFehler "Bild ließ
// sich nicht lesen" (translated) when the bytes give no picture.
QFuture<BildDatenPtr> bildLaden(const QByteArray& datei);

// An image file as a JPEG of at most 3000 pixels on the longer side,
// transparency composed over white, quality 85; none when it does not
// decode. Touches no shared state, so it may run on any thread.
std::optional<JpegBild> hintergrundBildVorbereiten(const QByteArray& datei);

// Longer than 3 bytes and starting FF D8 FF.
bool istJpeg(const QByteArray& daten);

// The EXIF orientation of a JPEG as stored (1 … 8, or whatever the file
// holds); 1 without one and for anything damaged or cut off.
int exifAusrichtung(const QByteArray& jpeg);

// A picture as straight RGBA pixels; null for a null picture.
BildDatenPtr ausBild(const QImage& bild, std::optional<QByteArray> jpeg = std::nullopt);

}  // namespace bild_laden

// The decoded pictures of BildDaten for painting. An entry is keyed by the
// identity of its BildDaten through a weak pointer: it never keeps the image
// alive, and since a weak pointer holds the image's control block, a new
// image can never take the address of an old key. Entries of images that
// are gone are dropped at the next request or finished decode.
class BildSpeicher : public QObject {
    Q_OBJECT
public:
    explicit BildSpeicher(QObject* parent = nullptr);

    // The one cache of the process, made on first use and never destroyed.
    static BildSpeicher& instanz();

    // The decoded picture (premultiplied ARGB, ready to draw), or a null
    // image while it is not decoded yet; the first request starts the
    // decode, later ones never start another. Call on the thread the cache
    // lives on.
    QImage bild(const BildDatenPtr& daten);

signals:
    // A decode has finished; painters repaint.
    void geaendert();

private:
    struct Eintrag {
        QImage bild;
        bool gestartet = false;
    };
    using Schluessel = std::weak_ptr<const BildDaten>;

    void _abgelaufeneEntfernen();
    void _fertig(const Schluessel& schluessel, const QImage& bild);

    std::map<Schluessel, Eintrag, std::owner_less<Schluessel>> _eintraege;
};

}  // namespace velmor
