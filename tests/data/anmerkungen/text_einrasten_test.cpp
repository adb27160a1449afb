// Snapping markup to the text lines under a drag, and the text under areas.
#include "data/anmerkungen/text_einrasten.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::text_einrasten;

namespace {

// Characters of 10 × 10 pt side by side from x, on a row from y to y + 10.
QList<PdfRechteck> reihe(const QString& text, double x, double y, double hoehe = 10) {
    QList<PdfRechteck> boxen;
    for (qsizetype i = 0; i < text.size(); ++i)
        boxen << PdfRechteck{x + 10.0 * i, y, x + 10.0 * i + 10, y + hoehe};
    return boxen;
}

}  // namespace

TEST(TextEinrasten, ZeilenRechteckeNehmenNurZeichenMitMitteImKasten) {
    const QString text = "Hallo Welt";
    const QList<PdfRechteck> boxen = reihe(text, 0, 100);
    // The right half of "Hallo" (centres at 25, 35, 45) and nothing of the
    // space or "W" (centre 65 is outside).
    EXPECT_EQ(zeilenRechtecke(text, boxen, {22, 90, 60, 120}), (QList<PdfRechteck>{{20, 100, 50, 110}}));
    // Touching a box without its centre takes nothing; edges count.
    EXPECT_TRUE(zeilenRechtecke(text, boxen, {0, 90, 4.9, 120}).isEmpty());
    EXPECT_EQ(zeilenRechtecke(text, boxen, {5, 105, 5, 105}), (QList<PdfRechteck>{{0, 100, 10, 110}}));
    // Reversed edges of the drag and of character boxes are normalised; a
    // blank box or one without width never starts or widens a line.
    QList<PdfRechteck> verdreht = boxen;
    verdreht[0] = {10, 110, 0, 100};
    verdreht[5] = {50, 100, 200, 110};  // the space, very wide
    verdreht[6] = {60, 100, 60, 110};   // "W" without width
    EXPECT_EQ(zeilenRechtecke(text, verdreht, {1000, 0, 0, 1000}),
              (QList<PdfRechteck>{{0, 100, 100, 110}}));
    EXPECT_TRUE(zeilenRechtecke({}, {}, {0, 0, 100, 100}).isEmpty());
}

TEST(TextEinrasten, ZeilenZusammenfassenNachSenkrechterUeberlappung) {
    // Two columns on the same row give one line; a superscript overlapping
    // the row by more than half its height joins it; the next row, which
    // overlaps by half the smaller height only, stays a line of its own.
    const QList<PdfRechteck> boxen{
        {0, 100, 10, 110}, {300, 100, 310, 110},  // one row, two columns
        {12, 106, 16, 112},                       // superscript: 4 of 6 pt inside the row
        {0, 95, 10, 105},                         // overlaps the row by 5 of 10 pt
    };
    EXPECT_EQ(zeilenZusammenfassen(boxen), (QList<PdfRechteck>{{0, 100, 310, 112}, {0, 95, 10, 105}}));
}

TEST(TextEinrasten, TextInRechtecken) {
    const QString text = "Alpha x Beta";
    const QList<PdfRechteck> boxen = reihe(text, 0, 0);
    // "x" (centre 65) lies outside both areas: one blank stands for it.
    EXPECT_EQ(textInRechtecken(text, boxen, {{0, 0, 50, 10}, {80, 0, 120, 10}}), "Alpha Beta");
    // Areas count grown by 1 pt.
    EXPECT_EQ(textInRechtecken(text, boxen, {{6, 0, 14, 10}}), "Al");
    EXPECT_EQ(textInRechtecken(text, boxen, {}), "");

    const QString lang120(120, u'a');
    EXPECT_EQ(textInRechtecken(lang120, reihe(lang120, 0, 0), {{0, 0, 2000, 10}}), lang120);
    const QString lang121(121, u'a');
    EXPECT_EQ(textInRechtecken(lang121, reihe(lang121, 0, 0), {{0, 0, 2000, 10}}),
              QString(119, u'a') + QChar(0x2026));
}

TEST(TextEinrasten, MarkierungAmTextEinerEchtenSeite) {
    const QByteArray pdf = test::pdfAusSeiten({{.breite = 300, .hoehe = 200, .inhalt = test::textInhalt("Hallo Welt", 20, 100)},
                                               {.breite = 300, .hoehe = 200}});
    const EngineDokumentInfo info = test::warteAuf(EngineArbeiter::instanz().dokumentOeffnen(pdf));
    const QList<PdfRechteck> zeilen = test::warteAuf(markierungAmText(info.handle, 0, {0, 90, 300, 120}));
    ASSERT_EQ(zeilen.size(), 1);
    EXPECT_NEAR(zeilen[0].links, 20, 2);
    EXPECT_GT(zeilen[0].rechts, 70);
    EXPECT_LE(zeilen[0].unten, 100);
    EXPECT_GE(zeilen[0].oben, 105);
    // A page without text keeps the drawn box (no line rectangles).
    EXPECT_TRUE(test::warteAuf(markierungAmText(info.handle, 1, {0, 0, 300, 200})).isEmpty());
    test::warteAuf(EngineArbeiter::instanz().dokumentSchliessen(info.handle));
}
