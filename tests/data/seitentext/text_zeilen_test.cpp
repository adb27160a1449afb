#include "data/seitentext/text_pdfium.h"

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

// Page 1: two columns far apart, a superscript and a subscript, a line drawn
// right to left, an invisible recognised-text layer, a line of spaces and a
// line with spaces at its ends. Page 2: a narrow gutter and two objects on
// top of each other. Page 3: a crop box that moves the origin. Page 4: no
// text. Page 5: two lines close together.
QByteArray seitenPdf() {
    QList<test::TestSeite> seiten(5);
    seiten[0].inhalt = text("Links eins", 72, 700) + text("Rechts eins", 320, 700) + text("Links zwei", 72, 684) +
                       text("Rechts zwei", 320, 684) +
                       text("E = mc", 72, 640) + text("2", 110, 645, 7) +
                       text("Welt", 106, 600) + text("Hallo", 72, 600) +
                       "q " + text("Unsichtbarer Text", 72, 560, 12, "3 Tr") +
                       text("Links eins", 72, 700, 12, "3 Tr") + "Q\n" +
                       text("   ", 72, 520) + text(" Rand ", 72, 480) +
                       text("H", 72, 440) + text("2", 81, 438, 7);
    seiten[1].inhalt = text("xxxx", 72, 700) + text("yyyy", 106, 700) + text("Eins", 72, 600) + text("Zwei", 72, 600);
    seiten[2].inhalt = text("Verschoben", 100, 700);
    seiten[2].zusatz = "/CropBox [50 60 545 800]";
    seiten[3].inhalt = "0 0 1 rg 72 72 200 100 re f\n";
    seiten[4].inhalt = text("Oben steht", 72, 700) + text("Unten", 72, 695) + text("Frei", 72, 600);
    return test::pdfAusSeiten(seiten);
}

QStringList texte(const QList<TextZeile>& zeilen) { return test::zeilenTexte(zeilen); }
using test::zeigen;

class TextZeilen : public ::testing::Test {
protected:
    test::OffenesDokument dok{seitenPdf()};

    QList<TextZeile> zeilen(int nummer) { return test::warte(as::textZeilenLesen(dok.handle(), nummer)); }

    // _zeileFinden on a page; the texts of the entries found, or none.
    std::optional<QStringList> finden(int index, const PdfRechteck& r, const QString& erwartet) {
        const qint64 h = dok.handle();
        return test::imEngine([=]() -> std::optional<QStringList> {
            EngineSeite seite(EngineArbeiter::dokument(h), index);
            EngineTextSeite textSeite(seite.get());
            const auto zeile = as::_zeileFinden(seite.get(), textSeite.get(), r, erwartet);
            if (!zeile)
                return std::nullopt;
            QStringList t;
            for (const TextEintrag& e : *zeile)
                t << as::_objektText(e.objekt, textSeite.get());
            return t;
        });
    }
};

}  // namespace

TEST_F(TextZeilen, SpaltenHochgestelltesReihenfolgeUndUnsichtbares) {
    const QList<TextZeile> z = zeilen(1);
    ASSERT_EQ(texte(z), (QStringList{"Links eins", "Rechts eins", "Links zwei", "Rechts zwei", "2", "E = mc",
                                     "Hallo Welt", "Rand", "H 2"}))
        << zeigen(texte(z));
    // The lowered "2" joins its line; the gap between the inks of "H" and
    // "2" is more than 0.15 × the height of the "2", hence the space.
    // Spaces at the ends of a line's own text stay.
    EXPECT_EQ(z[7].text, QStringLiteral(" Rand "));
    EXPECT_NEAR(z[0].rechteck.links, 72, 1.5);  // bounds follow the ink, not the advance
    EXPECT_NEAR(z[1].rechteck.links, 320, 1.5);
    EXPECT_LT(z[0].rechteck.unten, 700);
    EXPECT_GT(z[0].rechteck.oben, 708);
    EXPECT_LT(z[0].rechteck.oben, 712);
    // The superscript's line sits above the line it belongs to.
    EXPECT_GT(z[4].rechteck.oben, z[5].rechteck.oben);
    // Drawn right to left, read left to right, one rectangle for both words.
    EXPECT_NEAR(z[6].rechteck.links, 72, 1.5);
    EXPECT_NEAR(z[6].rechteck.rechts, 106 + 12 * (0.944 + 0.556 + 0.222 + 0.278), 1);
}

TEST_F(TextZeilen, SchmalerSpaltenabstandUndUeberlappung) {
    // A gap under 1.5 × the size joins; an object on top of the last starts
    // a line of its own at the same height (the one whose ink starts further
    // left comes first).
    const QList<TextZeile> z = zeilen(2);
    EXPECT_EQ(texte(z), (QStringList{"xxxx yyyy", "Zwei", "Eins"})) << zeigen(texte(z));
    ASSERT_EQ(z.size(), 3);
    EXPECT_NEAR(z[1].rechteck.unten, z[2].rechteck.unten, 3);
}

TEST_F(TextZeilen, RechteckRelativZumSeitenursprung) {
    const QList<TextZeile> z = zeilen(3);
    ASSERT_EQ(z.size(), 1);
    EXPECT_NEAR(z[0].rechteck.links, 50, 0.5);
    // "Verschoben" has no descender: its ink starts at the baseline.
    EXPECT_NEAR(z[0].rechteck.unten, 700 - 60, 0.5);
}

TEST_F(TextZeilen, OhneTextOderOhneSeiteLeer) {
    EXPECT_TRUE(zeilen(4).isEmpty());
    EXPECT_TRUE(zeilen(99).isEmpty());
    EXPECT_TRUE(zeilen(0).isEmpty());
}

TEST_F(TextZeilen, ZeileFindenUnabhaengigVomLeerraum) {
    const PdfRechteck halloWelt = zeilen(1)[6].rechteck;
    for (const QString& erwartet : {QStringLiteral("Hallo Welt"), QStringLiteral("Hallo  Welt"),
                                    QStringLiteral("HalloWelt"), QStringLiteral(" Hallo\tWelt ")})
        EXPECT_EQ(finden(0, halloWelt, erwartet), (QStringList{"Hallo ", "Welt"})) << erwartet.toStdString();
    EXPECT_EQ(finden(0, halloWelt, QStringLiteral("Hallo Welt!")), std::nullopt);
    EXPECT_EQ(finden(0, halloWelt, QStringLiteral("Hallo")), std::nullopt);
    // The invisible copy lying on this line is no candidate.
    EXPECT_EQ(finden(0, zeilen(1)[0].rechteck, QStringLiteral("Links eins")), (QStringList{"Links eins "}));
    // Nothing there.
    EXPECT_EQ(finden(0, {300, 300, 400, 310}, QString()), std::nullopt);
}

TEST_F(TextZeilen, NachbarMitMittelpunktImRechteckWirdUebergangen) {
    const QList<TextZeile> z = zeilen(5);
    ASSERT_EQ(texte(z), (QStringList{"Oben steht", "Unten", "Frei"}));
    // The line below is close enough that its centre lies within 2 pt of
    // the upper line's rectangle: the line is found as the page reads.
    ASSERT_TRUE(z[0].rechteck.erweitert(2).enthaelt(z[1].rechteck.mitte()));
    EXPECT_EQ(finden(4, z[0].rechteck, QStringLiteral("Oben steht")), (QStringList{"Oben steht "}));
    EXPECT_EQ(finden(4, z[2].rechteck, QStringLiteral("Frei")), (QStringList{"Frei"}));
}
