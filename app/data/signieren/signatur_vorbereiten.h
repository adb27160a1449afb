#pragma once
// A certificate signature added to a PDF as one incremental update: the
// saved bytes stay as they are, and after them come the signature field
// with its widget on the chosen page, stamp copies of the visible signature
// on further pages, their appearances, the form's entries and, when the
// document is certified, its DocMDP permission. The signature value itself
// is left as a zeroed gap of fixed size, so the byte range is known before
// anything is signed and the CMS is written into the gap without moving a
// byte.

#include "data/signieren/signatur_stil.h"
#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <array>
#include <optional>

namespace velmor::signatur {

// The hexadecimal digits the /Contents gap holds: room for a CMS of half as
// many bytes, a timestamp token and a certificate chain included.
constexpr qsizetype platzhalterZiffern = 65536;

// What one signature shows and how it is made.
struct SignaturAngaben {
    // The issuer's name; only the appearance shows it.
    QString aussteller;
    // The rotation of the signature's page in quarter turns clockwise.
    int drehung = 0;
    QString grund;
    // The signer's name: /Name of the signature and the appearance.
    QString name;
    QString ort;
    // ETSI.CAdES.detached instead of adbe.pkcs7.detached.
    bool pades = false;
    // In the page space of the signature's page (points from the lower-left
    // corner of its crop box); none for an invisible signature.
    std::optional<PdfRechteck> rechteck;
    // 0-based.
    int seite = 0;
    SignaturStil stil;
    // Further pages (0-based) with their rotation: each shows a stamp copy
    // of the visible signature. Ignored without a rectangle.
    QMap<int, int> weitereSeiten;
    // A certification signature that allows form filling and signing only.
    bool zertifizieren = false;
    // The signing moment for /M and the appearance; none: now.
    std::optional<QDateTime> zeit;
};

// The prepared file: the input with the update appended, its byte range
// filled in and the signature gap still all zeros. Must reach einsetzen
// unchanged; any change of the covered bytes breaks the signature.
class SignaturVorbereitung {
public:
    SignaturVorbereitung(QByteArray datei, std::array<qint64, 4> bereich)
        : _datei(std::move(datei)), _bereich(bereich) {}

    const QByteArray& datei() const { return _datei; }
    // [0, a, b, c]: a is the offset of the "<" that opens /Contents, b the
    // offset just after its ">", c the length from b to the end.
    const std::array<qint64, 4>& bereich() const { return _bereich; }
    // The bytes the signature covers: all but the /Contents string.
    QByteArray zuSignieren() const;
    // The file with the DER of the CMS written into the gap, upper-case
    // hexadecimal padded with "0". ZustandsFehler "Signatur zu groß für den
    // Platzhalter" when it does not fit.
    QByteArray einsetzen(const QByteArray& cms) const;

private:
    QByteArray _datei;
    std::array<qint64, 4> _bereich;
};

// Builds the update. Fails with ZustandsFehler when certifying a file that
// is signed already ("Das Dokument ist schon signiert, zertifizieren geht
// nur als erste Signatur"), BereichsFehler "Seite {n} gibt es nicht" for a
// page the document lacks, and with the format errors of the raw reader
// for a page, catalog or form it cannot read. Nothing is written then.
SignaturVorbereitung signaturVorbereiten(const QByteArray& pdf, const SignaturAngaben& angaben);

// Whether the file carries a signature already: a signature dictionary
// among its objects (signatur::signaturenFinden).
bool schonSigniert(const QByteArray& pdf);

// The signature field's number k of `praefix` + k: the smallest from 1 on
// whose name "(" + praefix + k + ")" the file does not hold anywhere, for
// none of the prefixes given (ASCII literal forms).
int _feldNummer(const QByteArray& pdf, const QList<QByteArray>& praefixe = {"Signatur"});
// The name of the signature field `k` in the interface language
// ("Signatur1", "Signature1" …).
QString _feldName(int k);

}  // namespace velmor::signatur
