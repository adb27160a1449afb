// Sheets of print jobs: every layout kind on its paper, the sending order
// of copies with blank backs, and the refusals of sizes no sheet can be
// computed from (posters on a printable side of 10 mm or less, pages and
// areas of zero or non-finite size).

#include "data/drucken/druck_layout.h"
#include "kern/fehler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmor;

namespace {

constexpr Seitengroesse a4{595, 842};
constexpr Seitengroesse a4quer{842, 595};

DruckLayout layout(DruckSkalierung s, int proBlatt = 2, bool drehen = true, bool zentrieren = true, int zoom = 100) {
    return {.skalierung = s, .zoom = zoom, .proBlatt = proBlatt, .drehen = drehen, .zentrieren = zentrieren};
}

// The sheets as text, one "|"-separated sheet each; an empty sheet is "-".
std::string text(const QList<DruckBlatt>& blaetter) {
    QStringList s;
    for (const DruckBlatt& b : blaetter) {
        QStringList p;
        for (const DruckPlatz& platz : b)
            p << platz.toString();
        s << (p.isEmpty() ? QStringLiteral("-") : p.join(u' '));
    }
    return s.join(u'|').toStdString();
}

// The page indexes per sheet ("7,0 1,6"), blanks as "-".
std::string seiten(const QList<DruckBlatt>& blaetter) {
    QStringList s;
    for (const DruckBlatt& b : blaetter) {
        QStringList p;
        for (const DruckPlatz& platz : b)
            p << QString::number(platz.seite);
        s << (p.isEmpty() ? QStringLiteral("-") : p.join(u','));
    }
    return s.join(u' ').toStdString();
}

TEST(DruckLayout, EinzelneSeitenNachArt) {
    struct Fall {
        const char* name;
        DruckLayout l;
        Seitengroesse seite;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"anpassen vergrößert", layout(DruckSkalierung::anpassen), {100, 200}, "DruckPlatz(0, 87/0 421x842)"},
        {"verkleinern vergrößert nie", layout(DruckSkalierung::verkleinern), {100, 200}, "DruckPlatz(0, 248/321 100x200)"},
        {"verkleinern verkleinert", layout(DruckSkalierung::verkleinern), {1190, 1684}, "DruckPlatz(0, 0/0 595x842)"},
        {"original überragt gleich", layout(DruckSkalierung::original), {795, 1042}, "DruckPlatz(0, -100/-100 795x1042)"},
        {"ohne Zentrieren oben links", layout(DruckSkalierung::original, 2, true, false), {100, 200},
         "DruckPlatz(0, 0/0 100x200)"},
        {"Zoom 0 wird 1 %", layout(DruckSkalierung::zoom, 2, true, false, 0), {1000, 1000}, "DruckPlatz(0, 0/0 10x10)"},
        {"Zoom über 1000", layout(DruckSkalierung::zoom, 2, true, false, 5000), {10, 10}, "DruckPlatz(0, 0/0 100x100)"},
        {"quer gedreht", layout(DruckSkalierung::anpassen), a4quer, "DruckPlatz(0, 0/0 595x842, gedreht)"},
        {"ohne Drehen nicht", layout(DruckSkalierung::anpassen, 2, false), a4quer, "DruckPlatz(0, 0/211 595x420)"},
        {"quadratisch nie", layout(DruckSkalierung::anpassen), {300, 300}, "DruckPlatz(0, 0/124 595x595)"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(text(druck_layout::druckBlaetter(f.l, {f.seite}, {0}, 595, 842)), f.erwartet);
    }
}

TEST(DruckLayout, RasterUndZellen) {
    struct Fall {
        int n;
        bool quer;
        std::pair<int, int> raster;
    };
    const Fall faelle[] = {{1, true, {1, 1}}, {2, true, {2, 1}}, {2, false, {1, 2}}, {3, true, {2, 2}},
                           {5, true, {3, 2}}, {6, false, {2, 3}}, {7, true, {3, 3}}, {10, false, {4, 4}},
                           {15, true, {4, 4}}};
    for (const Fall& f : faelle)
        EXPECT_EQ(druck_layout::druckRaster(f.n, f.quer), f.raster) << f.n << " " << f.quer;

    // 2 per sheet on landscape paper: side by side, upright in their
    // portrait cells, centred in them.
    const auto zwei = druck_layout::druckBlaetter(layout(DruckSkalierung::mehrere, 2), {a4, a4, a4}, {0, 1, 2}, 842, 595);
    EXPECT_EQ(text(zwei), "DruckPlatz(0, 0/1 419x593) DruckPlatz(1, 423/1 419x593)|DruckPlatz(2, 0/1 419x593)");
    // On portrait paper they stack, turned to fit their landscape halves.
    const auto gestapelt = druck_layout::druckBlaetter(layout(DruckSkalierung::mehrere, 2), {a4, a4}, {0, 1}, 595, 842);
    EXPECT_EQ(seiten(gestapelt), "0,1");
    EXPECT_TRUE(gestapelt[0][0].gedreht);
    EXPECT_LT(gestapelt[0][0].y + gestapelt[0][0].hoehe, gestapelt[0][1].y);

    // 3 per sheet fill a 2 x 2 grid with 4; above 16 counts as 16.
    QList<int> acht;
    QList<Seitengroesse> groessen;
    for (int i = 0; i < 20; ++i) {
        acht << i;
        groessen << a4;
    }
    EXPECT_EQ(seiten(druck_layout::druckBlaetter(layout(DruckSkalierung::mehrere, 3), groessen, acht.mid(0, 8), 595, 842)),
              "0,1,2,3 4,5,6,7");
    EXPECT_EQ(druck_layout::druckBlaetter(layout(DruckSkalierung::mehrere, 40), groessen, acht, 595, 842)[0].size(), 16);
}

TEST(DruckLayout, BroschuereFaltetUmDieMitte) {
    QList<Seitengroesse> fuenf(5, a4);
    // Landscape paper: halves side by side, sides (7,0), (1,6), (5,2), (3,4)
    // of which slots 5 to 7 stay blank.
    const auto b = druck_layout::druckBlaetter(layout(DruckSkalierung::broschuere), fuenf, {0, 1, 2, 3, 4}, 842, 595);
    EXPECT_EQ(seiten(b), "0 1 2 3,4");
    // The first half's page lies against the fold, the second's too.
    const DruckPlatz& rechts = b[0][0];
    EXPECT_NEAR(rechts.x, 421, 0.01);
    const DruckPlatz& links = b[3][0];
    EXPECT_NEAR(links.x + links.breite, 421, 0.01);
    // Slot order with all eight filled.
    QList<Seitengroesse> acht(8, a4);
    EXPECT_EQ(seiten(druck_layout::druckBlaetter(layout(DruckSkalierung::broschuere), acht, {0, 1, 2, 3, 4, 5, 6, 7}, 842,
                                                 595)),
              "7,0 1,6 5,2 3,4");
    // One page: the front with it in the second half, an empty back.
    const auto eine = druck_layout::druckBlaetter(layout(DruckSkalierung::broschuere), {a4}, {0}, 842, 595);
    ASSERT_EQ(eine.size(), 2);
    EXPECT_EQ(eine[0].size(), 1);
    EXPECT_NEAR(eine[0][0].x, 421, 0.01);
    EXPECT_TRUE(eine[1].isEmpty());
    EXPECT_TRUE(druck_layout::druckBlaetter(layout(DruckSkalierung::broschuere), {a4}, {}, 842, 595).isEmpty());
}

TEST(DruckLayout, KachelnMitUeberlappung) {
    // 0.5 pt longer than the sheet: one tile; 0.6 pt: two, overlapping 10 mm.
    EXPECT_EQ(druck_layout::kachelAufteilung(100, 842.5, 595, 842).size(), 1);
    const auto zwei = druck_layout::kachelAufteilung(100, 842.6, 595, 842);
    ASSERT_EQ(zwei.size(), 2);
    EXPECT_NEAR(zwei[0].y + zwei[0].h - zwei[1].y, druck_layout::kachelUeberlappung, 1e-9);
    // An A3 page on A4: rows and columns from the top left, one tile per sheet.
    const auto a3 = druck_layout::druckBlaetter(layout(DruckSkalierung::kacheln), {{842, 1191}}, {0}, 595, 842);
    ASSERT_EQ(a3.size(), 4);
    EXPECT_EQ(a3[1][0].kachel->x, 595 - druck_layout::kachelUeberlappung);
    EXPECT_EQ(a3[2][0].kachel->y, 842 - druck_layout::kachelUeberlappung);
    EXPECT_EQ(text({a3[3]}), "DruckPlatz(0, 0/0 275x377)");
}

TEST(DruckLayout, KachelnAufZuKleinemBereichWerdenAbgelehnt) {
    // A printable side of 10 mm or less never advances; barely more would
    // need millions of sheets. Both are refused with a reason.
    const double u = druck_layout::kachelUeberlappung;
    struct Fall {
        double breite, hoehe;
    };
    for (const Fall f : {Fall{u, 842}, Fall{u - 5, 842}, Fall{595, 10}, Fall{u + 1e-6, 842}}) {
        SCOPED_TRACE(f.breite);
        EXPECT_TRUE(druck_layout::kachelAufteilung(2000, 2000, f.breite, f.hoehe).isEmpty());
        try {
            druck_layout::druckBlaetter(layout(DruckSkalierung::kacheln), {{2000, 2000}}, {0}, f.breite, f.hoehe);
            ADD_FAILURE() << "no refusal";
        } catch (const DruckFehler& e) {
            EXPECT_EQ(e.vorlage(), "Für Kacheln ist der bedruckbare Bereich zu klein");
        }
    }
    // A page that fits needs no cutting, however small the area.
    EXPECT_EQ(druck_layout::kachelAufteilung(10, 10, 20, 20).size(), 1);
}

TEST(DruckLayout, GroessenOhneFlaecheWerdenAbgelehnt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double unendlich = std::numeric_limits<double>::infinity();
    struct Fall {
        const char* name;
        Seitengroesse seite;
        double breite, hoehe;
        const char* vorlage;
    };
    const Fall faelle[] = {
        {"Seite ohne Breite", {0, 842}, 595, 842, "Seite {0} hat keine druckbare Größe"},
        {"Seite NaN", {nan, 842}, 595, 842, "Seite {0} hat keine druckbare Größe"},
        {"Seite unendlich", {595, unendlich}, 595, 842, "Seite {0} hat keine druckbare Größe"},
        {"Seite negativ", {-595, 842}, 595, 842, "Seite {0} hat keine druckbare Größe"},
        {"Bereich leer", a4, 0, 842, "Der Drucker meldet keinen bedruckbaren Bereich"},
        {"Bereich NaN", a4, 595, nan, "Der Drucker meldet keinen bedruckbaren Bereich"},
    };
    for (const DruckSkalierung art : {DruckSkalierung::anpassen, DruckSkalierung::zoom, DruckSkalierung::mehrere,
                                      DruckSkalierung::broschuere, DruckSkalierung::kacheln})
        for (const Fall& f : faelle) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(int(art)));
            try {
                const auto b = druck_layout::druckBlaetter(layout(art), {f.seite}, {0}, f.breite, f.hoehe);
                ADD_FAILURE() << text(b);
            } catch (const DruckFehler& e) {
                EXPECT_EQ(e.vorlage(), f.vorlage);
            }
        }
    // A printer reporting no resolution is refused the same way.
    DruckAuftrag auftrag;
    auftrag.seiten = {0};
    EXPECT_THROW(auftrag.blaetter({a4}, DruckerPapier{.breite = 2480, .hoehe = 3508}), DruckFehler);
}

TEST(DruckLayout, FolgeMitExemplarenUndLeerenRueckseiten) {
    const QList<DruckBlatt> drei = {{DruckPlatz{.seite = 1}}, {DruckPlatz{.seite = 2}}, {DruckPlatz{.seite = 3}}};
    struct Fall {
        bool beidseitig;
        int exemplare;
        bool sortieren;
        const char* folge;
    };
    const Fall faelle[] = {
        {true, 2, true, "1 2 3 - 1 2 3"},  {true, 2, false, "1 2 1 2 3 - 3"}, {false, 2, true, "1 2 3 1 2 3"},
        {false, 2, false, "1 1 2 2 3 3"},  {true, 1, true, "1 2 3"},          {true, 0, false, "1 2 3"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(seiten(druck_layout::druckFolge(drei, f.beidseitig, f.exemplare, f.sortieren)), f.folge)
            << f.beidseitig << f.exemplare << f.sortieren;
}

TEST(DruckLayout, AuftragNimmtDenDuplexDesAuftragsSonstDenDesDruckers) {
    DruckAuftrag auftrag;
    auftrag.seiten = {0, 1, 2};
    auftrag.exemplare = 2;
    DruckerPapier papier{.breite = 2480, .hoehe = 3508, .dpiX = 300, .dpiY = 300};
    EXPECT_EQ(auftrag.blaetter({a4, a4, a4}, papier).size(), 6);
    papier.duplex = DruckDuplex::langeSeite;
    EXPECT_EQ(auftrag.blaetter({a4, a4, a4}, papier).size(), 7);
    auftrag.duplex = DruckDuplex::aus;
    EXPECT_EQ(auftrag.blaetter({a4, a4, a4}, papier).size(), 6);
    // The area is the printable one in points.
    auftrag.exemplare = 1;
    EXPECT_EQ(text({auftrag.blaetter({a4, a4, a4}, papier)[0]}), "DruckPlatz(0, 0/0 595x842)");
}

TEST(DruckLayout, TeilmengeUndUmkehren) {
    EXPECT_EQ(druck_layout::druckSeitenFiltern({0, 1, 2, 3, 4}, DruckTeilmenge::gerade, false), QList<int>({1, 3}));
    EXPECT_EQ(druck_layout::druckSeitenFiltern({0, 1, 2, 3, 4}, DruckTeilmenge::gerade, true), QList<int>({3, 1}));
    EXPECT_EQ(druck_layout::druckSeitenFiltern({4, 4, 9}, DruckTeilmenge::ungerade, false), QList<int>({4, 9}));
    EXPECT_EQ(druck_layout::druckSeitenFiltern({2, 0}, DruckTeilmenge::alle, true), QList<int>({0, 2}));
}

}  // namespace
