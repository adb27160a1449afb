// The printing channel's client against a stand-in host: the order of the
// messages of a job, the abort after a refused sheet, the metrics read from
// replies; and the rendering of placements from a real document: the
// resolution, turned and tiled placements, grey, and the three annotation
// modes.

#include "data/drucken/drucken.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/fehler.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/kanal.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmor;

namespace {

// A landscape page 200 x 100 pt: a red band along its top edge, a blue
// square annotation at (10..60, 10..60) and a green text field's widget at
// (100..150, 10..60), both with appearance streams.
QByteArray seiteMitAnmerkungen() {
    const QByteArray inhalt = "1 0 0 rg 0 90 200 10 re f";
    const QByteArray blau = "0 0 1 rg 0 0 50 50 re f";
    const QByteArray gruen = "0 1 0 rg 0 0 50 50 re f";
    const auto strom = [](const QByteArray& zusatz, const QByteArray& daten) {
        return "<< " + zusatz + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten +
               "\nendstream";
    };
    const QByteArray form = "/Type /XObject /Subtype /Form /BBox [0 0 50 50]";
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [6 0 R 5 0 R] >>",
        strom({}, inhalt),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (feld) /F 4 /Rect [100 10 150 60] /P 3 0 R /AP << /N 8 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /F 4 /Rect [10 10 60 60] /AP << /N 7 0 R >> >>",
        strom(form, blau),
        strom(form, gruen),
    });
}

std::shared_ptr<AnsichtDokument> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(AnsichtDokument::oeffnen(pdf, QStringLiteral("druck:test")));
}

// The pixel (x, y) of a rendered placement as 0xRRGGBB.
quint32 pixel(const GerenderterPlatz& p, int x, int y) {
    const auto* d = reinterpret_cast<const uchar*>(p.pixel.constData()) + (qsizetype(y) * p.breite + x) * 4;
    return (quint32(d[2]) << 16) | (quint32(d[1]) << 8) | d[0];
}

constexpr RenderMasse punkte{.breite = 200, .dpiX = 72, .dpiY = 72, .hoehe = 100};

TEST(Drucken, AnmerkungenInDenDreiArten) {
    const auto dokument = oeffnen(seiteMitAnmerkungen());
    const DruckPlatz ganz{.seite = 0, .breite = 200, .hoehe = 100};
    struct Fall {
        DruckAnmerkungen art;
        quint32 quadrat;
        quint32 feld;
    };
    for (const Fall f : {Fall{DruckAnmerkungen::mitFeldern, 0x0000FF, 0x00FF00},
                         Fall{DruckAnmerkungen::ohneFelder, 0x0000FF, 0xFFFFFF},
                         Fall{DruckAnmerkungen::keine, 0xFFFFFF, 0xFFFFFF}}) {
        SCOPED_TRACE(int(f.art));
        const GerenderterPlatz p = test::warteAuf(drucken::platzRendern(dokument, ganz, punkte, f.art));
        ASSERT_EQ(p.breite, 200);
        ASSERT_EQ(p.hoehe, 100);
        EXPECT_EQ(pixel(p, 5, 5), 0xFF0000u);
        EXPECT_EQ(pixel(p, 35, 65), f.quadrat);
        EXPECT_EQ(pixel(p, 125, 65), f.feld);
        EXPECT_EQ(pixel(p, 80, 65), 0xFFFFFFu);
    }
    dokument->schliessen();
}

TEST(Drucken, GedrehteUndGekacheltePlaetzeUndGrau) {
    const auto dokument = oeffnen(seiteMitAnmerkungen());
    // Turned into a portrait slot: as wide as the placement, the page's top
    // edge (the red band) on the right.
    const DruckPlatz gedreht{.seite = 0, .x = 10, .y = 20, .breite = 100, .hoehe = 200, .gedreht = true};
    const GerenderterPlatz g =
        test::warteAuf(drucken::platzRendern(dokument, gedreht, punkte, DruckAnmerkungen::keine));
    EXPECT_EQ(g.breite, 100);
    EXPECT_EQ(g.hoehe, 200);
    EXPECT_EQ(pixel(g, 95, 100), 0xFF0000u);
    EXPECT_EQ(pixel(g, 5, 100), 0xFFFFFFu);
    EXPECT_EQ(g.ziel, (DruckZiel{.breite = 100, .hoehe = 200, .x = 10, .y = 20}));

    // A tile of the page's upper left quarter, at 100 %.
    const DruckPlatz kachel{.seite = 0, .breite = 100, .hoehe = 50, .kachel = Zelle{.h = 50, .w = 100}};
    const GerenderterPlatz k =
        test::warteAuf(drucken::platzRendern(dokument, kachel, punkte, DruckAnmerkungen::keine));
    EXPECT_EQ(k.breite, 100);
    EXPECT_EQ(k.hoehe, 50);
    EXPECT_EQ(pixel(k, 50, 5), 0xFF0000u);
    EXPECT_EQ(pixel(k, 50, 20), 0xFFFFFFu);

    // Grey, one byte a pixel: red becomes (77 · 255) >> 8 = 76, blue 28;
    // rows of 5 pixels are padded to 8 bytes. The source stays as it was.
    QByteArray bgra;
    for (int y = 0; y < 2; ++y)
        bgra += QByteArray("\x00\x00\xFF\x80\xFF\x00\x00\xFF\xFF\xFF\xFF\xFF", 12) + QByteArray(8, '\0');
    const QByteArray vorher = bgra;
    const QByteArray zeile("\x4C\x1C\xFF\x00\x00\xFF\xFF\xFF", 8);
    EXPECT_EQ(drucken::grauAus(bgra, 5, 2), zeile + zeile);
    EXPECT_EQ(bgra, vorher);
    EXPECT_TRUE(drucken::grauAus(bgra, 5, 3).isEmpty());
    dokument->schliessen();
}

TEST(Drucken, AufloesungUndZiele) {
    struct Fall {
        int dpiX, dpiY;
        double breite, hoehe;
        double dpi;
    };
    const Fall faelle[] = {
        {600, 600, 595, 842, 300}, {300, 600, 595, 842, 300}, {200, 200, 595, 842, 200},
        // A0 at 100 %: beyond 60,000,000 pixels, about 197 dpi.
        {300, 300, 2384, 3370, 196.76},
        // A poster tile of an A4 area stays within the budget.
        {300, 300, 595, 842, 300},
    };
    for (const Fall& f : faelle) {
        const drucken::RenderGroesse g =
            drucken::renderGroesse({.breite = f.breite, .hoehe = f.hoehe}, {.dpiX = f.dpiX, .dpiY = f.dpiY});
        EXPECT_NEAR(g.dpi, f.dpi, 0.1) << f.dpiX << "x" << f.dpiY << " " << f.breite;
        EXPECT_LE(double(g.breite) * g.hoehe, 60'000'000 * 1.01);
    }
    // Narrower than half a pixel: still one pixel.
    EXPECT_EQ(drucken::renderGroesse({.breite = 0.1, .hoehe = 10}, {.dpiX = 300, .dpiY = 300}).breite, 1);
    // Targets use the device's own resolution of each axis.
    EXPECT_EQ(drucken::zielRechteck({.x = 36, .y = 72, .breite = 72, .hoehe = 144}, {.dpiX = 600, .dpiY = 300}),
              (DruckZiel{.breite = 600, .hoehe = 600, .x = 300, .y = 300}));
    // A placement without area, or a printer without resolution, is refused.
    for (const DruckPlatz& p : {DruckPlatz{.breite = 0, .hoehe = 10}, DruckPlatz{.breite = NAN, .hoehe = 10},
                                DruckPlatz{.breite = INFINITY, .hoehe = 10}})
        EXPECT_THROW(drucken::renderGroesse(p, {.dpiX = 300, .dpiY = 300}), DruckFehler);
    EXPECT_THROW(drucken::renderGroesse({.breite = 10, .hoehe = 10}, {.dpiX = 0, .dpiY = 300}), DruckFehler);
}

TEST(Drucken, VierteldrehungVerschiebtGanzePixel) {
    // 3 x 2 pixels numbered 1..6 row by row turn into 2 x 3: 4 1 / 5 2 / 6 3.
    QByteArray quelle;
    for (char i = 1; i <= 6; ++i)
        quelle.append(QByteArray(4, i));
    const QByteArray gedreht = drucken::bgraDrehen(quelle, 3, 2);
    QByteArray erwartet;
    for (char i : {4, 1, 5, 2, 6, 3})
        erwartet.append(QByteArray(4, i));
    EXPECT_EQ(gedreht, erwartet);
    EXPECT_TRUE(drucken::bgraDrehen(quelle, 3, 3).isEmpty());
}

// The host's end of the printing channel, played by the test: it records
// every call and answers as `antwort` says.
class DruckKanalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Drucker::verbinden(&bote);
        host.setzeHandler([this](const MethodenAufruf& a, const KanalRueckgabe& r) {
            aufrufe << a;
            antwort(a, r);
        });
    }
    void TearDown() override { Drucker::verbinden(nullptr); }

    QStringList methoden() const {
        QStringList m;
        for (const MethodenAufruf& a : aufrufe)
            m << a.methode;
        return m;
    }

    static KanalWert::Karte metriken() {
        return {{"breite", qint32(200)}, {"hoehe", qint32(100)}, {"dpiX", qint32(72)}, {"dpiY", qint32(72)}};
    }

    KanalBote bote;
    MethodChannel host{&bote, KanalBote::Seite::host, Drucker::kanalName};
    QList<MethodenAufruf> aufrufe;
    int abgelehntesBlatt = 0;  // 1-based; 0: none
    std::function<void(const MethodenAufruf&, const KanalRueckgabe&)> antwort =
        [this](const MethodenAufruf& a, const KanalRueckgabe& r) {
            if (a.methode == u"beginnen")
                r.erfolg(metriken());
            else if (a.methode == u"blatt" && methoden().count(QStringLiteral("blatt")) == abgelehntesBlatt)
                r.fehler("druckseite", "Drucker hat die Seite abgelehnt");
            else
                r.erfolg();
        };
};

TEST_F(DruckKanalTest, AuftragGehtInDerReihenfolgeAnDenHost) {
    const auto dokument = oeffnen(test::pdfMitSeiten({"a", "b", "c"}, 200, 100));
    DruckAuftrag auftrag;
    auftrag.drucker = "Büro";
    auftrag.seiten = {0, 1, 2};
    auftrag.exemplare = 2;
    auftrag.quer = true;
    auftrag.duplex = DruckDuplex::langeSeite;
    QList<std::pair<int, int>> fortschritt;
    const int blaetter = test::warteAuf(Drucker::auftragDrucken(
        dokument, auftrag, [&](int b, int n) { fortschritt.append({b, n}); }, "Bericht.pdf"));
    EXPECT_EQ(blaetter, 7);
    EXPECT_EQ(methoden().join(u' '), "beginnen blatt blatt blatt blatt blatt blatt blatt beenden");
    EXPECT_EQ(aufrufe[0].argument, KanalWert(KanalWert::Karte{{"titel", "Bericht.pdf"},
                                                              {"drucker", "Büro"},
                                                              {"quer", qint32(1)},
                                                              {"grau", qint32(0)},
                                                              {"duplex", qint32(2)}}));
    // The blank back between the copies goes as an empty list.
    EXPECT_TRUE(aufrufe[4].argument.liste("teile")->empty());
    const KanalWert& teil = aufrufe[1].argument.liste("teile")->front();
    EXPECT_EQ(teil.ganzzahl("zielB", 0), 200);
    EXPECT_EQ(teil.bytes("pixel").size(), 200 * 100 * 4);
    EXPECT_EQ(fortschritt.size(), 7);
    EXPECT_EQ(fortschritt.last(), std::make_pair(7, 7));
    dokument->schliessen();
}

TEST_F(DruckKanalTest, AbgelehntesBlattBrichtDenAuftragAb) {
    const auto dokument = oeffnen(test::pdfMitSeiten({"a", "b", "c"}, 200, 100));
    DruckAuftrag auftrag;
    auftrag.drucker = "x";
    auftrag.seiten = {0, 1, 2};
    abgelehntesBlatt = 2;
    EXPECT_EQ(test::fehlerVon(Drucker::auftragDrucken(dokument, auftrag, {}, "t")), "Drucker hat die Seite abgelehnt");
    EXPECT_EQ(methoden().join(u' '), "beginnen blatt blatt abbrechen");

    // A layout that cannot be computed after the start ends the job too.
    aufrufe.clear();
    abgelehntesBlatt = 0;
    auftrag.skalierung = DruckSkalierung::kacheln;
    antwort = [](const MethodenAufruf& a, const KanalRueckgabe& r) {
        if (a.methode == u"beginnen")
            r.erfolg(KanalWert::Karte{{"breite", qint32(20)}, {"hoehe", qint32(20)}, {"dpiX", qint32(72)},
                                      {"dpiY", qint32(72)}});
        else
            r.erfolg();
    };
    EXPECT_EQ(test::fehlerVon(Drucker::auftragDrucken(dokument, auftrag, {}, "t")),
              "Für Kacheln ist der bedruckbare Bereich zu klein");
    EXPECT_EQ(methoden().join(u' '), "beginnen abbrechen");

    // No job started: nothing else is sent.
    aufrufe.clear();
    antwort = [](const MethodenAufruf&, const KanalRueckgabe& r) { r.erfolg(); };
    EXPECT_EQ(test::warteAuf(Drucker::auftragDrucken(dokument, auftrag, {}, "t")), 0);
    EXPECT_EQ(methoden().join(u' '), "beginnen");
    dokument->schliessen();
}

TEST_F(DruckKanalTest, PapierListeUndEigenschaften) {
    antwort = [](const MethodenAufruf& a, const KanalRueckgabe& r) {
        const QString drucker = a.argument.text("drucker");
        if (a.methode == u"drucker")
            r.erfolg(KanalWert::Karte{{"liste", KanalWert::Liste{"A", "B"}}});
        else if (a.methode == u"papier" && drucker == u"weg")
            r.fehler("drucker", "Drucker nicht erreichbar");
        else if (a.methode == u"papier")
            r.erfolg(KanalWert::Karte{{"breite", qint32(4800)}, {"hoehe", qint32(6600)}, {"dpiX", qint32(600)},
                                      {"dpiY", qint32(600)}, {"duplex", qint32(drucker.toInt())}});
        else if (a.methode == u"eigenschaften")
            r.erfolg(drucker == u"ja" ? KanalWert(true) : KanalWert());
        else
            r.nichtImplementiert();
    };
    const DruckerListe liste = test::warteAuf(Drucker::druckerListe());
    EXPECT_EQ(liste.liste, QStringList({"A", "B"}));
    EXPECT_EQ(liste.standard, "");
    EXPECT_FALSE(test::warteAuf(Drucker::papier("weg", false)).has_value());
    // Paper and offsets default to the printable area; duplex 1-3 only.
    const std::optional<DruckerPapier> p = test::warteAuf(Drucker::papier("3", true));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (DruckerPapier{4800, 6600, 600, 600, 4800, 6600, 0, 0, DruckDuplex::kurzeSeite}));
    EXPECT_EQ(aufrufe.last().argument, KanalWert(KanalWert::Karte{{"drucker", "3"}, {"quer", qint32(1)}}));
    for (const char* wert : {"0", "4"})
        EXPECT_FALSE(test::warteAuf(Drucker::papier(wert, false))->duplex.has_value()) << wert;
    EXPECT_TRUE(test::warteAuf(Drucker::eigenschaften("ja")));
    EXPECT_FALSE(test::warteAuf(Drucker::eigenschaften("nein")));
    // A host without the service: the caller hears it.
    Drucker::verbinden(nullptr);
    EXPECT_EQ(test::fehlerVon(Drucker::druckerListe()), "Drucken wird hier nicht angeboten");
}

}  // namespace
