// The mapping between the painted page and page space, on pages shown with
// every rotation and on pages whose crop box does not start at (0, 0), and
// hit tests and edits driven through it as the page overlay does.

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/messbereich.h"
#include "widgets/anmerkungs_maler.h"

#include <QRectF>

#include <gtest/gtest.h>

using namespace velmor;
using anmerkungs_maler::zuBildschirm;
using anmerkungs_maler::zuPdf;

namespace {

// An unrotated page of 600 × 800 pt shown with q quarter turns, painted at
// half size.
AngezeigteSeite seite(int q) {
    return q % 2 ? AngezeigteSeite{800, 600, q} : AngezeigteSeite{600, 800, q};
}
QSizeF gemalt(const AngezeigteSeite& s) { return {s.breite / 2, s.hoehe / 2}; }

void nahe(const QPointF& ist, const QPointF& soll, const std::string& was) {
    EXPECT_NEAR(ist.x(), soll.x(), 1e-9) << was;
    EXPECT_NEAR(ist.y(), soll.y(), 1e-9) << was;
}
void nahe(const PdfPunkt& ist, const PdfPunkt& soll, const std::string& was) {
    EXPECT_NEAR(ist.x, soll.x, 1e-9) << was;
    EXPECT_NEAR(ist.y, soll.y, 1e-9) << was;
}

// The screen rectangle of a page-space box.
QRectF aufBildschirm(const PdfRechteck& r, const AngezeigteSeite& s) {
    const auto [a, b] = r.ecken();
    return QRectF(zuBildschirm(a, s, gemalt(s)), zuBildschirm(b, s, gemalt(s))).normalized();
}

}  // namespace

TEST(AnmerkungsMaler, EckenDerSeiteJeDrehung) {
    // Where the screen's top-left and bottom-right corners of the shown
    // page lie in page space, turning clockwise.
    const std::pair<PdfPunkt, PdfPunkt> erwartet[] = {
        {{0, 800}, {600, 0}},
        {{0, 0}, {600, 800}},
        {{600, 0}, {0, 800}},
        {{600, 800}, {0, 0}},
    };
    for (int q = 0; q < 4; ++q) {
        const AngezeigteSeite s = seite(q);
        const std::string was = "q=" + std::to_string(q);
        nahe(zuPdf({0, 0}, s, gemalt(s)), erwartet[q].first, was);
        nahe(zuPdf({s.breite / 2, s.hoehe / 2}, s, gemalt(s)), erwartet[q].second, was);
        // And back, for an arbitrary point.
        const PdfPunkt p{123.25, 456.5};
        nahe(zuPdf(zuBildschirm(p, s, gemalt(s)), s, gemalt(s)), p, was);
    }
    // A rotation given as -1 is three quarter turns.
    const AngezeigteSeite minus{800, 600, -1};
    nahe(zuPdf({0, 0}, minus, gemalt(minus)), erwartet[3].first, "q=-1");
}

TEST(AnmerkungsMaler, TreffenUndZiehenAufGedrehtenSeiten) {
    for (int q = 0; q < 4; ++q) {
        const AngezeigteSeite s = seite(q);
        const std::string was = "q=" + std::to_string(q);
        // A rectangle placed at a tap, 80 × 40 pt as the user sees it.
        const QPointF tipp(150, 100);
        const PdfPunkt mitte = zuPdf(tipp, s, gemalt(s));
        const auto rechteck = Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                                              .punkte = Anmerkung::rahmenUm(mitte, q, 80, 40),
                                              .farbe = 0xFF000000,
                                              .breite = 2});
        const QRectF aufSchirm = aufBildschirm(rechteck->rahmen(), s);
        nahe(aufSchirm.center(), tipp, was);
        EXPECT_NEAR(aufSchirm.width(), 40, 1e-9) << was;
        EXPECT_NEAR(aufSchirm.height(), 20, 1e-9) << was;

        // Hit where the pointer is, 7 pt beyond the right edge as seen
        // (outline b/2 + 1 plus 6), but not 9 pt beyond.
        EXPECT_TRUE(rechteck->getroffen(zuPdf(tipp, s, gemalt(s)))) << was;
        EXPECT_TRUE(rechteck->getroffen(zuPdf({aufSchirm.right() + 3.5, tipp.y()}, s, gemalt(s)))) << was;
        EXPECT_FALSE(rechteck->getroffen(zuPdf({aufSchirm.right() + 4.5, tipp.y()}, s, gemalt(s)))) << was;

        // Drag the handle that appears at the bottom-right on screen by
        // (+10, +5) pixels: the screen box grows by exactly that.
        int griff = -1;
        const auto ecken = rechteck->rahmenEcken();
        for (int i = 0; i < 4; ++i)
            if ((zuBildschirm(ecken[i], s, gemalt(s)) - aufSchirm.bottomRight()).manhattanLength() < 1e-9)
                griff = i;
        ASSERT_GE(griff, 0) << was;
        const PdfPunkt von = zuPdf(aufSchirm.bottomRight(), s, gemalt(s));
        const PdfPunkt nach = zuPdf(aufSchirm.bottomRight() + QPointF(10, 5), s, gemalt(s));
        const auto gezogen = rechteck->eckeGezogen(griff, nach.x - von.x, nach.y - von.y);
        const QRectF neu = aufBildschirm(gezogen->rahmen(), s);
        nahe(neu.topLeft(), aufSchirm.topLeft(), was);
        nahe(neu.bottomRight(), aufSchirm.bottomRight() + QPointF(10, 5), was);

        // Moving by a screen offset moves the hit with it.
        const PdfPunkt ziel = zuPdf(tipp + QPointF(100, 50), s, gemalt(s));
        const auto bewegt = rechteck->verschoben(ziel.x - mitte.x, ziel.y - mitte.y);
        EXPECT_TRUE(bewegt->getroffen(ziel)) << was;
        EXPECT_FALSE(bewegt->getroffen(mitte)) << was;
    }
}

TEST(AnmerkungsMaler, UnterschriftStehtAufJederDrehungAufrecht) {
    for (int q = 0; q < 4; ++q) {
        const AngezeigteSeite s = seite(q);
        const std::string was = "q=" + std::to_string(q);
        const auto unterschrift = Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                                                  .punkte = Anmerkung::rahmenUm({300, 400}, q, 120, 60),
                                                  .striche = {{{0, 0}, {1, 1}}},
                                                  .drehung = q,
                                                  .farbe = 0xFF000000,
                                                  .breite = 1});
        // A stroke from the top-left to the bottom-right as seen upright
        // runs so on screen, whatever the page's rotation.
        const QRectF aufSchirm = aufBildschirm(unterschrift->rahmen(), s);
        const auto striche = unterschrift->pdfStriche();
        nahe(zuBildschirm(striche[0][0], s, gemalt(s)), aufSchirm.topLeft(), was);
        nahe(zuBildschirm(striche[0][1], s, gemalt(s)), aufSchirm.bottomRight(), was);
        nahe(zuBildschirm(unterschrift->inhaltPunkt(1, 0), s, gemalt(s)), aufSchirm.topRight(), was);
    }
}

// Page space starts at the crop box's lower-left corner. A page whose crop
// box is [50 100 650 900] in the file shows the file's point (150, 300) at
// page-space (100, 200): annotations, hit tests and the screen mapping all
// work in page space, and cropping moves annotations and areas by minus the
// new origin.
TEST(AnmerkungsMaler, SeiteMitVerschobenemUrsprung) {
    const PdfPunkt ursprung{50, 100};
    const PdfPunkt imDokument{150, 300};
    const PdfPunkt imSeitenraum{imDokument.x - ursprung.x, imDokument.y - ursprung.y};
    for (int q = 0; q < 4; ++q) {
        const AngezeigteSeite s = seite(q);
        const std::string was = "q=" + std::to_string(q);
        const auto notiz = Anmerkung::neu(
            {.art = AnmerkungsArt::notiz, .punkte = {imSeitenraum}, .farbe = 1, .breite = 1, .text = "hier"});
        // The stored form keeps page space, not shifted by the origin.
        EXPECT_TRUE(notiz->jsonText().contains("\"punkte\":[[100.0,200.0]]"));
        // A tap a little inside the icon as painted hits it.
        const QRectF icon = aufBildschirm(notiz->umriss(), s);
        EXPECT_TRUE(notiz->getroffen(zuPdf(icon.center(), s, gemalt(s)))) << was;
        EXPECT_FALSE(notiz->getroffen(zuPdf(icon.center() + QPointF(20, 0), s, gemalt(s)))) << was;

        // The crop box moves on by (30, 40): everything moves by minus that
        // and stays on the same content.
        const auto nachZuschnitt = notiz->transformiert(1, -30, -40);
        nahe(nachZuschnitt->punkte.first(), {70, 160}, was);
        const Messbereich bereich{.massstab = 50, .box = PdfRechteck{imSeitenraum.x, imSeitenraum.y, 300, 400}};
        EXPECT_EQ(bereich.verschoben(-30, -40).box, PdfRechteck({70, 160, 270, 360}));
        EXPECT_EQ(messbereich::messbereichBei({bereich.verschoben(-30, -40)}, nachZuschnitt->punkte.first()),
                  bereich.verschoben(-30, -40));
    }
}
