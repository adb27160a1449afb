// The writer of password-protected files, checked by what other readers
// (qpdf, poppler, the engine) make of its output.
#include "data/konformitaet/verschluesseln.h"
#include "gemeinsam/frist.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/signatur/krypto.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace velmor;

namespace {

// Two pages of text, a title in the document information and an XMP
// metadata stream that names it too.
QByteArray zweiSeitenMitTitel() {
    const QByteArray xmp = "<x:xmpmeta><dc:title>Geheimer Titel</dc:title></x:xmpmeta>";
    QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (const char* text : {"Seitentext Eins", "Seitentext Zwei"}) {
        const QByteArray inhalt = test::textInhalt(text, 50, 700);
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
             "/Contents " + QByteArray::number(o.size() + 2) + " 0 R >>";
        o << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    }
    o << "<< /Title (Geheimer Titel) /Author (Jemand) >>";
    o << "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(xmp.size()) + " >>\nstream\n" + xmp +
             "\nendstream";
    QByteArray pdf = test::pdfAusObjekten(o);
    // pdfAusObjekten writes no /Info: an update adds it.
    const PdfRoh roh(pdf);
    return roh.nachtragen({}, QByteArray("8 0 R"));
}

QString ablegen(const QTemporaryDir& ordner, const QString& name, const QByteArray& pdf) {
    return test::dateiSchreiben(ordner.path(), name, pdf);
}

// qpdf --check with a password: its exit code (0 clean, 2 errors, 3 warnings).
int qpdfCheck(const QString& pfad, const QString& kennwort) {
    QProcess p;
    p.start("qpdf", {"--check", "--password=" + kennwort, pfad});
    p.waitForFinished(test::haengtNachMs);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// One object as qpdf decrypts it: a stream's data, or the object's text.
QByteArray qpdfObjekt(const QString& pfad, const QString& kennwort, int nummer, bool daten) {
    QProcess p;
    QStringList argumente{"--password=" + kennwort, "--show-object=" + QString::number(nummer)};
    if (daten)
        argumente << "--filtered-stream-data";
    p.start("qpdf", argumente << pfad);
    p.waitForFinished(test::haengtNachMs);
    return daten ? p.readAllStandardOutput() : p.readAllStandardOutput().trimmed();
}

QByteArray entschluesselt(const QByteArray& pdf, const QString& kennwort) {
    return test::qpdfUmschreiben(pdf, {"--password=" + kennwort, "--decrypt", "--object-streams=disable"});
}

// The encryption dictionary's value of a string key, read as the file has it.
QByteArray verschluesselungsWert(const QByteArray& pdf, QByteArrayView schluessel) {
    const PdfRoh roh(pdf);
    const std::optional<qint64> e = PdfRoh::verweis(roh.trailer(), "/Encrypt");
    if (!e)
        return {};
    PdfParser parser(roh.dict(*e).value_or(QByteArray()));
    const std::shared_ptr<const PdfDict> dict = parser.wert().dict();
    const PdfWert* wert = dict ? dict->wert(schluessel) : nullptr;
    return wert && wert->zeichenkette() ? wert->zeichenkette()->bytes : QByteArray();
}

}  // namespace

TEST(Verschluesseln, OeffnenKennwortUndNurDruckenLesenQpdfPopplerUndEngine) {
    QTemporaryDir ordner;
    const QByteArray pdf = verschluesselung::verschluesseln(zweiSeitenMitTitel(), std::nullopt, "Öffnen 1",
                                                           PdfRechte{true, false, false, false});
    const QString pfad = ablegen(ordner, "geschuetzt.pdf", pdf);

    const QString info = test::dateiProgrammAusgabe("qpdf", {"--show-encryption", "--password=Öffnen 1", pfad});
    EXPECT_TRUE(info.contains("R = 6")) << info.toStdString();
    EXPECT_TRUE(info.contains("P = -1852")) << info.toStdString();
    EXPECT_TRUE(info.contains("stream encryption method: AESv3")) << info.toStdString();
    EXPECT_TRUE(info.contains("string encryption method: AESv3")) << info.toStdString();
    EXPECT_TRUE(info.contains("print high resolution: allowed")) << info.toStdString();
    EXPECT_TRUE(info.contains("extract for any purpose: not allowed")) << info.toStdString();
    EXPECT_TRUE(info.contains("modify annotations: not allowed")) << info.toStdString();
    EXPECT_TRUE(info.contains("modify other: not allowed")) << info.toStdString();
    EXPECT_EQ(qpdfCheck(pfad, "Öffnen 1"), 0);
    EXPECT_NE(qpdfCheck(pfad, "Öffnen 2"), 0);

    const QString text =
        test::dateiProgrammAusgabe("pdftotext", {"-upw", "Öffnen 1", pfad, "-"});
    EXPECT_TRUE(text.contains("Seitentext Eins") && text.contains("Seitentext Zwei")) << text.toStdString();
    const QString titel = test::dateiProgrammAusgabe("pdfinfo", {"-upw", "Öffnen 1", pfad});
    EXPECT_TRUE(titel.contains("Geheimer Titel")) << titel.toStdString();

    EXPECT_EQ(EngineArbeiter::instanz().dokumentOeffnen(pdf, "Öffnen 1").result().seitenzahl, 2);
    EXPECT_THROW(EngineArbeiter::instanz().dokumentOeffnen(pdf, "falsch").result(), EngineFehler);
    EXPECT_THROW(EngineArbeiter::instanz().dokumentOeffnen(pdf).result(), EngineFehler);

    // Nothing readable is left in clear: not the title, not the metadata,
    // not the page text.
    for (const char* klar : {"Geheimer", "Seitentext", "Jemand", "xmpmeta"})
        EXPECT_FALSE(pdf.contains(klar)) << klar;
}

TEST(Verschluesseln, Hash2BGibtDasUEinerFremdenDatei) {
    // qpdf writes /U as the hash of the user password and the validation
    // salt that follows it.
    const QByteArray fremd = test::qpdfUmschreiben(
        test::pdfMitSeiten({"x"}), {"--object-streams=disable", "--encrypt", "Öffnen 1", "eigner", "256", "--"});
    const QByteArray u = verschluesselungsWert(fremd, "/U");
    ASSERT_EQ(u.size(), 48);
    EXPECT_EQ(verschluesselung::pdfHash2B(QString("Öffnen 1").toUtf8(), u.mid(32, 8), {}).toHex(),
              u.left(32).toHex());
    const QByteArray o = verschluesselungsWert(fremd, "/O");
    ASSERT_EQ(o.size(), 48);
    EXPECT_EQ(verschluesselung::pdfHash2B("eigner", o.mid(32, 8), u).toHex(), o.left(32).toHex());
}

TEST(Verschluesseln, KennwoerterRechteUndEigenerZugang) {
    QTemporaryDir ordner;
    // Passwords agree in their first 127 UTF-8 octets: the same file opens.
    const QString lang = QString(126, 'a') + QStringLiteral("ää");
    const QString anders = QString(126, 'a') + QStringLiteral("äö");
    ASSERT_EQ(verschluesselung::_kennwortBytes(lang), verschluesselung::_kennwortBytes(anders));
    EXPECT_EQ(verschluesselung::_kennwortBytes(lang).size(), 127) << "a character cut in half";

    const QByteArray pdf =
        verschluesselung::verschluesseln(test::pdfMitSeiten({"x"}), QString("Eigner"), lang, PdfRechte{});
    const QString pfad = ablegen(ordner, "lang.pdf", pdf);
    EXPECT_EQ(qpdfCheck(pfad, lang), 0);
    EXPECT_EQ(qpdfCheck(pfad, anders), 0);
    EXPECT_EQ(qpdfCheck(pfad, "Eigner"), 0) << "the permissions password opens too";
    const QString info = test::dateiProgrammAusgabe("qpdf", {"--show-encryption", "--password=Eigner", pfad});
    EXPECT_TRUE(info.contains("P = -4")) << info.toStdString();
    EXPECT_TRUE(info.contains("Supplied password is owner password")) << info.toStdString();

    // Without a permissions password nobody holds owner rights: the open
    // password gives exactly the chosen permissions.
    const QByteArray ohne = verschluesselung::verschluesseln(test::pdfMitSeiten({"x"}), std::nullopt, "a",
                                                            PdfRechte{false, false, false, false});
    const QString ohnePfad = ablegen(ordner, "ohne.pdf", ohne);
    const QString ohneInfo = test::dateiProgrammAusgabe("qpdf", {"--show-encryption", "--password=a", ohnePfad});
    EXPECT_TRUE(ohneInfo.contains("P = -3904")) << ohneInfo.toStdString();
    EXPECT_TRUE(ohneInfo.contains("Supplied password is user password")) << ohneInfo.toStdString();
    EXPECT_EQ(ohne.count("/Encrypt "), 1);
}

TEST(Verschluesseln, StringsStreamsUndAufbauDerAusgabe) {
    StartwertZufall zufall("fest");
    AesSchluessel schluessel(QByteArray(32, 'k'));
    // An empty string is vector and one block of filling; names, numbers,
    // references and comments stay.
    const QByteArray leer = verschluesselung::_stringsVerschluesseln("<< /T () /N 3 0 R /A [1 /X] >> % (kommentar)",
                                                                    schluessel, zufall);
    const QRegularExpression form(R"(^<< /T <([0-9a-f]{64})> /N 3 0 R /A \[1 /X\] >> % \(kommentar\)$)");
    EXPECT_TRUE(form.match(QString::fromLatin1(leer)).hasMatch()) << leer.toStdString();
    // Nested and escaped parentheses belong to one string; a string without
    // its end keeps the rest of the object.
    const QByteArray geschachtelt =
        verschluesselung::_stringsVerschluesseln("[(a(b)\\)c) <41 42>]", schluessel, zufall);
    EXPECT_TRUE(QRegularExpression(R"(^\[<[0-9a-f]{64}> <[0-9a-f]{64}>\]$)")
                    .match(QString::fromLatin1(geschachtelt))
                    .hasMatch())
        << geschachtelt.toStdString();
    EXPECT_EQ(verschluesselung::_stringsVerschluesseln("<< /T <41", schluessel, zufall), "<< /T <41");

    // A file with a stream of 16 octets, a binary stream that ends in CR LF
    // behind an indirect /Length, gaps in the numbering and an /ID of its own.
    const QByteArray binaer = QByteArray("\x00\x01\r\n\r\n\xff\r\n", 9);
    const QByteArray eingabe = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Zusatz 7 0 R /Z 12 0 R >>"},
         {5, "<< /Length 16 >>\nstream\n0 0 m 10 10 l S \nendstream"},
         {7, "<< /Length 8 0 R >>\nstream\n" + binaer + "\r\nendstream"},
         {8, "9"},
         {12, "(zwoelf)"}},
        1, "/ID [<00112233445566778899aabbccddeeff> <ffeeddccbbaa99887766554433221100>]");
    const QByteArray pdf = verschluesselung::verschluesselnMit(eingabe, std::nullopt, "k", PdfRechte{}, zufall).pdf;
    EXPECT_TRUE(pdf.startsWith("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
    EXPECT_TRUE(pdf.contains("5 0 obj\n<< /Length 48 >>\nstream\n")) << "16 octets: vector, data, one block";
    EXPECT_TRUE(pdf.contains("7 0 obj\n<< /Length 32 >>\nstream\n")) << "the indirect length is direct now";
    EXPECT_TRUE(pdf.contains("/ID [<00112233445566778899aabbccddeeff> <ffeeddccbbaa99887766554433221100>]"));
    EXPECT_TRUE(pdf.contains("xref\n0 14\n0000000000 65535 f\r\n")) << "E is the old /Size 13";
    EXPECT_EQ(pdf.count("0000000000 65535 f\r\n"), 6) << "0, 4, 6, 9, 10, 11";
    EXPECT_TRUE(pdf.contains("13 0 obj\n<< /Filter /Standard /V 5 /R 6 /Length 256"));
    EXPECT_TRUE(pdf.contains("/Encrypt 13 0 R >>\nstartxref\n"));

    QTemporaryDir ordner;
    const QString pfad = ablegen(ordner, "aufbau.pdf", pdf);
    EXPECT_EQ(qpdfCheck(pfad, "k"), 0);
    EXPECT_EQ(qpdfObjekt(pfad, "k", 7, true), binaer) << "the CR LF the data end in survive";
    EXPECT_EQ(qpdfObjekt(pfad, "k", 12, false), "(zwoelf)");

    // Without an /ID the file gets one of two equal halves.
    const QByteArray ohneId = verschluesselung::verschluesseln(test::pdfMitSeiten({"x"}), std::nullopt, "k", {});
    const QRegularExpressionMatch id =
        QRegularExpression(R"(/ID \[<([0-9a-f]{32})> <([0-9a-f]{32})>\])").match(QString::fromLatin1(ohneId));
    ASSERT_TRUE(id.hasMatch());
    EXPECT_EQ(id.captured(1), id.captured(2));
}

TEST(Verschluesseln, UnterschriebenesBleibtLesbarUndWirdGemeldet) {
    const QByteArray signatur = QByteArray(64, '0').replace(0, 6, "3082ab");
    const QByteArray eingabe = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [0 0 0 0] /P 3 0 R /V 5 0 R "
        "/Contents (Feld) >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] "
        "/Contents <" + signatur + "> /Name (Unterzeichner) >>",
    });
    EXPECT_TRUE(verschluesselung::unterschrieben(eingabe));
    EXPECT_FALSE(verschluesselung::unterschrieben(test::pdfMitSeiten({"x"})));
    SystemZufall zufall;
    const verschluesselung::Verschluesselt v =
        verschluesselung::verschluesselnMit(eingabe, std::nullopt, "k", PdfRechte{}, zufall);
    EXPECT_TRUE(v.unterschrieben);
    EXPECT_TRUE(v.pdf.contains("/Contents <" + signatur + ">")) << "the signature stays as signed";
    EXPECT_FALSE(v.pdf.contains("Unterzeichner")) << "its other strings are encrypted";
    EXPECT_FALSE(v.pdf.contains("(Feld)")) << "a /Contents outside the signature is encrypted";
    QTemporaryDir ordner;
    EXPECT_EQ(qpdfCheck(ablegen(ordner, "signiert.pdf", v.pdf), "k"), 0);
    EXPECT_FALSE(verschluesselung::verschluesselnMit(test::pdfMitSeiten({"x"}), std::nullopt, "k", {}, zufall)
                     .unterschrieben);
}

TEST(Verschluesseln, EchteDateienBehaltenIhrenInhalt) {
    // A real signed file (decrypted first: it comes protected) keeps its
    // signature value in clear and says it is signed.
    QFile signiert(test::fixturesOrdner() + "/minimal-signed-restricted.pdf");
    QFile handbuch("/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf");
    if (!signiert.open(QIODevice::ReadOnly) || !handbuch.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no TeX manual installed";
    const QByteArray klarSigniert = test::qpdfUmschreiben(signiert.readAll(), {"--decrypt"});
    const QRegularExpressionMatch inhalt =
        QRegularExpression(R"(/Contents\s*<([0-9A-Fa-f]{200,})>)").match(QString::fromLatin1(klarSigniert));
    ASSERT_TRUE(inhalt.hasMatch());
    SystemZufall zufall;
    const verschluesselung::Verschluesselt v =
        verschluesselung::verschluesselnMit(klarSigniert, std::nullopt, "k", PdfRechte{}, zufall);
    EXPECT_TRUE(v.unterschrieben);
    EXPECT_TRUE(v.pdf.contains(inhalt.captured(1).toLatin1()));
    QTemporaryDir ordner;
    EXPECT_EQ(qpdfCheck(ablegen(ordner, "signiert.pdf", v.pdf), "k"), 0);

    // A manual of a hundred pages reads the same after the round trip.
    const QByteArray original = handbuch.readAll();
    const QByteArray geschuetzt = verschluesselung::verschluesseln(original, std::nullopt, "k", PdfRechte{});
    EXPECT_EQ(qpdfCheck(ablegen(ordner, "handbuch.pdf", geschuetzt), "k"), 0);
    EXPECT_EQ(test::pdftotext(entschluesselt(geschuetzt, "k")).first, test::pdftotext(original).first);

    // A file whose objects sit in object streams comes out with each object
    // on its own and without the containers.
    QFile gepackt("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf");
    if (gepackt.open(QIODevice::ReadOnly)) {
        const QByteArray einzeln = verschluesselung::verschluesseln(gepackt.readAll(), std::nullopt, "k", {});
        EXPECT_FALSE(einzeln.contains("/ObjStm"));
        EXPECT_EQ(qpdfCheck(ablegen(ordner, "luatex.pdf", einzeln), "k"), 0);
    }
}

TEST(Verschluesseln, UnlesbareEingabeEndetMitDemFehlerDesLesers) {
    EXPECT_THROW(verschluesselung::verschluesseln("kein pdf", std::nullopt, "k", {}), FormatFehler);
    const QByteArray ohneWurzel = test::pdfAusNummerierten({{1, "<< /A 1 >>"}}, 1).replace("/Root 1 0 R", "");
    EXPECT_THROW(verschluesselung::verschluesseln(ohneWurzel, std::nullopt, "k", {}), Fehler);
    // The error crosses the background worker unchanged.
    QFuture<QByteArray> f = verschluesselung::verschluesselnImHintergrund("kein pdf", std::nullopt, "k", {});
    EXPECT_THROW(f.waitForFinished(), FormatFehler);
}

TEST(Verschluesseln, KommentarVorDemStromUndFeindlicheDictsInLinearerZeit) {
    // A comment before a stream's dictionary does not make its data count
    // as a plain object: readers decrypt the data, so it must be encrypted.
    const QByteArray mitKommentar = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"},
         {4, "% Notiz\n<< /Length 16 >> % vor dem Strom\nstream\n0 0 m 10 10 l S \nendstream"}},
        1);
    SystemZufall zufall;
    const QByteArray pdf = verschluesselung::verschluesselnMit(mitKommentar, std::nullopt, "k", {}, zufall).pdf;
    EXPECT_FALSE(pdf.contains("0 0 m 10 10 l S")) << "the stream data are encrypted";
    QTemporaryDir ordner;
    const QString pfad = ablegen(ordner, "kommentar.pdf", pdf);
    EXPECT_EQ(qpdfObjekt(pfad, "k", 4, true), "0 0 m 10 10 l S ");

    // Many dictionaries that never close, or close deep down, in an object
    // that names /ByteRange: each is looked at once, not read to its end.
    for (const QByteArray& boeses :
         {"<< /Type /Sig /ByteRange [0 1 2 3] " + QByteArray("<< /A (x) ").repeated(150000),
          "<< /Type /Sig /ByteRange [0 1 2 3] /Contents <00> " + QByteArray("<< /A ").repeated(100000) +
              QByteArray(">> ").repeated(100000) + ">>"}) {
        const QByteArray eingabe = test::pdfAusNummerierten(
            {{1, "<< /Type /Catalog /Pages 2 0 R /Boese 4 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
             {4, boeses}},
            1);
        EXPECT_EQ(test::unterGrenzen([&] {
                      SystemZufall z;
                      return !verschluesselung::verschluesselnMit(eingabe, std::nullopt, "k", {}, z).pdf.isEmpty();
                  }),
                  QString());
    }
    // The closed signature dictionary is still found as one.
    EXPECT_TRUE(verschluesselung::unterschrieben(test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog /Pages 2 0 R /S 3 0 R >>"},
         {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
         {3, "<< /Type /Sig /Filter /X /ByteRange [0 1 2 3] /Prop << /Build << /App << /Name /Y >> >> >> "
             "/Contents <00> >>"}},
        1)));
}
