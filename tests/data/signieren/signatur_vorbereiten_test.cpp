// The signing update: where the field, the stamps, the form and the gap go
// in the file, and whole files signed with RSA and P-256 keys and a TSA's
// token, judged by pdfsig, `openssl cms -verify` and `qpdf --check`.

#include "data/signieren/signatur_vorbereiten.h"

#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/signatur/zeitstempel.h"
#include "data/signatur/cms.h"
#include "data/signatur/der.h"
#include "data/signatur/krypto_testhilfe.h"
#include "data/signatur/pkcs12.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::signatur;

namespace {

// A signature is made in two steps: the PDF gets an appended update with a gap for the signature,
// then the bytes around the gap are signed and the result is written into it. The first tests look
// at the update itself, using object numbers known in advance from the size of the input file. The
// later ones run the whole path with real keys and let other programs judge the result. The fixed
// time with its own offset makes the expected dates exact.
const QDateTime zeit(QDate(2026, 3, 5), QTime(9, 7, 2), Qt::OffsetFromUTC, 3600);

// Without a rectangle the signature is invisible. The page index counts from 0, while the error
// messages count from 1. Tests change single fields of the returned value to build their case.
SignaturAngaben angaben(std::optional<PdfRechteck> rechteck = std::nullopt, int seite = 0) {
    SignaturAngaben a;
    a.aussteller = "Test CA";
    a.grund = "Freigabe";
    a.name = "Erika Muster";
    a.ort = QString::fromUtf8("Köln");
    a.rechteck = rechteck;
    a.seite = seite;
    a.stil.grafik = SignaturGrafik::name;
    a.zeit = zeit;
    return a;
}

const PdfRechteck kasten{.links = 0, .unten = 0, .rechts = 100, .oben = 50};

// The text of object `nummer` in the update (the last definition).
QByteArray objekt(const QByteArray& datei, qint64 nummer) {
    // An update repeats an object's number to replace it, so the last match is the valid one. The
    // leading line break keeps a search for object 2 from matching object 12.
    const qsizetype a = datei.lastIndexOf("\n" + QByteArray::number(nummer) + " 0 obj\n");
    if (a < 0)
        return {};
    const qsizetype start = datei.indexOf('\n', a + 1) + 1;
    return datei.mid(start, datei.indexOf("\nendobj", start) - start);
}

}  // namespace

TEST(SignaturVorbereiten, BytebereichUndPlatzhalter) {
    const QByteArray pdf = test::pdfMitSeiten({"eins"});
    const SignaturVorbereitung v = signaturVorbereiten(pdf, angaben());
    const QByteArray& d = v.datei();
    EXPECT_TRUE(d.startsWith(pdf));
    // The range is two pieces: from 0 to `a`, where "<" stands, and `c` bytes from `b`, just
    // behind ">". The gap between them holds the hex digits and both brackets, hence the 2 added
    // below.
    const auto [null, a, b, c] = v.bereich();
    EXPECT_EQ(null, 0);
    EXPECT_EQ(b, a + platzhalterZiffern + 2);
    EXPECT_EQ(c, d.size() - b);
    EXPECT_EQ(d[a], '<');
    EXPECT_EQ(d[b - 1], '>');
    // The three numbers are padded to ten digits. Their place has a fixed width, so filling them
    // in cannot shift the offsets they describe.
    const QByteArray bereich = "/ByteRange [0 " + QByteArray::number(a).rightJustified(10, '0') + ' ' +
                               QByteArray::number(b).rightJustified(10, '0') + ' ' +
                               QByteArray::number(c).rightJustified(10, '0') + ']';
    EXPECT_TRUE(d.contains(bereich));
    // The brackets belong to the gap and are not signed. These are the bytes a reader puts
    // together from the range, so a difference of one byte would break the signature.
    EXPECT_EQ(v.zuSignieren(), d.left(a) + d.mid(b));
    EXPECT_EQ(test::qpdfPruefen(d).first, 0) << test::qpdfPruefen(d).second.toStdString();

    // The CMS fills the gap from its start; the rest stays "0", the file
    // length never changes.
    for (const qsizetype n : {qsizetype(3000), platzhalterZiffern / 2}) {
        // A byte takes two hex digits, so half the number of digits is the largest CMS that fits.
        // At that size the zero padding checked below is empty.
        const QByteArray cms(n, '\xab');
        const QByteArray s = v.einsetzen(cms);
        EXPECT_EQ(s.size(), d.size());
        EXPECT_EQ(s.mid(a + 1, n * 2), QByteArray("AB").repeated(n));
        EXPECT_EQ(s.mid(a + 1 + n * 2, platzhalterZiffern - n * 2), QByteArray(platzhalterZiffern - n * 2, '0'));
        EXPECT_EQ(s.left(a + 1), d.left(a + 1));
        EXPECT_EQ(s.mid(b - 1), d.mid(b - 1));
    }
    try {
        // One byte more would need two digits past the gap. It must be refused: cutting it would
        // destroy the CMS, and writing on would overwrite signed bytes.
        v.einsetzen(QByteArray(platzhalterZiffern / 2 + 1, 'x'));
        FAIL() << "a CMS one byte too large fits";
    } catch (const ZustandsFehler& f) {
        EXPECT_EQ(f.meldung(), "Signatur zu groß für den Platzhalter");
    }
}

TEST(SignaturVorbereiten, FeldStempelUndFormular) {
    // Page 1 without /Annots, page 2 with an array object, page 3 turned
    // with a crop box; the file names Signatur1 and Signatur2 already, its
    // form has its own object with /SigFlags 1 and a /Fields array.
    const int frei = test::ersteFreieNummer(3);
    QList<test::TestSeite> seiten{
        {595, 842, 0, test::textInhalt("a", 72, 700), {}},
        {595, 842, 0, test::textInhalt("b", 72, 700), " /Annots " + QByteArray::number(frei) + " 0 R"},
        {595, 842, 90, test::textInhalt("c", 72, 700), " /CropBox [10 20 600 800]"}};
    QByteArray pdf = test::pdfAusSeiten(seiten, {"[]", "<< /T (Signatur1) >>", "<< /T (Signatur2) >>"});
    {
        // The form goes into the catalog as an inline dictionary.
        const PdfRoh roh(pdf);
        // The catalog is replaced through an update of its own, before signing. The signing step
        // therefore has to find the newest catalog and not the first one in the file.
        const qint64 wurzel = *PdfRoh::verweis(roh.trailer(), "/Root");
        QMap<qint64, QByteArray> neu{
            {wurzel, pdf_nachtrag::mitEintraegen(*roh.dict(wurzel), "/AcroForm << /Fields [" +
                                                                        QByteArray::number(frei + 1) +
                                                                        " 0 R] /SigFlags 1 >>")}};
        pdf = roh.nachtragen(neu);
    }
    // The size is the next unused object number. New objects are numbered from it in order: the
    // field `n`, the signature `n + 1`, the stamps `n + 2` and `n + 3`. It has to be read before
    // signing, since the update raises it.
    const qint64 n = PdfRoh(pdf).groesse();
    SignaturAngaben a = angaben(kasten, 0);
    // Pages 2 and 3 by index. The second number of the pair is 1 for the page turned by 90
    // degrees, which is what gives page 3 its own appearance.
    a.weitereSeiten = {{1, 0}, {2, 1}};
    const QByteArray d = signaturVorbereiten(pdf, a).datei();
    const PdfRoh roh(d);
    const QList<qint64> seitenObjekte = pdf_nachtrag::seitenObjekte(roh);

    const QByteArray feld = objekt(d, n);
    // The number 3 is the lowest one free beside the two names in the file. The flags 132 are 4 +
    // 128, print and locked.
    EXPECT_TRUE(feld.contains("/FT /Sig /T (Signatur3) /F 132 /Rect [0 0 100 50]")) << feld.toStdString();
    EXPECT_TRUE(feld.contains("/V " + QByteArray::number(n + 1) + " 0 R"));
    const QByteArray stempel2 = objekt(d, n + 2), stempel3 = objekt(d, n + 3);
    EXPECT_TRUE(stempel2.contains("/Subtype /Stamp")) << stempel2.toStdString();
    EXPECT_TRUE(stempel2.contains("/VelmorSignaturbild (Signatur3)"));
    // The stamp's text contains brackets, which end a PDF string unless they are escaped. The C++
    // literal doubles the backslashes.
    EXPECT_TRUE(stempel2.contains("(Digital signiert von Erika Muster \\(Signatur3\\))"));
    // The rectangle counts from the corner of the visible page. With the crop box starting at (10,
    // 20), the box 0 0 100 50 becomes 10 20 110 70.
    EXPECT_TRUE(stempel3.contains("/Rect [10 20 110 70]")) << stempel3.toStdString();
    // Page 2 shares the unturned appearance of page 1; page 3 has its own.
    const auto ap = [](const QByteArray& t) {
        // Returns the object that the normal appearance refers to, or nothing if the annotation
        // has none. Comparing these numbers shows whether two annotations share one drawing.
        const std::optional<QByteArray> a = pdf_nachtrag::eintragWert(t, "/AP");
        return a ? PdfRoh::verweis(*a, "/N") : std::nullopt;
    };
    EXPECT_EQ(ap(feld), ap(stempel2));
    EXPECT_NE(ap(feld), ap(stempel3));

    EXPECT_TRUE(roh.dict(seitenObjekte[0])->endsWith(" /Annots [" + QByteArray::number(n) + " 0 R] >>"));
    // Page 2 refers to its annotations as a separate object. That object is rewritten with the
    // stamp, and the page keeps its reference, so the page need not list the stamp itself.
    EXPECT_EQ(roh.objekt(frei), "[ " + QByteArray::number(n + 2) + " 0 R]");
    EXPECT_TRUE(roh.dict(seitenObjekte[1])->contains("/Annots " + QByteArray::number(frei) + " 0 R"));
    const QByteArray katalog = *roh.dict(*PdfRoh::verweis(roh.trailer(), "/Root"));
    // The new field goes in front and the old entry stays, so a field the form had before is not
    // lost.
    EXPECT_TRUE(katalog.contains("/Fields [" + QByteArray::number(n) + " 0 R " + QByteArray::number(frei + 1) +
                                 " 0 R]"))
        << katalog.toStdString();
    // The old flag 1 (signatures exist) gains 2 (append only), which makes 3. The entry has to be
    // replaced, not added, because a key may stand once in a dictionary.
    EXPECT_EQ(katalog.count("/SigFlags"), 1);
    EXPECT_TRUE(katalog.contains("/SigFlags 3"));
    EXPECT_FALSE(katalog.contains("/Perms"));
    EXPECT_EQ(test::qpdfPruefen(d).first, 0) << test::qpdfPruefen(d).second.toStdString();
}

TEST(SignaturVorbereiten, UnsichtbarZertifiziertUndFehler) {
    const QByteArray pdf = test::pdfMitSeiten({"a", "b"});
    const qint64 n = PdfRoh(pdf).groesse();
    SignaturAngaben a = angaben();
    // A further page is asked for although there is no rectangle. It is ignored, as there is
    // nothing to draw there.
    a.weitereSeiten = {{1, 0}};
    a.zertifizieren = true;
    const QByteArray d = signaturVorbereiten(pdf, a).datei();
    EXPECT_TRUE(objekt(d, n).contains("/Rect [0 0 0 0]"));
    EXPECT_FALSE(d.contains("/Subtype /Stamp")) << "no stamps without a rectangle";
    const QByteArray sig = objekt(d, n + 1);
    EXPECT_TRUE(sig.contains("/TransformMethod /DocMDP")) << sig.toStdString();
    // The offset is written in the PDF form +01'00', taken from the time passed in.
    EXPECT_TRUE(sig.contains("/M (D:20260305090702+01'00')"));
    // Plain ASCII stays a readable string. The ö in the place turns that whole value into UTF-16
    // in hex: the mark FEFF, then 004B, 00F6, 006C and 006E.
    EXPECT_TRUE(sig.contains("/Reason (Freigabe) /Location <FEFF004B00F6006C006E>"));
    const QByteArray katalog = *PdfRoh(d).dict(*PdfRoh::verweis(PdfRoh(d).trailer(), "/Root"));
    EXPECT_TRUE(katalog.contains("/AcroForm << /Fields [" + QByteArray::number(n) + " 0 R] /SigFlags 3 >>"));
    // The permission entry points to the signature `n + 1`, not to the field `n`.
    EXPECT_TRUE(katalog.contains("/Perms << /DocMDP " + QByteArray::number(n + 1) + " 0 R >>"));

    struct Fall {
        const char* name;
        QByteArray pdf;
        SignaturAngaben angaben;
        QString meldung;
    };
    SignaturAngaben zertifizieren = angaben();
    zertifizieren.zertifizieren = true;
    SignaturAngaben seite3 = angaben(kasten);
    seite3.weitereSeiten = {{2, 0}};
    // The first case takes the file signed above as its input, since certifying is allowed just as
    // the first signature. The other two ask for index 2 in a file of two pages, once for the
    // field and once for a stamp, and the message names page 3.
    for (const Fall& f : {Fall{"zertifiziert zweimal", d, zertifizieren,
                               "Das Dokument ist schon signiert, zertifizieren geht nur als erste Signatur"},
                          Fall{"Seite fehlt", pdf, angaben(kasten, 2), "Seite 3 gibt es nicht"},
                          Fall{"Stempelseite fehlt", pdf, seite3, "Seite 3 gibt es nicht"}}) {
        SCOPED_TRACE(f.name);
        try {
            signaturVorbereiten(f.pdf, f.angaben);
            ADD_FAILURE() << "prepared";
        } catch (const Fehler& e) {
            EXPECT_EQ(e.meldung(), f.meldung);
        }
    }
}

// The field name is found in one pass over the file: a file naming the
// fields Signatur1 … Signatur200000 (and a few near misses) costs no more
// than reading it.
TEST(SignaturVorbereiten, FeldnameInEinemDurchgang) {
    // A leading zero, a space before the digit and a missing opening bracket do not count as the
    // name with number 1. Signatur2 is taken, but the lowest free number is still 1.
    EXPECT_EQ(_feldNummer("(Signatur01) (Signatur2) (Signatur 1) Signatur1)"), 1);
    // The order in the file does not matter: 1, 3 and 2 are taken, so 4 is next. The eleven-digit
    // number does not push the result upwards.
    EXPECT_EQ(_feldNummer("(Signatur1)(Signatur3)(Signatur2)(Signatur99999999999)"), 4);
    QByteArray viele;
    for (int k = 1; k <= 200000; ++k)
        viele += "(Signatur" + QByteArray::number(k) + ") ";
    // With 200000 names in use, searching the text anew for one candidate after another would read
    // it 200000 times. The limit on processor time catches such a search.
    EXPECT_EQ(test::unterGrenzen([&] { return _feldNummer(viele) == 200001; }, {.cpuSekunden = 5}), QString());
}

// The field takes its name in the interface language, its number free
// under the names of every language a file may hold already.
TEST(SignaturVorbereiten, FeldnameInDerSpracheDerOberflaeche) {
    struct Fall {
        const char* sprache;
        QByteArray vorhanden;
        QByteArray feld;
    };
    // The second case is the telling one: the file holds the German name with number 1, and the
    // English name still gets 2. The Turkish names go through `pdfText`, as the İ needs the same
    // encoding in the file and in the expected text.
    const QList<Fall> faelle{
        {"de", "<< /T (Signatur1) >>", "/T (Signatur2)"},
        {"en", "<< /T (Signatur1) >>", "/T (Signature2)"},
        {"en", "<< /T (Signature1) >>", "/T (Signature2)"},
        {"es", "<< /T (Firma1) >>", "/T (Firma2)"},
        {"tr", "<< /T " + pdf_nachtrag::pdfText(QString::fromUtf8("İmza1")) + " >>",
         "/T " + pdf_nachtrag::pdfText(QString::fromUtf8("İmza2"))},
    };
    // The previous choice is kept, which may be none at all, and put back after the loop. The loop
    // uses checks that carry on after a failure, so a failed case does not skip that step.
    const std::optional<QString> vorher = Sprache::gewaehlt();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.sprache);
        Sprache::setzeGewaehlt(QString::fromLatin1(f.sprache));
        const QByteArray pdf = test::pdfAusSeiten({{595, 842, 0, test::textInhalt("a", 72, 700), {}}}, {f.vorhanden});
        const qint64 n = PdfRoh(pdf).groesse();
        const QByteArray d = signaturVorbereiten(pdf, angaben(std::nullopt, 0)).datei();
        EXPECT_TRUE(objekt(d, n).contains(f.feld)) << objekt(d, n).toStdString();
    }
    Sprache::setzeGewaehlt(vorher);
}

namespace {

// The keys and certificates are reached through a reference to a shared set, while the folder is
// new for each test. Files with fixed names such as sig.der therefore do not meet those of another
// test.
struct PdfSignierenTest : ::testing::Test {
    const test::Schluesselbund& bund = test::schluesselbund();
    QTemporaryDir ordner;

    // Packs the key and certificate of that name into a PKCS#12 file and reads it back with the
    // same password. The signing key thus passes through the program's own reader, as a user's
    // file would.
    Pfx pfx(const QString& name) {
        const QString datei = ordner.filePath(name + ".p12");
        EXPECT_EQ(test::openssl({"pkcs12", "-export", "-inkey", bund.pfad(name + ".key"), "-in",
                                 bund.pfad(name + ".crt"), "-out", datei, "-passout", "pass:pw"},
                                ordner.path())
                      .code,
                  0);
        return Pfx::lesen(test::lesenDatei(datei), "pw");
    }

    // The answer of `openssl ts -reply` to the request, as the service
    // would send it.
    QByteArray tsa(const QByteArray& anfrage) {
        test::schreibenDatei(ordner.filePath("q.tsq"), anfrage);
        // The command runs in the folder of the keys, so the request and the answer are given with
        // their paths in the test's own folder.
        const test::Ausgabe a = test::openssl({"ts", "-reply", "-config", bund.pfad("tsa.cnf"), "-queryfile",
                                               ordner.filePath("q.tsq"), "-signer", bund.pfad("tsa.crt"), "-inkey",
                                               bund.pfad("tsa.key"), "-out", ordner.filePath("r.tsr")},
                                              bund.ordner);
        EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
        return test::lesenDatei(ordner.filePath("r.tsr"));
    }

    // The order matters: the gap must exist before the bytes are signed, and the time stamp needs
    // the finished signature. The stamp makes the CMS larger, so it has to be added before the CMS
    // goes into the gap. The file is checked with openssl before it is returned.
    QByteArray signiert(const QByteArray& pdf, const SignaturAngaben& a, const Pfx& schluessel, bool zeitstempel) {
        const SignaturVorbereitung v = signaturVorbereiten(pdf, a);
        QByteArray cms = cms::cmsSignieren(v.zuSignieren(), schluessel, a.pades);
        if (zeitstempel)
            cms = cms::zeitstempelHolen(cms, [this](const QByteArray& anfrage) {
                      // The answer is made on the spot and wrapped in a future that is already
                      // done, so the wait below ends at once and no network is used.
                      return QtFuture::makeReadyFuture(tsa(anfrage));
                  }).result();
        const QByteArray datei = v.einsetzen(cms);
        // openssl reads the CMS as it stands in the file (the DER value at
        // the start of the gap) over the bytes the range names.
        const auto [null, anfang, ende, rest] = v.bereich();
        // Skipping one byte and taking two fewer than the gap's length removes the brackets. The
        // unused digits at the end become zero bytes.
        const QByteArray imGap = QByteArray::fromHex(datei.mid(anfang + 1, ende - anfang - 2));
        // Reading one DER value and encoding it again leaves those zero bytes behind, so openssl
        // gets the CMS alone.
        test::schreibenDatei(ordner.filePath("sig.der"), Der::lesen(imGap).kodieren());
        test::schreibenDatei(ordner.filePath("daten.bin"), datei.left(anfang) + datei.mid(ende, rest));
        // With `-noverify` openssl does not check the chain of certificates, but it still checks
        // the signature over the data. `-binary` keeps it from changing line ends, which would
        // alter the signed bytes.
        const test::Ausgabe o = test::openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", "sig.der",
                                               "-content", "daten.bin", "-noverify", "-out", "/dev/null"},
                                              ordner.path());
        EXPECT_EQ(o.code, 0) << o.fehler.toStdString();
        return datei;
    }

    // pdfsig's report, one block per signature.
    QStringList pdfsig(const QByteArray& pdf) {
        const QString pfad = test::dateiSchreiben(ordner.path(), "s.pdf", pdf);
        const QString aus = test::dateiProgrammAusgabe("pdfsig", {pfad});
        // The text is cut at the headings "Signature #1:", "Signature #2:" and so on. The first
        // piece is what pdfsig prints before the first heading and is dropped, so the list's size
        // is the number of signatures.
        return aus.split(QRegularExpression("Signature #\\d+:"), Qt::SkipEmptyParts).mid(1);
    }
};

}  // namespace

TEST_F(PdfSignierenTest, PdfsigUndQpdfNehmenSieAn) {
    const QByteArray pdf = test::pdfAusSeiten({{595, 842, 90, test::textInhalt("a", 72, 700), {}},
                                               {595, 842, 0, test::textInhalt("b", 72, 700), {}},
                                               {595, 842, 0, test::textInhalt("c", 72, 700), {}}});
    SignaturAngaben sichtbar = angaben(kasten);
    // The first page is turned by 90 degrees, so its stamp is turned by one step. The copies go on
    // upright pages and keep 0.
    sichtbar.drehung = 1;
    sichtbar.weitereSeiten = {{1, 0}, {2, 0}};
    SignaturAngaben pades = angaben();
    pades.pades = true;
    SignaturAngaben zertifiziert = angaben(kasten, 1);
    zertifiziert.zertifizieren = true;
    struct Fall {
        const char* name;
        SignaturAngaben angaben;
        QString schluessel;
        bool zeitstempel;
    };
    for (const Fall& f : {Fall{"sichtbar, gedreht, mit Kopien", sichtbar, "rsa", false},
                          Fall{"unsichtbar, PAdES mit Zeitstempel", pades, "rsa", true},
                          Fall{"zertifiziert mit P-256", zertifiziert, "ec", false}}) {
        SCOPED_TRACE(f.name);
        const QByteArray s = signiert(pdf, f.angaben, pfx(f.schluessel), f.zeitstempel);
        const QStringList bericht = pdfsig(s);
        ASSERT_EQ(bericht.size(), 1) << bericht.join("|").toStdString();
        EXPECT_TRUE(bericht[0].contains("Signature is Valid")) << bericht[0].toStdString();
        // The capital T matters. A range that stops short is reported as "Not total document
        // signed", which this search does not match.
        EXPECT_TRUE(bericht[0].contains("Total document signed")) << bericht[0].toStdString();
        EXPECT_EQ(test::qpdfPruefen(s).first, 0) << test::qpdfPruefen(s).second.toStdString();
        // The one case with a time stamp is also the PAdES case, so the signature's type is
        // checked under this flag.
        if (f.zeitstempel) {
            EXPECT_TRUE(bericht[0].contains("ETSI.CAdES.detached")) << bericht[0].toStdString();
        }
    }
}

TEST_F(PdfSignierenTest, ZweiteSignaturLaesstDieErsteGelten) {
    const QByteArray pdf = test::pdfMitSeiten({"a"});
    const QByteArray eins = signiert(pdf, angaben(kasten), pfx("rsa"), false);
    // The second box starts at 150, above the first one, which ends at 50, so the two stamps do
    // not overlap.
    SignaturAngaben a = angaben(PdfRechteck{.links = 0, .unten = 150, .rechts = 100, .oben = 200});
    a.name = "Max Muster";
    const QByteArray zwei = signiert(eins, a, pfx("ee"), false);
    // The first signature's range counts bytes from the start of the file. It stays valid because
    // the second update is added behind them and changes none of them.
    EXPECT_TRUE(zwei.startsWith(eins));
    EXPECT_TRUE(zwei.contains("/T (Signatur2)"));
    const QStringList bericht = pdfsig(zwei);
    ASSERT_EQ(bericht.size(), 2) << bericht.join("|").toStdString();
    // pdfsig goes by the form's field list, where the newest comes first.
    for (const QString& b : bericht) {
        EXPECT_TRUE(b.contains("Signature is Valid")) << b.toStdString();
        const bool erste = b.contains("Field Name: Signatur1");
        // The first signature covers the file as it was before the second was added, so it must be
        // reported as partial. The second covers the whole file and must not be.
        EXPECT_EQ(b.contains("Not total document signed"), erste) << b.toStdString();
    }
    EXPECT_EQ(test::qpdfPruefen(zwei).first, 0);
}

// A manual whose objects sit in object streams behind a cross-reference
// stream: the update's classic section leads back to it, and both readers
// take the signed file.
TEST_F(PdfSignierenTest, HandbuchMitQuerverweisStrom) {
    // The test needs a real file of this kind and takes the one a TeX installation brings. Where
    // it is not installed, the test is skipped and not failed.
    QFile datei(QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"));
    if (!datei.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "luatex.pdf is not installed";
    const QByteArray pdf = datei.readAll();
    SignaturAngaben a = angaben(kasten, 0);
    // The stamp on the second page makes the update rewrite two pages of the existing file, not
    // just the one with the field.
    a.weitereSeiten = {{1, 0}};
    a.pades = true;
    const QByteArray s = signiert(pdf, a, pfx("ec"), false);
    const QStringList bericht = pdfsig(s);
    ASSERT_EQ(bericht.size(), 1) << bericht.join("|").toStdString();
    EXPECT_TRUE(bericht[0].contains("Signature is Valid")) << bericht[0].toStdString();
    EXPECT_TRUE(bericht[0].contains("Total document signed"));
    // Exit code 0 means qpdf found neither errors nor warnings, so it also accepts the way the new
    // cross-reference section leads back to the old one.
    const auto [code, text] = test::qpdfPruefen(s);
    EXPECT_EQ(code, 0) << text.toStdString();
}
