// The derived geometry of annotations in page space.

#include "data/anmerkungen/anmerkung.h"
#include "l10n/sprache.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace velmor;

namespace {

// Opaque black, with the turn and the scale left at their defaults. Width 1 and size 12 enter many
// of the expected numbers below, so changing these defaults shifts the results of the tests.
AnmerkungPtr mit(AnmerkungsArt art, QList<PdfPunkt> punkte, double breite = 1, QString text = {}, double groesse = 12) {
    return Anmerkung::neu(
        {.art = art, .punkte = std::move(punkte), .farbe = 0xFF000000, .breite = breite, .text = text, .groesse = groesse});
}

// The tolerance of 1e-9 absorbs rounding from factors such as 0.55 and from sines and cosines;
// `was` names the case in a failure message.
void nahe(const PdfPunkt& ist, const PdfPunkt& soll, const char* was = "") {
    EXPECT_NEAR(ist.x, soll.x, 1e-9) << was;
    EXPECT_NEAR(ist.y, soll.y, 1e-9) << was;
}

// Sides are compared in the order of the initialisers used throughout: left, bottom, right, top,
// with y growing upwards.
void nahe(const PdfRechteck& ist, const PdfRechteck& soll, const char* was = "") {
    EXPECT_NEAR(ist.links, soll.links, 1e-9) << was;
    EXPECT_NEAR(ist.unten, soll.unten, 1e-9) << was;
    EXPECT_NEAR(ist.rechts, soll.rechts, 1e-9) << was;
    EXPECT_NEAR(ist.oben, soll.oben, 1e-9) << was;
}

// Direction in radians from +x towards +y, between −π and π.
double winkelDerStrecke(const PdfPunkt& von, const PdfPunkt& nach) { return std::atan2(nach.y - von.y, nach.x - von.x); }

// Labels take their decimal sign and words from the chosen language, and their width from the
// number of characters. The choice is static and outlives a test, so it is set before and taken
// back after each one.
class DeutscheZahlen : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

TEST(AnmerkungFormen, TextUndKastenRechtecke) {
    nahe(mit(AnmerkungsArt::text, {{100, 500}}, 1, "a\nbcd", 10)->textRechteck(), {100, 476, 116.5, 500});
    // The box adds 0.8 times the size to both measures: 2 × 6.6 + 9.6 = 22.8 wide and 14.4 + 9.6 =
    // 24 high.
    nahe(mit(AnmerkungsArt::textkasten, {{0, 100}}, 1, "", 12)->kastenRechteck(), {0, 76, 22.8, 100});
    // An empty text is one line of at least one (text) or two (box) characters.
    nahe(mit(AnmerkungsArt::text, {{0, 0}}, 1, "", 10)->textRechteck(), {0, -12, 5.5, 0});
}

// Typed on a page shown turned, the box reads from its first point to the
// right and downwards as the reader saw it: 16.5 wide and 24 high for the
// reader, whatever that is in page space.
TEST(AnmerkungFormen, TextRechteckLiestSichAufGedrehterSeite) {
    // Turns are quarter turns. At 1 the reader's right is +y and down is +x, at 2 right is −x and
    // down is +y, at 3 right is −y and down is −x. Odd turns therefore swap 16.5 and 24 in page
    // space, and −1 has to give the same box as 3.
    const struct {
        int drehung;
        PdfRechteck text;
    } faelle[] = {
        {0, {100, 476, 116.5, 500}},
        {1, {100, 500, 124, 516.5}},
        {2, {83.5, 500, 100, 524}},
        {3, {76, 483.5, 100, 500}},
        {-1, {76, 483.5, 100, 500}},
    };
    for (const auto& f : faelle) {
        const AnmerkungPtr text = Anmerkung::neu({.art = AnmerkungsArt::text, .punkte = {{100, 500}}, .drehung = f.drehung,
                                                  .farbe = 0xFF000000, .breite = 1, .text = "a\nbcd", .groesse = 10});
        nahe(text->textRechteck(), f.text, "Text");
        const AnmerkungPtr kasten = Anmerkung::neu({.art = AnmerkungsArt::textkasten, .punkte = {{100, 500}},
                                                    .drehung = f.drehung, .farbe = 0xFF000000, .breite = 1,
                                                    .text = "a\nbcd", .groesse = 10});
        // 3 × 5.5 + 8 across, 2 × 12 + 8 down.
        const PdfRechteck k = kasten->kastenRechteck();
        // For −1 the remainder is −1 in C++, which still counts as true, so both odd directions
        // compare the swapped sides.
        EXPECT_NEAR(f.drehung % 2 ? k.oben - k.unten : k.rechts - k.links, 24.5, 1e-9) << f.drehung;
        EXPECT_NEAR(f.drehung % 2 ? k.rechts - k.links : k.oben - k.unten, 32, 1e-9) << f.drehung;
        // The first point stays a corner of the box at each turn, though not the same corner.
        EXPECT_TRUE((k.links == 100 || k.rechts == 100) && (k.unten == 500 || k.oben == 500)) << f.drehung;
    }
}

TEST(AnmerkungFormen, PfeilspitzeOeffnetSichUmPiSiebtel) {
    for (const double breite : {1.0, 3.0}) {
        const auto a = mit(AnmerkungsArt::pfeil, {{0, 0}, {30, 40}}, breite);
        const QList<Linienzug> kopf = a->pfeilSpitze();
        ASSERT_EQ(kopf.size(), 2);
        // A 3-4-5 shaft at about 53.1°. Adding or taking off π/7, about 25.7°, stays well inside
        // the range of atan2, so the angles can be compared without wrapping.
        const double theta = std::atan2(40, 30);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(kopf[i].size(), 2);
            EXPECT_EQ(kopf[i][1], PdfPunkt({30, 40}));
            // The length of the legs follows the pen: 8 pt at width 1, 12 pt at width 3.
            EXPECT_NEAR(anmerkung::_abstand(kopf[i][0], kopf[i][1]), breite == 1 ? 8 : 12, 1e-9);
            // Each leg runs from its outer end to the tip, so its direction is that of the shaft
            // turned by π/7, the first leg by plus and the second by minus.
            const double richtung = winkelDerStrecke(kopf[i][0], kopf[i][1]);
            EXPECT_NEAR(richtung, theta + (i == 0 ? 1 : -1) * std::numbers::pi / 7, 1e-9);
        }
    }
}

TEST(AnmerkungFormen, LegendenPfeil) {
    // Tip inside the box, and a callout with only one point: no pointer.
    EXPECT_TRUE(mit(AnmerkungsArt::legende, {{0, 100}, {5, 95}}, 1, "Hallo")->legendenPfeil().isEmpty());
    EXPECT_TRUE(mit(AnmerkungsArt::legende, {{0, 100}})->legendenPfeil().isEmpty());
    // The pointer belongs to the callout alone; a plain text box with a second point gets none.
    EXPECT_TRUE(mit(AnmerkungsArt::textkasten, {{0, 100}, {200, 0}})->legendenPfeil().isEmpty());
    // Tip below-right of the box: the pointer starts at the box's corner.
    const auto a = mit(AnmerkungsArt::legende, {{0, 100}, {200, 0}}, 1, "", 20);
    // At size 20 the empty box measures 38 by 40, from (0, 60) to (38, 100). Its point nearest to
    // the tip (200, 0) is the lower right corner (38, 60).
    const PdfRechteck k = a->kastenRechteck();
    const QList<Linienzug> pfeil = a->legendenPfeil();
    // One line from the box to the tip and one line for the head, which passes through the tip as
    // its middle point.
    ASSERT_EQ(pfeil.size(), 2);
    EXPECT_EQ(pfeil[0], Linienzug({{k.rechts, k.unten}, {200, 0}}));
    ASSERT_EQ(pfeil[1].size(), 3);
    EXPECT_EQ(pfeil[1][1], PdfPunkt({200, 0}));
    // The callout's head is sized by its text, 0.6 × 20 = 12, and not by the pen as on an arrow.
    EXPECT_NEAR(anmerkung::_abstand(pfeil[1][0], pfeil[1][1]), 12, 1e-9);
    // A tip on the edge gives a pointer of length zero pointing along +x.
    const auto rand = mit(AnmerkungsArt::legende, {{0, 100}, {0, 90}});
    const QList<Linienzug> nullPfeil = rand->legendenPfeil();
    ASSERT_EQ(nullPfeil.size(), 2);
    EXPECT_EQ(nullPfeil[0][0], nullPfeil[0][1]);
    // The head at size 12 has legs of 0.6 × 12 = 7.2 pt. With direction 0 the first leg points
    // along +π/7, so its outer end lies to the left of the tip and below it.
    nahe(nullPfeil[1][0], {-7.2 * std::cos(std::numbers::pi / 7), 90 - 7.2 * std::sin(std::numbers::pi / 7)});
}

TEST(AnmerkungFormen, MessEndenUndWinkelBogen) {
    const auto m = mit(AnmerkungsArt::messung, {{0, 0}, {100, 0}}, 1);
    const QList<Linienzug> enden = m->messEnden();
    ASSERT_EQ(enden.size(), 2);
    // At width 1 a tick reaches 6 pt to both sides of the end point, square to the measured line.
    nahe(enden[0][0], {0, -6});
    nahe(enden[0][1], {0, 6});
    nahe(enden[1][0], {100, -6});

    // Legs of 100 and 20 pt: radius 0.4 × 20.
    const auto w = mit(AnmerkungsArt::winkel, {{100, 0}, {0, 0}, {0, 20}}, 1);
    const Linienzug bogen = w->winkelBogen();
    // 17 points make 16 steps, which puts the middle of the arc at index 8; the arc starts on the
    // first leg and ends on the last.
    ASSERT_EQ(bogen.size(), 17);
    nahe(bogen.first(), {8, 0});
    nahe(bogen.last(), {0, 8});
    // Legs at 10° and 350°: 20° turning clockwise, not 340°.
    const double a = 10 * std::numbers::pi / 180;
    const auto spitz = mit(AnmerkungsArt::winkel, {{std::cos(a) * 50, std::sin(a) * 50}, {0, 0}, {std::cos(a) * 50, -std::sin(a) * 50}});
    const Linienzug kurz = spitz->winkelBogen();
    ASSERT_EQ(kurz.size(), 17);
    // 0.4 × 50 would be 20, so the radius of 10 shows the upper limit at this pen width. Had the
    // arc gone the long way round, its middle would lie at (−10, 0).
    nahe(kurz[8], {10, 0}, "Mitte des Bogens");
    EXPECT_TRUE(mit(AnmerkungsArt::winkel, {{0, 0}, {1, 1}})->winkelBogen().isEmpty());
    // Three points are not enough by themselves: the kind has to be an angle as well.
    EXPECT_TRUE(mit(AnmerkungsArt::linie, {{100, 0}, {0, 0}, {0, 20}})->winkelBogen().isEmpty());
}

TEST(AnmerkungFormen, WolkenBoegen) {
    const auto w = mit(AnmerkungsArt::wolke, {{0, 50}, {100, 0}}, 2);
    const auto boegen = w->wolkenBoegen();
    // The ring runs counterclockwise from the lower left corner: 8 arcs at the bottom, 4 on the
    // right, 8 at the top and 4 on the left, each 100 / 8 = 50 / 4 = 12.5 pt long.
    ASSERT_EQ(boegen.size(), 24);
    // The first side (bottom) has 8 arcs of 12.5 pt bulging downwards.
    const auto& erster = boegen[0];
    nahe(erster[0], {0, 0});
    nahe(erster[3], {12.5, 0});
    // Entries 0 and 3 are the ends of an arc. Entry 1 stands straight out from the start by 0.55
    // of the arc's length, here 6.875 pt.
    nahe(erster[1], {0, -0.55 * 12.5});
    // Arcs of the right side bulge to the right; neighbours share ends.
    nahe(boegen[8][1], {100 + 0.55 * 12.5, 0});
    for (qsizetype i = 1; i < boegen.size(); ++i)
        nahe(boegen[i][0], boegen[i - 1][3]);
    nahe(boegen.last()[3], {0, 0});
    // A box 0.3 pt wide has arcs on its long sides only.
    const auto schmal = mit(AnmerkungsArt::wolke, {{0, 0}, {0.3, 50}}, 2)->wolkenBoegen();
    // Four arcs on each side of 50 pt; the sides of 0.3 pt add none.
    EXPECT_EQ(schmal.size(), 8);
}

TEST(AnmerkungFormen, WolkeHatBegrenztVieleBoegen) {
    // An A0 sheet keeps its arcs of nominal length (about 1,300 of them).
    const auto a0 = mit(AnmerkungsArt::wolke, {{0, 0}, {2384, 3370}}, 0)->wolkenBoegen();
    // At width 0 an arc is nominally 8 pt long, so the outline of 11508 pt gives 1438.5. Each side
    // holds a whole number of arcs (2384 / 8 = 298, 3370 / 8 = 421.25), hence the tolerance of one
    // arc per side.
    EXPECT_NEAR(a0.size(), 2 * (2384 + 3370) / 8.0, 4);
    // Stored clouds of any size: the arcs grow longer, their count stays
    // bounded, and the ring of arcs still closes.
    for (const double seite : {1e5, 1e9, 5e10, 1e300}) {
        SCOPED_TRACE(seite);
        const auto boegen = mit(AnmerkungsArt::wolke, {{0, 0}, {seite, seite}}, 2)->wolkenBoegen();
        EXPECT_GE(boegen.size(), 4);
        EXPECT_LE(boegen.size(), 2000);
        for (qsizetype i = 1; i < boegen.size(); ++i) {
            // The tolerance grows with the side, because neighbouring doubles near 1e300 lie much
            // further apart than a fixed small number.
            EXPECT_NEAR(boegen[i][0].x, boegen[i - 1][3].x, seite * 1e-9);
            EXPECT_NEAR(boegen[i][0].y, boegen[i - 1][3].y, seite * 1e-9);
        }
    }
    // No finite size, no arcs.
    const double unendlich = std::numeric_limits<double>::infinity();
    // No points, an infinite corner, a coordinate that is not a number, and two finite corners
    // whose distance of 2e308 overflows to infinity.
    for (const QList<PdfPunkt>& punkte : QList<QList<PdfPunkt>>{
             {}, {{0, 0}, {unendlich, 10}}, {{std::nan(""), 0}, {10, 10}}, {{-1e308, 0}, {1e308, 10}}})
        EXPECT_TRUE(mit(AnmerkungsArt::wolke, punkte, 2)->wolkenBoegen().isEmpty());
}

TEST(AnmerkungFormen, MarkierungenErsatzZeichenUndStempel) {
    // Points are read in pairs as opposite corners, in whatever order: (10, 20) and (0, 30) give
    // the rectangle from (0, 20) to (10, 30). The fifth point has no partner and is left out.
    const auto m = mit(AnmerkungsArt::ersetzen, {{10, 20}, {0, 30}, {0, 0}, {50, 10}, {99, 99}}, 1, "neu");
    EXPECT_EQ(m->markierungsRechtecke(), QList<PdfRechteck>({{0, 20, 10, 30}, {0, 0, 50, 10}}));
    const AnmerkungPtr caret = m->ersatzZeichen();
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->art, AnmerkungsArt::einfuegen);
    // The caret stands at the right edge of the last rectangle, 2 pt above its bottom, and gets
    // size 8 for a rectangle 10 pt high.
    EXPECT_EQ(caret->punkte, QList<PdfPunkt>({{50, 2}}));
    EXPECT_EQ(caret->groesse, 8);
    EXPECT_EQ(caret->text, "neu");
    EXPECT_EQ(caret->massstab, 100);
    EXPECT_EQ(mit(AnmerkungsArt::ersetzen, {{1, 1}})->ersatzZeichen(), nullptr);

    const auto caretZeichen = mit(AnmerkungsArt::einfuegen, {{0, 0}}, 1, "", 12)->einfuegeZeichen();
    // Multiples of size 12 around the point: 0.45 to the side, 0.36 below, and a peak 0.405 above.
    nahe(caretZeichen[0], {-5.4, -4.32});
    nahe(caretZeichen[1], {0, 4.86});

    EXPECT_EQ(mit(AnmerkungsArt::stempel, {}, 1, "GEPRÜFT")->stempelZeilen(), std::pair(QString("GEPRÜFT"), QString()));
    // Only the first line break splits the stamp; later ones stay in the second part.
    EXPECT_EQ(mit(AnmerkungsArt::stempel, {}, 1, "A\nB\nC")->stempelZeilen(), std::pair(QString("A"), QString("B\nC")));
}

TEST(AnmerkungFormen, RahmenPunktUndStriche) {
    const PdfRechteck box{0, 0, 100, 200};
    // The fractions are measured from the reader's upper left corner to the right and down.
    // Unturned, 0.25 of 100 is x 25, and 0.1 of 200 down from the top is y 180. At one quarter
    // turn the same point has x 0.1 × 100 = 10 and y 0.25 × 200 = 50.
    const PdfPunkt erwartet[] = {{25, 180}, {10, 50}, {75, 20}, {90, 150}};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(anmerkung::rahmenPunkt(box, q, 0.25, 0.1), erwartet[q]) << q;
        // Four quarter turns less must land on the same point, so negative turns are covered too.
        EXPECT_EQ(anmerkung::rahmenPunkt(box, q - 4, 0.25, 0.1), erwartet[q]) << q - 4;
    }
    const AnmerkungPtr u = Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                                           .punkte = {{0, 200}, {100, 0}},
                                           .striche = {{{0.25, 0.1}, {1, 1}}, {{0, 0}}},
                                           .drehung = 1,
                                           .farbe = 1,
                                           .breite = 1});
    // With one quarter turn the content's upper left corner (0, 0) falls on the lower left of the
    // page box, and (1, 1) on its upper right.
    EXPECT_EQ(u->pdfStriche(), QList<Linienzug>({{{10, 50}, {100, 200}}, {{0, 0}}}));
    EXPECT_EQ(u->inhaltPunkt(0.25, 0.1), PdfPunkt({10, 50}));
}

TEST_F(DeutscheZahlen, MessLinienUndBeschriftung) {
    const QList<PdfPunkt> quadrat{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // An area repeats its first point to close the line, while a perimeter of two points stays a
    // single segment and a polyline stays open. Counting marks have no line.
    EXPECT_EQ(mit(AnmerkungsArt::flaeche, quadrat)->messLinien(), QList<Linienzug>({quadrat + Linienzug{{0, 0}}}));
    EXPECT_EQ(mit(AnmerkungsArt::umfang, {{0, 0}, {1, 1}})->messLinien(), QList<Linienzug>({{{0, 0}, {1, 1}}}));
    EXPECT_TRUE(mit(AnmerkungsArt::zaehlen, quadrat)->messLinien().isEmpty());
    EXPECT_EQ(mit(AnmerkungsArt::polylinie, quadrat)->messLinien(), QList<Linienzug>({quadrat}));

    // Count label: 8 pt right of and above the first mark at width 1.
    EXPECT_EQ(mit(AnmerkungsArt::zaehlen, {{10, 20}, {50, 50}})->messBeschriftungsPunkt(), PdfPunkt({18, 28}));

    // A distance of 100 pt at 1:100: "3,53 m", 6 characters at 9 pt.
    const auto strecke = mit(AnmerkungsArt::messung, {{0, 0}, {100, 0}});
    // 29.7 pt wide. The label point is the lower left corner of the text, so half the width is
    // taken off x, and the text sits 3.5 pt above the line.
    const double w = 6 * 0.55 * 9;
    nahe(strecke->messBeschriftungsPunkt(), {50 - w / 2, 3.5});
    nahe(strecke->messBeschriftungsRechteck(), {50 - w / 2, 3.5, 50 + w / 2, 12.5});

    // Polyline: over its middle segment.
    const auto zug = mit(AnmerkungsArt::polylinie, {{0, 0}, {10, 0}, {10, 10}, {20, 10}});
    // Taken from the label itself, so that only the position is checked here; the text has tests
    // of its own.
    const double wz = zug->messText().size() * 0.55 * 9;
    nahe(zug->messBeschriftungsPunkt(), {10 - wz / 2, 5 + 3.5});

    // Area: centred on the mean of the vertices.
    const auto flaeche = mit(AnmerkungsArt::flaeche, quadrat, 3);
    // Width 3 raises the label's size from 9 to 12. Half of it comes off y, since the point is the
    // lower corner and the label is to be centred.
    const double c = 12, wf = flaeche->messText().size() * 0.55 * c;
    nahe(flaeche->messBeschriftungsPunkt(), {50 - wf / 2, 50 - c / 2});

    // Angle: on the bisector, max(10, 6b) + 1.4c from the vertex.
    const auto winkel = mit(AnmerkungsArt::winkel, {{100, 0}, {0, 0}, {0, 100}});
    // The legs at 0° and 90° put the bisector at 45°, so both coordinates are (10 + 12.6) × √0.5
    // before half the width and half the height of 4.5 come off.
    const double ww = winkel->messText().size() * 0.55 * 9, d = 10 + 1.4 * 9;
    nahe(winkel->messBeschriftungsPunkt(), {d * std::sqrt(0.5) - ww / 2, d * std::sqrt(0.5) - 4.5});
}

TEST_F(DeutscheZahlen, UmrissJeArt) {
    struct Fall {
        AnmerkungPtr a;
        PdfRechteck umriss;
    };
    // How far the outline goes beyond the shape depends on the kind. At width 2 a rectangle and a
    // text box grow by 2, a replacement by 1, a highlight and an image by nothing. Plain text
    // disregards its width of 7, and note and sound are 20 pt squares down and right of their
    // point at each width tried here.
    const Fall faelle[] = {
        {mit(AnmerkungsArt::rechteck, {{0, 0}, {100, 50}}, 2), {-2, -2, 102, 52}},
        {mit(AnmerkungsArt::hervorheben, {{0, 0}, {100, 50}}, 2), {0, 0, 100, 50}},
        {mit(AnmerkungsArt::bild, {{0, 0}, {100, 50}}, 2), {0, 0, 100, 50}},
        {mit(AnmerkungsArt::ersetzen, {{0, 0}, {100, 50}}, 2), {-1, -1, 101, 51}},
        {mit(AnmerkungsArt::text, {{100, 500}}, 7, "a\nbcd", 10), {100, 476, 116.5, 500}},
        {mit(AnmerkungsArt::textkasten, {{0, 100}}, 2, "", 12), {-2, 74, 24.8, 102}},
        {mit(AnmerkungsArt::wolke, {{0, 0}, {100, 50}}, 2), {-7.4, -7.4, 107.4, 57.4}},
        {mit(AnmerkungsArt::einfuegen, {{0, 0}}, 1, "", 12), {-6.4, -5.32, 6.4, 5.86}},
        {mit(AnmerkungsArt::notiz, {{50, 700}}, 1), {50, 680, 70, 700}},
        {mit(AnmerkungsArt::notiz, {{50, 700}}, 9), {50, 680, 70, 700}},
        {mit(AnmerkungsArt::ton, {{0, 0}}, 9), {0, -20, 20, 0}},
        // Pointing right: the head lies inside the line's box but for its legs.
        {mit(AnmerkungsArt::pfeil, {{0, 0}, {100, 0}}, 1),
         {-1.5, -8 * std::sin(std::numbers::pi / 7) - 1.5, 101.5, 8 * std::sin(std::numbers::pi / 7) + 1.5}},
        // Unfilled polygon without label: the points only.
        {mit(AnmerkungsArt::vieleck, {{0, 0}, {10, 0}, {0, 10}}, 2), {-2, -2, 12, 12}},
    };
    for (const Fall& f : faelle)
        nahe(f.a->umriss(), f.umriss, f.a->art.name().toUtf8().constData());

    // Measurements take in their ticks and label.
    const auto strecke = mit(AnmerkungsArt::messung, {{0, 0}, {100, 0}});
    const PdfRechteck beschriftung = strecke->messBeschriftungsRechteck();
    // Below, the tick of 6 and a margin of 1.5 give −7.5; above, the label's top at 12.5 reaches
    // higher than the tick and decides.
    nahe(strecke->umriss(), {-1.5, -7.5, 101.5, beschriftung.oben + 1.5});
    const auto zaehlen = mit(AnmerkungsArt::zaehlen, {{0, 0}});
    // A mark reaches 6 pt around its point, plus 1.5 of margin. The same 7.5 pt are added around
    // the label, as the next check shows.
    EXPECT_NEAR(zaehlen->umriss().links, -6 - 1.5, 1e-9);
    EXPECT_NEAR(zaehlen->umriss().oben, zaehlen->messBeschriftungsRechteck().oben + 7.5, 1e-9);
}
