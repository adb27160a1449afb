#pragma once
// RFC 3161 timestamps for a finished signature: the request over the hash
// of its signature value, the exchange with the service the user named,
// and the token put into the CMS as an unsigned attribute of its signer,
// every signed part kept byte for byte.

#include "data/signatur/der.h"
#include "data/signatur/krypto.h"
#include "data/signatur/x509.h"
#include "kern/fehler.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <functional>

namespace velmor {

namespace cms {

// Request bytes in, the service's response bytes out.
using ZeitstempelSenden = std::function<QFuture<QByteArray>(const QByteArray& anfrage)>;

// The encoded TimeStampReq over the SHA-256 of `daten`, with a fresh
// 128-bit nonce and the service's certificate asked for.
QByteArray zeitstempelAnfrage(const QByteArray& daten);
QByteArray _zeitstempelAnfrage(const QByteArray& daten, Zufall& zufall);

// Stamps the first signer's signature value of `cms` through `senden` and
// returns the CMS with the token inserted. A token is taken only when it
// answers this request (imprint and nonce), its own signature verifies and
// its signer is certified for timestamping alone (critical extended key
// usage); anything else fails with a FormatFehler and inserts nothing.
// Must be called on a thread with an event loop when `senden` needs one.
QFuture<QByteArray> zeitstempelHolen(const QByteArray& cms, const ZeitstempelSenden& senden);

// Inserts the token of an encoded TimeStampResp. "Zeitstempeldienst lehnt
// ab (Status {0})" for a refusal or a response without token.
QByteArray zeitstempelEinsetzen(const QByteArray& cms, const QByteArray& antwort);

// Whether the token answers `anfrage` and may be trusted as a timestamp
// (see zeitstempelHolen); the reason when not.
QString _tokenAbweichung(const Der& token, const Der& anfrage, const QByteArray& signaturWert);

// The certificate a token's signer names (by serial number), else the
// first it carries: the one its signature is checked with.
std::optional<X509> _tokenSigner(const Der& token);

// Whether a certificate's extended key usage is critical and names
// timestamping as its only purpose.
bool _nurFuerZeitstempel(const X509& zertifikat);

}  // namespace cms

}  // namespace velmor
