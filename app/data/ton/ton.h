#pragma once
// Sound comments in PDF files: the recordings of the system's own sound
// annotations read from a file's Sound streams as WAV files, and written
// into a saved file as standard sound annotations.

#include "data/pdf/pdf_nachtrag.h"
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
// All recordings of one file together are read up to this size; later ones
// stay without data.
inline constexpr qint64 maxToeneGesamt = 268'435'456;

// For each page (0-based, page-tree order) with an own sound annotation
// (/Subtype /Sound carrying /VelmorDaten), one entry per such annotation in
// /Annots order: its recording as WAV, or none when it cannot be read. An
// own annotation still carrying the placeholder /VelmorTon (a comment saved
// without a recording) takes a place too, without data.
// Once the recordings read reach maxToeneGesamt the later ones stay none
// unread; `ueberBudget`, when given, receives how many.
QMap<int, QList<std::optional<QByteArray>>> velmorToeneLesen(const QByteArray& pdf,
                                                             qsizetype* ueberBudget = nullptr);

// The saved file with every own annotation whose placeholder /VelmorTon
// names an id of `toene` (id → WAV) turned into a sound annotation with a
// Sound stream of that recording: the input itself when nothing changes,
// else with one incremental update appended. A recording wavLesen refuses
// leaves its placeholder as it is. FormatFehler on a file the writer cannot
// read.
QByteArray tonAnnotationenSchreiben(const QByteArray& pdf, const QMap<QString, QByteArray>& toene);
// The same as the update alone (empty when nothing changes).
PdfNachtrag tonNachtrag(const QByteArray& pdf, const QMap<QString, QByteArray>& toene);

// A Sound stream for the samples: the zlib data (level 9, 16-bit samples
// big-endian) and the dictionary entries without /Length.
std::pair<QByteArray, QByteArray> pdfTonStrom(const TonDaten& ton);

// Every byte pair exchanged (bytes 0 and 1, 2 and 3, …); an odd last byte
// stays.
QByteArray _bytesTauschen(QByteArrayView bytes);

// The samples of a PCM WAV file (8 or 16 bits, at least one channel and one
// sample per second), cut to whole blocks; none for anything else. Chunks
// are walked as players walk them: a size of 0 or one past the end runs to
// the end, odd bodies carry a pad byte, the last "fmt " and "data" count,
// an extensible "fmt " counts by its sub-format.
std::optional<TonDaten> wavLesen(const QByteArray& wav);

// The length of the samples in whole microseconds.
std::chrono::microseconds tonDauer(const TonDaten& ton);

// The samples of a PDF Sound stream (its dictionary and decoded data); none
// for a rate or channel count below 1, other bit sizes than 8 and 16, and
// encodings other than /Raw and /Signed.
std::optional<TonDaten> ausPdfTon(const PdfDict& dict, const QByteArray& daten);

// A canonical 44-byte-header PCM WAV file.
QByteArray wavSchreiben(const TonDaten& ton);

// The length of a WAV recording (tonDauer of wavLesen); none for bytes
// wavLesen refuses.
std::optional<std::chrono::microseconds> wavDauer(const QByteArray& wav);

// "m:ss": whole minutes without leading zeros, whole seconds with two digits.
QString dauerText(std::chrono::microseconds dauer);

}  // namespace ton
}  // namespace velmor
