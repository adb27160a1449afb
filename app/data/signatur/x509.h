#pragma once
// A certificate read from its DER bytes: serial number, issuer and subject
// names, validity and the RSA or EC public key. Nothing is checked here
// beyond the shape of the structure; trust is decided elsewhere.

#include "data/signatur/der.h"
#include "data/signatur/krypto.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace velmor {

class X509 {
public:
    // Fails with the DER reader's format errors, DerElementFehlt when an
    // expected element is missing, or "Elliptische Kurve {0} wird nicht
    // unterstützt" for an EC key on a curve outside the table.
    explicit X509(const QByteArray& roh);

    const QByteArray& roh() const { return _roh; }
    const GrosseZahl& seriennummer() const { return _seriennummer; }
    // The issuer and subject Name nodes, fresh on every call and encoding to
    // exactly the bytes of the certificate.
    Der aussteller() const { return Der::lesen(_aussteller); }
    Der inhaber() const { return Der::lesen(_inhaber); }
    const std::optional<QDateTime>& gueltigAb() const { return _gueltigAb; }
    const std::optional<QDateTime>& gueltigBis() const { return _gueltigBis; }
    const QString& schluesselAlgorithmus() const { return _schluesselAlgorithmus; }
    const std::optional<GrosseZahl>& modulus() const { return _modulus; }
    const std::optional<GrosseZahl>& exponent() const { return _exponent; }
    const std::optional<QString>& kurve() const { return _kurve; }
    const std::optional<QByteArray>& punkt() const { return _punkt; }

    // The subject's common name, else its organisation, else empty.
    QString name() const;
    // The same for the issuer.
    QString ausstellerName() const;
    // The value of the first attribute `oid` in a Name node.
    static std::optional<QString> _namensteil(const Der& name, const QString& oid);
    // The RSA or EC public key; none for other algorithms or a point that
    // does not decode.
    std::optional<OeffentlicherSchluessel> oeffentlicherSchluessel() const;

    friend bool operator==(const X509& a, const X509& b) { return a._roh == b._roh; }

private:
    QByteArray _roh;
    GrosseZahl _seriennummer;
    QByteArray _aussteller;
    QByteArray _inhaber;
    std::optional<QDateTime> _gueltigAb;
    std::optional<QDateTime> _gueltigBis;
    QString _schluesselAlgorithmus;
    std::optional<GrosseZahl> _modulus;
    std::optional<GrosseZahl> _exponent;
    std::optional<QString> _kurve;
    std::optional<QByteArray> _punkt;
};

}  // namespace velmor
