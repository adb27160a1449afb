#pragma once
// PKCS#12 files (digital IDs in .p12/.pfx files): the reader with every
// password-based scheme that real files use (PKCS#12 PBE with Triple DES and
// RC2, PBES2 with PBKDF2 and AES or Triple DES), the MAC check, and the
// writer of our own digital IDs. Also the lookup tables of digests and
// curves that the certificate and CMS code share.
//
// Passwords and private keys are secrets: they never appear in a message.

#include "data/signatur/krypto.h"
#include "data/signatur/x509.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace velmor {

// A private signing key; ask for the concrete class to use it.
class SignaturSchluessel {
public:
    virtual ~SignaturSchluessel() = default;

protected:
    SignaturSchluessel() = default;
};

class RsaSchluessel final : public SignaturSchluessel {
public:
    RsaSchluessel(GrosseZahl n, GrosseZahl e, GrosseZahl d, std::optional<GrosseZahl> p, std::optional<GrosseZahl> q)
        : _n(std::move(n)), _e(std::move(e)), _d(std::move(d)), _p(std::move(p)), _q(std::move(q)) {}
    const GrosseZahl& n() const { return _n; }
    // The public exponent, kept because signing needs it.
    const GrosseZahl& e() const { return _e; }
    const GrosseZahl& d() const { return _d; }
    // None when the key structure has fewer than six elements.
    const std::optional<GrosseZahl>& p() const { return _p; }
    const std::optional<GrosseZahl>& q() const { return _q; }

private:
    GrosseZahl _n, _e, _d;
    std::optional<GrosseZahl> _p, _q;
};

class EcSchluessel final : public SignaturSchluessel {
public:
    EcSchluessel(QString kurve, GrosseZahl d) : _kurve(std::move(kurve)), _d(std::move(d)) {}
    // As pkcs12::_kurvenName gives it.
    const QString& kurve() const { return _kurve; }
    const GrosseZahl& d() const { return _d; }

private:
    QString _kurve;
    GrosseZahl _d;
};

// The content of one PKCS#12 file; immutable.
class Pfx {
public:
    // The most key-derivation rounds a file may ask for: far above what
    // tools write (2,048 to 600,000), far below what would block for minutes.
    static constexpr int maxRunden = 1'000'000;
    // The message (with the count and the bound) for a file that asks for
    // more rounds.
    static constexpr const char16_t* zuVieleRunden =
        u"Zu viele Runden der Schlüsselableitung in der PFX-Datei ({0}, höchstens {1})";

    Pfx(std::shared_ptr<const SignaturSchluessel> schluessel, X509 zertifikat, QList<X509> kette)
        : _schluessel(std::move(schluessel)), _zertifikat(std::move(zertifikat)), _kette(std::move(kette)) {}

    const SignaturSchluessel& schluessel() const { return *_schluessel; }
    const std::shared_ptr<const SignaturSchluessel>& schluesselGeteilt() const { return _schluessel; }
    const X509& zertifikat() const { return _zertifikat; }
    // Every other certificate of the file, in file order.
    const QList<X509>& kette() const { return _kette; }

    // Reads a file with its password. Fails with a format error carrying a
    // translated message ("Kennwort falsch", "Kennwort falsch oder Datei
    // beschädigt", "Verschlüsselung {0} unbekannt", …) or a DER error.
    static Pfx lesen(const QByteArray& bytes, const QString& kennwort);
    // The first certificate stored in the clear, without the password; none
    // on any error.
    static std::optional<X509> zertifikatOhneKennwort(const QByteArray& bytes);
    // Packs a PKCS#8 PrivateKeyInfo and its certificate: certificate bag in
    // the clear, key bag under PBES2 (PBKDF2 with HMAC-SHA-256, AES-256-CBC),
    // HMAC-SHA-256 MAC. Draws 3 × 16 bytes: salt, IV, MAC salt.
    static QByteArray schreiben(const QString& kennwort, const QByteArray& pkcs8, const QByteArray& zertifikat,
                                Zufall& zufall);

    // Digest by object identifier (plain digests and the HMAC identifiers
    // built on them); "Prüfsummenverfahren {0} unbekannt" otherwise.
    static HashArt _hash(const QString& oid);
    static HashArt hashFuer(const QString& oid) { return _hash(oid); }
    // Hex text of the DER digest identifier in an RSA DigestInfo.
    static QString digestInfoPraefix(const QString& oid);
    // The password as big-endian UTF-16 with two zero bytes at the end.
    static QByteArray _bmp(const QString& kennwort);
    // PKCS#12 key derivation (RFC 7292 appendix B.2); zweck 1 key, 2 IV, 3 MAC.
    static QByteArray _kdf(HashArt art, QByteArrayView kennwort, QByteArrayView salz, int runden, quint8 zweck,
                           int laenge);

private:
    static Pfx _lesen(const QByteArray& bytes, const QString& kennwort);
    static void _macPruefen(const Der& macDaten, const QByteArray& inhalt, const QString& kennwort);
    static QByteArray _entschluesseln(const Der& algorithmus, const QByteArray& daten, const QString& kennwort);
    static QByteArray _cbc(Chiffre chiffre, const QByteArray& schluessel, const QByteArray& iv, const QByteArray& daten);
    // Whether the bytes are exactly one DER sequence.
    static bool _eineFolge(const QByteArray& bytes);
    static std::shared_ptr<const SignaturSchluessel> _schluesselLesen(const QByteArray& pkcs8);
    static std::optional<QByteArray> _lokaleId(const Der& attribute);
    static bool _passt(const SignaturSchluessel& schluessel, const X509& zertifikat);

    std::shared_ptr<const SignaturSchluessel> _schluessel;
    X509 _zertifikat;
    QList<X509> _kette;
};

namespace pkcs12 {

// The curve name of a named-curve identifier; "Elliptische Kurve {0} wird
// nicht unterstützt" for curves outside the table.
QString _kurvenName(const QString& oid);

}  // namespace pkcs12
}  // namespace velmor
