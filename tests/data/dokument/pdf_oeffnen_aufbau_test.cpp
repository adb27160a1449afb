// Opening without loading pages: what the model and the viewer learn of
// every page comes from the engine's size query and the own reader's page
// tree, checked against what the engine measures; annotations are read on
// the pages that have them; the viewer shares the model's engine document.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/pdf/pdf_aufbau.h"
#include "data/pdf/pdf_nachtrag.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_dokument.h"

#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf, PasswortAbfrage passwort = {}) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "test.pdf", std::move(passwort)));
}

QByteArray link() { return "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /A << /S /URI /URI (http://a.de) >> >>"; }

// `anzahl` pages of text, every tenth with links only; page 2 with a note
// of another program, page 499 with an own square and a text field, page
// 998 with a note and a reply to it.
QByteArray tausendSeiten(int anzahl = 1000) {
    QList<std::pair<qint64, QByteArray>> o;
    QByteArray kinder;
    const auto seite = [](int i) { return qint64(10 + 2 * i); };
    for (int i = 0; i < anzahl; ++i)
        kinder += QByteArray::number(seite(i)) + " 0 R ";
    o.append({1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>"});
    o.append({2, "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(anzahl) + " >>"});
    o.append({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    const AnmerkungPtr eigene = Anmerkung::neu(
        {.art = AnmerkungsArt::rechteck, .autor = "Ich", .punkte = {{10, 10}, {60, 40}}, .farbe = 0xFFD32F2F, .breite = 2});
    o.append({4, "<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] /VelmorDaten " +
                     pdf_nachtrag::pdfText(QString::fromUtf8(eigene->jsonText())) + " >>"});
    o.append({5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Feld) /V (Wert) /Rect [50 100 150 120] /P " +
                     QByteArray::number(seite(499)) + " 0 R >>"});
    o.append({6, "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /NM (n1) /T (Bert) /Contents (Hallo) >>"});
    o.append({7, "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /NM (n2) /T (Bert) /Contents (Notiz) >>"});
    o.append({8, "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /IRT 7 0 R /T (Eva) /Contents (Antwort) >>"});
    for (int i = 0; i < anzahl; ++i) {
        QByteArray annots;
        if (i == 2)
            annots = "/Annots [6 0 R]";
        else if (i == 499)
            annots = "/Annots [4 0 R 5 0 R]";
        else if (i == 998)
            annots = "/Annots [7 0 R 8 0 R]";
        else if (i % 10 == 0)
            annots = "/Annots [" + link() + " " + link() + "]";
        const QByteArray inhalt = test::textInhalt(QStringLiteral("Seite %1").arg(i + 1), 56, 700);
        o.append({seite(i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                            ">> /Contents " + QByteArray::number(seite(i) + 1) + " 0 R " + annots + " >>"});
        o.append({seite(i) + 1, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt +
                                    "\nendstream"});
    }
    return test::pdfAusNummerierten(o);
}

// What the engine measures, page by page, when it loads the pages.
QList<AnsichtSeite> gemessen(const QByteArray& pdf, KennwortGeber kennwoerter = {}) {
    const auto d = test::warteAuf(AnsichtDokument::oeffnen(pdf, QStringLiteral("messen:%1").arg(pdf.size()),
                                                           std::move(kennwoerter)));
    EXPECT_TRUE(test::warteBis([&] { return d->allesGemessen(); }));
    return d->seiten();
}

}  // namespace

TEST(PdfOeffnenAufbau, AnmerkungenAufWenigenVonTausendSeitenWerdenAlleGefunden) {
    const QByteArray pdf = tausendSeiten();
    const auto m = oeffnen(pdf);
    ASSERT_EQ(m->seitenzahl(), 1000);
    for (int i = 0; i < 1000; ++i) {
        const SeitenEintrag& e = *m->eintraege()[i];
        SCOPED_TRACE(i);
        if (i == 2) {
            ASSERT_EQ(e.fremde.size(), 1);
            EXPECT_EQ(e.fremde[0]->text, "Hallo");
        } else if (i == 499) {
            ASSERT_EQ(e.anmerkungen.size(), 1);
            EXPECT_EQ(e.anmerkungen[0]->autor, "Ich");
            ASSERT_EQ(e.felder.size(), 1);
            EXPECT_EQ(e.felder[0]->wert, "Wert");
        } else if (i == 998) {
            ASSERT_EQ(e.fremde.size(), 1);
            ASSERT_EQ(e.fremde[0]->antworten.size(), 1);
            EXPECT_EQ(e.fremde[0]->antworten[0].text, "Antwort");
        } else {
            EXPECT_TRUE(e.anmerkungen.isEmpty() && e.fremde.isEmpty() && e.felder.isEmpty());
        }
    }
    EXPECT_FALSE(m->geoeffnet().formularGesperrt);

    // The viewer's document knows every page at once and which have
    // annotations: the own square left page 499 (the field stays), the
    // pages with links only never counted.
    const auto ansicht = m->ansichtsDokument(pdf);
    ASSERT_TRUE(ansicht);
    EXPECT_TRUE(ansicht->allesGemessen());
    ASSERT_TRUE(test::warteBis([&] { return ansicht->seiten()[499].annots == 1; }));
    EXPECT_EQ(ansicht->annotatedPages(), (QSet<int>{2, 499, 998}));
    test::warteAuf(m->dispose());
}

TEST(PdfOeffnenAufbau, SeitenWieDieEngineSieMisst) {
    const auto verschluesselt = test::verschluesselt(test::pdfMitDrehungen(), "geheim", "eigner");
    ASSERT_TRUE(verschluesselt);
    QByteArray zuVieleSeiten = test::pdfMitSeiten({"Eins", "Zwei"});
    zuVieleSeiten.replace("/Count 2", "/Count 3");  // the same length: the table stays right
    // A line put in after the first object: the table, still found, points
    // beside every later object. The own reader finds each object by its
    // header and hands the engine the file with a corrected section: the
    // sizes the engine measures in that file count.
    QByteArray verschoben = test::pdfMitDrehungen();
    const QByteArray einschub = "% eine Zeile, die die Tabelle nicht kennt\n";
    verschoben.insert(verschoben.indexOf("endobj\n") + 7, einschub);
    const qsizetype start = verschoben.lastIndexOf("startxref\n") + 10;
    const qsizetype ende = verschoben.indexOf('\n', start);
    verschoben.replace(start, ende - start,
                       QByteArray::number(verschoben.mid(start, ende - start).toLongLong() + einschub.size()));
    struct Fall {
        const char* name;
        QByteArray pdf;
        std::optional<QString> kennwort;
    };
    const QList<Fall> faelle = {
        {"Drehungen und Zuschnitt", test::pdfMitDrehungen(), std::nullopt},
        {"Objektströme", test::qpdfUmschreiben(test::pdfMitDrehungen(), {"--object-streams=generate"}), std::nullopt},
        {"verschlüsselt", *verschluesselt, QStringLiteral("geheim")},
        {"mehr Seiten gezählt als da sind", zuVieleSeiten, std::nullopt},
        {"Querverweise, die nicht stimmen", verschoben, std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QByteArray gezeigt = f.pdf + pdf_aufbau::lesen(f.pdf).berichtigung;
        const QList<AnsichtSeite> engine = gemessen(gezeigt, [k = f.kennwort, gefragt = false]() mutable {
            return std::exchange(gefragt, true) ? std::nullopt : k;
        });
        const auto m = oeffnen(f.pdf, [k = f.kennwort] { return QtFuture::makeReadyFuture(k); });
        const auto ansicht = m->ansichtsDokument(f.pdf);
        ASSERT_TRUE(ansicht);
        ASSERT_EQ(m->seitenzahl(), engine.size());
        ASSERT_EQ(ansicht->seitenAnzahl(), engine.size());
        for (int i = 0; i < engine.size(); ++i) {
            SCOPED_TRACE(i);
            const QuellSeitePtr& s = m->eintraege()[i]->seite;
            EXPECT_EQ(s->breite(), engine[i].breite);
            EXPECT_EQ(s->hoehe(), engine[i].hoehe);
            EXPECT_EQ(s->drehung(), engine[i].drehung);
            EXPECT_EQ(ansicht->seiten()[i], engine[i]);
        }
        test::warteAuf(m->dispose());
    }
}

TEST(PdfOeffnenAufbau, DerBetrachterTeiltDasDokumentDesModells) {
    const QByteArray pdf = test::pdfMitSeiten({"Eins", "Zwei"});
    const auto m = oeffnen(pdf);
    const auto ansicht = m->ansichtsDokument(pdf);
    ASSERT_TRUE(ansicht);
    EXPECT_EQ(ansicht->nativerHandle(), m->quellen()[0]->handle());
    EXPECT_FALSE(ansicht->besitztDokument());
    // The same bytes in another buffer are the same document; other bytes
    // are not.
    EXPECT_EQ(m->ansichtsDokument(QByteArray(pdf.constData(), pdf.size())), ansicht);
    EXPECT_FALSE(m->ansichtsDokument(test::pdfMitSeiten({"Eins", "Drei"})));

    SeitenRenderAnfrage a;
    a.seite = 2;
    a.breite = 60;
    a.hoehe = 84;
    EXPECT_FALSE(test::warteAuf(ansicht->seiteRendern(a)).isNull());
    // The viewer letting go leaves the model's document open; the model's
    // disposal closes it.
    ansicht->schliessen();
    test::imEngine([] {});
    EXPECT_TRUE(EngineArbeiter::instanz().istOffen(m->quellen()[0]->handle()));
    const qint64 handle = m->quellen()[0]->handle();
    test::warteAuf(m->dispose());
    EXPECT_FALSE(EngineArbeiter::instanz().istOffen(handle));
}

TEST(PdfOeffnenAufbau, GeschuetztesDokumentWirdOhneNeuesKennwortGezeigt) {
    const auto pdf = test::verschluesselt(test::pdfMitSeiten({"Geheim"}), "geheim", "eigner");
    ASSERT_TRUE(pdf);
    int gefragt = 0;
    const auto m = oeffnen(*pdf, [&] {
        ++gefragt;
        return QtFuture::makeReadyFuture(std::optional<QString>("geheim"));
    });
    EXPECT_EQ(gefragt, 1);
    const auto ansicht = m->ansichtsDokument(*pdf);
    ASSERT_TRUE(ansicht);
    SeitenRenderAnfrage a;
    a.seite = 1;
    a.breite = 60;
    a.hoehe = 84;
    EXPECT_FALSE(test::warteAuf(ansicht->seiteRendern(a)).isNull());
    EXPECT_EQ(test::warteAuf(ansicht->seitenText(1)).text.trimmed(), "Geheim");
    EXPECT_EQ(gefragt, 1);
    test::warteAuf(m->dispose());
}

TEST(PdfOeffnenAufbau, UnsoliderFeldbaumSperrtDasFormular) {
    QFile datei(test::fixturesOrdner() + QStringLiteral("/shared-unnamed-field.pdf"));
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    const auto m = oeffnen(datei.readAll());
    EXPECT_TRUE(m->geoeffnet().formularGesperrt);
    EXPECT_TRUE(formular_bearbeitung::alleFelder(*m).isEmpty());
    const qint64 handle = m->quellen()[0]->handle();
    EXPECT_TRUE(test::imEngine([handle] { return EngineArbeiter::formularGesperrt(handle) &&
                                                 !EngineArbeiter::formular(handle); }));
    test::warteAuf(m->dispose());
}

namespace {

// Two pages; the first with a measuring viewport, and a document script.
QByteArray mitRohdaten() {
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript << /Names [(init) << /S /JavaScript "
            "/JS (var a = 1;) >>] >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /VP [<< /Type /Viewport /BBox [100 100 200 200] "
            "/Name (Plan) /Measure << /Type /Measure /Subtype /RL /R (1:50) /X [<< /Type /NumberFormat /U (mm) "
            "/C 17.638888888888888 /D 100 >>] >> >>] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"},
    });
}

}  // namespace

TEST(PdfOeffnenAufbau, ZumZeigenFolgenDieRohdatenOhneAenderung) {
    const QByteArray pdf = mitRohdaten();
    const auto m = test::warteAuf(dokument_laden::oeffnenZumZeigen(pdf, "plan.pdf"));
    QSignalSpy geaendert(m.get(), &PdfBearbeitung::geaendert);
    test::warteAuf(m->rohdatenGelesen());
    ASSERT_EQ(m->eintraege()[0]->messbereiche.size(), 1);
    EXPECT_EQ(m->eintraege()[0]->messbereiche[0].name, "Plan");
    EXPECT_EQ(m->daten().skripte.value("init"), "var a = 1;");
    EXPECT_FALSE(m->ungespeichert());
    EXPECT_FALSE(m->kannRueckgaengig());
    // Announced once, unless it came before anyone could listen.
    EXPECT_LE(geaendert.size(), 1);
    test::warteAuf(m->dispose());
}

// A save that starts while the file's own data (scales, scripts) are still
// being read waits for them: the file keeps them, and the state the save
// notes as written is the one with them.
TEST(PdfOeffnenAufbau, SpeichernVorDenRohdatenWartetAufSie) {
    const QByteArray pdf = mitRohdaten();
    LadeErgebnis e = test::warteAuf(dokument_laden::laden(pdf, "plan.pdf", {}, true));
    ASSERT_TRUE(e.rohdatenSpaeter);
    const RohdatenAuszug auszug = test::warteAuf(*e.rohdatenSpaeter);
    ASSERT_EQ(auszug.massstaebe.value(0).size(), 1);
    // The read held until the save has started.
    QPromise<RohdatenAuszug> roh;
    roh.start();
    e.rohdatenSpaeter = roh.future();
    const auto m = PdfBearbeitung::erstellen("plan.pdf", e);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 1, Anmerkung::neu({.art = AnmerkungsArt::text, .punkte = {{100, 700}}, .farbe = 0xFFFFC107, .text = "neu"}));
    QFuture<SpeicherErgebnis> gespeichert = dokument_speichern::speichern(*m);
    roh.addResult(auszug);
    roh.finish();
    const SpeicherErgebnis s = test::warteAuf(gespeichert);
    m->alsGespeichertMerken(s.stand);
    EXPECT_FALSE(m->ungespeichert());

    const auto wieder = test::warteAuf(dokument_laden::oeffnen(s.pdf, "plan.pdf"));
    ASSERT_EQ(wieder->eintraege()[0]->messbereiche.size(), 1);
    EXPECT_EQ(wieder->eintraege()[0]->messbereiche[0].name, "Plan");
    EXPECT_EQ(wieder->daten().skripte.value("init"), "var a = 1;");
    ASSERT_EQ(wieder->eintraege()[1]->anmerkungen.size(), 1);
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

TEST(PdfOeffnenAufbau, SpaeteMassstaebeGehenInJedeSeitenliste) {
    const auto m = oeffnen(mitRohdaten());
    // The loaded list, an edit on top of it, and the scales of the file
    // arriving only now.
    RohdatenAuszug auszug;
    auszug.massstaebe.insert(1, {Messbereich{.massstab = 20, .box = std::nullopt, .name = "Schnitt"}});
    const Seitenliste geladen = m->seitenliste();
    anmerkungs_bearbeitung::massstabSetzen(*m, 0, 75);
    ASSERT_TRUE(m->ungespeichert());
    m->rohdatenUebernehmen(auszug);
    EXPECT_EQ(m->eintraege()[1]->messbereiche.size(), 1);
    EXPECT_TRUE(m->ungespeichert());
    // Undoing the edit lands on the loaded list with the late scales: the
    // saved state, nothing changed.
    m->rueckgaengig();
    EXPECT_EQ(m->eintraege()[1]->messbereiche.size(), 1);
    EXPECT_EQ(m->eintraege()[1]->messbereiche[0].name, "Schnitt");
    EXPECT_NE(m->seitenliste(), geladen);
    EXPECT_FALSE(m->ungespeichert());
    test::warteAuf(m->dispose());
}
