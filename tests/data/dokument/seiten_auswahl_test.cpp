// Ranges narrowed by filters, naming pages to the user and finding the page
// a typed go-to-page input names: labels win over numbers, case does not
// count.

#include "data/dokument/seiten_auswahl.h"
#include "kern/fehler.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Pages 1, 4 and 7 landscape, page 10 square, the rest upright.
std::pair<double, double> groesse(int i) {
    // Index 9 is divisible by 3 as well, so the square page has to be picked before the landscape
    // rule.
    if (i == 9)
        return {500, 500};
    return i % 3 == 0 ? std::pair{842.0, 595.0} : std::pair{595.0, 842.0};
}

// The document has ten pages, so valid input runs from 1 to 10 and the result from 0 to 9.
QList<int> bereich(const char* text, SeitenFilter filter = SeitenFilter::alle) {
    return seiten_auswahl::bereichLesen(QString::fromUtf8(text), 10, filter, groesse);
}

QString vorlage(const char* text) {
    // The template and its values are compared apart from each other, so the checks do not depend
    // on how they are put together. "ok" stands for input that was accepted.
    try {
        bereich(text);
    } catch (const FormatFehler& e) {
        return e.vorlage() + " | " + e.argumente().join(u',');
    }
    return QStringLiteral("ok");
}

TEST(SeitenAuswahl, BereichMitFilter) {
    EXPECT_EQ(bereich("1-3, 5"), (QList<int>{0, 1, 2, 4}));
    // Repeats count once.
    EXPECT_EQ(bereich("5, 1-5").size(), 5);
    // Spaces and case do not matter. Even page numbers become odd indices.
    EXPECT_EQ(bereich(" GERADE "), (QList<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ(bereich("2 - 4", SeitenFilter::ungerade), (QList<int>{2}));
    // The square page 10 passes both the landscape and the portrait filter.
    EXPECT_EQ(bereich("alle", SeitenFilter::querformat), (QList<int>{0, 3, 6, 9}));
    EXPECT_EQ(bereich("7-10", SeitenFilter::hochformat), (QList<int>{7, 8, 9}));
    // The order typed is kept, also through a filter.
    EXPECT_EQ(bereich("4,2", SeitenFilter::gerade), (QList<int>{3, 1}));
}

TEST(SeitenAuswahl, BereichsFehlerMitIhremWert) {
    EXPECT_EQ(vorlage("3-1"), "Seiten gibt es nur von 1 bis {0} | 10");
    EXPECT_EQ(vorlage("0"), "Seiten gibt es nur von 1 bis {0} | 10");
    EXPECT_EQ(vorlage("1-"), "Ungültige Angabe: {0} | 1-");
    EXPECT_EQ(vorlage("a"), "Ungültige Angabe: {0} | a");
    EXPECT_EQ(vorlage("2 4"), "Ungültige Angabe: {0} | 2 4");
    // Separators alone are not malformed, they just name no page.
    EXPECT_EQ(vorlage(" ,;, "), "Keine Seiten angegeben | ");
}

TEST(SeitenAuswahl, EingabeNenntSeite) {
    // Labels as the editor hands them: a page without one by its number.
    const QList<std::optional<QString>> b{QString("i"), QString("ii"), QString("1"), QString("2")};
    struct Fall {
        const char* eingabe;
        std::optional<int> seite;
    };
    // "2" finds the label on the fourth page, not the second page. A number too long for an
    // integer finds nothing.
    for (const Fall& f : {Fall{"II", 1}, Fall{"2", 3}, Fall{" 1 ", 2}, Fall{"5", std::nullopt}, Fall{"", std::nullopt},
                          Fall{"   ", std::nullopt}, Fall{"0", std::nullopt}, Fall{"-1", std::nullopt},
                          Fall{"99999999999999999999999", std::nullopt}})
        EXPECT_EQ(seiten_auswahl::seiteZuEingabe(f.eingabe, b), f.seite) << f.eingabe;

    // Without labels only plain digits count, so a sign or a decimal point is refused.
    const QList<std::optional<QString>> ohne{std::nullopt, std::nullopt, std::nullopt};
    for (const Fall& f : {Fall{"3", 2}, Fall{"4", std::nullopt}, Fall{"+3", std::nullopt}, Fall{"2.0", std::nullopt}})
        EXPECT_EQ(seiten_auswahl::seiteZuEingabe(f.eingabe, ohne), f.seite) << f.eingabe;
}

TEST(SeitenAuswahl, NummerTextUndUmkehren) {
    EXPECT_EQ(seiten_auswahl::seitenNummerText(4, std::nullopt), "5");
    // A label equal to the number is not repeated.
    EXPECT_EQ(seiten_auswahl::seitenNummerText(4, QString("5")), "5");
    EXPECT_EQ(seiten_auswahl::seitenNummerText(4, QString("iv")), "iv (5)");
    // Index 7 lies beyond the five pages and is ignored.
    EXPECT_EQ(seiten_auswahl::auswahlUmkehren({0, 2, 7}, 5), (QList<int>{1, 3, 4}));
    EXPECT_EQ(seiten_auswahl::auswahlUmkehren({}, 0), QList<int>{});
}

}  // namespace
