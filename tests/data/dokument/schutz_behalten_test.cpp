// A protected file keeps its protection through every save that does not
// change it: both passwords, whichever opened it, and its permissions.

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/konformitaet/verschluesseln.h"
#include "data/ton/ton.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The files handed to qpdf and pdfsig lie in a folder of this run, where a
// second run of the tests at the same time cannot overwrite them.
QString ablage() {
    static const QTemporaryDir ordner;
    return ordner.path();
}

QByteArray zweiSeiten() { return test::pdfMitSeiten({"Eins", "Zwei"}); }

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf, const QString& kennwort) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "geschuetzt.pdf", [kennwort] {
        return QtFuture::makeReadyFuture(std::optional<QString>(kennwort));
    }));
}

// What qpdf says of the file with the password: which password it is
// ("user", "owner", or empty when it does not open the file) and /P.
struct Befund {
    QString rolle;
    std::optional<qint64> p;
};

Befund befund(const QString& datei, const QString& kennwort) {
    QProcess q;
    q.start("qpdf", {"--show-encryption", "--password=" + kennwort, datei});
    q.waitForFinished(60000);
    const QString aus = QString::fromUtf8(q.readAllStandardOutput());
    Befund b;
    if (q.exitCode() != 0 && q.exitCode() != 3)
        return b;
    const QRegularExpressionMatch rolle = QRegularExpression("Supplied password is (user|owner) password").match(aus);
    if (rolle.hasMatch())
        b.rolle = rolle.captured(1);
    const QRegularExpressionMatch p = QRegularExpression("^P = (-?\\d+)", QRegularExpression::MultilineOption).match(aus);
    if (p.hasMatch())
        b.p = p.captured(1).toLongLong();
    return b;
}

// qpdf --requires-password: 0 when a password is needed, 2 when the file
// is not encrypted, 3 when it is but opens without a password.
int brauchtKennwort(const QString& datei) {
    QProcess q;
    q.start("qpdf", {"--requires-password", datei});
    q.waitForFinished(60000);
    return q.exitCode();
}

enum class Schritt { unveraendert, seiteGedreht, dialogUnveraendert };

}  // namespace

// Opened with the open password, with the permissions password, or a file
// whose open password is empty; saved unchanged, after a page edit, after
// the password dialog was confirmed unchanged: every result opens with both
// of the file's passwords as the same roles, with the file's /P.
TEST(SchutzBehalten, JedeSpeicherungOhneNeueWahlBehaeltBeideKennwoerterUndRechte) {
    struct Datei {
        const char* name;
        QString oeffnen, eigner;
        QStringList rechte;
    };
    const Datei dateien[] = {
        {"aenderungen_verboten", "oeffne1", "chef999", {"--modify=none"}},
        {"nur_rechte", "", "eigner", {"--print=none"}},
    };
    struct Fall {
        int datei;
        QString kennwort;
        // The page edit is refused: the password grants no changes.
        bool drehenVerboten;
    };
    const Fall faelle[] = {
        {0, "oeffne1", true},
        {0, "chef999", false},
        {1, "", false},
    };
    for (const Fall& fall : faelle) {
        const Datei& d = dateien[fall.datei];
        const auto geschuetzt = test::verschluesselt(zweiSeiten(), d.oeffnen, d.eigner, d.rechte);
        ASSERT_TRUE(geschuetzt);
        const QString original = test::dateiSchreiben(ablage(), QString("schutz_%1.pdf").arg(d.name), *geschuetzt);
        const std::optional<qint64> pOriginal = befund(original, d.eigner).p;
        ASSERT_TRUE(pOriginal);
        for (const Schritt schritt : {Schritt::unveraendert, Schritt::seiteGedreht, Schritt::dialogUnveraendert}) {
            const std::string fallName = std::string(d.name) + " geöffnet mit '" + fall.kennwort.toStdString() +
                                         "', Schritt " + std::to_string(int(schritt));
            SCOPED_TRACE(fallName);
            auto m = oeffnen(*geschuetzt, fall.kennwort);
            ASSERT_TRUE(m->daten().schutz) << "an encrypted file is protected in the model";
            if (schritt == Schritt::seiteGedreht) {
                if (fall.drehenVerboten) {
                    EXPECT_THROW(seiten_bearbeitung::drehen(*m, {0}), RechteFehler);
                    EXPECT_FALSE(m->ungespeichert());
                } else {
                    seiten_bearbeitung::drehen(*m, {0});
                }
            } else if (schritt == Schritt::dialogUnveraendert) {
                // What the dialog hands back when "Übernehmen" is pressed on
                // its prefilled fields.
                const KennwortSchutz& s = *m->daten().schutz;
                dokument_speichern::schutzSetzen(*m, KennwortSchutz{s.eigner, s.oeffnen, s.rechte});
            }
            const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
            const QString datei = test::dateiSchreiben(ablage(), QString("schutz_%1_ergebnis.pdf").arg(d.name), e.pdf);
            const Befund alsOeffnen = befund(datei, d.oeffnen);
            const Befund alsEigner = befund(datei, d.eigner);
            EXPECT_EQ(alsOeffnen.rolle, "user");
            EXPECT_EQ(alsEigner.rolle, "owner");
            EXPECT_EQ(alsOeffnen.p, pOriginal);
            EXPECT_EQ(brauchtKennwort(datei), d.oeffnen.isEmpty() ? 3 : 0);
            if (schritt == Schritt::seiteGedreht && !fall.drehenVerboten) {
                EXPECT_TRUE(e.pdf.contains("/Rotate 90")) << "names and numbers stay readable in an encrypted file";
            }
            test::warteAuf(m->dispose());
        }
    }
}

namespace {

// The file decrypted by qpdf with the password, objects written out plainly;
// empty when qpdf cannot.
QByteArray entschluesselt(const QByteArray& pdf, const QString& kennwort) {
    const QString ein = test::dateiSchreiben(ablage(), "schutz_ein.pdf", pdf);
    const QString aus = QDir::temp().filePath("schutz_aus.pdf");
    QFile::remove(aus);
    QProcess q;
    q.start("qpdf", {"--password=" + kennwort, "--decrypt", "--object-streams=disable", ein, aus});
    q.waitForFinished(60000);
    QFile f(aus);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString korpusDatei(const QString& name) {
    for (const QString& ordner : {test::quellOrdner() + "/../shared/corpus", test::quellOrdner() + "/../../shared/corpus"})
        if (QFile::exists(ordner + "/" + name))
            return ordner + "/" + name;
    return {};
}

}  // namespace

// A protected file is written anew by every save that changes it: its
// structure tree and marking come along, and it keeps both passwords.
TEST(SchutzBehalten, GeschuetzteDateiBehaeltStrukturBeimNeuschreiben) {
    const QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> /Lang (de) >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /StructParents 0 >>",
        "<< /Length 44 >>\nstream\n/P << /MCID 0 >> BDC 0 0 m 100 100 l S EMC\nendstream",
        "<< /Type /StructTreeRoot /K 6 0 R /ParentTree 7 0 R >>",
        "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K 0 >>",
        "<< /Nums [0 [6 0 R]] >>",
    };
    // Copying forbidden (AES-256), printing forbidden (RC4 of 40 bits, no
    // open password).
    const QStringList arten[] = {
        {"--encrypt", "oeffne1", "chef999", "256", "--extract=n", "--"},
        {"--allow-weak-crypto", "--encrypt", "", "chef999", "40", "--print=n", "--"},
    };
    for (const QStringList& art : arten) {
        SCOPED_TRACE(art.join(' ').toStdString());
        const QByteArray geschuetzt = test::qpdfUmschreiben(test::pdfAusObjekten(o), art);
        ASSERT_FALSE(geschuetzt.isEmpty());
        auto m = oeffnen(geschuetzt, art[art.indexOf("--encrypt") + 1]);
        seiten_bearbeitung::drehen(*m, {0});
        const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
        EXPECT_FALSE(e.angehaengt);
        const QByteArray klar = entschluesselt(e.pdf, "chef999");
        ASSERT_FALSE(klar.isEmpty());
        EXPECT_TRUE(klar.contains("/StructTreeRoot")) << "the structure tree stays";
        EXPECT_TRUE(klar.contains("/MarkInfo"));
        EXPECT_TRUE(klar.contains("/StructElem"));
        test::warteAuf(m->dispose());
    }
}

// A signed file of another program, protected with an empty open password
// (AES-128, changes forbidden). Saved without a change it stays the file it
// was, its signature valid. A new protection writes it anew, so its
// signature breaks, which the save reports; the catalog's signature
// permissions stay.
TEST(SchutzBehalten, SigniertUndGeschuetztMeldetUngueltigeSignaturen) {
    const QString pfad = korpusDatei("minimal-signed-restricted.pdf");
    if (pfad.isEmpty())
        GTEST_SKIP() << "no corpus beside the source tree";
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    auto m = test::warteAuf(dokument_laden::oeffnen(original, "signiert.pdf"));
    ASSERT_TRUE(m->daten().schutz);
    EXPECT_FALSE(m->daten().rechte.aendern);
    const SpeicherErgebnis gleich = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_FALSE(gleich.signaturenUngueltig);
    EXPECT_TRUE(gleich.pdf == original);

    dokument_speichern::schutzSetzen(*m, KennwortSchutz{.eigner = "chef999", .oeffnen = "", .rechte = m->daten().rechte});
    const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_TRUE(e.signaturenUngueltig);
    const QString datei = test::dateiSchreiben(ablage(), "signiert_gespeichert.pdf", e.pdf);
    const Befund b = befund(datei, "");
    EXPECT_EQ(b.rolle, "user");
    const QByteArray klar = entschluesselt(e.pdf, "");
    ASSERT_FALSE(klar.isEmpty());
    EXPECT_TRUE(klar.contains("/Perms")) << "the catalog's signature permissions stay";
    const QString pdfsig = test::dateiProgrammAusgabe("pdfsig", {datei});
    EXPECT_FALSE(pdfsig.contains("Signature is Valid")) << pdfsig.toStdString();
    test::warteAuf(m->dispose());
}

// Every handler revision the writer can write again keeps its own kind:
// RC4 of 40 and 128 bits, AES-128 and AES-256 of revision 5, opened with
// either password.
TEST(SchutzBehalten, AeltereVerfahrenBleibenWieSieSind) {
    struct Art {
        QStringList qpdf;
        // What qpdf's report of the result shows of the handler.
        const char* verfahren;
    };
    const Art arten[] = {
        {{"--allow-weak-crypto", "--encrypt", "oeffne1", "chef999", "40", "--print=n", "--"}, "R = 2"},
        {{"--allow-weak-crypto", "--encrypt", "oeffne1", "chef999", "128", "--use-aes=n", "--modify=none", "--"},
         "R = 3"},
        {{"--encrypt", "oeffne1", "chef999", "128", "--use-aes=y", "--extract=n", "--"}, "AESv2"},
        {{"--allow-weak-crypto", "--encrypt", "oeffne1", "chef999", "256", "--force-R5", "--annotate=n", "--"},
         "R = 5"},
    };
    for (const Art& art : arten) {
        SCOPED_TRACE(art.qpdf.join(' ').toStdString());
        const QByteArray pdf = test::qpdfUmschreiben(zweiSeiten(), art.qpdf);
        ASSERT_FALSE(pdf.isEmpty());
        const QString original = test::dateiSchreiben(ablage(), "schutz_art.pdf", pdf);
        const std::optional<qint64> p = befund(original, "chef999").p;
        for (const QString kennwort : {"oeffne1", "chef999"}) {
            auto m = oeffnen(pdf, kennwort);
            const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
            const QString datei = test::dateiSchreiben(ablage(), "schutz_art_ergebnis.pdf", e.pdf);
            EXPECT_EQ(befund(datei, "oeffne1").rolle, "user");
            EXPECT_EQ(befund(datei, "chef999").rolle, "owner");
            EXPECT_EQ(befund(datei, "oeffne1").p, p);
            EXPECT_TRUE(test::dateiProgrammAusgabe("qpdf", {"--show-encryption", "--password=oeffne1", datei})
                            .contains(art.verfahren));
            const auto [code, ausgabe] = [&] {
                QProcess q;
                q.start("qpdf", {"--check", "--password=oeffne1", datei});
                q.waitForFinished(60000);
                return std::pair{q.exitCode(), QString::fromUtf8(q.readAllStandardOutput())};
            }();
            EXPECT_EQ(code, 0) << ausgabe.toStdString();
            test::warteAuf(m->dispose());
        }
    }
}

// Opened with the permissions password, the open password unknown: new
// permissions and a new permissions password are written, the open password
// stays as the file has it, in revision 6 and in the older revision 5.
TEST(SchutzBehalten, NeueRechteBehaltenDasUnbekannteOeffnenKennwort) {
    for (const QStringList& vorne : {QStringList{}, QStringList{"--allow-weak-crypto"}}) {
        const bool r5 = !vorne.isEmpty();
        SCOPED_TRACE(r5 ? "R 5" : "R 6");
        const QByteArray geschuetzt = test::qpdfUmschreiben(
            zweiSeiten(), vorne + QStringList{"--encrypt", "oeffne1", "chef999", "256", "--modify=none"} +
                              (r5 ? QStringList{"--force-R5"} : QStringList{}) + QStringList{"--"});
        ASSERT_FALSE(geschuetzt.isEmpty());
        auto m = oeffnen(geschuetzt, "chef999");
        ASSERT_TRUE(m->daten().schutz && m->daten().schutz->datei);
        EXPECT_TRUE(m->daten().schutz->datei->oeffnenUnbekannt);
        const PdfRechte neu{false, true, true, true};
        dokument_speichern::schutzSetzen(*m, KennwortSchutz{QString("neu42"), QString(), neu});
        const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
        const QString datei = test::dateiSchreiben(ablage(), "schutz_neue_rechte.pdf", e.pdf);
        EXPECT_EQ(befund(datei, "oeffne1").rolle, "user");
        EXPECT_EQ(befund(datei, "oeffne1").p, neu.pWert());
        EXPECT_EQ(befund(datei, "neu42").rolle, "owner");
        EXPECT_EQ(befund(datei, "chef999").rolle, "");
        EXPECT_EQ(befund(datei, "").rolle, "");
        test::warteAuf(m->dispose());
    }
}

// A protected file's packed XMP stream, encrypted or in the clear, is still
// the same XML after a save that writes the file anew.
TEST(SchutzBehalten, GepackteMetadatenBleibenLesbar) {
    const QByteArray xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>"
                           "<?xpacket end='w'?>";
    const QByteArray gepackt = test::zlibPacken(xmp);
    const QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        "<< /Length 17 >>\nstream\n0 0 m 100 100 l S\nendstream",
        "<< /Type /Metadata /Subtype /XML /Filter /FlateDecode /Length " + QByteArray::number(gepackt.size()) +
            " >>\nstream\n" + gepackt + "\nendstream",
    };
    const QStringList arten[] = {
        {"--encrypt", "oeffne1", "chef999", "256", "--"},
        {"--encrypt", "oeffne1", "chef999", "256", "--cleartext-metadata", "--"},
    };
    for (const QStringList& art : arten) {
        SCOPED_TRACE(art.join(' ').toStdString());
        const QByteArray geschuetzt = test::qpdfUmschreiben(test::pdfAusObjekten(o), art);
        ASSERT_FALSE(geschuetzt.isEmpty());
        auto m = oeffnen(geschuetzt, "oeffne1");
        seiten_bearbeitung::drehen(*m, {0});
        const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
        const QByteArray klar = entschluesselt(e.pdf, "chef999");
        ASSERT_FALSE(klar.isEmpty());
        const QString ein = test::dateiSchreiben(ablage(), "xmp.pdf", klar);
        QProcess q;
        q.start("pdfinfo", {"-meta", ein});
        q.waitForFinished(60000);
        EXPECT_TRUE(q.readAllStandardOutput().contains(xmp));
        test::warteAuf(m->dispose());
    }
}

// A sound comment of a protected file keeps its recording: the reading of
// recordings goes through the decrypted copy of the file.
TEST(SchutzBehalten, TonKommentarBleibtHoerbar) {
    const QByteArray wav = ton::wavSchreiben(
        {.rate = 8000, .kanaele = 1, .bits = 16, .daten = QByteArray("\x01\x00\xFF\x7F\x00\x80\x10\x20", 8)});
    auto m = test::warteAuf(dokument_laden::oeffnen(zweiSeiten(), "ton.pdf", {}));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 0, Anmerkung::neu({.art = AnmerkungsArt::ton, .punkte = {{200, 700}}, .datei = wav, .text = "mit"}));
    dokument_speichern::schutzSetzen(*m, KennwortSchutz{std::nullopt, "geheim", {}});
    const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
    auto wieder = oeffnen(e.pdf, "geheim");
    ASSERT_EQ(wieder->eintraege()[0]->anmerkungen.size(), 1);
    EXPECT_EQ(wieder->eintraege()[0]->anmerkungen[0]->datei, std::optional<QByteArray>(wav));
    // Saved again with a change elsewhere, protected as it was opened.
    seiten_bearbeitung::drehen(*wieder, {1});
    const SpeicherErgebnis zweites = test::warteAuf(dokument_speichern::speichern(*wieder));
    auto dritte = oeffnen(zweites.pdf, "geheim");
    ASSERT_EQ(dritte->eintraege()[0]->anmerkungen.size(), 1);
    EXPECT_EQ(dritte->eintraege()[0]->anmerkungen[0]->datei, std::optional<QByteArray>(wav));
    test::warteAuf(dritte->dispose());
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

// A password of 128 bytes or more saves and opens again with what was
// typed: the writer reads its first 127 bytes, and so does every check and
// open after it; qpdf agrees.
TEST(SchutzBehalten, LangesKennwortSpeichertUndOeffnetWieder) {
    const QString lang = QString(130, u'a') + QStringLiteral("XYZ");
    auto m = oeffnen(zweiSeiten(), QString());
    dokument_speichern::schutzSetzen(*m, KennwortSchutz{std::nullopt, lang, PdfRechte{}});
    const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
    test::warteAuf(m->dispose());
    const QString datei = test::dateiSchreiben(ablage(), "schutz_lang.pdf", e.pdf);
    EXPECT_EQ(befund(datei, lang.left(127)).rolle, "user");
    EXPECT_EQ(brauchtKennwort(datei), 0);
    for (const QString& kennwort : {lang, lang.left(127), lang.left(127) + QStringLiteral("anders")}) {
        auto wieder = oeffnen(e.pdf, kennwort);
        EXPECT_EQ(wieder->seitenzahl(), 2);
        test::warteAuf(wieder->dispose());
    }
}
