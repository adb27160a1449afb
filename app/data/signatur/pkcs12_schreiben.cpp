// The writer of PKCS#12 files for our own digital IDs.
#include "data/signatur/krypto_oids.h"
#include "data/signatur/pkcs12.h"

namespace velmor {

namespace {

// Written into the file as well as used for the derivation, so a reader derives the same key from
// the stored count. It has to stay at or below Pfx::maxRunden, the most rounds a file may ask for.
constexpr int schluesselRunden = 10000;
constexpr int macRunden = 2048;

// ContentInfo of type data around the encoded bytes.
Der datenInhalt(const QByteArray& bytes) {
    // Serves two levels: the inner one wraps the encoded bags, the outer one the encoded list that
    // holds the inner one.
    return Der::folge({Der::oid(oid::daten), Der::kontext(0, {Der::oktette(bytes)})});
}

}  // namespace

QByteArray Pfx::schreiben(const QString& kennwort, const QByteArray& pkcs8, const QByteArray& zertifikat,
                          Zufall& zufall) {
    const QByteArray salz = zufall.ziehen(16);
    const QByteArray iv = zufall.ziehen(16);

    // The key under PBES2: PBKDF2 with HMAC-SHA-256 over the UTF-8 password,
    // AES-256-CBC with PKCS#7 padding (a whole block when already aligned).
    QByteArray kennwortUtf8 = kennwort.toUtf8();
    QByteArray schluessel = krypto::pbkdf2(HashArt::Sha256, kennwortUtf8, salz, schluesselRunden, 32);
    // Only local copies are wiped here and below; kennwort and pkcs8 remain the caller's to clear.
    krypto::loeschen(kennwortUtf8);
    // k runs from 1 to 16 and is also the value of each padding byte: 1218 bytes leave a remainder
    // of 2, so 14 bytes of value 14 are added, making 1232.
    const int k = 16 - static_cast<int>(pkcs8.size() % 16);
    QByteArray klar = pkcs8 + QByteArray(k, static_cast<char>(k));
    const QByteArray verschluesselt = krypto::cbcVerschluesseln(Chiffre::Aes256, schluessel, iv, klar);
    krypto::loeschen(klar);
    krypto::loeschen(schluessel);

    const Der algorithmus = Der::folge({
        Der::oid(oid::pbes2),
        Der::folge({
            Der::folge({Der::oid(oid::pbkdf2),
                        Der::folge({Der::oktette(salz), Der::zahl(schluesselRunden),
                                    Der::folge({Der::oid(oid::hmacSha256), Der::nichts()})})}),
            Der::folge({Der::oid(oid::aes256Cbc), Der::oktette(iv)}),
        }),
    });
    const Der verschluesselterSchluessel = Der::folge({algorithmus, Der::oktette(verschluesselt)});

    // The SHA-1 of the certificate is only a label here. Both bags carry the same attribute, which
    // lets a reader pair the key with its certificate.
    const Der attribute = Der::menge({Der::folge({
        Der::oid(oid::lokaleSchluesselId),
        Der::menge({Der::oktette(krypto::hash(HashArt::Sha1, zertifikat))}),
    })});
    const Der zertifikatBeutel = Der::folge({
        Der::oid(oid::zertifikatBeutel),
        Der::kontext(0, {Der::folge({Der::oid(oid::x509Zertifikat), Der::kontext(0, {Der::oktette(zertifikat)})})}),
        attribute,
    });
    const Der schluesselBeutel = Der::folge({
        Der::oid(oid::verhuellterSchluesselBeutel),
        Der::kontext(0, {verschluesselterSchluessel}),
        attribute,
    });
    const QByteArray sicherer = Der::folge({zertifikatBeutel, schluesselBeutel}).kodieren();
    // The MAC below covers exactly these bytes, the content of the outer octet string without its
    // header, so they are encoded once and used for both.
    const QByteArray authSafe = Der::folge({datenInhalt(sicherer)}).kodieren();

    const QByteArray macSalz = zufall.ziehen(16);
    // The MAC key takes the password as zero-terminated UTF-16, unlike the UTF-8 that PBKDF2 got
    // above. Purpose 3 selects a MAC key.
    QByteArray kennwortBmp = _bmp(kennwort);
    QByteArray macSchluessel = _kdf(HashArt::Sha256, kennwortBmp, macSalz, macRunden, 3, 32);
    krypto::loeschen(kennwortBmp);
    const QByteArray mac = krypto::hmac(HashArt::Sha256, macSchluessel, authSafe);
    krypto::loeschen(macSchluessel);

    return Der::folge({
               Der::zahl(3),
               datenInhalt(authSafe),
               Der::folge({
                   Der::folge({Der::folge({Der::oid(oid::sha256), Der::nichts()}), Der::oktette(mac)}),
                   Der::oktette(macSalz),
                   Der::zahl(macRunden),
               }),
           })
        .kodieren();
}

}  // namespace velmor
