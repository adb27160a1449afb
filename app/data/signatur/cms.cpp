/*
 * Builds a detached CMS signature over a byte string and reads the signature value back out of
 * one. `cmsSignieren` wraps the RSA or EC key of a PFX in a `Signierer` and hands over to
 * `cmsSignierenMit`, which also takes signers whose key lies elsewhere. There the data's digest
 * goes into the signed attributes, the signer signs their encoding, and the finished structure is
 * checked against the certificate before it is returned.
 */
#include "data/signatur/cms.h"

#include "data/signatur/krypto.h"
#include "data/signatur/krypto_oids.h"
#include "kern/fehler.h"

#include <stdexcept>

namespace velmor::cms {

QByteArray sha256(QByteArrayView daten) { return krypto::hash(HashArt::Sha256, daten); }

Der _attribut(const QString& oid, const Der& wert) { return Der::folge({Der::oid(oid), Der::menge({wert})}); }

// With `mitNull` the parameters are an explicit NULL, as RSA identifiers carry them; ECDSA and
// SHA-256 identifiers here have no parameters field at all.
Der _alg(const QString& oid, bool mitNull) {
    if (mitNull)
        return Der::folge({Der::oid(oid), Der::nichts()});
    return Der::folge({Der::oid(oid)});
}

Der signingCertificateV2(const X509& zertifikat) {
    // SigningCertificateV2 { certs { ESSCertIDv2 { certHash, issuerSerial } } };
    // the hash algorithm is left out: its default is SHA-256.
    const Der ausstellerSerie = Der::folge({
        Der::folge({Der::kontext(4, {zertifikat.aussteller()})}),
        Der::ganzzahl(zertifikat.seriennummer()),
    });
    // The hash covers the certificate's whole encoding. From the outside in, the three sequences
    // are SigningCertificateV2, its list of certs and the single ESSCertIDv2.
    return Der::folge({Der::folge({Der::folge({Der::oktette(sha256(zertifikat.roh())), ausstellerSerie})})});
}

QByteArray _rsaSignieren(const RsaSchluessel& schluessel, const QByteArray& daten) {
    return krypto::rsaSignieren(schluessel.n(), schluessel.e(), schluessel.d(), schluessel.p(), schluessel.q(),
                                HashArt::Sha256, daten);
}

// Unlike the RSA call, which is given the data, this one passes the finished digest. CMS expects
// the pair r, s as a DER sequence, not as two joined numbers.
QByteArray _ecSignieren(const EcSchluessel& schluessel, const QByteArray& daten) {
    const auto [r, s] = krypto::ecdsaSignieren(schluessel.kurve(), schluessel.d(), HashArt::Sha256, sha256(daten));
    return Der::folge({Der::ganzzahl(r), Der::ganzzahl(s)}).kodieren();
}

// Length of tag and length octets, for a one-octet tag. A second octet of 0x5D is itself the
// length, so the header is 2; 0x81 announces one more length octet, giving 3. The encoding must
// have at least two octets.
qsizetype _kopfLaenge(const QByteArray& kodierung) {
    const auto zweites = static_cast<quint8>(kodierung.at(1));
    return zweites & 0x80 ? 2 + (zweites & 0x7F) : 2;
}

Der _signedData(const Der& contentInfo) { return contentInfo.kind(1).kind(0); }

Der _signerInfo(const Der& contentInfo) {
    const Der signedData = _signedData(contentInfo);
    // The signer infos are the last element whether or not optional certificates precede them, so
    // counting from the end finds them. Only the first signer is read.
    return signedData.kind(signedData.anzahl() - 1).kind(0);
}

bool _gleich(QByteArrayView a, QByteArrayView b) { return a == b; }

QByteArray signaturWert(const QByteArray& cms) {
    // The message digest is an octet string too, but sits deeper, inside the signed attributes;
    // the signature is the one directly in the SignerInfo.
    const auto wert = _signerInfo(Der::lesen(cms)).kindMitTag(0x04);
    if (!wert)
        throw DerElementFehlt();
    return wert->alsOktette();
}

QByteArray cmsSignieren(const QByteArray& daten, const Pfx& pfx, bool pades, const std::optional<QDateTime>& jetzt) {
    Signierer signierer;
    if (const auto* rsa = dynamic_cast<const RsaSchluessel*>(&pfx.schluessel())) {
        // The lambda holds a bare pointer into `pfx`, which is enough because the signer is used
        // only during this call.
        signierer = {true, [rsa](const QByteArray& signiert) { return _rsaSignieren(*rsa, signiert); }};
    } else if (const auto* ec = dynamic_cast<const EcSchluessel*>(&pfx.schluessel())) {
        signierer = {false, [ec](const QByteArray& signiert) { return _ecSignieren(*ec, signiert); }};
    } else {
        throw std::logic_error("cmsSignieren: unbekannte Schlüsselklasse");  // untranslated: a programming error
    }
    return cmsSignierenMit(daten, pfx.zertifikat(), pfx.kette(), signierer, pades, jetzt);
}

QByteArray cmsSignierenMit(const QByteArray& daten, const X509& zertifikat, const QList<X509>& kette,
                           const Signierer& signierer, bool pades, const std::optional<QDateTime>& jetzt) {
    const QByteArray digest = sha256(daten);
    QList<Der> attribute{
        _attribut(oid::inhaltsTyp, Der::oid(oid::daten)),
        _attribut(oid::nachrichtenDigest, Der::oktette(digest)),
    };
    // With `pades` no signing time is written and `jetzt` has no effect.
    if (pades)
        attribute.append(_attribut(oid::signingCertificateV2, signingCertificateV2(zertifikat)));
    else
        attribute.append(_attribut(oid::signierZeit, Der::utcZeit(jetzt.value_or(QDateTime::currentDateTimeUtc()))));
    // The SET OF in DER order is what is signed; the SignerInfo carries the
    // same content octets under the implicit tag [0].
    const QByteArray signiert = Der::mengeSortiert(attribute).kodieren();

    // The signer receives the full encoding of the attributes, not a digest, and must hash it with
    // SHA-256 itself.
    const QByteArray signatur = signierer.signieren(signiert);
    const Der signaturAlgorithmus = signierer.rsa ? _alg(oid::rsaVerschluesselung, true) : _alg(oid::ecdsaMitSha256);

    const Der signerInfo = Der::folge({
        Der::zahl(1),
        Der::folge({zertifikat.aussteller(), Der::ganzzahl(zertifikat.seriennummer())}),
        _alg(oid::sha256),
        Der(0xA0, signiert.mid(_kopfLaenge(signiert))),
        signaturAlgorithmus,
        Der::oktette(signatur),
    });
    QList<Der> zertifikate{Der::lesen(zertifikat.roh())};
    for (const X509& z : kette)
        zertifikate.append(Der::lesen(z.roh()));
    // The content info names only the type and leaves the data out, so whoever checks the
    // signature needs `daten` as well.
    const Der signedData = Der::folge({
        Der::zahl(1),
        Der::menge({_alg(oid::sha256)}),
        Der::folge({Der::oid(oid::daten)}),
        Der(0xA0, zertifikate),
        Der::menge({signerInfo}),
    });
    const QByteArray ergebnis = Der::folge({Der::oid(oid::signierteDaten), Der::kontext(0, {signedData})}).kodieren();
    // The signer may be a token, which answers what it answers: a key that
    // is not the certificate's (replaced on the token, or a token gone
    // wrong) gives a value that would be embedded as a signature made and
    // then fail every check. Checked once against the certificate's key.
    const CmsErgebnis probe = cmsPruefenMit(
        [&](HashArt art) { return art == HashArt::Sha256 ? digest : krypto::hash(art, daten); }, ergebnis);
    if (!probe.gueltig)
        throw FormatFehler(QStringLiteral("Signatur passt nicht zum Zertifikat"));
    return ergebnis;
}

}  // namespace velmor::cms
