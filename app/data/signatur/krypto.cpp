/*
 * Maps the hashes, ciphers, big numbers, keys and random sources of the signature code onto
 * OpenSSL. Raw library objects are put into owners, so an exception halfway through an operation
 * still frees them. Caller mistakes end in std::invalid_argument, unusable data and library
 * failures mostly in FormatFehler, while a signature check answers false. The local helpers carry
 * the public functions: both CBC directions meet in one routine, and the nonce generator drives
 * ECDSA signing. The context with the legacy provider is shared by the whole process; other
 * working state belongs to one object or one call.
 */
#include "data/signatur/krypto.h"

#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace velmor {

namespace {

// ---- small owners of OpenSSL objects ---------------------------------------

// Frees an OpenSSL object with its own function.
template <auto freigeben>
struct Frei {
    template <typename T>
    void operator()(T* p) const {
        // The function is a template argument, so the deleter has no state. A shared_ptr may call
        // it with null, which OpenSSL's free functions accept.
        freigeben(p);
    }
};
// Numbers and points use the clearing variants below, because they may hold private keys or nonces
// that must be overwritten before the memory is given back.
template <typename T, auto freigeben>
using Besitz = std::unique_ptr<T, Frei<freigeben>>;

using Bn = Besitz<BIGNUM, BN_clear_free>;
using BnCtx = Besitz<BN_CTX, BN_CTX_free>;
using Pkey = Besitz<EVP_PKEY, EVP_PKEY_free>;
using PkeyCtx = Besitz<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using Gruppe = Besitz<EC_GROUP, EC_GROUP_free>;
using Punkt = Besitz<EC_POINT, EC_POINT_clear_free>;
using ParamBld = Besitz<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using Params = Besitz<OSSL_PARAM, OSSL_PARAM_free>;
using Cipher = Besitz<EVP_CIPHER, EVP_CIPHER_free>;
using CipherCtx = Besitz<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// An operation of the library failed where the input had been checked; the
// message names no value, so no secret can leak through it.
[[noreturn]] void fehlgeschlagen() {
    throw FormatFehler(QStringLiteral("Kryptografische Operation fehlgeschlagen"));
}

// The new number is 0. Callers need no null check, since a failed allocation throws.
Bn neueZahl() {
    Bn b(BN_new());
    if (!b)
        throw std::bad_alloc();
    return b;
}

Bn kopie(const BIGNUM* b) {
    Bn k(BN_dup(b));
    if (!k)
        throw std::bad_alloc();
    return k;
}

BnCtx neuerCtx() {
    BnCtx c(BN_CTX_new());
    if (!c)
        throw std::bad_alloc();
    return c;
}

// The returned descriptions are static objects of OpenSSL and are not freed.
const EVP_MD* md(HashArt art) {
    switch (art) {
    case HashArt::Sha1:
        return EVP_sha1();
    case HashArt::Sha256:
        return EVP_sha256();
    case HashArt::Sha384:
        return EVP_sha384();
    case HashArt::Sha512:
        return EVP_sha512();
    }
    // Reached only by a value outside the cases above.
    return EVP_sha256();
}

// Gives OpenSSL a non-null pointer even for an empty view, because a null key or vector means
// "leave unset" to its init functions. The static octet is only an address; the length passed with
// it is 0.
const unsigned char* roh(QByteArrayView v) {
    static const unsigned char leer = 0;
    return v.isEmpty() ? &leer : reinterpret_cast<const unsigned char*>(v.data());
}

// Names are matched exactly in lower case, so "P-256" or "secp256R1" ends in the exception.
int nidDerKurve(const QString& kurve) {
    if (kurve == u"secp256r1")
        return NID_X9_62_prime256v1;
    if (kurve == u"secp384r1")
        return NID_secp384r1;
    if (kurve == u"secp521r1")
        return NID_secp521r1;
    if (kurve == u"brainpoolp256r1")
        return NID_brainpoolP256r1;
    if (kurve == u"brainpoolp384r1")
        return NID_brainpoolP384r1;
    if (kurve == u"brainpoolp512r1")
        return NID_brainpoolP512r1;
    throw FormatFehler(QStringLiteral("Elliptische Kurve {0} wird nicht unterstützt"), {kurve});
}

Gruppe gruppeDerKurve(const QString& kurve) {
    // An unknown name has already thrown in nidDerKurve; null here means that the library could
    // not build a curve it has a number for.
    Gruppe g(EC_GROUP_new_by_curve_name(nidDerKurve(kurve)));
    if (!g)
        fehlgeschlagen();
    return g;
}

// RC2 lives only in OpenSSL's legacy provider. It is loaded into a library
// context of our own, so the process-wide default context keeps exactly the
// algorithms it had.
class AltKontext {
public:
    AltKontext() {
        _ctx = OSSL_LIB_CTX_new();
        if (_ctx) {
            _alt = OSSL_PROVIDER_load(_ctx, "legacy");
            // Once a provider is loaded explicitly, a context no longer falls back to the default
            // provider by itself, so that one is loaded as well.
            _standard = OSSL_PROVIDER_load(_ctx, "default");
        }
    }
    // The providers belong to the context and are unloaded before it is freed.
    ~AltKontext() {
        if (_alt)
            OSSL_PROVIDER_unload(_alt);
        if (_standard)
            OSSL_PROVIDER_unload(_standard);
        OSSL_LIB_CTX_free(_ctx);
    }
    // A copy would unload the providers and free the context a second time.
    AltKontext(const AltKontext&) = delete;
    AltKontext& operator=(const AltKontext&) = delete;
    // Null when the legacy provider could not be loaded, even if the context itself exists;
    // holen() turns that into "nicht verfügbar".
    OSSL_LIB_CTX* ctx() const { return _alt ? _ctx : nullptr; }

private:
    OSSL_LIB_CTX* _ctx = nullptr;
    OSSL_PROVIDER* _alt = nullptr;
    OSSL_PROVIDER* _standard = nullptr;
};

AltKontext& altKontext() {
    static AltKontext k;  // thread-safe initialisation, lives as long as the process
    return k;
}


// These are the names EVP_CIPHER_fetch looks up. Plain "RC2-CBC" is the variant with a 128-bit
// key; the 40-bit one has a name of its own.
const char* chiffreName(Chiffre c) {
    switch (c) {
    case Chiffre::Aes128:
        return "AES-128-CBC";
    case Chiffre::Aes192:
        return "AES-192-CBC";
    case Chiffre::Aes256:
        return "AES-256-CBC";
    case Chiffre::DesEde3:
        return "DES-EDE3-CBC";
    case Chiffre::Rc2_40:
        return "RC2-40-CBC";
    case Chiffre::Rc2_128:
        return "RC2-CBC";
    }
    return "";
}

Cipher holen(Chiffre c) {
    const bool alt = c == Chiffre::Rc2_40 || c == Chiffre::Rc2_128;
    OSSL_LIB_CTX* ctx = alt ? altKontext().ctx() : nullptr;
    Cipher ci;
    // For other ciphers a null context means the process-wide default. For RC2 it means that the
    // legacy provider is missing, so the fetch is skipped instead of searching the wrong context.
    if (!alt || ctx)
        ci.reset(EVP_CIPHER_fetch(ctx, chiffreName(c), nullptr));
    if (!ci)
        throw FormatFehler(QStringLiteral("Verschlüsselung {0} nicht verfügbar"), {QString::fromLatin1(chiffreName(c))});
    return ci;
}

// Serves both directions. Key and vector must have the cipher's exact lengths and the data must be
// whole blocks: 20 octets under AES throw, 32 pass, and empty input gives empty output.
QByteArray cbc(Chiffre c, QByteArrayView schluessel, QByteArrayView iv, QByteArrayView daten, bool verschluesseln) {
    const int block = krypto::blockGroesse(c);
    if (schluessel.size() != krypto::schluesselLaenge(c) || iv.size() != block || daten.size() % block != 0)
        throw std::invalid_argument("CBC: Längen passen nicht");  // untranslated: a programming error
    Cipher ci = holen(c);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw std::bad_alloc();
    if (EVP_CipherInit_ex2(ctx.get(), ci.get(), roh(schluessel), roh(iv), verschluesseln ? 1 : 0, nullptr) != 1)
        fehlgeschlagen();
    // With padding off the output is as long as the input, so adding or stripping padding is the
    // caller's job.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One spare block, as the update call may by its contract write up to a block more than it was
    // given; the resize below cuts it off.
    QByteArray aus(daten.size() + block, Qt::Uninitialized);
    int n = 0, rest = 0;
    auto* ziel = reinterpret_cast<unsigned char*>(aus.data());
    if (EVP_CipherUpdate(ctx.get(), ziel, &n, roh(daten), static_cast<int>(daten.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), ziel + n, &rest) != 1)
        fehlgeschlagen();
    aus.resize(n + rest);
    return aus;
}

// RFC 6979 section 3.2: the HMAC-based generator of nonces for one key and
// one message hash. `naechster` yields the candidates in order.
class NonceGenerator {
public:
    // Runs steps b to g of the RFC. `q` is only borrowed and must outlive the generator; `x` is
    // read here and not kept. `h1` must already be the hash of the message, made with `art`.
    NonceGenerator(HashArt art, const BIGNUM* q, const BIGNUM* x, QByteArrayView h1) : _art(art), _q(q) {
        _qlen = BN_num_bits(q);
        // Rounded up to whole octets: an order of 521 bits gives 66.
        _rlen = (_qlen + 7) / 8;
        const int hlen = krypto::hashLaenge(art);
        _v = QByteArray(hlen, '\x01');
        _k = QByteArray(hlen, '\x00');
        QByteArray xOktette = int2octets(x);
        Bn h = bits2int(h1);
        if (BN_cmp(h.get(), q) >= 0)
            BN_sub(h.get(), h.get(), q);  // bits2int keeps qlen bits, so one subtraction reduces
        QByteArray hOktette = int2octets(h.get());
        // `schritt` has to be a char: it then appends exactly one octet, also for the value 0,
        // where a C string would append nothing.
        for (char schritt : {'\x00', '\x01'}) {
            _k = krypto::hmac(_art, _k, _v + schritt + xOktette + hOktette);
            _v = krypto::hmac(_art, _k, _v);
        }
        // These octets are the private key in plain form.
        krypto::loeschen(xOktette);
    }
    ~NonceGenerator() {
        krypto::loeschen(_k);
        krypto::loeschen(_v);
    }

    // Each later call first moves _k and _v on, so a candidate that the caller turned down is
    // followed by the next one of the RFC's sequence, just like one rejected inside the loop.
    Bn naechster() {
        while (true) {
            if (_weiter) {
                _k = krypto::hmac(_art, _k, _v + '\x00');
                _v = krypto::hmac(_art, _k, _v);
            }
            _weiter = true;
            QByteArray t;
            // Collects whole HMAC blocks until qlen bits are there. With SHA-256 and a 521-bit
            // order that takes three blocks, 768 bits, since two give only 512.
            while (t.size() * 8 < _qlen) {
                _v = krypto::hmac(_art, _k, _v);
                t += _v;
            }
            Bn k = bits2int(t);
            krypto::loeschen(t);
            // Accepts 1 to q-1. Other values are thrown away and not reduced modulo q, because
            // reducing would make some nonces likelier than others.
            if (!BN_is_zero(k.get()) && BN_cmp(k.get(), _q) < 0)
                return k;
        }
    }

private:
    // Keeps the leftmost qlen bits: 768 bits for a 521-bit order are shifted right by 247. Shorter
    // input is taken as it is.
    Bn bits2int(QByteArrayView b) const {
        Bn x(BN_bin2bn(roh(b), static_cast<int>(b.size()), nullptr));
        if (!x)
            throw std::bad_alloc();
        const int blen = static_cast<int>(b.size()) * 8;
        if (blen > _qlen)
            BN_rshift(x.get(), x.get(), blen - _qlen);
        return x;
    }
    // Big-endian with leading zeros to the fixed width _rlen, since the HMAC input must not depend
    // on how many octets x happens to need. x has to be below q to fit.
    QByteArray int2octets(const BIGNUM* x) const {
        QByteArray o(_rlen, '\0');
        BN_bn2binpad(x, reinterpret_cast<unsigned char*>(o.data()), _rlen);
        return o;
    }

    HashArt _art;
    const BIGNUM* _q;
    int _qlen = 0;
    int _rlen = 0;
    QByteArray _k, _v;
    // False until the first candidate has been formed.
    bool _weiter = false;
};

}  // namespace

// ---- Pruefsumme ---------------------------------------------------------------

struct Pruefsumme::Zustand {
    EVP_MD_CTX* ctx = nullptr;
    // Freeing null is allowed, so this also cleans up when a constructor of Pruefsumme throws
    // before the context exists.
    ~Zustand() { EVP_MD_CTX_free(ctx); }
};

Pruefsumme::Pruefsumme(HashArt art) : _art(art), _z(std::make_unique<Zustand>()) {
    _z->ctx = EVP_MD_CTX_new();
    if (!_z->ctx || EVP_DigestInit_ex2(_z->ctx, md(art), nullptr) != 1)
        fehlgeschlagen();
}

// Copies the running state, not just the algorithm: data already added counts for both, and
// afterwards each goes on by itself.
Pruefsumme::Pruefsumme(const Pruefsumme& andere) : _art(andere._art), _z(std::make_unique<Zustand>()) {
    _z->ctx = EVP_MD_CTX_new();
    if (!_z->ctx || EVP_MD_CTX_copy_ex(_z->ctx, andere._z->ctx) != 1)
        fehlgeschlagen();
}

Pruefsumme::~Pruefsumme() = default;

void Pruefsumme::dazu(QByteArrayView daten) {
    if (EVP_DigestUpdate(_z->ctx, daten.data(), static_cast<size_t>(daten.size())) != 1)
        fehlgeschlagen();
}

QByteArray Pruefsumme::ergebnis() {
    QByteArray aus(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int n = 0;
    // A finished context takes no more data, so it is started again at once; the object is then
    // ready for a new message from its first octet.
    if (EVP_DigestFinal_ex(_z->ctx, reinterpret_cast<unsigned char*>(aus.data()), &n) != 1 ||
        EVP_DigestInit_ex2(_z->ctx, md(_art), nullptr) != 1)
        fehlgeschlagen();
    aus.resize(static_cast<qsizetype>(n));
    return aus;
}

// ---- GrosseZahl ---------------------------------------------------------------

GrosseZahl GrosseZahl::_uebernehmen(bignum_st* bn) {
    // Takes ownership of `bn`. Null is read as a failed allocation, which lets callers hand over a
    // library result unchecked.
    if (!bn)
        throw std::bad_alloc();
    GrosseZahl z;
    // No method here changes the shared number in place: plus() and mal() write into new numbers,
    // and zweierkomplement() works on a copy.
    z._zahl = std::shared_ptr<BIGNUM>(bn, Frei<BN_clear_free>());
    return z;
}

GrosseZahl::GrosseZahl() : _zahl(neueZahl().release(), Frei<BN_clear_free>()) {}

GrosseZahl GrosseZahl::ausZahl(qint64 wert) {
    Bn b = neueZahl();
    // Negated in unsigned arithmetic, so the smallest qint64 works too: -2^63 becomes 2^63,
    // whereas -wert would overflow.
    const quint64 betrag = wert < 0 ? 0 - static_cast<quint64>(wert) : static_cast<quint64>(wert);
    BN_set_word(b.get(), static_cast<BN_ULONG>(betrag));
    BN_set_negative(b.get(), wert < 0 ? 1 : 0);
    return _uebernehmen(b.release());
}

// Reads unsigned big-endian octets: FF is 255, and an empty view is 0.
GrosseZahl GrosseZahl::ausBetrag(QByteArrayView bytes) {
    return _uebernehmen(BN_bin2bn(roh(bytes), static_cast<int>(bytes.size()), nullptr));
}

GrosseZahl GrosseZahl::ausZweierkomplement(QByteArrayView bytes) {
    Bn b(BN_bin2bn(roh(bytes), static_cast<int>(bytes.size()), nullptr));
    if (!b)
        throw std::bad_alloc();
    // A set top bit means negative, so 2^(8·length) is taken off: FF is 255 - 256 = -1 and 80 is
    // -128, while 00 80 stays 128. Empty input gives 0.
    if (!bytes.isEmpty() && (static_cast<quint8>(bytes[0]) & 0x80)) {
        Bn potenz = neueZahl();
        BN_set_bit(potenz.get(), static_cast<int>(bytes.size()) * 8);
        BN_sub(b.get(), b.get(), potenz.get());
    }
    return _uebernehmen(b.release());
}

GrosseZahl GrosseZahl::ausHex(const QString& hex) {
    BIGNUM* b = nullptr;
    const QByteArray text = hex.toLatin1();
    // BN_hex2bn returns how many characters it used, so comparing with the whole length refuses
    // trailing text: "1G" uses one of two.
    if (text.isEmpty() || BN_hex2bn(&b, text.constData()) != text.size())
        throw std::invalid_argument("keine Hexadezimalzahl");  // untranslated: a programming error
    return _uebernehmen(b);
}

bool GrosseZahl::istNull() const { return BN_is_zero(_zahl.get()); }
bool GrosseZahl::istNegativ() const { return BN_is_negative(_zahl.get()); }
int GrosseZahl::bits() const { return BN_num_bits(_zahl.get()); }

QByteArray GrosseZahl::betrag(int laenge) const {
    // `laenge` is a minimum, not a limit: 0x1234 with 4 gives 00 00 12 34, with 1 it still gives
    // both octets. The sign is dropped, and the number 0 with length 0 gives an empty array.
    const int n = std::max(BN_num_bytes(_zahl.get()), laenge);
    QByteArray aus(n, '\0');
    BN_bn2binpad(_zahl.get(), reinterpret_cast<unsigned char*>(aus.data()), n);
    return aus;
}

QByteArray GrosseZahl::zweierkomplement() const {
    if (!istNegativ()) {
        QByteArray b = betrag();
        // Without the extra zero octet a set top bit would read as negative: 128 becomes 00 80. It
        // also gives the number 0 its one required octet.
        if (b.isEmpty() || (static_cast<quint8>(b[0]) & 0x80))
            b.prepend('\0');
        return b;
    }
    // The shortest n with |v| <= 2^(8n-1); the octets are 2^(8n) + v.
    Bn betragZahl = kopie(_zahl.get());
    BN_set_negative(betragZahl.get(), 0);
    int n = 1;
    Bn grenze = neueZahl();
    // For -128 the test holds at n = 1 and the octet is 256 - 128 = 80. For -129 it fails there,
    // so n = 2 and 65536 - 129 gives FF 7F.
    while (true) {
        BN_zero(grenze.get());
        BN_set_bit(grenze.get(), 8 * n - 1);
        if (BN_cmp(betragZahl.get(), grenze.get()) <= 0)
            break;
        ++n;
    }
    Bn wert = neueZahl();
    BN_set_bit(wert.get(), 8 * n);
    BN_sub(wert.get(), wert.get(), betragZahl.get());
    QByteArray aus(n, '\0');
    BN_bn2binpad(wert.get(), reinterpret_cast<unsigned char*>(aus.data()), n);
    return aus;
}

QString GrosseZahl::hex() const {
    char* text = BN_bn2hex(_zahl.get());
    if (!text)
        throw std::bad_alloc();
    QString s = QString::fromLatin1(text);
    OPENSSL_free(text);
    const qsizetype anfang = s.startsWith(u'-') ? 1 : 0;
    // BN_bn2hex writes whole octets, so 10 arrives as "0A" and leaves as "A". A minus sign is
    // kept, and the last digit stays even when it is 0.
    while (s.size() > anfang + 1 && s[anfang] == u'0')
        s.remove(anfang, 1);
    return s;
}

std::optional<qint64> GrosseZahl::alsInt64() const {
    // bits() counts the magnitude, so results lie between -(2^63-1) and 2^63-1 and the negation
    // below cannot overflow.
    if (bits() > 63)
        return std::nullopt;
    const auto w = static_cast<qint64>(BN_get_word(_zahl.get()));
    return istNegativ() ? -w : w;
}

GrosseZahl GrosseZahl::plus(const GrosseZahl& b) const {
    Bn r = neueZahl();
    if (BN_add(r.get(), _zahl.get(), b._zahl.get()) != 1)
        fehlgeschlagen();
    return _uebernehmen(r.release());
}

GrosseZahl GrosseZahl::mal(const GrosseZahl& b) const {
    Bn r = neueZahl();
    BnCtx ctx = neuerCtx();
    if (BN_mul(r.get(), _zahl.get(), b._zahl.get(), ctx.get()) != 1)
        fehlgeschlagen();
    return _uebernehmen(r.release());
}

// Compares values, so two separately built numbers can be equal.
bool operator==(const GrosseZahl& a, const GrosseZahl& b) { return BN_cmp(a._zahl.get(), b._zahl.get()) == 0; }

// ---- public keys ----------------------------------------------------------------

namespace {

std::shared_ptr<EVP_PKEY> ausParametern(const char* art, OSSL_PARAM_BLD* bld, int auswahl) {
    // The builder holds only pointers to what was pushed, so those numbers and buffers must stay
    // alive until this conversion copies them. Failures come back as null; the caller decides
    // whether that means "none" or an exception.
    Params params(OSSL_PARAM_BLD_to_param(bld));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, art, nullptr));
    EVP_PKEY* p = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &p, auswahl, params.get()) != 1)
        return nullptr;
    return std::shared_ptr<EVP_PKEY>(p, Frei<EVP_PKEY_free>());
}

}  // namespace

std::optional<OeffentlicherSchluessel> OeffentlicherSchluessel::rsa(const GrosseZahl& modulus,
                                                                  const GrosseZahl& exponent) {
    // INTEGERs read from a certificate can be zero or negative; such a key is answered with none
    // before the library sees it.
    if (modulus.istNegativ() || modulus.istNull() || exponent.istNegativ() || exponent.istNull())
        return std::nullopt;
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, modulus._bn()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, exponent._bn()))
        return std::nullopt;
    auto p = ausParametern("RSA", bld.get(), EVP_PKEY_PUBLIC_KEY);
    if (!p)
        return std::nullopt;
    return OeffentlicherSchluessel(std::move(p), true);
}

std::optional<OeffentlicherSchluessel> OeffentlicherSchluessel::ec(const QString& kurve, QByteArrayView punkt) {
    // An unknown curve name throws here, whereas a point that the library rejects gives none
    // further down.
    const char* gruppe = OBJ_nid2sn(nidDerKurve(kurve));
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, gruppe, 0) ||
        !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, roh(punkt),
                                          static_cast<size_t>(punkt.size())))
        return std::nullopt;
    auto p = ausParametern("EC", bld.get(), EVP_PKEY_PUBLIC_KEY);
    if (!p)
        return std::nullopt;
    return OeffentlicherSchluessel(std::move(p), false);
}

// Applies the public key to the signature and strips the PKCS#1 v1.5 padding. As no hash is set on
// the context, the whole signed content comes back, and comparing it with the expected hash is
// left to the caller.
std::optional<QByteArray> OeffentlicherSchluessel::rsaOeffnen(QByteArrayView signatur) const {
    if (!_rsa)
        return std::nullopt;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, _p.get(), nullptr));
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return std::nullopt;
    size_t n = 0;
    // Called without an output buffer it only reports the largest possible size; the second call
    // writes and corrects `n`.
    if (EVP_PKEY_verify_recover(ctx.get(), nullptr, &n, roh(signatur), static_cast<size_t>(signatur.size())) != 1)
        return std::nullopt;
    QByteArray aus(static_cast<qsizetype>(n), Qt::Uninitialized);
    if (EVP_PKEY_verify_recover(ctx.get(), reinterpret_cast<unsigned char*>(aus.data()), &n, roh(signatur),
                                static_cast<size_t>(signatur.size())) != 1)
        return std::nullopt;
    aus.resize(static_cast<qsizetype>(n));
    return aus;
}

bool OeffentlicherSchluessel::rsaPssPruefen(QByteArrayView signatur, QByteArrayView digest, HashArt hash,
                                            HashArt mgf1, int salzLaenge) const {
    // Negative salt lengths are special modes in OpenSSL, such as detecting the length from the
    // signature, so they are refused and the length stays an exact demand.
    if (!_rsa || salzLaenge < 0 || digest.size() != krypto::hashLaenge(hash))
        return false;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, _p.get(), nullptr));
    // The order counts: the salt length and the MGF1 hash are accepted only once the padding is
    // set to PSS. The first failing step ends the chain with false.
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), md(hash)) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md(mgf1)) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), salzLaenge) == 1 &&
           EVP_PKEY_verify(ctx.get(), roh(signatur), static_cast<size_t>(signatur.size()), roh(digest),
                           static_cast<size_t>(digest.size())) == 1;
}

bool OeffentlicherSchluessel::ecdsaPruefen(const GrosseZahl& r, const GrosseZahl& s, QByteArrayView digest) const {
    if (_rsa || r.istNegativ() || s.istNegativ())
        return false;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    if (!sig)
        return false;
    // set0 takes ownership of both numbers. Hence the copies and release(): ECDSA_SIG_free then
    // frees them, and `r` and `s` stay untouched.
    ECDSA_SIG_set0(sig, kopie(r._bn()).release(), kopie(s._bn()).release());
    unsigned char* der = nullptr;
    // With a null target the encoder allocates the buffer itself, which is why `der` is freed by
    // hand below.
    const int derLaenge = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    if (derLaenge <= 0)
        return false;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, _p.get(), nullptr));
    // The verify call returns 0 for a mismatch and a negative number for an error, so only exactly
    // 1 counts as valid.
    const bool gut = ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
                     EVP_PKEY_verify(ctx.get(), der, static_cast<size_t>(derLaenge), roh(digest),
                                     static_cast<size_t>(digest.size())) == 1;
    OPENSSL_free(der);
    return gut;
}

// ---- one AES key for many pieces -------------------------------------------------

struct AesSchluessel::Zustand {
    // Kept because lauf() sets up the context with the key anew for each piece.
    QByteArray schluessel;
    Cipher cbc, ecb;
    CipherCtx ctx{EVP_CIPHER_CTX_new()};
    ~Zustand() {
        if (!schluessel.isEmpty())
            OPENSSL_cleanse(schluessel.data(), static_cast<size_t>(schluessel.size()));
    }

    // Encrypts whole blocks and appends the result to `aus`, whose earlier content stays. `daten`
    // must not point into `aus`, as the resize may move that buffer.
    void lauf(const Cipher& ci, QByteArrayView iv, QByteArrayView daten, QByteArray& aus) {
        if (daten.size() % 16 != 0)
            throw std::invalid_argument("AES: keine ganzen Blöcke");  // untranslated: a programming error
        // Starting afresh each time makes the pieces independent of each other: no chaining value
        // is carried over. An empty vector is passed as null, for ECB.
        if (!ctx || EVP_CipherInit_ex2(ctx.get(), ci.get(), roh(schluessel), iv.isEmpty() ? nullptr : roh(iv), 1,
                                       nullptr) != 1)
            fehlgeschlagen();
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        const qsizetype alt = aus.size();
        aus.resize(alt + daten.size() + 16);
        int n = 0, rest = 0;
        // Taken only after the resize, which may have moved the data.
        auto* ziel = reinterpret_cast<unsigned char*>(aus.data() + alt);
        if (EVP_CipherUpdate(ctx.get(), ziel, &n, roh(daten), static_cast<int>(daten.size())) != 1 ||
            EVP_CipherFinal_ex(ctx.get(), ziel + n, &rest) != 1)
            fehlgeschlagen();
        aus.resize(alt + n + rest);
    }
};

AesSchluessel::AesSchluessel(QByteArrayView schluessel) : _z(std::make_unique<Zustand>()) {
    const char* name = nullptr;
    const char* ecbName = nullptr;
    switch (schluessel.size()) {
    case 16: name = "AES-128-CBC"; ecbName = "AES-128-ECB"; break;
    case 24: name = "AES-192-CBC"; ecbName = "AES-192-ECB"; break;
    case 32: name = "AES-256-CBC"; ecbName = "AES-256-ECB"; break;
    default: throw std::invalid_argument("AES: Schlüssellänge");  // untranslated: a programming error
    }
    _z->schluessel = schluessel.toByteArray();
    // Looking a cipher up is costly next to encrypting a short piece, so both modes are fetched
    // once per key and reused.
    _z->cbc.reset(EVP_CIPHER_fetch(nullptr, name, nullptr));
    _z->ecb.reset(EVP_CIPHER_fetch(nullptr, ecbName, nullptr));
    if (!_z->cbc || !_z->ecb || !_z->ctx)
        throw FormatFehler(QStringLiteral("Verschlüsselung {0} nicht verfügbar"), {QString::fromLatin1(name)});
}

AesSchluessel::~AesSchluessel() = default;

void AesSchluessel::cbc(QByteArrayView iv, QByteArrayView daten, QByteArray& aus) {
    // Must be caught here, because lauf() takes an empty vector to mean "none" and does not check
    // its length.
    if (iv.size() != 16)
        throw std::invalid_argument("AES: Vektorlänge");  // untranslated: a programming error
    _z->lauf(_z->cbc, iv, daten, aus);
}

void AesSchluessel::ecb(QByteArrayView daten, QByteArray& aus) { _z->lauf(_z->ecb, {}, daten, aus); }

// ---- random sources ------------------------------------------------------------------

QByteArray SystemZufall::ziehen(int anzahl) {
    QByteArray aus(anzahl, Qt::Uninitialized);
    // Zero octets give an empty array without asking the generator. A failure throws, so the
    // uninitialised buffer is not handed out as random data.
    if (anzahl > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(aus.data()), anzahl) != 1)
        throw ZustandsFehler(QStringLiteral("Zufallsquelle nicht verfügbar"));
    return aus;
}

// Repeatable octets: SHA-256 over the start value and a running counter, block after block. What
// is left over stays in _vorrat, so drawing 10 and then 22 octets gives the same as drawing 32 at
// once.
QByteArray StartwertZufall::ziehen(int anzahl) {
    while (_vorrat.size() < anzahl) {
        QByteArray zaehler(8, '\0');
        // Writes the counter big-endian: 258 ends in 01 02.
        for (int i = 0; i < 8; ++i)
            zaehler[7 - i] = static_cast<char>((_zaehler >> (8 * i)) & 0xFF);
        ++_zaehler;
        _vorrat += krypto::hash(HashArt::Sha256, _startwert + zaehler);
    }
    QByteArray aus = _vorrat.left(anzahl);
    _vorrat.remove(0, anzahl);
    return aus;
}

// ---- free functions -------------------------------------------------------------------

namespace krypto {

int hashLaenge(HashArt art) { return EVP_MD_get_size(md(art)); }
int hashBlockLaenge(HashArt art) { return EVP_MD_get_block_size(md(art)); }

QByteArray hash(HashArt art, QByteArrayView daten) {
    // Sized for the largest digest there is, then cut to the `n` octets actually written; hmac()
    // does the same.
    QByteArray aus(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int n = 0;
    if (EVP_Digest(daten.data(), static_cast<size_t>(daten.size()), reinterpret_cast<unsigned char*>(aus.data()), &n,
                   md(art), nullptr) != 1)
        fehlgeschlagen();
    aus.resize(static_cast<qsizetype>(n));
    return aus;
}

QByteArray hmac(HashArt art, QByteArrayView schluessel, QByteArrayView daten) {
    QByteArray aus(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int n = 0;
    if (!HMAC(md(art), roh(schluessel), static_cast<int>(schluessel.size()), roh(daten),
              static_cast<size_t>(daten.size()), reinterpret_cast<unsigned char*>(aus.data()), &n))
        fehlgeschlagen();
    aus.resize(static_cast<qsizetype>(n));
    return aus;
}

QByteArray pbkdf2(HashArt art, QByteArrayView kennwort, QByteArrayView salz, int runden, int laenge) {
    // The output is exactly `laenge` octets, whatever the hash's own length, since PBKDF2 strings
    // together as many blocks as it needs.
    if (runden < 1 || laenge < 1)
        throw std::invalid_argument("PBKDF2: Runden oder Länge");  // untranslated: a programming error
    QByteArray aus(laenge, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(roh(kennwort)), static_cast<int>(kennwort.size()), roh(salz),
                          static_cast<int>(salz.size()), runden, md(art), laenge,
                          reinterpret_cast<unsigned char*>(aus.data())) != 1)
        fehlgeschlagen();
    return aus;
}

// The time taken does not show where the first difference lies; only unequal lengths return early.
// Two empty views are equal.
bool gleich(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && CRYPTO_memcmp(roh(a), roh(b), static_cast<size_t>(a.size())) == 0;
}

// Meant for the only handle to a buffer: data() detaches a shared QByteArray first, and then just
// the fresh copy would be overwritten. OPENSSL_cleanse is used because the compiler may drop a
// plain memset before a release.
void loeschen(QByteArray& bytes) {
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

// In octets, and also the vector length that cbc() demands. A new cipher with 16-octet blocks
// needs a case of its own, as the default answers 8.
int blockGroesse(Chiffre c) {
    switch (c) {
    case Chiffre::Aes128:
    case Chiffre::Aes192:
    case Chiffre::Aes256:
        return 16;
    default:
        return 8;
    }
}

int schluesselLaenge(Chiffre c) {
    switch (c) {
    case Chiffre::Aes128:
        return 16;
    case Chiffre::Aes192:
        return 24;
    case Chiffre::Aes256:
        return 32;
    // Three DES keys of 8 octets each, parity bits included.
    case Chiffre::DesEde3:
        return 24;
    case Chiffre::Rc2_40:
        return 5;
    case Chiffre::Rc2_128:
        return 16;
    }
    return 0;
}

QByteArray cbcEntschluesseln(Chiffre c, QByteArrayView schluessel, QByteArrayView iv, QByteArrayView daten) {
    return cbc(c, schluessel, iv, daten, false);
}

QByteArray cbcVerschluesseln(Chiffre c, QByteArrayView schluessel, QByteArrayView iv, QByteArrayView daten) {
    return cbc(c, schluessel, iv, daten, true);
}

QByteArray rsaSignieren(const GrosseZahl& n, const GrosseZahl& e, const GrosseZahl& d,
                        const std::optional<GrosseZahl>& p, const std::optional<GrosseZahl>& q, HashArt art,
                        QByteArrayView daten) {
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!bld)
        throw std::bad_alloc();
    // Declared outside the block because the builder points to them until ausParametern() has run.
    Bn dp, dq, qinv;
    // With both primes the values for the Chinese remainder theorem are derived here; without them
    // the key consists of n, e and d alone.
    if (p && q) {
        BnCtx ctx = neuerCtx();
        Bn produkt = neueZahl();
        BN_mul(produkt.get(), p->_bn(), q->_bn(), ctx.get());
        // Primes that do not multiply to n belong to another key and would give wrong signatures.
        if (BN_cmp(produkt.get(), n._bn()) != 0 || BN_is_zero(p->_bn()) || BN_is_zero(q->_bn()))
            throw FormatFehler(QStringLiteral("RSA-Schlüssel ist unstimmig"));
        Bn p1 = kopie(p->_bn()), q1 = kopie(q->_bn());
        BN_sub_word(p1.get(), 1);
        BN_sub_word(q1.get(), 1);
        dp = neueZahl();
        dq = neueZahl();
        // Marks the numbers as secret, so that routines with a constant-time path can take it.
        BN_set_flags(dp.get(), BN_FLG_CONSTTIME);
        BN_set_flags(dq.get(), BN_FLG_CONSTTIME);
        // Small example: p = 11, q = 3, d = 7 give dp = 7 mod 10 = 7, dq = 7 mod 2 = 1 and, below,
        // qinv = 4, because 3·4 = 12 leaves 1 modulo 11.
        if (BN_mod(dp.get(), d._bn(), p1.get(), ctx.get()) != 1 || BN_mod(dq.get(), d._bn(), q1.get(), ctx.get()) != 1)
            fehlgeschlagen();
        // No inverse exists when the two share a factor, for instance p = q, which the product
        // test lets through.
        qinv.reset(BN_mod_inverse(nullptr, q->_bn(), p->_bn(), ctx.get()));
        if (!qinv)
            throw FormatFehler(QStringLiteral("RSA-Schlüssel ist unstimmig"));
    }
    bool gut = OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n._bn()) &&
               OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e._bn()) &&
               OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d._bn());
    if (gut && p && q)
        gut = OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p->_bn()) &&
              OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q->_bn()) &&
              OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()) &&
              OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()) &&
              OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get());
    if (!gut)
        fehlgeschlagen();
    auto schluessel = ausParametern("RSA", bld.get(), EVP_PKEY_KEYPAIR);
    if (!schluessel)
        throw FormatFehler(QStringLiteral("RSA-Schlüssel ist unstimmig"));
    // `daten` is the message itself, not its hash. Setting the hash on the context below makes the
    // library wrap this digest with the algorithm's identifier before padding.
    const QByteArray digest = hash(art, daten);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, schluessel.get(), nullptr));
    size_t laenge = 0;
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), md(art)) != 1 ||
        EVP_PKEY_sign(ctx.get(), nullptr, &laenge, roh(digest), static_cast<size_t>(digest.size())) != 1)
        fehlgeschlagen();
    QByteArray aus(static_cast<qsizetype>(laenge), Qt::Uninitialized);
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(aus.data()), &laenge, roh(digest),
                      static_cast<size_t>(digest.size())) != 1)
        fehlgeschlagen();
    aus.resize(static_cast<qsizetype>(laenge));
    return aus;
}

RsaRohschluessel rsaErzeugen(int bits) {
    Pkey p(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    if (!p)
        fehlgeschlagen();
    // `b` starts as null, so the library allocates a new number and _uebernehmen() takes it over;
    // the result does not depend on `p`, which is freed on return.
    auto wert = [&](const char* name) {
        BIGNUM* b = nullptr;
        if (EVP_PKEY_get_bn_param(p.get(), name, &b) != 1)
            fehlgeschlagen();
        return GrosseZahl::_uebernehmen(b);
    };
    // Filled by position, so the order must follow the fields of RsaRohschluessel.
    return {wert(OSSL_PKEY_PARAM_RSA_N),         wert(OSSL_PKEY_PARAM_RSA_E),
            wert(OSSL_PKEY_PARAM_RSA_D),         wert(OSSL_PKEY_PARAM_RSA_FACTOR1),
            wert(OSSL_PKEY_PARAM_RSA_FACTOR2),   wert(OSSL_PKEY_PARAM_RSA_EXPONENT1),
            wert(OSSL_PKEY_PARAM_RSA_EXPONENT2), wert(OSSL_PKEY_PARAM_RSA_COEFFICIENT1)};
}

// Gives the first valid candidate only. ecdsaSignieren() keeps a generator of its own, because it
// may need a further one.
GrosseZahl rfc6979Nonce(HashArt art, const GrosseZahl& q, const GrosseZahl& x, QByteArrayView h1) {
    NonceGenerator gen(art, q._bn(), x._bn(), h1);
    return GrosseZahl::_uebernehmen(gen.naechster().release());
}

GrosseZahl kurvenOrdnung(const QString& kurve) {
    Gruppe g = gruppeDerKurve(kurve);
    // The order belongs to the group, which is freed on return, hence the copy.
    return GrosseZahl::_uebernehmen(kopie(EC_GROUP_get0_order(g.get())).release());
}

std::pair<GrosseZahl, GrosseZahl> ecdsaSignieren(const QString& kurve, const GrosseZahl& d, HashArt art,
                                                 QByteArrayView digest) {
    Gruppe g = gruppeDerKurve(kurve);
    const BIGNUM* q = EC_GROUP_get0_order(g.get());
    // A private key must lie between 1 and q-1.
    if (BN_is_zero(d._bn()) || BN_is_negative(d._bn()) || BN_cmp(d._bn(), q) >= 0)
        throw FormatFehler(QStringLiteral("EC-Schlüssel passt nicht zu seiner Kurve"));
    BnCtx ctx = neuerCtx();
    const int qlen = BN_num_bits(q);

    // e: the leftmost qlen bits of the hash, reduced modulo q.
    Bn e(BN_bin2bn(roh(digest), static_cast<int>(digest.size()), nullptr));
    if (!e)
        throw std::bad_alloc();
    // A SHA-512 digest on a 256-bit curve is shifted right by 256; SHA-256 on a 521-bit curve
    // stays whole.
    if (digest.size() * 8 > qlen)
        BN_rshift(e.get(), e.get(), static_cast<int>(digest.size()) * 8 - qlen);
    BN_nnmod(e.get(), e.get(), q, ctx.get());

    // A copy, so that the flag is not set on the caller's number.
    Bn dGeheim = kopie(d._bn());
    BN_set_flags(dGeheim.get(), BN_FLG_CONSTTIME);
    // The exponent for inverting: q is prime, so a^(q-2) is the inverse of a. With q = 7, 3^5 =
    // 243 leaves 5, and 3·5 = 15 leaves 1.
    Bn qMinus2 = kopie(q);
    BN_sub_word(qMinus2.get(), 2);

    NonceGenerator gen(art, q, dGeheim.get(), digest);
    Punkt punkt(EC_POINT_new(g.get()));
    Bn x = neueZahl(), r = neueZahl(), s = neueZahl(), blende = neueZahl(), kb = neueZahl(), kbInv = neueZahl(),
       bd = neueZahl(), t = neueZahl();
    if (!punkt)
        throw std::bad_alloc();
    for (Bn* geheim : {&blende, &kb, &kbInv, &bd, &t})
        BN_set_flags(geheim->get(), BN_FLG_CONSTTIME);
    // Repeats only when r or s comes out as 0, each time with the generator's next nonce. The
    // signature therefore depends on key and digest alone, not on the random blinding.
    while (true) {
        Bn k = gen.naechster();
        BN_set_flags(k.get(), BN_FLG_CONSTTIME);
        if (EC_POINT_mul(g.get(), punkt.get(), k.get(), nullptr, nullptr, ctx.get()) != 1 ||
            EC_POINT_get_affine_coordinates(g.get(), punkt.get(), x.get(), nullptr, ctx.get()) != 1 ||
            BN_nnmod(r.get(), x.get(), q, ctx.get()) != 1)
            fehlgeschlagen();
        if (BN_is_zero(r.get()))
            continue;
        // s = k⁻¹(e + r·d) mod q, computed with a random blinding factor b as
        // (k·b)⁻¹(b·e + r·(b·d)), so the secret values never meet the
        // variable-time multiplications unmasked; b drops out of the result.
        do {
            // The range includes 0, which has no inverse and is therefore drawn again.
            if (BN_priv_rand_range(blende.get(), q) != 1)
                fehlgeschlagen();
        } while (BN_is_zero(blende.get()));
        // With q = 7, k = 3, b = 2, e = 4, r = 5, d = 6: kb = 6 and its inverse is 6, b·d·r leaves
        // 4, b·e leaves 1, their sum is 5, and s = 6·5 leaves 2. Unblinded, 5·(4 + 30) = 170
        // leaves 2 as well.
        if (BN_mod_mul(kb.get(), k.get(), blende.get(), q, ctx.get()) != 1 ||
            BN_mod_exp_mont_consttime(kbInv.get(), kb.get(), qMinus2.get(), q, ctx.get(), nullptr) != 1 ||
            BN_mod_mul(bd.get(), blende.get(), dGeheim.get(), q, ctx.get()) != 1 ||
            BN_mod_mul(bd.get(), bd.get(), r.get(), q, ctx.get()) != 1 ||
            BN_mod_mul(t.get(), blende.get(), e.get(), q, ctx.get()) != 1 ||
            BN_mod_add(t.get(), t.get(), bd.get(), q, ctx.get()) != 1 ||
            BN_mod_mul(s.get(), kbInv.get(), t.get(), q, ctx.get()) != 1)
            fehlgeschlagen();
        if (BN_is_zero(s.get()))
            continue;
        return {GrosseZahl::_uebernehmen(r.release()), GrosseZahl::_uebernehmen(s.release())};
    }
}

// Multiplies the curve's base point by `d` and compares the result with the given point, which
// shows whether private and public key belong together.
bool ecPunktPasst(const QString& kurve, const GrosseZahl& d, QByteArrayView punkt) {
    Gruppe g = gruppeDerKurve(kurve);
    BnCtx ctx = neuerCtx();
    Punkt eigener(EC_POINT_new(g.get())), fremder(EC_POINT_new(g.get()));
    if (!eigener || !fremder)
        throw std::bad_alloc();
    Bn dGeheim = kopie(d._bn());
    BN_set_flags(dGeheim.get(), BN_FLG_CONSTTIME);
    // A point that cannot be decoded gives false, not an exception. EC_POINT_cmp returns 0 for
    // equal, 1 for different and -1 for an error, so only 0 is a match.
    return EC_POINT_mul(g.get(), eigener.get(), dGeheim.get(), nullptr, nullptr, ctx.get()) == 1 &&
           EC_POINT_oct2point(g.get(), fremder.get(), roh(punkt), static_cast<size_t>(punkt.size()), ctx.get()) == 1 &&
           EC_POINT_cmp(g.get(), eigener.get(), fremder.get(), ctx.get()) == 0;
}

}  // namespace krypto
}  // namespace velmor
