#pragma once
// The host's text recognition behind the channel "de.zomp.velmor_pdf/ocr",
// on Tesseract with the German data. `vorhanden` answers at once whether
// the data are installed; `erkennen` takes the path of an image file and
// answers later with one map per recognised line: its text and its box
// ("x", "y", "breite", "hoehe") in pixels of the image as it is shown, its
// EXIF orientation applied. The work runs on a small pool of threads, each
// keeping its loaded engine, and every answer is given on the thread that
// owns the service. The host never deletes the image; the application does.

#include "plattform/kanal.h"

#include <QObject>
#include <QRectF>
#include <QStringList>

namespace velmor {

// One recognised line: its text (UTF-8 from the engine, trimmed of the
// line break) and its box in pixels of the oriented image.
struct OcrBildZeile {
    QString text;
    QRectF box;
    bool operator==(const OcrBildZeile&) const = default;
};

// What one recognition gives: the lines, or a German message for the user.
struct OcrErgebnis {
    bool erfolg = false;
    QString meldung;
    QList<OcrBildZeile> zeilen;
};

class OcrDienst : public QObject {
    Q_OBJECT
public:
    static inline const QString sprache = QStringLiteral("deu");
    // At most this many recognitions run at once; further ones wait.
    static constexpr int maxGleichzeitig = 2;
    // Images beyond this many pixels are refused before they are decoded.
    static constexpr qint64 maxPixel = 120'000'000;

    // `datenOrdner`: the folders searched for "deu.traineddata", first one
    // that holds it wins.
    explicit OcrDienst(QStringList datenOrdner, QObject* parent = nullptr);
    // With the folders the system knows (ocr::datenOrdner()).
    explicit OcrDienst(QObject* parent = nullptr);

    void behandeln(const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe);

    // The folder that holds the German data, or "" when none does.
    QString datenPfad() const { return _datenPfad; }

    // The recognition itself, on the calling thread (a pool thread when
    // the channel asks). Public for the benchmark.
    static OcrErgebnis erkennen(const QString& datenPfad, const QString& bildPfad);

private:
    QString _datenPfad;
};

}  // namespace velmor
