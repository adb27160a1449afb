// Page images, page texts, word count and the three ways of splitting a
// document, read back through Qt's image reader and the poppler tools.

#include "data/umwandlung/export.h"
#include "kern/fehler.h"
#include "umwandlung_hilfe.h"

#include "gemeinsam/zukunft_hilfe.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::export_;

namespace {

// Both ends belong to the range: bereich(5, 9) gives five page indices. If von is greater than bis
// the list is empty.
QList<int> bereich(int von, int bis) {
    QList<int> s;
    for (int i = von; i <= bis; ++i)
        s << i;
    return s;
}

// The reader takes the size from the image header, without decoding the pixels. Data it cannot
// read gives an invalid size, which equals none of the expected ones.
QSize bildGroesse(const QByteArray& daten) {
    QBuffer b;
    b.setData(daten);
    b.open(QIODevice::ReadOnly);
    return QImageReader(&b).size();
}

}  // namespace

TEST(Teile, NachBereichenUndNachSeiten) {
    // The expected messages are German texts, so this object has to exist before the first call
    // and live to the end of the test.
    test::AufDeutsch deutsch;
    // Typed page numbers count from 1, the resulting indices from 0. Comma and semicolon both
    // separate parts, and blanks around numbers and hyphens are ignored.
    EXPECT_EQ(teileNachBereichen("1-3; 5 ,7 - 8", 10), (QList<QList<int>>{{0, 1, 2}, {4}, {6, 7}}));
    // A page named twice gives two parts; duplicates are not merged.
    EXPECT_EQ(teileNachBereichen("2,2", 3), (QList<QList<int>>{{1}, {1}}));
    // A reversed range and a number too large for int are both reported as outside the document,
    // with the typed text in the message. A piece that is not a number or a pair of numbers is an
    // invalid range instead. One bad piece rejects the whole input, as "1-2, -3" shows, and the
    // message names just that piece.
    const QList<QPair<QString, QString>> fehler{
        {"3-1", "Seiten außerhalb 1 bis 10: 3-1"},
        {"2-x", "Ungültiger Bereich: 2-x"},
        {" , ; ", "Keine Seiten angegeben"},
        {"0", "Seiten außerhalb 1 bis 10: 0"},
        {"4-11", "Seiten außerhalb 1 bis 10: 4-11"},
        {"99999999999999999999999", "Seiten außerhalb 1 bis 10: 99999999999999999999999"},
        {"1-2, -3", "Ungültiger Bereich: -3"},
    };
    for (const auto& [text, meldung] : fehler) {
        try {
            // Reaching the next line means nothing was thrown, which counts as a failure.
            teileNachBereichen(text, 10);
            ADD_FAILURE() << "kein Fehler für " << text.toStdString();
        } catch (const FormatFehler& e) {
            EXPECT_EQ(e.meldung(), meldung) << text.toStdString();
        }
    }

    // Seven pages in threes leave a last part of one page.
    EXPECT_EQ(teileNachSeiten(7, 3), (QList<QList<int>>{{0, 1, 2}, {3, 4, 5}, {6}}));
    // A part size of 0 is treated as 1, so it neither divides by zero nor loops forever.
    EXPECT_EQ(teileNachSeiten(3, 0), (QList<QList<int>>{{0}, {1}, {2}}));
    // An even division must not add an empty part at the end.
    EXPECT_EQ(teileNachSeiten(6, 3), (QList<QList<int>>{{0, 1, 2}, {3, 4, 5}}));
    EXPECT_TRUE(teileNachSeiten(0, 3).isEmpty());
    // With the largest int as part size, rounding up by pages + size - 1 would overflow. The
    // result has to be one part with both pages.
    EXPECT_EQ(teileNachSeiten(2, std::numeric_limits<int>::max()), (QList<QList<int>>{{0, 1}}));
}

TEST(Teile, NachLesezeichenDerObersteEbene) {
    test::AufDeutsch deutsch;
    QList<LesezeichenZiel> seiten;
    // The list holds one target per page, numbered from 1. The position in this list is the
    // zero-based index that the parts use.
    for (int i = 1; i <= 10; ++i)
        seiten << LesezeichenZiel{nullptr, i};
    const auto lz = [](const QString& t, int ebene, int seite) { return Lesezeichen::neu(t, ebene, {nullptr, seite}); };
    // Out of page order, a sub-bookmark between them and a second one on
    // page 3 that must not start a part of its own.
    const QList<LesezeichenPtr> liste{lz("Kapitel 2", 0, 6), lz("Abschnitt", 1, 8), lz("Kapitel 1", 0, 3),
                                      lz("Auch 3", 0, 3), lz("Nirgends", 0, 40)};
    const QList<DokumentTeil> teile = teileNachLesezeichen(liste, seiten);
    // Kapitel 1 on page 3 starts at index 2 and Kapitel 2 on page 6 at index 5, so the first ends
    // at 4 and the second runs to 9. The pages before the first bookmark become "Anfang". Of the
    // two bookmarks on page 3 the one earlier in the list gives the name, and the target on page
    // 40 matches no page and is dropped.
    EXPECT_EQ(teile, (QList<DokumentTeil>{{{0, 1}, "Anfang"}, {{2, 3, 4}, "Kapitel 1"}, {bereich(5, 9), "Kapitel 2"}}));
    // Bookmarks below the top level alone give no parts, not one part with everything.
    EXPECT_TRUE(teileNachLesezeichen({lz("Unten", 1, 2)}, seiten).isEmpty());
    // A bookmark on page 1 leaves nothing in front of it, so there is no "Anfang".
    EXPECT_EQ(teileNachLesezeichen({lz("Vorne", 0, 1)}, seiten), (QList<DokumentTeil>{{bereich(0, 9), "Vorne"}}));
}

TEST(Texte, WoerterUndZusammensetzen) {
    // Hyphens and apostrophes, straight or curly, hold a word together when letters stand on both
    // sides. A comma does not, so "3,5 kg" counts 3, 5 and kg. Marks on their own count nothing,
    // and digits of other scripts count as words.
    const QList<QPair<QString, int>> faelle{{"Schritt-für-Schritt", 1}, {"geht’s", 1},  {"3,5 kg", 3}, {"--", 0},
                                            {"rock'n'roll ok", 2},      {"a - b", 2},   {"", 0},
                                            {"Ünïcödé 名前 ٣", 3}};
    for (const auto& [text, n] : faelle)
        EXPECT_EQ(woerterZaehlen(text), n) << text.toStdString();

    const auto kopf = [](int s) { return QStringLiteral("--- Seite %1 ---").arg(s); };
    EXPECT_EQ(textZusammensetzen({"A", "B"}, kopf), "--- Seite 1 ---\n\nA\n\n--- Seite 2 ---\n\nB\n");
    // Both \r\n and a lone \r become \n, and the text is trimmed before one line break is put at
    // the end.
    EXPECT_EQ(textZusammensetzen({" x\r\ny\rz \n"}, kopf), "--- Seite 1 ---\n\nx\ny\nz\n");
    // No pages give an empty text, without that closing line break.
    EXPECT_EQ(textZusammensetzen({}, kopf), "");
}

TEST(Seitentexte, JedeSeiteInIhrerOrdnung) {
    const QByteArray pdf = test::textPdf({{595, 842, {{72, 700, 12, "Erste Seite"}}},
                                          {595, 842, {}},
                                          {300, 300, {{20, 200, 10, "Dritte"}, {20, 180, 10, "Zeile zwei"}}},
                                          {300, 300, {{20, 200, 10, "improve-"}, {20, 186, 10, "ments are"}}}});
    const QStringList texte = test::warteAuf(seitenTexte(pdf));
    // The checks below index up to texte[3], so a shorter list has to end the test here.
    ASSERT_EQ(texte.size(), 4);
    // A hyphen at a line end reads as the hyphen it is, never as the
    // engine's private mark for it.
    EXPECT_TRUE(texte[3].contains("improve-")) << texte[3].toStdString();
    EXPECT_FALSE(texte[3].contains(QChar(0xFFFE)) || texte[3].contains(QChar(2))) << texte[3].toStdString();
    EXPECT_EQ(texte[0].trimmed(), "Erste Seite");
    EXPECT_EQ(texte[1], "");
    // How the two lines are separated is left open; simplified() turns any run of white space into
    // one blank.
    EXPECT_EQ(texte[2].simplified(), "Dritte Zeile zwei");
    // Unreadable input must arrive as an error in the future, not as an empty list of texts.
    EXPECT_NE(test::fehlerVon(seitenTexte("kein pdf")), "(kein Fehler)");
}

TEST(SeitenAlsBilder, NamenFortschrittUndFormate) {
    QList<test::TextSeite> seiten;
    // 120 pages make the page numbers in the file names three digits wide.
    for (int i = 1; i <= 120; ++i)
        seiten << test::TextSeite{200, 100, {{10, 50, 10, QStringLiteral("Seite %1").arg(i)}}};
    const QByteArray pdf = test::textPdf(seiten);
    QList<std::pair<int, int>> schritte;
    // The last argument chooses pages by zero-based index. The images come back in that order, so
    // index 6 is first and is named S007.
    const QList<ExportDatei> png = test::warteAuf(seitenAlsBilder(
        pdf, "Bericht", 144, BildFormat::png, [&](int a, int b) { schritte.append({a, b}); }, {6, 119, 0}));
    ASSERT_EQ(png.size(), 3);
    EXPECT_EQ(png[0].name, "Bericht_S007.png");
    EXPECT_EQ(png[1].name, "Bericht_S120.png");
    EXPECT_EQ(png[2].name, "Bericht_S001.png");
    // Progress counts the three chosen pages, not the 120 of the document.
    EXPECT_EQ(schritte, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    // 144 dpi is two pixels per point, so 200 × 100 points become 400 × 200 pixels.
    EXPECT_EQ(bildGroesse(png[0].daten), QSize(400, 200));
    EXPECT_TRUE(png[0].daten.startsWith("\x89PNG"));
    // The page's text is drawn: black pixels on white.
    const QImage bild = QImage::fromData(png[0].daten);
    EXPECT_FALSE(bild.hasAlphaChannel());
    int dunkel = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            dunkel += qGray(bild.pixel(x, y)) < 100;
    EXPECT_GT(dunkel, 50);

    const QList<ExportDatei> jpg =
        test::warteAuf(seitenAlsBilder(test::textPdf({{}}), "x", 72, BildFormat::jpeg, {}, {0}));
    ASSERT_EQ(jpg.size(), 1);
    // Page numbers have at least two digits, even in a document of one page.
    EXPECT_EQ(jpg[0].name, "x_S01.jpg");
    EXPECT_TRUE(jpg[0].daten.startsWith("\xFF\xD8"));
    EXPECT_EQ(bildGroesse(jpg[0].daten), QSize(595, 842));
    // Index 1 does not exist in a document of one page. The export as a whole fails, although
    // index 0 could be drawn.
    EXPECT_NE(test::fehlerVon(seitenAlsBilder(test::textPdf({{}}), "x", 72, BildFormat::png, {}, {0, 1})),
              "(kein Fehler)");
}

TEST(SeitenAlsBilder, GrosseSeitenBleibenUnterSechzigMillionenPixeln) {
    // A0 at 600 dpi would be 19,866 × 28,087 pixels.
    const QByteArray a0 = test::textPdf({{2383.94, 3370.39, {}}});
    const QList<ExportDatei> d = test::warteAuf(seitenAlsBilder(a0, "A0", 600, BildFormat::jpeg, {}, {0}));
    ASSERT_EQ(d.size(), 1);
    // Both sides shrink by the same factor: 6515 / 9210 and 2383.94 / 3370.39 are both about
    // 0.707. The resolution falls from 600 to about 197 dpi.
    EXPECT_EQ(bildGroesse(d[0].daten), QSize(6515, 9210));
}

TEST(BildKodieren, AlphaFaelltFarbenBleiben) {
    // One pixel, BGRA: blue 10, green 20, red 30, alpha 0.
    const QByteArray pixel("\x0a\x14\x1e\x00", 4);
    const QImage png = QImage::fromData(bildKodieren(pixel, 1, 1, BildFormat::png));
    ASSERT_FALSE(png.isNull());
    EXPECT_FALSE(png.hasAlphaChannel());
    // The alpha of 0 is discarded, not multiplied in, which would have made the pixel black. PNG
    // is lossless, so the colour can be compared exactly.
    EXPECT_EQ(png.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_TRUE(bildKodieren(pixel, 2, 1, BildFormat::png).isEmpty());  // too few bytes
    EXPECT_EQ(bildFormatBezeichnung(BildFormat::jpeg), "JPEG");
    EXPECT_EQ(bildFormatEndung(BildFormat::jpeg), "jpg");
}
