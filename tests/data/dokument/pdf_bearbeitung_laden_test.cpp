// Opening documents into the edit model through the engine thread: page
// entries of files of many kinds, passwords, protected files and failures.
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "gemeinsam/frist.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "kern/fehler.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/kommentare/kommentar_xfdf.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/ton/ton.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QPdfWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray strom(const QByteArray& woerterbuch, const QByteArray& inhalt) {
    return "<< " + woerterbuch + " /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt +
           "\nendstream";
}

QByteArray velmorDaten(const AnmerkungPtr& a) {
    return "/VelmorDaten " + pdf_nachtrag::pdfText(QString::fromUtf8(a->jsonText()));
}

AnmerkungPtr eigenesRechteck() {
    return Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                           .autor = "Ich",
                           .punkte = {{10, 10}, {60, 40}},
                           .farbe = 0xFFD32F2F,
                           .breite = 2});
}

AnmerkungPtr tonNotiz(double x) {
    return Anmerkung::neu({.art = AnmerkungsArt::ton, .punkte = {{x, 10}}, .farbe = 0xFF1976D2, .breite = 1});
}

// The 16-bit samples of the readable recording, as a WAV file.
QByteArray erwarteterTon() {
    return ton::wavSchreiben({.rate = 8000, .kanaele = 1, .bits = 16, .daten = QByteArray("\x01\x00\x03\x02", 4)});
}

// Three pages of most kinds of content the model keeps:
// page 0 (turned a quarter, 600 × 400) with an own square, a comment of
// another program, a calculated text field and a measuring viewport;
// page 1 with two own sound notes (the first stream in a filter that cannot
// be read) and a file attachment of another program; page 2 empty.
// Labels i, ii, A-1; an embedded file; a document script; the calculation
// order; Title and Author. `polster` bytes of an unused stream make the
// file as large as wanted.
QByteArray reichesPdf(qsizetype polster = 0) {
    const QByteArray js = "(AFSimple_Calculate(\"SUM\", new Array(\"Betrag\"));)";
    QList<std::pair<qint64, QByteArray>> o{
        {1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >> "
            "/AcroForm << /Fields [7 0 R] /CO [7 0 R] >> /Names << /JavaScript << /Names [(init) << /S /JavaScript "
            "/JS (var a = 1;) >>] >> /EmbeddedFiles << /Names [(notiz.txt) 12 0 R] >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 400] /Rotate 90 /Annots [6 0 R 8 0 R 7 0 R] /VP [<< "
            "/Type /Viewport /BBox [100 100 200 200] /Name (Plan) /Measure << /Type /Measure /Subtype /RL /R (1:50) "
            "/X [<< /Type /NumberFormat /U (mm) /C 17.638888888888888 /D 100 >>] >> >>] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [9 0 R 10 0 R 11 0 R] >>"},
        {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"},
        {6, "<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] " + velmorDaten(eigenesRechteck()) + " >>"},
        {7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Summe) /V (12) /Rect [50 100 150 120] /P 3 0 R /F 4 "
            "/AA << /C << /S /JavaScript /JS " + js + " >> >> >>"},
        {8, "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /NM (fremd1) /T (Bert) /Contents (Hallo) >>"},
        {9, "<< /Type /Annot /Subtype /Sound /Rect [10 10 30 30] " + velmorDaten(tonNotiz(10)) + " /Sound 13 0 R >>"},
        {10, "<< /Type /Annot /Subtype /Sound /Rect [40 10 60 30] " + velmorDaten(tonNotiz(40)) + " /Sound 14 0 R >>"},
        {11, "<< /Type /Annot /Subtype /FileAttachment /Rect [100 100 120 120] /Contents (Anlage) /FS << /Type "
             "/Filespec /F (anlage.txt) /UF (anlage.txt) /EF << /F 15 0 R >> >> >>"},
        {12, "<< /Type /Filespec /F (notiz.txt) /UF (notiz.txt) /EF << /F 16 0 R >> /Desc (Eine Notiz) >>"},
        {13, strom("/Type /Sound /R 8000 /C 1 /B 8 /E /Raw /Filter /JBIG2Decode", "abcd")},
        {14, strom("/Type /Sound /R 8000 /C 1 /B 16 /E /Signed", QByteArray("\x00\x01\x02\x03", 4))},
        {15, strom("/Type /EmbeddedFile", "Anlage")},
        {16, strom("/Type /EmbeddedFile", "Notiz")},
        {17, "<< /Title (Bericht) /Author (Anna) >>"},
    };
    if (polster > 0)
        o.append({18, strom("", QByteArray(polster, 'x'))});
    return test::pdfAusNummerierten(o, 1, " /Info 17 0 R");
}

// A password callback that answers from a list, counting its calls.
struct Antworten {
    QList<std::optional<QString>> folge;
    int gefragt = 0;
    PasswortAbfrage abfrage() {
        return [this] {
            const std::optional<QString> antwort = gefragt < folge.size() ? folge[gefragt] : std::nullopt;
            ++gefragt;
            return QtFuture::makeReadyFuture(antwort);
        };
    }
};

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf, PasswortAbfrage passwort = {}) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "test.pdf", std::move(passwort), QString("/tmp/test.pdf")));
}

// The message of the failure of opening, or "(kein Fehler)".
QString oeffnenFehler(const QByteArray& pdf, PasswortAbfrage passwort = {}) {
    try {
        oeffnen(pdf, std::move(passwort));
    } catch (const Fehler& f) {
        return f.meldung();
    }
    return "(kein Fehler)";
}

// What the three pages of reichesPdf must hold after opening, whether the
// file was protected or not.
void pruefeReichesPdf(const PdfBearbeitung& m) {
    ASSERT_EQ(m.seitenzahl(), 3);
    const QList<SeitenEintragPtr>& e = m.eintraege();
    EXPECT_EQ(e[0]->seite->drehung(), 1);
    EXPECT_EQ(e[0]->seite->breite(), 400);
    EXPECT_EQ(e[0]->seite->hoehe(), 600);
    EXPECT_EQ(e[2]->seite->nummer(), 3);
    EXPECT_EQ(e[0]->seite->dokument(), m.quellen()[0]);
    EXPECT_EQ(e[0]->beschriftung, "i");
    EXPECT_EQ(e[1]->beschriftung, "ii");
    EXPECT_EQ(e[2]->beschriftung, "A-1");

    ASSERT_EQ(e[0]->anmerkungen.size(), 1);
    EXPECT_EQ(e[0]->anmerkungen[0]->art, AnmerkungsArt::rechteck);
    EXPECT_EQ(e[0]->anmerkungen[0]->autor, "Ich");
    ASSERT_EQ(e[0]->fremde.size(), 1);
    EXPECT_EQ(e[0]->fremde[0]->text, "Hallo");
    ASSERT_EQ(e[0]->felder.size(), 1);
    EXPECT_EQ(e[0]->felder[0]->name, "Summe");
    EXPECT_EQ(e[0]->felder[0]->wert, "12");
    EXPECT_EQ(e[0]->felder[0]->berechnung, (Berechnung{"SUM", {"Betrag"}}));
    ASSERT_EQ(e[0]->messbereiche.size(), 1);
    // The copy without security carries the engine's numbers (single precision).
    EXPECT_NEAR(e[0]->messbereiche[0].massstab, 50, 1e-5);
    EXPECT_EQ(e[0]->messbereiche[0].box, (PdfRechteck{100, 100, 200, 200}));
    EXPECT_EQ(e[0]->messbereiche[0].name, "Plan");

    // Every sound note keeps its place: the unreadable one without data.
    ASSERT_EQ(e[1]->anmerkungen.size(), 2);
    EXPECT_FALSE(e[1]->anmerkungen[0]->datei);
    EXPECT_EQ(e[1]->anmerkungen[1]->datei, erwarteterTon());
    ASSERT_EQ(e[1]->fremde.size(), 1);
    EXPECT_TRUE(e[2]->anmerkungen.isEmpty() && e[2]->fremde.isEmpty() && e[2]->felder.isEmpty());
    for (const SeitenEintragPtr& eintrag : e) {
        EXPECT_FALSE(eintrag->ocr);
        EXPECT_TRUE(eintrag->texte.isEmpty() && eintrag->zusaetze.isEmpty() && eintrag->seitenTexte.isEmpty());
    }

    ASSERT_EQ(m.daten().anhaenge.size(), 2);
    EXPECT_EQ(m.daten().anhaenge[0]->name, "notiz.txt");
    EXPECT_EQ(m.daten().anhaenge[0]->daten, "Notiz");
    EXPECT_FALSE(m.daten().anhaenge[0]->seite);
    EXPECT_EQ(m.daten().anhaenge[1]->daten, "Anlage");
    EXPECT_EQ(m.daten().anhaenge[1]->seite, 1);

    EXPECT_TRUE(pdf_bearbeitung::gleicheMetadaten(m.daten().metadaten, {{"Title", "Bericht"}, {"Author", "Anna"}}));
    EXPECT_EQ(m.daten().skripte.value("init"), "var a = 1;");
    EXPECT_EQ(m.daten().feldRechenfolge, QStringList{"Summe"});
    EXPECT_FALSE(m.ungespeichert());
    ASSERT_EQ(m.quellen().size(), 1);
    EXPECT_TRUE(EngineArbeiter::instanz().istOffen(m.quellen()[0]->handle()));
}

}  // namespace

TEST(PdfOeffnen, SeiteneintraegeMitAllemWasDieDateiHat) {
    const QByteArray pdf = reichesPdf();
    ASSERT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    auto m = oeffnen(pdf);
    pruefeReichesPdf(*m);
    EXPECT_EQ(m->name(), "test.pdf");
    EXPECT_EQ(m->pfad(), "/tmp/test.pdf");
    EXPECT_EQ(m->daten().rechte, PdfRechte::alle());
    EXPECT_FALSE(m->daten().schutz);
    EXPECT_TRUE(m->quellen()[0]->name().endsWith(":test.pdf"));
    EXPECT_EQ(dokument_laden::rohdaten(*m->quellen()[0]), pdf);

    const qint64 handle = m->quellen()[0]->handle();
    test::warteAuf(m->dispose());
    EXPECT_FALSE(EngineArbeiter::instanz().istOffen(handle));
}

TEST(PdfOeffnen, GrosseDateiWirdImHintergrundRohGelesen) {
    const QByteArray pdf = reichesPdf(4'300'000);
    ASSERT_GE(pdf.size(), 4'194'304);
    auto m = oeffnen(pdf);
    pruefeReichesPdf(*m);
    test::warteAuf(m->dispose());
}

TEST(PdfOeffnen, PasswortWirdErfragtBisEsPasst) {
    const auto geschuetzt = test::verschluesselt(reichesPdf(), "benutzer", "eigner", {"--modify=none"});
    ASSERT_TRUE(geschuetzt);
    ASSERT_TRUE(pdf_bearbeitung::pdfVerschluesselt(*geschuetzt));

    Antworten antworten{{QString("falsch"), QString("benutzer")}};
    auto m = oeffnen(*geschuetzt, antworten.abfrage());
    EXPECT_EQ(antworten.gefragt, 2) << "once per refused attempt";
    ASSERT_TRUE(m->daten().schutz);
    EXPECT_EQ(m->daten().schutz->oeffnen, "benutzer");
    EXPECT_FALSE(m->daten().schutz->eigner);
    EXPECT_FALSE(m->daten().rechte.aendern);
    EXPECT_TRUE(m->daten().rechte.drucken);
    EXPECT_EQ(m->daten().schutz->rechte, m->daten().rechte);
    // Nothing of the file is lost for being protected: scales, scripts,
    // calculation order and recordings come from a copy without security.
    pruefeReichesPdf(*m);
    const auto roh = dokument_laden::rohdaten(*m->quellen()[0]);
    ASSERT_TRUE(roh);
    EXPECT_FALSE(pdf_bearbeitung::pdfVerschluesselt(*roh));
    test::warteAuf(m->dispose());

    // The load result tells that a password was asked for.
    Antworten richtig{{QString("benutzer")}};
    const LadeErgebnis e = test::warteAuf(dokument_laden::laden(*geschuetzt, "test.pdf", richtig.abfrage()));
    EXPECT_TRUE(e.verschluesselt);
    EXPECT_EQ(e.kennwort, "benutzer");
    EXPECT_EQ(richtig.gefragt, 1);
    EngineArbeiter::instanz().dokumentSchliessen(e.dokument->handle()).waitForFinished();
}

TEST(PdfOeffnen, OhnePasswortGeoeffnetesGeschuetztesPdf) {
    const auto geschuetzt = test::verschluesselt(reichesPdf(), "", "eigner", {"--print=none"});
    ASSERT_TRUE(geschuetzt);
    Antworten antworten;
    auto m = oeffnen(*geschuetzt, antworten.abfrage());
    EXPECT_EQ(antworten.gefragt, 0);
    // The file stays protected as it is: its empty open password, its
    // permissions password (unknown here, kept in the file's values) and
    // its permissions.
    ASSERT_TRUE(m->daten().schutz);
    EXPECT_EQ(m->daten().schutz->oeffnen, "");
    EXPECT_FALSE(m->daten().schutz->eigner);
    EXPECT_TRUE(m->daten().schutz->datei);
    EXPECT_FALSE(m->daten().schutz->rechte.drucken);
    EXPECT_FALSE(m->daten().rechte.drucken);
    pruefeReichesPdf(*m);
    test::warteAuf(m->dispose());
}

TEST(PdfOeffnen, FehlschlaegeLassenNichtsOffen) {
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"a", "b"}), "benutzer", "eigner");
    ASSERT_TRUE(geschuetzt);
    const QString passwortFehler = EngineArbeiter::passwortMeldung();

    // A file the engine refuses never gets a document.
    EXPECT_EQ(test::nichtsBleibtOffen([&] { EXPECT_EQ(oeffnenFehler(*geschuetzt), passwortFehler); }), 0);
    Antworten aufgeben{{QString("falsch"), std::nullopt}};
    EXPECT_EQ(test::nichtsBleibtOffen([&] { EXPECT_EQ(oeffnenFehler(*geschuetzt, aufgeben.abfrage()), passwortFehler); }),
              0);
    EXPECT_EQ(aufgeben.gefragt, 2);

    const PasswortAbfrage kaputt = [] {
        QPromise<std::optional<QString>> p;
        p.start();
        p.setException(std::make_exception_ptr(ZustandsFehler("Dialog verschwunden")));
        p.finish();
        return p.future();
    };
    EXPECT_EQ(test::nichtsBleibtOffen([&] { EXPECT_EQ(oeffnenFehler(*geschuetzt, kaputt), "Dialog verschwunden"); }), 0);

    EXPECT_EQ(
        test::nichtsBleibtOffen([&] { EXPECT_EQ(oeffnenFehler("Kein PDF, nur Text."), EngineArbeiter::ladeMeldung()); }), 0);
    EXPECT_EQ(test::nichtsBleibtOffen([&] { EXPECT_EQ(oeffnenFehler({}), EngineArbeiter::ladeMeldung()); }), 0);
    // A truncated file: the engine repairs what it can or refuses it; either
    // way nothing stays open but the model it may give.
    const QByteArray pdf = reichesPdf();
    test::nichtsBleibtOffen([&] {
        try {
            test::warteAuf(oeffnen(pdf.left(pdf.size() / 3))->dispose());
        } catch (const EngineFehler& f) {
            EXPECT_EQ(f.meldung(), EngineArbeiter::ladeMeldung());
        }
    });
}

TEST(PdfOeffnen, VieleArtenVonDateien) {
    // Pages turned by each quarter and a page with its own crop box.
    {
        auto m = oeffnen(test::pdfMitDrehungen());
        ASSERT_EQ(m->seitenzahl(), 5);
        const QList<std::pair<double, double>> groessen{{600, 400}, {400, 600}, {600, 400}, {400, 600}, {400, 340}};
        for (int i = 0; i < 5; ++i) {
            const QuellSeitePtr& s = m->eintraege()[i]->seite;
            EXPECT_EQ(s->drehung(), i < 4 ? i : 0) << i;
            EXPECT_EQ(s->breite(), groessen[i].first) << i;
            EXPECT_EQ(s->hoehe(), groessen[i].second) << i;
            EXPECT_FALSE(m->eintraege()[i]->beschriftung);
        }
        EXPECT_EQ(struktur_bearbeitung::beschriftungVon(*m, 2), std::nullopt);
        test::warteAuf(m->dispose());
    }
    // A file written by Qt's PDF writer, and files of other producers.
    {
        QByteArray qtPdf;
        {
            QBuffer puffer(&qtPdf);
            puffer.open(QIODevice::WriteOnly);
            QPdfWriter schreiber(&puffer);
            schreiber.setTitle("Qt-Bericht");
            QPainter maler(&schreiber);
            maler.drawText(100, 100, "Erste Seite");
            schreiber.newPage();
            maler.drawText(100, 100, "Zweite Seite");
        }
        auto m = oeffnen(qtPdf);
        EXPECT_EQ(m->seitenzahl(), 2);
        const auto titel = std::find_if(m->daten().metadaten.begin(), m->daten().metadaten.end(),
                                        [](const auto& p) { return p.first == "Title"; });
        ASSERT_NE(titel, m->daten().metadaten.end());
        EXPECT_EQ(titel->second, "Qt-Bericht");
        test::warteAuf(m->dispose());
    }
    for (const QString& name : {QStringLiteral("dokument_gs.pdf"), QStringLiteral("kommentare_mupdf.pdf")}) {
        QFile datei(test::fixturesOrdner() + u'/' + name);
        ASSERT_TRUE(datei.open(QIODevice::ReadOnly)) << name.toStdString();
        auto m = oeffnen(datei.readAll());
        EXPECT_GT(m->seitenzahl(), 0) << name.toStdString();
        int kommentare = 0;
        for (const SeitenEintragPtr& e : m->eintraege())
            kommentare += e->kommentare();
        EXPECT_EQ(kommentare > 0, name.startsWith("kommentare")) << name.toStdString();
        test::warteAuf(m->dispose());
    }
}

TEST(PdfOeffnen, LeeresPdf) {
    const QByteArray pdf = test::warteAuf(pdf_bearbeitung::leeresPdf(595.28, 841.89, 3));
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    auto m = oeffnen(pdf);
    ASSERT_EQ(m->seitenzahl(), 3);
    for (const SeitenEintragPtr& e : m->eintraege()) {
        EXPECT_NEAR(e->seite->breite(), 595.28, 0.01);
        EXPECT_NEAR(e->seite->hoehe(), 841.89, 0.01);
    }
    EXPECT_TRUE(pdf_bearbeitung::gleicheMetadaten(m->daten().metadaten,
                                                  {{"Creator", "Velmor PDF"}, {"Producer", "Velmor PDF"}}));
    test::warteAuf(m->dispose());
    EXPECT_THROW(test::warteAuf(pdf_bearbeitung::leeresPdf(100, 100, 0)), ArgumentFehler);
}

TEST(PdfOeffnen, VerschluesselungsTest) {
    constexpr qsizetype mib = 1'048'576;
    const auto mit = [](qsizetype laenge, qsizetype stelle) {
        QByteArray daten(laenge, ' ');
        if (stelle >= 0)
            daten.replace(stelle, 8, "/Encrypt");
        return pdf_bearbeitung::pdfVerschluesselt(daten);
    };
    EXPECT_TRUE(mit(1000, 10));
    EXPECT_TRUE(mit(2 * mib, 2 * mib - 8)) << "up to 2 MiB the whole file";
    EXPECT_FALSE(mit(1000, -1));
    EXPECT_FALSE(mit(5 * mib, 5 * mib / 2)) << "the middle of a large file is not searched";
    EXPECT_TRUE(mit(3 * mib, 3 * mib - 100));
    EXPECT_TRUE(mit(3 * mib, 10));
    EXPECT_FALSE(mit(3 * mib, mib - 4)) << "across the end of the first MiB";

    // With a "startxref" at its end, a large file is searched only where
    // its trailers are: before that "startxref", and in the section it
    // points to (a table up to its trailer, or a cross-reference stream).
    const auto datei = [](qsizetype abschnitt, const QByteArray& dort, const QByteArray& schluss,
                          qsizetype frueh = -1) {
        QByteArray daten(3 * mib, ' ');
        if (frueh >= 0)
            daten.replace(frueh, 8, "/Encrypt");
        daten.replace(abschnitt, dort.size(), dort);
        daten += schluss + "\nstartxref\n" + QByteArray::number(abschnitt) + "\n%%EOF\n";
        return pdf_bearbeitung::pdfVerschluesselt(daten);
    };
    const QByteArray tabelle = "xref\n0 1\n0000000000 65535 f \n" + QByteArray(20000, ' ') + "trailer\n";
    EXPECT_TRUE(datei(2 * mib, "xref\n0 1\n0000000000 65535 f \n",
                      "trailer\n<< /Size 1 /Root 1 0 R /Encrypt 5 0 R >>"));
    EXPECT_TRUE(datei(mib + 100, tabelle + "<< /Size 9 /Root 1 0 R /Encrypt 5 0 R /Prev 7 >>",
                      "trailer\n<< /Size 9 >>"))
        << "a linearized file: the first page's trailer";
    EXPECT_TRUE(datei(mib + 100, "9 0 obj\n<< /Type /XRef /Size 10 /Root 1 0 R /Encrypt 5 0 R >>\nstream\n", ""))
        << "a cross-reference stream";
    EXPECT_FALSE(datei(mib + 100, tabelle + "<< /Size 9 /Root 1 0 R >>", "trailer\n<< /Size 9 >>", 500))
        << "the name in the first MiB, outside every trailer";
}

TEST(PdfOeffnen, ToeneOhneTonnotizBleibenDieselbeKarte) {
    const QMap<int, QList<AnmerkungPtr>> ohne{{0, {eigenesRechteck()}}};
    const auto ergebnis = test::warteAuf(dokument_laden::toeneEinlesen(ohne, "kein PDF")).anmerkungen;
    EXPECT_EQ(ergebnis, ohne);
    // Unreadable bytes leave the notes as they are.
    const QMap<int, QList<AnmerkungPtr>> mit{{1, {tonNotiz(1)}}};
    EXPECT_EQ(test::warteAuf(dokument_laden::toeneEinlesen(mit, "kein PDF")).anmerkungen, mit);
}

// Annotations of other programs carry their colour in /C; most of them have
// an appearance stream, for which the engine tells no colour at all.
TEST(PdfOeffnen, FarbenFremderAnmerkungenStammenAusIhremC) {
    const QByteArray ap = " /AP << /N 20 0 R >>";
    struct Fall {
        QByteArray anmerkung;
        std::optional<quint32> farbe;
    };
    const QList<Fall> faelle{
        {"/Subtype /Highlight /C [1 1 0]" + ap, 0xFFFFFF00},
        {"/Subtype /Square /C [0.5]" + ap, 0xFF808080},
        {"/Subtype /Circle /C [0 0.5 1 0.2]" + ap, 0xFFCC4D00},  // CMYK
        {"/Subtype /Ink /C []" + ap, std::nullopt},
        {"/Subtype /Square /C [0 0 1]", 0xFF0000FF},  // no appearance: the engine knew it
        {"/Subtype /Text /C 21 0 R" + ap, 0xFF00FF00},
        {"/Subtype /Underline" + ap, std::nullopt},
        {"/Subtype /StrikeOut /C [1 0]" + ap, std::nullopt},
    };
    // A link first: it counts in /Annots but is no comment.
    QByteArray annots = "[30 0 R";
    QList<std::pair<qint64, QByteArray>> o{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {20, strom("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 rg 0 0 10 10 re f")},
        {21, "[0 1 0]"},
        {30, "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] /C [1 0 0] >>"},
    };
    for (qsizetype i = 0; i < faelle.size(); ++i) {
        const qint64 nummer = 40 + i;
        annots += " " + QByteArray::number(nummer) + " 0 R";
        o.append({nummer, "<< /Type /Annot " + faelle[i].anmerkung + " /Rect [" + QByteArray::number(20 * i) +
                              " 100 " + QByteArray::number(20 * i + 10) + " 110] /Contents (" +
                              QByteArray::number(i) + ") >>"});
    }
    o.append({3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots " + annots + "] >>"});
    auto m = oeffnen(test::pdfAusNummerierten(o));
    const QList<FremdeAnmerkungPtr> fremde = m->eintraege()[0]->fremde;
    ASSERT_EQ(fremde.size(), faelle.size());
    for (qsizetype i = 0; i < faelle.size(); ++i) {
        EXPECT_EQ(fremde[i]->text, QString::number(i));
        EXPECT_EQ(fremde[i]->farbe, faelle[i].farbe) << faelle[i].anmerkung.toStdString();
    }
    EXPECT_FALSE(m->ungespeichert());
    test::warteAuf(m->dispose());
}

// The comments of a file made elsewhere keep their colours in the exchange file.
TEST(PdfOeffnen, XfdfEinerFremdenDateiTraegtDieFarben) {
    QFile datei(test::fixturesOrdner() + "/annots.pdf");
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    auto m = oeffnen(datei.readAll());
    QList<kommentar_xfdf::KommentarSeite> seiten;
    for (const SeitenEintragPtr& s : m->eintraege())
        seiten.append({s->anmerkungen, s->fremde});
    const QString xfdf = kommentar_xfdf::kommentareAlsXfdf(seiten, "annots.pdf", {}).text;
    // The three highlights and the square (the one without an appearance).
    for (const char* farbe : {"#FFE600", "#44C8F5", "#26E600", "#FF0000"})
        EXPECT_TRUE(xfdf.contains(QStringLiteral("color=\"%1\"").arg(QLatin1String(farbe)))) << farbe;
    EXPECT_EQ(xfdf.count(QLatin1String("<highlight ")), 3) << xfdf.toStdString();
    test::warteAuf(m->dispose());
}

TEST(PdfOeffnen, FehlerNachDemOeffnenErreichtDenAufruferUnveraendert) {
    // The document the load opens gets the next handle; it is closed behind
    // the load's back before the load goes on, so its next read fails.
    const qint64 handle = test::naechsterHandle() + 1;
    QFuture<std::shared_ptr<PdfBearbeitung>> laden =
        dokument_laden::oeffnen(test::pdfMitSeiten({"a"}), "test.pdf");
    // No event loop runs meanwhile, so the load waits for its next step.
    QDeadlineTimer frist(test::haengtNachMs);
    while (!EngineArbeiter::instanz().istOffen(handle) && !frist.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(EngineArbeiter::instanz().istOffen(handle));
    EngineArbeiter::instanz().dokumentSchliessen(handle).waitForFinished();
    try {
        test::warteAuf(laden);
        ADD_FAILURE() << "the load succeeded";
    } catch (const EngineFehler& f) {
        EXPECT_EQ(f.meldung(), EngineArbeiter::geschlossenMeldung());
    }
}
