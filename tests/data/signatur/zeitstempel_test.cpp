// Timestamps for signatures: our requests as `openssl ts` reads them, the
// exchange over HTTP with `openssl ts -reply` behind a loopback responder,
// and the tokens that must be refused.
#include "data/signatur/cms.h"
#include "data/signatur/krypto_oids.h"
#include "data/signatur/krypto_testhilfe.h"
#include "data/signatur/pkcs12.h"
#include "data/signatur/zeitstempel.h"
#include "data/signieren/signatur_dienst.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Gives each test its own temporary directory and two helpers that run openssl: one answers a
// timestamp request, the other makes a signature to be stamped. The tests drive
// `cms::zeitstempelHolen`, which builds the request and hands it to a sender given by the caller,
// so the same client code meets a local HTTP responder, a prepared answer or a service that breaks
// off. What comes back is either the signature with the token put in, judged by `cms::cmsPruefen`,
// or an error whose German text is compared word for word.
struct ZeitstempelTest : ::testing::Test {
    const test::Schluesselbund& bund = test::schluesselbund();
    QTemporaryDir ordner;
    test::DeutscheSprache deutsch;

    // The whole TimeStampResp `openssl ts -reply` gives for a request,
    // signed by NAME.crt/NAME.key.
    QByteArray opensslAntwort(const QByteArray& anfrage, const QString& name = QStringLiteral("tsa")) {
        test::schreibenDatei(ordner.filePath("q.tsq"), anfrage);
        // openssl runs in `bund.ordner` here, not in the test's own directory, so request and
        // reply are named by full path. Both file names are fixed: every call overwrites the files
        // of the one before.
        const test::Ausgabe a = test::openssl({"ts", "-reply", "-config", bund.pfad("tsa.cnf"), "-queryfile",
                                               ordner.filePath("q.tsq"), "-signer", bund.pfad(name + ".crt"), "-inkey",
                                               bund.pfad(name + ".key"), "-out", ordner.filePath("r.tsr")},
                                              bund.ordner);
        // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
        return test::lesenDatei(ordner.filePath("r.tsr"));
    }

    // Packs the test key and certificate into a PKCS#12 file, reads that back with the same
    // password and signs `daten` with it.
    QByteArray signatur(const QByteArray& daten) {
        const QStringList argumente{"pkcs12", "-export", "-inkey", bund.pfad("rsa.key"), "-in", bund.pfad("rsa.crt"),
                                    "-out", ordner.filePath("p.p12"), "-passout", "pass:pw"};
        EXPECT_EQ(test::openssl(argumente, ordner.path()).code, 0);
        return cms::cmsSignieren(daten, Pfx::lesen(test::lesenDatei(ordner.filePath("p.p12")), "pw"), true);
    }
};

const QByteArray daten = QByteArray("%PDF-1.7 signierte Bereiche ") + QByteArray(2000, '\x05');

}  // namespace

TEST_F(ZeitstempelTest, AnfrageWieOpensslSieLiest) {
    // The same start value yields the same bytes, so a second generator further down can foretell
    // the nonce. This holds only while the request draws its 16 nonce bytes first.
    StartwertZufall zufall("nonce");
    const QByteArray anfrage = cms::_zeitstempelAnfrage("abc", zufall);
    test::schreibenDatei(ordner.filePath("q.tsq"), anfrage);
    const test::Ausgabe a = test::openssl({"ts", "-query", "-in", ordner.filePath("q.tsq"), "-text"}, ordner.path());
    ASSERT_EQ(a.code, 0) << a.fehler.toStdString();
    QString text = QString::fromLatin1(a.aus);
    EXPECT_TRUE(text.contains("Hash Algorithm: sha256")) << text.toStdString();
    EXPECT_TRUE(text.contains("Certificate required: yes"));
    EXPECT_TRUE(text.contains("Policy OID: unspecified"));
    // openssl prints the nonce as a number, whose leading zeros may be missing. They are cut from
    // the expected text: "000F1A" becomes "F1A", which is found in "0F1A" and in "F1A" alike.
    // Colons and letter case are evened out on the printed side.
    const QString nonce = QString::fromLatin1(StartwertZufall("nonce").ziehen(16).toHex()).toUpper();
    QString ohneNullen = nonce;
    while (ohneNullen.startsWith(u'0'))
        ohneNullen.remove(0, 1);
    EXPECT_TRUE(QString(text).remove(u':').toUpper().contains(ohneNullen)) << text.toStdString();
    // The imprint is the SHA-256 of the data.
    EXPECT_EQ(Der::lesen(anfrage).kind(1).kind(1).inhalt(), cms::sha256("abc"));
    // The nonce ties an answer to one request. If it repeated, an old answer over the same data
    // would pass for a new one.
    EXPECT_NE(cms::zeitstempelAnfrage("abc"), cms::zeitstempelAnfrage("abc")) << "a fresh nonce each time";
}

TEST_F(ZeitstempelTest, UeberHttpGeholtUndEingesetzt) {
    test::HttpAntwortgeber dienst;
    dienst.antworten = [this](const QByteArray& anfrage) { return std::pair{200, opensslAntwort(anfrage)}; };
    const QByteArray ohne = signatur(daten);
    // The token is asked for over the signature value, not over the document, so only the
    // signature goes in here.
    const QByteArray mit = test::warteAuf(cms::zeitstempelHolen(ohne, [&](const QByteArray& anfrage) {
        return SignaturDienst::zeitstempelSenden(dienst.adresse(QStringLiteral("/tsa")), anfrage);
    }));
    EXPECT_TRUE(dienst.letzterKopf.toLower().contains("content-type: application/timestamp-query"));
    EXPECT_TRUE(dienst.letzterKopf.startsWith("POST /tsa "));

    const CmsErgebnis e = cms::cmsPruefen(daten, mit);
    EXPECT_TRUE(e.gueltig) << e.fehler.toStdString();
    EXPECT_TRUE(e.zeitstempel.has_value());
    // The signed parts stay byte for byte: the signed attributes and the
    // signature value are found unchanged in the new encoding.
    const Der alt = cms::_signerInfo(Der::lesen(ohne)), neu = cms::_signerInfo(Der::lesen(mit));
    // In a SignerInfo, tag 0xA0 holds the signed attributes and 0xA1 the unsigned ones. The
    // signature covers the former, so one changed octet there would break it; the token may be
    // added only to the latter.
    EXPECT_EQ(neu.kindMitTag(0xA0)->kodieren(), alt.kindMitTag(0xA0)->kodieren());
    EXPECT_EQ(cms::signaturWert(mit), cms::signaturWert(ohne));
    EXPECT_EQ(neu.kindMitTag(0xA1)->kind(0).kind(0).alsOid(), oid::zeitstempelToken);

    // openssl still verifies the signature, and a second token goes after
    // the first in the same unsigned attributes.
    test::schreibenDatei(ordner.filePath("sig.der"), mit);
    test::schreibenDatei(ordner.filePath("daten.bin"), daten);
    // `-noverify` skips only the check of the certificate chain; digest and signature are still
    // verified. `-binary` keeps openssl from translating line ends in the content.
    const test::Ausgabe a = test::openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", ordner.filePath("sig.der"),
                                           "-content", ordner.filePath("daten.bin"), "-noverify", "-out",
                                           ordner.filePath("raus.bin")},
                                          ordner.path());
    EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
    // The first token left the signature value as it was, so the second request is made over the
    // same value.
    const QByteArray zwei = test::warteAuf(cms::zeitstempelHolen(mit, [&](const QByteArray& anfrage) {
        return SignaturDienst::zeitstempelSenden(dienst.adresse(QStringLiteral("/tsa")), anfrage);
    }));
    EXPECT_EQ(cms::_signerInfo(Der::lesen(zwei)).kindMitTag(0xA1)->anzahl(), 2);
}

TEST_F(ZeitstempelTest, FremdeOderUnglaubwuerdigeTokenWerdenAbgelehnt) {
    // The variable hides the namespace of the same name, yet `cms::` still works below: a name
    // before `::` is looked up among namespaces and types only.
    const QByteArray cms = signatur(daten);
    // What the service answers, made from the request it got.
    struct Fall {
        const char* name;
        std::function<QByteArray(const QByteArray&)> antwort;
        QString fehler;
    };
    // Each case breaks one thing. The second repeats the right signature value in a request of its
    // own, so the imprint fits and only the nonce differs.
    const QList<Fall> faelle{
        {"andere Daten",
         [this](const QByteArray&) { return opensslAntwort(cms::zeitstempelAnfrage("etwas anderes")); },
         QStringLiteral("Zeitstempel gilt für andere Daten")},
        {"andere Nonce",
         [this, &cms](const QByteArray&) { return opensslAntwort(cms::zeitstempelAnfrage(cms::signaturWert(cms))); },
         QStringLiteral("Zeitstempel beantwortet eine andere Anfrage")},
        {"Signatur des Tokens verfälscht",
         [this](const QByteArray& anfrage) {
             QByteArray r = opensslAntwort(anfrage);
             // The signature value comes last in the reply, so the fifth octet from the end lies
             // within it. Flipping one bit leaves all DER lengths intact: the token still parses
             // and fails only at its signature.
             r[r.size() - 5] = char(r[r.size() - 5] ^ 0x01);
             return r;
         },
         QStringLiteral("Signatur des Zeitstempels ungültig")},
        {"abgelehnt", [](const QByteArray&) { return QByteArray::fromHex("30053003020102"); },
         QStringLiteral("Zeitstempeldienst lehnt ab (Status 2)")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The answer is handed over as a finished future without any network, so the error comes
        // from the client's check of the reply.
        const QString fehler = test::fehlerVon(cms::zeitstempelHolen(cms, [&](const QByteArray& anfrage) {
            return QtFuture::makeReadyFuture(f.antwort(anfrage));
        }));
        EXPECT_EQ(fehler, f.fehler);
    }
}

TEST_F(ZeitstempelTest, NurZertifikateAlleinFuerZeitstempel) {
    // Makes a self-signed certificate and leaves NAME.crt and NAME.key in the test's directory,
    // where the signing step further down finds them. An empty `nutzung` leaves the extension out
    // altogether.
    const auto zertifikat = [this](const QString& name, const QString& nutzung) {
        QStringList argumente{"req", "-x509", "-newkey", "rsa:2048", "-keyout", name + ".key", "-out", name + ".crt",
                              "-days", "3", "-noenc", "-subj", "/CN=" + name};
        if (!nutzung.isEmpty())
            argumente << "-addext" << "extendedKeyUsage=" + nutzung;
        EXPECT_EQ(test::openssl(argumente, ordner.path()).code, 0);
        EXPECT_EQ(test::openssl({"x509", "-in", name + ".crt", "-outform", "DER", "-out", name + ".der"}, ordner.path())
                      .code,
                  0);
        return X509(test::lesenDatei(ordner.filePath(name + ".der")));
    };
    // The purpose must be there, be marked critical and stand alone; the three refusals below each
    // miss one of these.
    EXPECT_TRUE(cms::_nurFuerZeitstempel(zertifikat("kritisch", "critical,timeStamping")));
    EXPECT_FALSE(cms::_nurFuerZeitstempel(zertifikat("ohne", "")));
    EXPECT_FALSE(cms::_nurFuerZeitstempel(zertifikat("unkritisch", "timeStamping")));
    EXPECT_FALSE(cms::_nurFuerZeitstempel(zertifikat("mehrere", "critical,timeStamping,codeSigning")));

    // A genuine answer's TSTInfo signed again by a key whose certificate
    // is not for timestamps alone: its signature holds, yet neither the
    // client takes it nor the check shows its time as verified.
    const QByteArray cms = signatur(daten);
    // Keeps the genuine TSTInfo, so imprint and nonce still fit the request and only the
    // certificate is left as a ground for refusal.
    const auto umsigniert = [&](const QByteArray& anfrage) {
        // A reply is status, then token: child 1 is the token, itself a ContentInfo around the
        // SignedData.
        const Der echt = Der::lesen(opensslAntwort(anfrage)).kind(1);
        const Der signedData = echt.kind(1).kind(0);
        // Child 2 of the SignedData is the encapsulated content; the OCTET STRING inside it holds
        // the TSTInfo.
        test::schreibenDatei(ordner.filePath("tst.der"), signedData.kind(2).kind(1).kind(0).inhalt());
        const test::Ausgabe a = test::openssl(
            {"cms", "-sign", "-binary", "-nodetach", "-econtent_type", "1.2.840.113549.1.9.16.1.4", "-in", "tst.der",
             "-signer", "unkritisch.crt", "-inkey", "unkritisch.key", "-outform", "DER", "-out", "token.der"},
            ordner.path());
        EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
        // `openssl cms` writes a bare token, so it is wrapped as a reply again, with status 0 for
        // granted.
        return Der::folge({Der::folge({Der::zahl(0)}), Der::lesen(test::lesenDatei(ordner.filePath("token.der")))})
            .kodieren();
    };
    EXPECT_EQ(test::fehlerVon(cms::zeitstempelHolen(
                  cms, [&](const QByteArray& anfrage) { return QtFuture::makeReadyFuture(umsigniert(anfrage)); })),
              QStringLiteral("Zertifikat des Zeitstempeldienstes ist nicht für Zeitstempel bestimmt"));
    // Put in directly, since `zeitstempelHolen` has just refused such a token.
    const QByteArray eingesetzt =
        cms::zeitstempelEinsetzen(cms, umsigniert(cms::zeitstempelAnfrage(cms::signaturWert(cms))));
    const CmsErgebnis e = cms::cmsPruefen(daten, eingesetzt);
    EXPECT_TRUE(e.gueltig);
    // The doubtful token does not harm the signature itself; its time is only reported apart, as
    // unverified.
    EXPECT_FALSE(e.zeitstempel.has_value());
    EXPECT_TRUE(e.zeitstempelUngeprueft.has_value());
}

TEST_F(ZeitstempelTest, HttpFehlerVerbindungUndEndloseAntwort) {
    test::HttpAntwortgeber dienst;
    const auto senden = [&](const QString& adresse) {
        return test::fehlerVon(SignaturDienst::zeitstempelSenden(adresse, "anfrage"));
    };
    dienst.antworten = [](const QByteArray&) { return std::pair{500, QByteArray("kaputt")}; };
    EXPECT_EQ(senden(dienst.adresse(QStringLiteral("/tsa"))), QStringLiteral("Zeitstempeldienst antwortet mit HTTP 500"));
    // Status 0 stands for the endless answer: the client has to give up with a size error instead
    // of reading on.
    dienst.antworten = [](const QByteArray&) { return std::pair{0, QByteArray()}; };
    EXPECT_EQ(senden(dienst.adresse(QStringLiteral("/tsa"))), QStringLiteral("Antwort von 127.0.0.1 zu groß"));
    EXPECT_EQ(senden(QStringLiteral("ftp://127.0.0.1/")), QStringLiteral("Ungültige Adresse: ftp://127.0.0.1/"));

    // The system picks a free port, which is then closed so that nothing listens there. The number
    // must be read before `close()`, as `serverPort()` gives 0 afterwards.
    QTcpServer frei;
    ASSERT_TRUE(frei.listen(QHostAddress::LocalHost));
    const QString geschlossen = QStringLiteral("http://127.0.0.1:%1/").arg(frei.serverPort());
    frei.close();
    // Caught by type, so the test also pins that a failed connection is reported as a
    // `VerbindungsFehler`.
    try {
        test::warteAuf(SignaturDienst::zeitstempelSenden(geschlossen, "anfrage"));
        ADD_FAILURE() << "a closed port answers";
    } catch (const VerbindungsFehler& f) {
        EXPECT_EQ(f.meldung(), QStringLiteral("Keine Verbindung zu 127.0.0.1"));
    }
}

// The service stops midway: it takes the request and closes without an
// answer, or sends the head and half of a real token and closes. The
// signature gets no token and the user learns why; nothing cut is put in.
TEST_F(ZeitstempelTest, DienstEndetMittendrin) {
    const QByteArray ohne = signatur(daten);
    // Its nonce belongs to another request, which does not matter: only half of it is ever sent.
    const QByteArray ganz = opensslAntwort(cms::zeitstempelAnfrage(cms::signaturWert(ohne)));
    QTcpServer dienst;
    ASSERT_TRUE(dienst.listen(QHostAddress::LocalHost));
    int verbindungen = 0;
    bool mitHalberAntwort = false;
    QObject::connect(&dienst, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = dienst.nextPendingConnection();
        ++verbindungen;
        // A request may arrive in several pieces, each with its own `readyRead`. The buffer is
        // shared so that it outlives this handler and gathers them per connection.
        auto gelesen = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&, s, gelesen] {
            *gelesen += s->readAll();
            // The body starts 4 octets after this index. With the head ending at 150 and a length
            // of 60, the request is complete at 214 octets.
            const qsizetype kopfEnde = gelesen->indexOf("\r\n\r\n");
            const QRegularExpressionMatch laenge =
                QRegularExpression(QStringLiteral("(?i)content-length: *(\\d+)")).match(QString::fromLatin1(*gelesen));
            // Once the whole request is there, the service dies.
            if (kopfEnde < 0 || !laenge.hasMatch() || gelesen->size() < kopfEnde + 4 + laenge.captured(1).toLongLong())
                return;
            // The head announces the full length but half the octets follow, so the client can
            // tell that the answer was cut.
            if (mitHalberAntwort)
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/timestamp-reply\r\nContent-Length: " +
                         QByteArray::number(ganz.size()) + "\r\n\r\n" + ganz.first(ganz.size() / 2));
            // `disconnectFromHost` first sends what is still waiting to be written, so the half
            // answer does reach the client.
            s->disconnectFromHost();
        });
    });
    const QString adresse = QStringLiteral("http://127.0.0.1:%1/tsa").arg(dienst.serverPort());
    for (const bool halb : {false, true}) {
        SCOPED_TRACE(halb ? "halbe Antwort" : "keine Antwort");
        mitHalberAntwort = halb;
        const QString fehler = test::fehlerVon(cms::zeitstempelHolen(
            ohne, [&](const QByteArray& anfrage) { return SignaturDienst::zeitstempelSenden(adresse, anfrage); }));
        EXPECT_EQ(fehler, QStringLiteral("Keine Verbindung zu 127.0.0.1"));
    }
    // At least one connection for each round; more are allowed, as an HTTP client may try again
    // after a connection closed without an answer.
    EXPECT_GE(verbindungen, 2);
}
