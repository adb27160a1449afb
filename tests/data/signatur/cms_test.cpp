// Detached CMS signatures: ours verify with `openssl cms -verify`, those of
// `openssl cms -sign` pass our check, and every kind of damage is named.
// Timestamp tokens from `openssl ts` count only when their own signature
// holds.
#include "data/signatur/cms.h"
#include "kern/fehler.h"
#include "data/signatur/krypto_oids.h"
#include "data/signatur/krypto_testhilfe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The signed content that the tests share: 24 + 3000 + 15 = 3039 bytes. Each test gets a CMS over
// it, from our code or from the openssl tool, may then rebuild parts of the DER tree or append a
// token, and hands document and CMS to cmsPruefen. The CMS does not contain these bytes, so both
// checkers must be given them separately. The long filler in the middle leaves room to change a
// byte without touching either text.
const QByteArray dokument = QByteArray("%PDF-1.7 erster Bereich ") + QByteArray(3000, '\x07') + "zweiter Bereich";

// gtest builds a new fixture for each test, so files written to `ordner` do not pass from one test
// to the next, while `bund` is only a reference to keys held elsewhere. Within one test the
// helpers reuse fixed names such as sig.der, daten.bin and p.p12, so results are read into memory
// before the next call.
struct CmsTest : ::testing::Test {
    const test::Schluesselbund& bund = test::schluesselbund();
    QTemporaryDir ordner;
    // Held as a member so that it lasts for the whole test: the expected error texts below are
    // German and are compared word for word.
    test::DeutscheSprache deutsch;

    // Returns the path so that a call can stand inside an argument list; the file is written while
    // the arguments are evaluated, before openssl starts.
    QString datei(const QString& name, const QByteArray& inhalt) {
        const QString pfad = ordner.filePath(name);
        test::schreibenDatei(pfad, inhalt);
        return pfad;
    }

    // The PKCS#12 of NAME.key/NAME.crt (with more certificates) read by us.
    Pfx pfx(const QString& name, const QStringList& weitere = {}) {
        // The export password has to match the one given to Pfx::lesen below.
        QStringList argumente{"pkcs12", "-export", "-inkey", bund.pfad(name + ".key"), "-in", bund.pfad(name + ".crt"),
                              "-out", ordner.filePath("p.p12"), "-passout", "pass:pw"};
        for (const QString& w : weitere)
            argumente << "-certfile" << bund.pfad(w + ".crt");
        // EXPECT rather than ASSERT here and in the other helpers that return a value, because
        // ASSERT needs a function returning void. After a failure the helper runs on, so later
        // errors may only follow from this one.
        EXPECT_EQ(test::openssl(argumente, ordner.path()).code, 0);
        return Pfx::lesen(test::lesenDatei(ordner.filePath("p.p12")), "pw");
    }

    // `vertrauen` is the name of a certificate in the bundle, without its ending; a certificate
    // from elsewhere needs its own openssl call.
    test::Ausgabe opensslPruefen(const QByteArray& cms, const QByteArray& daten, const QString& vertrauen,
                                 const QStringList& weitere = {}) {
        // -content supplies the detached document, -binary keeps openssl from converting line
        // endings in it, and -purpose any stops it from refusing test certificates that are not
        // meant for e-mail.
        return test::openssl(QStringList{"cms", "-verify", "-binary", "-inform", "DER", "-in", datei("sig.der", cms),
                                         "-content", datei("daten.bin", daten), "-CAfile", bund.pfad(vertrauen + ".crt"),
                                         "-purpose", "any", "-out", ordner.filePath("raus.bin")} +
                                 weitere,
                             ordner.path());
    }

    // Without -nodetach, openssl leaves the document out of the CMS, which gives the same detached
    // form as our own signatures.
    QByteArray opensslSignieren(const QString& name, const QByteArray& daten, const QStringList& weitere = {}) {
        const test::Ausgabe a = test::openssl(
            QStringList{"cms", "-sign", "-binary", "-in", datei("daten.bin", daten), "-signer", bund.pfad(name + ".crt"),
                        "-inkey", bund.pfad(name + ".key"), "-outform", "DER", "-out", ordner.filePath("sig.der")} +
                weitere,
            ordner.path());
        EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
        return test::lesenDatei(ordner.filePath("sig.der"));
    }

    // An RFC 3161 token of the test authority over the SHA-256 of `daten`.
    QByteArray zeitstempelToken(const QByteArray& daten) {
        // The query carries only the hash, never the data. -cert asks the authority to put its
        // certificate into the token, so that the token's signature can be checked from the token
        // alone.
        const QString hash = QString::fromLatin1(krypto::hash(HashArt::Sha256, daten).toHex());
        EXPECT_EQ(test::openssl({"ts", "-query", "-digest", hash, "-sha256", "-cert", "-out", ordner.filePath("q.tsq")},
                                ordner.path())
                      .code,
                  0);
        // -token_out writes the bare token instead of the whole response; that is the CMS
        // structure which mitZeitstempel puts into an attribute.
        const test::Ausgabe a = test::openssl({"ts", "-reply", "-config", bund.pfad("tsa.cnf"), "-queryfile",
                                               ordner.filePath("q.tsq"), "-signer", bund.pfad("tsa.crt"), "-inkey",
                                               bund.pfad("tsa.key"), "-token_out", "-out", ordner.filePath("t.der")},
                                              bund.ordner);
        EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
        return test::lesenDatei(ordner.filePath("t.der"));
    }
};

// The CMS with `token` appended as an unsigned attribute of its signer, every
// other part byte for byte as before.
QByteArray mitZeitstempel(const QByteArray& cms, const QByteArray& token) {
    // Walks ContentInfo, [0], SignedData, the set of signers (its last child) and the first
    // SignerInfo. The handles share their nodes with the tree, which is why an append to the local
    // signerInfo shows up when `wurzel` is encoded.
    const Der wurzel = Der::lesen(cms);
    Der wrapper = wurzel.kind(1);
    Der signedData = wrapper.kind(0);
    Der signer = signedData.kind(signedData.anzahl() - 1);
    Der signerInfo = signer.kind(0);
    // Each call adds a [1] field of its own after the existing children, so calling this twice
    // leaves both tokens in the SignerInfo, in the order of the calls.
    signerInfo.anhaengen(Der::kontext(1, {cms::_attribut(oid::zeitstempelToken, Der::lesen(token))}));
    // Every element around the SignerInfo grows with it and is told so, from the signer set
    // outwards to the root.
    for (Der d : {signer, signedData, wrapper, wurzel})
        d.geaendert();
    return wurzel.kodieren();
}

// The CMS with the SignedData's children replaced by `aendern`'s result.
QByteArray signedDataUmbauen(const QByteArray& cms, const std::function<QList<Der>(QList<Der>)>& aendern) {
    // The callback gets the children by value and returns the new list; the structures around it
    // are built anew, so their lengths fit whatever it returns. In our signatures index 2 is the
    // encapsulated content, index 3 the certificates and the last child the set of signers.
    const Der wurzel = Der::lesen(cms);
    return Der::folge({wurzel.kind(0), Der::kontext(0, {Der::folge(aendern(cms::_signedData(wurzel).kinder()))})})
        .kodieren();
}

// The same with the first SignerInfo's children replaced.
QByteArray signerInfoUmbauen(const QByteArray& cms, const std::function<QList<Der>(QList<Der>)>& aendern) {
    // The set is rebuilt with this one SignerInfo only. With signed attributes present, its
    // children are 0 version, 1 signer identifier, 2 digest algorithm, 3 signed attributes, 4
    // signature algorithm and 5 signature value; the callbacks below rely on these positions.
    return signedDataUmbauen(cms, [&](QList<Der> kinder) {
        kinder.last() = Der::menge({Der::folge(aendern(kinder.last().kind(0).kinder()))});
        return kinder;
    });
}

}  // namespace

TEST_F(CmsTest, UnsereSignaturenBestehenOpensslUndUnsererPruefung) {
    // `kette` names the certificates packed in besides the signer's, `vertrauen` the one that
    // openssl is told to trust, and `signer` the name that our check must report.
    struct Fall {
        QString name;
        QStringList kette;
        QString vertrauen;
        QString signer;
    };
    // "rsa" and "ec" are their own trust anchors; "ee" is trusted through "ca".
    const QList<Fall> faelle{
        {"rsa", {}, "rsa", "Erika Mustermann"},
        {"ec", {}, "ec", "EC Test"},
        {"ee", {"ca"}, "ca", "Max Muster"},
    };
    for (const Fall& f : faelle) {
        const Pfx p = pfx(f.name, f.kette);
        for (bool pades : {false, true}) {
            SCOPED_TRACE((f.name + (pades ? " PAdES" : "")).toStdString());
            const QByteArray cms = cms::cmsSignieren(dokument, p, pades);
            // With -cades openssl also demands and checks the attribute that binds the signer's
            // certificate, so the PAdES form is tested beyond the plain signature.
            const test::Ausgabe a =
                opensslPruefen(cms, dokument, f.vertrauen, pades ? QStringList{"-cades"} : QStringList{});
            EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
            EXPECT_TRUE(a.fehler.contains("Verification successful"));
            const CmsErgebnis e = cms::cmsPruefen(dokument, cms);
            EXPECT_TRUE(e.gueltig) << e.fehler.toStdString();
            EXPECT_EQ(e.fehler, "");
            EXPECT_EQ(e.name, f.signer);
            EXPECT_EQ(e.pades, pades);

            // A changed signed byte fails both checks.
            QByteArray verfaelscht = dokument;
            // Index 1500 lies in the filler, where 0x07 becomes 0x06. The length stays the same,
            // so only the hash can reveal the change.
            verfaelscht[1500] = static_cast<char>(verfaelscht[1500] ^ 0x01);
            EXPECT_NE(opensslPruefen(cms, verfaelscht, f.vertrauen).code, 0);
            // The signature over the attributes still holds here; what no longer fits is the
            // digest stored in them, hence this message and not the one about the certificate.
            const CmsErgebnis v = cms::cmsPruefen(verfaelscht, cms);
            EXPECT_FALSE(v.gueltig);
            EXPECT_EQ(v.fehler, "Dokument nach dem Signieren verändert");
            EXPECT_EQ(v.name, f.signer) << "the signer is still named";
        }
    }
}

TEST_F(CmsTest, SignaturenDesOpensslWerkzeugsBestehenUnserePruefung) {
    struct Fall {
        QString name;
        QStringList optionen;
        bool pades;
    };
    // Only the -cades rows expect `pades`. The PSS rows vary salt length and MGF1 hash
    // independently of the message digest, so a check that assumed the usual values instead of
    // reading the parameters would fail on them.
    const QList<Fall> faelle{
        {"rsa", {}, false},
        {"rsa", {"-md", "sha1"}, false},
        {"rsa", {"-md", "sha384"}, false},
        {"rsa", {"-md", "sha512"}, false},
        {"rsa", {"-cades"}, true},
        {"ec", {}, false},
        {"ec", {"-md", "sha512"}, false},
        {"ee", {"-certfile", bund.pfad("ca.crt")}, false},
        {"rsa", {"-keyopt", "rsa_padding_mode:pss"}, false},
        {"rsa", {"-keyopt", "rsa_padding_mode:pss", "-keyopt", "rsa_pss_saltlen:20", "-md", "sha384"}, false},
        {"rsa", {"-keyopt", "rsa_padding_mode:pss", "-keyopt", "rsa_mgf1_md:sha512", "-cades"}, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE((f.name + " " + f.optionen.join(' ')).toStdString());
        const QByteArray cms = opensslSignieren(f.name, dokument, f.optionen);
        const CmsErgebnis e = cms::cmsPruefen(dokument, cms);
        EXPECT_TRUE(e.gueltig) << e.fehler.toStdString();
        EXPECT_EQ(e.pades, f.pades);
        EXPECT_FALSE(e.name.isEmpty());
        QByteArray verfaelscht = dokument;
        // Appends a byte, whereas the test above alters one in place, so growth of the document is
        // covered too.
        verfaelscht.append('!');
        EXPECT_EQ(cms::cmsPruefen(verfaelscht, cms).fehler, "Dokument nach dem Signieren verändert");
    }
    // Without signed attributes the value covers the document itself.
    for (const auto& [name, optionen] : {std::pair{QString("rsa"), QStringList{}}, std::pair{QString("ec"), QStringList{}},
                                         std::pair{QString("rsa"), QStringList{"-keyopt", "rsa_padding_mode:pss"}}}) {
        // With -noattr there is no stored digest to compare. A changed document therefore shows up
        // only as a signature value that does not fit, which is why the expected text differs from
        // the one above.
        const QByteArray ohne = opensslSignieren(name, dokument, QStringList{"-noattr"} + optionen);
        const CmsErgebnis e = cms::cmsPruefen(dokument, ohne);
        EXPECT_TRUE(e.gueltig) << e.fehler.toStdString();
        EXPECT_FALSE(e.pades);
        EXPECT_EQ(cms::cmsPruefen(dokument + "!", ohne).fehler, "Signatur passt nicht zum Zertifikat");
    }
}

TEST_F(CmsTest, AufbauDerSignatur) {
    const Pfx rsa = pfx("rsa");
    // Whole seconds in UTC, because the encoded signing time has no finer resolution and is
    // compared for equality below.
    const QDateTime zeit(QDate(2026, 3, 13), QTime(9, 41, 27), Qt::UTC);
    for (bool pades : {false, true}) {
        const Der wurzel = Der::lesen(cms::cmsSignieren(dokument, rsa, pades, zeit));
        EXPECT_EQ(wurzel.kind(0).alsOid(), oid::signierteDaten);
        const Der signerInfo = cms::_signerInfo(wurzel);
        const Der attribute = signerInfo.kind(3);
        // ASSERT, since the indexing below makes sense only if child 3 really is the [0] field of
        // signed attributes.
        ASSERT_EQ(attribute.tag(), 0xA0);
        QStringList reihenfolge;
        for (const Der& a : attribute.kinder())
            reihenfolge << a.kind(0).alsOid();
        if (pades) {
            // The PAdES form carries no signing time among its attributes, although `zeit` is
            // passed in both rounds.
            EXPECT_EQ(reihenfolge, (QStringList{oid::inhaltsTyp, oid::nachrichtenDigest, oid::signingCertificateV2}));
        } else {
            // DER sorts the elements of a set by their encoding, so a shorter attribute comes
            // first: the signing time with 28 content bytes stands before the SHA-256 digest with
            // 47, although its OID is the higher one.
            EXPECT_EQ(reihenfolge, (QStringList{oid::inhaltsTyp, oid::signierZeit, oid::nachrichtenDigest}));
            EXPECT_EQ(attribute.kind(1).kind(1).kind(0).alsZeit(), zeit);
        }
        EXPECT_EQ(attribute.kind(0).kodieren(),
                  QByteArray::fromHex("301806092A864886F70D010903310B06092A864886F70D010701"));
        // Whole encodings are compared, so the presence or absence of algorithm parameters counts
        // as well as the OID.
        EXPECT_EQ(signerInfo.kind(4).kodieren(), QByteArray::fromHex("300D06092A864886F70D0101010500"));
        EXPECT_EQ(signerInfo.kind(2).kodieren(), QByteArray::fromHex("300B0609608648016503040201"));
        // A 2048-bit RSA key gives a value of 2048 / 8 = 256 bytes.
        EXPECT_EQ(cms::signaturWert(wurzel.kodieren()).size(), 256);
        EXPECT_EQ(cms::signaturWert(wurzel.kodieren()), signerInfo.kind(5).inhalt());
    }

    // Four certificates for a chain of three, the signer first.
    const Pfx vier(rsa.schluesselGeteilt(), rsa.zertifikat(),
                   {X509(bund.der("ca.crt")), X509(bund.der("ec.crt")), X509(bund.der("ee.crt"))});
    // The certificates are not filtered down to the signer's chain: ec.crt, which is no part of
    // it, must be counted as well.
    const Der zertifikate = cms::_signedData(Der::lesen(cms::cmsSignieren(dokument, vier, false))).kind(3);
    ASSERT_EQ(zertifikate.tag(), 0xA0);
    ASSERT_EQ(zertifikate.anzahl(), 4);
    EXPECT_EQ(zertifikate.kind(0).kodieren(), rsa.zertifikat().roh());
    EXPECT_EQ(zertifikate.kind(3).kodieren(), bund.der("ee.crt"));

    // ECDSA: r and s as INTEGERs, the same value for the same input.
    const Pfx ec = pfx("ec");
    const QByteArray wert = cms::signaturWert(cms::cmsSignieren(dokument, ec, false, zeit));
    const Der rs = Der::lesen(wert);
    ASSERT_EQ(rs.anzahl(), 2);
    // DER integers are signed: a 256-bit value takes 32 bytes, plus a leading zero byte when its
    // top bit is set. Small values are shorter, hence an upper limit and not an exact size.
    EXPECT_LE(rs.kind(0).inhalt().size(), 33);
    EXPECT_LE(rs.kind(1).inhalt().size(), 33);
    // ECDSA commonly draws a random number for each signature; equal values show that none enters
    // here. The fixed `zeit` is needed for this, because the signing time is part of what is
    // signed.
    EXPECT_EQ(cms::signaturWert(cms::cmsSignieren(dokument, ec, false, zeit)), wert);
    EXPECT_EQ(cms::_signerInfo(Der::lesen(cms::cmsSignieren(dokument, ec, false, zeit))).kind(4).kodieren(),
              QByteArray::fromHex("300A06082A8648CE3D040302"));
}

TEST_F(CmsTest, PruefungBenenntJedenSchaden) {
    const Pfx rsa = pfx("rsa");
    const QByteArray cms = cms::cmsSignieren(dokument, rsa, false);
    // Fixes the document, so that each case below differs only in its CMS.
    auto pruefen = [&](const QByteArray& c) { return cms::cmsPruefen(dokument, c); };

    // Drops the certificates field. The set of signers is still the last child, so the SignerInfo
    // can be found, but there is nobody to name.
    const CmsErgebnis ohneZertifikate = pruefen(signedDataUmbauen(cms, [](QList<Der> k) {
        k.removeAt(3);
        return k;
    }));
    EXPECT_EQ(ohneZertifikate.fehler, "Kein Zertifikat");
    EXPECT_EQ(ohneZertifikate.name, "");
    EXPECT_FALSE(ohneZertifikate.gueltig);

    // The signer's certificate is found by its serial number wherever it
    // stands; without a match the first one is taken.
    const QByteArray hintenAn = signedDataUmbauen(cms, [&](QList<Der> k) {
        // The signer's certificate now stands last of three, so simply taking the first one would
        // fail.
        k[3] = Der(0xA0, QList<Der>{Der::lesen(bund.der("ca.crt")), Der::lesen(bund.der("ec.crt")),
                                    Der::lesen(rsa.zertifikat().roh())});
        return k;
    });
    EXPECT_TRUE(pruefen(hintenAn).gueltig);
    // Only the CA certificate is left and its serial number does not match. It is taken as the
    // fallback: its name is reported, and its key does not fit the value.
    const CmsErgebnis fremd = pruefen(signedDataUmbauen(cms, [&](QList<Der> k) {
        k[3] = Der(0xA0, QList<Der>{Der::lesen(bund.der("ca.crt"))});
        return k;
    }));
    EXPECT_EQ(fremd.name, "Test CA");
    EXPECT_EQ(fremd.fehler, "Signatur passt nicht zum Zertifikat");

    const CmsErgebnis md5 = pruefen(signerInfoUmbauen(cms, [](QList<Der> k) {
        // The message must contain the OID itself, so that an unsupported digest can be identified
        // from the text.
        k[2] = cms::_alg("1.2.840.113549.2.5", true);
        return k;
    }));
    EXPECT_EQ(md5.fehler, "Prüfsummenverfahren 1.2.840.113549.2.5 unbekannt");

    const CmsErgebnis ohneDigest = pruefen(signerInfoUmbauen(cms, [](QList<Der> k) {
        QList<Der> attribute = k[3].kinder();
        // Removing the attribute also changes the signed bytes, so the signature value no longer
        // fits either. The expected text fixes that the digest verdict is the one reported, and
        // that a missing digest counts as a mismatch.
        attribute.removeIf([](const Der& a) { return a.kind(0).alsOid() == oid::nachrichtenDigest; });
        k[3] = Der(0xA0, attribute);
        return k;
    }));
    EXPECT_EQ(ohneDigest.fehler, "Dokument nach dem Signieren verändert");
    EXPECT_EQ(ohneDigest.name, "Erika Mustermann");

    const CmsErgebnis ohneWert = pruefen(signerInfoUmbauen(cms, [](QList<Der> k) {
        // The last child of the SignerInfo is the signature value; five of the six fields remain.
        k.removeLast();
        return k;
    }));
    EXPECT_EQ(ohneWert.fehler, "Signatur nicht lesbar");

    // Three kinds of unreadable input: a complete DER element that is no CMS, a CMS lacking its
    // last byte, and no bytes at all. The last two report the DER reader's own message.
    EXPECT_EQ(pruefen(QByteArray::fromHex("0401FF")).fehler, "Signatur nicht lesbar");
    EXPECT_EQ(pruefen(cms.left(cms.size() - 1)).fehler, "DER abgeschnitten");
    EXPECT_EQ(pruefen(QByteArray()).fehler, "DER zu kurz");

    // A signer certificate with a key that is neither RSA nor EC.
    const test::Ausgabe ed = test::openssl({"req", "-x509", "-newkey", "ed25519", "-keyout", ordner.filePath("ed.key"),
                                            "-out", ordner.filePath("ed.crt"), "-outform", "DER", "-noenc", "-subj",
                                            "/CN=Ed"},
                                           ordner.path());
    ASSERT_EQ(ed.code, 0) << ed.fehler.toStdString();
    // The SignerInfo still names the RSA scheme while the key is Ed25519. The message quotes the
    // scheme from the SignerInfo, not the type of the key.
    const CmsErgebnis e = pruefen(signedDataUmbauen(cms, [&](QList<Der> k) {
        k[3] = Der(0xA0, QList<Der>{Der::lesen(test::lesenDatei(ordner.filePath("ed.crt")))});
        return k;
    }));
    EXPECT_EQ(e.fehler, "Signaturverfahren 1.2.840.113549.1.1.1 wird nicht geprüft");
    EXPECT_EQ(e.name, "Ed");
}

TEST_F(CmsTest, RsaPssVerfahrenUndUngepruefteVerfahren) {
    const QByteArray pss = opensslSignieren("rsa", dokument, {"-keyopt", "rsa_padding_mode:pss"});
    const Der algorithmus = cms::_signerInfo(Der::lesen(pss)).kind(4);
    // Makes sure that openssl really produced PSS; otherwise the two altered cases below would
    // exercise another scheme.
    ASSERT_EQ(algorithmus.kind(0).alsOid(), "1.2.840.113549.1.1.10");
    EXPECT_TRUE(cms::cmsPruefen(dokument, pss).gueltig);

    // A changed signature value, or parameters that do not fit it, fail.
    const QByteArray falscherWert = signerInfoUmbauen(pss, [](QList<Der> k) {
        QByteArray wert = k.last().inhalt();
        // Flips one bit and keeps the length, so the value is rejected by the arithmetic and not
        // for its size.
        wert[10] = char(wert[10] ^ 0x40);
        k.last() = Der::oktette(wert);
        return k;
    });
    EXPECT_EQ(cms::cmsPruefen(dokument, falscherWert).fehler, "Signatur passt nicht zum Zertifikat");
    const QByteArray andereParameter = signerInfoUmbauen(pss, [](QList<Der> k) {
        // A parameter set that is consistent in itself, with SHA-512 as hash ([0]) and in MGF1
        // ([1]) and a salt of 64 bytes ([2]), the length of a SHA-512 digest. The value was made
        // with other parameters, so reading these must make it fail.
        const Der sha512 = cms::_alg(oid::sha512);
        k[4] = Der::folge({Der::oid("1.2.840.113549.1.1.10"),
                           Der::folge({Der::kontext(0, {sha512}),
                                       Der::kontext(1, {Der::folge({Der::oid("1.2.840.113549.1.1.8"), sha512})}),
                                       Der::kontext(2, {Der::zahl(64)})})});
        return k;
    });
    EXPECT_EQ(cms::cmsPruefen(dokument, andereParameter).fehler, "Signatur passt nicht zum Zertifikat");

    // A scheme that is not checked is said to be so: never a forgery, never valid.
    const QByteArray rsa = opensslSignieren("rsa", dokument);
    for (const char* verfahren : {"1.2.840.10040.4.3", "1.3.101.112"}) {
        const CmsErgebnis e = cms::cmsPruefen(dokument, signerInfoUmbauen(rsa, [&](QList<Der> k) {
                                                  // The algorithm field lies outside the signed
                                                  // attributes. Document, digest and certificate still
                                                  // fit, which leaves the unknown scheme as the only
                                                  // reason to refuse.
                                                  k[4] = cms::_alg(verfahren);
                                                  return k;
                                              }));
        EXPECT_FALSE(e.gueltig);
        EXPECT_EQ(e.fehler, QString("Signaturverfahren %1 wird nicht geprüft").arg(verfahren));
        EXPECT_EQ(e.name, "Erika Mustermann");
    }
}

TEST_F(CmsTest, VeraendertesZertifikatMitGleichemSchluesselIstUngueltig) {
    // A certificate made around the signer's key under another name: with
    // the PAdES attribute the signed hash of the certificate gives it away.
    const test::Ausgabe a = test::openssl({"req", "-x509", "-new", "-key", bund.pfad("rsa.key"), "-subj",
                                           "/CN=Mallory Mustermann", "-days", "30", "-outform", "DER", "-out",
                                           ordner.filePath("mallory.der")},
                                          ordner.path());
    ASSERT_EQ(a.code, 0) << a.fehler.toStdString();
    const QByteArray mallory = test::lesenDatei(ordner.filePath("mallory.der"));
    const QByteArray echt = opensslSignieren("rsa", dokument, {"-cades"});
    ASSERT_TRUE(cms::cmsPruefen(dokument, echt).gueltig);
    // The certificates field is found by its tag here, not by its index.
    const QByteArray getauscht = signedDataUmbauen(echt, [&](QList<Der> k) {
        for (Der& feld : k)
            if (feld.tag() == 0xA0)
                feld = Der(0xA0, QList<Der>{Der::lesen(mallory)});
        return k;
    });
    const CmsErgebnis e = cms::cmsPruefen(dokument, getauscht);
    EXPECT_FALSE(e.gueltig);
    // The key is the same, so the signature value alone would still verify; only the certificate
    // hash in the signed attributes tells the two apart.
    EXPECT_EQ(e.fehler, "Zertifikat weicht vom signierten Zertifikat ab");
    EXPECT_EQ(e.name, "Mallory Mustermann");
    EXPECT_TRUE(e.pades);
    // openssl refuses it as well, while it takes the genuine one.
    const QString malloryPem = ordner.filePath("mallory.crt");
    // Converted to PEM, the form in which -CAfile is read below.
    ASSERT_EQ(test::openssl({"x509", "-inform", "DER", "-in", ordner.filePath("mallory.der"), "-out", malloryPem},
                            ordner.path())
                  .code,
              0);
    // The control case: the same options accept the untouched signature, so the refusal below
    // comes from the exchange.
    EXPECT_EQ(opensslPruefen(echt, dokument, "rsa", {"-cades"}).code, 0);
    // The exchanged certificate is itself given as trust anchor, so missing trust cannot be what
    // makes openssl refuse. opensslPruefen does not serve here, as it looks for the anchor in the
    // key bundle.
    EXPECT_NE(test::openssl({"cms", "-verify", "-cades", "-binary", "-inform", "DER", "-in", datei("sig.der", getauscht),
                             "-content", datei("daten.bin", dokument), "-CAfile", malloryPem, "-purpose", "any",
                             "-out", ordner.filePath("raus.bin")},
                            ordner.path())
                  .code,
              0);

    // Our own PAdES signatures carry the attribute that openssl checks.
    const QByteArray unsere = cms::cmsSignieren(dokument, pfx("rsa"), true);
    const QByteArray unsereGetauscht = signedDataUmbauen(unsere, [&](QList<Der> k) {
        k[3] = Der(0xA0, QList<Der>{Der::lesen(mallory)});
        return k;
    });
    EXPECT_EQ(cms::cmsPruefen(dokument, unsereGetauscht).fehler, "Zertifikat weicht vom signierten Zertifikat ab");
}

TEST_F(CmsTest, DigestInfoMitUndOhneNullParameter) {
    // openssl signs the attribute set with a DigestInfo that has no NULL
    // parameters; the value replaces ours in the same CMS.
    const Pfx rsa = pfx("rsa");
    const QByteArray cms = cms::cmsSignieren(dokument, rsa, true);
    // The attributes are stored under the tag [0] but signed as a SET, so the signed bytes are the
    // same content under the tag 0x31.
    const QByteArray signiert = Der(0x31, cms::_signerInfo(Der::lesen(cms)).kind(3).inhalt()).kodieren();
    for (const bool mitNull : {true, false}) {
        const QByteArray kennung = QByteArray::fromHex("0609608648016503040201") +
                                   (mitNull ? QByteArray::fromHex("0500") : QByteArray());
        const QByteArray digestInfo =
            Der::folge({Der(0x30, kennung), Der::oktette(krypto::hash(HashArt::Sha256, signiert))}).kodieren();
        // Without a digest option pkeyutl pads the input and signs it as it is, so the DigestInfo
        // built above enters the signature unchanged, with or without NULL.
        const test::Ausgabe a = test::openssl({"pkeyutl", "-sign", "-inkey", bund.pfad("rsa.key"), "-in",
                                               datei("di.bin", digestInfo), "-out", ordner.filePath("s.bin")},
                                              ordner.path());
        ASSERT_EQ(a.code, 0) << a.fehler.toStdString();
        const QByteArray wert = test::lesenDatei(ordner.filePath("s.bin"));
        QByteArray ersetzt = cms;
        // Both values come from the same RSA key and are equally long, so all DER lengths around
        // the replaced bytes stay correct.
        ersetzt.replace(cms::signaturWert(cms), wert);
        EXPECT_TRUE(cms::cmsPruefen(dokument, ersetzt).gueltig) << (mitNull ? "with NULL" : "without NULL");
    }
}

TEST_F(CmsTest, ZeitstempelZaehltNurMitGueltigerTokenSignatur) {
    const QByteArray cms = cms::cmsSignieren(dokument, pfx("rsa"), true);
    const QByteArray wert = cms::signaturWert(cms);
    // The token covers the signature value, not the document, and so can only be made once the
    // signature exists.
    const QByteArray token = zeitstempelToken(wert);
    const QByteArray mitToken = mitZeitstempel(cms, token);

    // The signed part of the SignerInfo is untouched by the insertion.
    const Der vorher = cms::_signerInfo(Der::lesen(cms));
    const Der nachher = cms::_signerInfo(Der::lesen(mitToken));
    // Children 0 to 5 run from the version to the signature value; the token's field follows them
    // as child 6.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(nachher.kind(i).kodieren(), vorher.kind(i).kodieren());
    EXPECT_EQ(opensslPruefen(mitToken, dokument, "rsa").code, 0);

    const CmsErgebnis gut = cms::cmsPruefen(dokument, mitToken);
    EXPECT_TRUE(gut.gueltig);
    ASSERT_TRUE(gut.zeitstempel);
    // Allows five minutes in either direction between the token's time and the clock of this run.
    EXPECT_LT(std::abs(gut.zeitstempel->secsTo(QDateTime::currentDateTimeUtc())), 300);
    EXPECT_FALSE(gut.zeitstempelUngeprueft);

    // The same token with another time written into it: its own signature
    // no longer covers it, so the time is not verified.
    const Der tst = Der::lesen(token);
    // Digs out the time: child 2 of the token's SignedData is the encapsulated content, whose
    // octet string holds another DER structure, and tag 24 in that is the GeneralizedTime. The
    // result is its bare text, starting with a four-digit year.
    const QByteArray genTime = Der::lesen(
        Der::lesen(cms::_signedData(tst).kind(2).kind(1).kind(0).inhalt()).kindMitTag(24)->kodieren()).inhalt();
    QByteArray gefaelscht = token;
    QByteArray frueher = genTime;
    // Only the year changes, for example from 20260313 to 20010313, so the length stays the same
    // and the token remains readable.
    frueher.replace(0, 4, "2001");
    // The text must occur exactly once, or the replacement would alter other parts of the token
    // too.
    ASSERT_EQ(gefaelscht.count(genTime), 1);
    gefaelscht.replace(genTime, frueher);
    const CmsErgebnis falsch = cms::cmsPruefen(dokument, mitZeitstempel(cms, gefaelscht));
    // The document signature does not depend on the token and stays valid. The hash inside the
    // token still fits the signature value, so the time is reported, but only as unverified.
    EXPECT_TRUE(falsch.gueltig);
    EXPECT_FALSE(falsch.zeitstempel);
    ASSERT_TRUE(falsch.zeitstempelUngeprueft);
    EXPECT_EQ(falsch.zeitstempelUngeprueft->date().year(), 2001);

    // A token over other bytes gives no time at all.
    const CmsErgebnis fremd = cms::cmsPruefen(dokument, mitZeitstempel(cms, zeitstempelToken("andere Bytes")));
    EXPECT_TRUE(fremd.gueltig);
    EXPECT_FALSE(fremd.zeitstempel);
    EXPECT_FALSE(fremd.zeitstempelUngeprueft);

    // An unreadable token costs only the time, and the last token decides.
    const CmsErgebnis kaputt = cms::cmsPruefen(dokument, mitZeitstempel(mitToken, Der::oktette("kaputt").kodieren()));
    EXPECT_TRUE(kaputt.gueltig);
    EXPECT_FALSE(kaputt.zeitstempel);
    // The reverse order: the altered token comes first and the genuine one last, so the time is
    // verified and nothing of the first is reported.
    const CmsErgebnis zwei = cms::cmsPruefen(dokument, mitZeitstempel(mitZeitstempel(cms, gefaelscht), token));
    EXPECT_TRUE(zwei.zeitstempel);
    EXPECT_FALSE(zwei.zeitstempelUngeprueft);
}
