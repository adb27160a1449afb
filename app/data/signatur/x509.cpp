/*
 * Splits a DER certificate into its fields once, in the constructor, and answers later questions
 * from those fields. The names are kept as encoded bytes and parsed again when a display name is
 * wanted. Which pair of key fields is filled depends on the algorithm, and oeffentlicherSchluessel
 * builds the key from whichever pair is there.
 */
#include "data/signatur/x509.h"

#include "data/signatur/krypto_oids.h"
#include "data/signatur/pkcs12.h"

namespace velmor {

namespace {

QString nameVon(const Der& name) {
    if (auto cn = X509::_namensteil(name, oid::gemeinerName))
        return *cn;
    if (auto o = X509::_namensteil(name, oid::organisation))
        return *o;
    return {};
}

}  // namespace

X509::X509(const QByteArray& roh) : _roh(roh) {
    const Der tbs = Der::lesen(roh).kind(0);
    // The version is an optional [0] element in front. When it is present, o = 1 shifts everything
    // after it: serial number at 1, issuer at 3, validity at 4, subject at 5, key at 6. Index o +
    // 1, the signature algorithm, is skipped.
    const int o = tbs.kind(0).tag() == 0xA0 ? 1 : 0;
    _seriennummer = tbs.kind(o).alsGanzzahl();
    _aussteller = tbs.kind(o + 2).kodieren();
    const Der gueltigkeit = tbs.kind(o + 3);
    _gueltigAb = gueltigkeit.kind(0).alsZeit();
    _gueltigBis = gueltigkeit.kind(1).alsZeit();
    _inhaber = tbs.kind(o + 4).kodieren();

    const Der spki = tbs.kind(o + 5);
    const Der algorithmus = spki.kind(0);
    _schluesselAlgorithmus = algorithmus.kind(0).alsOid();
    // The bit string without its count of unused bits.
    const QByteArray schluesselBytes = spki.kind(1).inhalt().mid(1);
    if (_schluesselAlgorithmus == oid::rsaVerschluesselung) {
        const Der rsa = Der::lesen(schluesselBytes);
        _modulus = rsa.kind(0).alsGanzzahl();
        _exponent = rsa.kind(1).alsGanzzahl();
    } else if (_schluesselAlgorithmus == oid::ecOeffentlich) {
        // Throws for a curve outside the table, so such a certificate cannot be constructed at
        // all.
        _kurve = pkcs12::_kurvenName(algorithmus.kind(1).alsOid());
        _punkt = schluesselBytes;
    }
}

QString X509::name() const { return nameVon(inhaber()); }
QString X509::ausstellerName() const { return nameVon(aussteller()); }

std::optional<QString> X509::_namensteil(const Der& name, const QString& oid) {
    // A Name is a sequence of sets of type and value pairs, hence two loops; the first match in
    // encoded order wins.
    for (const Der& rdn : name.kinder())
        for (const Der& attribut : rdn.kinder())
            if (attribut.anzahl() == 2 && attribut.kind(0).alsOid() == oid)
                return attribut.kind(1).alsText();
    return std::nullopt;
}

std::optional<OeffentlicherSchluessel> X509::oeffentlicherSchluessel() const {
    if (_modulus && _exponent)
        return OeffentlicherSchluessel::rsa(*_modulus, *_exponent);
    if (_kurve && _punkt)
        return OeffentlicherSchluessel::ec(*_kurve, *_punkt);
    return std::nullopt;
}

}  // namespace velmor
