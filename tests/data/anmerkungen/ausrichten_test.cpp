// Aligning, distributing and sizing several annotations on the first one.

#include "data/anmerkungen/ausrichten.h"

#include <gtest/gtest.h>

using namespace velmor;
using A = Ausrichtung;

namespace {

// Takes two opposite corners in page space. Each box has stroke width 2, so whatever an outline
// adds for the stroke is the same for all boxes and cancels out when outlines are compared.
AnmerkungPtr kasten(double x0, double y0, double x1, double y1) {
    return Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{x0, y0}, {x1, y1}}, .breite = 2});
}

// Height is oben minus unten because y grows upward on a PDF page, so the top edge has the larger
// value.
double breite(const PdfRechteck& r) { return r.rechts - r.links; }
double hoehe(const PdfRechteck& r) { return r.oben - r.unten; }
double mx(const PdfRechteck& r) { return (r.links + r.rechts) / 2; }
double my(const PdfRechteck& r) { return (r.unten + r.oben) / 2; }

}  // namespace

TEST(Ausrichten, KantenMittenUndGroessenAufDieReferenz) {
    const QList<AnmerkungPtr> ein = {kasten(100, 100, 200, 150), kasten(50, 300, 90, 380), kasten(300, 20, 460, 40)};
    const PdfRechteck r0 = ein[0]->umriss();
    // A case pairs a mode with one measure that must match the reference and one that must stay
    // put. For A::links the left edges become equal while the vertical centres keep their values.
    struct Fall {
        A modus;
        std::function<double(const PdfRechteck&)> gleich;  // equal to the reference's after the call
        std::function<double(const PdfRechteck&)> bleibt;  // unchanged for every annotation
    };
    auto links = [](const PdfRechteck& r) { return r.links; };
    auto rechts = [](const PdfRechteck& r) { return r.rechts; };
    auto oben = [](const PdfRechteck& r) { return r.oben; };
    auto unten = [](const PdfRechteck& r) { return r.unten; };
    // Stretching modes appear twice to pin down two measures that stay. Equal width keeps both
    // height and top edge, equal height both width and left edge. Equal size changes both
    // dimensions, so its two rows check one dimension each, together with the top or left edge
    // that anchors the growth.
    const Fall faelle[] = {
        {A::links, links, my},          {A::rechts, rechts, hoehe}, {A::mitteWaagrecht, mx, oben},
        {A::oben, oben, links},         {A::unten, unten, breite},  {A::mitteSenkrecht, my, rechts},
        {A::gleicheBreite, breite, hoehe}, {A::gleicheHoehe, hoehe, breite}, {A::gleicheBreite, breite, oben},
        {A::gleicheHoehe, hoehe, links},   {A::gleicheGroesse, breite, oben}, {A::gleicheGroesse, hoehe, links},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(int(f.modus));
        const QList<AnmerkungPtr> aus = ausrichten::ausrichten(ein, f.modus);
        // An assertion that stops the test, since the loop below indexes the result with the
        // positions of the input.
        ASSERT_EQ(aus.size(), ein.size());
        EXPECT_EQ(aus[0], ein[0]) << "the reference never changes";
        for (int i = 0; i < ein.size(); ++i) {
            EXPECT_NEAR(f.gleich(aus[i]->umriss()), f.gleich(r0), 1e-9);
            EXPECT_NEAR(f.bleibt(aus[i]->umriss()), f.bleibt(ein[i]->umriss()), 1e-9);
            EXPECT_EQ(aus[i]->art, ein[i]->art);
        }
    }
}

TEST(Ausrichten, ZuWenigeOderSchonAusgerichtetGibtDieselbenObjekte) {
    const QList<AnmerkungPtr> eine = {kasten(0, 0, 10, 10)};
    EXPECT_EQ(ausrichten::ausrichten(eine, A::links), eine);
    // With two annotations both are outermost, so there is none in between to space out and the
    // list comes back with the same pointers.
    const QList<AnmerkungPtr> zwei = {kasten(0, 0, 10, 10), kasten(0, 50, 30, 60)};
    EXPECT_EQ(ausrichten::ausrichten(zwei, A::waagrechtVerteilen), zwei);
    const QList<AnmerkungPtr> aus = ausrichten::ausrichten(zwei, A::links);
    EXPECT_EQ(aus[1], zwei[1]) << "left edges agree already";
}

TEST(Ausrichten, VerteilenSetztMittenInGleicheAbstaende) {
    // Centres at 100, 300 (the reference) and 130: the middle one goes to 200.
    const QList<AnmerkungPtr> ein = {kasten(290, 0, 310, 10), kasten(90, 50, 110, 60), kasten(120, 90, 140, 95)};
    // Spacing goes by position, but the result keeps the order of the list: sorted by centre the
    // indexes are 1, 2, 0, so the one that moves to 200 is still found at index 2.
    const QList<AnmerkungPtr> aus = ausrichten::ausrichten(ein, A::waagrechtVerteilen);
    EXPECT_NE(aus[0], ein[0]) << "every annotation becomes a moved copy";
    EXPECT_NEAR(mx(aus[0]->umriss()), 300, 1e-9);
    EXPECT_NEAR(mx(aus[1]->umriss()), 100, 1e-9);
    EXPECT_NEAR(mx(aus[2]->umriss()), 200, 1e-9);
    EXPECT_NEAR(my(aus[2]->umriss()), my(ein[2]->umriss()), 1e-9);

    // Vertically the order is another one: the centres are 5, 55 and 92.5, so now index 1 lies in
    // the middle and moves from 55 to 48.75, with its horizontal centre left at 100.
    const QList<AnmerkungPtr> senk = ausrichten::ausrichten(ein, A::senkrechtVerteilen);
    EXPECT_NEAR(my(senk[1]->umriss()), (5 + 92.5) / 2, 1e-9);
    EXPECT_NEAR(mx(senk[1]->umriss()), 100, 1e-9);
}

TEST(Ausrichten, StreckenWaechstNachRechtsUndUntenEinPunktBleibt) {
    const AnmerkungPtr ref = kasten(0, 0, 200, 100);
    const AnmerkungPtr notiz = Anmerkung::neu({.art = AnmerkungsArt::notiz, .punkte = {{50, 50}}});
    const AnmerkungPtr linie = Anmerkung::neu({.art = AnmerkungsArt::linie, .punkte = {{300, 500}, {350, 520}}, .breite = 2});
    const QList<AnmerkungPtr> aus = ausrichten::ausrichten({ref, notiz, linie}, A::gleicheGroesse);
    // A note has a single point and thus no extent to stretch, so the same object is returned.
    EXPECT_EQ(aus[1], notiz);
    // Measured on the points, not the outline: the top-left corner (300, 520) must stay exactly
    // where it was, which makes the line grow to the right and downward.
    const PdfRechteck p = PdfRechteck::ausPunkten(aus[2]->punkte);
    EXPECT_DOUBLE_EQ(p.links, 300);
    EXPECT_DOUBLE_EQ(p.oben, 520);
    EXPECT_NEAR(breite(aus[2]->umriss()), breite(ref->umriss()), 1e-9);
    EXPECT_NEAR(hoehe(aus[2]->umriss()), hoehe(ref->umriss()), 1e-9);
    EXPECT_EQ(aus[2]->breite, linie->breite) << "stroke width is not scaled";
}

TEST(Ausrichten, KantenWieDieSeiteGezeigtWird) {
    // On a page turned 0 to 3 quarters clockwise, each edge and centre the
    // user picks agrees afterwards as the page is shown.
    const QList<AnmerkungPtr> ein = {kasten(100, 100, 200, 150), kasten(50, 300, 90, 380), kasten(300, 20, 460, 40)};
    constexpr double w = 595, h = 842;
    for (int viertel = 0; viertel < 4; ++viertel) {
        // Converts a rectangle from page space to the page as shown after the turn, independently
        // of imSeitenraum, so the two can be checked against each other.
        const auto gezeigt = [&](const PdfRechteck& r) {
            const auto p = [&](double x, double y) -> std::pair<double, double> {
                switch (viertel) {
                // One quarter clockwise takes the page's bottom-left corner (0, 0) to (0, 595),
                // the top-left of a shown page that is 842 wide and 595 high.
                case 1: return {y, w - x};
                case 2: return {w - x, h - y};
                case 3: return {h - y, x};
                default: return {x, y};
                }
            };
            // A turn can swap which corner is lower or further left, hence the min and max below.
            // At one quarter, (100, 100) and (200, 150) become (100, 495) and (150, 395), giving
            // the rectangle 100, 395, 150, 495.
            const auto [x1, y1] = p(r.links, r.unten);
            const auto [x2, y2] = p(r.rechts, r.oben);
            return PdfRechteck{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        };
        const std::pair<A, std::function<double(const PdfRechteck&)>> faelle[] = {
            {A::links, [](const PdfRechteck& r) { return r.links; }},
            {A::rechts, [](const PdfRechteck& r) { return r.rechts; }},
            {A::oben, [](const PdfRechteck& r) { return r.oben; }},
            {A::unten, [](const PdfRechteck& r) { return r.unten; }},
            {A::mitteWaagrecht, mx},
            {A::gleicheBreite, breite},
        };
        for (const auto& [modus, kante] : faelle) {
            SCOPED_TRACE(std::to_string(viertel) + " " + std::to_string(int(modus)));
            // The mode picked on the shown page has to be translated before aligning in page
            // space. At one quarter the shown x is the page's y, so the shown left edge is the
            // page's bottom edge and the shown width is the page's height.
            const QList<AnmerkungPtr> aus = ausrichten::ausrichten(ein, ausrichten::imSeitenraum(modus, viertel));
            for (const AnmerkungPtr& a : aus)
                EXPECT_NEAR(kante(gezeigt(a->umriss())), kante(gezeigt(aus[0]->umriss())), 1e-9);
        }
    }
}
