#include "data/seitentext/text_objekt_pdfium.h"

#include "data/engine/lesen_testhilfe.h"
#include "seitentext_hilfe.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

QByteArray text(const QByteArray& zeichen, double x, double y, double groesse = 12, const QByteArray& vorher = {}) {
    return test::textObjekt(zeichen, x, y, groesse, vorher);
}

// Page 1: a heading, a paragraph whose first line is indented and whose
// short third line ends it, the next paragraph, a red word with a large
// initial beside it, and a line turned by a quarter. Page 2: a small word on a
// large one. Page 3: only invisible text.
QByteArray seitenPdf() {
    QList<test::TestSeite> seiten(3);
    seiten[0].inhalt = text("Ueberschrift", 72, 740, 18) + text("Erste Zeile eines Absatzes mit Einzug", 90, 700) +
                       text("geht hier weiter und immer weiter so fort", 72, 686) + text("kurz.", 72, 672) +
                       text("Neuer Absatz beginnt hier und geht weiter", 72, 658) +
                       text("Rot", 300, 400, 12, "1 0 0 rg") + text("G", 330, 400, 30) +
                       "BT /F1 12 Tf 0 1 -1 0 500 300 Tm (Gedreht) Tj ET\n";
    seiten[1].inhalt = text("GROSS", 72, 690, 40) + text("kl", 80, 700);
    seiten[2].inhalt = text("Unsichtbar", 72, 700, 12, "3 Tr");
    return test::pdfAusSeiten(seiten);
}

class TextObjekt : public ::testing::Test {
protected:
    test::OffenesDokument dok{seitenPdf()};

    std::optional<TextObjektInfo> bei(int nummer, double x, double y) {
        return test::warte(as::textObjektBei(dok.handle(), nummer, {x, y}));
    }
    QList<TextZeile> zeilen(int nummer) { return test::warte(as::textZeilenLesen(dok.handle(), nummer)); }
};

QStringList texte(const std::optional<QList<TextZeile>>& zeilen) {
    QStringList t;
    if (zeilen)
        for (const TextZeile& z : *zeilen)
            t << z.text.trimmed();
    return t;
}

}  // namespace

TEST_F(TextObjekt, TrefferBisZweiPunkteNebenDemObjekt) {
    const QList<TextZeile> z = zeilen(1);
    // The page's lines join the large initial to the word; its left edge is the word's.
    const auto rot =
        std::find_if(z.cbegin(), z.cend(), [](const TextZeile& l) { return l.text.trimmed().startsWith("Rot"); });
    ASSERT_NE(rot, z.cend());
    const double mitteY = 404;
    const auto info = bei(1, rot->rechteck.links - 2, mitteY);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text.trimmed(), "Rot") << "the large initial beside it does not join the line";
    EXPECT_EQ(info->farbe, 0xFFFF0000u);
    EXPECT_EQ(info->schrift, "Helvetica");
    EXPECT_FALSE(info->eingebettet);
    EXPECT_DOUBLE_EQ(info->groesse, 12);
    EXPECT_FALSE(info->absatzZeilen);
    EXPECT_FALSE(bei(1, rot->rechteck.links - 2.1, mitteY));
    EXPECT_FALSE(bei(1, 10, 10)) << "nothing there";
    EXPECT_FALSE(bei(3, 75, 703)) << "invisible text is not editable";
    EXPECT_FALSE(bei(9, 75, 703)) << "no such page";
}

TEST_F(TextObjekt, KleinsteFlaecheGewinnt) {
    const auto info = bei(2, 84, 703);
    ASSERT_TRUE(info);
    // Both are hit; the small one wins, and the large one is too high to
    // join its line.
    EXPECT_EQ(info->text.trimmed(), "kl");
    EXPECT_GT(info->rechteck.links, 79);
}

TEST_F(TextObjekt, AbsatzMitEingerueckterErsterUndKurzerLetzterZeile) {
    const auto info = bei(1, 150, 689);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text.trimmed(), "geht hier weiter und immer weiter so fort");
    EXPECT_EQ(texte(info->absatzZeilen), (QStringList{"Erste Zeile eines Absatzes mit Einzug",
                                                      "geht hier weiter und immer weiter so fort", "kurz."}))
        << "the heading of another size and the next paragraph stay out";
    EXPECT_EQ(info->absatzText(),
              "Erste Zeile eines Absatzes mit Einzug geht hier weiter und immer weiter so fort kurz.");
    // Tapping the next paragraph's line does not reach back over the short
    // line that ends the paragraph above.
    const auto naechster = bei(1, 150, 661);
    ASSERT_TRUE(naechster);
    EXPECT_FALSE(naechster->absatzZeilen);
}

TEST_F(TextObjekt, GedrehteZeileIstIhrEigenerAbsatz) {
    const QList<TextZeile> z = zeilen(1);
    const auto gedreht =
        std::find_if(z.cbegin(), z.cend(), [](const TextZeile& l) { return l.text.trimmed() == "Gedreht"; });
    ASSERT_NE(gedreht, z.cend());
    const PdfPunkt m = gedreht->rechteck.mitte();
    const auto info = bei(1, m.x, m.y);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->absatzZeilen);
}
