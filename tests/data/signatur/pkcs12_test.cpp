// PKCS#12: files made by the openssl tool in every scheme we read open with
// our reader; files our writer makes open with openssl; bad input gives the
// system's messages.
#include "kern/fehler.h"
#include "data/signatur/krypto.h"
#include "data/signatur/pkcs12.h"
#include "data/signatur/krypto_testhilfe.h"
#include "gemeinsam/grenzen.h"

#include <climits>

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

struct Pkcs12Test : ::testing::Test {
    const test::Schluesselbund& bund = test::schluesselbund();
    QTemporaryDir ordner;
    test::DeutscheSprache deutsch;

    // `openssl pkcs12 -export` of NAME.key and NAME.crt with further options.
    QByteArray exportieren(const QString& name, const QStringList& optionen, const QString& kennwort = "geheim") {
        const QString ziel = ordner.filePath("aus.p12");
        const test::Ausgabe a = test::openssl(QStringList{"pkcs12", "-export", "-inkey", bund.pfad(name + ".key"), "-in",
                                                          bund.pfad(name + ".crt"), "-out", ziel, "-passout",
                                                          "pass:" + kennwort} +
                                                  optionen,
                                              ordner.path());
        EXPECT_EQ(a.code, 0) << optionen.join(' ').toStdString() << a.fehler.toStdString();
        return test::lesenDatei(ziel);
    }

    // The message of the format error Pfx::lesen fails with.
    static QString fehlerVon(const QByteArray& bytes, const QString& kennwort) {
        try {
            Pfx::lesen(bytes, kennwort);
        } catch (const FormatFehler& f) {
            return f.meldung();
        }
        return QStringLiteral("(kein Fehler)");
    }

    void erwarteRsaSchluesselZu(const Pfx& pfx, const QString& name) {
        const auto* rsa = dynamic_cast<const RsaSchluessel*>(&pfx.schluessel());
        ASSERT_NE(rsa, nullptr);
        EXPECT_EQ(pfx.zertifikat().name(), name);
        EXPECT_EQ(pfx.zertifikat().modulus(), rsa->n());
        EXPECT_EQ(rsa->e(), GrosseZahl::ausZahl(65537));
        ASSERT_TRUE(rsa->p() && rsa->q());
        EXPECT_EQ(rsa->p()->mal(*rsa->q()), rsa->n());
    }
};

// A PFX without MAC around SafeContents in the clear.
QByteArray pfxOhneMac(const QList<Der>& beutel) {
    const QByteArray sicher = Der::folge(beutel).kodieren();
    const Der ci = Der::folge({Der::oid("1.2.840.113549.1.7.1"), Der::kontext(0, {Der::oktette(sicher)})});
    const QByteArray authSafe = Der::folge({ci}).kodieren();
    return Der::folge({Der::zahl(3), Der::folge({Der::oid("1.2.840.113549.1.7.1"),
                                                  Der::kontext(0, {Der::oktette(authSafe)})})})
        .kodieren();
}

Der zertifikatBeutel(const QByteArray& der, const QList<Der>& attribute = {}) {
    QList<Der> teile{Der::oid("1.2.840.113549.1.12.10.1.3"),
                     Der::kontext(0, {Der::folge({Der::oid("1.2.840.113549.1.9.22.1"),
                                                  Der::kontext(0, {Der::oktette(der)})})})};
    if (!attribute.isEmpty())
        teile << Der::menge(attribute);
    return Der::folge(teile);
}

Der schluesselBeutel(const QByteArray& pkcs8, const QList<Der>& attribute = {}) {
    QList<Der> teile{Der::oid("1.2.840.113549.1.12.10.1.1"), Der::kontext(0, {Der::lesen(pkcs8)})};
    if (!attribute.isEmpty())
        teile << Der::menge(attribute);
    return Der::folge(teile);
}

Der lokaleId(const QByteArray& id) {
    return Der::folge({Der::oid("1.2.840.113549.1.9.21"), Der::menge({Der::oktette(id)})});
}

}  // namespace

TEST_F(Pkcs12Test, DateienDesOpensslWerkzeugsInJedemVerfahren) {
    const QList<QStringList> verfahren{
        {},  // OpenSSL 3: PBES2, PBKDF2 with HMAC-SHA-256, AES-256-CBC, SHA-256 MAC
        {"-legacy"},  // RC2-40 certificates, three-key Triple DES key, SHA-1 MAC
        {"-certpbe", "PBE-SHA1-3DES", "-keypbe", "PBE-SHA1-2DES"},
        {"-legacy", "-certpbe", "PBE-SHA1-RC2-128", "-keypbe", "PBE-SHA1-RC2-40"},
        {"-certpbe", "AES-128-CBC", "-keypbe", "AES-192-CBC", "-macalg", "sha512"},
        {"-certpbe", "DES-EDE3-CBC", "-keypbe", "DES-EDE3-CBC", "-macalg", "sha384"},
        {"-certpbe", "NONE", "-keypbe", "NONE"},  // a plain key bag
        {"-nomaciter"},
        {"-nomac"},
    };
    for (const QStringList& optionen : verfahren) {
        SCOPED_TRACE(optionen.join(' ').toStdString());
        const Pfx pfx = Pfx::lesen(exportieren("rsa", optionen), "geheim");
        erwarteRsaSchluesselZu(pfx, "Erika Mustermann");
        EXPECT_TRUE(pfx.kette().isEmpty());
        EXPECT_EQ(pfx.zertifikat().roh(), bund.der("rsa.crt"));
    }
}

TEST_F(Pkcs12Test, KennwoerterMitUmlautenUndLeereKennwoerter) {
    for (const QStringList& optionen : {QStringList{}, QStringList{"-legacy"}}) {
        SCOPED_TRACE(optionen.join(' ').toStdString());
        const QString umlaute = QString::fromUtf8("Grüße€");
        erwarteRsaSchluesselZu(Pfx::lesen(exportieren("rsa", optionen, umlaute), umlaute), "Erika Mustermann");
        erwarteRsaSchluesselZu(Pfx::lesen(exportieren("rsa", optionen, ""), ""), "Erika Mustermann");
    }
}

TEST_F(Pkcs12Test, EcSchluesselUndKette) {
    const Pfx ec = Pfx::lesen(exportieren("ec", {}), "geheim");
    const auto* schluessel = dynamic_cast<const EcSchluessel*>(&ec.schluessel());
    ASSERT_NE(schluessel, nullptr);
    EXPECT_EQ(schluessel->kurve(), "secp256r1");
    EXPECT_TRUE(krypto::ecPunktPasst("secp256r1", schluessel->d(), *ec.zertifikat().punkt()));

    const Pfx mitKette = Pfx::lesen(exportieren("ee", {"-certfile", bund.pfad("ca.crt")}), "geheim");
    erwarteRsaSchluesselZu(mitKette, "Max Muster");
    ASSERT_EQ(mitKette.kette().size(), 1);
    EXPECT_EQ(mitKette.kette()[0].name(), "Test CA");
}

TEST_F(Pkcs12Test, FalschesKennwortUndVerfaelschteMac) {
    EXPECT_EQ(fehlerVon(exportieren("rsa", {}), "falsch"), "Kennwort falsch");
    EXPECT_EQ(fehlerVon(exportieren("rsa", {"-legacy"}), "falsch"), "Kennwort falsch");

    // One changed octet of the protected content, the password right.
    QByteArray bytes = exportieren("rsa", {"-certpbe", "NONE", "-keypbe", "NONE"});
    const qsizetype name = bytes.indexOf("Erika");
    ASSERT_GT(name, 0);
    bytes[name] = 'X';
    EXPECT_EQ(fehlerVon(bytes, "geheim"), "Kennwort falsch");

    // Without a MAC a wrong password shows in the decryption.
    EXPECT_EQ(fehlerVon(exportieren("rsa", {"-nomac", "-certpbe", "NONE", "-keypbe", "PBE-SHA1-3DES"}), "falsch")
                  .left(7),
              "Kennwor");
    // Without a MAC and without encryption any password opens it.
    erwarteRsaSchluesselZu(Pfx::lesen(exportieren("rsa", {"-nomac", "-certpbe", "NONE", "-keypbe", "NONE"}), "egal"),
                           "Erika Mustermann");
}

TEST_F(Pkcs12Test, UnvernuenftigeRundenzahlenWerdenAbgelehnt) {
    // A file may ask for any number of key-derivation rounds; far more than
    // any tool writes would block for minutes, so such a file is refused
    // with a clear message before a single round is run.
    const Der wurzel = Der::lesen(exportieren("rsa", {}));
    const Der mac = wurzel.kind(2);
    const auto mitRunden = [&](qint64 runden) {
        return Der::folge({wurzel.kind(0), wurzel.kind(1), Der::folge({mac.kind(0), mac.kind(1), Der::zahl(runden)})})
            .kodieren();
    };
    for (const qint64 runden : {qint64(INT_MAX), qint64(Pfx::maxRunden) + 1}) {
        SCOPED_TRACE(runden);
        const QByteArray bytes = mitRunden(runden);
        const QString ergebnis = test::unterGrenzen(
            [&] { return fehlerVon(bytes, "geheim").startsWith("Zu viele Runden der Schlüsselableitung"); },
            {.cpuSekunden = 5});
        EXPECT_EQ(ergebnis.toStdString(), "");
    }
    // Up to the bound the rounds are run (the changed count no longer fits
    // the MAC).
    EXPECT_EQ(fehlerVon(mitRunden(Pfx::maxRunden), "geheim"), "Kennwort falsch");
}

TEST_F(Pkcs12Test, OhneMacMeldetJedesFalscheKennwortAlsSolches) {
    // Garbage from a wrong password passes the padding check about once in
    // 256 tries; it must still read as a wrong password, never as broken DER.
    const QByteArray bytes = exportieren("rsa", {"-nomac", "-certpbe", "NONE", "-keypbe", "PBE-SHA1-3DES"});
    for (int i = 0; i < 1500; ++i) {
        const QString meldung = fehlerVon(bytes, QStringLiteral("falsch%1").arg(i));
        ASSERT_EQ(meldung, "Kennwort falsch oder Datei beschädigt") << "Kennwort falsch" << i;
    }
}

TEST_F(Pkcs12Test, NichtUnterstuetzteVerfahren) {
    EXPECT_EQ(fehlerVon(exportieren("rsa", {"-legacy", "-certpbe", "PBE-SHA1-RC4-128"}), "geheim"),
              "Verschlüsselung 1.2.840.113549.1.12.1.1 unbekannt");
    EXPECT_EQ(fehlerVon(exportieren("rsa", {"-keypbe", "CAMELLIA-256-CBC"}), "geheim"),
              "Verschlüsselung 1.2.392.200011.61.1.1.1.4 unbekannt");

    // PBES2 with scrypt as its key derivation.
    const Der scrypt = Der::folge({
        Der::oid("1.2.840.113549.1.5.13"),
        Der::folge({Der::folge({Der::oid("1.3.6.1.4.1.11591.4.11"),
                                Der::folge({Der::oktette("salz"), Der::zahl(16384), Der::zahl(8), Der::zahl(1)})}),
                    Der::folge({Der::oid("2.16.840.1.101.3.4.1.42"), Der::oktette(QByteArray(16, 'i'))})}),
    });
    const Der verhuellt = Der::folge({Der::oid("1.2.840.113549.1.12.10.1.2"),
                                      Der::kontext(0, {Der::folge({scrypt, Der::oktette(QByteArray(32, 'x'))})})});
    EXPECT_EQ(fehlerVon(pfxOhneMac({verhuellt}), ""), "Nur PBKDF2 wird unterstützt");

    // Integrity by a public-key signature: the authSafe is signed data.
    const QByteArray signiert = Der::folge({Der::zahl(3), Der::folge({Der::oid("1.2.840.113549.1.7.2"),
                                                                      Der::kontext(0, {Der::folge({})})})})
                                    .kodieren();
    EXPECT_EQ(fehlerVon(signiert, "geheim"), "PFX mit Public-Key-Schutz wird nicht unterstützt");

    // A DSA key.
    const QByteArray dsa = Der::folge({Der::zahl(0), Der::folge({Der::oid("1.2.840.10040.4.1")}),
                                       Der::oktette(Der::zahl(5).kodieren())})
                               .kodieren();
    EXPECT_EQ(fehlerVon(pfxOhneMac({schluesselBeutel(dsa)}), ""), "Schlüsselart 1.2.840.10040.4.1 wird nicht unterstützt");
}

TEST_F(Pkcs12Test, KaputteDateien) {
    const QByteArray gut = exportieren("rsa", {});
    EXPECT_EQ(fehlerVon(gut.left(gut.size() / 2), "geheim"), "DER abgeschnitten");
    // An indefinite length without its end-of-contents octets.
    EXPECT_EQ(fehlerVon(QByteArray::fromHex("3080") + gut.mid(4), "geheim"), "DER abgeschnitten");
    EXPECT_EQ(fehlerVon(QByteArray::fromHex("3003020103"), "geheim"), "PFX-Datei ist beschädigt");
    EXPECT_EQ(fehlerVon(QByteArray(), "geheim"), "DER zu kurz");
    EXPECT_EQ(fehlerVon(pfxOhneMac({zertifikatBeutel(bund.der("rsa.crt"))}), ""),
              "Kein privater Schlüssel in der PFX-Datei");
    EXPECT_EQ(fehlerVon(pfxOhneMac({schluesselBeutel(bund.der("rsa.key")), zertifikatBeutel(bund.der("ca.crt"))}), ""),
              "Kein Zertifikat zum Schlüssel in der PFX-Datei");
}

TEST_F(Pkcs12Test, ZertifikatWahlNachIdOderSchluessel) {
    // Without localKeyId: the end-entity certificate is found by the key
    // itself, though a CA certificate on the same curve comes first.
    const Pfx ec = Pfx::lesen(pfxOhneMac({zertifikatBeutel(bund.der("ecca.crt")), zertifikatBeutel(bund.der("ecee.crt")),
                                          schluesselBeutel(bund.der("ecee.key"))}),
                              "");
    EXPECT_EQ(ec.zertifikat().name(), "EC Muster");
    ASSERT_EQ(ec.kette().size(), 1);
    EXPECT_EQ(ec.kette()[0].name(), "EC CA");

    const Pfx rsa = Pfx::lesen(pfxOhneMac({zertifikatBeutel(bund.der("ca.crt")), zertifikatBeutel(bund.der("ee.crt")),
                                           schluesselBeutel(bund.der("ee.key"))}),
                               "");
    erwarteRsaSchluesselZu(rsa, "Max Muster");

    // Two certificates with the key's id: the later wins. A second key is
    // ignored.
    const Pfx zwei = Pfx::lesen(pfxOhneMac({zertifikatBeutel(bund.der("ca.crt"), {lokaleId("id")}),
                                            zertifikatBeutel(bund.der("rsa.crt"), {lokaleId("id")}),
                                            schluesselBeutel(bund.der("rsa.key"), {lokaleId("id")}),
                                            schluesselBeutel(bund.der("ee.key"), {lokaleId("id")})}),
                                "");
    EXPECT_EQ(zwei.zertifikat().name(), "Erika Mustermann");
    ASSERT_EQ(zwei.kette().size(), 1);
    EXPECT_EQ(zwei.kette()[0].name(), "Test CA");
}

TEST_F(Pkcs12Test, VerschluesselterInhaltInMehrerenStuecken) {
    // The certificates of a legacy file, encrypted content re-cut into two
    // primitive segments under a constructed [0]; without MAC.
    const Der pfx = Der::lesen(exportieren("rsa", {"-legacy"}));
    const Der authSafe = Der::lesen(pfx.kind(1).kind(1).kind(0).inhalt());
    QList<Der> inhalte;
    for (const Der& ci : authSafe.kinder()) {
        if (ci.kind(0).alsOid() != "1.2.840.113549.1.7.6") {
            inhalte << ci;
            continue;
        }
        const Der ed = ci.kind(1).kind(0);
        const Der eci = ed.kind(1);
        const QByteArray daten = eci.kind(2).inhalt();
        const Der geteilt = Der::kontext(0, {Der::oktette(daten.left(24)), Der::oktette(daten.mid(24))});
        inhalte << Der::folge({ci.kind(0), Der::kontext(0, {Der::folge({ed.kind(0), Der::folge({eci.kind(0), eci.kind(1), geteilt})})})});
    }
    const QByteArray ohneMac = Der::folge({Der::zahl(3), Der::folge({Der::oid("1.2.840.113549.1.7.1"),
                                                                     Der::kontext(0, {Der::oktette(Der::folge(inhalte).kodieren())})})})
                                   .kodieren();
    erwarteRsaSchluesselZu(Pfx::lesen(ohneMac, "geheim"), "Erika Mustermann");
}

TEST_F(Pkcs12Test, ZertifikatOhneKennwort) {
    const QByteArray eigene = Pfx::schreiben("pw", bund.der("rsa.key"), bund.der("rsa.crt"), *std::make_unique<SystemZufall>());
    ASSERT_TRUE(Pfx::zertifikatOhneKennwort(eigene));
    EXPECT_EQ(Pfx::zertifikatOhneKennwort(eigene)->name(), "Erika Mustermann");
    EXPECT_TRUE(Pfx::zertifikatOhneKennwort(exportieren("rsa", {"-certpbe", "NONE"})));
    EXPECT_FALSE(Pfx::zertifikatOhneKennwort(exportieren("rsa", {}))) << "certificates encrypted";
    EXPECT_FALSE(Pfx::zertifikatOhneKennwort(QByteArray()));
    EXPECT_FALSE(Pfx::zertifikatOhneKennwort("kein PKCS#12"));
}

TEST_F(Pkcs12Test, SchreiberErgebnisOeffnetMitOpensslUndUns) {
    SystemZufall zufall;
    for (const QString& kennwort : {QString("Kennwort 1"), QString::fromUtf8("Grüße"), QString()}) {
        SCOPED_TRACE(kennwort.toStdString());
        const QByteArray datei = Pfx::schreiben(kennwort, bund.der("rsa.key"), bund.der("rsa.crt"), zufall);
        const Pfx pfx = Pfx::lesen(datei, kennwort);
        erwarteRsaSchluesselZu(pfx, "Erika Mustermann");
        EXPECT_TRUE(pfx.kette().isEmpty());
        EXPECT_EQ(fehlerVon(datei, kennwort + "x"), "Kennwort falsch");

        const QString pfad = ordner.filePath("unsere.p12");
        test::schreibenDatei(pfad, datei);
        const test::Ausgabe aus =
            test::openssl({"pkcs12", "-in", pfad, "-passin", "pass:" + kennwort, "-noenc"}, ordner.path());
        EXPECT_EQ(aus.code, 0) << aus.fehler.toStdString();
        EXPECT_TRUE(aus.aus.contains("-----BEGIN PRIVATE KEY-----"));
        EXPECT_TRUE(aus.aus.contains("-----BEGIN CERTIFICATE-----"));
        const test::Ausgabe info =
            test::openssl({"pkcs12", "-in", pfad, "-passin", "pass:" + kennwort, "-info", "-noout"}, ordner.path());
        EXPECT_TRUE(info.fehler.contains("MAC: sha256, Iteration 2048")) << info.fehler.toStdString();
        EXPECT_TRUE(info.fehler.contains("PBES2, PBKDF2, AES-256-CBC, Iteration 10000, PRF hmacWithSHA256"));
        EXPECT_NE(test::openssl({"pkcs12", "-in", pfad, "-passin", "pass:falsch", "-noenc"}, ordner.path()).code, 0);
    }
    // The EC key of openssl packed by us reads back as the same key.
    const Pfx ec = Pfx::lesen(Pfx::schreiben("pw", bund.der("ec.key"), bund.der("ec.crt"), zufall), "pw");
    ASSERT_NE(dynamic_cast<const EcSchluessel*>(&ec.schluessel()), nullptr);
}

TEST_F(Pkcs12Test, SchreiberZiehtFrischenZufallUndPolstertGanzeBloecke) {
    const QByteArray schluessel = bund.der("rsa.key"), zertifikat = bund.der("rsa.crt");
    SystemZufall system;
    EXPECT_NE(Pfx::schreiben("pw", schluessel, zertifikat, system), Pfx::schreiben("pw", schluessel, zertifikat, system));
    StartwertZufall a("x"), b("x");
    EXPECT_EQ(Pfx::schreiben("pw", schluessel, zertifikat, a), Pfx::schreiben("pw", schluessel, zertifikat, b));

    // A key of a multiple of 16 octets gets a whole block of padding.
    for (int laenge : {schluessel.size(), 16 * (schluessel.size() / 16)}) {
        const QByteArray pkcs8 = schluessel.left(laenge);
        const Der pfx = Der::lesen(Pfx::schreiben("pw", pkcs8, zertifikat, system));
        const Der sicher = Der::lesen(Der::lesen(pfx.kind(1).kind(1).kind(0).inhalt()).kind(0).kind(1).kind(0).inhalt());
        const QByteArray verschluesselt = sicher.kind(1).kind(1).kind(0).kind(1).inhalt();
        EXPECT_EQ(verschluesselt.size(), 16 * (laenge / 16) + 16) << laenge;
    }
}
