// Checking the signatures of signed files against pdfsig's verdicts: a
// valid one and every way of changing the file after signing; the rule
// that the host's verdict and ours must both hold; and timestamps that
// count only from a key made for timestamps alone.
#include "data/pdf/pdf_nachtrag.h"
#include "data/signatur/cms.h"
#include "data/signatur/krypto_testhilfe.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signaturen_finden.h"
#include "data/signatur/zeitstempel.h"
#include "data/signieren/signatur_dienst.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/signiert_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"
#include "plattform/kanal.h"
#include "widgets/signaturen_dialog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

struct SignaturenPruefenTest : ::testing::Test {
    const test::Schluesselbund& bund = test::schluesselbund();
    QTemporaryDir ordner;
    test::DeutscheSprache deutsch;

    Pfx pfx() {
        const QStringList argumente{"pkcs12", "-export", "-inkey", bund.pfad("rsa.key"), "-in", bund.pfad("rsa.crt"),
                                    "-out", ordner.filePath("p.p12"), "-passout", "pass:pw"};
        EXPECT_EQ(test::openssl(argumente, ordner.path()).code, 0);
        return Pfx::lesen(test::lesenDatei(ordner.filePath("p.p12")), "pw");
    }
    test::Signierer signierer() {
        return [p = pfx()](const QByteArray& daten) { return cms::cmsSignieren(daten, p, true); };
    }

    // What pdfsig says of each signature: valid for the whole file, and
    // whether its ranges cover the whole file but the value.
    static QList<std::pair<bool, bool>> pdfsig(const QByteArray& pdf) {
        const QString aus = QString::fromUtf8(test::programmAusgabe("pdfsig", {"-nocert"}, pdf));
        QList<std::pair<bool, bool>> r;
        for (const QString& teil : aus.split(QRegularExpression("Signature #\\d+:")).mid(1)) {
            const bool ganz = teil.contains("Total document signed") && !teil.contains("Not total document signed");
            r.append({teil.contains("Signature is Valid") && ganz, ganz});
        }
        return r;
    }

    // The same of ours, as the panel judges (a badge only for a valid
    // signature over the whole file).
    static QList<std::pair<bool, bool>> unsere(const QByteArray& pdf) {
        QList<std::pair<bool, bool>> r;
        for (const GefundeneSignatur& s : signatur::signaturenFinden(pdf)) {
            const bool ganz = s.ganzeDatei && s.luckeIstContents;
            const bool gueltig =
                s.luckeIstContents && test::warteAuf(SignaturDienst::pruefen(s.signierteBytes(pdf), s.cms)).gueltig;
            r.append({gueltig && ganz, ganz});
        }
        return r;
    }
};

}  // namespace

TEST_F(SignaturenPruefenTest, UrteileWiePdfsig) {
    SignaturDienst::verbinden(nullptr);
    const test::Signierer signieren = signierer();
    const QByteArray signiert = test::signiertesPdf(test::pdfMitSeiten({"Vertrag"}), signieren);
    const auto [b, c] = test::letzteLuecke(signiert);

    struct Fall {
        const char* was;
        QByteArray pdf;
        std::pair<bool, bool> urteil;
    };
    QList<Fall> faelle{{"signed", signiert, {true, true}}};
    {
        QByteArray t = signiert;
        t[t.indexOf("(Erika") + 1] = 'F';
        faelle.append({"a byte in a range", t, {false, true}});
    }
    {
        const PdfRoh roh(signiert);
        faelle.append({"an update appended", roh.nachtragen({{roh.groesse(), "<< /Nachtrag true >>"}}), {false, false}});
    }
    {
        // The ranges leave "/Contents " out as well, and the signature is
        // made anew over what they still cover: the value itself holds.
        QByteArray t = signiert;
        const qsizetype wo = t.lastIndexOf("/ByteRange [0 ") + 14;
        const QByteArray alt = QByteArray::number(b), neu = QByteArray::number(b - 10).rightJustified(alt.size(), '0');
        t.replace(wo, alt.size(), neu);
        const QByteArray hex = signieren(t.first(b - 10) + t.sliced(c)).toHex().toUpper();
        t.replace(b + 1, c - b - 2, hex.leftJustified(c - b - 2, '0'));
        faelle.append({"a wider gap", t, {false, false}});
    }
    {
        QByteArray t = signiert;
        const QByteArray hex = signieren("andere Bytes").toHex().toUpper();
        t.replace(b + 1, c - b - 2, hex.leftJustified(c - b - 2, '0'));
        faelle.append({"another CMS", t, {false, true}});
    }
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const QList<std::pair<bool, bool>> p = pdfsig(f.pdf);
        ASSERT_EQ(p.size(), 1);
        const QList<std::pair<bool, bool>> u = unsere(f.pdf);
        ASSERT_EQ(u.size(), 1);
        EXPECT_EQ(u[0], f.urteil);
        EXPECT_EQ(u[0], p[0]);
    }
    // Saved again after signing: the value still holds over what it signs,
    // only the file is more than that.
    const QByteArray nachtrag = faelle[2].pdf;
    const GefundeneSignatur s = signatur::signaturenFinden(nachtrag).value(0);
    EXPECT_TRUE(test::warteAuf(SignaturDienst::pruefen(s.signierteBytes(nachtrag), s.cms)).gueltig);
    EXPECT_FALSE(s.ganzeDatei);
}

// Signatures pdfsig adds over an NSS database that holds the test key come
// in BER (indefinite lengths from the first octets on): what pdfsig finds
// valid is valid here, what it refuses is refused here.
TEST_F(SignaturenPruefenTest, BerSignaturenAndererWerkzeugeWiePdfsig) {
    SignaturDienst::verbinden(nullptr);
    const QString nss = "sql:" + ordner.filePath("nss");
    QDir(ordner.path()).mkdir("nss");
    ASSERT_EQ(test::werkzeug("certutil", {"-N", "-d", nss, "--empty-password"}, ordner.path()).code, 0);
    ASSERT_EQ(test::openssl({"pkcs12", "-export", "-inkey", bund.pfad("rsa.key"), "-in", bund.pfad("rsa.crt"), "-name",
                             "erika", "-out", "erika.p12", "-passout", "pass:pw"},
                            ordner.path())
                  .code,
              0);
    ASSERT_EQ(test::werkzeug("pk12util", {"-i", "erika.p12", "-d", nss, "-W", "pw"}, ordner.path()).code, 0);
    test::schreibenDatei(ordner.filePath("vertrag.pdf"), test::pdfMitSeiten({"Vertrag"}));
    const test::Ausgabe a = test::werkzeug("pdfsig",
                                           {"-nssdir", nss, "-add-signature", "-nick", "erika",
                                            "-new-signature-field-name", "S1", "-reason", "Abnahme", "vertrag.pdf",
                                            "signiert.pdf"},
                                           ordner.path());
    ASSERT_EQ(a.code, 0) << a.fehler.toStdString();
    const QByteArray signiert = test::lesenDatei(ordner.filePath("signiert.pdf"));
    const auto [b, c] = test::letzteLuecke(signiert);
    ASSERT_EQ(signiert.sliced(b + 1, 4), "3080") << "the signature is in BER form";
    QByteArray geaendert = signiert;
    ASSERT_GT(geaendert.indexOf("Vertrag"), 0);
    geaendert[geaendert.indexOf("Vertrag")] = 'W';
    for (const auto& [pdf, urteil] :
         {std::pair{signiert, std::pair{true, true}}, std::pair{geaendert, std::pair{false, true}}}) {
        const QList<std::pair<bool, bool>> p = pdfsig(pdf);
        ASSERT_EQ(p.size(), 1);
        EXPECT_EQ(p[0], urteil);
        EXPECT_EQ(unsere(pdf), QList{urteil});
    }
    const GefundeneSignatur s = signatur::signaturenFinden(signiert).value(0);
    const PruefErgebnis e = test::warteAuf(SignaturDienst::pruefen(s.signierteBytes(signiert), s.cms));
    EXPECT_EQ(e.fehler, "");
    EXPECT_EQ(e.name, "Erika Mustermann");
}

// The host's end of the signing channel, played by the test: it answers
// `pruefen` as `antwort` says.
TEST_F(SignaturenPruefenTest, HostUndEigenePruefungMuessenBeideBestehen) {
    KanalBote bote;
    MethodChannel host{&bote, KanalBote::Seite::host, SignaturDienst::kanalName};
    std::function<void(const KanalRueckgabe&)> antwort;
    QList<MethodenAufruf> aufrufe;
    host.setzeHandler([&](const MethodenAufruf& a, const KanalRueckgabe& r) {
        aufrufe << a;
        antwort(r);
    });
    SignaturDienst::verbinden(&bote);
    const QByteArray daten = "signierte Bereiche";
    const QByteArray cms = signierer()(daten);
    const auto karte = [](bool gueltig, bool vertraut, const QString& fehler = {}, const QString& name = {}) {
        return KanalWert(KanalWert::Karte{{"gueltig", gueltig}, {"vertraut", vertraut}, {"name", name},
                                          {"aussteller", name.isEmpty() ? QString() : "Host CA"}, {"fehler", fehler}});
    };
    struct Fall {
        const char* was;
        KanalWert hostAntwort;
        QByteArray geprueft;
        bool gueltig, vertraut;
        QString fehler, name, aussteller;
    };
    const QList<Fall> faelle{
        {"host alone finds it valid", karte(true, true), daten + "!", false, true,
         "Dokument nach dem Signieren verändert", "Erika Mustermann", "Erika Mustermann"},
        {"we alone find it valid: the host's reason in our words", karte(false, false, "Signatur ungültig: x"),
         daten, false, false, "Von der Prüfung des Systems abgelehnt (x)", "Erika Mustermann", "Erika Mustermann"},
        {"the library's reason said as ours", karte(false, false, "Signatur ungültig: content verify error"), daten,
         false, false, "Die signierten Daten passen nicht zur Signatur", "Erika Mustermann", "Erika Mustermann"},
        {"both refuse: ours names the part", karte(false, false, "Signatur ungültig: content verify error"),
         daten + "!", false, false, "Dokument nach dem Signieren verändert", "Erika Mustermann", "Erika Mustermann"},
        {"both, not trusted, names from the host", karte(true, false, {}, "Host Name"), daten, true, false, "",
         "Host Name", "Host CA"},
        {"both and trusted", karte(true, true), daten, true, true, "", "Erika Mustermann", "Erika Mustermann"},
        {"an empty reply counts as a map without keys: not confirmed, so refused", KanalWert(), daten, false,
         false, "Von der Prüfung des Systems abgelehnt", "Erika Mustermann", "Erika Mustermann"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        antwort = [&](const KanalRueckgabe& r) { r.erfolg(f.hostAntwort); };
        const PruefErgebnis e = test::warteAuf(SignaturDienst::pruefen(f.geprueft, cms));
        EXPECT_EQ(e.gueltig, f.gueltig);
        EXPECT_EQ(e.vertraut, f.vertraut);
        EXPECT_TRUE(e.vertrauenGeprueft);
        EXPECT_EQ(e.fehler, f.fehler);
        EXPECT_EQ(e.name, f.name);
        EXPECT_EQ(e.aussteller, f.aussteller);
        EXPECT_TRUE(e.pades);
    }
    // In another language no German and no library text is left.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    antwort = [&](const KanalRueckgabe& r) { r.erfolg(karte(false, false, "Signatur ungültig: content verify error")); };
    EXPECT_EQ(test::warteAuf(SignaturDienst::pruefen(daten + "!", cms)).fehler, "Document changed after signing");
    EXPECT_EQ(test::warteAuf(SignaturDienst::pruefen(daten, cms)).fehler, "The signed data do not match the signature");
    EXPECT_EQ(cms::cmsPruefen(daten, QByteArray::fromHex("0405010203")).fehler, "DER truncated");
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    EXPECT_EQ(aufrufe.last().methode, "pruefen");
    EXPECT_EQ(aufrufe.last().argument.bytes("cms"), cms);
    EXPECT_EQ(aufrufe.last().argument.bytes("daten"), daten);

    // An error of the host, or a reply that is no map, fails the check.
    antwort = [](const KanalRueckgabe& r) { r.fehler("signatur", "kaputt"); };
    EXPECT_EQ(test::fehlerVon(SignaturDienst::pruefen(daten, cms)), "kaputt");
    antwort = [](const KanalRueckgabe& r) { r.erfolg(KanalWert::Liste{}); };
    EXPECT_EQ(test::fehlerVon(SignaturDienst::pruefen(daten, cms)), "Antwort des Signaturdienstes nicht lesbar");

    // Without a host our check alone decides, and trust is not examined.
    SignaturDienst::verbinden(nullptr);
    const PruefErgebnis allein = test::warteAuf(SignaturDienst::pruefen(daten, cms));
    EXPECT_TRUE(allein.gueltig);
    EXPECT_FALSE(allein.vertrauenGeprueft);
    EXPECT_FALSE(allein.vertraut);
    EXPECT_EQ(allein.aussteller, "Erika Mustermann");
}

TEST_F(SignaturenPruefenTest, ZeitstempelNurVonEinemDienstFuerZeitstempel) {
    SignaturDienst::verbinden(nullptr);
    const QByteArray daten = "signierte Bereiche";
    const QByteArray cms = signierer()(daten);
    const QByteArray anfrage = cms::zeitstempelAnfrage(cms::signaturWert(cms));
    test::schreibenDatei(ordner.filePath("q.tsq"), anfrage);
    const test::Ausgabe a = test::openssl({"ts", "-reply", "-config", bund.pfad("tsa.cnf"), "-queryfile", "q.tsq",
                                           "-signer", bund.pfad("tsa.crt"), "-inkey", bund.pfad("tsa.key"), "-out",
                                           "r.tsr"},
                                          ordner.path());
    ASSERT_EQ(a.code, 0) << a.fehler.toStdString();
    const QByteArray echt = test::lesenDatei(ordner.filePath("r.tsr"));

    // The same TSTInfo signed by a key whose certificate names no
    // timestamping purpose: its signature holds, its time does not count.
    const Der signedData = Der::lesen(echt).kind(1).kind(1).kind(0);
    test::schreibenDatei(ordner.filePath("tst.der"), signedData.kind(2).kind(1).kind(0).inhalt());
    const test::Ausgabe b = test::openssl(
        {"cms", "-sign", "-binary", "-nodetach", "-econtent_type", "1.2.840.113549.1.9.16.1.4", "-in", "tst.der",
         "-signer", bund.pfad("rsa.crt"), "-inkey", bund.pfad("rsa.key"), "-outform", "DER", "-out", "token.der"},
        ordner.path());
    ASSERT_EQ(b.code, 0) << b.fehler.toStdString();
    const QByteArray fremd =
        Der::folge({Der::folge({Der::zahl(0)}), Der::lesen(test::lesenDatei(ordner.filePath("token.der")))}).kodieren();

    const PruefErgebnis mit = test::warteAuf(SignaturDienst::pruefen(daten, cms::zeitstempelEinsetzen(cms, echt)));
    EXPECT_TRUE(mit.gueltig);
    ASSERT_TRUE(mit.zeitstempel.has_value());
    const PruefErgebnis ohne = test::warteAuf(SignaturDienst::pruefen(daten, cms::zeitstempelEinsetzen(cms, fremd)));
    EXPECT_TRUE(ohne.gueltig);
    EXPECT_FALSE(ohne.zeitstempel.has_value());

    // The panel shows the time of the one and nothing for the other.
    GefundeneSignatur s;
    s.ganzeDatei = true;
    EXPECT_TRUE(werkzeug_dialoge::_signaturZeilen({s, mit}).contains(
        "Zeitstempel: " + werkzeug_dialoge::_ortsZeit(*mit.zeitstempel)));
    EXPECT_EQ(werkzeug_dialoge::_signaturZeilen({s, ohne}).filter("Zeitstempel").size(), 0);
}

// A document time stamp: the token is the signature. Its imprint names the
// hash of the signed bytes and its own signature covers its TSTInfo; the
// time counts only from a key made for timestamps alone. The host, which
// checks signatures over the bytes they sign, is not asked.
TEST_F(SignaturenPruefenTest, DokumentZeitstempelPruefenWirSelbst) {
    const QByteArray daten = "%PDF-1.7 signierte Bereiche";
    test::schreibenDatei(ordner.filePath("q.tsq"), cms::zeitstempelAnfrage(daten));
    const test::Ausgabe a = test::openssl({"ts", "-reply", "-config", bund.pfad("tsa.cnf"), "-queryfile", "q.tsq",
                                           "-signer", bund.pfad("tsa.crt"), "-inkey", bund.pfad("tsa.key"), "-out",
                                           "r.tsr"},
                                          ordner.path());
    ASSERT_EQ(a.code, 0) << a.fehler.toStdString();
    const Der antwort = Der::lesen(test::lesenDatei(ordner.filePath("r.tsr")));
    const QByteArray token = antwort.kind(1).kodieren();
    // The same TSTInfo signed by a key not made for timestamps.
    test::schreibenDatei(ordner.filePath("tst.der"), antwort.kind(1).kind(1).kind(0).kind(2).kind(1).kind(0).inhalt());
    const test::Ausgabe b = test::openssl(
        {"cms", "-sign", "-binary", "-nodetach", "-econtent_type", "1.2.840.113549.1.9.16.1.4", "-in", "tst.der",
         "-signer", bund.pfad("rsa.crt"), "-inkey", bund.pfad("rsa.key"), "-outform", "DER", "-out", "token.der"},
        ordner.path());
    ASSERT_EQ(b.code, 0) << b.fehler.toStdString();
    const QByteArray fremd = test::lesenDatei(ordner.filePath("token.der"));

    KanalBote bote;
    MethodChannel host{&bote, KanalBote::Seite::host, SignaturDienst::kanalName};
    int aufrufe = 0;
    host.setzeHandler([&](const MethodenAufruf&, const KanalRueckgabe& r) {
        ++aufrufe;
        r.erfolg(KanalWert(KanalWert::Karte{{"gueltig", false}, {"vertraut", false}}));
    });
    SignaturDienst::verbinden(&bote);
    const PruefErgebnis echt = test::warteAuf(SignaturDienst::pruefen(daten, token));
    EXPECT_TRUE(echt.gueltig) << echt.fehler.toStdString();
    EXPECT_TRUE(echt.dokumentZeitstempel);
    EXPECT_TRUE(echt.zeitstempel.has_value());
    EXPECT_EQ(echt.name, "Test TSA");
    EXPECT_FALSE(echt.vertrauenGeprueft);

    const PruefErgebnis andere = test::warteAuf(SignaturDienst::pruefen(daten + "!", token));
    EXPECT_FALSE(andere.gueltig);
    EXPECT_EQ(andere.fehler, "Dokument nach dem Signieren verändert");

    const PruefErgebnis ungeprueft = test::warteAuf(SignaturDienst::pruefen(daten, fremd));
    EXPECT_TRUE(ungeprueft.gueltig) << ungeprueft.fehler.toStdString();
    EXPECT_TRUE(ungeprueft.dokumentZeitstempel);
    EXPECT_FALSE(ungeprueft.zeitstempel.has_value());
    EXPECT_EQ(cms::cmsPruefen(daten, fremd).zeitstempelUngeprueft, cms::cmsPruefen(daten, token).zeitstempel);
    EXPECT_EQ(aufrufe, 0);
    SignaturDienst::verbinden(nullptr);
}
