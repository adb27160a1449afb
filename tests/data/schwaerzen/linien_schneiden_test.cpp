// Stroked lines cut at redaction areas: what the stroke draws under an area
// goes, what it draws beside one stays.

#include "data/schwaerzen/linien_schneiden.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmor;
using namespace velmor::linien_schneiden;

namespace {

Teilpfad linie(const QList<PdfPunkt>& punkte, bool geschlossen = false) {
    Teilpfad t{punkte.first(), {}, geschlossen};
    for (qsizetype i = 1; i < punkte.size(); ++i)
        t.abschnitte.append({false, {}, {}, punkte[i]});
    return t;
}

}  // namespace

TEST(LinienSchneiden, SchnittFolgtDemWasDerStrichZeichnet) {
    const QList<PdfRechteck> flaeche{{200, 440, 300, 460}};
    Strich zwei;
    zwei.breite = 2;
    Strich rund = zwei;
    rund.kappe = 1;
    Strich gehrung = zwei;
    gehrung.breite = 6;
    struct Fall {
        const char* name;
        QList<Teilpfad> pfad;
        Strich strich;
        bild_proben::Abbildung ctm;
        Schnitt art;
        QByteArray inhalt = {};
    };
    const QList<Fall> faelle{
        {"Linienzug ganz unter der Fläche", {linie({{210.125, 445.375}, {260.625, 455.875}, {280.5, 447.25}})}, zwei, {},
         Schnitt::entfernt},
        // Across at a right angle: the parts end exactly on the edges.
        {"waagrecht quer", {linie({{100, 450}, {400, 450}})}, zwei, {}, Schnitt::geschnitten,
         "100 450 m 200 450 l\n300 450 m 400 450 l\nS\n"},
        // The same line drawn at half size by the matrix.
        {"waagrecht quer, verkleinert", {linie({{200, 900}, {800, 900}})}, zwei, {0.5, 0, 0, 0.5, 0, 0},
         Schnitt::geschnitten, "200 900 m 400 900 l\n600 900 m 800 900 l\nS\n"},
        // At 45°: the stroke of width 2 shows beside each edge for one more
        // point along the line (0.707 in x and y).
        {"schräg quer", {linie({{150, 400}, {250, 500}})}, zwei, {}, Schnitt::geschnitten,
         "150 400 m 200.707107 450.707107 l\n209.292893 459.292893 m 250 500 l\nS\n"},
        // A rectangle crossed by the area: its closing corner stays a join.
        {"Rechteck", {linie({{250, 420}, {350, 420}, {350, 480}, {250, 480}}, true)}, zwei, {}, Schnitt::geschnitten,
         "250 440 m 250 420 l 350 420 l 350 480 l 250 480 l 250 460 l\nS\n"},
        {"neben der Fläche", {linie({{100, 430}, {400, 430}})}, zwei, {}, Schnitt::daneben},
        // Its stroke reaches into the area, its cross-section is never
        // wholly inside: nothing of it goes.
        {"längs der Kante", {linie({{100, 440.5}, {400, 440.5}})}, zwei, {}, Schnitt::daneben},
        // A sharp miter under the area whose tip reaches out above it.
        {"Gehrung ragt hinaus", {linie({{240, 445}, {250, 457}, {260, 445}})}, gehrung, {}, Schnitt::unschneidbar},
        // A round cap at an end under the area that reaches out of it.
        {"runde Kappe ragt hinaus", {linie({{250, 450}, {200.5, 450}})}, rund, {}, Schnitt::unschneidbar},
        {"runde Kappe unter der Fläche", {linie({{100, 450}, {250, 450}})}, rund, {}, Schnitt::geschnitten,
         "100 450 m 200 450 l\nS\n"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const Ergebnis e = schneiden(f.pfad, f.ctm, f.strich, flaeche);
        EXPECT_EQ(e.art, f.art);
        EXPECT_EQ(e.inhalt, f.inhalt);
    }
}

TEST(LinienSchneiden, StrichmusterGehtWeiterWoEsStand) {
    Strich s;
    s.muster = {6, 4};
    s.phase = 1;
    const Ergebnis e = schneiden({linie({{100, 450}, {400, 450}})}, {}, s, {{200, 440, 300, 460}});
    ASSERT_EQ(e.art, Schnitt::geschnitten);
    // The part behind the area begins 200 points into the line.
    EXPECT_EQ(e.inhalt, "100 450 m 200 450 l\nS\nq [6 4] 201 d 300 450 m 400 450 l S Q\n");
}

TEST(LinienSchneiden, KurveUeberDerKanteWirdZuLinien) {
    // A quarter circle from (100, 300) to (300, 100) around (100, 100).
    const double k = 0.5523 * 200;
    const Teilpfad bogen{{100, 300}, {{true, {100 + k, 300}, {300, 100 + k}, {300, 100}}}, false};
    const Teilpfad gerade = linie({{150, 250}, {280, 250}});
    struct Fall {
        const char* name;
        PdfRechteck flaeche;
        Schnitt art;
        QByteArray inhalt = {};
    };
    const QList<Fall> faelle{
        {"ganz darunter", {50, 50, 350, 350}, Schnitt::entfernt},
        // The control polygon reaches into the area, the curve does not:
        // it stays a curve.
        {"nur die Hülle trifft", {285, 285, 320, 320}, Schnitt::daneben},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const Ergebnis e = schneiden({bogen, gerade}, {}, Strich{}, {f.flaeche});
        EXPECT_EQ(e.art, f.art);
        EXPECT_FALSE(e.verblieben);
        EXPECT_EQ(e.inhalt, f.inhalt);
    }

    // Across an edge: the curve becomes two runs of lines that end where
    // its stroke enters and leaves the area, each point on the circle to
    // within the flattening's tolerance, none under the area; the line
    // beside it is cut as before.
    const PdfRechteck flaeche{220, 200, 300, 280};
    const Ergebnis e = schneiden({bogen, gerade}, {}, Strich{}, {flaeche});
    EXPECT_EQ(e.art, Schnitt::geschnitten);
    EXPECT_FALSE(e.verblieben);
    EXPECT_FALSE(e.inhalt.contains(" c"));
    EXPECT_TRUE(e.inhalt.endsWith("\n150 250 m 220 250 l\nS\n"));
    const QList<QByteArray> teile = e.inhalt.split('\n');
    ASSERT_EQ(teile.size(), 5);
    for (const QByteArray& teil : {teile[0], teile[1]}) {
        const QList<QByteArray> w = teil.split(' ');
        ASSERT_GT(w.size(), 30) << teil.constData();
        for (qsizetype i = 0; i + 2 < w.size(); i += 3) {
            const PdfPunkt p{w[i].toDouble(), w[i + 1].toDouble()};
            EXPECT_NEAR(std::hypot(p.x - 100, p.y - 100), 200, 0.3) << p.x << " " << p.y;
            EXPECT_FALSE(p.x > flaeche.links + 0.5 && p.y > flaeche.unten + 0.5 && p.y < flaeche.oben - 0.5)
                << p.x << " " << p.y;
        }
    }
    EXPECT_TRUE(teile[0].startsWith("100 300 m "));
    EXPECT_TRUE(teile[1].endsWith(" 300 100 l"));
}

TEST(LinienSchneiden, AbflachenBleibtUnterDerToleranz) {
    // The quarter circle on the page at four times its size: the lines
    // stray from the curve by no more than the tolerance there, and a
    // curve without bend is one line.
    const double k = 0.5523 * 200;
    const bild_proben::Abbildung vier{4, 0, 0, 4, 0, 0};
    const QList<PdfPunkt> punkte = abflachen({100, 300}, {100 + k, 300}, {300, 100 + k}, {300, 100}, vier);
    ASSERT_GT(punkte.size(), 50);
    ASSERT_LE(punkte.size(), maxAbflachSchritte);
    PdfPunkt vorher{100, 300};
    for (const PdfPunkt& p : punkte) {
        // The middle of each chord lies within the tolerance of the circle
        // (the Bézier quarter circle differs from it by 0.03 % of the radius).
        const PdfPunkt mitte{(vorher.x + p.x) / 2, (vorher.y + p.y) / 2};
        EXPECT_LT(std::abs(std::hypot(mitte.x - 100, mitte.y - 100) - 200) * 4, abflachToleranz + 200 * 4 * 3e-4);
        vorher = p;
    }
    EXPECT_EQ(punkte.last().x, 300);
    EXPECT_EQ(abflachen({0, 0}, {1, 1}, {2, 2}, {3, 3}, vier).size(), 1);
}
