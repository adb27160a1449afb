#pragma once
// The certificate signatures of a PDF file, found by their /ByteRange and
// /Contents in the bytes as stored, whatever program wrote them: what each
// one signs and the few values of its dictionary that are shown. Nothing
// here trusts the file: every signature is read in one pass over the
// bytes, however many /ByteRange entries the file holds.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace velmor {

// What was written into the file after a signature's revision.
enum class NachSignatur {
    nichts,           // the signature ends the file
    nurAnmerkungen,   // annotations, form fields, further signatures only
    inhalt,           // the pages, their content or the document's structure
};

struct GefundeneSignatur {
    // The /ByteRange numbers in file order: 0, length of the first range,
    // start of the second, length of the second.
    std::array<qint64, 4> bytebereich{};
    // The DER of the signature from the /Contents string, without the
    // zero padding of its placeholder when its length can be read.
    QByteArray cms;
    QString name;   // /Name, empty when missing
    QString zeit;   // /M as stored (D:…), empty when missing
    QString grund;  // /Reason, empty when missing
    QString ort;    // /Location, empty when missing
    // The second range ends at the end of the file: nothing was added
    // after the signature.
    bool ganzeDatei = false;
    // The gap between the ranges is exactly the /Contents string: the
    // signature covers every byte but its own value.
    bool luckeIstContents = false;
    // Set by signatur::danachGeaendert (signaturenFinden leaves it).
    NachSignatur danach = NachSignatur::nichts;

    // The first range followed by the second.
    QByteArray signierteBytes(QByteArrayView datei) const;

    bool operator==(const GefundeneSignatur&) const = default;
};

namespace signatur {

// Every /ByteRange [a b c d] with a = 0, c + d within the file and a gap
// c − b of at least 2, in file order. The values /Name, /M and /Reason are
// read from the dictionary's start (the last "<<" before the /ByteRange)
// up to 200 bytes after the gap, or after the /ByteRange when that stands
// further behind. Bounded for hostile files: values and gaps named by many entries
// are read once, and once values (or gaps that are no /Contents string)
// worth the file's size have been read, further ones stay empty.
QList<GefundeneSignatur> signaturenFinden(QByteArrayView datei);

// The moment a PDF date (/M, "D:2026…") names, in UTC; none when the text
// does not start with a year.
std::optional<QDateTime> zeitLesen(const QString& pdfDatum);

// What the updates after the signature's revision (the bytes up to the end
// of its second range) changed: nothing when there are none; annotations,
// form fields, their appearances, further signatures and metadata only; or
// anything else (a page's content or entries other than its annotations,
// the page tree, an existing object that is none of the former). A file
// whose later updates cannot be read counts as changed in content.
NachSignatur danachGeaendert(QByteArrayView datei, const GefundeneSignatur& signatur);

// Whether the bytes b … c−1 are a hexadecimal string "<…>" that stands
// right after the key /Contents (whitespace between them allowed).
bool _luckeIstContents(QByteArrayView text, qint64 b, qint64 c);

}  // namespace signatur
}  // namespace velmor
