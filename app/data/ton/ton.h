#pragma once
// Sound comments in PDF files: the recordings of the system's own sound
// annotations read from a file's Sound streams as WAV files.

#include "data/pdf/pdf_objekte.h"

#include <QByteArray>
#include <QString>
#include <QList>
#include <QMap>
#include <chrono>
#include <optional>

namespace velmor {

// PCM samples as a WAV file carries them.
struct TonDaten {
    // Samples per second and channel, at least 1.
    int rate = 0;
    // At least 1; samples of the channels are interleaved.
    int kanaele = 1;
    // 8 or 16.
    int bits = 8;
    // 8-bit unsigned or 16-bit signed little-endian; a whole number of blocks.
    QByteArray daten;

    bool operator==(const TonDaten&) const = default;
    int blockGroesse() const { return kanaele * bits / 8; }
};

namespace ton {

// Stream data of a sound is read up to this size.
inline constexpr qint64 maxTonStrom = 67'108'864;

// For each page (0-based, page-tree order) with an own sound annotation
// (/Subtype /Sound carrying /VelmorDaten), one entry per such annotation in
// /Annots order: its recording as WAV, or none when it cannot be read.
QMap<int, QList<std::optional<QByteArray>>> velmorToeneLesen(const QByteArray& pdf);

// The samples of a PDF Sound stream (its dictionary and decoded data); none
// for a rate or channel count below 1, other bit sizes than 8 and 16, and
// encodings other than /Raw and /Signed.
std::optional<TonDaten> ausPdfTon(const PdfDict& dict, const QByteArray& daten);

// A canonical 44-byte-header PCM WAV file.
QByteArray wavSchreiben(const TonDaten& ton);

// The length of a PCM WAV recording (8 or 16 bits, at least one channel and
// one sample per second), in whole microseconds; none for bytes that are no
// such WAV file. Chunks are walked as players walk them: a size of 0 or one
// past the end runs to the end, odd bodies carry a pad byte, the last
// "fmt " and "data" count.
std::optional<std::chrono::microseconds> wavDauer(const QByteArray& wav);

// "m:ss": whole minutes without leading zeros, whole seconds with two digits.
QString dauerText(std::chrono::microseconds dauer);

}  // namespace ton
}  // namespace velmor
