#pragma once
// The certificate signatures of a PDF file, found among its objects as the
// cross-reference data names them (or, in a file whose tables cannot be
// followed, as a scan finds them), whatever program wrote them: what each
// one signs and the few values of its dictionary that are shown.
// Nothing here trusts the file.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace velmor {

// What the updates written after a signature's revision change of it, from
// the least to the most; each level includes those before it.
enum class NachSignatur {
    nichts,          // the signature ends the file, or what follows changes nothing of it
    // Validation data (/DSS) and document time stamps: what keeps a
    // signature verifiable later, allowed under every certification.
    nurValidierung,
    nurMetadaten,    // the document information or its XMP metadata
    nurSignaturen,   // further signatures
    nurFormular,     // form fields filled in: their values and appearances
    // Further signatures in fields of their own that show on a page: new
    // annotations too, which a permission to fill in and sign does not
    // cover.
    sichtbareSignaturen,
    nurAnmerkungen,  // annotations and form fields added, changed or removed
    inhalt,          // the pages, their content or the document's structure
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
    // Set from signatur::revisionPruefen (signaturenFinden leaves them):
    // until a revision is judged, whatever followed it counts.
    NachSignatur danach = NachSignatur::inhalt;
    // Left unchecked (a file with more signatures than are checked): its
    // entry claims nothing of what followed it, whatever `danach` holds.
    bool ungeprueft = false;
    // The signature certifies the document, and what it allows afterwards:
    // its DocMDP permission /P (1 nothing but validation data and document
    // time stamps, 2 also filling in forms and signing, 3 also annotations).
    std::optional<int> zertifizierung;

    // The certification forbids what was written after it.
    bool zertifizierungVerletzt() const;

    // The first range followed by the second.
    QByteArray signierteBytes(QByteArrayView datei) const;

    bool operator==(const GefundeneSignatur&) const = default;
};

namespace signatur {

// Every signature dictionary (an object with a /ByteRange) the file's
// cross-reference data names, every version of it a section names, or in
// a file whose tables cannot be followed every one a scan of its objects
// finds; in file order. Text outside the objects (comments, bytes after
// the last update) holds none. One whose /ByteRange cannot be what was
// signed (not four numbers, not from 0, overlapping or past the end of the
// file) is listed with `luckeIstContents` and `ganzeDatei` false, numbers
// that are none as −1. /Name, /M, /Reason and /Location are read from the
// dictionary; a value of more than 1 KiB is its beginning followed by "…".
// `cms` is the /Contents string, without the zero padding of its
// placeholder when its length can be read.
QList<GefundeneSignatur> signaturenFinden(QByteArrayView datei);

// The moment a PDF date (/M, "D:2026…") names, in UTC; none when the text
// does not start with a year.
std::optional<QDateTime> zeitLesen(const QString& pdfDatum);

// What the signature's revision (the bytes up to the end of its second
// range) says of it, and what the updates after it change.
struct Revisionsbefund {
    NachSignatur danach = NachSignatur::nichts;
    std::optional<int> zertifizierung;
};

// Every object the later updates change, wherever it is stored (at an
// offset of the file or in an object stream), is judged by what it is in
// the signed revision, reached from its catalog: page content and
// resources, the page tree and the document's structure are content; an
// annotation, a form field, the /Annots and /Fields arrays that hold them,
// and a page dictionary that changed only in /Annots are what they are,
// whatever the update writes into them. A file whose revisions cannot be
// read, or not within the bounds kept for hostile files, counts as changed
// in content. Linear in the file's size.
Revisionsbefund revisionPruefen(QByteArrayView datei, const GefundeneSignatur& signatur);

class Nachtragsbuch;

// revisionPruefen for several signatures of one file, which reads what
// they share of the file once. The bytes must outlive it. None once what
// all checks of the file may cost together is spent (a file of thousands
// of revisions of very many objects each): that signature is not judged.
class Revisionspruefer {
public:
    explicit Revisionspruefer(QByteArrayView datei);
    ~Revisionspruefer();
    Revisionspruefer(const Revisionspruefer&) = delete;
    Revisionspruefer& operator=(const Revisionspruefer&) = delete;
    std::optional<Revisionsbefund> pruefen(const GefundeneSignatur& signatur);

private:
    QByteArrayView _datei;
    std::unique_ptr<Nachtragsbuch> _buch;
};

// The most a certification with the permission `p` allows afterwards.
NachSignatur zertifizierungErlaubt(int p);

// The permission of the certification that the bytes `neu`, about to be
// written over a file that was `vorher`, break: its first signature
// certifies, and what `neu` holds after it goes beyond what it allows,
// where `vorher` stayed within (or is empty). None otherwise.
std::optional<int> zertifizierungGebrochen(QByteArrayView neu, QByteArrayView vorher);

// Whether the bytes b … c−1 are a hexadecimal string "<…>" that stands
// right after the key /Contents (whitespace between them allowed).
bool _luckeIstContents(QByteArrayView text, qint64 b, qint64 c);

}  // namespace signatur
}  // namespace velmor
