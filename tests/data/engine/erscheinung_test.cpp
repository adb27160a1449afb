// The appearances of own annotations as geometry: content-stream text of
// the drawn kinds and the page objects of text, stamps, boxes,
// measurements and images.

#include "data/engine/anmerkungen_schreiben_erscheinung.h"
#include "l10n/sprache.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// Builds an annotation for the tests and replaces a zero colour or width with a visible default.
// The default colour 0xFFFF8000 is why the expected streams read "1 0.5 0": 255/255, 128/255
// rounded to two places, and 0. A case therefore can't ask for width 0 or colour 0 through this
// helper, because both turn into the defaults.
AnmerkungPtr mit(AnmerkungsFelder felder) {
    if (felder.farbe == 0)
        felder.farbe = 0xFFFF8000;
    if (felder.breite == 0)
        felder.breite = 2;
    return Anmerkung::neu(std::move(felder));
}

// Goes through mit(), so a case that names no colour or width is drawn in the default orange, 2
// wide.
QString strom(AnmerkungsFelder felder) { return as::erscheinungsbild(*mit(std::move(felder))); }

// std::get throws if the object holds another kind, so a wrong order of objects fails the test
// instead of being misread. The reference points into the object, so its list must stay alive and
// unchanged while it is used.
const ErscheinungsText& text(const ErscheinungsObjekt& o) { return std::get<ErscheinungsText>(o.inhalt); }
const ErscheinungsPfad& pfad(const ErscheinungsObjekt& o) { return std::get<ErscheinungsPfad>(o.inhalt); }

// Keeps the order of the objects but drops paths and images, so indexes into the result count text
// lines only.
QList<ErscheinungsText> texte(const QList<ErscheinungsObjekt>& objekte) {
    QList<ErscheinungsText> t;
    for (const ErscheinungsObjekt& o : objekte)
        if (const auto* x = std::get_if<ErscheinungsText>(&o.inhalt))
            t << *x;
    return t;
}

}  // namespace

TEST(Erscheinungsbild, ZahlenMitZweiStellenUndRundungWegVonNull) {
    // 0.125 and 0.375 are exact in binary and so are real ties, which go away from zero. A small
    // negative value keeps its sign as "-0". 1e16 + 2 is still exactly representable and must be
    // written out in full, without an exponent.
    const std::pair<double, const char*> faelle[] = {
        {1.5, "1.5"},     {2.0, "2"},       {19.5, "19.5"},   {0.004, "0"},     {-0.001, "-0"},
        {0.125, "0.13"},  {-0.125, "-0.13"}, {0.375, "0.38"}, {2.675, "2.67"},   // 2.675 lies below the tie
        {99.999, "100"},  {1e16 + 2, "10000000000000002"}, {255 / 255.0, "1"}, {128 / 255.0, "0.5"},
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& [wert, soll] : faelle)
        EXPECT_EQ(as::_z(wert), QString::fromLatin1(soll)) << wert;
}

TEST(Erscheinungsbild, DeckkraftWirdZumAlphaByte) {
    // The opacity replaces the alpha byte of the colour instead of scaling it: 0x11 is dropped and
    // 255 * 0.5 gives 0x80.
    EXPECT_EQ(as::_mitDeckkraft(0x11223344, 0.5), 0x80223344u);  // 127.5 goes up
    EXPECT_EQ(as::_mitDeckkraft(0xFF223344, 0), 0x00223344u);
    EXPECT_EQ(as::_mitDeckkraft(0x00223344, 7), 0xFF223344u);  // clamped
}

TEST(Erscheinungsbild, StromProArt) {
    // Opposite corners, which the rectangle cases expect as origin plus size: 10 20 40 20.
    const QList<PdfPunkt> box{{10, 20}, {50, 40}};
    struct Fall {
        const char* name;
        AnmerkungsFelder felder;
        const char* soll;
    };
    const Fall faelle[] = {
        {"Punkt als Strich", {.art = AnmerkungsArt::freihand, .punkte = {{1, 2}}},
         "q 1 0.5 0 RG 2 w 1 J 1 j 1 2 m 1.01 2 l S Q"},
        {"Rechteck gefüllt und durchscheinend",
         {.art = AnmerkungsArt::rechteck, .punkte = box, .gefuellt = true, .deckkraft = 0.4},
         "q /GS gs 1 0.5 0 rg 1 0.5 0 RG 2 w 0 J 0 j 10 20 40 20 re B Q"},
        {"Rechteck deckend", {.art = AnmerkungsArt::rechteck, .punkte = box},
         "q 1 0.5 0 RG 2 w 0 J 0 j 10 20 40 20 re S Q"},
        {"Vieleck aus zwei Punkten bleibt offen", {.art = AnmerkungsArt::vieleck, .punkte = box, .gefuellt = true},
         "q 1 0.5 0 rg 1 0.5 0 RG 2 w 0 J 1 j 10 20 m 50 40 l S Q"},
        {"Vieleck geschlossen",
         {.art = AnmerkungsArt::vieleck, .punkte = {{0, 0}, {10, 0}, {5, 5}}, .gefuellt = true},
         "q 1 0.5 0 rg 1 0.5 0 RG 2 w 0 J 1 j 0 0 m 10 0 l 5 5 l h B Q"},
        {"Vieleck aus einem Punkt", {.art = AnmerkungsArt::vieleck, .punkte = {{0, 0}}}, "q Q"},
        {"Einfügezeichen dünn", {.art = AnmerkungsArt::einfuegen, .punkte = {{100, 100}}, .breite = 1, .groesse = 10},
         "q 1 0.5 0 RG 0.9 w 1 J 1 j 95.5 96.4 m 100 104.05 l 104.5 96.4 l S Q"},
        {"Wolke ohne Fläche", {.art = AnmerkungsArt::wolke, .punkte = {{5, 5}, {5, 5}}},
         "q 1 0.5 0 RG 2 w 1 J 1 j h S Q"},
        {"Markierung hat nur den Rahmen", {.art = AnmerkungsArt::hervorheben, .punkte = box, .deckkraft = 0.3},
         "q Q"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(strom(f.felder), QString::fromLatin1(f.soll)) << f.name;

    // A thick caret uses half its width.
    EXPECT_TRUE(strom({.art = AnmerkungsArt::einfuegen, .punkte = {{0, 0}}, .breite = 4}).contains(" RG 2 w 1 J"));
}

TEST(Erscheinungsbild, EllipseOhneKappeUndFuge) {
    const QString gefuellt = strom({.art = AnmerkungsArt::ellipse, .punkte = {{0, 0}, {20, 10}}, .gefuellt = true});
    // The curve starts at the rightmost point of an ellipse with centre (10, 5) and radii 10 and
    // 5. The control points lie about 0.5523 of a radius along: 5 + 2.76 = 7.76 and 10 + 5.52 =
    // 15.52. The move follows "2 w" directly, which leaves no room for a cap or a join.
    EXPECT_TRUE(gefuellt.startsWith("q 1 0.5 0 rg 1 0.5 0 RG 2 w 20 5 m 20 7.76 15.52 10 10 10 c"));
    EXPECT_TRUE(gefuellt.endsWith(" B Q"));
    EXPECT_EQ(gefuellt.count(" c"), 4);
    EXPECT_FALSE(gefuellt.contains(" J"));
    EXPECT_TRUE(strom({.art = AnmerkungsArt::ellipse, .punkte = {{0, 0}, {20, 10}}}).endsWith(" S Q"));
}

TEST(Erscheinungsbild, SymboleFuellenIhrZwanzigerFeld) {
    for (AnmerkungsArt art : {AnmerkungsArt::notiz, AnmerkungsArt::anhang, AnmerkungsArt::ton}) {
        const QString s = strom({.art = art, .punkte = {{100, 700}}});
        // The point is the top-left corner of a field 20 wide, so here it spans 100 to 120 and 680
        // to 700. The frame is inset by 0.5 on each side.
        EXPECT_TRUE(s.contains("100.5 680.5 19 19 re B")) << art.name().toStdString();
        EXPECT_TRUE(s.endsWith(" Q")) << s.toStdString();
    }
    EXPECT_TRUE(strom({.art = AnmerkungsArt::notiz, .punkte = {{100, 700}}})
                    .endsWith("104 694 m 116 694 l 104 690 m 116 690 l 104 686 m 112 686 l S Q"));
}

TEST(ErscheinungsObjekte, FreitextZeilenUnterDemAnker) {
    const auto a = mit({.art = AnmerkungsArt::text, .punkte = {{100, 500}}, .deckkraft = 0.5,
                        .farbe = 0xFF112233, .text = "a\n\nc", .groesse = 10});
    const QList<ErscheinungsText> zeilen = texte(as::erscheinungsObjekte(*a));
    ASSERT_EQ(zeilen.size(), 3);
    EXPECT_EQ(zeilen[0].position, (PdfPunkt{100, 491}));
    EXPECT_EQ(zeilen[1].position, (PdfPunkt{100, 479}));
    EXPECT_EQ(zeilen[1].text, QString());  // an empty line is still an object
    EXPECT_EQ(zeilen[2].position, (PdfPunkt{100, 467}));
    EXPECT_EQ(zeilen[2].farbe, 0x80112233u);
}

TEST(ErscheinungsObjekte, StempelPasstZeilenEinUndDreht) {
    // 200 × 50: a = 200, b = 50, F = 180.
    const auto einzeilig = mit({.art = AnmerkungsArt::stempel, .punkte = {{0, 0}, {200, 50}}, .text = "OK"});
    QList<ErscheinungsObjekt> o = as::erscheinungsObjekte(*einzeilig);
    ASSERT_EQ(o.size(), 2);
    EXPECT_EQ(pfad(o[0]).breite, 3.0);  // max(1, 0.06 b)
    EXPECT_DOUBLE_EQ(text(o[1]).groesse, 25.0);  // min(0.5 b, 180 / 1.36)
    EXPECT_TRUE(text(o[1]).fett);
    // Stamp text is placed relative to the centre of the stamp, and the matrix checked next moves
    // that origin to (100, 25). The baseline therefore sits 9 below the centre.
    EXPECT_DOUBLE_EQ(text(o[1]).position.y, -0.36 * 25);
    EXPECT_EQ(o[1].drehung, (ErscheinungsMatrix{1, 0, 0, 1, 100, 25}));

    const auto zweizeilig = mit({.art = AnmerkungsArt::stempel, .punkte = {{0, 0}, {200, 50}},
                                 .text = "GENEHMIGT\nam 1. Mai"});
    o = as::erscheinungsObjekte(*zweizeilig);
    ASSERT_EQ(o.size(), 3);
    // Both lines have nine characters, and here the height decides: the title could reach about
    // 29.4 by width but stops at 20, the second line about 38.5 but stops at 9.
    EXPECT_DOUBLE_EQ(text(o[1]).groesse, std::min(20.0, 180 / (0.68 * 9)));
    EXPECT_DOUBLE_EQ(text(o[2]).groesse, std::min(9.0, 180 / (0.52 * 9)));
    EXPECT_FALSE(text(o[2]).fett);

    // A quarter turn lays the stamp out 50 wide and 200 high, turned
    // counter-clockwise about the centre.
    const auto gedreht = mit({.art = AnmerkungsArt::stempel, .punkte = {{0, 0}, {50, 200}}, .drehung = 1,
                              .text = "OK"});
    o = as::erscheinungsObjekte(*gedreht);
    // The text direction (1, 0) maps to (0, 1), so the text runs upwards, and (25, 100) is the
    // centre of the upright box.
    EXPECT_EQ(o[0].drehung, (ErscheinungsMatrix{0, 1, -1, 0, 25, 100}));
    EXPECT_DOUBLE_EQ(text(o[1]).groesse, 25.0);

    // An empty text still has its frame and an empty bold title.
    o = as::erscheinungsObjekte(*mit({.art = AnmerkungsArt::stempel, .punkte = {{0, 0}, {200, 50}}}));
    ASSERT_EQ(o.size(), 2);
    EXPECT_EQ(text(o[1]).text, QString());
    // Only the upper bound is checked, as an empty text has no characters to derive a width limit
    // from.
    EXPECT_LE(text(o[1]).groesse, 25.0);
}

TEST(ErscheinungsObjekte, LegendeZeichnetDenZeigerNurAusserhalb) {
    const auto innen = mit({.art = AnmerkungsArt::legende, .punkte = {{0, 100}, {5, 95}}, .text = "Hallo"});
    const QList<ErscheinungsObjekt> ohne = as::erscheinungsObjekte(*innen);
    // The two points are so close that the pointer is left out; what remains is the box and one
    // line of text.
    ASSERT_EQ(ohne.size(), 2);
    EXPECT_TRUE(pfad(ohne[0]).rechteck.has_value());

    const auto aussen = mit({.art = AnmerkungsArt::legende, .punkte = {{0, 100}, {200, 20}}, .deckkraft = 0.5,
                             .text = "Hallo\nWelt", .groesse = 10});
    const QList<ErscheinungsObjekt> mitZeiger = as::erscheinungsObjekte(*aussen);
    // Pointer, box and two lines of text, in this order; the checks below rely on these positions.
    ASSERT_EQ(mitZeiger.size(), 4);
    EXPECT_FALSE(pfad(mitZeiger[0]).rechteck.has_value());
    EXPECT_EQ(pfad(mitZeiger[1]).fuellung, std::optional<quint32>(0x80FFFFFFu));
    const PdfRechteck box = aussen->kastenRechteck();
    // The text is inset by 4 from the left and top edges. The 21 is the first baseline, 9, plus
    // one line step of 12 at size 10, the same spacing as in free text.
    EXPECT_EQ(text(mitZeiger[3]).position, (PdfPunkt{box.links + 4, box.oben - 4 - 21}));
}

TEST(ErscheinungsObjekte, ZaehlenUndFlaeche) {
    // The label "Anzahl 12" depends on the chosen language, so the test fixes it to German.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    QList<PdfPunkt> punkte;
    for (int i = 0; i < 12; ++i)
        punkte << PdfPunkt{10.0 * i, 0};
    const auto zaehlen = mit({.art = AnmerkungsArt::zaehlen, .punkte = punkte, .breite = 1});
    const QList<ErscheinungsText> t = texte(as::erscheinungsObjekte(*zaehlen));
    ASSERT_EQ(t.size(), 13);  // twelve numbers and the label
    EXPECT_EQ(t[0].text, "1");
    EXPECT_DOUBLE_EQ(t[0].groesse, 7.2);
    EXPECT_EQ(t[11].text, "12");
    // Numbers of two digits are set smaller than those of one digit, 5.7 against 7.2.
    EXPECT_DOUBLE_EQ(t[11].groesse, 6 * 0.95);
    EXPECT_EQ(t[12].text, "Anzahl 12");
    EXPECT_EQ(t[0].farbe, 0xFFFFFFFFu);

    // Two points make no filled area: only the line and the label.
    const auto flaeche = mit({.art = AnmerkungsArt::flaeche, .punkte = {{0, 0}, {100, 0}}});
    const QList<ErscheinungsObjekt> o = as::erscheinungsObjekte(*flaeche);
    ASSERT_EQ(o.size(), 2);
    EXPECT_FALSE(pfad(o[0]).fuellung.has_value());
    EXPECT_EQ(text(o[1]).text, QString());  // written even when empty
    // The choice is global state; dropping it keeps German from carrying over into tests that run
    // later in the same process.
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(ErscheinungsObjekte, BildLiegtMitDerDrehung) {
    const auto aufrecht = mit({.art = AnmerkungsArt::bild, .punkte = {{10, 20}, {110, 70}}});
    const auto& b = std::get<ErscheinungsBild>(as::erscheinungsObjekte(*aufrecht).first().inhalt);
    // The matrix maps the unit square onto the box: 100 wide, 50 high, with its origin at (10,
    // 20).
    EXPECT_EQ(b.matrix, (ErscheinungsMatrix{100, 0, 0, 50, 10, 20}));
    EXPECT_FALSE(b.alpha.has_value());

    const auto gedreht = mit({.art = AnmerkungsArt::bild, .punkte = {{10, 20}, {110, 70}}, .deckkraft = 0.5,
                              .drehung = 1});
    const auto& g = std::get<ErscheinungsBild>(as::erscheinungsObjekte(*gedreht).first().inhalt);
    // Bottom-left of the turned content at the box's bottom-right.
    EXPECT_EQ(g.matrix, (ErscheinungsMatrix{0, 50, -100, 0, 110, 20}));
    // 255 * 0.5 = 127.5 goes up to 128, as for colours. An opaque image carries no alpha value at
    // all.
    EXPECT_EQ(g.alpha, std::optional<int>(128));
}
