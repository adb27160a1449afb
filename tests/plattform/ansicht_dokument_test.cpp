// The viewer's document: opening with passwords, measuring, the changes to
// the engine adapter (relevant annotations, pages with annotations, held
// pages, background override), texts, links, temporary documents.
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/leerlauf_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_objekte.h"

#include <QSignalSpy>
#include <atomic>
#include <utility>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

std::shared_ptr<AnsichtDokument> oeffnen(const QByteArray& pdf, KennwortGeber kennwoerter = {}) {
    return test::warteAuf(AnsichtDokument::oeffnen(pdf, QStringLiteral("test:") + QString::number(pdf.size()),
                                                   std::move(kennwoerter)));
}

QByteArray link(const QByteArray& rest = {}) { return "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] " + rest + " >>"; }

// Pages: three plain links; a link and a popup; one link written by the
// system; nothing; a square.
QByteArray anmerkungsSeiten() {
    QList<test::TestSeite> seiten(5);
    seiten[0].zusatz = "/Annots [" + link() + " " + link() + " " + link() + "]";
    seiten[1].zusatz = "/Annots [" + link() + " << /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>]";
    seiten[2].zusatz = "/Annots [" + link("/VelmorDaten (x)") + "]";
    seiten[4].zusatz = "/Annots [<< /Type /Annot /Subtype /Square /Rect [20 20 80 80] >>]";
    return test::pdfAusSeiten(seiten);
}

QList<QPair<qint64, int>> gehalten() {
    return test::imEngine([] { return ansicht_engine::_gehalteneSeiten(); });
}

void rendern(AnsichtDokument& d, int seite) {
    SeitenRenderAnfrage a;
    a.seite = seite;
    a.breite = 60;
    a.hoehe = 84;
    ASSERT_FALSE(test::warteAuf(d.seiteRendern(a)).isNull());
}

}  // namespace

TEST(AnsichtDokument, MisstJedeSeiteMitDrehungUndUrsprung) {
    auto d = oeffnen(test::pdfMitDrehungen());
    ASSERT_TRUE(d);
    ASSERT_TRUE(test::warteBis([&] { return d->allesGemessen(); }));
    ASSERT_EQ(d->seitenAnzahl(), 5);
    struct Erwartet {
        double breite, hoehe;
        int drehung;
        PdfPunkt ursprung;
    };
    const Erwartet erwartet[] = {{600, 400, 0, {0, 0}},
                                 {400, 600, 1, {0, 0}},
                                 {600, 400, 2, {0, 0}},
                                 {400, 600, 3, {0, 0}},
                                 {400, 340, 0, {100, 50}}};
    for (int i = 0; i < 5; ++i) {
        const AnsichtSeite& s = d->seiten()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(s.nummer, i + 1);
        EXPECT_DOUBLE_EQ(s.breite, erwartet[i].breite);
        EXPECT_DOUBLE_EQ(s.hoehe, erwartet[i].hoehe);
        EXPECT_EQ(s.drehung, erwartet[i].drehung);
        EXPECT_EQ(s.ursprung, erwartet[i].ursprung);
        EXPECT_TRUE(s.geladen);
    }
    EXPECT_TRUE(d->kopierenErlaubt());
}

TEST(AnsichtDokument, GrossesDokumentWirdImHintergrundFertigGemessen) {
    auto d = oeffnen(test::pdfMitZeichnungen(600));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->seitenAnzahl(), 600);
    // Every page is sized from the start; the pages are measured later.
    for (const AnsichtSeite& s : d->seiten())
        ASSERT_DOUBLE_EQ(s.breite, 595);
    if (!d->allesGemessen()) {
        EXPECT_FALSE(d->annotatedPages().has_value());
    }
    ASSERT_TRUE(test::warteBis([&] { return d->allesGemessen(); }));
    ASSERT_TRUE(d->annotatedPages().has_value());
    EXPECT_TRUE(d->annotatedPages()->isEmpty());
    EXPECT_TRUE(std::all_of(d->seiten().begin(), d->seiten().end(), [](const AnsichtSeite& s) { return s.geladen; }));
}

TEST(AnsichtDokument, ZaehltRelevanteAnmerkungenUndMerktSeitenMitAnmerkungen) {
    auto d = oeffnen(anmerkungsSeiten());
    ASSERT_TRUE(test::warteBis([&] { return d->allesGemessen(); }));
    QList<int> zahlen;
    for (const AnsichtSeite& s : d->seiten())
        zahlen << s.annots;
    EXPECT_EQ(zahlen, (QList<int>{0, 1, 1, 0, 1}));
    EXPECT_EQ(d->annotatedPages(), (QSet<int>{1, 2, 4}));

    // The annotation reader removes the only relevant annotation of the
    // fifth page; reloading it takes the page out of the set.
    test::warteAuf(d->mitHandle([](FPDF_DOCUMENT dok) {
        EngineSeite seite(dok, 4);
        pdfium::_pdfiumLaden().FPDFPage_RemoveAnnot(seite.get(), 0);
    }));
    QSignalSpy status(d.get(), &AnsichtDokument::seitenStatusGeaendert);
    test::warteAuf(d->seitenNeuLaden({5}));
    EXPECT_EQ(d->seiten()[4].annots, 0);
    EXPECT_EQ(d->annotatedPages(), (QSet<int>{1, 2}));
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0][0].value<QList<int>>(), QList<int>{5});
}

TEST(AnsichtDokument, GehalteneSeitenHoechstensDreiAelteZuerstGeschlossen) {
    const test::OhneLeerlauf ohneLeerlauf;
    auto a = oeffnen(test::pdfMitSeiten({"A1", "A2", "A3", "A4"}));
    auto b = oeffnen(test::pdfMitSeiten({"B1", "B2", "B3"}));
    a->setzeKeepPageLoaded(true);
    b->setzeKeepPageLoaded(true);
    const qint64 ha = a->nativerHandle(), hb = b->nativerHandle();
    using P = QPair<qint64, int>;

    for (int s : {1, 2, 3})
        rendern(*a, s);
    EXPECT_EQ(gehalten(), (QList<P>{{ha, 0}, {ha, 1}, {ha, 2}}));
    rendern(*a, 1);  // page 1 is now the newest
    EXPECT_EQ(gehalten(), (QList<P>{{ha, 1}, {ha, 2}, {ha, 0}}));
    rendern(*a, 4);  // closes page 2
    EXPECT_EQ(gehalten(), (QList<P>{{ha, 2}, {ha, 0}, {ha, 3}}));

    rendern(*b, 1);
    rendern(*b, 2);
    EXPECT_EQ(gehalten(), (QList<P>{{ha, 3}, {hb, 0}, {hb, 1}}));

    // Closing B closes B's held pages and leaves A's.
    b->schliessen();
    test::imEngine([] {});
    EXPECT_EQ(gehalten(), (QList<P>{{ha, 3}}));

    // Without the flag nothing is held.
    a->setzeKeepPageLoaded(false);
    rendern(*a, 2);
    EXPECT_EQ(gehalten(), (QList<P>{{ha, 3}}));
    a.reset();
    test::imEngine([] {});
    EXPECT_TRUE(gehalten().isEmpty());
}

// Held pages only hold memory once the user has left the engine alone: they
// close then, and the next render loads and holds its page again.
TEST(AnsichtDokument, GehalteneSeitenSchliessenImLeerlauf) {
    const test::OhneLeerlauf ohneLeerlauf;
    auto d = oeffnen(test::pdfMitSeiten({"x", "y"}));
    d->setzeKeepPageLoaded(true);
    const qint64 h = d->nativerHandle();
    // Told when the engine has idled (asking the engine would itself keep it
    // busy); a job asked for after that runs once every idle hook has.
    static std::atomic<int> leerlaeufe{0};
    test::imEngine([] {
        static bool angemeldet = false;
        if (!std::exchange(angemeldet, true))
            EngineArbeiter::imLeerlauf([] { ++leerlaeufe; });
    });
    rendern(*d, 1);
    rendern(*d, 2);
    ASSERT_EQ(gehalten().size(), 2);
    ASSERT_TRUE(test::leerlaufAbwarten(leerlaeufe));
    EXPECT_TRUE(gehalten().isEmpty());
    rendern(*d, 2);
    EXPECT_EQ(gehalten(), (QList<QPair<qint64, int>>{{h, 1}}));
}

// Thumbnails come from a second engine document over the same bytes, so
// that what their pages parse goes with it: the same pixels as from the
// document itself; gone when the engine idles, when its document closes,
// and once the viewer has loaded enough pages of the document itself; none
// for a protected document.
TEST(AnsichtDokument, VorschauAusEinerKopieDieWiederGeht) {
    const test::OhneLeerlauf ohneLeerlauf;
    QStringList texte;
    for (int i = 1; i <= ansicht_engine::kopieBisSeiten + 2; ++i)
        texte << QStringLiteral("Seite %1").arg(i);
    auto d = oeffnen(test::pdfMitSeiten(texte));
    const qint64 h = d->nativerHandle();
    const auto ohneAnmerkungen = [](qint64 handle, int index, bool ausKopie) {
        return test::imEngine([=] {
            ansicht_engine::RenderAuftrag r;
            r.handle = handle;
            r.index = index;
            r.vollBreite = 120;
            r.vollHoehe = 170;
            r.mitAnmerkungen = false;
            r.ausKopie = ausKopie;
            return ansicht_engine::rendern(r);
        });
    };
    const auto bild = [&](int index, bool ausKopie) { return ohneAnmerkungen(h, index, ausKopie); };
    const auto kopien = [] { return test::imEngine([] { return ansicht_engine::_offeneKopien(); }); };
    static std::atomic<int> leerlaeufe{0};
    test::imEngine([] {
        static bool angemeldet = false;
        if (!std::exchange(angemeldet, true))
            EngineArbeiter::imLeerlauf([] { ++leerlaeufe; });
    });

    const QImage ausKopie = bild(1, true);
    ASSERT_FALSE(ausKopie.isNull());
    EXPECT_EQ(kopien(), QList<qint64>{h});
    EXPECT_EQ(ausKopie, bild(1, false));  // loaded from the document itself now

    ASSERT_TRUE(test::leerlaufAbwarten(leerlaeufe));
    EXPECT_TRUE(kopien().isEmpty());

    // Closing the document closes its copy.
    bild(2, true);
    ASSERT_EQ(kopien(), QList<qint64>{h});
    auto zweites = oeffnen(test::pdfMitSeiten({"x"}));
    ohneAnmerkungen(zweites->nativerHandle(), 0, true);
    zweites->schliessen();
    test::imEngine([] {});
    EXPECT_EQ(kopien(), QList<qint64>{h});

    // Once the viewer has loaded enough pages from the document itself,
    // thumbnails come from there and the copy goes.
    for (int i = 0; i < ansicht_engine::kopieBisSeiten; ++i)
        bild(i, false);
    EXPECT_TRUE(kopien().isEmpty());
    EXPECT_FALSE(bild(ansicht_engine::kopieBisSeiten + 1, true).isNull());
    EXPECT_TRUE(kopien().isEmpty());

    const auto verschluesselt = test::verschluesselt(test::pdfMitSeiten({"Geheim"}), QStringLiteral("richtig"),
                                                     QStringLiteral("besitzer"));
    ASSERT_TRUE(verschluesselt) << "qpdf fehlt oder scheiterte";
    auto geschuetzt = oeffnen(*verschluesselt, [] { return std::optional<QString>(QStringLiteral("richtig")); });
    const qint64 hg = geschuetzt->nativerHandle();
    EXPECT_FALSE(ohneAnmerkungen(hg, 0, true).isNull());
    EXPECT_FALSE(kopien().contains(hg));
}

TEST(AnsichtDokument, HintergrundUeberschreibungGewinntUeberDieFarbeDesAufrufs) {
    auto d = oeffnen(test::pdfMitSeiten({"x"}));
    SeitenRenderAnfrage a;
    a.seite = 1;
    a.breite = 40;
    a.hoehe = 56;
    const auto ecke = [&](const SeitenRenderAnfrage& anfrage) {
        return test::warteAuf(d->seiteRendern(anfrage)).convertToFormat(QImage::Format_ARGB32).pixel(1, 1);
    };
    EXPECT_EQ(ecke(a), 0xFFFFFFFFu);  // neither override nor colour: opaque white
    a.hintergrund = 0xFF00FF00;
    EXPECT_EQ(ecke(a), 0xFF00FF00u);
    a.hintergrund = 0xFFFFFFFF;
    d->setzeBackgroundOverride(0);
    EXPECT_EQ(qAlpha(ecke(a)), 0);
    d->setzeBackgroundOverride(std::nullopt);
    EXPECT_EQ(ecke(a), 0xFFFFFFFFu);
}

TEST(AnsichtDokument, AnmerkungenNurWennGewuenschtUndVerworfeneRendersHoerenAuf) {
    QList<test::TestSeite> seiten(1);
    seiten[0].zusatz = "/Annots [<< /Type /Annot /Subtype /Square /Rect [100 100 300 300] /C [1 0 0] "
                       "/BS << /W 10 >> >>]";
    // A heavy page: ten thousand path segments.
    QByteArray pfad = "0 0 1 RG 0.2 w 10 10 m\n";
    for (int i = 0; i < 10000; ++i)
        pfad += QByteArray::number(10 + (i * 37) % 570) + " " + QByteArray::number(10 + (i * 53) % 820) + " l\n";
    seiten << test::TestSeite{595, 842, 0, pfad + "S\n", {}};
    auto d = oeffnen(test::pdfAusSeiten(seiten));
    SeitenRenderAnfrage a;
    a.seite = 1;
    a.breite = 595;
    a.hoehe = 842;
    // The square's border, 100 pt from the left, 100 pt from the bottom.
    const QPoint rand(100, 842 - 200);
    EXPECT_EQ(qRed(test::warteAuf(d->seiteRendern(a)).pixel(rand)), 255);
    EXPECT_LT(qGreen(test::warteAuf(d->seiteRendern(a)).pixel(rand)), 80);
    a.mitAnmerkungen = false;
    EXPECT_EQ(test::warteAuf(d->seiteRendern(a)).pixel(rand), 0xFFFFFFFFu);

    // A render whose job is dropped while it runs stops and gives nothing.
    const qint64 handle = d->nativerHandle();
    EngineAbbruch abbruch;
    const QImage gestoppt = test::warteAuf(EngineArbeiter::instanz().ausfuehren(
        [handle, abbruch] {
            abbruch.abbrechen();  // as if the page left the view just now
            ansicht_engine::RenderAuftrag r;
            r.handle = handle;
            r.index = 1;
            r.vollBreite = 1240;
            r.vollHoehe = 1754;
            return ansicht_engine::rendern(r);
        },
        {EnginePrioritaet::Hoch, abbruch}));
    EXPECT_TRUE(gestoppt.isNull());
    a.seite = 2;
    EXPECT_FALSE(test::warteAuf(d->seiteRendern(a)).isNull());
}

TEST(AnsichtDokument, KennwortGeberWirdGefragtBisEinKennwortPasst) {
    const auto verschluesselt = test::verschluesselt(test::pdfMitSeiten({"Geheim"}), QStringLiteral("richtig"),
                                                     QStringLiteral("besitzer"));
    ASSERT_TRUE(verschluesselt) << "qpdf fehlt oder scheiterte";

    // Candidates in order: the wrong one first.
    QStringList gefragt;
    QStringList kandidaten = {QStringLiteral("falsch"), QStringLiteral("richtig")};
    auto d = oeffnen(*verschluesselt, [&]() -> std::optional<QString> {
        if (kandidaten.isEmpty())
            return std::nullopt;
        gefragt << kandidaten.first();
        return kandidaten.takeFirst();
    });
    ASSERT_TRUE(d);
    EXPECT_EQ(gefragt, (QStringList{"falsch", "richtig"}));
    EXPECT_EQ(d->seitenAnzahl(), 1);

    // Its bytes without security open without a password.
    const QByteArray offen = test::warteAuf(d->alsBytesOhneSchutz());
    EXPECT_EQ(oeffnen(offen)->seitenAnzahl(), 1);

    // No fitting candidate: the engine's message.
    int fragen = 0;
    const QString meldung = test::engineFehlerText([&] {
        oeffnen(*verschluesselt, [&]() -> std::optional<QString> {
            return ++fragen <= 2 ? std::optional<QString>(QStringLiteral("falsch")) : std::nullopt;
        });
    });
    EXPECT_EQ(meldung, EngineArbeiter::passwortMeldung());
    EXPECT_EQ(fragen, 3);

    // A document without a password never asks.
    bool unverschluesseltGefragt = false;
    oeffnen(test::pdfMitSeiten({"offen"}), [&]() -> std::optional<QString> {
        unverschluesseltGefragt = true;
        return std::nullopt;
    });
    EXPECT_FALSE(unverschluesseltGefragt);
}

TEST(AnsichtDokument, NachDemSchliessenScheitertJederJobMitZustandsfehler) {
    auto d = oeffnen(test::pdfMitSeiten({"x"}));
    const qint64 handle = d->nativerHandle();
    EXPECT_NO_THROW(test::warteAuf(d->mitHandle([](FPDF_DOCUMENT) { return 1; })));
    d->schliessen();
    EXPECT_TRUE(d->istGeschlossen());
    EXPECT_EQ(test::engineFehlerText([&] { test::warteAuf(d->mitHandle([](FPDF_DOCUMENT) { return 1; })); }),
              EngineArbeiter::geschlossenMeldung());
    EXPECT_EQ(test::engineFehlerText([&] {
                  test::warteAuf(EngineArbeiter::instanz().mitDokument(handle, [](FPDF_DOCUMENT) { return 1; }));
              }),
              EngineArbeiter::geschlossenMeldung());
}

TEST(AnsichtDokument, TemporaereDokumenteWerdenAufJedemWegGeschlossen) {
    const QString name = AnsichtDokument::temporaererName(QStringLiteral("druck"));
    EXPECT_TRUE(name.startsWith(QStringLiteral("druck:")));
    EXPECT_GT(name.mid(6).toLongLong(), 0);

    auto handle = std::make_shared<std::atomic<qint64>>(0);
    // Success: the work's result; the document is closed afterwards.
    const int seiten = test::warteAuf(AnsichtDokument::mitTemporaerem(
        test::pdfMitSeiten({"a", "b"}), name, [](FPDF_DOCUMENT d) { return pdfium::_pdfiumLaden().FPDF_GetPageCount(d); }));
    EXPECT_EQ(seiten, 2);

    // The work fails: its failure, and the document is closed.
    const QString fehler = test::engineFehlerText([&] {
        test::warteAuf(AnsichtDokument::mitTemporaerem(test::pdfMitSeiten({"a"}), name, [handle](FPDF_DOCUMENT d) -> int {
            (void)d;
            throw ZustandsFehler(QStringLiteral("Arbeit scheitert"));
        }));
    });
    EXPECT_EQ(fehler, "Arbeit scheitert");

    // The document is closed after the work: a job on its handle fails.
    const qint64 h = test::warteAuf(AnsichtDokument::mitTemporaerem(
        test::pdfMitSeiten({"a"}), name, [](FPDF_DOCUMENT d) {
            // The handle of the document this job runs on.
            for (qint64 k = 1; k < 100000; ++k)
                if (EngineArbeiter::instanz().istOffen(k) && EngineArbeiter::dokument(k) == d)
                    return k;
            return qint64(0);
        }));
    ASSERT_GT(h, 0);
    test::warteBis([&] { return !EngineArbeiter::instanz().istOffen(h); });
    EXPECT_FALSE(EngineArbeiter::instanz().istOffen(h));

    // Bytes that do not open: the opening's failure.
    EXPECT_EQ(test::engineFehlerText([&] {
                  test::warteAuf(AnsichtDokument::mitTemporaerem(QByteArray("kein pdf"), name,
                                                                 [](FPDF_DOCUMENT) { return 0; }));
              }),
              EngineArbeiter::ladeMeldung());
}

TEST(AnsichtDokument, TextMitEinerBoxJeZeichenImSeitenraum) {
    auto d = oeffnen(test::pdfMitDrehungen());
    for (int seite : {1, 2, 5}) {
        SCOPED_TRACE(seite);
        const SeitenZeichen t = test::warteAuf(d->seitenText(seite));
        EXPECT_EQ(t.seite, seite);
        ASSERT_EQ(t.text.trimmed(), QStringLiteral("Hallo"));
        ASSERT_EQ(t.zeichenBoxen.size(), t.text.size());
        // "H" at (50, 300) from the origin, 20 pt Helvetica, on every page:
        // page space does not turn with /Rotate and starts at the crop box.
        const PdfRechteck& h = t.zeichenBoxen[t.text.indexOf(u'H')];
        EXPECT_NEAR(h.links, 50, 1.5);
        EXPECT_GT(h.rechts, h.links + 8);
        EXPECT_LT(h.unten, 300);
        EXPECT_GT(h.oben, 312);
        EXPECT_LT(h.oben, 325);
    }
    // The text is kept once its job's continuation has run on this thread,
    // which may come a turn of the event loop after the future finished.
    EXPECT_TRUE(test::warteBis([&] { return d->seitenTextFalls(1).has_value(); }));
}

// A turned page reads its text in the order of the unturned one: read as
// shown, the engine broke lines inside words and mixed lines up, so search
// missed words on turned pages of real files. A page whose text stands
// upright only through its turn keeps its reading order, and reading the
// text leaves nothing of the page for an update of the file to write.
TEST(AnsichtDokument, GedrehteSeitenLesenIhrenTextInDerLesefolge) {
    const auto woerter = [](const QByteArray& pdf) {
        return test::warteAuf(oeffnen(pdf)->seitenText(1)).text.simplified();
    };
    for (const char* name : {"absatz_ghostscript.pdf", "minimal-signed-restricted.pdf"}) {
        const QByteArray pdf = test::dateiLesen(test::fixturesOrdner() + u'/' + QString::fromLatin1(name));
        const QString gerade = woerter(pdf);
        ASSERT_GT(gerade.size(), 100);
        for (const char* drehung : {"--rotate=+90", "--rotate=+270"}) {
            SCOPED_TRACE(std::string(name) + " " + drehung);
            EXPECT_EQ(woerter(test::qpdfUmschreiben(pdf, {drehung})).toStdString(), gerade.toStdString());
        }
    }

    // Drawn up the page and shown upright through /Rotate 90.
    const QByteArray inhalt = "BT /F1 12 Tf 16 TL 0 1 -1 0 100 100 Tm (Erste Zeile hier) Tj T* (Zweite Zeile dort) Tj "
                              "T* (Dritte Zeile) Tj ET";
    const QByteArray quer = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 5 0 R >> >> "
            "/Contents 4 0 R >>"},
        {4, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    });
    EXPECT_EQ(woerter(quer), "Erste Zeile hier Zweite Zeile dort Dritte Zeile");

    // The file's page stays as it was, its inherited turn included: an
    // update written after the read holds what one after reading the page
    // as shown holds.
    const auto update = [quer](bool lesefolge) {
        return test::imEngine([quer, lesefolge] {
            EngineDokument d = EngineDokument::ausBytes(quer);
            if (lesefolge) {
                ansicht_engine::seitenText(d.get(), 0);
            } else {
                EngineSeite seite(d.get(), 0);
                EngineTextSeite text(seite.get());
            }
            return ansicht_engine::inkrementellSpeichern(d.get(), quer);
        });
    };
    EXPECT_EQ(update(true), update(false));
}

TEST(AnsichtDokument, LinksMitZielAdresseUndErkannteWebadressen) {
    QList<test::TestSeite> seiten(2);
    seiten[0].inhalt = test::textInhalt(QStringLiteral("Siehe https://velmor.example/hilfe bitte"), 72, 700);
    seiten[0].zusatz = "/Annots [<< /Type /Annot /Subtype /Link /Rect [72 500 172 520] /Dest [6 0 R /XYZ 72 400 2] >> "
                       "<< /Type /Annot /Subtype /Link /Rect [72 450 172 470] /A << /S /URI /URI (https://example.org/a) >> >>]";
    auto d = oeffnen(test::pdfAusSeiten(seiten));
    const QList<PdfLink> links = test::warteAuf(d->seitenLinks(1));
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].seite, 1);
    ASSERT_TRUE(links[0].ziel);
    EXPECT_EQ(*links[0].ziel, (LinkZiel{2, 72.0, 400.0, 2.0}));
    EXPECT_EQ(links[0].rechtecke, (QList<PdfRechteck>{{72, 500, 172, 520}}));
    EXPECT_FALSE(links[1].ziel);
    EXPECT_EQ(links[1].uri, "https://example.org/a");
    EXPECT_TRUE(links[2].webAdresse);
    EXPECT_EQ(links[2].uri, "https://velmor.example/hilfe");
    ASSERT_FALSE(links[2].rechtecke.isEmpty());
    EXPECT_NEAR(links[2].rechtecke[0].unten, 700, 4);
}
