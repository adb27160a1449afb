// The annotation clipboard: offsets of repeated pastes at the source place,
// cut pastes in place, other pages and documents without offset, replies
// dropped, and groups kept near their edges on a page of another size.

#include "data/anmerkungen/anmerkungs_ablage.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

AnmerkungPtr kasten(double x, double y) {
    return Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                           .ebene = "Prüfung",
                           .autor = "Anna",
                           .antworten = {Antwort{.text = "Antwort"}},
                           .punkte = {{x, y}, {x + 20, y + 10}}});
}

PdfPunkt erster(const QList<AnmerkungPtr>& l) { return l.first()->punkte.first(); }

}  // namespace

TEST(AnmerkungsAblage, KopierenEinfuegenVersatzJeStelle) {
    QObject dokument, zweitesDokumentGleicheDatei;
    AnmerkungsAblage::setzen({}, false, 595, 842, &dokument, 1);
    EXPECT_TRUE(AnmerkungsAblage::leer());
    EXPECT_TRUE(AnmerkungsAblage::holen(595, 842, 1, &dokument).isEmpty());

    AnmerkungsAblage::setzen({kasten(100, 500)}, false, 595, 842, &dokument, 1);
    EXPECT_FALSE(AnmerkungsAblage::leer());
    const QList<AnmerkungPtr> a = AnmerkungsAblage::holen(595, 842, 1, &dokument);
    EXPECT_EQ(erster(a), (PdfPunkt{112, 488}));
    EXPECT_EQ(a.first()->autor, "Anna");
    EXPECT_EQ(a.first()->ebene, "Prüfung");
    EXPECT_TRUE(a.first()->antworten.isEmpty());
    EXPECT_EQ(erster(AnmerkungsAblage::holen(595, 842, 1, &dokument)), (PdfPunkt{124, 476}));
    // Another page and another document of the same file: in place, and the
    // count at the source place goes on.
    EXPECT_EQ(erster(AnmerkungsAblage::holen(595, 842, 4, &dokument)), (PdfPunkt{100, 500}));
    EXPECT_EQ(erster(AnmerkungsAblage::holen(595, 842, 1, &zweitesDokumentGleicheDatei)), (PdfPunkt{100, 500}));
    EXPECT_EQ(erster(AnmerkungsAblage::holen(595, 842, 1, &dokument)), (PdfPunkt{136, 464}));

    AnmerkungsAblage::setzen({kasten(100, 500)}, true, 595, 842, &dokument, 1);
    EXPECT_EQ(erster(AnmerkungsAblage::holen(595, 842, 1, &dokument)), (PdfPunkt{100, 500}));
    EXPECT_EQ(erster(AnmerkungsAblage::holen(595, 842, 1, &dokument)), (PdfPunkt{112, 488}));
}

TEST(AnmerkungsAblage, GeschlossenesQuelldokumentZaehltNieAlsGleich) {
    auto quelle = std::make_unique<QObject>();
    AnmerkungsAblage::setzen({kasten(100, 500)}, false, 595, 842, quelle.get(), 0);
    quelle.reset();
    QObject neu;  // may well sit at the same address
    EXPECT_EQ(erster(AnmerkungsAblage::holen(595, 842, 0, &neu)), (PdfPunkt{100, 500}));
}

TEST(AnmerkungsAblage, QuerformatBehaeltAbstandZuRechtsUndUnten) {
    QObject quelle, ziel;
    // Lower right quarter of portrait A4: 35 pt from the right edge.
    AnmerkungsAblage::setzen({kasten(540, 60)}, false, 595, 842, &quelle, 0);
    const QList<AnmerkungPtr> l = AnmerkungsAblage::holen(842, 595, 0, &ziel);
    EXPECT_EQ(erster(l), (PdfPunkt{787, 60}));
    // Upper left: stays put relative to left and top edges.
    AnmerkungsAblage::setzen({kasten(40, 800)}, false, 595, 842, &quelle, 0);
    EXPECT_EQ(erster(AnmerkungsAblage::holen(842, 595, 0, &ziel)), (PdfPunkt{40, 553}));
}
