// The page arrangements of the reading view: one column, two up, and two up
// with a cover, as pure geometry on page sizes.

#include "widgets/seiten_layout.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Checks the page arrangements against a table of page sizes with the expected total size and page
// rectangles. Each case runs through seitenAnordnen, and a second test goes through the function
// handed to the viewer, which takes view pages instead of sizes. All edges and gaps are 8 wide,
// and y grows downwards.
struct Fall {
    const char* name;
    QList<QSizeF> seiten;
    SeitenLayout layout;
    QSizeF groesse;
    QList<QRectF> rechtecke;
};

// Takes the four edges, not width and height.
QRectF r(double l, double o, double re, double u) { return QRectF(QPointF(l, o), QPointF(re, u)); }

TEST(SeitenLayout, AnordnungenNachTabelle) {
    const QSizeF hoch(600, 800), quer(800, 600);
    // Two columns of 600 need 8 + 600 + 8 + 600 + 8 = 1224. An empty column keeps its gap, so a
    // lone page gives 624, and a lone cover starts at x 16. Three rows of 800 give 8 + 3 × 808 =
    // 2432.
    const QList<Fall> faelle{
        {"leer einspaltig", {}, SeitenLayout::einzeln, {16, 8}, {}},
        {"leer doppelt", {}, SeitenLayout::doppelt, {24, 8}, {}},
        {"leer Deckblatt", {}, SeitenLayout::doppeltDeckblatt, {24, 8}, {}},
        {"Deckblatt allein rechts", {hoch}, SeitenLayout::doppeltDeckblatt, {624, 816}, {r(16, 8, 616, 808)}},
        {"eine Seite doppelt links", {hoch}, SeitenLayout::doppelt, {624, 816}, {r(8, 8, 608, 808)}},
        {"einspaltig zentriert", {QSizeF(600, 100), QSizeF(400, 100)}, SeitenLayout::einzeln, {616, 224},
         {r(8, 8, 608, 108), r(108, 116, 508, 216)}},
        {"quer in der Reihe zentriert", {hoch, quer}, SeitenLayout::doppelt, {1424, 816},
         {r(8, 8, 608, 808), r(616, 108, 1416, 708)}},
        {"fünf Seiten doppelt", {hoch, hoch, hoch, hoch, hoch}, SeitenLayout::doppelt, {1224, 2432},
         {r(8, 8, 608, 808), r(616, 8, 1216, 808), r(8, 816, 608, 1616), r(616, 816, 1216, 1616),
          r(8, 1624, 608, 2424)}},
        {"fünf Seiten mit Deckblatt", {hoch, hoch, hoch, hoch, hoch}, SeitenLayout::doppeltDeckblatt, {1224, 2432},
         {r(616, 8, 1216, 808), r(8, 816, 608, 1616), r(616, 816, 1216, 1616), r(8, 1624, 608, 2424),
          r(616, 1624, 1216, 2424)}},
    };
    for (const Fall& f : faelle) {
        const SeitenAnordnung a = seiten_layout::seitenAnordnen(f.seiten, f.layout);
        EXPECT_EQ(a.groesse, f.groesse) << f.name;
        EXPECT_EQ(a.rechtecke, f.rechtecke) << f.name;
    }
}

TEST(SeitenLayout, NurZweiSeitigeAnordnungenErsetzenDieDesViewers) {
    // An empty function means the viewer keeps its own arrangement.
    EXPECT_FALSE(seiten_layout::layoutFunktion(SeitenLayout::einzeln));
    const SeitenLayoutFunktion f = seiten_layout::layoutFunktion(SeitenLayout::doppeltDeckblatt);
    ASSERT_TRUE(f);
    AnsichtSeite s;
    s.breite = 600;
    s.hoehe = 800;
    const SeitenAnordnung a = f({s, s});
    // The second page makes the left column 600 wide, which puts the cover at 616.
    EXPECT_EQ(a.rechtecke, (QList<QRectF>{r(616, 8, 1216, 808), r(8, 816, 608, 1616)}));
    EXPECT_EQ(seiten_layout::name(SeitenLayout::doppeltDeckblatt), "doppeltDeckblatt");
}

}  // namespace
