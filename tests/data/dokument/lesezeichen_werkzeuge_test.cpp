// The bookmark tools: page order by bookmarks, the table-of-contents layout,
// the HTML page, duplicates, title changes and bookmarks from a text file.
#include "data/dokument/lesezeichen_werkzeuge.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace lw = velmor::lesezeichen_werkzeuge;

TEST(LesezeichenWerkzeuge, SeitenNachLesezeichen) {
    struct Fall {
        QList<int> indizes;
        int seiten;
        QList<int> erwartet;
    };
    const QList<Fall> faelle = {
        {{5, 0, 8}, 10, {5, 6, 7, 0, 1, 2, 3, 4, 8, 9}},
        // Pages before the first bookmark stay in front; a repeat counts once.
        {{6, 3, 6}, 8, {0, 1, 2, 6, 7, 3, 4, 5}},
        // Only indices outside the document: the present order.
        {{-1, 12}, 4, {0, 1, 2, 3}},
        {{}, 0, {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(lw::seitenNachLesezeichen(f.indizes, f.seiten), f.erwartet);
}

TEST(LesezeichenWerkzeuge, VerzeichnisAufA4UndLetter) {
    QList<LesezeichenZeile> zeilen;
    for (int i = 0; i < 90; ++i)
        zeilen.append({i % 3 == 0 ? 0 : 9, i + 1, QStringLiteral("Titel\n  %1 ").arg(i)});
    const VerzeichnisSatz a4 = lw::verzeichnisSetzen(zeilen, 841.89);
    ASSERT_EQ(a4.zeilen.size(), 90);
    EXPECT_EQ(a4.blaetter, 3);
    EXPECT_EQ(a4.zeilen[39].blatt, 0);
    EXPECT_EQ(a4.zeilen[40].blatt, 1);
    EXPECT_DOUBLE_EQ(a4.zeilen[40].y, 56);
    EXPECT_EQ(a4.zeilen[81].blatt, 1);
    EXPECT_EQ(a4.zeilen[82].blatt, 2);
    EXPECT_DOUBLE_EQ(a4.zeilen[0].y, 95.6);
    EXPECT_TRUE(a4.zeilen[0].fett);
    EXPECT_FALSE(a4.zeilen[1].fett);
    EXPECT_DOUBLE_EQ(a4.zeilen[1].x, 140);  // level 9 is indented like 6
    EXPECT_EQ(a4.zeilen[2].titel, QStringLiteral("Titel 2"));
    EXPECT_EQ(a4.zeilen[2].seite, 3);
    const VerzeichnisSatz letter = lw::verzeichnisSetzen(zeilen.mid(0, 38), 792);
    EXPECT_EQ(letter.blaetter, 2);
    EXPECT_EQ(letter.zeilen[36].blatt, 0);
    EXPECT_EQ(letter.zeilen[37].blatt, 1);
    EXPECT_EQ(lw::verzeichnisSetzen({}, 792).blaetter, 1);
}

TEST(LesezeichenWerkzeuge, HtmlMitEscapingUndListen) {
    EXPECT_EQ(lw::_html(QStringLiteral("A & B <i> \"x\" 'y' &amp;")),
              QStringLiteral("A &amp; B &lt;i&gt; &quot;x&quot; 'y' &amp;amp;"));
    const QString h = lw::lesezeichenAlsHtml({{0, 1, QStringLiteral("A & B")},
                                              {2, std::nullopt, QStringLiteral("Tief")},
                                              {0, 12, QStringLiteral("Ende")}},
                                             QStringLiteral("Bericht ä&1.pdf"), QStringLiteral("Bericht <1>"));
    EXPECT_TRUE(h.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                                            "<title>Bericht &lt;1&gt;</title>\n")));
    EXPECT_TRUE(h.contains(QStringLiteral(
        "<body>\n<h1>Bericht &lt;1&gt;</h1>\n<ul>\n<li><a href=\"Bericht%20%C3%A4&amp;1.pdf#page=1\">A &amp; B</a>"
        "<span class=\"s\">1</span></li>\n<ul>\n<ul>\n<li>Tief</li>\n</ul>\n</ul>\n<li><a href=")));
    EXPECT_TRUE(h.endsWith(QStringLiteral("<span class=\"s\">12</span></li>\n</ul>\n</body>\n</html>\n")));
}

TEST(LesezeichenWerkzeuge, Duplikate) {
    EXPECT_EQ(lw::lesezeichenDuplikate({{0, 1, QStringLiteral("Einleitung")},
                                        {0, 1, QStringLiteral("  einLEITUNG ")},
                                        {1, 1, QStringLiteral("Einleitung")},
                                        {0, 2, QStringLiteral("Einleitung")},
                                        {0, std::nullopt, QStringLiteral("Ohne")},
                                        {0, std::nullopt, QStringLiteral("ohne")}}),
              (QList<int>{1, 5}));
}

TEST(LesezeichenWerkzeuge, TitelAendern) {
    struct Fall {
        QString titel;
        TitelAenderung a;
        QString erwartet;
    };
    const QList<Fall> faelle = {
        {QStringLiteral("kap. a"), {.davor = QStringLiteral("1. "), .suchen = QStringLiteral("Kap."),
                                    .ersetzen = QStringLiteral("Kapitel"), .schreibweise = QStringLiteral("gross")},
         QStringLiteral("1. KAPITEL A")},
        {QStringLiteral("kap. a"), {.davor = QStringLiteral("1. "), .suchen = QStringLiteral("Kap."),
                                    .ersetzen = QStringLiteral("Kapitel"), .grossKlein = true,
                                    .schreibweise = QStringLiteral("gross")},
         QStringLiteral("1. KAP. A")},
        // "." is taken literally, not as any character.
        {QStringLiteral("KapXa"), {.suchen = QStringLiteral("Kap."), .ersetzen = QStringLiteral("-")},
         QStringLiteral("KapXa")},
        {QStringLiteral("Titel"), {}, QStringLiteral("Titel")},
        // A change that leaves nothing keeps the old title.
        {QStringLiteral("Weg"), {.suchen = QStringLiteral("weg")}, QStringLiteral("Weg")},
        {QStringLiteral("x"), {.danach = QStringLiteral(" ")}, QStringLiteral("x ")},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(lw::titelAendern(f.titel, f.a), f.erwartet) << f.titel.toStdString();
}

TEST(LesezeichenWerkzeuge, AusText) {
    const QString text = QStringLiteral(
        "    Einleitung\t3\r\n"
        "  Kapitel 1 ..... 12\n"
        "\n"
        "Kapitel 12\n"
        "\t\t\tAnhang\n"
        "Register … 900\n"
        "   \n"
        "7\n");
    const QList<LesezeichenZeile> z = lw::lesezeichenAusText(text, 20);
    const QList<LesezeichenZeile> erwartet = {
        {0, 3, QStringLiteral("Einleitung")},
        {1, 12, QStringLiteral("Kapitel 1")},
        {0, 12, QStringLiteral("Kapitel")},
        {1, 12, QStringLiteral("Anhang")},
        {0, 20, QStringLiteral("Register")},
        {0, 20, QStringLiteral("7")},
    };
    EXPECT_EQ(z, erwartet);
    EXPECT_TRUE(lw::lesezeichenAusText(QStringLiteral(" \n\t\n"), 5).isEmpty());
    EXPECT_EQ(lw::lesezeichenAusText(QStringLiteral("A 9"), 0), (QList<LesezeichenZeile>{{0, 1, QStringLiteral("A")}}));
}
