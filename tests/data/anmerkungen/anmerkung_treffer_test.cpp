// Hit testing, corner drags, moves and transforms of annotations.

#include "data/anmerkungen/anmerkung.h"
#include "l10n/sprache.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace velmor;

namespace {

// Defaults to a 1 pt unfilled shape, so a test names a width or fill just where the tolerance or
// the interior matters.
AnmerkungPtr mit(AnmerkungsArt art, QList<PdfPunkt> punkte, double breite = 1, bool gefuellt = false) {
    return Anmerkung::neu(
        {.art = art, .punkte = std::move(punkte), .gefuellt = gefuellt, .farbe = 0xFF000000, .breite = breite});
}

struct Probe {
    PdfPunkt punkt;
    bool getroffen;
};

// Runs each probe against the same annotation. The kind and the point go into the failure message,
// because one test calls this for several shapes and the line of the EXPECT is the same for all of
// them.
void pruefe(const AnmerkungPtr& a, std::initializer_list<Probe> proben) {
    for (const Probe& p : proben)
        EXPECT_EQ(a->getroffen(p.punkt), p.getroffen) << a->art.name().toStdString() << " " << p.punkt.text().toStdString();
}

}  // namespace

TEST(Treffer, AbstandUndVieleck) {
    EXPECT_DOUBLE_EQ(anmerkung::_abstand({0, 0}, {3, 4}), 5);
    EXPECT_DOUBLE_EQ(anmerkung::_abstandZuStrecke({5, 5}, {0, 0}, {10, 0}), 5);
    // The foot of the perpendicular would lie at x = 13, beyond the end of the segment, so the
    // distance is taken to the end point (10, 0): 3 across and 4 up gives 5.
    EXPECT_DOUBLE_EQ(anmerkung::_abstandZuStrecke({13, 4}, {0, 0}, {10, 0}), 5);
    // Both ends coincide, so there is no direction to project on. The result must be the plain
    // distance to that point, not NaN.
    EXPECT_DOUBLE_EQ(anmerkung::_abstandZuStrecke({3, 4}, {0, 0}, {0, 0}), 5);

    // A five-pointed star drawn as one closed line through its tips: the
    // points are inside, the central pentagon is outside (even-odd).
    QList<PdfPunkt> stern;
    for (int i = 0; i < 5; ++i) {
        // Stepping by two visits the tips at 90, 234, 18, 162 and 306 degrees, so the outline
        // crosses itself and runs round the centre twice. Visiting them in order would give a
        // plain pentagon with the centre inside.
        const double a = std::numbers::pi / 2 + (i * 2 % 5) * 2 * std::numbers::pi / 5;
        stern << PdfPunkt{100 * std::cos(a), 100 * std::sin(a)};
    }
    EXPECT_FALSE(anmerkung::_imVieleck({0, 0}, stern));
    EXPECT_TRUE(anmerkung::_imVieleck({0, 80}, stern));
    EXPECT_FALSE(anmerkung::_imVieleck({0, 120}, stern));
    // Two points enclose no area, so even a point equal to a corner is outside.
    EXPECT_FALSE(anmerkung::_imVieleck({0, 0}, {{0, 0}, {1, 1}}));
}

TEST(Treffer, Linien) {
    // The reach is 6 pt plus half the width, limit included: at width 2 that is 7, so 7 hits and
    // 7.1 misses. It is round at the ends: (104, 5) is about 6.4 from (100, 0) and hits, (108, 0)
    // is 8 away.
    pruefe(mit(AnmerkungsArt::linie, {{0, 0}, {100, 0}}, 2),
           {{{50, 7}, true}, {{104, 5}, true}, {{50, 7.1}, false}, {{108, 0}, false}, {{-4, -5}, true}});
    // A stroke of a single point, as a tap leaves it, is hit like a dot with the same 7 pt reach.
    pruefe(mit(AnmerkungsArt::freihand, {{10, 10}}, 2), {{{10, 17}, true}, {{14, 14}, true}, {{10, 17.1}, false}});
    pruefe(mit(AnmerkungsArt::freihand, {{0, 0}, {10, 0}, {10, 10}}, 1), {{{16, 5}, true}, {{16.6, 5}, false}});
    // The arrowhead is not tested.
    pruefe(mit(AnmerkungsArt::pfeil, {{0, 0}, {100, 0}}, 1), {{{93, 4}, true}, {{93, -6.6}, false}});
}

TEST(Treffer, MessungAuchAufIhrerBeschriftung) {
    // The language is fixed so that the label under test does not depend on the machine's setting.
    // It is static state shared by the whole test program, hence the reset at the end.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const auto messung = Anmerkung::neu({.art = AnmerkungsArt::messung,
                                         .punkte = {{0, 0}, {100, 0}},
                                         .farbe = 1,
                                         .breite = 10});
    const auto linie = Anmerkung::neu({.art = AnmerkungsArt::linie,
                                       .punkte = {{0, 0}, {100, 0}},
                                       .farbe = 1,
                                       .breite = 10});
    // The label sits 8 pt above the line, 40 pt high at width 10.
    const PdfPunkt aufBeschriftung{50, 45};
    // At width 10 the line reaches 6 + 5 = 11 pt, far less than the 45 pt to this point. A hit can
    // therefore come from the label alone, which the plain line of equal geometry confirms by
    // missing.
    EXPECT_TRUE(messung->messBeschriftungsRechteck().enthaelt(aufBeschriftung));
    EXPECT_TRUE(messung->getroffen(aufBeschriftung));
    EXPECT_FALSE(linie->getroffen(aufBeschriftung));
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(Treffer, FlaechenUndVielecke) {
    const QList<PdfPunkt> quadrat{{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    // At width 1 the reach is 6.5 pt: rand lies 5 pt outside the right side and still hits, aussen
    // lies 20 pt outside and misses. innen is 30 pt from the nearest sides, so a hit there means
    // the interior counts.
    const PdfPunkt innen{30, 170}, rand{205, 100}, aussen{220, 100};
    pruefe(mit(AnmerkungsArt::flaeche, quadrat), {{innen, true}, {rand, true}, {aussen, false}});
    pruefe(mit(AnmerkungsArt::vieleck, quadrat), {{innen, false}, {rand, true}, {aussen, false}, {{100, 100}, false}});
    pruefe(mit(AnmerkungsArt::vieleck, quadrat, 1, true), {{innen, true}, {rand, true}});
    // A perimeter is hit near its outline (the closing side too) and on its
    // label in the middle, not elsewhere inside.
    pruefe(mit(AnmerkungsArt::umfang, quadrat),
           {{innen, false}, {{-3, 100}, true}, {{100, 100}, true}, {aussen, false}});
    pruefe(mit(AnmerkungsArt::winkel, {{100, 0}, {0, 0}, {0, 100}}),
           {{{50, 3}, true}, {{3, 50}, true}, {{60, 60}, false}});
    // The point (50, 50) lies exactly on the straight line from the last point back to the first,
    // so its miss shows that a polyline is not closed.
    pruefe(mit(AnmerkungsArt::polylinie, {{0, 0}, {100, 0}, {100, 100}}), {{{50, 3}, true}, {{50, 50}, false}});
    // Each counted point is hit on its own within 12 pt, limit included. Nothing connects them, so
    // the middle between two points misses.
    pruefe(mit(AnmerkungsArt::zaehlen, {{0, 0}, {100, 0}}, 1),
           {{{0, 12}, true}, {{100, -12}, true}, {{50, 0}, false}, {{0, -12.1}, false}});
}

TEST(Treffer, MarkierungenUndKaesten) {
    // Points are read in pairs as opposite corners of one box per text line; the fifth has no
    // partner and is ignored. (80, 25) lies inside the bounds of both boxes together but in
    // neither box, so it misses.
    pruefe(mit(AnmerkungsArt::hervorheben, {{0, 0}, {100, 10}, {0, 20}, {50, 30}, {500, 500}}),
           {{{99, -6}, true}, {{56, 30}, true}, {{80, 25}, false}, {{500, 500}, false}});
    // Here the margin at width 2 is 8 pt on each side, more than the 7 pt of a line of that width.
    // The inside hits although the rectangle is not filled.
    pruefe(mit(AnmerkungsArt::rechteck, {{0, 0}, {100, 50}}, 2),
           {{{-8, 25}, true}, {{108, 25}, true}, {{50, 25}, true}, {{-8.1, 25}, false}, {{50, 58.1}, false}});
    // (1, 1) is outside the ellipse itself but inside its bounding box, and the box decides.
    pruefe(mit(AnmerkungsArt::ellipse, {{0, 0}, {100, 50}}, 2), {{{1, 1}, true}});
    // A note has a single anchor point and its area extends to the right and downwards: 26 pt
    // below the anchor hits, 27 pt to the right misses.
    pruefe(mit(AnmerkungsArt::notiz, {{50, 700}}, 5), {{{44, 674}, true}, {{77, 700}, false}});
}

TEST(Transform, EckeZiehen) {
    const auto rechteck = mit(AnmerkungsArt::rechteck, {{0, 0}, {100, 50}});
    // Handle 3 (bottom-right) dragged far past the left edge: 4 pt wide.
    const auto schmal = rechteck->eckeGezogen(3, -200, 0);
    // The right edge would land at 100 - 200 = -100. The left edge stays fixed and the width stops
    // at 4. The result lists top-left before bottom-right, although the input was given
    // bottom-left first.
    EXPECT_EQ(schmal->punkte, QList<PdfPunkt>({{0, 50}, {4, 0}}));
    // Handle 0 (top-left) dragged up and left.
    EXPECT_EQ(rechteck->eckeGezogen(0, -10, 5)->punkte, QList<PdfPunkt>({{-10, 55}, {100, 0}}));
    // Handle 1 is the top-right corner. The top would go to 50 - 100 = -50 and is held 4 pt above
    // the fixed bottom edge, while the right edge moves freely to 110.
    EXPECT_EQ(rechteck->eckeGezogen(1, 10, -100)->punkte, QList<PdfPunkt>({{0, 4}, {110, 0}}));

    // Images keep their aspect ratio; the larger factor wins.
    const auto bild = mit(AnmerkungsArt::bild, {{0, 50}, {100, 0}});
    // The width grows by 1.5, so the height becomes 75. The top-left corner stays, which puts the
    // bottom at 50 - 75 = -25.
    EXPECT_EQ(bild->eckeGezogen(3, 50, 0)->punkte, QList<PdfPunkt>({{0, 50}, {150, -25}}));
    // Width asks for the factor 1.1 and height for 2, so both sides double.
    EXPECT_EQ(bild->eckeGezogen(3, 10, -50)->punkte, QList<PdfPunkt>({{0, 50}, {200, -50}}));

    // A signature's width follows its size; its strokes stay box-relative.
    const auto unterschrift = Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                                              .punkte = {{0, 50}, {100, 0}},
                                              .striche = {{{0, 0}, {1, 1}}},
                                              .drehung = 1,
                                              .farbe = 1,
                                              .breite = 1.5});
    const auto doppelt = unterschrift->eckeGezogen(3, 100, -50);
    EXPECT_EQ(doppelt->breite, 3);
    EXPECT_EQ(doppelt->striche, unterschrift->striche);
    EXPECT_EQ(doppelt->drehung, 1);

    // A box without height cannot grow along that axis.
    const auto flach = mit(AnmerkungsArt::link, {{0, 10}, {100, 10}});
    EXPECT_EQ(flach->eckeGezogen(3, 20, -30)->punkte, QList<PdfPunkt>({{0, 10}, {120, 10}}));
}

TEST(Transform, VerschiebenSkalierenUndTransformieren) {
    const auto messung = Anmerkung::neu({.art = AnmerkungsArt::messung,
                                         .punkte = {{100, 200}, {300, 200}},
                                         .farbe = 1,
                                         .breite = 2,
                                         .groesse = 12,
                                         .massstab = 100});
    // Points become p * 0.5 + offset, so x 100 turns into 60 and y 200 into 120. Width and font
    // size halve, while the scale is divided by the factor: 100 / 0.5 = 200.
    const auto t = messung->transformiert(0.5, 10, 20);
    EXPECT_EQ(t->punkte, QList<PdfPunkt>({{60, 120}, {160, 120}}));
    EXPECT_EQ(t->breite, 1);
    EXPECT_EQ(t->groesse, 6);
    EXPECT_EQ(t->massstab, 200);
    // The real length stays when the page content is scaled.
    EXPECT_DOUBLE_EQ(t->messLaengeMeter(), messung->messLaengeMeter());
    // A factor of 0 must not be divided by; the scale keeps its old value.
    EXPECT_EQ(messung->transformiert(0, 0, 0)->massstab, 100);

    EXPECT_EQ(messung->verschoben(-100, 5)->punkte, QList<PdfPunkt>({{0, 205}, {200, 205}}));
    // The operations return new annotations, so other holders of the same pointer see no change.
    EXPECT_EQ(messung->punkte, QList<PdfPunkt>({{100, 200}, {300, 200}}));

    const auto box = mit(AnmerkungsArt::stempel, {{0, 0}, {10, 10}}, 2);
    const auto gross = box->skaliert(2);
    // Scaling keeps the centre (5, 5): the 10 pt box grows to 20 pt, from -5 to 15 on both axes.
    EXPECT_EQ(gross->punkte, QList<PdfPunkt>({{-5, 15}, {15, -5}}));
    EXPECT_EQ(gross->breite, 4);
}

TEST(Transform, RahmenUmEinenPunkt) {
    const std::pair<int, QList<PdfPunkt>> faelle[] = {
        {0, {{80, 110}, {120, 90}}},
        {1, {{90, 120}, {110, 80}}},
        {2, {{80, 110}, {120, 90}}},
        {3, {{90, 120}, {110, 80}}},
        {-1, {{90, 120}, {110, 80}}},
    };
    // Odd quarter turns swap the 40 and the 20, even ones do not. The entry -1 matters because -1
    // % 2 is -1 in C++, so a comparison with 1 would miss it.
    for (const auto& [q, punkte] : faelle)
        EXPECT_EQ(Anmerkung::rahmenUm({100, 100}, q, 40, 20), punkte) << q;
}
