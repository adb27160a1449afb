// Self-signed digital IDs: the certificate's fields, its validity, and the
// whole file read back by us and by the openssl tool.
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "kern/fehler.h"
#include "data/signatur/krypto_oids.h"
#include "data/signatur/pkcs12.h"
#include "data/signatur/krypto_testhilfe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The half second and the odd minute are deliberate: certificate times carry no fractions, and the
// end of validity is cut to the full hour, so rounding mistakes become visible.
const QDateTime maerz2026(QDate(2026, 3, 13), QTime(9, 41, 27, 500), Qt::UTC);

// The TBSCertificate of the ID's certificate.
Der tbsVon(const X509& z) { return Der::lesen(z.roh()).kind(0); }

}  // namespace

TEST(DigitaleId, ZertifikatUndSchluesselPassenZusammen) {
    StartwertZufall zufall("id");
    // The fixed seed makes the generator's bytes repeatable, which the serial number check below
    // relies on. The blanks around the name have to be gone in the certificate.
    const QByteArray datei = digitale_id::_erstellen("  Erika Muster ", "", "", "Kennwort", maerz2026, zufall);
    const Pfx pfx = Pfx::lesen(datei, "Kennwort");
    const X509& z = pfx.zertifikat();
    EXPECT_TRUE(pfx.kette().isEmpty());
    // The file gives back a key of a general type, so the cast also checks that it is RSA. The
    // ASSERTs stop the test before a null pointer or a missing prime is used.
    const auto* rsa = dynamic_cast<const RsaSchluessel*>(&pfx.schluessel());
    ASSERT_NE(rsa, nullptr);
    ASSERT_TRUE(rsa->p() && rsa->q());
    EXPECT_EQ(rsa->p()->mal(*rsa->q()), rsa->n());
    EXPECT_EQ(rsa->n().bits(), 2048);
    EXPECT_EQ(z.modulus(), rsa->n());
    EXPECT_EQ(z.exponent(), GrosseZahl::ausZahl(65537));

    EXPECT_EQ(z.name(), "Erika Muster");
    EXPECT_EQ(z.aussteller().kodieren(), z.inhaber().kodieren());
    EXPECT_EQ(z.inhaber().anzahl(), 1);
    // The serial number is the generator's first 15 bytes plus one.
    StartwertZufall gleich("id");
    // A second generator with the same seed repeats the first draw. This holds as long as the
    // serial number is drawn before anything else from zufall. Adding one rules out zero: fifteen
    // zero octets give serial 1.
    EXPECT_EQ(z.seriennummer(), digitale_id::_zahlAus(gleich.ziehen(15)).plus(GrosseZahl::ausZahl(1)));
    const int serienLaenge = static_cast<int>(tbsVon(z).kind(1).inhalt().size());
    EXPECT_GE(serienLaenge, 1);
    // Fifteen octets can need a sixteenth, either a leading 00 when the top bit is set, or because
    // FF fifteen times plus one carries over.
    EXPECT_LE(serienLaenge, 16);

    // With the version field at index 0, the validity is child 4 and the extensions are child 7.
    // The end lies five years later with minutes and seconds cut: 09:41:27 becomes 09:00:00.
    const Der gueltigkeit = tbsVon(z).kind(4);
    EXPECT_EQ(gueltigkeit.kind(0).kodieren(), Der(0x17, "260313094127Z").kodieren());
    EXPECT_EQ(gueltigkeit.kind(1).kodieren(), Der(0x17, "310313090000Z").kodieren());
    // keyUsage (critical: digitalSignature, nonRepudiation), basicConstraints.
    EXPECT_EQ(tbsVon(z).kind(7).kodieren(),
              QByteArray::fromHex("A31D301B300E0603551D0F0101FF0404030206C030090603551D1304023000"));

    // The certificate carries a valid signature of its own key over its body.
    const Der zertifikat = Der::lesen(z.roh());
    // mid(1) drops the unused-bits octet of the BIT STRING. Opening the rest with the public key
    // gives the DigestInfo, which must equal one built here from the SHA-256 of the body. The
    // body's kodieren() returns the octets as read, so exactly the signed bytes are hashed.
    const auto block = z.oeffentlicherSchluessel()->rsaOeffnen(zertifikat.kind(2).inhalt().mid(1));
    ASSERT_TRUE(block);
    const QByteArray erwartet = Der::folge({Der::folge({Der::oid(oid::sha256), Der::nichts()}),
                                            Der::oktette(krypto::hash(HashArt::Sha256, zertifikat.kind(0).kodieren()))})
                                    .kodieren();
    EXPECT_EQ(*block, erwartet);
}

TEST(DigitaleId, OpensslLiestDateiUndPrueftDamitGemachteSignaturen) {
    QTemporaryDir ordner;
    // Umlauts and a blank in the password check that both programs turn the text into the same
    // key; a plain ASCII password would not show a difference in encoding.
    const QString kennwort = QString::fromUtf8("Grüße 1");
    const QByteArray datei =
        digitale_id::_erstellen("Erika Muster", "Velmor GmbH", "erika@example.org", kennwort, maerz2026);
    const QString pfad = ordner.filePath("id.p12");
    test::schreibenDatei(pfad, datei);
    // -nokeys writes the certificate without the private key. The resulting id.pem is used twice:
    // for the field check next and as the trust anchor for the signature further down.
    const test::Ausgabe pem = test::openssl({"pkcs12", "-in", pfad, "-passin", "pass:" + kennwort, "-nokeys",
                                             "-out", ordner.filePath("id.pem")},
                                            ordner.path());
    ASSERT_EQ(pem.code, 0) << pem.fehler.toStdString();
    const test::Ausgabe text = test::openssl({"x509", "-in", ordner.filePath("id.pem"), "-noout", "-subject", "-issuer",
                                              "-startdate", "-enddate", "-ext", "keyUsage,basicConstraints"},
                                             ordner.path());
    ASSERT_EQ(text.code, 0) << text.fehler.toStdString();
    EXPECT_TRUE(text.aus.contains("subject=CN = Erika Muster, O = Velmor GmbH, emailAddress = erika@example.org"))
        << text.aus.toStdString();
    EXPECT_TRUE(text.aus.contains("issuer=CN = Erika Muster, O = Velmor GmbH, emailAddress = erika@example.org"));
    EXPECT_TRUE(text.aus.contains("notBefore=Mar 13 09:41:27 2026 GMT"));
    EXPECT_TRUE(text.aus.contains("notAfter=Mar 13 09:00:00 2031 GMT"));
    EXPECT_TRUE(text.aus.contains("critical")) << "key usage is critical";
    EXPECT_TRUE(text.aus.contains("Digital Signature, Non Repudiation"));
    EXPECT_TRUE(text.aus.contains("CA:FALSE"));

    // A signature made with the new ID verifies with openssl, the ID's own
    // certificate as the trust anchor.
    const QByteArray daten("signierte Bytes");
    const QByteArray cms = cms::cmsSignieren(daten, Pfx::lesen(datei, kennwort), true);
    test::schreibenDatei(ordner.filePath("sig.der"), cms);
    test::schreibenDatei(ordner.filePath("daten.bin"), daten);
    // openssl gets the signed bytes through -content, apart from the signature, and -binary keeps
    // it from converting line ends, which would change the hash. The certificate is self-signed,
    // so it can be its own anchor.
    const test::Ausgabe pruefung = test::openssl(
        {"cms", "-verify", "-binary", "-inform", "DER", "-in", ordner.filePath("sig.der"), "-content",
         ordner.filePath("daten.bin"), "-CAfile", ordner.filePath("id.pem"), "-purpose", "any", "-out",
         ordner.filePath("raus.bin")},
        ordner.path());
    EXPECT_EQ(pruefung.code, 0) << pruefung.fehler.toStdString();
}

TEST(DigitaleId, NamenUndGueltigkeitsgrenzen) {
    StartwertZufall zufall("grenzen");
    // Returns the certificate by value, so it outlives the temporary Pfx it came from. The
    // generator is captured by reference and carries on between calls, so the certificates do not
    // repeat one another's random bytes.
    const auto zertifikat = [&](const QString& org, const QString& mail, const QDateTime& zeit) {
        return Pfx::lesen(digitale_id::_erstellen("N", org, mail, "", zeit, zufall), "").zertifikat();
    };
    // Blank organisation and e-mail are left out.
    EXPECT_EQ(zertifikat("   ", " ", maerz2026).inhaber().anzahl(), 1);
    const X509 voll = zertifikat("Firma", "a@b.de", maerz2026);
    const Der name = voll.inhaber();
    ASSERT_EQ(name.anzahl(), 3);
    // The path runs from the name to the SET, its SEQUENCE, and then the identifier at 0 or the
    // value at 1. The order is fixed: common name, organisation, e-mail.
    EXPECT_EQ(name.kind(1).kind(0).kind(0).alsOid(), oid::organisation);
    EXPECT_EQ(name.kind(2).kind(0).kind(0).alsOid(), oid::emailAdresse);
    EXPECT_EQ(name.kind(2).kind(0).kind(1).tag(), 22) << "IA5String";

    // 29 February rolls over to 1 March in a year without it.
    const X509 schalttag = zertifikat("", "", QDateTime(QDate(2028, 2, 29), QTime(15, 30), Qt::UTC));
    EXPECT_EQ(schalttag.gueltigBis(), QDateTime(QDate(2033, 3, 1), QTime(15, 0), Qt::UTC));
    // From 2050 on the end is a GeneralizedTime; the start stays UTCTime.
    const X509 spaet = zertifikat("", "", QDateTime(QDate(2046, 7, 1), QTime(8, 0), Qt::UTC));
    const Der gueltigkeit = tbsVon(spaet).kind(4);
    EXPECT_EQ(gueltigkeit.kind(0).tag(), 0x17);
    EXPECT_EQ(gueltigkeit.kind(1).tag(), 0x18);
    EXPECT_EQ(gueltigkeit.kind(1).inhalt(), "20510701080000Z");

    const test::DeutscheSprache deutsch;
    try {
        // An IA5String holds ASCII characters, so an umlaut has to be reported and not replaced,
        // or the certificate would carry a different address.
        digitale_id::_erstellen("N", "", QString::fromUtf8("jörg@example.org"), "", maerz2026, zufall);
        FAIL();
    } catch (const FormatFehler& f) {
        EXPECT_EQ(f.meldung(), "Die E-Mail-Adresse darf nur ASCII-Zeichen enthalten");
    }
}

TEST(DigitaleId, ErstellungImHintergrund) {
    // The argument order differs from _erstellen: here the e-mail address comes first, then the
    // password, then the name.
    QFuture<QByteArray> zukunft = digitale_id::digitaleIdErstellen("", "pw", "Hintergrund", "");
    zukunft.waitForFinished();
    const Pfx pfx = Pfx::lesen(zukunft.result(), "pw");
    EXPECT_EQ(pfx.zertifikat().name(), "Hintergrund");
    ASSERT_TRUE(pfx.zertifikat().gueltigAb());
    // The start is taken from the clock when the ID is made. A minute either way allows for slow
    // key generation.
    EXPECT_LT(std::abs(pfx.zertifikat().gueltigAb()->secsTo(QDateTime::currentDateTimeUtc())), 60);

    // A failure reaches the caller as the original error.
    const test::DeutscheSprache deutsch;
    QFuture<QByteArray> fehler = digitale_id::digitaleIdErstellen(QString::fromUtf8("ü@x.de"), "pw", "N", "");
    try {
        // Waiting rethrows the stored exception in the calling thread, so it has to stand inside
        // the try. The catch clause checks that the type survived the change of threads, not just
        // the text.
        fehler.waitForFinished();
        FAIL();
    } catch (const FormatFehler& f) {
        EXPECT_EQ(f.meldung(), "Die E-Mail-Adresse darf nur ASCII-Zeichen enthalten");
    }
}
