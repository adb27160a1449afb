// Choosing pages: ranges narrowed by filters, shown page numbers, the
// inverted selection and go-to-page inputs.

#include "data/dokument/seiten_auswahl.h"
#include "data/fehler.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::seiten_auswahl;

namespace {
// Pages 1, 4 and 7 landscape, page 10 square, the rest upright.
std::pair<double, double> groesse(int i) {
    if (i == 9)
        return {500, 500};
    return i % 3 == 0 ? std::pair{842.0, 595.0} : std::pair{595.0, 842.0};
}

QString vorlage(const QString& text) {
    try {
        bereichLesen(text, 10, SeitenFilter::alle, groesse);
    } catch (const FormatFehler& e) {
        return e.vorlage() + " | " + e.argumente().join(u',');
    }
    return QStringLiteral("ok");
}
}  // namespace

TEST(SeitenAuswahl, BereichMitFilter) {
    EXPECT_EQ(bereichLesen(QStringLiteral("1-3, 5"), 10, SeitenFilter::alle, groesse), (QList<int>{0, 1, 2, 4}));
    // Repeats count once.
    EXPECT_EQ(bereichLesen(QStringLiteral("5, 1-5"), 10, SeitenFilter::alle, groesse).size(), 5);
    EXPECT_EQ(bereichLesen(QStringLiteral(" GERADE "), 10, SeitenFilter::alle, groesse), (QList<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ(bereichLesen(QStringLiteral("2 - 4"), 10, SeitenFilter::ungerade, groesse), (QList<int>{2}));
    EXPECT_EQ(bereichLesen(QStringLiteral("alle"), 10, SeitenFilter::querformat, groesse), (QList<int>{0, 3, 6, 9}));
    EXPECT_EQ(bereichLesen(QStringLiteral("7-10"), 10, SeitenFilter::hochformat, groesse), (QList<int>{7, 8, 9}));
    EXPECT_EQ(bereichLesen(QStringLiteral("4,2"), 10, SeitenFilter::gerade, groesse), (QList<int>{3, 1}));
}

TEST(SeitenAuswahl, BereichsFehlerMitIhremWert) {
    EXPECT_EQ(vorlage(QStringLiteral("3-1")), "Seiten gibt es nur von 1 bis {0} | 10");
    EXPECT_EQ(vorlage(QStringLiteral("0")), "Seiten gibt es nur von 1 bis {0} | 10");
    EXPECT_EQ(vorlage(QStringLiteral("1-")), "Ungültige Angabe: {0} | 1-");
    EXPECT_EQ(vorlage(QStringLiteral("a")), "Ungültige Angabe: {0} | a");
    EXPECT_EQ(vorlage(QStringLiteral("2 4")), "Ungültige Angabe: {0} | 2 4");
    EXPECT_EQ(vorlage(QStringLiteral(" ,;, ")), "Keine Seiten angegeben | ");
}

TEST(SeitenAuswahl, NummerTextUmkehrenUndSprungziel) {
    EXPECT_EQ(seitenNummerText(4, QStringLiteral("iv")), "iv (5)");
    EXPECT_EQ(seitenNummerText(4, QStringLiteral("5")), "5");
    EXPECT_EQ(seitenNummerText(4, QString()), "5");
    EXPECT_EQ(seitenNummerText(0, std::nullopt), "1");

    EXPECT_EQ(auswahlUmkehren({0, 2}, 4), (QList<int>{1, 3}));
    EXPECT_EQ(auswahlUmkehren({0, 7}, 2), (QList<int>{1}));

    // Page 4 is labelled "3": a label wins over a page number.
    const QList<std::optional<QString>> labels{QStringLiteral("i"), std::nullopt, QStringLiteral("iv"),
                                               QStringLiteral("3"), QStringLiteral("iv")};
    EXPECT_EQ(seiteZuEingabe(QStringLiteral("  IV "), labels), 2);
    EXPECT_EQ(seiteZuEingabe(QStringLiteral("3"), labels), 3);
    EXPECT_EQ(seiteZuEingabe(QStringLiteral("2"), labels), 1);
    for (const char* nichts : {"0", "-1", "6", "", "  ", "x"})
        EXPECT_EQ(seiteZuEingabe(QString::fromUtf8(nichts), labels), std::nullopt) << nichts;
}
