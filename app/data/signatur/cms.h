#pragma once
// Detached CMS SignedData signatures (RFC 5652) as PDF signatures carry
// them: the builder (SHA-256 with an RSA or EC key from a PKCS#12 file,
// with or without the PAdES signing-certificate attribute) and the check of
// a signature against the bytes it signs, all without a certificate store,
// a network or a trust decision.

#include "data/signatur/der.h"
#include "data/signatur/pkcs12.h"
#include "data/signatur/x509.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace velmor {

// The outcome of cms::cmsPruefen.
struct CmsErgebnis {
    QString aussteller;  // issuer name of the chosen certificate
    QString fehler;      // empty when valid, else the first problem
    bool gueltig = false;
    QString name;  // subject name of the chosen certificate
    bool pades = false;
    // The genTime of a timestamp whose imprint fits the signature and whose
    // own signature verifies with the certificate the token carries.
    std::optional<QDateTime> zeitstempel;
    // The genTime of a timestamp whose imprint fits but whose own signature
    // does not verify or cannot be checked: not to be shown as a verified
    // time.
    std::optional<QDateTime> zeitstempelUngeprueft;
    // The signature is a document time stamp: a timestamp token over the
    // signed bytes, whose time is `zeitstempel` (or the unverified one).
    bool dokumentZeitstempel = false;

    bool operator==(const CmsErgebnis&) const = default;
};

// The time a timestamp token states for a signature value.
struct TokenZeit {
    std::optional<QDateTime> zeit;  // set when the imprint fits
    bool signaturGeprueft = false;  // the token's own signature verified
};

namespace cms {

// Builds the detached SignedData over `daten`. `jetzt` is the signing time
// (the current time when none); it is only written without PAdES.
QByteArray cmsSignieren(const QByteArray& daten, const Pfx& pfx, bool pades,
                        const std::optional<QDateTime>& jetzt = std::nullopt);

// The key operation of a signature made elsewhere (a token, another
// library): given the DER of the signed attributes, their SHA-256
// signature — PKCS#1 v1.5 for RSA, a DER ECDSA-Sig-Value for EC keys.
struct Signierer {
    bool rsa = true;
    std::function<QByteArray(const QByteArray& signiert)> signieren;
};
// The same SignedData with the signature made by `signierer` for
// `zertifikat`; `kette` goes along as further certificates.
QByteArray cmsSignierenMit(const QByteArray& daten, const X509& zertifikat, const QList<X509>& kette,
                           const Signierer& signierer, bool pades,
                           const std::optional<QDateTime>& jetzt = std::nullopt);
QByteArray sha256(QByteArrayView daten);
// The signature value of the first signer of an encoded ContentInfo.
QByteArray signaturWert(const QByteArray& cms);
Der signingCertificateV2(const X509& zertifikat);
Der _attribut(const QString& oid, const Der& wert);
Der _alg(const QString& oid, bool mitNull = false);
QByteArray _rsaSignieren(const RsaSchluessel& schluessel, const QByteArray& daten);
QByteArray _ecSignieren(const EcSchluessel& schluessel, const QByteArray& daten);
qsizetype _kopfLaenge(const QByteArray& kodierung);

// The SignedData inside a ContentInfo, and its first SignerInfo.
Der _signedData(const Der& contentInfo);
Der _signerInfo(const Der& contentInfo);
bool _gleich(QByteArrayView a, QByteArrayView b);

// Checks a detached signature against the signed bytes. Never throws.
CmsErgebnis cmsPruefen(const QByteArray& daten, const QByteArray& cms);
// The digest of the signed bytes by the given algorithm.
using Abdruck = std::function<QByteArray(HashArt)>;
// The same check given only the digests of the signed bytes, as a caller
// that digests many signed ranges of one file in one pass hands them.
CmsErgebnis cmsPruefenMit(const Abdruck& daten, const QByteArray& cms);
// The digests of `daten`, which must outlive the function.
Abdruck abdruckVon(const QByteArray& daten);
// The genTime of an RFC 3161 token whose imprint is the hash of
// `signaturWert`, and whether the token's own signature verified.
TokenZeit _zeitAusToken(const Der& token, const QByteArray& signaturWert);

}  // namespace cms
}  // namespace velmor
