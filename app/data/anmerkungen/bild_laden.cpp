/*
 * Decodes image files in two ways and caches decoded pictures for painting. One path runs on a
 * worker, limits the size and delivers straight RGBA pixels, with the file's own bytes attached
 * when they are an upright JPEG. The other runs in the calling thread and re-encodes the picture
 * as a JPEG on white. The cache takes the pixels of the first path, converts them on a worker and
 * stores the result back on its own thread through a watcher. A painter therefore gets a null
 * image first, and asks again after geaendert.
 */
#include "data/anmerkungen/bild_laden.h"

#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPromise>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmor {

namespace bild_laden {

namespace {

constexpr int annotationsGrenze = 2400;
constexpr int hintergrundGrenze = 3000;

// Bounds-checked big- or little-endian reads; none beyond the end.
struct Leser {
    // Holds a reference, so the byte array must outlive the reader.
    const QByteArray& d;
    bool klein = false;

    std::optional<quint32> u8(qint64 p) const {
        if (p < 0 || p >= d.size())
            return std::nullopt;
        return quint8(d[p]);
    }
    // The bytes 01 12 give 0x0112, or 0x1201 when `klein` is set. If either byte lies past the
    // end, the whole read gives none, not a partial number.
    std::optional<quint32> u16(qint64 p) const {
        const auto a = u8(p), b = u8(p + 1);
        if (!a || !b)
            return std::nullopt;
        return klein ? (*b << 8 | *a) : (*a << 8 | *b);
    }
    std::optional<quint32> u32(qint64 p) const {
        const auto a = u16(p), b = u16(p + 2);
        if (!a || !b)
            return std::nullopt;
        return klein ? (*b << 16 | *a) : (*a << 16 | *b);
    }
};

// Offset of the EXIF APP1 segment's marker; none without one.
std::optional<qint64> exifSegment(const QByteArray& d) {
    const Leser le{d};
    // Starts behind the two-byte start marker and hops from segment to segment without searching
    // the bytes between them.
    qint64 p = 2;
    while (true) {
        if (d.size() < p + 4 || quint8(d[p]) != 0xFF)
            return std::nullopt;
        const quint8 marke = quint8(d[p + 1]);
        // Start of scan or end of image: compressed data has no segment lengths to hop over, so
        // the search ends here.
        if (marke == 0xDA || marke == 0xD9)
            return std::nullopt;
        // The size check above guarantees both length bytes, so the optional can be dereferenced.
        const quint32 laenge = *le.u16(p + 2);
        if (marke == 0xE1 && d.size() >= p + 8 && d.mid(p + 4, 4) == "Exif")
            return p;
        // The stored length counts its own two bytes but not the marker's two. A segment at 2 with
        // length 16 is followed by one at 20. Even a length of 0 moves on by 2, so the loop ends.
        p += qint64(laenge) + 2;
    }
}

// The size to decode at: the longer side at most `grenze`, never enlarged.
QSize zielGroesse(const QSize& g, int grenze) {
    // 4800 × 1600 with a limit of 2400 gives the factor 0.5 and 2400 × 800; 800 × 600 keeps the
    // factor 1. The lower bound of 1 matters for extreme strips: 10000 × 2 would otherwise round
    // to a height of 0.
    const double f = std::min(1.0, double(grenze) / std::max(g.width(), g.height()));
    return {std::max(1, int(std::lround(g.width() * f))), std::max(1, int(std::lround(g.height() * f)))};
}

}  // namespace

bool istJpeg(const QByteArray& daten) {
    return daten.size() > 3 && quint8(daten[0]) == 0xFF && quint8(daten[1]) == 0xD8 && quint8(daten[2]) == 0xFF;
}

int exifAusrichtung(const QByteArray& jpeg) {
    const auto segment = exifSegment(jpeg);
    if (!segment)
        return 1;
    // Skips marker (2), length (2), "Exif" (4) and two zero bytes (2). The offsets inside the EXIF
    // block count from here, not from the start of the file.
    const qint64 t = *segment + 10;
    Leser le{jpeg};
    const auto ordnung = le.u8(t);
    if (!ordnung)
        return 1;
    // 0x49 is the "I" of the byte order mark "II", little-endian. It has to be set before the
    // first multi-byte read below.
    le.klein = *ordnung == 0x49;
    const auto versatz = le.u32(t + 4);
    if (!versatz)
        return 1;
    const qint64 verzeichnis = t + qint64(*versatz);
    const auto anzahl = le.u16(verzeichnis);
    if (!anzahl)
        return 1;
    for (quint32 i = 0; i < *anzahl; ++i) {
        // A directory is a two-byte count followed by entries of 12 bytes: tag, type, count, then
        // the value at offset 8.
        const qint64 e = verzeichnis + 2 + 12 * qint64(i);
        const auto tag = le.u16(e);
        if (!tag)
            return 1;
        if (*tag == 0x0112) {
            // A 16-bit value sits in the first two bytes of the four-byte value field in either
            // byte order, so u16 fits and u32 would not.
            const auto wert = le.u16(e + 8);
            return wert ? int(*wert) : 1;
        }
    }
    return 1;
}

BildDatenPtr ausBild(const QImage& bild, std::optional<QByteArray> jpeg) {
    if (bild.isNull())
        return nullptr;
    const QImage rgba = bild.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width(), h = rgba.height();
    // Left uninitialised because the row copies below fill every byte. The rows end up without
    // gaps, which the cache relies on when it reads them back with a stride of 4 × width.
    QByteArray pixel(qsizetype(w) * h * 4, Qt::Uninitialized);
    for (int y = 0; y < h; ++y)
        std::memcpy(pixel.data() + qsizetype(y) * w * 4, rgba.constScanLine(y), size_t(w) * 4);
    return BildDaten::neu(std::move(pixel), w, h, std::move(jpeg));
}

QFuture<BildDatenPtr> bildLaden(const QByteArray& datei) {
    // The message in the caller's language: the worker thread has its own.
    const QString meldung = sprache::tr("Bild ließ sich nicht lesen");
    return QtConcurrent::run([datei, meldung](QPromise<BildDatenPtr>& versprechen) {
        try {
            QByteArray daten = datei;
            QBuffer puffer(&daten);
            QImageReader leser(&puffer);
            leser.setAutoTransform(true);
            const QSize groesse = leser.size();
            // Scaling while reading spares holding the full picture in memory. The size is the one
            // before the EXIF turn, but a quarter turn only swaps the sides, so the limit on the
            // longer one still holds.
            if (groesse.isValid() && !groesse.isEmpty())
                leser.setScaledSize(zielGroesse(groesse, annotationsGrenze));
            QImage bild = leser.read();
            // Catches pictures whose size the reader could not tell beforehand.
            if (!bild.isNull() && std::max(bild.width(), bild.height()) > annotationsGrenze)
                bild = bild.scaled(zielGroesse(bild.size(), annotationsGrenze), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
            std::optional<QByteArray> jpeg;
            // The raw bytes are not turned, while the decoded pixels are. Keeping them for another
            // orientation would give two versions of the picture that disagree.
            if (istJpeg(datei) && exifAusrichtung(datei) == 1)
                jpeg = datei;
            BildDatenPtr ergebnis = ausBild(bild, std::move(jpeg));
            if (!ergebnis)
                throw ZustandsFehler(meldung);
            versprechen.addResult(std::move(ergebnis));
        } catch (...) {
            // Hands the failure to whoever waits on the future.
            versprechen.setException(std::current_exception());
        }
    });
}

std::optional<JpegBild> hintergrundBildVorbereiten(const QByteArray& datei) {
    QByteArray daten = datei;
    QBuffer puffer(&daten);
    QImageReader leser(&puffer);
    leser.setAutoTransform(true);
    const QSize groesse = leser.size();
    // Only used above the limit, since it would enlarge smaller pictures: 6000 × 4000 becomes 3000
    // × 2000.
    const auto aufGrenze = [](const QSize& g) {
        // The longer side exactly at the limit, the aspect kept.
        if (g.width() >= g.height())
            return QSize(hintergrundGrenze,
                         std::max(1, int(std::lround(double(g.height()) * hintergrundGrenze / g.width()))));
        return QSize(std::max(1, int(std::lround(double(g.width()) * hintergrundGrenze / g.height()))),
                     hintergrundGrenze);
    };
    if (groesse.isValid() && std::max(groesse.width(), groesse.height()) > hintergrundGrenze)
        leser.setScaledSize(aufGrenze(groesse));
    QImage bild = leser.read();
    if (bild.isNull())
        return std::nullopt;
    if (std::max(bild.width(), bild.height()) > hintergrundGrenze)
        bild = bild.scaled(aufGrenze(bild.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha channel, so transparent parts need a definite colour before encoding.
    if (bild.hasAlphaChannel()) {
        QImage weiss(bild.size(), QImage::Format_RGB32);
        weiss.fill(Qt::white);
        QPainter maler(&weiss);
        maler.drawImage(0, 0, bild);
        maler.end();
        bild = weiss;
    }
    // Gives the encoder three colour channels whatever the reader delivered, grey pictures
    // included.
    bild.convertTo(QImage::Format_RGB888);
    QByteArray jpeg;
    QBuffer ziel(&jpeg);
    ziel.open(QIODevice::WriteOnly);
    QImageWriter schreiber(&ziel, "jpeg");
    schreiber.setQuality(85);
    schreiber.setProgressiveScanWrite(false);
    schreiber.setOptimizedWrite(false);
    if (!schreiber.write(bild))
        return std::nullopt;
    return JpegBild{bild.width(), bild.height(), jpeg};
}

}  // namespace bild_laden

// ---- BildSpeicher -----------------------------------------------------------

BildSpeicher::BildSpeicher(QObject* parent) : QObject(parent) {}

// The first call also decides which thread the cache lives on, and with it where finished decodes
// are stored.
BildSpeicher& BildSpeicher::instanz() {
    // Never destroyed: painters may ask for it until the very end.
    static BildSpeicher* speicher = new BildSpeicher;
    return *speicher;
}

void BildSpeicher::_abgelaufeneEntfernen() {
    // Removing expired keys is possible because the map orders by control block, which stays the
    // same after the image is gone.
    std::erase_if(_eintraege, [](const auto& e) { return e.first.expired(); });
}

QImage BildSpeicher::bild(const BildDatenPtr& daten) {
    if (!daten)
        return {};
    _abgelaufeneEntfernen();
    const Schluessel schluessel = daten;
    Eintrag& eintrag = _eintraege[schluessel];
    if (!eintrag.bild.isNull() || eintrag.gestartet)
        return eintrag.bild;
    // Set before the size check, so pixels that do not fit are turned down once and later requests
    // return the null image at once.
    eintrag.gestartet = true;
    // Shares the bytes by reference count. The worker can finish even if the BildDaten goes away
    // meanwhile.
    const QByteArray pixel = daten->pixel;
    const int w = daten->breite, h = daten->hoehe;
    // Pixels that do not fill the stated size never decode; the painter
    // keeps its placeholder.
    if (w <= 0 || h <= 0 || pixel.size() < qsizetype(w) * h * 4)
        return {};
    // A watcher reports through the event loop even when the decode is done
    // at once, so nothing is stored or notified in the middle of a paint.
    auto* waechter = new QFutureWatcher<QImage>(this);
    // Connected before the future is set, so the finish cannot be missed. The lambda holds only
    // the weak key and does not prolong the image's life.
    connect(waechter, &QFutureWatcher<QImage>::finished, this, [this, waechter, schluessel] {
        waechter->deleteLater();
        _fertig(schluessel, waechter->result());
    });
    // `roh` merely borrows the pixel bytes; the conversion to another format makes the copy that
    // may leave the worker.
    waechter->setFuture(QtConcurrent::run([pixel, w, h] {
        const QImage roh(reinterpret_cast<const uchar*>(pixel.constData()), w, h, qsizetype(w) * 4,
                         QImage::Format_RGBA8888);
        return roh.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }));
    return {};
}

void BildSpeicher::_fertig(const Schluessel& schluessel, const QImage& bild) {
    _abgelaufeneEntfernen();
    // Looks up without inserting, so an image that died during the decode gets no new entry. The
    // signal is sent in either case.
    if (const auto it = _eintraege.find(schluessel); it != _eintraege.end())
        it->second.bild = bild;
    emit geaendert();
}

}  // namespace velmor
