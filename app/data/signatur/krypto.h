#pragma once
// The cryptographic primitives the signature code builds on: digests, HMAC,
// PBKDF2, CBC block ciphers, big integers, RSA and ECDSA, and the random
// sources. Everything here is a thin layer over OpenSSL 3; the DER, CMS and
// PKCS#12 code above it is our own. No OpenSSL type appears in this header.
//
// Secrets (private exponents, scalars, passwords) pass through here as
// GrosseZahl or QByteArray; nothing in this layer logs them or puts them
// into an error message.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

struct bignum_st;
struct evp_pkey_st;

namespace velmor {

// The digests of the signature code.
enum class HashArt { Sha1, Sha256, Sha384, Sha512 };

// A fresh incremental digest object.
class Pruefsumme {
public:
    explicit Pruefsumme(HashArt art);
    ~Pruefsumme();
    // A copy goes on from what was added so far, on its own.
    Pruefsumme(const Pruefsumme& andere);
    Pruefsumme& operator=(const Pruefsumme&) = delete;

    void dazu(QByteArrayView daten);
    // The digest of everything added; the object starts over afterwards.
    QByteArray ergebnis();

private:
    struct Zustand;
    HashArt _art;
    std::unique_ptr<Zustand> _z;
};

// An arbitrary-precision integer with value semantics (immutable; copies
// share the number). Memory is wiped when the last copy goes.
class GrosseZahl {
public:
    GrosseZahl();  // zero
    static GrosseZahl ausZahl(qint64 wert);
    // Unsigned big-endian octets.
    static GrosseZahl ausBetrag(QByteArrayView bytes);
    // Signed big-endian two's complement (the content of a DER INTEGER).
    static GrosseZahl ausZweierkomplement(QByteArrayView bytes);
    // Hexadecimal digits, optionally with a leading "-"; for tests and tables.
    static GrosseZahl ausHex(const QString& hex);

    bool istNull() const;
    bool istNegativ() const;
    int bits() const;
    // The shortest two's complement big-endian form (DER INTEGER content).
    QByteArray zweierkomplement() const;
    // The magnitude big-endian, left-padded with zeros to `laenge` octets
    // when it is shorter.
    QByteArray betrag(int laenge = 0) const;
    QString hex() const;  // upper case, "-" for negative numbers, "0" for zero
    std::optional<qint64> alsInt64() const;

    GrosseZahl plus(const GrosseZahl& b) const;
    GrosseZahl mal(const GrosseZahl& b) const;

    friend bool operator==(const GrosseZahl& a, const GrosseZahl& b);

    const bignum_st* _bn() const { return _zahl.get(); }
    static GrosseZahl _uebernehmen(bignum_st* bn);

private:
    std::shared_ptr<bignum_st> _zahl;
};

// A public key of the cryptography library (RSA or EC).
class OeffentlicherSchluessel {
public:
    static std::optional<OeffentlicherSchluessel> rsa(const GrosseZahl& modulus, const GrosseZahl& exponent);
    // `kurve` as pkcs12::_kurvenName gives it; none when the point does not
    // decode to a point of that curve.
    static std::optional<OeffentlicherSchluessel> ec(const QString& kurve, QByteArrayView punkt);

    bool istRsa() const { return _rsa; }
    // RSA: the block an RSA PKCS#1 v1.5 signature carries (the DigestInfo),
    // none when the value does not open with the key.
    std::optional<QByteArray> rsaOeffnen(QByteArrayView signatur) const;
    // RSA: RSASSA-PSS verification of a signature over `digest` (made with
    // `hash`), with MGF1 over `mgf1` and a salt of `salzLaenge` bytes.
    bool rsaPssPruefen(QByteArrayView signatur, QByteArrayView digest, HashArt hash, HashArt mgf1,
                       int salzLaenge) const;
    // EC: standard ECDSA verification of r and s over a digest.
    bool ecdsaPruefen(const GrosseZahl& r, const GrosseZahl& s, QByteArrayView digest) const;

private:
    OeffentlicherSchluessel(std::shared_ptr<evp_pkey_st> p, bool rsa) : _p(std::move(p)), _rsa(rsa) {}
    std::shared_ptr<evp_pkey_st> _p;
    bool _rsa = false;
};

// A source of random octets.
class Zufall {
public:
    virtual ~Zufall() = default;
    virtual QByteArray ziehen(int anzahl) = 0;
};

// The operating system's secure generator as OpenSSL serves it.
class SystemZufall final : public Zufall {
public:
    QByteArray ziehen(int anzahl) override;
};

// A deterministic stream from a fixed seed (SHA-256 in counter mode), for
// tests that must repeat; never for real keys.
class StartwertZufall final : public Zufall {
public:
    explicit StartwertZufall(QByteArray startwert) : _startwert(std::move(startwert)) {}
    QByteArray ziehen(int anzahl) override;

private:
    QByteArray _startwert;
    QByteArray _vorrat;
    quint64 _zaehler = 0;
};

// One AES key (16, 24 or 32 octets) for many small pieces of work: the
// cipher is fetched once and its context reused, which matters when the
// thousands of strings of a file are encrypted one by one. Not for use by
// two threads at once.
class AesSchluessel {
public:
    explicit AesSchluessel(QByteArrayView schluessel);
    ~AesSchluessel();
    AesSchluessel(const AesSchluessel&) = delete;
    AesSchluessel& operator=(const AesSchluessel&) = delete;

    // Encrypts whole 16-octet blocks without padding, in CBC mode from the
    // vector, or each block on its own (ECB), appending to `aus`.
    void cbc(QByteArrayView iv, QByteArrayView daten, QByteArray& aus);
    void ecb(QByteArrayView daten, QByteArray& aus);

private:
    struct Zustand;
    std::unique_ptr<Zustand> _z;
};

// The raw values of a freshly generated RSA key.
struct RsaRohschluessel {
    GrosseZahl n, e, d, p, q, dp, dq, qinv;
};

// The CBC ciphers of PKCS#12 and PBES2.
enum class Chiffre { Aes128, Aes192, Aes256, DesEde3, Rc2_40, Rc2_128 };

namespace krypto {

int hashLaenge(HashArt art);
int hashBlockLaenge(HashArt art);
QByteArray hash(HashArt art, QByteArrayView daten);
QByteArray hmac(HashArt art, QByteArrayView schluessel, QByteArrayView daten);
QByteArray pbkdf2(HashArt art, QByteArrayView kennwort, QByteArrayView salz, int runden, int laenge);

// Compares in time independent of where the first difference lies.
bool gleich(QByteArrayView a, QByteArrayView b);
// Overwrites the octets (best effort for secrets held in a QByteArray).
void loeschen(QByteArray& bytes);

int blockGroesse(Chiffre c);
int schluesselLaenge(Chiffre c);
// Raw CBC without padding: the data must be a whole number of blocks. RC2
// comes from OpenSSL's legacy provider in a private library context.
QByteArray cbcEntschluesseln(Chiffre c, QByteArrayView schluessel, QByteArrayView iv, QByteArrayView daten);
QByteArray cbcVerschluesseln(Chiffre c, QByteArrayView schluessel, QByteArrayView iv, QByteArrayView daten);

// RSASSA-PKCS1-v1_5 over the digest `art` of `daten` (DigestInfo with NULL
// parameters). The key is built from n, e, d and, when both are given, the
// primes; primes whose product is not n fail with a format error.
QByteArray rsaSignieren(const GrosseZahl& n, const GrosseZahl& e, const GrosseZahl& d,
                        const std::optional<GrosseZahl>& p, const std::optional<GrosseZahl>& q, HashArt art,
                        QByteArrayView daten);
RsaRohschluessel rsaErzeugen(int bits);

// ECDSA with the nonce of RFC 6979 (HMAC over `art`) on a named curve;
// `digest` is the message hash. Returns r and s.
std::pair<GrosseZahl, GrosseZahl> ecdsaSignieren(const QString& kurve, const GrosseZahl& d, HashArt art,
                                                 QByteArrayView digest);
// The first nonce of RFC 6979 section 3.2 for the group order q, the
// private value x and the message hash h1.
GrosseZahl rfc6979Nonce(HashArt art, const GrosseZahl& q, const GrosseZahl& x, QByteArrayView h1);
// The order of a named curve's group.
GrosseZahl kurvenOrdnung(const QString& kurve);
// True when d·G is the point encoded in `punkt` (compressed or not).
bool ecPunktPasst(const QString& kurve, const GrosseZahl& d, QByteArrayView punkt);

}  // namespace krypto
}  // namespace velmor
