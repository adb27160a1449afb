// The host's signing channel on a real software token (SoftHSM with a token
// folder of the test's own, certificates and keys put there by
// pkcs11-tool), PKCS#12 files in the older encryption OpenSSL still reads,
// and checks against OpenSSL's trusted certificates; every signature made
// is read back by `openssl cms -verify` and by our own check.

#include "data/signatur/cms.h"
#include "gemeinsam/frist.h"
#include "data/signatur/zeitstempel.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signatur_dienst.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "kanaele.h"
#include "l10n/sprache.h"
#include "plattform/kanal.h"
#include "plattform/kanal_codec.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The one PKCS#11 library for the whole suite: its presence decides whether the tests run at all,
// and pkcs11-tool loads it to write keys. Where it is installed under another path, the tests
// skip.
const QString modul = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");

// Runs a program to its end in `ordner`, so arguments can name files there without a path. A
// nonzero exit is recorded as a test failure right here, which is why most callers ignore the
// result; -1 means it did not start or did not finish within the limit.
int ausfuehren(const QString& programm, const QStringList& argumente, const QString& ordner) {
    QProcess p;
    p.setWorkingDirectory(ordner);
    // Puts what the program writes to its error output into `readAll` below, so the recorded
    // failure carries the reason.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programm, argumente);
    if (!p.waitForFinished(test::haengtNachMs))
        return -1;
    if (p.exitCode() != 0)
        ADD_FAILURE() << programm.toStdString() << ": " << p.readAll().toStdString();
    return p.exitCode();
}

// The token and all key files belong to the suite and are made once; window, messenger and host
// object are made anew for each test. Objects a test adds to the token therefore stay there for
// the tests after it, which is why each brings an id of its own.
class SignierDienstTest : public ::testing::Test {
protected:
    // Returns early when a tool is absent and leaves `ordner` null, the sign by which SetUp skips
    // each test.
    static void SetUpTestSuite() {
        if (!QFile::exists(modul) || QStandardPaths::findExecutable("pkcs11-tool").isEmpty() ||
            QStandardPaths::findExecutable("softhsm2-util").isEmpty())
            return;
        ordner = new QTemporaryDir;
        const QString o = ordner->path();
        QDir(o).mkdir("tokens");
        QFile conf(o + "/softhsm2.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write("directories.tokendir = " + (o + "/tokens").toUtf8() + "\nobjectstore.backend = file\n"
                   "log.level = ERROR\n");
        conf.close();
        // Set before the first tool runs: child processes inherit this environment, and the host
        // in this process finds its tokens through the same variable, so both work on the test's
        // own folder and not on the user's tokens.
        qputenv("SOFTHSM2_CONF", (o + "/softhsm2.conf").toUtf8());
        // The user PIN 1234 is what the tests type into the dialog; `--free` takes whichever slot
        // has no token yet, so no slot number is needed anywhere.
        ausfuehren("softhsm2-util", {"--init-token", "--free", "--label", "Velmor Test", "--pin", "1234", "--so-pin",
                                     "5678"},
                   o);
        // An RSA and a P-256 key, each with its certificate under one id.
        for (const auto& [name, art, id] : {std::tuple{"rsa", QStringList{"-newkey", "rsa:2048"}, "01"},
                                            std::tuple{"ec", QStringList{"-newkey", "ec", "-pkeyopt",
                                                                         "ec_paramgen_curve:P-256"},
                                                       "02"}}) {
            const QString n = QString::fromLatin1(name);
            // For "rsa" this leaves rsa.pem and rsa.crt with the subject "Token RSA", the name the
            // tests look for. The certificate is self-signed, hence issuer and name are equal, and
            // `-noenc` lets later openssl calls read the key without a prompt. Later tests build
            // their PKCS#12 files from the same two files.
            ausfuehren("openssl",
                       QStringList{"req", "-x509"} + art +
                           QStringList{"-keyout", n + ".pem", "-out", n + ".crt", "-days", "3", "-noenc", "-subj",
                                       "/CN=Token " + n.toUpper()},
                       o);
            aufsToken(n + ".pem", n, id);
        }
    }
    // The key in `schluesselPem` and the certificate `name`.crt onto the
    // token under `id` (left as `name`.der beside them).
    static void aufsToken(const QString& schluesselPem, const QString& name, const QString& id) {
        const QString o = ordner->path();
        // The key comes from its own parameter, not from `name`, so that a test can put a key
        // beside a certificate it does not belong to. It is converted to unencrypted DER before
        // pkcs11-tool writes it to the token.
        ausfuehren("openssl",
                   {"pkcs8", "-topk8", "-nocrypt", "-in", schluesselPem, "-outform", "DER", "-out", name + ".key.der"}, o);
        // This DER file is also what `fingerabdruck` hashes later, so it must stay in the folder
        // under the certificate's name.
        ausfuehren("openssl", {"x509", "-in", name + ".crt", "-outform", "DER", "-out", name + ".der"}, o);
        // Key and certificate get the same `--id`: on a PKCS#11 token that shared id is the usual
        // link from a certificate to its private key.
        for (const auto& [datei, typ] : {std::pair{name + ".key.der", "privkey"}, std::pair{name + ".der", "cert"}})
            ausfuehren("pkcs11-tool", {"--module", modul, "--token-label", "Velmor Test", "--login", "--pin", "1234",
                                       "--write-object", datei, "--type", typ, "--id", id},
                       o);
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir removes the folder with the token, keys and certificates.
        // After an early return from the set-up the pointer is null and this does nothing.
        delete ordner;
        ordner = nullptr;
    }

    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies may use `ordner` without
        // checking it.
        if (!ordner)
            GTEST_SKIP() << "SoftHSM or pkcs11-tool is not installed";
    }

    // Makes one call as the application would and runs the event loop until the reply is there.
    // With `pin`, a PIN dialog must appear and is handed to that function; without it nobody
    // answers a dialog, so a call that wrongly asks for the PIN runs into the time limit and fails
    // the test.
    KanalErgebnis rufen(const QString& methode, const KanalWert& argument,
                        const std::function<void(QDialog*)>& pin = {}) {
        MethodChannel kanal(&bote, KanalBote::Seite::app, VelmorKanaele::signaturKanal);
        std::optional<KanalErgebnis> e;
        kanal.aufrufen(methode, argument, [&](const KanalErgebnis& r) { e = r; });
        if (pin) {
            QDialog* dialog = nullptr;
            // The dialog opens some time after the call, so it is looked up again on each round,
            // below the window the host object was given, and counts only once it is visible.
            EXPECT_TRUE(test::warteBis([&] {
                dialog = fenster.findChild<QDialog*>(QStringLiteral("pin_dialog"));
                return dialog && dialog->isVisible();
            })) << "the PIN is asked";
            if (dialog)
                pin(dialog);
        }
        EXPECT_TRUE(test::warteBis([&] { return e.has_value(); }));
        // Without a reply the caller gets "not implemented", which is neither a success nor a
        // readable value, so its own checks fail too instead of reading an empty optional.
        return e.value_or(KanalErgebnis::nichtImplementiert());
    }

    // SHA-1 over the DER certificate as 40 lower-case hex digits. The host lists thumbprints in
    // upper case, so a comparison with the list needs `toUpper`.
    static QString fingerabdruck(const QString& name) {
        return QString::fromLatin1(
            QCryptographicHash::hash(test::dateiLesen(ordner->filePath(name + ".der")), QCryptographicHash::Sha1).toHex());
    }

    // `openssl cms -verify` of a detached signature, certificates not
    // checked.
    static int opensslPrueft(const QByteArray& cms, const QByteArray& daten) {
        // Removed first so that a failed write leaves no signature of an earlier call behind that
        // openssl could verify in its place.
        QFile(ordner->filePath("sig.der")).remove();
        QFile s(ordner->filePath("sig.der")), d(ordner->filePath("daten.bin"));
        s.open(QIODevice::WriteOnly);
        s.write(cms);
        s.close();
        d.open(QIODevice::WriteOnly);
        d.write(daten);
        d.close();
        // `-content` supplies the data, which a detached signature does not contain, and `-binary`
        // keeps openssl from converting line ends, which would change the digest. 0 means the
        // signature fits the data.
        return ausfuehren("openssl", {"cms", "-verify", "-binary", "-inform", "DER", "-in", "sig.der", "-content",
                                      "daten.bin", "-noverify", "-out", "/dev/null"},
                          ordner->path());
    }

    // Null until the set-up has found its tools; the static helpers use it as well, so they can be
    // called only after that.
    static inline QTemporaryDir* ordner = nullptr;
    QWidget fenster;
    KanalBote bote;
    // Declared last because it takes the addresses of the two members above; it is also destroyed
    // first, while both still exist.
    VelmorKanaele kanaele{&bote, &fenster};
};

// Builds the function that `rufen` passes the dialog to. The PIN is captured by value, since the
// returned function is used after this call has ended.
const auto pinGeben = [](const QString& pin) {
    return [pin](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("pin_eingabe"))->setText(pin);
        d->findChild<QPushButton*>(QStringLiteral("pin_ok"))->click();
    };
};

}  // namespace

TEST_F(SignierDienstTest, TokenZertifikateOhnePinGelistetUndMitPinSigniert) {
    // No PIN function is passed, so the listing has to be answered without a dialog.
    const KanalErgebnis liste = rufen("zertifikate", {});
    ASSERT_TRUE(liste.istErfolg());
    QStringList namen;
    for (const KanalWert& e : *liste.wert().als<KanalWert::Liste>()) {
        namen << e.text("name");
        // Only this entry is compared in detail. Ten characters is the length of a full date with
        // a four-digit year and two separators.
        if (e.text("name") == u"Token RSA") {
            EXPECT_EQ(e.text("fingerabdruck"), fingerabdruck("rsa").toUpper());
            EXPECT_EQ(e.text("aussteller"), "Token RSA");
            EXPECT_EQ(e.text("gueltigBis").size(), 10);
        }
    }
    EXPECT_TRUE(namen.contains("Token RSA")) << namen.join(", ").toStdString();
    EXPECT_TRUE(namen.contains("Token EC"));

    const QByteArray daten = "%PDF-1.7 die signierten Bereiche";
    for (const QString& name : {QStringLiteral("rsa"), QStringLiteral("ec")}) {
        SCOPED_TRACE(name.toStdString());
        // Two keys in two signature forms make four signatures. `rufen` expects a dialog in each
        // round, so the host must ask for the PIN every time and not keep it from the call before.
        for (const bool pades : {false, true}) {
            // A lower-case thumbprint with one digit too many finds it too.
            const KanalErgebnis e =
                rufen("signieren",
                      KanalWert::Karte{{"daten", daten}, {"fingerabdruck", fingerabdruck(name) + "f"},
                                       {"kennwort", ""}, {"pades", pades}},
                      pinGeben("1234"));
            ASSERT_TRUE(e.istErfolg()) << e.fehlerWert().meldung.toStdString();
            const QByteArray cms = e.wert().bytes("cms");
            EXPECT_EQ(e.wert().text("name"), "Token " + name.toUpper());
            // Two independent readers judge each signature: openssl first, then our own check,
            // which must also recognise from the CMS alone whether it was made as PAdES.
            EXPECT_EQ(opensslPrueft(cms, daten), 0);
            const CmsErgebnis pruefung = cms::cmsPruefen(daten, cms);
            EXPECT_TRUE(pruefung.gueltig) << pruefung.fehler.toStdString();
            EXPECT_EQ(pruefung.pades, pades);
        }
    }
}

// The token taken away while its PIN is asked: the call fails with the
// reason, and a later call with the token back signs again.
TEST_F(SignierDienstTest, TokenWeggenommenWaehrendDerPinFrage) {
    // Kept for the way back: this test does not touch the token but points the variable at an
    // empty token folder.
    const QByteArray conf = qgetenv("SOFTHSM2_CONF");
    QDir(ordner->path()).mkdir("leer");
    QFile leer(ordner->filePath("leer.conf"));
    ASSERT_TRUE(leer.open(QIODevice::WriteOnly));
    leer.write("directories.tokendir = " + ordner->filePath("leer").toUtf8() + "\nobjectstore.backend = file\n");
    leer.close();
    const KanalWert::Karte argument{
        {"daten", QByteArray("x")}, {"fingerabdruck", fingerabdruck("rsa")}, {"kennwort", ""}, {"pades", false}};
    // The switch happens inside the PIN function, after the host has found the certificate and
    // opened its dialog and before the PIN reaches it. Done earlier, the call would already fail
    // at finding the certificate.
    const KanalErgebnis weg = rufen("signieren", argument, [&](QDialog* d) {
        qputenv("SOFTHSM2_CONF", ordner->filePath("leer.conf").toUtf8());
        pinGeben("1234")(d);
    });
    // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // tests after it would then find no token.
    qputenv("SOFTHSM2_CONF", conf);
    ASSERT_TRUE(weg.istFehler());
    EXPECT_EQ(weg.fehlerWert().meldung, "Privater Schlüssel nicht verfügbar: Token nicht mehr vorhanden");
    // The same argument again, now with the token back: the failed call must not leave a state
    // behind that blocks the next one.
    EXPECT_TRUE(rufen("signieren", argument, pinGeben("1234")).istErfolg());
}

// A token whose key under a certificate's id is not that certificate's
// key (replaced, or a token answering nonsense) makes a signature no
// checker accepts; it must fail the call, never arrive as a success.
TEST_F(SignierDienstTest, SchluesselDerNichtZumZertifikatPasstScheitert) {
    const QString o = ordner->path();
    // The ids 13 and 14 are used by no other object on the shared token, so the mismatched pairs
    // cannot disturb the keys under 01 and 02 that other tests sign with.
    for (const auto& [name, art, id] :
         {std::tuple{QString("frsa"), QStringList{"-newkey", "rsa:2048"}, QString("13")},
          std::tuple{QString("fec"), QStringList{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"},
                     QString("14")}}) {
        SCOPED_TRACE(name.toStdString());
        // Two key pairs: the certificate of the one, the key of the other.
        for (const QString& teil : {name, name + "2"})
            ausfuehren("openssl",
                       QStringList{"req", "-x509"} + art +
                           QStringList{"-keyout", teil + ".pem", "-out", teil + ".crt", "-days", "3", "-noenc",
                                       "-subj", "/CN=Fremd " + name},
                       o);
        // For "frsa" this stores the key from frsa2.pem and the certificate from frsa.crt under id
        // 13. Both are of the same kind and size, so the token can sign without complaint and only
        // checking the result against the certificate shows the mismatch.
        aufsToken(name + "2.pem", name, id);
        for (const bool pades : {false, true}) {
            // The PIN is correct here, so the failure cannot come from the login.
            const KanalErgebnis e = rufen(
                "signieren",
                KanalWert::Karte{{"daten", QByteArray("x")}, {"fingerabdruck", fingerabdruck(name)}, {"pades", pades}},
                pinGeben("1234"));
            ASSERT_TRUE(e.istFehler()) << "a signature the certificate does not verify was reported as made";
            EXPECT_EQ(e.fehlerWert().code, "signatur");
            EXPECT_TRUE(e.fehlerWert().meldung.startsWith("Signieren fehlgeschlagen: "))
                << e.fehlerWert().meldung.toStdString();
        }
    }
}

TEST_F(SignierDienstTest, FalschePinAbbruchUndUnbekanntesZertifikat) {
    const KanalWert::Karte argument{
        {"daten", QByteArray("x")}, {"fingerabdruck", fingerabdruck("rsa")}, {"kennwort", ""}, {"pades", false}};
    // The wrong PIN has the same length as the right one and differs only in its digits, so it is
    // the token that has to turn it down.
    const KanalErgebnis falsch = rufen("signieren", argument, pinGeben("0000"));
    ASSERT_TRUE(falsch.istFehler());
    EXPECT_EQ(falsch.fehlerWert().code, "signatur");
    EXPECT_EQ(falsch.fehlerWert().meldung, "Privater Schlüssel nicht verfügbar: PIN falsch");
    // Rejecting the dialog is the user's own decision and has its own message, without the prefix
    // about the private key that a wrong PIN gets.
    const KanalErgebnis abgebrochen = rufen("signieren", argument, [](QDialog* d) { d->reject(); });
    ASSERT_TRUE(abgebrochen.istFehler());
    EXPECT_EQ(abgebrochen.fehlerWert().meldung, "PIN-Eingabe abgebrochen");
    // Neither value names a certificate. No PIN function is passed, so the search must fail before
    // a PIN is asked for.
    for (const QString& f : {QString(), QStringLiteral("00")}) {
        const KanalErgebnis e = rufen(
            "signieren", KanalWert::Karte{{"daten", QByteArray("x")}, {"fingerabdruck", f}, {"kennwort", ""}});
        ASSERT_TRUE(e.istFehler());
        EXPECT_EQ(e.fehlerWert().meldung, "Zertifikat nicht gefunden");
    }
    // A call with no argument at all must be answered with an error as well, not left without a
    // reply.
    const KanalErgebnis ohne = rufen("signieren", {});
    ASSERT_TRUE(ohne.istFehler());
    EXPECT_EQ(ohne.fehlerWert().meldung, "Keine Angaben");
}

// The token taken away midway, while its PIN is asked: the signing ends
// with a message, and the other token still signs.
TEST_F(SignierDienstTest, TokenWegWaehrendDerPinAbfrage) {
    const QString o = ordner->path();
    // A second token with its own PIN, so that it can be deleted without harming the one the other
    // tests share. `aufsToken` writes only to "Velmor Test", so the conversion and the import are
    // repeated here for this token.
    ausfuehren("softhsm2-util", {"--init-token", "--free", "--label", "Velmor Weg", "--pin", "1111", "--so-pin", "5678"},
               o);
    ausfuehren("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-keyout", "weg.pem", "-out", "weg.crt", "-days", "3",
                           "-noenc", "-subj", "/CN=Token Weg"},
               o);
    ausfuehren("openssl", {"pkcs8", "-topk8", "-nocrypt", "-in", "weg.pem", "-outform", "DER", "-out", "weg.key.der"}, o);
    ausfuehren("openssl", {"x509", "-in", "weg.crt", "-outform", "DER", "-out", "weg.der"}, o);
    for (const auto& [datei, typ] : {std::pair{"weg.key.der", "privkey"}, std::pair{"weg.der", "cert"}})
        ausfuehren("pkcs11-tool", {"--module", modul, "--token-label", "Velmor Weg", "--login", "--pin", "1111",
                                   "--write-object", datei, "--type", typ, "--id", "07"},
                   o);
    const KanalErgebnis weg = rufen(
        "signieren",
        KanalWert::Karte{{"daten", QByteArray("x")}, {"fingerabdruck", fingerabdruck("weg")}, {"kennwort", ""}},
        [&](QDialog* d) {
            // Here the token is really deleted from the folder while the dialog waits, whereas the
            // test above only changes the configuration. The PIN given afterwards is the right one
            // for a token that no longer exists.
            EXPECT_EQ(ausfuehren("softhsm2-util", {"--delete-token", "--token", "Velmor Weg"}, o), 0);
            pinGeben("1111")(d);
        });
    ASSERT_TRUE(weg.istFehler());
    EXPECT_EQ(weg.fehlerWert().code, "signatur");
    // Only the fixed start is compared; the reason after it may differ with the step at which the
    // loss is noticed.
    EXPECT_TRUE(weg.fehlerWert().meldung.startsWith(QString::fromUtf8("Privater Schlüssel nicht verfügbar")))
        << weg.fehlerWert().meldung.toStdString();
    // The host still has to reach the remaining token after one has vanished under it, without
    // being set up anew.
    const KanalErgebnis noch = rufen(
        "signieren",
        KanalWert::Karte{{"daten", QByteArray("x")}, {"fingerabdruck", fingerabdruck("rsa")}, {"kennwort", ""}},
        pinGeben("1234"));
    EXPECT_TRUE(noch.istErfolg()) << noch.fehlerWert().meldung.toStdString();
}

TEST_F(SignierDienstTest, AlteDateiSigniertUndSignaturenGeprueft) {
    const QString o = ordner->path();
    // A file in the old RC2/3DES encryption, with a wrong password and
    // with the right one.
    ausfuehren("openssl", {"pkcs12", "-export", "-legacy", "-inkey", "rsa.pem", "-in", "rsa.crt", "-out", "alt.p12",
                           "-passout", "pass:geheim"},
               o);
    const QByteArray pfx = test::dateiLesen(ordner->filePath("alt.p12"));
    const QByteArray daten = "zu signieren";
    // With `pfx` the key comes from the file and `kennwort` opens it, so there is neither a
    // thumbprint nor a PIN dialog.
    const KanalErgebnis falsch =
        rufen("signieren", KanalWert::Karte{{"daten", daten}, {"pfx", pfx}, {"kennwort", "falsch"}, {"pades", true}});
    ASSERT_TRUE(falsch.istFehler());
    EXPECT_TRUE(falsch.fehlerWert().meldung.startsWith("PFX-Datei nicht lesbar (Kennwort falsch?): "))
        << falsch.fehlerWert().meldung.toStdString();
    const KanalErgebnis e =
        rufen("signieren", KanalWert::Karte{{"daten", daten}, {"pfx", pfx}, {"kennwort", "geheim"}, {"pades", true}});
    ASSERT_TRUE(e.istErfolg()) << e.fehlerWert().meldung.toStdString();
    const QByteArray cms = e.wert().bytes("cms");
    EXPECT_EQ(opensslPrueft(cms, daten), 0);

    // The check: valid over its data, not over other data; a self-signed
    // certificate is valid yet not trusted, until OpenSSL trusts it.
    const KanalErgebnis gut = rufen("pruefen", KanalWert::Karte{{"cms", cms}, {"daten", daten}});
    ASSERT_TRUE(gut.istErfolg());
    EXPECT_TRUE(gut.wert().wahrheit("gueltig"));
    EXPECT_FALSE(gut.wert().wahrheit("vertraut"));
    EXPECT_EQ(gut.wert().text("name"), "Token RSA");
    EXPECT_EQ(gut.wert().text("fehler"), "");
    // One added byte changes the digest, so the same CMS no longer fits; the reply itself still
    // arrives and carries the verdict and its reason.
    const KanalErgebnis anders = rufen("pruefen", KanalWert::Karte{{"cms", cms}, {"daten", daten + "!"}});
    EXPECT_FALSE(anders.wert().wahrheit("gueltig"));
    EXPECT_TRUE(anders.wert().text("fehler").startsWith("Signatur ungültig: "));
    EXPECT_FALSE(rufen("pruefen", KanalWert::Karte{{"cms", QByteArray()}, {"daten", daten}}).wert().wahrheit("gueltig"));

    // OpenSSL takes its default trusted certificates from the file this variable names. Pointing
    // it at rsa.crt makes the signer's own certificate a trusted one.
    const QByteArray vorher = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", ordner->filePath("rsa.crt").toUtf8());
    const KanalErgebnis vertraut = rufen("pruefen", KanalWert::Karte{{"cms", cms}, {"daten", daten}});
    // Put back before the next test, which would otherwise trust rsa.crt too. If the variable was
    // not set before, it is removed rather than set to nothing.
    if (vorher.isEmpty())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", vorher);
    EXPECT_TRUE(vertraut.wert().wahrheit("vertraut"));
}

// A CMS signature says RSA or ECDSA; a key of any other kind (RSA-PSS,
// Ed25519) must be refused before a signature is made, never signed and
// labelled as one of the two. The older encryption reaches the host's
// reader, the newer one ours; neither may report success.
TEST_F(SignierDienstTest, SchluesselAndererArtWerdenAbgelehnt) {
    const QString o = ordner->path();
    // From here the application's service talks to this fixture's messenger. The link is not the
    // fixture's own, so it is cut again at the end, before the messenger is destroyed.
    SignaturDienst::verbinden(&bote);
    const QByteArray daten = "zu signieren";
    for (const auto& [name, art, oid] :
         {std::tuple{QString("pss"), QStringList{"-newkey", "rsa-pss", "-pkeyopt", "rsa_keygen_bits:2048"},
                     QString("1.2.840.113549.1.1.10")},
          std::tuple{QString("ed"), QStringList{"-newkey", "ed25519"}, QString("1.3.101.112")}}) {
        SCOPED_TRACE(name.toStdString());
        ausfuehren("openssl",
                   QStringList{"req", "-x509"} + art +
                       QStringList{"-keyout", name + ".pem", "-out", name + ".crt", "-days", "3", "-noenc", "-subj",
                                   "/CN=" + name},
                   o);
        // Each key is packed twice, for example as ed_alt.p12 and ed.p12, and both go straight to
        // the host. Its refusal must depend on the kind of key and not on how the file is
        // encrypted.
        for (const bool alt : {true, false}) {
            const QString datei = name + (alt ? "_alt.p12" : ".p12");
            ausfuehren("openssl",
                       QStringList{"pkcs12", "-export"} + (alt ? QStringList{"-legacy"} : QStringList{}) +
                           QStringList{"-inkey", name + ".pem", "-in", name + ".crt", "-out", datei, "-passout",
                                       "pass:geheim"},
                       o);
            const QByteArray pfx = test::dateiLesen(ordner->filePath(datei));
            const KanalErgebnis e = rufen(
                "signieren", KanalWert::Karte{{"daten", daten}, {"pfx", pfx}, {"kennwort", "geheim"}, {"pades", true}});
            ASSERT_TRUE(e.istFehler()) << datei.toStdString();
            EXPECT_TRUE(e.fehlerWert().meldung.startsWith("Schlüsselart ")) << e.fehlerWert().meldung.toStdString();
        }
        // Our reader knows the key is of no kind it signs with and says
        // so in the user's language rather than handing the file on.
        EXPECT_EQ(test::fehlerVon(SignaturDienst::signieren(daten, {}, "geheim", false,
                                                            test::dateiLesen(ordner->filePath(name + ".p12")), {})),
                  "Zertifikatsdatei: " + sprache::tr("Schlüsselart {0} wird nicht unterstützt", {oid}));
    }
    SignaturDienst::verbinden(nullptr);
}

// A file asking for more key-derivation rounds than our reader runs is
// refused with its message; it is not handed to the host, whose reader
// would run every round the file asks for.
TEST_F(SignierDienstTest, ZuVieleRundenGehenNichtAnDenHost) {
    SignaturDienst::verbinden(&bote);
    const QString o = ordner->path();
    // One round above the limit is the smallest count that must be refused. Password and key are
    // good, so a host that received the file could sign with it, and the exact message expected
    // below would not appear.
    ausfuehren("openssl", {"pkcs12", "-export", "-inkey", "rsa.pem", "-in", "rsa.crt", "-out", "runden.p12", "-iter",
                           QString::number(Pfx::maxRunden + 1), "-passout", "pass:geheim"},
               o);
    const QByteArray pfx = test::dateiLesen(o + "/runden.p12");
    const QString erwartet =
        "Zertifikatsdatei: " + sprache::tr(QString::fromUtf16(Pfx::zuVieleRunden),
                                           {QString::number(Pfx::maxRunden + 1), QString::number(Pfx::maxRunden)});
    EXPECT_EQ(test::fehlerVon(SignaturDienst::signieren("daten", {}, "geheim", false, pfx, {})), erwartet);
    // Reading only the name also has to derive the key from the password, so the same limit must
    // hold there.
    EXPECT_EQ(test::fehlerVon(SignaturDienst::pfxName(pfx, "geheim")), erwartet);
    SignaturDienst::verbinden(nullptr);
}

TEST_F(SignierDienstTest, DerDienstDerAnwendungSigniertUeberDenKanalUndStempelt) {
    SignaturDienst::verbinden(&bote);
    const QList<ZertifikatEintrag> liste = test::warteAuf(SignaturDienst::zertifikate());
    QStringList namen;
    for (const ZertifikatEintrag& z : liste)
        namen << z.name;
    EXPECT_TRUE(namen.contains("Token RSA")) << namen.join(", ").toStdString();

    // A timestamp service on the loopback: `openssl ts -reply` with a
    // certificate made for timestamps alone.
    const QString o = ordner->path();
    // A timestamp signer needs the extended key usage timeStamping, critical and with no other
    // purpose beside it; openssl refuses to issue timestamps with a certificate that lacks it.
    ausfuehren("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-keyout", "tsa.key", "-out", "tsa.crt", "-days", "3",
                           "-noenc", "-subj", "/CN=TSA", "-addext", "extendedKeyUsage=critical,timeStamping"},
               o);
    QFile konf(o + "/tsa.cnf");
    konf.open(QIODevice::WriteOnly);
    // The paths are relative because openssl runs in this folder. Only SHA-256 is accepted as the
    // digest of a request.
    konf.write("[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = ./tsa_serial\nsigner_digest = sha256\n"
               "default_policy = 1.2.3.4.1\ndigests = sha256\ness_cert_id_alg = sha256\n");
    konf.close();
    // openssl reads the next serial number from this file and writes the following one back, so it
    // has to exist before the first request.
    QFile serie(o + "/tsa_serial");
    serie.open(QIODevice::WriteOnly);
    serie.write("01\n");
    serie.close();
    test::HttpAntwortgeber dienst;
    // Answers each request with a real timestamp over the digest it was sent; the query and reply
    // files are overwritten every time.
    dienst.antworten = [o](const QByteArray& anfrage) {
        QFile q(o + "/q.tsq");
        q.open(QIODevice::WriteOnly);
        q.write(anfrage);
        q.close();
        ausfuehren("openssl", {"ts", "-reply", "-config", "tsa.cnf", "-queryfile", "q.tsq", "-signer", "tsa.crt",
                               "-inkey", "tsa.key", "-out", "r.tsr"},
                   o);
        return std::pair{200, test::dateiLesen(o + "/r.tsr")};
    };

    const QByteArray daten = "Bytebereiche";
    // The service returns a future, and the dialog must be answered before waiting for it, as it
    // cannot finish without the PIN. The spaces around the address stand for careless input and
    // must not reach the request; the thumbprint is in upper case here, unlike in the calls above.
    QFuture<SignaturErgebnis> f = SignaturDienst::signieren(daten, fingerabdruck("ec").toUpper(), {}, true,
                                                            std::nullopt, "  " + dienst.adresse("/tsa") + " ");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(test::warteBis([&] {
        dialog = fenster.findChild<QDialog*>(QStringLiteral("pin_dialog"));
        return dialog && dialog->isVisible();
    }));
    pinGeben("1234")(dialog);
    const SignaturErgebnis e = test::warteAuf(f);
    EXPECT_EQ(e.name, "Token EC");
    const CmsErgebnis pruefung = cms::cmsPruefen(daten, e.cms);
    EXPECT_TRUE(pruefung.gueltig) << pruefung.fehler.toStdString();
    EXPECT_TRUE(pruefung.zeitstempel.has_value());
    // openssl must still accept the signature with the timestamp added to it.
    EXPECT_EQ(opensslPrueft(e.cms, daten), 0);

    // A file in the older encryption goes to the host; a wrong password of
    // a file our reader knows is told as such; a service that is not there
    // fails the whole signature.
    ausfuehren("openssl", {"pkcs12", "-export", "-legacy", "-inkey", "rsa.pem", "-in", "rsa.crt", "-out", "alt.p12",
                           "-passout", "pass:geheim"},
               o);
    // The same key without `-legacy`, in the newer encryption that our own reader opens, so the
    // cases below do not depend on the host.
    ausfuehren("openssl", {"pkcs12", "-export", "-inkey", "rsa.pem", "-in", "rsa.crt", "-out", "neu.p12", "-passout",
                           "pass:geheim"},
               o);
    const SignaturErgebnis alt =
        test::warteAuf(SignaturDienst::signieren(daten, {}, "geheim", false, test::dateiLesen(o + "/alt.p12"), {}));
    EXPECT_TRUE(cms::cmsPruefen(daten, alt.cms).gueltig);
    EXPECT_EQ(test::warteAuf(SignaturDienst::pfxName(test::dateiLesen(o + "/alt.p12"), "geheim")), "Token RSA");
    // The messages within are in the active language.
    EXPECT_EQ(test::fehlerVon(SignaturDienst::signieren(daten, {}, "falsch", false, test::dateiLesen(o + "/neu.p12"), {})),
              "Zertifikatsdatei: " + sprache::tr("Kennwort falsch"));
    // Listening once lets the system pick a free port; after the close nobody answers there, so
    // the connection is refused at once and no time limit has to run out.
    QTcpServer frei;
    ASSERT_TRUE(frei.listen(QHostAddress::LocalHost));
    const QString geschlossen = QStringLiteral("http://127.0.0.1:%1/").arg(frei.serverPort());
    frei.close();
    EXPECT_EQ(test::fehlerVon(SignaturDienst::signieren(daten, {}, "geheim", false, test::dateiLesen(o + "/neu.p12"), geschlossen)),
              "Zeitstempeldienst " + geschlossen + " nicht erreichbar (keine Verbindung?)");
    // HTTP reports success here, so the refusal can only be found in the body, whose status 2
    // appears in the message.
    dienst.antworten = [](const QByteArray&) { return std::pair{200, QByteArray::fromHex("30053003020102")}; };
    EXPECT_EQ(test::fehlerVon(SignaturDienst::signieren(daten, {}, "geheim", false, test::dateiLesen(o + "/neu.p12"),
                                                        dienst.adresse("/tsa"))),
              "Zeitstempel nicht erhalten: " + sprache::tr("Zeitstempeldienst lehnt ab (Status {0})", {2}));
    SignaturDienst::verbinden(nullptr);
}

// A PDF signed with the token's keys through the channel: the signing
// update's covered bytes go to the host, its CMS into the gap, and pdfsig
// finds the whole document signed and the signature valid.
TEST_F(SignierDienstTest, PdfMitTokenSchluesselSigniert) {
    for (const QString& name : {QStringLiteral("rsa"), QStringLiteral("ec")}) {
        SCOPED_TRACE(name.toStdString());
        signatur::SignaturAngaben angaben;
        angaben.name = "Token " + name.toUpper();
        angaben.rechteck = PdfRechteck{72, 72, 252, 112};
        // Must agree with the `pades` value of the call below, since the document and the CMS put
        // into it have to be of the same form.
        angaben.pades = true;
        // The same object gives out the bytes to sign and later takes the CMS. The signature
        // covers exactly this prepared document, so a second preparation could not take its place.
        const signatur::SignaturVorbereitung v =
            signatur::signaturVorbereiten(test::pdfMitSeiten({"Vertrag"}), angaben);
        const KanalErgebnis e = rufen("signieren",
                                      KanalWert::Karte{{"daten", v.zuSignieren()}, {"fingerabdruck", fingerabdruck(name)},
                                                       {"kennwort", ""}, {"pades", true}},
                                      pinGeben("1234"));
        ASSERT_TRUE(e.istErfolg()) << e.fehlerWert().meldung.toStdString();
        const QString pfad = ordner->filePath("signiert.pdf");
        QFile datei(pfad);
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        datei.write(v.einsetzen(e.wert().bytes("cms")));
        datei.close();
        // An outside reader judges the finished file: the first line it must print shows that
        // digest and key fit, the second that no part of the document was left outside the signed
        // ranges.
        const QString bericht = test::dateiProgrammAusgabe("pdfsig", {pfad});
        EXPECT_TRUE(bericht.contains("Signature is Valid")) << bericht.toStdString();
        EXPECT_TRUE(bericht.contains("Total document signed"));
    }
}

// A chain to a trusted certificate is not enough: its key must be meant
// for signatures.
TEST_F(SignierDienstTest, VertrautNurMitSchluesselZumSignieren) {
    const QString o = ordner->path();
    const QByteArray daten = "Bytebereiche";
    // The last value is the expected trust. Either digitalSignature or nonRepudiation alone is
    // enough, while a key meant only for encrypting other keys is not.
    for (const auto& [name, nutzung, vertraut] :
         {std::tuple{"signieren", "keyUsage=critical,digitalSignature", true},
          std::tuple{"nichtabstreitbar", "keyUsage=nonRepudiation", true},
          std::tuple{"verschluesseln", "keyUsage=critical,keyEncipherment", false}}) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        ausfuehren("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-keyout", n + ".key", "-out", n + ".crt",
                               "-days", "3", "-noenc", "-subj", "/CN=" + n, "-addext", QString::fromLatin1(nutzung)},
                   o);
        ausfuehren("openssl", {"pkcs12", "-export", "-inkey", n + ".key", "-in", n + ".crt", "-out", n + ".p12",
                               "-passout", "pass:pw"},
                   o);
        // Signed by our own code without asking about the usage, so that even the encryption key
        // yields a correct signature and only the host's check is left to judge it.
        const QByteArray cms = cms::cmsSignieren(daten, Pfx::lesen(test::dateiLesen(o + "/" + n + ".p12"), "pw"), true);
        const QByteArray vorher = qgetenv("SSL_CERT_FILE");
        // Each certificate in turn becomes a trusted one, so the chain is good in all three rounds
        // and the key usage alone makes the difference.
        qputenv("SSL_CERT_FILE", (o + "/" + n + ".crt").toUtf8());
        const KanalErgebnis e = rufen("pruefen", KanalWert::Karte{{"cms", cms}, {"daten", daten}});
        if (vorher.isEmpty())
            qunsetenv("SSL_CERT_FILE");
        else
            qputenv("SSL_CERT_FILE", vorher);
        ASSERT_TRUE(e.istErfolg());
        // Valid in every round, also with the encryption key: a wrong usage takes away the trust,
        // not the mathematical validity.
        EXPECT_TRUE(e.wert().wahrheit("gueltig"));
        EXPECT_EQ(e.wert().wahrheit("vertraut"), vertraut);
    }
}

// The host writes its fixed German texts, some with the system's reason
// after them; the user reads them in the chosen language, the reason as the
// system gave it.
TEST(SignaturDienstMeldungen, TexteDesHostsInDerGewaehltenSprache) {
    KanalBote bote;
    QString meldung;
    // Stands in for the host and answers every call with an error holding the current `meldung`.
    // It is captured by reference, so the loop below changes the reply without registering again.
    // No token is needed, which is why this is a plain TEST and runs even where the fixture skips.
    bote.setzeEmpfaenger(KanalBote::Seite::host, SignaturDienst::kanalName,
                         [&meldung](const QByteArray&, const KanalBote::Antwort& antwort) {
                             antwort(kanal_codec::ergebnisKodieren(
                                 KanalErgebnis::fehler({QStringLiteral("fehler"), meldung, {}})));
                         });
    SignaturDienst::verbinden(&bote);
    // The chosen language holds for the whole process, so it is reset at the end together with the
    // connection.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    struct Fall {
        QString vomHost;
        QString gezeigt;
    };
    // Covers a fixed text followed by a reason, with the expected English once written out and
    // once taken from the translation, then a fixed text alone, and last the general failure
    // message without a reason.
    for (const Fall& f : {
             Fall{"PFX-Datei nicht lesbar (Kennwort falsch?): mac verify failure",
                  "PFX file not readable (wrong password?): mac verify failure"},
             Fall{"Signieren fehlgeschlagen: invalid digest", sprache::tr("Signieren fehlgeschlagen: {0}", {"invalid digest"})},
             Fall{"Zertifikat nicht gefunden", sprache::tr("Zertifikat nicht gefunden")},
             Fall{"", sprache::tr("Signieren fehlgeschlagen")},
         }) {
        SCOPED_TRACE(f.vomHost.toStdString());
        meldung = f.vomHost;
        try {
            test::warteAuf(SignaturDienst::signieren("%PDF", QStringLiteral("AB"), {}, false, std::nullopt, {}));
            ADD_FAILURE() << "no error";
        } catch (const Fehler& e) {
            EXPECT_EQ(e.text(), f.gezeigt);
        }
    }
    // Proves that English is really active: if `tr` handed the German text back, the cases that
    // take their expectation from `tr` would pass without a translation.
    EXPECT_NE(sprache::tr("Zertifikat nicht gefunden"), QStringLiteral("Zertifikat nicht gefunden"));
    Sprache::setzeGewaehlt(std::nullopt);
    SignaturDienst::verbinden(nullptr);
}
