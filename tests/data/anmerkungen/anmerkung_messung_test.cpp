// Measurement values and labels, measuring areas, viewport texts and the
// conversions between shapes and measurements.

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/messbereich.h"
#include "data/anmerkungen/messung_umwandeln.h"
#include "l10n/sprache.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace velmor;

namespace {

// The pen stays at width 1 and the scale is the parameter, since lengths and areas depend on it.
// `text` matters for counting marks, whose label it names.
AnmerkungPtr mit(AnmerkungsArt art, QList<PdfPunkt> punkte, double massstab = 100, QString text = {}) {
    return Anmerkung::neu({.art = art,
                           .punkte = std::move(punkte),
                           .farbe = 0xFF000000,
                           .breite = 1,
                           .text = std::move(text),
                           .massstab = massstab});
}

// A point at `grad` degrees counterclockwise from +x and `r` pt from the origin, which serves as
// the vertex in the angle tests.
PdfPunkt polar(double grad, double r) {
    const double a = grad * std::numbers::pi / 180;
    return {r * std::cos(a), r * std::sin(a)};
}

// Counterclockwise from the origin, 100 pt a side: an area of 10,000 pt² and an outline of 400 pt.
const QList<PdfPunkt> quadrat{{0, 0}, {100, 0}, {100, 100}, {0, 100}};

// Takes the language back when the scope ends, also when a failed ASSERT leaves the test early, so
// that the choice does not leak into tests run later.
struct SpracheGuard {
    explicit SpracheGuard(const char* code) { Sprache::setzeGewaehlt(QString::fromLatin1(code)); }
    ~SpracheGuard() { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

TEST(Messung, Werte) {
    const auto strecke = mit(AnmerkungsArt::messung, {{0, 0}, {60, 80}});
    // A 60-80-100 triangle gives 100 pt. One point is 25.4 / 72 = 0.3528 mm, so the line is 35.28
    // mm on paper and, at 1:100, 3.528 m in reality.
    EXPECT_DOUBLE_EQ(strecke->papierLaengeMm(), 100 * 0.35277777777777775);
    EXPECT_DOUBLE_EQ(strecke->messLaengeMeter(), 3.5277777777777777);
    EXPECT_NEAR(mit(AnmerkungsArt::messung, {{0, 0}, {100, 0}}, 1)->messLaengeMeter(), 0.035277777, 1e-8);

    // Metres per point at 1:100. Lengths are multiplied by it once, areas twice.
    const double k = 100 * 0.35277777777777775 / 1000;
    // Segments of 5 and 10 pt; the way back to the start is not added.
    EXPECT_DOUBLE_EQ(mit(AnmerkungsArt::polylinie, {{0, 0}, {3, 4}, {3, 14}})->polylinieMeter(), 15 * k);
    EXPECT_EQ(mit(AnmerkungsArt::polylinie, {{0, 0}})->polylinieMeter(), 0);
    // Two points are one segment counted once; three close the triangle.
    EXPECT_DOUBLE_EQ(mit(AnmerkungsArt::umfang, {{0, 0}, {3, 4}})->umfangMeter(), 5 * k);
    EXPECT_DOUBLE_EQ(mit(AnmerkungsArt::umfang, {{0, 0}, {3, 0}, {3, 4}})->umfangMeter(), 12 * k);
    EXPECT_EQ(mit(AnmerkungsArt::umfang, {{0, 0}})->umfangMeter(), 0);
    // The order of the vertices does not change the sign.
    QList<PdfPunkt> andersrum = quadrat;
    std::reverse(andersrum.begin(), andersrum.end());
    // 10,000 pt² times 0.0352778 squared. The scale enters squared, so doubling it would make the
    // area four times as large.
    EXPECT_NEAR(mit(AnmerkungsArt::flaeche, quadrat)->flaecheQm(), 12.4452160493827, 1e-9);
    EXPECT_DOUBLE_EQ(mit(AnmerkungsArt::flaeche, andersrum)->flaecheQm(), mit(AnmerkungsArt::flaeche, quadrat)->flaecheQm());
    EXPECT_EQ(mit(AnmerkungsArt::flaeche, {{0, 0}, {1, 1}})->flaecheQm(), 0);

    // The directions differ by 340°, and the smaller angle is wanted.
    EXPECT_NEAR(mit(AnmerkungsArt::winkel, {polar(10, 50), {0, 0}, polar(350, 50)})->winkelGrad(), 20, 1e-9);
    // The same opening of 20° across the place where atan2 jumps from 180° to −180°.
    EXPECT_NEAR(mit(AnmerkungsArt::winkel, {polar(170, 50), {0, 0}, polar(-170, 50)})->winkelGrad(), 20, 1e-9);
    // Legs of different length in one direction: the length has no influence on the angle.
    EXPECT_NEAR(mit(AnmerkungsArt::winkel, {{10, 0}, {0, 0}, {50, 0}})->winkelGrad(), 0, 1e-12);
    EXPECT_NEAR(mit(AnmerkungsArt::winkel, {{10, 0}, {0, 0}, {-50, 0}})->winkelGrad(), 180, 1e-12);
    // Without a third point the value is 0 instead of a read past the end of the list.
    EXPECT_EQ(mit(AnmerkungsArt::winkel, {{10, 0}, {0, 0}})->winkelGrad(), 0);
}

TEST(Messung, BeschriftungInDeutschUndEnglisch) {
    struct Fall {
        AnmerkungPtr a;
        const char* deutsch;
        const char* englisch;
    };
    // Values are rounded to two decimals, angles to one, with no grouping of thousands. At 1:1 the
    // 100 pt are 0.0353 m and read 0,04; at 1:50 the polyline's 200 pt give 200 × 0.35278 × 50 /
    // 1000 = 3.53 m. Too few points for an area, angle, perimeter or polyline give an empty label.
    // A count takes the annotation's own text in place of the word.
    const Fall faelle[] = {
        {mit(AnmerkungsArt::messung, {{0, 0}, {100, 0}}), "3,53 m", "3.53 m"},
        {mit(AnmerkungsArt::messung, {{0, 0}, {100, 0}}, 1), "0,04 m", "0.04 m"},
        {mit(AnmerkungsArt::messung, {{0, 0}, {100000, 0}}), "3527,78 m", "3527.78 m"},
        {mit(AnmerkungsArt::flaeche, quadrat), "12,45 m²", "12.45 m²"},
        {mit(AnmerkungsArt::flaeche, {{0, 0}, {1, 1}}), "", ""},
        {mit(AnmerkungsArt::umfang, quadrat), "U 14,11 m", "U 14.11 m"},
        {mit(AnmerkungsArt::umfang, {{0, 0}}), "", ""},
        {mit(AnmerkungsArt::winkel, {polar(10, 50), {0, 0}, polar(350, 50)}), "20,0°", "20.0°"},
        {mit(AnmerkungsArt::winkel, {{0, 0}, {1, 0}}), "", ""},
        {mit(AnmerkungsArt::polylinie, {{0, 0}, {100, 0}, {100, 100}}, 50), "L 3,53 m", "L 3.53 m"},
        {mit(AnmerkungsArt::polylinie, {{0, 0}}), "", ""},
        {mit(AnmerkungsArt::zaehlen, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}), "Anzahl 5", "Count 5"},
        {mit(AnmerkungsArt::zaehlen, {{0, 0}, {1, 0}}, 100, "Türen"), "Türen: 2", "Türen: 2"},
        {mit(AnmerkungsArt::vieleck, quadrat), "", ""},
        // Any other kind reads as a distance.
        {mit(AnmerkungsArt::linie, {{0, 0}, {100, 0}}), "3,53 m", "3.53 m"},
    };
    for (const char* sprache : {"de", "en"}) {
        // Inside the loop, so each language is taken back before the next is set.
        const SpracheGuard guard(sprache);
        for (const Fall& f : faelle)
            EXPECT_EQ(f.a->messText(), QString::fromUtf8(QByteArray(sprache) == "de" ? f.deutsch : f.englisch))
                << sprache << " " << f.a->art.name().toStdString();
    }
    // Every other language writes a comma.
    const SpracheGuard guard("tr");
    // Turkish stands here for the languages without a case of their own.
    EXPECT_EQ(mit(AnmerkungsArt::messung, {{0, 0}, {100, 0}})->messText(), "3,53 m");
}

TEST(Messbereich, BereichAmPunkt) {
    const Messbereich seite{.massstab = 200};
    const Messbereich gross{.massstab = 50, .box = PdfRechteck{0, 0, 400, 400}};
    const Messbereich klein{.massstab = 20, .box = PdfRechteck{100, 100, 200, 200}, .name = "Detail"};
    const Messbereich kleinGleich{.massstab = 10, .box = PdfRechteck{150, 150, 250, 250}};
    // The area without a box stands first on purpose: it covers the whole page, yet must give way
    // to a box that holds the point.
    const QList<Messbereich> liste{seite, gross, klein, kleinGleich};
    // The point lies in three boxes. The two of 100 × 100 are smaller than the one of 400 × 400,
    // and between equals the earlier in the list wins.
    EXPECT_EQ(messbereich::messbereichBei(liste, {150, 150}), klein);
    // The upper right corner of the box still belongs to it.
    EXPECT_EQ(messbereich::messbereichBei(liste, {200, 200}), klein);
    // Only the large box and the second small one hold this point, and the smaller wins although
    // it comes later.
    EXPECT_EQ(messbereich::messbereichBei(liste, {220, 220}), kleinGleich);
    EXPECT_EQ(messbereich::messbereichBei(liste, {50, 50}), gross);
    EXPECT_EQ(messbereich::messbereichBei(liste, {500, 500}), seite);
    // Outside the boxes, and with no area for the whole page, there is no scale to fall back on.
    EXPECT_FALSE(messbereich::messbereichBei({gross}, {500, 500}));
    EXPECT_FALSE(messbereich::messbereichBei({}, {0, 0}));
}

TEST(Messbereich, GleichheitTransformUndVerschiebung) {
    const Messbereich a{.massstab = 100, .box = PdfRechteck{100, 200, 300, 400}, .name = "A"};
    EXPECT_EQ(a, (Messbereich{.massstab = 100, .box = PdfRechteck{100, 200, 300, 400}, .name = "A"}));
    EXPECT_NE(a, (Messbereich{.massstab = 100, .name = "A"}));
    // Equal areas must have equal hashes, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(a), qHash(Messbereich{.massstab = 100, .box = PdfRechteck{100, 200, 300, 400}, .name = "A"}));

    const Messbereich t = a.transformiert(0.5, 10, 20);
    // Coordinates are multiplied first and moved afterwards: 100 × 0.5 + 10 = 60 and 400 × 0.5 +
    // 20 = 220. Drawn at half the size, a point on paper stands for twice the real length, so
    // 1:100 becomes 1:200.
    EXPECT_EQ(t, (Messbereich{.massstab = 200, .box = PdfRechteck{60, 120, 160, 220}, .name = "A"}));
    // Without a box there is nothing to move, but the scale still changes.
    EXPECT_EQ(Messbereich{.massstab = 100}.transformiert(2, 5, 5), Messbereich{.massstab = 50});
    // Moving alone leaves the scale as it is.
    EXPECT_EQ(a.verschoben(-100, -200), (Messbereich{.massstab = 100, .box = PdfRechteck{0, 0, 200, 200}, .name = "A"}));
}

TEST(Messbereich, ViewportLesen) {
    using messbereich::ViewportAngaben;
    // /C is the number of units per point, here metres: 0.0352778 × 1000 / 0.3527778 = 100. The
    // cases below start from this valid entry.
    const ViewportAngaben rl{.messungVorhanden = true, .subtyp = "/RL", .c = 0.0352777777777777775, .einheit = "m"};
    EXPECT_NEAR(*messbereich::_massstabAus(rl), 100, 1e-9);

    // A kilometre unit: 1:2834.6…
    ViewportAngaben km = rl;
    km.c = 0.001;
    km.einheit = "km";
    EXPECT_NEAR(*messbereich::_massstabAus(km), 0.001 * 1000 * 1000 / 0.35277777777777775, 1e-9);
    ViewportAngaben grenze = rl;
    // A million times the factor for 1:1000 gives 1:1e9, the largest scale tried here that is
    // still read; 1:2e9 is refused below.
    grenze.c = 0.35277777777777775 * 1e6;
    EXPECT_NEAR(*messbereich::_massstabAus(grenze), 1e9, 1e-3);
    ViewportAngaben ohneSubtyp = rl;
    // A missing subtype is accepted as a straight measure, whereas a different one such as /GEO is
    // refused.
    ohneSubtyp.subtyp.reset();
    EXPECT_TRUE(messbereich::_massstabAus(ohneSubtyp));

    struct Kaputt {
        const char* warum;
        ViewportAngaben angaben;
    };
    // Copies the valid entry before changing it, so each case fails for its own reason and does
    // not inherit the change of another.
    auto geaendert = [&](auto f) {
        ViewportAngaben a = rl;
        f(a);
        return a;
    };
    const Kaputt kaputt[] = {
        {"GEO", geaendert([](auto& a) { a.subtyp = "/GEO"; })},
        {"ohne /Measure", geaendert([](auto& a) { a.messungVorhanden = false; })},
        {"/C fehlt", geaendert([](auto& a) { a.c.reset(); })},
        {"/C null", geaendert([](auto& a) { a.c = 0.0; })},
        {"/C negativ", geaendert([](auto& a) { a.c = -1.0; })},
        {"/C NaN", geaendert([](auto& a) { a.c = std::nan(""); })},
        {"/C unendlich", geaendert([](auto& a) { a.c = INFINITY; })},
        {"/C zu gross", geaendert([](auto& a) {
             // Finite by itself; turned from miles into millimetres it exceeds the range of a
             // double, so the result has to be checked and not only the input.
             a.c = 1e306;
             a.einheit = "mi";
         })},
        // A scale beyond 1:1e9 was taken and written back as a factor of
        // hundreds of digits that other readers cannot hold.
        {"1:1e300", geaendert([](auto& a) { a.c = 0.35277777777777775 * 1e297; })},
        {"1:2e9", geaendert([](auto& a) { a.c = 0.35277777777777775 * 2e6; })},
        {"/U fehlt", geaendert([](auto& a) { a.einheit.reset(); })},
        {"sq m", geaendert([](auto& a) { a.einheit = "sq m"; })},
        {"Seemeilen", geaendert([](auto& a) { a.einheit = "nautical miles"; })},
    };
    for (const Kaputt& k : kaputt)
        EXPECT_FALSE(messbereich::_massstabAus(k.angaben)) << k.warum;

    // Surrounding spaces and upper or lower case do not matter, and the marks for inch and foot
    // count as units. The factors are compared exactly.
    const std::pair<const char*, double> einheiten[] = {
        {" MM ", 0.001}, {"Metre", 1}, {"\"", 0.0254}, {"'", 0.3048}, {"yards", 0.9144}, {"pt", 0.00035277777777777776}};
    for (const auto& [einheit, meter] : einheiten)
        EXPECT_EQ(messbereich::_einheitInMetern(einheit), meter) << einheit;
    // Spellings are matched against known ones, not guessed from their beginning.
    EXPECT_FALSE(messbereich::_einheitInMetern("kilometers"));
}

TEST(Messbereich, ViewportBoxen) {
    using messbereich::_boxAus;
    // The corners may come in either order; the result has the smaller x and y first.
    EXPECT_EQ(_boxAus({500.0, 700.0, 100.0, 50.0}), PdfRechteck({100, 50, 500, 700}));
    // A single unreadable number counts as 0, while a list of three numbers is no box.
    EXPECT_EQ(_boxAus({0.0, std::nullopt, 10.0, 10.0}), PdfRechteck({0, 0, 10, 10}));
    EXPECT_FALSE(_boxAus({0.0, 0.0, 10.0}));

    messbereich::ViewportAngaben a{.messungVorhanden = true, .c = 0.0352777777777777775, .einheit = "m", .name = "EG"};
    // 1000 by 1000 pt and away from the origin, so that both the shift and the share of the page
    // are easy to follow.
    const PdfRechteck seitenBox{10, 20, 1010, 1020};
    // Page origin (10, 20) is taken off.
    a.bbox = _boxAus({500.0, 700.0, 100.0, 50.0});
    // x loses 10 and y loses 20: 100 becomes 90, 50 becomes 30, 500 becomes 490 and 700 becomes
    // 680.
    EXPECT_EQ(messbereich::_bereichAus(a, seitenBox)->box, PdfRechteck({90, 30, 490, 680}));
    EXPECT_EQ(messbereich::_bereichAus(a, seitenBox)->name, "EG");
    // 98 % of the page box is the whole page, 97.9 % keeps its box.
    a.bbox = PdfRechteck{10, 20, 990, 1020};
    // 980 of 1000 pt at full height is exactly the limit, which still counts as the whole page;
    // the area then has no box.
    EXPECT_FALSE(messbereich::_bereichAus(a, seitenBox)->box);
    a.bbox = PdfRechteck{10, 20, 989, 1020};
    // One point less, and the box is kept, with the page's origin taken off.
    EXPECT_EQ(messbereich::_bereichAus(a, seitenBox)->box, PdfRechteck({0, 0, 979, 1000}));
    // Without page box nothing is taken off and nothing counts as whole.
    EXPECT_EQ(messbereich::_bereichAus(a, std::nullopt)->box, PdfRechteck({10, 20, 989, 1020}));
    a.bbox.reset();
    // An entry without its own box applies to the whole page.
    EXPECT_FALSE(messbereich::_bereichAus(a, seitenBox)->box);
    a.einheit = "sq m";
    // Without a usable scale there is no area, however good the rest of the entry is.
    EXPECT_FALSE(messbereich::_bereichAus(a, seitenBox));
}

TEST(Messbereich, ViewportSchreiben) {
    using namespace messbereich;
    // At most three decimals, without trailing zeros and without an exponent: 0.0004 rounds to 0,
    // and 1234567.5 is written in full.
    const std::pair<double, const char*> zahlen[] = {
        {12.5, "12.5"}, {100.0, "100"}, {0.0004, "0"}, {842.25, "842.25"}, {-3.14159, "-3.142"}, {1234567.5, "1234567.5"}};
    {
        // The decimal sign of the interface never reaches the file.
        const SpracheGuard guard("de");
        for (const auto& [wert, text] : zahlen)
            EXPECT_EQ(_zahl(wert), text) << wert;
        // The factor gets ten decimals where coordinates get three; with three, 0.0352778 would
        // become 0.035 and the scale would read back as about 1:99.2.
        EXPECT_EQ(_c(0.35277777777777775 * 100 / 1000), "0.0352777778");
        EXPECT_EQ(_c(2.0), "2");
    }

    // Without a box of its own the area is written with the page's box. Only /X carries the factor
    // from points to metres; /D and /A work on values already in metres and so have 1.
    EXPECT_EQ(_viewport({.massstab = 100}, {0, 0, 595, 842}),
              "<< /Type /Viewport /BBox [0 0 595 842] /Measure << /Type /Measure /Subtype /RL /R (1:100) "
              "/X [<< /Type /NumberFormat /U (m) /C 0.0352777778 /D 100 >>] "
              "/D [<< /Type /NumberFormat /U (m) /C 1 /D 100 >>] "
              "/A [<< /Type /NumberFormat /U (sq m) /C 1 /D 100 >>] >> >>");
    // The page's origin (100, 200) is added to the stored box, the reverse of what reading does:
    // 10 becomes 110 in x and 210 in y. Brackets and the backslash in the name need a backslash,
    // as they would otherwise end or alter the PDF string.
    const QString benannt =
        _viewport({.massstab = 12.5, .box = PdfRechteck{10, 10, 50, 50}, .name = "Plan (a)\\b"}, {100, 200, 700, 1000});
    EXPECT_TRUE(benannt.startsWith("<< /Type /Viewport /BBox [110 210 150 250] /Name (Plan \\(a\\)\\\\b) "
                                   "/Measure << /Type /Measure /Subtype /RL /R (1:12.5) "))
        << benannt.toStdString();
    // A name beyond printable ASCII is written as UTF-16 in hexadecimal.
    EXPECT_TRUE(_viewport({.massstab = 100, .name = "Grundriß"}, {0, 0, 1, 1})
                    .contains("/Name <FEFF004700720075006E00640072006900DF> /Measure"));

    EXPECT_EQ(_rohBox("<< /Type /Page /MediaBox [0 0 595 842] >>"), PdfRechteck({0, 0, 595, 842}));
    // The crop box goes before the media box, and runs of spaces or a line break between the
    // numbers do no harm.
    EXPECT_EQ(_rohBox("<< /MediaBox [0 0 595 842] /CropBox [ 10  20\n300 400 ] >>"), PdfRechteck({10, 20, 300, 400}));
    // Swapped corners are put in order here too.
    EXPECT_EQ(_rohBox("<< /MediaBox [600 800 0 0] >>"), PdfRechteck({0, 0, 600, 800}));
    // A word where a number should be counts as 0, but four entries must be there, as the last
    // check of this group shows.
    EXPECT_EQ(_rohBox("<< /MediaBox [0 0 x 842] >>"), PdfRechteck({0, 0, 0, 842}));
    // Inherited or indirect boxes are not in the dictionary's text.
    EXPECT_EQ(_rohBox("<< /Type /Page /Parent 2 0 R >>"), PdfRechteck({0, 0, 612, 792}));
    // A reference in place of the list cannot be followed from the text alone, so the fallback of
    // 612 × 792 pt is used.
    EXPECT_EQ(_rohBox("<< /MediaBox 7 0 R >>"), PdfRechteck({0, 0, 612, 792}));
    EXPECT_EQ(_rohBox("<< /MediaBox [0 0 595] >>"), PdfRechteck({0, 0, 612, 792}));

    const QString seite = "<< /Type /Page /MediaBox [100 200 700 1000]\n>>";
    // With no areas the page's text comes back unchanged, including the line break before its end.
    EXPECT_EQ(_vpAnhaengen(seite, {}, _rohBox(seite)), seite);
    // The entries go in before the closing brackets of the page. The first area has no box and
    // takes the page's; the second is moved by the page's origin to 100 200 110 210.
    const QString mitVp = _vpAnhaengen(seite, {{.massstab = 50}, {.massstab = 20, .box = PdfRechteck{0, 0, 10, 10}}},
                                       _rohBox(seite));
    EXPECT_TRUE(mitVp.startsWith("<< /Type /Page /MediaBox [100 200 700 1000] /VP [<< /Type /Viewport /BBox "
                                 "[100 200 700 1000] /Measure"))
        << mitVp.toStdString();
    EXPECT_TRUE(mitVp.contains(">> >> << /Type /Viewport /BBox [100 200 110 210] /Measure"));
    EXPECT_TRUE(mitVp.endsWith(">> >>] >>"));
}

TEST(MessungUmwandeln, AngeboteJeArt) {
    using messung_umwandeln::messUmwandlungen;
    struct Fall {
        AnmerkungsArt art;
        int punkte;
        QStringList angebot;
    };
    // The order of the names is part of the expectation, because the lists are compared entry by
    // entry. Angle, count and ellipse have points here and still offer nothing.
    const Fall faelle[] = {
        {AnmerkungsArt::linie, 2, {"strecke"}},
        {AnmerkungsArt::pfeil, 2, {"strecke"}},
        {AnmerkungsArt::freihand, 2, {"linienzug"}},
        {AnmerkungsArt::freihand, 1, {}},
        {AnmerkungsArt::rechteck, 2, {"flaeche", "umfang"}},
        {AnmerkungsArt::vieleck, 3, {"flaeche", "umfang"}},
        {AnmerkungsArt::wolke, 2, {"flaeche", "umfang"}},
        {AnmerkungsArt::messung, 2, {"ohne"}},
        {AnmerkungsArt::flaeche, 3, {"umfang", "ohne"}},
        {AnmerkungsArt::umfang, 3, {"flaeche", "ohne"}},
        {AnmerkungsArt::polylinie, 3, {"ohne"}},
        {AnmerkungsArt::winkel, 3, {}},
        {AnmerkungsArt::zaehlen, 3, {}},
        {AnmerkungsArt::ellipse, 2, {}},
        // A distance needs its two ends; nothing is offered without points.
        {AnmerkungsArt::linie, 1, {}},
        {AnmerkungsArt::pfeil, 0, {}},
        {AnmerkungsArt::rechteck, 0, {}},
        {AnmerkungsArt::wolke, 0, {}},
        {AnmerkungsArt::vieleck, 0, {}},
        {AnmerkungsArt::flaeche, 0, {}},
        {AnmerkungsArt::messung, 0, {}},
    };
    for (const Fall& f : faelle) {
        QList<PdfPunkt> punkte;
        // The points lie on a parabola, so they are all different and no three are in line.
        for (int i = 0; i < f.punkte; ++i)
            punkte << PdfPunkt{double(i * 10), double(i * i)};
        EXPECT_EQ(messUmwandlungen(*mit(f.art, punkte)), f.angebot) << f.art.name().toStdString();
    }
}

TEST(MessungUmwandeln, RechteckZurFlaecheUndZurueck) {
    using messung_umwandeln::messungUmwandeln;
    const AnmerkungPtr rechteck = Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                                                  .autor = "Ada",
                                                  .status = KommentarStatus::angenommen,
                                                  .punkte = {{100, 0}, {0, 50}},
                                                  .gefuellt = true,
                                                  .deckkraft = 0.5,
                                                  .drehung = 1,
                                                  .farbe = 0xFF00FF00,
                                                  .breite = 3,
                                                  .text = "Raum"});
    const AnmerkungPtr flaeche = messungUmwandeln(*rechteck, "flaeche", 250);
    ASSERT_NE(flaeche, nullptr);
    EXPECT_EQ(flaeche->art, AnmerkungsArt::flaeche);
    // Two opposite corners become four, clockwise from the upper left: the given (100, 0) and (0,
    // 50) end up third and first.
    EXPECT_EQ(flaeche->punkte, QList<PdfPunkt>({{0, 50}, {100, 50}, {100, 0}, {0, 0}}));
    EXPECT_EQ(flaeche->text, "");
    // A rectangle is no measurement, so the scale comes from the argument. Text, fill and turn are
    // dropped, while author, status, opacity and colour are carried over.
    EXPECT_EQ(flaeche->massstab, 250);
    EXPECT_FALSE(flaeche->gefuellt);
    EXPECT_EQ(flaeche->drehung, 0);
    EXPECT_EQ(flaeche->autor, "Ada");
    EXPECT_EQ(flaeche->status, KommentarStatus::angenommen);
    EXPECT_EQ(flaeche->deckkraft, 0.5);
    EXPECT_EQ(flaeche->farbe, 0xFF00FF00u);

    // A measurement keeps its own scale.
    const AnmerkungPtr umfang = messungUmwandeln(*flaeche, "umfang", 7);
    // The 7 passed in is disregarded, since the area already has 250. Otherwise turning one
    // measurement into another would change the meaning of the drawing.
    EXPECT_EQ(umfang->massstab, 250);
    const AnmerkungPtr vieleck = messungUmwandeln(*flaeche, "ohne", 7);
    EXPECT_EQ(vieleck->art, AnmerkungsArt::vieleck);
    EXPECT_EQ(vieleck->punkte, flaeche->punkte);
    EXPECT_EQ(vieleck->massstab, 250);
    // A conversion that is not offered for the kind and a name that does not exist both give null,
    // so callers have to check the result.
    EXPECT_EQ(messungUmwandeln(*flaeche, "strecke", 7), nullptr);
    EXPECT_EQ(messungUmwandeln(*rechteck, "quatsch", 7), nullptr);

    // A polygon keeps its fill and its text.
    const AnmerkungPtr gefuellt = Anmerkung::neu(
        {.art = AnmerkungsArt::vieleck, .punkte = quadrat, .gefuellt = true, .farbe = 1, .breite = 1, .text = "x"});
    EXPECT_EQ(messungUmwandeln(*gefuellt, "flaeche", 100)->punkte, quadrat);
    const AnmerkungPtr wieder = messungUmwandeln(*messungUmwandeln(*gefuellt, "umfang", 100), "ohne", 100);
    // After going through a measurement and back the polygon is no longer filled.
    EXPECT_FALSE(wieder->gefuellt);

    const AnmerkungPtr linie = mit(AnmerkungsArt::pfeil, {{0, 0}, {5, 5}, {10, 0}});
    const AnmerkungPtr strecke = messungUmwandeln(*linie, "strecke", 75);
    EXPECT_EQ(strecke->art, AnmerkungsArt::messung);
    // A distance takes the first and the last point; the one between them is dropped.
    EXPECT_EQ(strecke->punkte, QList<PdfPunkt>({{0, 0}, {10, 0}}));
    EXPECT_EQ(strecke->massstab, 75);
    // The way back leads to a plain line, although the distance was made from an arrow.
    EXPECT_EQ(messungUmwandeln(*strecke, "ohne", 1)->art, AnmerkungsArt::linie);
}

TEST(MessungUmwandeln, StrichWirdAusgeduennt) {
    using messung_umwandeln::_vereinfacht;
    // The distance is taken from the last point kept: (1, 0) is 1 pt away and goes, (2, 0) is 2 pt
    // away and stays, and from there (2.5, 0) and (3, 0) are again too near.
    EXPECT_EQ(_vereinfacht({{0, 0}, {1, 0}, {2, 0}, {2.5, 0}, {3, 0}, {3.5, 0.2}}),
              QList<PdfPunkt>({{0, 0}, {2, 0}, {3.5, 0.2}}));
    // About 1.41 pt is already far enough for a point to stay.
    EXPECT_EQ(_vereinfacht({{0, 0}, {1, 1}, {5, 5}}), QList<PdfPunkt>({{0, 0}, {1, 1}, {5, 5}}));
    const AnmerkungPtr strich = mit(AnmerkungsArt::freihand, {{0, 0}, {0.5, 0}, {1, 0}});
    const AnmerkungPtr zug = messung_umwandeln::messungUmwandeln(*strich, "linienzug", 100);
    EXPECT_EQ(zug->art, AnmerkungsArt::polylinie);
    // The last point is only 1 pt from the first and stays nevertheless, so the stroke keeps its
    // end.
    EXPECT_EQ(zug->punkte, QList<PdfPunkt>({{0, 0}, {1, 0}}));
    EXPECT_EQ(messung_umwandeln::messungUmwandeln(*zug, "ohne", 1)->art, AnmerkungsArt::freihand);
}

TEST(MessungUmwandeln, OhnePunkteGibtNichtsUndStuerztNie) {
    // Such annotations come from stored JSON and the clipboard.
    for (const AnmerkungsArt art : AnmerkungsArt::alle()) {
        SCOPED_TRACE(art.name().toStdString());
        const AnmerkungPtr leer = mit(art, {});
        for (const char* name : {"strecke", "linienzug", "flaeche", "umfang", "ohne"})
            EXPECT_EQ(messung_umwandeln::messungUmwandeln(*leer, name, 100), nullptr) << name;
        // Without points these values are exactly 0. The label and the outline below are only
        // called to show that they return; their results are not compared.
        EXPECT_EQ(leer->papierLaengeMm(), 0);
        EXPECT_EQ(leer->flaecheQm(), 0);
        EXPECT_EQ(leer->umfangMeter(), 0);
        (void)leer->messText();
        (void)leer->umriss();
    }
    EXPECT_TRUE(messung_umwandeln::_vereinfacht({}).isEmpty());
}
