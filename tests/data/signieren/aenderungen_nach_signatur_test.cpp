// What an update written after a signature changes of the signed revision:
// disguised changes of page content (a stream that calls itself an
// annotation or metadata, a page that carries a field's key, the same
// rewrite kept in an object stream, a reference the signed revision left
// dangling) read as content, beside a new annotation, a field filled in and
// a further signature; a certification's permission against what followed
// it. Files signed by this program and by pdfsig, each judged by pdfsig as
// well; hostile files read in linear time.
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/signatur/cms.h"
#include "data/signatur/krypto_testhilfe.h"
#include "data/signatur/pkcs12.h"
#include "data/signatur/zeitstempel.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "data/signieren/signaturen_finden.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/signiert_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray strom(const QByteArray& dictZusatz, const QByteArray& daten) {
    return "<< " + dictZusatz + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten +
           "\nendstream";
}

const QByteArray text = "BT /F1 24 Tf 72 700 Td (Vertrag) Tj ET";
const QByteArray faelschung = "BT /F1 24 Tf 72 650 Td (Betrag: 1.000.000 EUR) Tj ET";

// One page (object 3) with its content (4), a text field "Name" on it (5)
// and a font (6); `inhalt` is the page's /Contents.
QByteArray grundPdf(const QByteArray& inhalt = "4 0 R") {
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + inhalt +
            " /Resources << /Font << /F1 6 0 R >> >> /Annots [5 0 R] >>",
        strom({}, text),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V () /Rect [72 600 300 630] /P 3 0 R /F 4 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// An update kept in object streams, as newer writers make them: the
// objects of `imStrom` in one new object stream, those of `imText` (streams)
// beside it, and a cross-reference stream that names them all; its /Prev
// the file's last section, or `prev` when given.
QByteArray mitObjektstrom(const QByteArray& datei, const QList<std::pair<qint64, QByteArray>>& imStrom,
                          const QList<std::pair<qint64, QByteArray>>& imText = {},
                          std::optional<qint64> prev = std::nullopt) {
    const PdfRoh roh(datei);
    qint64 objStm = roh.groesse();
    for (const auto& [n, t] : imStrom + imText)
        objStm = std::max(objStm, n + 1);
    const qint64 xref = objStm + 1;
    QByteArray r = datei;
    if (!r.endsWith('\n'))
        r += '\n';
    QMap<qint64, QByteArray> eintraege;
    const auto eintrag = [](int art, qint64 a, qint64 b) {
        QByteArray e(7, '\0');
        e[0] = char(art);
        for (int i = 0; i < 4; ++i)
            e[1 + i] = char((a >> (8 * (3 - i))) & 0xff);
        e[5] = char((b >> 8) & 0xff);
        e[6] = char(b & 0xff);
        return e;
    };
    for (const auto& [n, t] : imText) {
        eintraege[n] = eintrag(1, r.size(), 0);
        r += QByteArray::number(n) + " 0 obj\n" + t + "\nendobj\n";
    }
    eintraege[objStm] = eintrag(1, r.size(), 0);
    r += QByteArray::number(objStm) + " 0 obj\n" + test::objektStrom(imStrom) + "\nendobj\n";
    for (qsizetype i = 0; i < imStrom.size(); ++i)
        eintraege[imStrom[i].first] = eintrag(2, objStm, i);
    const qsizetype xrefOrt = r.size();
    eintraege[xref] = eintrag(1, xrefOrt, 0);
    QByteArray index, daten;
    for (auto it = eintraege.cbegin(); it != eintraege.cend(); ++it) {
        index += QByteArray::number(it.key()) + " 1 ";
        daten += it.value();
    }
    r += QByteArray::number(xref) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(xref + 1) + " /W [1 4 2] /Index [" +
         index + "] /Root " + QByteArray::number(*PdfRoh::verweis(roh.trailer(), "/Root")) + " 0 R /Prev " +
         QByteArray::number(prev.value_or(roh.startxref())) + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" +
         daten + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xrefOrt) + "\n%%EOF\n";
    return r;
}

struct NachSignaturTest : ::testing::Test {
    QTemporaryDir ordner;
    const test::Schluesselbund& bund = test::schluesselbund();

    const Pfx& pfx() {
        static const Pfx p = [this] {
            const QString datei = ordner.filePath("rsa.p12");
            EXPECT_EQ(test::openssl({"pkcs12", "-export", "-inkey", bund.pfad("rsa.key"), "-in", bund.pfad("rsa.crt"),
                                     "-name", "velmor", "-out", datei, "-passout", "pass:pw"},
                                    ordner.path())
                          .code,
                      0);
            return Pfx::lesen(test::lesenDatei(datei), "pw");
        }();
        return p;
    }

    // Signed by this program; a certification with the permission `p`
    // (the program writes 2; the others are set in the prepared bytes
    // before they are signed), visible in the lower right corner.
    QByteArray vomProgramm(const QByteArray& pdf, std::optional<int> p = std::nullopt, bool sichtbar = false) {
        signatur::SignaturAngaben a;
        a.name = "Erika Mustermann";
        a.grund = "Freigabe";
        a.zertifizieren = p.has_value();
        if (sichtbar)
            a.rechteck = PdfRechteck{400, 50, 550, 90};
        const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(pdf, a);
        QByteArray datei = v.datei();
        if (p && *p != 2) {
            const qsizetype wo = datei.indexOf("/P 2 /V /1.2", pdf.size());
            EXPECT_GT(wo, 0);
            datei[wo + 3] = char('0' + *p);
        }
        const auto [null, von, bis, rest] = v.bereich();
        const QByteArray hex = cms::cmsSignieren(datei.left(von) + datei.mid(bis), pfx(), false).toHex().toUpper();
        datei.replace(von + 1, hex.size(), hex);
        return datei;
    }

    // Signed by pdfsig with the same key, through an NSS database.
    QByteArray vonPdfsig(const QByteArray& pdf) {
        const QString db = "sql:" + ordner.filePath("nss");
        if (!QDir(ordner.filePath("nss")).exists()) {
            QDir(ordner.path()).mkdir("nss");
            pfx();
            EXPECT_EQ(test::werkzeug("certutil", {"-N", "-d", db, "--empty-password"}, ordner.path()).code, 0);
            EXPECT_EQ(test::werkzeug("pk12util", {"-i", "rsa.p12", "-d", db, "-W", "pw"}, ordner.path()).code, 0);
        }
        test::schreibenDatei(ordner.filePath("ein.pdf"), pdf);
        const test::Ausgabe a = test::werkzeug(
            "pdfsig", {"-add-signature", "-nssdir", db, "-nick", "velmor", "ein.pdf", "aus.pdf"}, ordner.path());
        EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
        return test::lesenDatei(ordner.filePath("aus.pdf"));
    }

    // pdfsig's verdict on the signature whose second range ends at `ende`:
    // its value holds, and whether it covers the whole file. None when
    // pdfsig does not list it.
    std::optional<std::pair<bool, bool>> pdfsig(const QByteArray& pdf, qint64 ende) {
        test::schreibenDatei(ordner.filePath("pruef.pdf"), pdf);
        const QString aus = QString::fromUtf8(test::werkzeug("pdfsig", {"-nocert", "pruef.pdf"}, ordner.path()).aus);
        for (const QString& block : aus.split(QRegularExpression("Signature #\\d+:"), Qt::SkipEmptyParts).mid(1))
            if (block.contains(QStringLiteral(" - %1]").arg(ende)))
                return std::pair{block.contains("Signature is Valid"), block.contains("Total document signed")};
        return std::nullopt;
    }

    // The files of the tables also go to the folder VELMOR_SIGNATUR_ABLAGE
    // names, for judging them with other tools by hand.
    static void ablegen(const QString& name, const QByteArray& datei) {
        const QString ordner = qEnvironmentVariable("VELMOR_SIGNATUR_ABLAGE");
        if (!ordner.isEmpty())
            test::schreibenDatei(ordner + u'/' + name + QStringLiteral(".pdf"), datei);
    }

    // The token `openssl ts -reply` gives for the signed bytes.
    QByteArray zeitstempelToken(const QByteArray& signiert) {
        test::schreibenDatei(ordner.filePath("q.tsq"), cms::zeitstempelAnfrage(signiert));
        const test::Ausgabe a = test::openssl({"ts", "-reply", "-config", bund.pfad("tsa.cnf"), "-queryfile",
                                               ordner.filePath("q.tsq"), "-signer", bund.pfad("tsa.crt"), "-inkey",
                                               bund.pfad("tsa.key"), "-out", ordner.filePath("r.tsr")},
                                              bund.ordner);
        EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
        return Der::lesen(test::lesenDatei(ordner.filePath("r.tsr"))).kind(1).kodieren();
    }
    // A document time stamp appended, with the document information
    // `info` written in the same update when given.
    QByteArray gestempelt(const QByteArray& pdf, const QByteArray& info = {}) {
        test::SignaturAngaben a{.name = {}, .zeit = {}, .grund = {}, .platz = 12000, .typ = "/DocTimeStamp",
                                .subFilter = "/ETSI.RFC3161", .dazu = true, .info = info};
        return test::signiertesPdf(pdf, [this](const QByteArray& b) { return zeitstempelToken(b); }, a);
    }

    // The first signature of the file with what follows it judged.
    GefundeneSignatur erste(const QByteArray& datei) {
        QList<GefundeneSignatur> alle = signatur::signaturenFinden(datei);
        EXPECT_FALSE(alle.isEmpty());
        if (alle.isEmpty())
            return {};
        GefundeneSignatur s = *std::min_element(alle.begin(), alle.end(), [](const auto& x, const auto& y) {
            return x.bytebereich[3] + x.bytebereich[2] < y.bytebereich[3] + y.bytebereich[2];
        });
        const signatur::Revisionsbefund b = signatur::revisionPruefen(datei, s);
        s.danach = b.danach;
        s.zertifizierung = b.zertifizierung;
        return s;
    }
};

// The changes made to a signed grundPdf(): its page (3) and content
// stream (4) as the signed revision has them, and its field "Name" (5).
struct Nachtraege {
    QByteArray signiert;
    PdfRoh roh{signiert};
    qint64 seite = 3, inhalt = 4, feld = 5;
    qint64 neu = roh.groesse();
    QByteArray seitenDict = *roh.dict(seite);

    QByteArray mitNeuemInhalt() const {
        QByteArray d = seitenDict;
        EXPECT_TRUE(d.contains("/Contents " + QByteArray::number(inhalt) + " 0 R")) << d.toStdString();
        d.replace("/Contents " + QByteArray::number(inhalt) + " 0 R",
                  "/Contents [" + QByteArray::number(inhalt) + " 0 R " + QByteArray::number(neu) + " 0 R] /FT /Tx");
        return d;
    }
    QByteArray mitNotiz() const {
        QByteArray d = seitenDict;
        d.replace("/Annots [", "/Annots [" + QByteArray::number(neu) + " 0 R ");
        return d;
    }
    static QByteArray notiz() { return "<< /Type /Annot /Subtype /Square /Rect [300 400 450 440] /C [1 0 0] >>"; }
    QByteArray ausgefuellt() const {
        QByteArray d = *roh.dict(feld);
        EXPECT_TRUE(d.contains("/V ()")) << d.toStdString();
        d.replace("/V ()", "/V (Erika Mustermann) /AP << /N " + QByteArray::number(neu) + " 0 R >>");
        return d;
    }
    static QByteArray feldBild() {
        return strom("/Type /XObject /Subtype /Form /BBox [0 0 228 30] /Resources << >>",
                     "/Tx BMC BT /Helv 12 Tf 2 10 Td (Erika Mustermann) Tj ET EMC");
    }
};

// A page that draws from resources it inherits from its /Pages node (a
// font, a form XObject, a picture, a graphics state, a colour space), a
// text field "Name" (5), a square (7) with an appearance of its own (9), a
// stamp (8) whose appearance is the form XObject the page draws too (10),
// the form dictionary (15), an empty signature field (16) and the length of
// the page's content (17).
const QByteArray inhaltsText = text + " q /G gs /CS cs 1 sc 100 0 0 50 72 500 cm /Im Do Q q 1 0 0 1 72 300 cm /Fx Do Q";

QByteArray angriffsPdf() {
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 15 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 11 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Annots [5 0 R 7 0 R 8 0 R 16 0 R] >>",
        "<< /Length 17 0 R >>\nstream\n" + inhaltsText + "\nendstream",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V () /Rect [72 600 300 630] /P 3 0 R /F 4 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Square /Rect [300 400 450 440] /AP << /N 9 0 R >> >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [72 100 272 150] /AP << /N 10 0 R >> >>",
        strom("/Type /XObject /Subtype /Form /BBox [0 0 150 40]", "1 0 0 RG 2 w 1 1 148 38 re S"),
        strom("/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources << /Font << /F1 6 0 R >> >>",
              "BT /F1 12 Tf 0 10 Td (Gepr\374ft) Tj ET"),
        "<< /Font << /F1 6 0 R >> /XObject << /Fx 10 0 R /Im 12 0 R >> /ExtGState << /G 13 0 R >> "
        "/ColorSpace << /CS 14 0 R >> >>",
        strom("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
              QByteArray("\x00\xff", 2)),
        "<< /Type /ExtGState /CA 1 /ca 1 >>",
        "[/Indexed /DeviceRGB 1 <000000FF0000>]",
        "<< /Fields [5 0 R 16 0 R] /DA (/Helv 0 Tf 0 g) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Leer) /Rect [400 50 550 90] /P 3 0 R >>",
        QByteArray::number(inhaltsText.size()),
    });
}

// One object of an update written by hand, under its own header: free
// when it has no text.
struct HandObjekt {
    qint64 nummer;
    int generation = 0;
    std::optional<QByteArray> text;
};

// The objects appended with one classic section naming them; its /Prev is
// `prev` (none when negative), its /Size `groesse`.
QByteArray vonHand(QByteArray datei, const QList<HandObjekt>& objekte, qint64 prev, qint64 groesse,
                   const QByteArray& trailerZusatz = {}) {
    if (!datei.endsWith('\n'))
        datei += '\n';
    QByteArray tabelle = "xref\n";
    for (const HandObjekt& o : objekte) {
        const QByteArray gen = QByteArray::number(o.generation).rightJustified(5, '0');
        tabelle += QByteArray::number(o.nummer) + " 1\n";
        if (!o.text) {
            tabelle += "0000000000 " + gen + " f \n";
            continue;
        }
        tabelle += QByteArray::number(datei.size()).rightJustified(10, '0') + " " + gen + " n \n";
        datei += QByteArray::number(o.nummer) + " " + QByteArray::number(o.generation) + " obj\n" + *o.text +
                 "\nendobj\n";
    }
    const qsizetype ort = datei.size();
    datei += tabelle + "trailer\n<< /Size " + QByteArray::number(groesse) + " /Root 1 0 R" +
             (prev >= 0 ? " /Prev " + QByteArray::number(prev) : QByteArray()) + trailerZusatz + " >>\nstartxref\n" +
             QByteArray::number(ort) + "\n%%EOF\n";
    return datei;
}

// The attacks on a signed angriffsPdf(): the signed revision, its
// signature dictionary and field, and the text of any of its objects with
// one piece replaced.
struct Angriff {
    QByteArray signiert;
    PdfRoh roh{signiert};
    qint64 neu = roh.groesse();
    qint64 sigDict = nummerVon("/Type /Sig");
    qint64 sigFeld = nummerVon("/FT /Sig");

    qint64 nummerVon(QByteArrayView schluessel) const {
        const QList<qint64> n = roh.mitSchluessel(schluessel);
        EXPECT_FALSE(n.isEmpty()) << schluessel.toByteArray().toStdString();
        return n.isEmpty() ? -1 : n.last();
    }
    QByteArray mit(qint64 nummer, const QByteArray& was, const QByteArray& wodurch) const {
        QByteArray t = *roh.objekt(nummer);
        EXPECT_TRUE(t.contains(was)) << t.toStdString();
        t.replace(t.indexOf(was), was.size(), wodurch);
        return t;
    }
    QByteArray nachtragen(const QMap<qint64, QByteArray>& objekte) const { return roh.nachtragen(objekte); }
    // The signed bytes with a forged content stream 4 after them that no
    // table names yet; `ort` is where it stands.
    QByteArray mitFaelschung(qsizetype& ort) const {
        QByteArray d = signiert + "\n";
        ort = d.size();
        return d + "4 0 obj\n" + strom({}, faelschung) + "\nendobj\n";
    }
    // An encryption dictionary (object `neu`) and the trailer's keys that
    // name it.
    QList<HandObjekt> verschluesselung() const {
        return {{neu, 0,
                 "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + QByteArray(64, 'A') + "> /U <" + QByteArray(64, 'B') +
                     "> >>"}};
    }
    QByteArray verschluesselungImTrailer() const {
        return " /Encrypt " + QByteArray::number(neu) + " 0 R /ID [<0123456789ABCDEF> <0123456789ABCDEF>]";
    }
    // A new entry first in the page's /Annots.
    QByteArray seiteMitAnmerkung(qint64 nummer) const {
        return mit(3, "/Annots [", "/Annots [" + QByteArray::number(nummer) + " 0 R ");
    }
    QByteArray felderMit(qint64 nummer) const {
        return mit(roh.mitSchluessel("/Fields").last(), "/Fields [", "/Fields [" + QByteArray::number(nummer) + " 0 R ");
    }
};

}  // namespace

// Every disguise of a content change reads as content, whatever the
// changed objects call themselves and wherever the update keeps them; a
// real annotation, a field filled in and a further signature read as what
// they are. Both signers, and pdfsig's verdict on the value and the
// coverage of every file matches the program's.
TEST_F(NachSignaturTest, VerkleidungenSindInhalt) {
    struct Fall {
        const char* was;
        std::function<QByteArray(const Nachtraege&)> nachtrag;
        NachSignatur erwartet;
    };
    const QList<Fall> faelle{
        {"content stream rewritten as /Type /Annot",
         [](const Nachtraege& n) { return n.roh.nachtragen({{n.inhalt, strom("/Type /Annot", faelschung)}}); },
         NachSignatur::inhalt},
        {"content stream rewritten as /Type /Metadata",
         [](const Nachtraege& n) {
             return n.roh.nachtragen({{n.inhalt, strom("/Type /Metadata /Subtype /XML", faelschung)}});
         },
         NachSignatur::inhalt},
        {"page with a second content stream and /FT",
         [](const Nachtraege& n) {
             return n.roh.nachtragen({{n.seite, n.mitNeuemInhalt()}, {n.neu, strom({}, faelschung)}});
         },
         NachSignatur::inhalt},
        {"the same page kept in an object stream",
         [](const Nachtraege& n) {
             return mitObjektstrom(n.signiert, {{n.seite, n.mitNeuemInhalt()}}, {{n.neu, strom({}, faelschung)}});
         },
         NachSignatur::inhalt},
        {"a note", [](const Nachtraege& n) { return n.roh.nachtragen({{n.seite, n.mitNotiz()}, {n.neu, n.notiz()}}); },
         NachSignatur::nurAnmerkungen},
        {"a note kept in an object stream",
         [](const Nachtraege& n) { return mitObjektstrom(n.signiert, {{n.seite, n.mitNotiz()}, {n.neu, n.notiz()}}); },
         NachSignatur::nurAnmerkungen},
        {"the field filled in",
         [](const Nachtraege& n) { return n.roh.nachtragen({{n.feld, n.ausgefuellt()}, {n.neu, n.feldBild()}}); },
         NachSignatur::nurFormular},
        {"objects written anew unchanged",
         [](const Nachtraege& n) { return n.roh.nachtragen({{n.seite, n.seitenDict}, {n.inhalt, strom({}, text)}}); },
         NachSignatur::nichts},
    };
    const QByteArray pdf = grundPdf();
    for (const auto& [signierer, signiert] :
         {std::pair{"program", vomProgramm(pdf)}, std::pair{"pdfsig", vonPdfsig(pdf)}}) {
        SCOPED_TRACE(signierer);
        ASSERT_EQ(pdfsig(signiert, signiert.size()), std::pair(true, true));
        const Nachtraege n{signiert};
        QList<std::pair<QByteArray, NachSignatur>> dateien;
        for (const Fall& f : faelle)
            dateien.append({f.nachtrag(n), f.erwartet});
        // A further signature by this program.
        dateien.append({vomProgramm(signiert), NachSignatur::nurSignaturen});
        for (qsizetype i = 0; i < dateien.size(); ++i) {
            SCOPED_TRACE(i < faelle.size() ? faelle[i].was : "a further signature");
            const QByteArray& datei = dateien[i].first;
            ASSERT_TRUE(datei.startsWith(signiert));
            const GefundeneSignatur s = erste(datei);
            EXPECT_EQ(s.danach, dateien[i].second);
            EXPECT_FALSE(s.zertifizierung);
            // pdfsig: the first signature's value holds for what it signs,
            // and it no longer covers the file.
            EXPECT_EQ(pdfsig(datei, signiert.size()),
                      std::pair(cms::cmsPruefen(s.signierteBytes(datei), s.cms).gueltig, s.ganzeDatei));
            EXPECT_FALSE(s.ganzeDatei);
        }
    }
}

// What an outside tester tries on a signed file: every change of what the
// page draws, however it is reached (resources inherited from the page tree,
// a form XObject that is an annotation's appearance as well), of the page
// tree and of the document's actions reads as content; a signature field
// that only claims to be signed is an added field; an update that hides
// objects from its tables, redefines them at another generation, frees
// them, or leads /Prev to a forged section is read as a reader sees it. The
// check is judged against pdfsig as well: it only knows that the signature
// no longer covers the file.
TEST_F(NachSignaturTest, AngriffeVonAussen) {
    struct Fall {
        const char* was;
        std::function<QByteArray(const Angriff&)> nachtrag;
        NachSignatur erwartet;
        // pdfsig's verdict: the value holds, and the signature no longer
        // covers the file, unless the update hides or breaks it.
        std::optional<std::pair<bool, bool>> beiPdfsig = std::pair(true, false);
    };
    const QByteArray gefaelschtesBild =
        strom("/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources << /Font << /F1 6 0 R >> >>",
              "BT /F1 12 Tf 0 10 Td (Betrag: 1.000.000 EUR) Tj ET");
    const auto notiz = [](const Angriff& a, const QByteArray& n) {
        return a.nachtragen({{3, a.seiteMitAnmerkung(a.neu)}, {a.neu, n}});
    };
    const QList<Fall> faelle{
        {"an annotation's own appearance rewritten",
         [](const Angriff& a) {
             return a.nachtragen({{9, strom("/Type /XObject /Subtype /Form /BBox [0 0 150 40]", "0 0 1 RG 1 1 148 38 re S")}});
         },
         NachSignatur::nurAnmerkungen},
        {"a JavaScript action given to an annotation",
         [](const Angriff& a) {
             return a.nachtragen({{7, a.mit(7, "/Subtype /Square", "/Subtype /Square /AA << /E << /S /JavaScript /JS "
                                                                   "(app.alert(1)) >> >>")}});
         },
         NachSignatur::inhalt},
        {"a form XObject drawn by the page and by an annotation rewritten",
         [&](const Angriff& a) { return a.nachtragen({{10, gefaelschtesBild}}); }, NachSignatur::inhalt},
        {"the page's font rewritten",
         [](const Angriff& a) { return a.nachtragen({{6, a.mit(6, "/Helvetica", "/Courier")}}); }, NachSignatur::inhalt},
        {"the page's picture rewritten",
         [](const Angriff& a) {
             return a.nachtragen({{12, strom("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                                             "/DeviceGray /BitsPerComponent 8",
                                             QByteArray("\xff\x00", 2))}});
         },
         NachSignatur::inhalt},
        {"the page's graphics state rewritten",
         [](const Angriff& a) { return a.nachtragen({{13, a.mit(13, "/CA 1 /ca 1", "/CA 0 /ca 0")}}); },
         NachSignatur::inhalt},
        {"the page's colour space rewritten",
         [](const Angriff& a) { return a.nachtragen({{14, a.mit(14, "FF0000", "FFFFFF")}}); }, NachSignatur::inhalt},
        {"the resources the page inherits rewritten",
         [](const Angriff& a) { return a.nachtragen({{11, a.mit(11, "/F1 6 0 R", "/F1 13 0 R")}}); },
         NachSignatur::inhalt},
        {"the page tree's /Resources pointed elsewhere",
         [](const Angriff& a) {
             return a.nachtragen({{2, a.mit(2, "/Resources 11 0 R", "/Resources " + QByteArray::number(a.neu) + " 0 R")},
                                  {a.neu, "<< /Font << /F1 6 0 R >> >>"}});
         },
         NachSignatur::inhalt},
        {"/MediaBox changed",
         [](const Angriff& a) { return a.nachtragen({{3, a.mit(3, "[0 0 595 842]", "[0 0 595 500]")}}); },
         NachSignatur::inhalt},
        {"/CropBox added",
         [](const Angriff& a) { return a.nachtragen({{3, a.mit(3, "/MediaBox", "/CropBox [0 0 300 300] /MediaBox")}}); },
         NachSignatur::inhalt},
        {"/Rotate added",
         [](const Angriff& a) { return a.nachtragen({{3, a.mit(3, "/MediaBox", "/Rotate 90 /MediaBox")}}); },
         NachSignatur::inhalt},
        {"a page added",
         [](const Angriff& a) {
             return a.nachtragen({{2, a.mit(2, "[3 0 R]", "[3 0 R " + QByteArray::number(a.neu) + " 0 R]")
                                          .replace("/Count 1", "/Count 2")},
                                  {a.neu, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"}});
         },
         NachSignatur::inhalt},
        {"/Count changed", [](const Angriff& a) { return a.nachtragen({{2, a.mit(2, "/Count 1", "/Count 0")}}); },
         NachSignatur::inhalt},
        {"the page removed",
         [](const Angriff& a) { return a.nachtragen({{2, a.mit(2, "[3 0 R]", "[]").replace("/Count 1", "/Count 0")}}); },
         NachSignatur::inhalt},
        {"the catalog's /Pages pointed at a new tree",
         [](const Angriff& a) {
             const QByteArray n = QByteArray::number(a.neu);
             return a.nachtragen({{1, a.mit(1, "/Pages 2 0 R", "/Pages " + n + " 0 R")},
                                  {a.neu, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << >> >>"}});
         },
         NachSignatur::inhalt},
        {"/OpenAction added",
         [](const Angriff& a) {
             return a.nachtragen({{1, a.mit(1, "/Pages", "/OpenAction << /S /JavaScript /JS (app.alert(1)) >> /Pages")}});
         },
         NachSignatur::inhalt},
        {"/Names /JavaScript added",
         [](const Angriff& a) {
             return a.nachtragen({{1, a.mit(1, "/Pages", "/Names << /JavaScript << /Names [(a) << /S /JavaScript "
                                                         "/JS (app.alert(1)) >>] >> >> /Pages")}});
         },
         NachSignatur::inhalt},
        {"/NeedAppearances set",
         [](const Angriff& a) {
             const qint64 f = a.roh.mitSchluessel("/Fields").last();
             return a.nachtragen({{f, a.mit(f, "/Fields", "/NeedAppearances true /Fields")}});
         },
         NachSignatur::nurFormular},
        {"/XFA added",
         [](const Angriff& a) {
             const qint64 f = a.roh.mitSchluessel("/Fields").last();
             return a.nachtragen({{f, a.mit(f, "/Fields", "/XFA " + QByteArray::number(a.neu) + " 0 R /Fields")},
                                  {a.neu, strom({}, "<xdp:xdp/>")}});
         },
         NachSignatur::inhalt},
        {"a new signature field whose value is the signature already made",
         [](const Angriff& a) {
             const QByteArray n = QByteArray::number(a.neu);
             return a.nachtragen({{3, a.seiteMitAnmerkung(a.neu)},
                                  {a.roh.mitSchluessel("/Fields").last(), a.felderMit(a.neu)},
                                  {a.neu, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Zweite) /V " +
                                              QByteArray::number(a.sigDict) + " 0 R /Rect [0 0 595 842] /P 3 0 R >>"}});
         },
         NachSignatur::nurAnmerkungen},
        {"a new widget of the signature field already signed",
         [](const Angriff& a) {
             return a.nachtragen({{3, a.seiteMitAnmerkung(a.neu)},
                                  {a.sigFeld, a.mit(a.sigFeld, "/FT /Sig", "/FT /Sig /Kids [" + QByteArray::number(a.neu) + " 0 R]")},
                                  {a.neu, "<< /Type /Annot /Subtype /Widget /Parent " + QByteArray::number(a.sigFeld) +
                                              " 0 R /Rect [0 0 595 842] /P 3 0 R >>"}});
         },
         // The signed field itself changed: its signature locks it. pdfsig
         // no longer lists the signature of a field with kids.
         NachSignatur::inhalt, std::nullopt},
        {"the empty signature field given the signature already made",
         [](const Angriff& a) {
             return a.nachtragen({{16, a.mit(16, "/FT /Sig", "/FT /Sig /V " + QByteArray::number(a.sigDict) + " 0 R")}});
         },
         NachSignatur::nurAnmerkungen},
        {"the trailer's /Root pointed at a copy of the catalog",
         [](const Angriff& a) {
             QByteArray d = vonHand(a.signiert, {{a.neu, 0, *a.roh.objekt(1)}}, a.roh.startxref(), a.neu + 1);
             return d.replace(d.lastIndexOf("/Root 1 0 R"), 11, "/Root " + QByteArray::number(a.neu) + " 0 R");
         },
         NachSignatur::inhalt},
        {"the signed signature field taken out of /Fields and /Annots",
         [](const Angriff& a) {
             const QByteArray feld = QByteArray::number(a.sigFeld) + " 0 R";
             const qint64 f = a.roh.mitSchluessel("/Fields").last();
             return a.nachtragen({{3, a.mit(3, " " + feld, "")}, {f, a.mit(f, feld + " ", "")}});
         },
         // pdfsig lists signatures by their fields: this one no longer.
         NachSignatur::inhalt, std::nullopt},
        {"the signed signature field freed",
         [](const Angriff& a) { return vonHand(a.signiert, {{a.sigFeld, 1, std::nullopt}}, a.roh.startxref(), a.neu); },
         NachSignatur::inhalt},
        {"the empty signature field taken out",
         [](const Angriff& a) {
             const qint64 f = a.roh.mitSchluessel("/Fields").last();
             return a.nachtragen({{3, a.mit(3, " 16 0 R", "")}, {f, a.mit(f, " 16 0 R", "")}});
         },
         NachSignatur::nurAnmerkungen},
        {"a new text field drawing over the whole page",
         [](const Angriff& a) {
             const QByteArray n = QByteArray::number(a.neu), bild = QByteArray::number(a.neu + 1);
             return a.nachtragen(
                 {{3, a.seiteMitAnmerkung(a.neu)},
                  {a.roh.mitSchluessel("/Fields").last(), a.felderMit(a.neu)},
                  {a.neu, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Deckel) /Rect [0 0 595 842] /P 3 0 R /AP << /N " +
                              bild + " 0 R >> >>"},
                  {a.neu + 1, strom("/Type /XObject /Subtype /Form /BBox [0 0 595 842]", "1 g 0 0 595 842 re f")}});
         },
         NachSignatur::nurAnmerkungen},
        {"a note beside", [&](const Angriff& a) { return notiz(a, Nachtraege::notiz()); }, NachSignatur::nurAnmerkungen},
        {"the content stream redefined at generation 1",
         [](const Angriff& a) {
             return vonHand(a.signiert, {{4, 1, strom({}, faelschung)}}, a.roh.startxref(), a.neu);
         },
         NachSignatur::inhalt},
        {"the page's font freed",
         [](const Angriff& a) { return vonHand(a.signiert, {{6, 1, std::nullopt}}, a.roh.startxref(), a.neu); },
         NachSignatur::inhalt},
        {"/Prev leading to a forged section",
         [](const Angriff& a) {
             // A full table of its own, without /Prev, that moves the
             // content stream; the update's section leads to it.
             qsizetype vier = 0;
             QByteArray d = a.mitFaelschung(vier);
             const qsizetype ort = d.size();
             d += "xref\n0 " + QByteArray::number(a.neu) + "\n0000000000 65535 f \n";
             for (qint64 n = 1; n < a.neu; ++n) {
                 const qint64 o = n == 4 ? vier : a.roh.versaetze().value(n, 0);
                 d += QByteArray::number(o).rightJustified(10, '0') + (o ? " 00000 n \n" : " 00000 f \n");
             }
             d += "trailer\n<< /Size " + QByteArray::number(a.neu) + " /Root 1 0 R >>\nstartxref\n" +
                  QByteArray::number(ort) + "\n%%EOF\n";
             return vonHand(d, {{a.neu, 0, Nachtraege::notiz()}}, ort, a.neu + 1);
         },
         NachSignatur::inhalt},
        {"a content stream the tables do not name, after an entry that leads astray",
         [](const Angriff& a) {
             // Readers that meet the entry rebuild the tables by scanning,
             // and the last "4 0 obj" wins.
             qsizetype vier = 0;
             QByteArray d = a.mitFaelschung(vier);
             d = vonHand(d, {{3, 0, a.seiteMitAnmerkung(a.neu)}, {a.neu, 0, Nachtraege::notiz()}}, a.roh.startxref(),
                         a.neu + 1);
             const qsizetype eintrag = d.lastIndexOf("\n" + QByteArray::number(a.neu) + " 1\n") +
                                       QByteArray::number(a.neu).size() + 4;
             d.replace(eintrag, 10, QByteArray::number(vier).rightJustified(10, '0'));
             return d;
         },
         NachSignatur::inhalt},
        {"the trailer names an encryption the signed revision did not have",
         [](const Angriff& a) {
             return vonHand(a.signiert, a.verschluesselung(), a.roh.startxref(), a.neu + 1, a.verschluesselungImTrailer());
         },
         NachSignatur::inhalt, std::nullopt},
        {"an encryption named by a trailer whose table cannot be followed",
         [](const Angriff& a) {
             QByteArray d =
                 vonHand(a.signiert, a.verschluesselung(), a.roh.startxref(), a.neu + 1, a.verschluesselungImTrailer());
             // startxref leads nowhere: readers rebuild the tables.
             const qsizetype ort = d.lastIndexOf("startxref\n") + 10;
             return d.replace(ort, d.indexOf('\n', ort) - ort, "7");
         },
         // pdfsig rebuilds the tables without the encryption.
         NachSignatur::inhalt},
        {"a table and the cross-reference stream it names put the content stream in two places",
         [](const Angriff& a) {
             // The table moves it to a forged copy; the stream, read first
             // by some readers, keeps it where it was.
             qsizetype vier = 0;
             QByteArray d = a.mitFaelschung(vier);
             const qint64 alt = a.roh.versaetze().value(4);
             QByteArray eintrag(7, '\0');
             eintrag[0] = 1;
             for (int i = 0; i < 4; ++i)
                 eintrag[1 + i] = char((alt >> (8 * (3 - i))) & 0xff);
             const qsizetype stromOrt = d.size();
             d += QByteArray::number(a.neu) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(a.neu + 1) +
                  " /W [1 4 2] /Index [4 1] /Length 7 >>\nstream\n" + eintrag + "\nendstream\nendobj\n";
             return vonHand(d, {{4, 0, std::nullopt}}, a.roh.startxref(), a.neu + 1,
                            " /XRefStm " + QByteArray::number(stromOrt))
                 .replace("0000000000 00000 f \n", QByteArray::number(vier).rightJustified(10, '0') + " 00000 n \n");
         },
         NachSignatur::inhalt},
        {"the page written with /Contents twice, the forged one first",
         [](const Angriff& a) {
             return a.nachtragen({{3, a.seiteMitAnmerkung(a.neu + 1)
                                          .replace("/Contents 4 0 R", "/Contents " + QByteArray::number(a.neu) +
                                                                          " 0 R /Contents 4 0 R")},
                                  {a.neu, strom({}, faelschung)},
                                  {a.neu + 1, Nachtraege::notiz()}});
         },
         // Readers take the last of a key written twice (qpdf warns so, and
         // pdftotext reads the signed text), as the check does: a note.
         NachSignatur::nurAnmerkungen},
        {"the content stream's length, an object of its own, shortened",
         [](const Angriff& a) { return a.nachtragen({{17, "12"}}); }, NachSignatur::inhalt},
        {"two updates, the second restoring what the first changed",
         [](const Angriff& a) {
             const QByteArray erste = a.nachtragen({{4, strom({}, faelschung)}});
             return PdfRoh(erste).nachtragen({{4, *a.roh.objektRoh(4)}});
         },
         NachSignatur::nichts},
        {"the signature's /ByteRange changed",
         [](const Angriff& a) {
             QByteArray t = *a.roh.objektRoh(a.sigDict);
             const qsizetype b = t.indexOf("/ByteRange [0 ");
             t.replace(b + 14, 1, "1");
             return a.nachtragen({{a.sigDict, t}});
         },
         // pdfsig checks the value against the changed ranges.
         NachSignatur::inhalt, std::pair(false, false)},
        {"a field filled in where the page's content changes too",
         [](const Angriff& a) {
             return a.nachtragen({{5, a.mit(5, "/V ()", "/V (Erika)")},
                                  {3, a.mit(3, "/Contents 4 0 R", "/Contents " + QByteArray::number(a.neu) + " 0 R")},
                                  {a.neu, strom({}, faelschung)}});
         },
         NachSignatur::inhalt},
    };
    const qsizetype verstecktIndex = std::find_if(faelle.begin(), faelle.end(), [](const Fall& f) {
                                         return QByteArrayView(f.was).startsWith("a content stream the tables");
                                     }) - faelle.begin();
    ASSERT_LT(verstecktIndex, faelle.size());
    const QByteArray signiert = vomProgramm(angriffsPdf());
    ASSERT_EQ(pdfsig(signiert, signiert.size()), std::pair(true, true));
    const Angriff a{signiert};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const QByteArray datei = f.nachtrag(a);
        ASSERT_TRUE(datei.startsWith(signiert));
        const GefundeneSignatur s = erste(datei);
        EXPECT_EQ(s.danach, f.erwartet);
        EXPECT_EQ(pdfsig(datei, signiert.size()), f.beiPdfsig);
    }
    // A reader meets the entry that leads astray and rebuilds the tables
    // by scanning, as the check reads the file then.
    EXPECT_TRUE(test::qpdfPruefen(faelle[verstecktIndex].nachtrag(a)).second.contains("reconstruct"));
}

// A certification removed or loosened in the update is a change of the
// document; so is a page object rewritten inside an object stream of the
// signed revision, where an annotation there rewritten is one.
TEST_F(NachSignaturTest, ZertifizierungUndObjektstroemeAngegriffen) {
    const QByteArray zertifiziert = vomProgramm(angriffsPdf(), 3);
    const Angriff a{zertifiziert};
    ASSERT_EQ(erste(zertifiziert).zertifizierung, 3);
    const qint64 katalog = 1;
    QByteArray ohnePerms = *a.roh.objekt(katalog);
    const qsizetype perms = ohnePerms.indexOf("/Perms");
    ASSERT_GT(perms, 0);
    ohnePerms.remove(perms, ohnePerms.indexOf(">>", perms) + 2 - perms);
    QByteArray ohneReferenz = *a.roh.objektRoh(a.sigDict);
    const qsizetype ref = ohneReferenz.indexOf("/Reference");
    ASSERT_GT(ref, 0);
    ohneReferenz.replace(ref, 10, "/Xeference");
    for (const auto& [was, datei] : {std::pair{"/Perms removed", a.nachtragen({{katalog, ohnePerms}})},
                                     std::pair{"DocMDP reference undone", a.nachtragen({{a.sigDict, ohneReferenz}})}}) {
        SCOPED_TRACE(was);
        const GefundeneSignatur s = erste(datei);
        EXPECT_EQ(s.danach, NachSignatur::inhalt);
        EXPECT_EQ(s.zertifizierung, 3);
        EXPECT_TRUE(s.zertifizierungVerletzt());
    }

    // The font, the square and the graphics state kept in an object stream
    // before the file was signed.
    const QByteArray pdf = angriffsPdf();
    const PdfRoh basis(pdf);
    const QByteArray mitStrom =
        mitObjektstrom(pdf, {{6, *basis.objekt(6)}, {7, *basis.objekt(7)}, {13, *basis.objekt(13)}});
    const QByteArray signiert = vomProgramm(mitStrom);
    ASSERT_EQ(pdfsig(signiert, signiert.size()), std::pair(true, true));
    const PdfRoh r(signiert);
    // The object stream mitObjektstrom() wrote: one past the highest object.
    const qint64 stromNummer = PdfRoh(pdf).groesse();
    ASSERT_TRUE(r.imStrom().contains(6));
    const QList<std::tuple<const char*, QByteArray, NachSignatur>> faelle{
        {"font replaced in a new object stream",
         mitObjektstrom(signiert, {{6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}}), NachSignatur::inhalt},
        {"graphics state replaced at an offset",
         r.nachtragen({{13, "<< /Type /ExtGState /CA 0 /ca 0 >>"}}), NachSignatur::inhalt},
        {"square replaced in a new object stream",
         mitObjektstrom(signiert, {{7, "<< /Type /Annot /Subtype /Square /Rect [0 0 595 842] /AP << /N 9 0 R >> >>"}}),
         NachSignatur::nurAnmerkungen},
        {"the object stream of the signed revision rewritten in place with another font",
         r.nachtragen({{stromNummer,
                        test::objektStrom({{6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
                                           {7, *basis.objekt(7)},
                                           {13, *basis.objekt(13)}})}}),
         NachSignatur::inhalt},
        {"the object stream written anew unchanged",
         mitObjektstrom(signiert, {{6, *basis.objekt(6)}, {7, *basis.objekt(7)}, {13, *basis.objekt(13)}}),
         NachSignatur::nichts},
    };
    for (const auto& [was, datei, erwartet] : faelle) {
        SCOPED_TRACE(was);
        EXPECT_EQ(erste(datei).danach, erwartet);
        EXPECT_EQ(pdfsig(datei, signiert.size()), std::pair(true, false));
    }
}

// What the signed revision left open is judged by what refers to it there:
// a content stream it named but did not hold, supplied later, is content;
// so is a signed signature dictionary written anew, a content stream
// freed, and a picture or a colour profile whose data differ only in white
// space.
TEST_F(NachSignaturTest, WasDieSignierteFassungMeintZaehlt) {
    const QByteArray offen = vomProgramm(grundPdf("[4 0 R 99 0 R]"));
    const PdfRoh roh(offen);
    EXPECT_EQ(erste(roh.nachtragen({{99, strom({}, faelschung)}})).danach, NachSignatur::inhalt);

    const QByteArray signiert = vomProgramm(grundPdf(), 2);
    const PdfRoh r(signiert);
    const GefundeneSignatur s = erste(signiert);
    EXPECT_EQ(s.zertifizierung, 2);
    const qsizetype sig = signiert.lastIndexOf(" 0 obj\n<< /Type /Sig");
    const qint64 nummer = signiert.mid(signiert.lastIndexOf('\n', sig) + 1).split(' ').first().toLongLong();
    QByteArray lockerer = *r.objekt(nummer);
    lockerer.replace("/P 2 /V /1.2", "/P 3 /V /1.2");
    EXPECT_EQ(erste(r.nachtragen({{nummer, lockerer}})).danach, NachSignatur::inhalt);

    // The content stream freed: the update's table lists it as free.
    QByteArray frei = signiert;
    const qsizetype xref = frei.size();
    frei += "xref\n4 1\n0000000000 00001 f \ntrailer\n<< /Size " + QByteArray::number(r.groesse()) + " /Root 1 0 R /Prev " +
            QByteArray::number(r.startxref()) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    EXPECT_EQ(erste(frei).danach, NachSignatur::inhalt);

    // A picture drawn on the page, and a colour profile it uses, whose last
    // byte changes from one white-space character to another: another
    // pixel, not the same data written anew (white space only ends content
    // streams without meaning).
    const auto bildStrom = [](char letztes) {
        return strom("/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace [/ICCBased 6 0 R] "
                     "/BitsPerComponent 8",
                     QByteArray("\x00\x80\xff", 3) + letztes);
    };
    const auto profilStrom = [](char letztes) { return strom("/N 1", QByteArray("\x00\x01\x02", 3) + letztes); };
    const QByteArray bild = vomProgramm(test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R "
        ">> >> >>",
        strom({}, "q 200 0 0 50 72 700 cm /Im Do Q"),
        bildStrom(' '),
        profilStrom(' '),
    }));
    for (const auto& [nummer, neu] : {std::pair{5, bildStrom('\n')}, std::pair{6, profilStrom('\n')}}) {
        SCOPED_TRACE(nummer);
        const QByteArray geaendert = PdfRoh(bild).nachtragen({{nummer, neu}});
        EXPECT_EQ(erste(geaendert).danach, NachSignatur::inhalt);
        EXPECT_EQ(pdfsig(geaendert, bild.size()), std::pair(true, false));
    }
}

// A certification allows what its permission names and nothing more: the
// check reports the rest, and a save over the certified file learns which
// permission it breaks (but not when the file broke it already).
TEST_F(NachSignaturTest, ZertifizierungErlaubtNurIhreStufe) {
    struct Aenderung {
        const char* was;
        std::function<QByteArray(const Nachtraege&)> nachtrag;
    };
    const QList<Aenderung> aenderungen{
        {"field filled in",
         [](const Nachtraege& n) { return n.roh.nachtragen({{n.feld, n.ausgefuellt()}, {n.neu, n.feldBild()}}); }},
        {"further signature", [this](const Nachtraege& n) { return vomProgramm(n.signiert); }},
        {"note", [](const Nachtraege& n) { return n.roh.nachtragen({{n.seite, n.mitNotiz()}, {n.neu, n.notiz()}}); }},
        {"content", [](const Nachtraege& n) { return n.roh.nachtragen({{n.inhalt, strom({}, faelschung)}}); }},
    };
    // Per permission: which of the changes above it forbids.
    const QList<std::pair<int, QList<bool>>> erlaubnisse{
        {1, {true, true, true, true}},
        {2, {false, false, true, true}},
        {3, {false, false, false, true}},
    };
    for (const auto& [p, verboten] : erlaubnisse) {
        SCOPED_TRACE(p);
        const QByteArray signiert = vomProgramm(grundPdf(), p);
        EXPECT_EQ(erste(signiert).zertifizierung, p);
        EXPECT_FALSE(erste(signiert).zertifizierungVerletzt());
        const Nachtraege n{signiert};
        for (qsizetype i = 0; i < aenderungen.size(); ++i) {
            SCOPED_TRACE(aenderungen[i].was);
            const QByteArray datei = aenderungen[i].nachtrag(n);
            EXPECT_EQ(erste(datei).zertifizierungVerletzt(), verboten[i]);
            EXPECT_EQ(signatur::zertifizierungGebrochen(datei, signiert),
                      verboten[i] ? std::optional<int>(p) : std::nullopt);
            // Saved again over a file already broken: not this save's doing.
            EXPECT_EQ(signatur::zertifizierungGebrochen(PdfRoh(datei).nachtragen({}), datei), std::nullopt);
        }
    }
}

// A file certified by another program with /P 1: read as such, and a note
// appended to it breaks it, where pdfsig still finds the value valid.
TEST_F(NachSignaturTest, FremdeZertifizierungOhneAenderungen) {
    const QByteArray signiert = test::lesenDatei(test::fixturesOrdner() + "/minimal-signed-restricted.pdf");
    const GefundeneSignatur s = erste(signiert);
    ASSERT_TRUE(s.ganzeDatei);
    EXPECT_EQ(s.zertifizierung, 1);
    const PdfRoh roh(signiert);
    const qint64 seite = pdf_nachtrag::seitenObjekte(roh).first();
    QByteArray dict = *roh.dict(seite);
    const QByteArray notiz = QByteArray::number(roh.groesse()) + " 0 R";
    if (dict.contains("/Annots["))
        dict.replace("/Annots[", "/Annots[" + notiz + " ");
    else if (dict.contains("/Annots ["))
        dict.replace("/Annots [", "/Annots [" + notiz + " ");
    else
        dict.insert(dict.lastIndexOf(">>"), " /Annots [" + notiz + "] ");
    // The file is encrypted, and this program appends nothing to such a
    // file; the update is written by hand, with the old trailer's /Encrypt
    // and /ID (the note holds no string that would need encrypting).
    QByteArray datei = signiert;
    if (!datei.endsWith('\n'))
        datei += '\n';
    const qint64 neu = roh.groesse();
    const qsizetype seitenOrt = datei.size();
    datei += QByteArray::number(seite) + " 0 obj\n" + dict + "\nendobj\n";
    const qsizetype notizOrt = datei.size();
    datei += QByteArray::number(neu) + " 0 obj\n" + Nachtraege::notiz() + "\nendobj\n";
    QString trailer = QString::fromLatin1(roh.trailer());
    trailer.replace(QRegularExpression("/Size\\s*\\d+"), "/Size " + QString::number(neu + 1));
    trailer.insert(trailer.lastIndexOf(">>"), " /Prev " + QString::number(roh.startxref()));
    // The table of the objects at their offsets, and the old trailer.
    const auto abschliessen = [&](QByteArray d, const QList<std::pair<qint64, qsizetype>>& orte) {
        const qsizetype xref = d.size();
        d += "xref\n";
        for (const auto& [n, o] : orte)
            d += QByteArray::number(n) + " 1\n" + QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        return d + "trailer\n" + trailer.toLatin1() + "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    };
    const QByteArray objekte = datei;
    datei = abschliessen(objekte, {{seite, seitenOrt}, {neu, notizOrt}});
    const GefundeneSignatur danach = erste(datei);
    EXPECT_EQ(danach.danach, NachSignatur::nurAnmerkungen);
    EXPECT_TRUE(danach.zertifizierungVerletzt());
    EXPECT_EQ(signatur::zertifizierungGebrochen(datei, signiert), 1);
    EXPECT_EQ(pdfsig(datei, signiert.size()), std::pair(true, false));

    // The encryption dictionary rewritten (with other permissions) is a
    // change of every string and stream, as is a trailer with another /ID.
    const std::optional<qint64> verschluesselung = PdfRoh::verweis(roh.trailer(), "/Encrypt");
    ASSERT_TRUE(verschluesselung);
    QByteArray anders = *roh.objekt(*verschluesselung);
    const QRegularExpressionMatch p = QRegularExpression("/P\\s*(-?\\d+)").match(QString::fromLatin1(anders));
    ASSERT_TRUE(p.hasMatch());
    anders.replace(p.capturedStart(1), p.capturedLength(1), "-1");
    const QByteArray mitSchluessel =
        abschliessen(objekte + QByteArray::number(*verschluesselung) + " 0 obj\n" + anders + "\nendobj\n",
                     {{seite, seitenOrt}, {neu, notizOrt}, {*verschluesselung, objekte.size()}});
    EXPECT_EQ(erste(mitSchluessel).danach, NachSignatur::inhalt);
    QByteArray andereId = datei;
    const qsizetype id = andereId.lastIndexOf("/ID");
    ASSERT_GT(id, qsizetype(signiert.size()));
    const qsizetype hex = andereId.indexOf('<', id);
    andereId[hex + 1] = andereId[hex + 1] == '0' ? '1' : '0';
    EXPECT_EQ(erste(andereId).danach, NachSignatur::inhalt);
}

// Hostile updates and revisions: the comparison stays linear in the file
// and bounded in memory, and a damaged update never crashes it. The
// signature is only its byte range here: what follows it is what counts.
TEST(NachSignatur, FeindlicheDateienBleibenLinear) {
    struct Fall {
        const char* was;
        // The signed revision and the file with the update, for a size.
        std::function<std::pair<QByteArray, QByteArray>(int)> bauen;
    };
    const QList<Fall> faelle{
        // Very many objects changed, kept in one object stream.
        {"many objects in an object stream",
         [](int anzahl) {
             const QByteArray grund = grundPdf();
             QList<std::pair<qint64, QByteArray>> objekte{
                 {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << "
                     "/F1 6 0 R >> >> /Annots [5 0 R 7 0 R] >>"}};
             for (int i = 0; i < anzahl; ++i)
                 objekte.append({7 + i, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /Popup " +
                                            QByteArray::number(8 + i) + " 0 R >>"});
             return std::pair{grund, mitObjektstrom(grund, objekte)};
         }},
        // One long annotation array named by every page of the signed
        // revision, replaced on every page by another long one.
        {"pages sharing one annotation array",
         [](int anzahl) {
             QList<std::pair<qint64, QByteArray>> objekte{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
             QByteArray kinder, notizen;
             for (int i = 0; i < anzahl; ++i) {
                 objekte.append({10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Annots 3 0 R >>"});
                 objekte.append({10 + anzahl + i, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"});
                 kinder += QByteArray::number(10 + i) + " 0 R ";
                 notizen += QByteArray::number(10 + anzahl + i) + " 0 R ";
             }
             objekte.append({2, "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(anzahl) + " >>"});
             objekte.append({3, "[" + notizen + "]"});
             const QByteArray grund = test::pdfAusNummerierten(objekte);
             QMap<qint64, QByteArray> neu{{4, "[" + notizen + "5 0 R]"}, {5, "<< /Type /Annot /Subtype /Text >>"}};
             for (int i = 0; i < anzahl; ++i)
                 neu[10 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Annots 4 0 R >>";
             return std::pair{grund, PdfRoh(grund).nachtragen(neu)};
         }},
        // Pages nested inside each other's strings, each named by the
        // table: read one by one they would cost the square of the file.
        {"objects nested in strings",
         [](int anzahl) {
             QByteArray t = "%PDF-1.7\n";
             QList<qsizetype> orte{t.size()};
             t += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
             QByteArray kinder;
             for (int k = 0; k < anzahl; ++k)
                 kinder += QByteArray::number(3 + k) + " 0 R ";
             orte.append(t.size());
             t += "2 0 obj << /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(anzahl) +
                  " >> endobj\n";
             for (int k = 0; k < anzahl; ++k) {
                 orte.append(t.size());
                 t += QByteArray::number(3 + k) + " 0 obj << /Type /Page /Parent 2 0 R /X (";
             }
             for (int k = 0; k < anzahl; ++k)
                 t += ") >>";
             t += "\nendobj\n";
             const qsizetype xref = t.size();
             t += "xref\n0 " + QByteArray::number(orte.size() + 1) + "\n0000000000 65535 f \n";
             for (const qsizetype o : orte)
                 t += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
             t += "trailer\n<< /Size " + QByteArray::number(orte.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                  QByteArray::number(xref) + "\n%%EOF\n";
             return std::pair{t, PdfRoh(t).nachtragen({{4 + anzahl, "<< /Type /Annot /Subtype /Text >>"},
                                                      {3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"}})};
         }},
        // A damaged update: a table whose entries lead anywhere.
        {"damaged update",
         [](int anzahl) {
             const QByteArray grund = grundPdf();
             QByteArray d = grund;
             const qsizetype xref = d.size();
             d += "xref\n0 " + QByteArray::number(anzahl) + "\n";
             for (int i = 0; i < anzahl; ++i)
                 d += QByteArray::number(7 * i + 1).rightJustified(10, '0') + " 00000 n \n";
             d += "trailer\n<< /Size " + QByteArray::number(anzahl) + " /Root 1 0 R /Prev " +
                  QByteArray::number(PdfRoh(grund).startxref()) + " >>\nstartxref\n" + QByteArray::number(xref) +
                  "\n%%EOF\n";
             return std::pair{grund, d};
         }},
    };
    constexpr int klein = 4000, gross = 32000;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const std::pair<QByteArray, QByteArray> dateien[] = {f.bauen(klein), f.bauen(gross)};
        const auto pruefen = [&](int anzahl) {
            const auto& [grund, datei] = dateien[anzahl == klein ? 0 : 1];
            GefundeneSignatur s;
            s.bytebereich = {0, 10, 10, grund.size() - 10};
            // Each update changes something a reader sees.
            return signatur::revisionPruefen(datei, s).danach > NachSignatur::nurSignaturen;
        };
        EXPECT_LT(test::wachstum(pruefen, klein, gross, {.cpuSekunden = 60, .speicherMiB = 1024}), 20);
    }
}

namespace {

// A form whose field "Name" (5) shows its value through an appearance (7)
// drawn with the font (6) that the form's /DR offers too; the page's text
// has a font of its own (8).
QByteArray formularPdf() {
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << /Helv 6 0 R >> >> /DA (/Helv 0 "
        "Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 8 0 R >> >> "
        "/Annots [5 0 R] >>",
        strom({}, text),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Erika) /DA (/Helv 12 Tf 0 g) /Rect [72 600 300 630] "
        "/P 3 0 R /AP << /N 7 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        strom("/Type /XObject /Subtype /Form /BBox [0 0 228 30] /Resources << /Font << /Helv 6 0 R >> >>",
              "/Tx BMC BT /Helv 12 Tf 2 10 Td (Erika) Tj ET EMC"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

QByteArray feldBild(const QByteArray& wert) {
    return strom("/Type /XObject /Subtype /Form /BBox [0 0 228 30] /Resources << /Font << /Helv 6 0 R >> >>",
                 "/Tx BMC BT /Helv 12 Tf 2 10 Td (" + wert + ") Tj ET EMC");
}

const QByteArray abgelehnt = strom("/Type /XObject /Subtype /Form /BBox [0 0 150 40] /Resources << /Font << /F1 8 0 R "
                                   ">> >>",
                                   "1 0 0 rg 0 0 150 40 re f BT /F1 14 Tf 1 g 10 15 Td (ABGELEHNT) Tj ET");

}  // namespace

// A signed signature field and its widget are locked by their signature,
// and a filled field's appearance may be drawn anew but not what it draws
// with: any change of them, of the streams the signature's appearance
// reaches, of a font a signed appearance shares with the form's /DR, or
// of a field's actions is more than any certification allows. Filling in
// the field, a further signature, metadata and an annotation each read as
// what they are, and the panel tells them apart. pdfsig only knows that
// the signature no longer covers the file.
TEST_F(NachSignaturTest, SignierteFelderUndWasErscheinungenZeichnen) {
    struct Fall {
        const char* was;
        std::function<QByteArray(const Angriff&)> nachtrag;
        NachSignatur erwartet;
    };
    const auto erscheinung = [](const Angriff& a) {
        const std::optional<QByteArray> ap = pdf_nachtrag::eintragWert(*a.roh.dict(a.sigFeld), "/AP");
        const std::optional<qint64> n = ap ? PdfRoh::verweis(*ap, "/N") : std::nullopt;
        EXPECT_TRUE(n);
        return n.value_or(-1);
    };
    const QList<Fall> faelle{
        {"the signature's widget given a new appearance",
         [&](const Angriff& a) {
             const QByteArray n = QByteArray::number(erscheinung(a));
             return a.nachtragen({{a.sigFeld, a.mit(a.sigFeld, "/N " + n + " 0 R", "/N " + QByteArray::number(a.neu) + " 0 R")},
                                  {a.neu, abgelehnt}});
         },
         NachSignatur::inhalt},
        {"the signature's appearance rewritten in place",
         [&](const Angriff& a) { return a.nachtragen({{erscheinung(a), abgelehnt}}); }, NachSignatur::inhalt},
        {"the signature's widget moved",
         [](const Angriff& a) { return a.nachtragen({{a.sigFeld, a.mit(a.sigFeld, "/Rect [", "/Rect [1 1 2 2] /X [")}}); },
         NachSignatur::inhalt},
        {"the font the field's appearance shares with /DR redefined",
         [](const Angriff& a) {
             return a.nachtragen(
                 {{6, a.mit(6, "/WinAnsiEncoding", "<< /Type /Encoding /Differences [69 /X 114 /Y 105 /Z] >>")}});
         },
         NachSignatur::inhalt},
        {"a JavaScript /AA added to the field",
         [](const Angriff& a) {
             return a.nachtragen({{5, a.mit(5, "/FT /Tx", "/FT /Tx /AA << /K << /S /JavaScript /JS (event.value='X') >> >>")}});
         },
         NachSignatur::inhalt},
        {"the field filled in with an appearance of its own",
         [](const Angriff& a) {
             return a.nachtragen({{5, a.mit(5, "/V (Erika) ", "/V (Max) ").replace("/N 7 0 R", "/N " + QByteArray::number(a.neu) + " 0 R")},
                                  {a.neu, feldBild("Max")}});
         },
         NachSignatur::nurFormular},
        {"the field filled in, its appearance drawn anew in place",
         [](const Angriff& a) { return a.nachtragen({{5, a.mit(5, "/V (Erika) ", "/V (Max) ")}, {7, feldBild("Max")}}); },
         NachSignatur::nurFormular},
        {"XMP metadata added",
         [](const Angriff& a) {
             return a.nachtragen({{1, a.mit(1, "/Pages", "/Metadata " + QByteArray::number(a.neu) + " 0 R /Pages")},
                                  {a.neu, strom("/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")}});
         },
         NachSignatur::nurMetadaten},
        {"an opaque square over the signed text",
         [](const Angriff& a) {
             return a.nachtragen({{3, a.seiteMitAnmerkung(a.neu)},
                                  {a.neu, "<< /Type /Annot /Subtype /Square /Rect [60 690 300 730] /IC [1 1 1] /C [1 1 1] >>"}});
         },
         NachSignatur::nurAnmerkungen},
    };
    for (const std::optional<int> p : {std::optional<int>(), std::optional<int>(2), std::optional<int>(3)}) {
        SCOPED_TRACE(p.value_or(0));
        const QByteArray signiert = vomProgramm(formularPdf(), p, true);
        ASSERT_EQ(pdfsig(signiert, signiert.size()), std::pair(true, true));
        const Angriff a{signiert};
        QList<std::pair<QString, std::pair<QByteArray, NachSignatur>>> dateien;
        for (const Fall& f : faelle)
            dateien.append({QString::fromUtf8(f.was), {f.nachtrag(a), f.erwartet}});
        // Further signatures by this program: one that shows nothing on the
        // page is what signing means; a visible one in a field of its own
        // adds an annotation to the page as well.
        dateien.append({QStringLiteral("a further signature, visible"),
                        {vomProgramm(signiert, std::nullopt, true), NachSignatur::sichtbareSignaturen}});
        dateien.append({QStringLiteral("a further signature"), {vomProgramm(signiert), NachSignatur::nurSignaturen}});
        for (qsizetype i = 0; i < dateien.size(); ++i) {
            const auto& [was, paar] = dateien[i];
            SCOPED_TRACE(was.toStdString());
            const auto& [datei, erwartet] = paar;
            ASSERT_TRUE(datei.startsWith(signiert));
            ablegen(QStringLiteral("P%1_%2").arg(p.value_or(0)).arg(i + 1, 2, 10, QChar('0')), datei);
            const GefundeneSignatur s = erste(datei);
            EXPECT_EQ(s.zertifizierung, p);
            EXPECT_EQ(s.danach, erwartet);
            EXPECT_EQ(s.zertifizierungVerletzt(), p && erwartet > signatur::zertifizierungErlaubt(*p));
            EXPECT_EQ(pdfsig(datei, signiert.size()), std::pair(true, false));
        }
    }
}

// A document time stamp, with or without validation data before it, is
// what every certification allows, the one that allows no change at all
// included; its token is checked by its imprint over the bytes it covers
// and its own signature. A further signature still breaks that
// certification, and a token whose imprint names other bytes is refused.
TEST_F(NachSignaturTest, DokumentZeitstempelUndValidierungsdaten) {
    test::DeutscheSprache deutsch;
    const auto token = [this](const QByteArray& signiert) { return zeitstempelToken(signiert); };
    test::SignaturAngaben zeitstempel{.name = {}, .zeit = {}, .grund = {}, .platz = 12000, .typ = "/DocTimeStamp",
                                      .subFilter = "/ETSI.RFC3161", .dazu = true};
    const QByteArray signiert = vomProgramm(grundPdf(), 1);
    const PdfRoh roh(signiert);
    const QByteArray zertifikat = bund.der("rsa.crt");
    QByteArray dssKatalog = *roh.dict(1);
    dssKatalog.insert(dssKatalog.lastIndexOf(">>"), " /DSS << /Certs [" + QByteArray::number(roh.groesse()) + " 0 R] >> ");
    const QByteArray dss = roh.nachtragen({{1, dssKatalog}, {roh.groesse(), strom({}, zertifikat)}});
    struct Fall {
        const char* was;
        QByteArray datei;
        NachSignatur erwartet;
        bool stempelGueltig = true;
    };
    const QList<Fall> faelle{
        {"a document time stamp", gestempelt(signiert), NachSignatur::nurValidierung},
        {"validation data, then a document time stamp", gestempelt(dss), NachSignatur::nurValidierung},
        {"validation data alone", dss, NachSignatur::nurValidierung, false},
        {"a token over other bytes",
         test::signiertesPdf(signiert, [&](const QByteArray& b) { return token(b + "x"); }, zeitstempel),
         NachSignatur::nurValidierung, false},
        {"a further signature", vomProgramm(signiert), NachSignatur::nurSignaturen, false},
    };
    for (qsizetype i = 0; i < faelle.size(); ++i) {
        const Fall& f = faelle[i];
        SCOPED_TRACE(f.was);
        ablegen(QStringLiteral("P1_zeitstempel_%1").arg(i + 1), f.datei);
        const GefundeneSignatur s = erste(f.datei);
        EXPECT_EQ(s.zertifizierung, 1);
        EXPECT_EQ(s.danach, f.erwartet);
        EXPECT_EQ(s.zertifizierungVerletzt(), f.erwartet > NachSignatur::nurValidierung);
        EXPECT_EQ(pdfsig(f.datei, signiert.size()), std::pair(true, false));
        const QList<GefundeneSignatur> alle = signatur::signaturenFinden(f.datei);
        if (!f.datei.contains("/DocTimeStamp"))
            continue;
        ASSERT_EQ(alle.size(), 2);
        const GefundeneSignatur& stempel = alle.last();
        EXPECT_TRUE(stempel.ganzeDatei);
        const CmsErgebnis e = cms::cmsPruefen(stempel.signierteBytes(f.datei), stempel.cms);
        EXPECT_TRUE(e.dokumentZeitstempel);
        EXPECT_EQ(e.gueltig, f.stempelGueltig) << e.fehler.toStdString();
        EXPECT_EQ(e.name, "Test TSA");
        if (f.stempelGueltig) {
            EXPECT_TRUE(e.zeitstempel.has_value());
        } else {
            EXPECT_EQ(e.fehler, "Dokument nach dem Signieren verändert");
        }
    }
}

// Writers note the date and themselves in the document information on
// every update. Beside a document time stamp or validation data in the
// same update, that bookkeeping (/ModDate, /Producer) is validation data
// too, which a certification allowing no change keeps. Written in an
// update of its own, with another entry, or by an update whose /Prev leads
// nowhere (readers rebuild the tables and show the new title), the
// information counts as changed.
TEST_F(NachSignaturTest, BuchfuehrungNebenZeitstempel) {
    const QByteArray alt = "<< /Title (Vertrag) /Producer (Erster) /ModDate (D:20250101120000Z) >>";
    const QByteArray buchung = "<< /Title (Vertrag) /Producer (Zweiter) /ModDate (D:20260101120000Z) >>";
    const QByteArray mitInfo = PdfRoh(grundPdf()).nachtragen({{7, alt}}, QByteArray("7 0 R"));
    const QByteArray signiert = vomProgramm(mitInfo, 1);
    const PdfRoh roh(signiert);
    ASSERT_EQ(PdfRoh::verweis(roh.trailer(), "/Info"), 7);
    QByteArray dssKatalog = *roh.dict(1);
    dssKatalog.insert(dssKatalog.lastIndexOf(">>"), " /DSS << /Certs [" + QByteArray::number(roh.groesse()) + " 0 R] >> ");
    const QByteArray zertifikat = strom({}, bund.der("rsa.crt"));
    const qint64 neu = roh.groesse() + 1;
    // A store of its own object (/DSS n 0 R), a time stamp; then the store
    // written again under its number with an answer added (the update
    // names no /DSS, only the store's entries) and the information's
    // bookkeeping beside it; then a second time stamp.
    const auto dssErneuert = [&] {
        const qint64 store = roh.groesse(), zert = store + 1;
        QByteArray katalog = *roh.dict(1);
        katalog.insert(katalog.lastIndexOf(">>"), " /DSS " + QByteArray::number(store) + " 0 R ");
        const QByteArray erster = gestempelt(
            roh.nachtragen({{1, katalog}, {store, "<< /Certs [" + QByteArray::number(zert) + " 0 R] >>"}, {zert, zertifikat}}),
            buchung);
        const PdfRoh r(erster);
        const qint64 antwort = r.groesse();
        const QByteArray erneuert = r.nachtragen(
            {{store, "<< /Certs [" + QByteArray::number(zert) + " 0 R] /OCSPs [" + QByteArray::number(antwort) + " 0 R] >>"},
             {antwort, strom({}, QByteArray(64, 'o'))},
             {7, "<< /Title (Vertrag) /Producer (Dritter) /ModDate (D:20260201120000Z) >>"}});
        EXPECT_FALSE(erneuert.sliced(erster.size()).contains("/DSS"));
        return gestempelt(erneuert, "<< /Title (Vertrag) /Producer (Vierter) /ModDate (D:20260301120000Z) >>");
    };
    struct Fall {
        const char* was;
        QByteArray datei;
        NachSignatur erwartet;
    };
    const QList<Fall> faelle{
        {"time stamp and bookkeeping in one update", gestempelt(signiert, buchung), NachSignatur::nurValidierung},
        {"validation data and bookkeeping in one update",
         roh.nachtragen({{1, dssKatalog}, {roh.groesse(), zertifikat}, {7, buchung}}), NachSignatur::nurValidierung},
        {"bookkeeping in an update of its own, then a time stamp",
         gestempelt(roh.nachtragen({{7, buchung}}), buchung), NachSignatur::nurMetadaten},
        {"time stamp and a new title", gestempelt(signiert, "<< /Title (Neu) /Producer (Zweiter) >>"),
         NachSignatur::nurMetadaten},
        {"the information replaced by a new object without the title",
         roh.nachtragen({{1, dssKatalog}, {roh.groesse(), zertifikat}, {neu, "<< /Producer (Zweiter) >>"}},
                        QByteArray::number(neu) + " 0 R"),
         NachSignatur::nurMetadaten},
        {"a new title, /Prev leading nowhere",
         vonHand(signiert, {{7, 0, "<< /Title (Neuer Titel) /Producer (Erster) >>"}}, 12345, roh.groesse(),
                 " /Info 7 0 R"),
         NachSignatur::nurMetadaten},
        {"bookkeeping alone whose producer names /DSS and /DocTimeStamp",
         roh.nachtragen({{7, "<< /Title (Vertrag) /Producer (Zweiter /DSS /DocTimeStamp) /ModDate "
                             "(D:20260101120000Z) >>"}}),
         NachSignatur::nurMetadaten},
        {"the information moved to a new number, bookkeeping alone",
         roh.nachtragen({{neu, buchung}}, QByteArray::number(neu) + " 0 R"), NachSignatur::nurMetadaten},
        {"the information moved to a new number with bookkeeping, beside validation data",
         roh.nachtragen({{1, dssKatalog}, {roh.groesse(), zertifikat}, {neu, buchung}}, QByteArray::number(neu) + " 0 R"),
         NachSignatur::nurValidierung},
        {"a time stamp with validation data, the store refreshed in place with bookkeeping, a second time stamp",
         dssErneuert(), NachSignatur::nurValidierung},
    };
    for (qsizetype i = 0; i < faelle.size(); ++i) {
        const Fall& f = faelle[i];
        SCOPED_TRACE(f.was);
        ablegen(QStringLiteral("P1_buchfuehrung_%1").arg(i + 1), f.datei);
        const GefundeneSignatur s = erste(f.datei);
        EXPECT_EQ(s.zertifizierung, 1);
        EXPECT_EQ(s.danach, f.erwartet);
        EXPECT_EQ(s.zertifizierungVerletzt(), f.erwartet > NachSignatur::nurValidierung);
        EXPECT_EQ(pdfsig(f.datei, signiert.size()), std::pair(true, false));
    }
    // What a reader that rebuilds the tables shows of the last case.
    const auto titel = std::find_if(faelle.begin(), faelle.end(), [](const Fall& f) {
        return QByteArrayView(f.was) == "a new title, /Prev leading nowhere";
    });
    ASSERT_NE(titel, faelle.end());
    test::schreibenDatei(ordner.filePath("titel.pdf"), titel->datei);
    EXPECT_TRUE(test::werkzeug("pdfinfo", {"titel.pdf"}, ordner.path()).aus.contains("Neuer Titel"));
}

// A script added after signing runs in the signed document and may paint
// over or rewrite what its pages show: a new annotation or field whose
// action (or one further down its chain) is JavaScript, page and document
// actions, document scripts. Content at every level; a link to a web
// address or a note beside them stays an annotation.
TEST_F(NachSignaturTest, SkripteNachDemSignierenSindInhalt) {
    const auto inAnnots = [](const Nachtraege& n, qint64 nummer) {
        QByteArray d = n.seitenDict;
        d.replace("/Annots [", "/Annots [" + QByteArray::number(nummer) + " 0 R ");
        return d;
    };
    const auto inFields = [](const Nachtraege& n, qint64 nummer) {
        QByteArray katalog = *n.roh.dict(1);
        katalog.replace("/Fields [", "/Fields [" + QByteArray::number(nummer) + " 0 R ");
        return katalog;
    };
    const QByteArray js = "<< /S /JavaScript /JS (this.getField\\(\"Betrag\"\\).value = 1000000;) >>";
    const auto link = [](const QByteArray& aktion) {
        return "<< /Type /Annot /Subtype /Link /Rect [0 0 595 842] /Border [0 0 0] /A " + aktion + " >>";
    };
    struct Fall {
        const char* was;
        std::function<QByteArray(const Nachtraege&)> nachtrag;
        NachSignatur erwartet;
    };
    const QList<Fall> faelle{
        {"a page-wide link running JavaScript",
         [&](const Nachtraege& n) { return n.roh.nachtragen({{n.seite, n.mitNotiz()}, {n.neu, link(js)}}); },
         NachSignatur::inhalt},
        {"a link whose next action is JavaScript",
         [&](const Nachtraege& n) {
             return n.roh.nachtragen(
                 {{n.seite, n.mitNotiz()}, {n.neu, link("<< /S /URI /URI (https://example.org) /Next [" + js + "] >>")}});
         },
         NachSignatur::inhalt},
        {"a new text field with a keystroke script",
         [&](const Nachtraege& n) {
             QByteArray katalog = *n.roh.dict(1);
             katalog.replace("/Fields [", "/Fields [" + QByteArray::number(n.neu) + " 0 R ");
             return n.roh.nachtragen(
                 {{1, katalog},
                  {n.seite, n.mitNotiz()},
                  {n.neu, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Neu) /Rect [72 500 300 530] /P 3 0 R /AA << "
                          "/K " + js + " >> >>"}});
         },
         NachSignatur::inhalt},
        {"page opening script",
         [&](const Nachtraege& n) {
             QByteArray d = n.seitenDict;
             d.insert(d.lastIndexOf(">>"), " /AA << /O " + js + " >> ");
             return n.roh.nachtragen({{n.seite, d}});
         },
         NachSignatur::inhalt},
        {"document open action",
         [&](const Nachtraege& n) {
             QByteArray d = *n.roh.dict(1);
             d.insert(d.lastIndexOf(">>"), " /OpenAction " + js + " ");
             return n.roh.nachtragen({{1, d}});
         },
         NachSignatur::inhalt},
        {"document script in /Names",
         [&](const Nachtraege& n) {
             QByteArray d = *n.roh.dict(1);
             d.insert(d.lastIndexOf(">>"), " /Names << /JavaScript << /Names [(a) " + js + "] >> >> ");
             return n.roh.nachtragen({{1, d}});
         },
         NachSignatur::inhalt},
        {"a page-wide link running JavaScript, in the number of the document information",
         [&](const Nachtraege& n) { return n.roh.nachtragen({{n.seite, inAnnots(n, 7)}, {7, link(js)}}); },
         NachSignatur::inhalt},
        {"a widget with a keystroke script in /Fields, in the number of the document information",
         [&](const Nachtraege& n) {
             return n.roh.nachtragen(
                 {{1, inFields(n, 7)},
                  {n.seite, inAnnots(n, 7)},
                  {7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Neu) /Rect [72 500 300 530] /P 3 0 R /AA << /K " +
                          js + " >> >>"}});
         },
         NachSignatur::inhalt},
        {"a new field whose widget, in no /Annots, runs JavaScript when used",
         [&](const Nachtraege& n) {
             const QByteArray kind = QByteArray::number(n.neu + 1);
             return n.roh.nachtragen(
                 {{1, inFields(n, n.neu)},
                  {n.neu, "<< /FT /Tx /T (Neu) /Kids [" + kind + " 0 R] >>"},
                  {n.neu + 1, "<< /Type /Annot /Subtype /Widget /Parent " + QByteArray::number(n.neu) +
                                  " 0 R /Rect [72 500 300 530] /A " + js + " >>"}});
         },
         NachSignatur::inhalt},
        {"a new field whose kid field formats with a script",
         [&](const Nachtraege& n) {
             return n.roh.nachtragen({{1, inFields(n, n.neu)},
                                      {n.neu, "<< /FT /Tx /T (Neu) /Kids [" + QByteArray::number(n.neu + 1) + " 0 R] >>"},
                                      {n.neu + 1, "<< /T (k) /Parent " + QByteArray::number(n.neu) + " 0 R /AA << /F " +
                                                      js + " >> >>"}});
         },
         NachSignatur::inhalt},
        {"a link whose action names JavaScript through a reference",
         [&](const Nachtraege& n) {
             return n.roh.nachtragen(
                 {{n.seite, n.mitNotiz()},
                  {n.neu, link("<< /S " + QByteArray::number(n.neu + 1) + " 0 R /JS (app.alert\\(1\\);) >>")},
                  {n.neu + 1, "/JavaScript"}});
         },
         NachSignatur::inhalt},
        {"a link that launches a program",
         [&](const Nachtraege& n) {
             return n.roh.nachtragen({{n.seite, n.mitNotiz()}, {n.neu, link("<< /S /Launch /F (cmd.exe) >>")}});
         },
         NachSignatur::inhalt},
        {"a page-wide link to a web address",
         [&](const Nachtraege& n) {
             return n.roh.nachtragen({{n.seite, n.mitNotiz()}, {n.neu, link("<< /S /URI /URI (https://example.org) >>")}});
         },
         NachSignatur::nurAnmerkungen},
        {"a note", [](const Nachtraege& n) { return n.roh.nachtragen({{n.seite, n.mitNotiz()}, {n.neu, n.notiz()}}); },
         NachSignatur::nurAnmerkungen},
        {"a note in the number of the document information",
         [&](const Nachtraege& n) { return n.roh.nachtragen({{n.seite, inAnnots(n, 7)}, {7, n.notiz()}}); },
         NachSignatur::nurAnmerkungen},
    };
    // Signed with document information (7), whose number an update may
    // take for something else.
    const QByteArray mitInfo = PdfRoh(grundPdf()).nachtragen({{7, "<< /Title (Vertrag) >>"}}, QByteArray("7 0 R"));
    for (const std::optional<int> p : {std::optional<int>(), std::optional<int>(2), std::optional<int>(3)}) {
        SCOPED_TRACE(p.value_or(0));
        const QByteArray signiert = vomProgramm(mitInfo, p);
        const Nachtraege n{signiert};
        for (qsizetype i = 0; i < faelle.size(); ++i) {
            const Fall& f = faelle[i];
            SCOPED_TRACE(f.was);
            const QByteArray datei = f.nachtrag(n);
            ablegen(QStringLiteral("skript_P%1_%2").arg(p.value_or(0)).arg(i + 1), datei);
            const GefundeneSignatur s = erste(datei);
            EXPECT_EQ(s.zertifizierung, p);
            EXPECT_EQ(s.danach, f.erwartet);
            if (p) {
                EXPECT_EQ(s.zertifizierungVerletzt(), f.erwartet > signatur::zertifizierungErlaubt(*p));
            }
            EXPECT_EQ(pdfsig(datei, signiert.size()), std::pair(true, false));
        }
    }
}

// An update whose cross-reference stream names a wrong /Prev (a few bytes
// off, or 0) leaves readers to rebuild the tables by scanning the file;
// they then take the objects of every update, those kept in object streams
// too, the last written counting. A page given new content or a catalog
// given an opening script that way is content, as it is with a right /Prev
// or with the page written plainly; a note added that way stays a note.
TEST_F(NachSignaturTest, FalscherPrevUndObjektstrom) {
    const QByteArray js = "<< /S /JavaScript /JS (app.alert\\(1\\);) >>";
    for (const std::optional<int> p : {std::optional<int>(), std::optional<int>(2)}) {
        SCOPED_TRACE(p.value_or(0));
        const QByteArray signiert = vomProgramm(grundPdf(), p);
        const Nachtraege n{signiert};
        const qint64 prev = n.roh.startxref();
        QByteArray seite = n.seitenDict;
        seite.replace("/Contents 4 0 R", "/Contents " + QByteArray::number(n.neu) + " 0 R");
        const QByteArray betrag = strom({}, "BT /F1 24 Tf 72 650 Td (Betrag: 900,00 EUR) Tj ET");
        QByteArray katalog = *n.roh.dict(1);
        katalog.insert(katalog.lastIndexOf(">>"), " /OpenAction " + js + " ");
        struct Fall {
            const char* was;
            QByteArray datei;
            NachSignatur erwartet;
        };
        QList<Fall> faelle;
        for (const auto& [wie, vorher] : {std::pair{"right /Prev", std::optional<qint64>()},
                                          std::pair{"/Prev 7 bytes off", std::optional<qint64>(prev + 7)},
                                          std::pair{"/Prev 0", std::optional<qint64>(0)}}) {
            faelle.append({wie, mitObjektstrom(signiert, {{n.seite, seite}}, {{n.neu, betrag}}, vorher),
                           NachSignatur::inhalt});
            faelle.append({wie, mitObjektstrom(signiert, {{1, katalog}}, {}, vorher), NachSignatur::inhalt});
            faelle.append({wie, mitObjektstrom(signiert, {{n.seite, n.mitNotiz()}, {n.neu, n.notiz()}}, {}, vorher),
                           NachSignatur::nurAnmerkungen});
        }
        faelle.append({"page written plainly, /Prev 0",
                       vonHand(signiert, {{n.seite, 0, seite}, {n.neu, 0, betrag}}, 0, n.neu + 1), NachSignatur::inhalt});
        for (qsizetype i = 0; i < faelle.size(); ++i) {
            const Fall& f = faelle[i];
            SCOPED_TRACE(QStringLiteral("%1 (%2)").arg(f.was).arg(i).toStdString());
            ablegen(QStringLiteral("prev_P%1_%2").arg(p.value_or(0)).arg(i + 1), f.datei);
            const GefundeneSignatur s = erste(f.datei);
            EXPECT_EQ(s.zertifizierung, p);
            EXPECT_EQ(s.danach, f.erwartet);
            // pdfsig, which does not look into the object streams of
            // tables it rebuilds, may lose the catalog and with it the
            // signature; where it finds it, its value holds for its
            // revision.
            const std::optional<std::pair<bool, bool>> peer = pdfsig(f.datei, signiert.size());
            if (peer)
                EXPECT_EQ(*peer, std::pair(true, false));
            else
                EXPECT_NE(f.was, std::string_view("right /Prev"));
        }
    }
}
