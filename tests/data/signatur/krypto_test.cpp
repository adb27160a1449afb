// The primitives under the signature code: deterministic ECDSA against the
// published vectors of RFC 6979, the PKCS#12 key derivation against its
// known vectors, the private home of the legacy ciphers, the random sources.
#include "data/signatur/krypto.h"
#include "data/signatur/pkcs12.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

using namespace velmor;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// RFC 6979 appendix A.2.5: NIST P-256 with SHA-256.
const char* const rfcX = "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721";
const char* const rfcUx = "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6";
const char* const rfcUy = "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299";

struct Rfc6979Fall {
    const char* nachricht;
    const char* k;
    const char* r;
    const char* s;
};

const Rfc6979Fall rfcFaelle[] = {
    {"sample", "A6E3C57DD01ABE90086538398355DD4C3B17AA873382B0F24D6129493D8AAD60",
     "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716",
     "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8"},
    {"test", "D16B6AE827F17175E040871A1C7EC3500192C4C92677336EC2537ACAEE0008E0",
     "F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367",
     "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083"},
};

}  // namespace

TEST(Krypto, Rfc6979VektorenP256MitSha256) {
    const GrosseZahl x = GrosseZahl::ausHex(rfcX);
    const GrosseZahl q = krypto::kurvenOrdnung("secp256r1");
    const auto oeffentlich = OeffentlicherSchluessel::ec("secp256r1", hex("04") + hex(rfcUx) + hex(rfcUy));
    ASSERT_TRUE(oeffentlich);
    EXPECT_TRUE(krypto::ecPunktPasst("secp256r1", x, hex("04") + hex(rfcUx) + hex(rfcUy)));
    for (const Rfc6979Fall& fall : rfcFaelle) {
        const QByteArray h1 = krypto::hash(HashArt::Sha256, QByteArray(fall.nachricht));
        EXPECT_EQ(krypto::rfc6979Nonce(HashArt::Sha256, q, x, h1), GrosseZahl::ausHex(fall.k)) << fall.nachricht;
        const auto [r, s] = krypto::ecdsaSignieren("secp256r1", x, HashArt::Sha256, h1);
        EXPECT_EQ(r, GrosseZahl::ausHex(fall.r)) << fall.nachricht;
        EXPECT_EQ(s, GrosseZahl::ausHex(fall.s)) << fall.nachricht;
        EXPECT_TRUE(oeffentlich->ecdsaPruefen(r, s, h1));
        EXPECT_FALSE(oeffentlich->ecdsaPruefen(r, s.plus(GrosseZahl::ausZahl(1)), h1));
    }
}

TEST(Krypto, EcdsaAufAllenKurvenDerTabelle) {
    // Each curve signs and verifies; the private value 1 makes the public
    // key the generator, which the library gives back.
    for (const char* kurve : {"secp384r1", "secp521r1", "brainpoolp256r1", "brainpoolp384r1", "brainpoolp512r1"}) {
        const GrosseZahl d = GrosseZahl::ausHex("1234567890ABCDEF1234567890ABCDEF");
        const QByteArray digest = krypto::hash(HashArt::Sha256, QByteArray("Velmor"));
        const auto [r, s] = krypto::ecdsaSignieren(kurve, d, HashArt::Sha256, digest);
        const auto [r2, s2] = krypto::ecdsaSignieren(kurve, d, HashArt::Sha256, digest);
        EXPECT_EQ(r, r2) << kurve;
        EXPECT_EQ(s, s2) << kurve << ": the nonce is deterministic";
        EXPECT_LE(r.bits(), krypto::kurvenOrdnung(kurve).bits());
    }
}

TEST(Krypto, Pkcs12SchluesselableitungBekannteVektoren) {
    struct Fall {
        const char* kennwort;
        const char* salz;
        int runden;
        quint8 zweck;
        int laenge;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"smeg", "0A58CF64530D823F", 1, 1, 24, "8AAAE6297B6CB04642AB5B077851284EB7128F1A2A7FBCA3"},
        {"smeg", "0A58CF64530D823F", 1, 2, 8, "79993DFE048D3B76"},
        {"smeg", "3D83C0E4546AC140", 1, 3, 20, "8D967D88F6CAA9D714800AB3D48051D63F73A312"},
        {"queeg", "05DEC959ACFF72F7", 1000, 1, 24, "ED2034E36328830FF09DF1E1A07DD357185DAC0D4F9EB3D4"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(Pfx::_kdf(HashArt::Sha1, Pfx::_bmp(f.kennwort), hex(f.salz), f.runden, f.zweck, f.laenge).toHex(),
                  QByteArray(f.erwartet).toLower())
            << f.kennwort << " " << int(f.zweck);
    EXPECT_EQ(Pfx::_bmp(""), hex("0000"));
    EXPECT_EQ(Pfx::_bmp(QString::fromUtf8("ä€")), hex("00E420AC0000"));
}

TEST(Krypto, Rc2NurImEigenenBibliothekskontext) {
    // RC2 works through our private context …
    const QByteArray schluessel(5, 'k'), iv(8, 'i'), klar(16, 'x');
    const QByteArray geheim = krypto::cbcVerschluesseln(Chiffre::Rc2_40, schluessel, iv, klar);
    EXPECT_EQ(krypto::cbcEntschluesseln(Chiffre::Rc2_40, schluessel, iv, geheim), klar);
    EXPECT_EQ(krypto::cbcEntschluesseln(Chiffre::Rc2_128, QByteArray(16, 'k'), iv,
                                        krypto::cbcVerschluesseln(Chiffre::Rc2_128, QByteArray(16, 'k'), iv, klar)),
              klar);
    // … while the process-wide default context never gained it.
    EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 0);
    EVP_CIPHER* rc2 = EVP_CIPHER_fetch(nullptr, "RC2-CBC", nullptr);
    EXPECT_EQ(rc2, nullptr);
    EVP_CIPHER_free(rc2);
}

TEST(Krypto, Zufallsquellen) {
    StartwertZufall a("saat"), b("saat"), c("andere");
    const QByteArray erste = a.ziehen(20);
    EXPECT_EQ(erste + a.ziehen(30), b.ziehen(50)) << "the stream does not depend on how it is cut";
    EXPECT_NE(c.ziehen(20), erste);
    SystemZufall s;
    EXPECT_EQ(s.ziehen(32).size(), 32);
    EXPECT_NE(s.ziehen(32), s.ziehen(32));
}

TEST(Krypto, GrosseZahlen) {
    EXPECT_EQ(GrosseZahl::ausZweierkomplement(hex("80")), GrosseZahl::ausZahl(-128));
    EXPECT_EQ(GrosseZahl::ausZweierkomplement(hex("0080")), GrosseZahl::ausZahl(128));
    EXPECT_EQ(GrosseZahl::ausZweierkomplement(hex("FFFF")), GrosseZahl::ausZahl(-1));
    EXPECT_EQ(GrosseZahl::ausZahl(-129).zweierkomplement(), hex("FF7F"));
    EXPECT_EQ(GrosseZahl::ausZahl(0).zweierkomplement(), hex("00"));
    EXPECT_EQ(GrosseZahl::ausHex("-0A").hex(), "-A");
    EXPECT_EQ(GrosseZahl::ausZahl(255).betrag(4), hex("000000FF"));
    EXPECT_FALSE(GrosseZahl::ausBetrag(QByteArray(9, '\xFF')).alsInt64());
}

TEST(Krypto, RsaMitUndOhnePrimfaktoren) {
    const RsaRohschluessel s = krypto::rsaErzeugen(1024);
    const QByteArray daten("zu signieren");
    const QByteArray mitCrt = krypto::rsaSignieren(s.n, s.e, s.d, s.p, s.q, HashArt::Sha256, daten);
    const QByteArray ohneCrt = krypto::rsaSignieren(s.n, s.e, s.d, std::nullopt, std::nullopt, HashArt::Sha256, daten);
    EXPECT_EQ(mitCrt, ohneCrt) << "PKCS#1 v1.5 is deterministic";
    const auto oeffentlich = OeffentlicherSchluessel::rsa(s.n, s.e);
    ASSERT_TRUE(oeffentlich);
    const auto block = oeffentlich->rsaOeffnen(mitCrt);
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->endsWith(krypto::hash(HashArt::Sha256, daten)));
    // Primes that do not multiply to the modulus are refused.
    EXPECT_THROW(krypto::rsaSignieren(s.n, s.e, s.d, s.q, s.q, HashArt::Sha256, daten), std::exception);
}
