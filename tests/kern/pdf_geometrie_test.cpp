/*
 * Pins the point and rectangle types: text and JSON form, equality, and how rectangles relate,
 * with NaN, infinity and touching edges as the hard cases. Rectangles are given as left, bottom,
 * right, top, with y growing upwards.
 */
#include "kern/pdf_geometrie.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmor;

TEST(PdfGeometrie, TextformUndJson) {
    EXPECT_EQ(PdfPunkt({72, 700.5}).text(), "(72.0, 700.5)");
    EXPECT_EQ(PdfRechteck({0, -0.25, 100, 1e21}).text(), "PdfRechteck(0.0, -0.25, 100.0, 1e+21)");
    // JSON keeps two decimals. -3.125 is an exact half in binary and rounds away from zero to
    // -3.13.
    EXPECT_EQ(PdfPunkt({10.005, -3.125}).toJson().dump(), "[10.01,-3.13]");
    EXPECT_EQ(PdfPunkt({0.0, 0.0}), PdfPunkt({-0.0, 0.0}));
    EXPECT_FALSE(PdfPunkt({NAN, 0}) == PdfPunkt({NAN, 0}));
}

TEST(PdfGeometrie, RechteckAusPunktenUndBeziehungen) {
    const std::vector<PdfPunkt> keine;
    const PdfRechteck leer = PdfRechteck::ausPunkten(keine);
    // Without points the bounds stay at the neutral start of a minimum and a maximum.
    EXPECT_TRUE(std::isinf(leer.links) && leer.links > 0 && std::isinf(leer.oben) && leer.oben < 0);
    EXPECT_EQ(PdfRechteck::ausPunkten(std::vector<PdfPunkt>{{3, 4}}), PdfRechteck({3, 4, 3, 4}));
    EXPECT_EQ(PdfRechteck::ausPunkten(std::vector<PdfPunkt>{{3, 9}, {-1, 4}, {2, 2}}), PdfRechteck({-1, 2, 3, 9}));
    EXPECT_TRUE(std::isnan(PdfRechteck::ausPunkten(std::vector<PdfPunkt>{{1, 1}, {NAN, 2}}).links));

    const PdfRechteck a{0, 0, 10, 10}, b{10, 0, 20, 10}, c{10.01, 0, 20, 10};
    // Edges count as inside: 10 meets 10, while 10.01 leaves a gap.
    EXPECT_TRUE(a.schneidet(b));
    EXPECT_FALSE(a.schneidet(c));
    EXPECT_FALSE(a.schneidet({NAN, 0, 5, 5}));
    EXPECT_TRUE(a.enthaelt({10, 5}));
    EXPECT_FALSE(a.enthaelt({NAN, 5}));
    EXPECT_TRUE(PdfRechteck({0, 0, 100, 100}).ungefaehr({1.5, -1.5, 101.5, 98.5}));
    // A side may differ by 1.5 but not by 1.6.
    EXPECT_FALSE(PdfRechteck({0, 0, 100, 100}).ungefaehr({0, 0, 100, 101.6}));
    EXPECT_EQ(a.vereint({-5, 2, 3, 20}), PdfRechteck({-5, 0, 10, 20}));
    EXPECT_EQ(a.erweitert(-1), PdfRechteck({1, 1, 9, 9}));
    EXPECT_EQ(a.verschoben(2, -3), PdfRechteck({2, -3, 12, 7}));
    EXPECT_EQ(a.mitte(), PdfPunkt({5, 5}));
    EXPECT_EQ(a.ecken().first, PdfPunkt({0, 10}));
    // The area keeps its sign: (0 - 10) * (5 - 0).
    EXPECT_EQ(PdfRechteck({10, 0, 0, 5}).flaeche(), -50);
}
