// The bookmark tools on plain values.

#include "data/dokument/lesezeichen_werkzeuge.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace lw = velmor::lesezeichen_werkzeuge;

TEST(LesezeichenWerkzeuge, SeitenNachLesezeichen) {
    // Each bookmark's section runs to the next higher bookmarked page: 5 to 7, 0 to 4, 8 to 9. The
    // sections are then laid out in bookmark order.
    EXPECT_EQ(lw::seitenNachLesezeichen({5, 0, 8}, 10), (QList<int>{5, 6, 7, 0, 1, 2, 3, 4, 8, 9}));
    // Pages before the first bookmark lead; a repeated bookmark counts once.
    EXPECT_EQ(lw::seitenNachLesezeichen({4, 2, 4}, 6), (QList<int>{0, 1, 4, 5, 2, 3}));
    // Pages outside 0 to 2 are ignored, which leaves the natural order.
    EXPECT_EQ(lw::seitenNachLesezeichen({7, -1}, 3), (QList<int>{0, 1, 2}));
    EXPECT_EQ(lw::seitenNachLesezeichen({}, 0), QList<int>{});
}

// 50 entries on A4: 40 lines on the first sheet, 10 on the second; deep
// levels indent like level 6; only level 0 is bold.
TEST(LesezeichenWerkzeuge, VerzeichnisAufA4UndLetter) {
    QList<LesezeichenZeile> l;
    // Entry 1 gets level 9 to reach the indent limit; the others alternate between 0 and 1. The
    // line break and spaces in the title must shrink to one space.
    for (int i = 0; i < 50; ++i)
        l << LesezeichenZeile{i == 1 ? 9 : i % 2, i + 1, QStringLiteral("Titel\n  %1 ").arg(i)};
    const VerzeichnisSatz a4 = lw::verzeichnisSetzen(l, 841.89);
    EXPECT_EQ(a4.blaetter, 2);
    EXPECT_EQ(std::count_if(a4.zeilen.cbegin(), a4.zeilen.cend(), [](const auto& z) { return z.blatt == 0; }), 40);
    EXPECT_EQ(a4.zeilen[40], (VerzeichnisZeile{1, true, 41, "Titel 40", 56, 56}));
    // Six steps of 14 from the left edge at 56 give 140, although the entry's level is 9.
    EXPECT_EQ(a4.zeilen[1].x, 140);
    EXPECT_FALSE(a4.zeilen[1].fett);
    // The first sheet starts its lines at 95.6, further sheets at 56, so the first holds fewer.
    EXPECT_DOUBLE_EQ(a4.zeilen[0].y, 95.6);
    EXPECT_DOUBLE_EQ(a4.zeilenAbstand, 17.05);
    // Letter: 37 on the first sheet, 39 on each further one.
    QList<LesezeichenZeile> viele(37 + 39 + 1, LesezeichenZeile{0, 1, "x"});
    const VerzeichnisSatz letter = lw::verzeichnisSetzen(viele, 792);
    EXPECT_EQ(letter.blaetter, 3);
    EXPECT_EQ(letter.zeilen[36].blatt, 0);
    EXPECT_EQ(letter.zeilen[37].blatt, 1);
    // The first two sheets take 37 + 39 = 76 lines, indices 0 to 75, so index 76 opens the third.
    EXPECT_EQ(letter.zeilen[76].blatt, 2);
    // An empty list still gives one sheet.
    EXPECT_EQ(lw::verzeichnisSetzen({}, 841.89).blaetter, 1);
}

TEST(LesezeichenWerkzeuge, HtmlMitEscapesUndEbenen) {
    // Text that already looks escaped is escaped again, so it shows literally; the single quote
    // stays.
    EXPECT_EQ(lw::_html("A & B <\"x\"> '&amp;'"), "A &amp; B &lt;&quot;x&quot;&gt; '&amp;amp;'");
    const QString html = lw::lesezeichenAlsHtml(
        {{0, 3, "A & B"}, {2, std::nullopt, "Ohne Seite"}, {0, 12, "Ende"}}, "Mein Plan ü.pdf", "T<1>");
    const QStringList z = html.split('\n');
    EXPECT_TRUE(html.endsWith("</html>\n"));
    EXPECT_EQ(z[4], "<title>T&lt;1&gt;</title>");
    const qsizetype erste = z.indexOf("<ul>");
    ASSERT_GT(erste, 0);
    // The file name is percent-encoded as UTF-8 in the link: a space becomes %20, ü becomes
    // %C3%BC.
    EXPECT_EQ(z[erste + 1], "<li><a href=\"Mein%20Plan%20%C3%BC.pdf#page=3\">A &amp; B</a><span class=\"s\">3</span></li>");
    // A jump from level 0 to 2 opens two lists, and the way back closes both. An entry without a
    // page gets no link.
    EXPECT_EQ(z.mid(erste + 2, 3), (QStringList{"<ul>", "<ul>", "<li>Ohne Seite</li>"}));
    EXPECT_EQ(z.mid(erste + 5, 3), (QStringList{"</ul>", "</ul>", "<li><a href=\"Mein%20Plan%20%C3%BC.pdf#page=12\">Ende</a><span class=\"s\">12</span></li>"}));
    EXPECT_EQ(z.mid(erste + 8, 3), (QStringList{"</ul>", "</body>", "</html>"}));
}

TEST(LesezeichenWerkzeuge, DuplikateUndTitel) {
    // Level, page and title must all match, the title without regard to case and outer spaces.
    // Entry 2 differs in level, entry 3 in page; two missing pages count as equal. The first of a
    // group is not reported.
    EXPECT_EQ(lw::lesezeichenDuplikate({{0, 1, "Kapitel"}, {0, 1, " kapitel "}, {1, 1, "Kapitel"}, {0, 2, "Kapitel"},
                                        {0, std::nullopt, "X"}, {0, std::nullopt, "x"}}),
              (QList<int>{1, 5}));
    struct Fall {
        QString titel;
        TitelAenderung a;
        QString erwartet;
    };
    // The search text is literal, so the dot does not match the X, and it ignores case unless
    // grossKlein is set. Upper case applies after replacing: "kap. a" becomes "KAPITEL A". A
    // change that would leave nothing keeps the old title.
    const QList<Fall> faelle = {
        {"Kap. 1", {.suchen = "Kap.", .ersetzen = "Kapitel"}, "Kapitel 1"},
        {"KapX 1", {.suchen = "Kap.", .ersetzen = "Kapitel"}, "KapX 1"},
        {"kap. a", {.davor = "1. ", .suchen = "Kap.", .ersetzen = "Kapitel", .schreibweise = "gross"}, "1. KAPITEL A"},
        {"kap. a",
         {.davor = "1. ", .suchen = "Kap.", .ersetzen = "Kapitel", .grossKlein = true, .schreibweise = "gross"},
         "1. KAP. A"},
        {"Titel", {}, "Titel"},
        {"Weg", {.suchen = "Weg"}, "Weg"},
        {"a", {.danach = "  "}, "a  "},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(lw::titelAendern(f.titel, f.a), f.erwartet) << f.titel.toStdString();
}

TEST(LesezeichenWerkzeuge, AusText) {
    const QString text = QStringLiteral("    Einleitung\t3\r\n"
                                        "  Kapitel 1 ..... 12\n"
                                        "\n"
                                        "Kapitel 12\n"
                                        "\t\t\tAnhang\n"
                                        "Register 900\n");
    // Two spaces or one tab make a level, smoothed as in the model: "Einleitung" falls from 2 to
    // 0, "Anhang" from 3 to 1. A number at the end is the page, so "Kapitel 12" keeps only
    // "Kapitel". "Anhang" has none and takes 12 from the line before; 900 is cut to the last page,
    // 20.
    EXPECT_EQ(lw::lesezeichenAusText(text, 20),
              (QList<LesezeichenZeile>{{0, 3, "Einleitung"},
                                       {1, 12, "Kapitel 1"},
                                       {0, 12, "Kapitel"},
                                       {1, 12, "Anhang"},
                                       {0, 20, "Register"}}));
    // With no earlier line to take a page from, the entry gets page 1, even for a page count of 0.
    EXPECT_EQ(lw::lesezeichenAusText("Vorwort", 0), (QList<LesezeichenZeile>{{0, 1, "Vorwort"}}));
}
