// Page geometry: shown page to page space at every rotation, split tiles,
// the strips outside a tile, crop boxes from margins and the box around
// drawn pixels.

#include "data/dokument/seiten_werkzeuge.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::seiten_werkzeuge;

namespace {
// Unrotated A4 portrait as the engine reports it.
constexpr double W = 595, H = 842;
}  // namespace

TEST(SeitenWerkzeuge, SichtbarZuInhaltJeDrehung) {
    // The shown point (10, 20) of an A4 page at each rotation; the count is
    // taken modulo 4, negative counts included.
    const struct {
        int drehung;
        PdfPunkt erwartet;
    } faelle[] = {{0, {10, 20}}, {1, {575, 10}}, {2, {585, 822}}, {3, {20, 832}}, {5, {575, 10}}, {-1, {20, 832}}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.drehung);
        EXPECT_EQ(sichtbarZuInhalt(10, 20, W, H, f.drehung), f.erwartet);
    }
}

TEST(SeitenWerkzeuge, GitterKachelnAufrechtUndGedreht) {
    // Left and right halves of an upright page, then of the same page
    // turned by 90°, where the shown left half is the page's lower half.
    EXPECT_EQ(teilBoxen(W, H, 0, 2, 1), (QList<PdfRechteck>{{0, 0, 297.5, 842}, {297.5, 0, 595, 842}}));
    EXPECT_EQ(teilBoxen(W, H, 1, 2, 1), (QList<PdfRechteck>{{0, 0, 595, 421}, {0, 421, 595, 842}}));
    // Top and bottom: the shown top comes first.
    EXPECT_EQ(teilBoxen(W, H, 0, 1, 2), (QList<PdfRechteck>{{0, 421, 595, 842}, {0, 0, 595, 421}}));
    EXPECT_EQ(teilBoxen(W, H, 2, 1, 2), (QList<PdfRechteck>{{0, 0, 595, 421}, {0, 421, 595, 842}}));
    // A 2 × 2 grid at 270°: reading order of the shown page.
    EXPECT_EQ(teilBoxen(W, H, 3, 2, 2), (QList<PdfRechteck>{{297.5, 421, 595, 842},
                                                             {297.5, 0, 595, 421},
                                                             {0, 421, 297.5, 842},
                                                             {0, 0, 297.5, 421}}));
    EXPECT_TRUE(teilBoxen(W, H, 0, 0, 1).isEmpty());
}

TEST(SeitenWerkzeuge, SchnittKachelnOhneWiederholungenUndRaender) {
    // The repeat and the edge value are dropped: two tiles.
    EXPECT_EQ(schnittBoxen(W, H, 0, {0.5, 0.5, 1.0}, {}),
              (QList<PdfRechteck>{{0, 0, 297.5, 842}, {297.5, 0, 595, 842}}));
    // Unsorted cuts on both axes: bands from the top, columns from the left.
    const QList<PdfRechteck> k = schnittBoxen(100, 200, 0, {0.75, 0.25}, {0.5, 0.0005});
    ASSERT_EQ(k.size(), 6);
    EXPECT_EQ(k[0], (PdfRechteck{0, 100, 25, 200}));
    EXPECT_EQ(k[2], (PdfRechteck{75, 100, 100, 200}));
    EXPECT_EQ(k[3], (PdfRechteck{0, 0, 25, 100}));
    // No cuts at all: the page itself.
    EXPECT_EQ(schnittBoxen(W, H, 1, {}, {}), (QList<PdfRechteck>{{0, 0, 595, 842}}));
}

TEST(SeitenWerkzeuge, FlaechenAusserhalbEinerKachel) {
    EXPECT_EQ(aussenFlaechen({W, H}, {0, 0, 297.5, 842}), (QList<PdfRechteck>{{298.5, 0, 595, 842}}));
    EXPECT_EQ(aussenFlaechen({W, H}, {297.5, 0, 595, 842}), (QList<PdfRechteck>{{0, 0, 296.5, 842}}));
    EXPECT_TRUE(aussenFlaechen({W, H}, {0, 0, W, H}).isEmpty());
    // A tile in the middle: left, right, then bottom and top strips that
    // stop at the side strips' inner edges.
    EXPECT_EQ(aussenFlaechen({100, 100}, {20, 30, 60, 70}),
              (QList<PdfRechteck>{{0, 0, 19, 100}, {61, 0, 100, 100}, {19, 0, 61, 29}, {19, 71, 61, 100}}));
}

TEST(SeitenWerkzeuge, RandDerGezeigtenSeiteZuBox) {
    // A4 turned by 90°: the shown box (10, 40) to (812, 575) turned back.
    EXPECT_EQ(sichtbarerRandZuBox(W, H, 1, {.links = 10, .oben = 20, .rechts = 30, .unten = 40}),
              (PdfRechteck{20, 10, 555, 812}));
    EXPECT_EQ(sichtbarerRandZuBox(W, H, 0, {.links = 10, .oben = 20, .rechts = 30, .unten = 40}),
              (PdfRechteck{10, 40, 565, 822}));
}

TEST(SeitenWerkzeuge, RaenderBleibenAufDerSeite) {
    // Margins that meet or cross leave no width (or height) at all: never
    // the two edges swapped round into a box beside the page, which the
    // crop would take as wide enough. Negative margins do not grow the page.
    struct Fall {
        SeitenRand rand;
        PdfRechteck box;
    };
    const Fall faelle[] = {
        {{.links = 283462, .oben = 28, .rechts = 28, .unten = 28}, {595, 28, 595, 814}},
        {{.links = 300, .oben = 0, .rechts = 300, .unten = 0}, {300, 0, 300, 842}},
        {{.links = 0, .oben = 500, .rechts = 0, .unten = 500}, {0, 500, 595, 500}},
        {{.links = -50, .oben = -50, .rechts = 10, .unten = -1}, {0, 0, 585, 842}},
    };
    for (const Fall& f : faelle) {
        const PdfRechteck box = sichtbarerRandZuBox(W, H, 0, f.rand);
        EXPECT_EQ(box, f.box) << f.rand.links << " " << f.rand.oben;
        EXPECT_LE(box.rechts - box.links, W);
        EXPECT_LE(box.oben - box.unten, H);
    }
    // Turned by 90°: crossing left and right margins of the shown page
    // empty the page's height.
    const PdfRechteck gedreht = sichtbarerRandZuBox(W, H, 1, {.links = 900, .oben = 0, .rechts = 0, .unten = 0});
    EXPECT_EQ(gedreht.oben - gedreht.unten, 0);
}

TEST(SeitenWerkzeuge, InhaltInPixeln) {
    const int b = 5, h = 4;
    QByteArray weiss(b * h * 4, char(255));
    const auto rahmen = [&](const QByteArray& px) {
        return inhaltInPixeln(reinterpret_cast<const uchar*>(px.constData()), px.size(), b, h);
    };
    EXPECT_FALSE(rahmen(weiss));
    const auto setze = [&](QByteArray px, int x, int y, uchar r, uchar g, uchar bl) {
        char* p = px.data() + (y * b + x) * 4;
        p[0] = char(bl), p[1] = char(g), p[2] = char(r), p[3] = 0;
        return px;
    };
    // 235 in every channel is still empty, 234 in one channel is drawn;
    // the alpha byte plays no part.
    EXPECT_FALSE(rahmen(setze(weiss, 2, 2, 235, 235, 235)));
    EXPECT_EQ(rahmen(setze(weiss, 2, 1, 234, 255, 255)), (PixelRahmen{2, 1, 3, 2}));
    EXPECT_EQ(rahmen(setze(setze(weiss, 0, 0, 0, 0, 0), 4, 3, 0, 0, 0)), (PixelRahmen{0, 0, 5, 4}));
    // A buffer shorter than its size says is not read past its end.
    EXPECT_FALSE(inhaltInPixeln(reinterpret_cast<const uchar*>(weiss.constData()), weiss.size() - 1, b, h));
}
