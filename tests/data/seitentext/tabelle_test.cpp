#include "data/seitentext/tabelle.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

TabellenVorlage vorlage(QList<QStringList> zellen, bool kopf = true) {
    TabellenVorlage v;
    v.zellen = std::move(zellen);
    v.kopfzeile = kopf;
    return v;
}

}  // namespace

TEST(Tabelle, RasterKopfUndZellenTexteImBereich) {
    const QList<SeitenTextPtr> t =
        tabelle::tabelleAlsSeitenTexte({0, 0, 300, 40}, vorlage({{"Name", "", "Ort"}, {"  ", "Wert", "x"}}));
    ASSERT_EQ(t.size(), 1 + 4) << "the grid, then the four non-blank cells";
    const SeitenText& raster = *t[0];
    EXPECT_TRUE(raster.text.isEmpty());
    const QList<QPair<PdfPunkt, PdfPunkt>> linien = {
        {{0, 40}, {300, 40}}, {{0, 20}, {300, 20}}, {{0, 0}, {300, 0}},
        {{0, 40}, {0, 0}},    {{100, 40}, {100, 0}}, {{200, 40}, {200, 0}}, {{300, 40}, {300, 0}},
    };
    EXPECT_EQ(raster.linien, linien);
    ASSERT_EQ(raster.flaechen.size(), 1);
    EXPECT_EQ(raster.flaechen[0].first, (PdfRechteck{0, 20, 300, 40}));
    EXPECT_EQ(raster.flaechen[0].second, 0xFFE0E0E0u);
    EXPECT_EQ(raster.linienBreite, 0.75);

    // The size is 0.7 × 20 = 14, capped at 9; cells sit 2.5 pt inside.
    EXPECT_EQ(t[1]->position, (PdfPunkt{2.5, 37.5}));
    EXPECT_EQ(t[1]->text, "Name");
    EXPECT_EQ(t[1]->groesse, 9.0);
    EXPECT_EQ(t[1]->schrift, "Helvetica-Bold");
    EXPECT_EQ(t[2]->position, (PdfPunkt{202.5, 37.5}));
    EXPECT_EQ(t[3]->position, (PdfPunkt{102.5, 17.5})) << "a cell of spaces gives nothing";
    EXPECT_EQ(t[3]->schrift, "Helvetica");
}

TEST(Tabelle, OhneKopfzeileKeineFlaecheUndKleineZeilen) {
    // Two rows in 20 pt: row height 10 gives size 7.
    const QList<SeitenTextPtr> t = tabelle::tabelleAlsSeitenTexte({10, 10, 110, 30}, vorlage({{"a"}, {"b"}}, false));
    ASSERT_EQ(t.size(), 3);
    EXPECT_TRUE(t[0]->flaechen.isEmpty());
    EXPECT_EQ(t[1]->groesse, 7.0);
    EXPECT_EQ(t[1]->schrift, "Helvetica");
    EXPECT_TRUE(tabelle::tabelleAlsSeitenTexte({0, 0, 100, 100}, vorlage({})).isEmpty());
    EXPECT_TRUE(tabelle::tabelleAlsSeitenTexte({0, 0, 100, 100}, vorlage({{}, {"x"}})).isEmpty());
}

TEST(Tabelle, ZeilenumbruchNachZeichenzahl) {
    const struct {
        QString text;
        double breite, groesse;
        QString erwartet;
    } faelle[] = {
        {"aa bb cc", 5, 2, "aa bb\ncc"},               // 5 characters a line
        {"Donaudampfer", 5, 2, "Donaudampfer"},          // a long word stays whole
        {"eins zwei\ndrei", 100, 2, "eins zwei\ndrei"},  // paragraphs keep their lines
        {"ab cd", 0, 9, "ab\ncd"},                      // at least one character a line
        // (100 − 5) / 4.5 = 21 characters at 9 pt.
        {"Einundzwanzig Zeichen x", 95, 9, "Einundzwanzig Zeichen\nx"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(tabelle::_umbrechen(f.text, f.breite, f.groesse), f.erwartet) << f.text.toStdString();
}

TEST(Tabelle, ZellenAusZwischenablage) {
    const struct {
        QString text;
        QList<QStringList> erwartet;
    } faelle[] = {
        {"a;b\nc", {{"a", "b"}, {"c", ""}}},
        {"x\ty;z\r\n\n  \nw", {{"x", "y;z"}, {"w", ""}}},  // tabs win, CR and blank lines go
        {"eins", {{"eins"}}},
        {" a ;b", {{" a ", "b"}}},  // cells keep their white space
        {"", {}},
        {" \n\t\n", {}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(tabelle::zellenAusText(f.text), f.erwartet) << f.text.toStdString();
}

// Asked for at most so many rows and cells, the reading keeps only those:
// the same top-left cells as the whole reading, rows padded to the longest
// row of the whole text as far as the limit allows. A pasted text of a
// line with 100,000 cells and 100,000 further lines stays 40 × 12 instead
// of ten billion empty cells.
TEST(Tabelle, ZellenAusZwischenablageBegrenzt) {
    const QString klein = "a;b;c\nd\ne;f;g;h\ni";
    const QList<QStringList> ganz = tabelle::zellenAusText(klein);
    const QList<QStringList> begrenzt = tabelle::zellenAusText(klein, 2, 3);
    ASSERT_EQ(begrenzt.size(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(begrenzt[r], ganz[r].mid(0, 3)) << r;
    EXPECT_EQ(tabelle::zellenAusText(klein, 10, 10), ganz);
    EXPECT_EQ(tabelle::zellenAusText("a\nb;c;d", 1, 12), (QList<QStringList>{{"a", "", ""}}))
        << "a longer row below the limit still widens the kept rows";

    QString feindlich = QString(100'000, u';') + u'\n';
    feindlich.reserve(feindlich.size() + 200'000);
    for (int i = 0; i < 100'000; ++i)
        feindlich += QStringLiteral("x\n");
    const QList<QStringList> zellen = tabelle::zellenAusText(feindlich, 40, 12);
    ASSERT_EQ(zellen.size(), 40);
    for (const QStringList& z : zellen)
        EXPECT_EQ(z.size(), 12);
    EXPECT_EQ(zellen[1][0], "x");
}
