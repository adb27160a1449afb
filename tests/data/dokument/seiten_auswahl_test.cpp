// Naming pages to the user and finding the page a typed go-to-page input
// names: labels win over numbers, case does not count.

#include "data/dokument/seiten_auswahl.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

TEST(SeitenAuswahl, EingabeNenntSeite) {
    // Labels as the editor hands them: a page without one by its number.
    const QList<std::optional<QString>> b{QString("i"), QString("ii"), QString("1"), QString("2")};
    struct Fall {
        const char* eingabe;
        std::optional<int> seite;
    };
    for (const Fall& f : {Fall{"II", 1}, Fall{"2", 3}, Fall{" 1 ", 2}, Fall{"5", std::nullopt}, Fall{"", std::nullopt},
                          Fall{"   ", std::nullopt}, Fall{"0", std::nullopt}, Fall{"-1", std::nullopt},
                          Fall{"99999999999999999999999", std::nullopt}})
        EXPECT_EQ(seiten_auswahl::seiteZuEingabe(f.eingabe, b), f.seite) << f.eingabe;

    const QList<std::optional<QString>> ohne{std::nullopt, std::nullopt, std::nullopt};
    for (const Fall& f : {Fall{"3", 2}, Fall{"4", std::nullopt}, Fall{"+3", std::nullopt}, Fall{"2.0", std::nullopt}})
        EXPECT_EQ(seiten_auswahl::seiteZuEingabe(f.eingabe, ohne), f.seite) << f.eingabe;
}

TEST(SeitenAuswahl, NummerTextUndUmkehren) {
    EXPECT_EQ(seiten_auswahl::seitenNummerText(4, std::nullopt), "5");
    EXPECT_EQ(seiten_auswahl::seitenNummerText(4, QString("5")), "5");
    EXPECT_EQ(seiten_auswahl::seitenNummerText(4, QString("iv")), "iv (5)");
    EXPECT_EQ(seiten_auswahl::auswahlUmkehren({0, 2, 7}, 5), (QList<int>{1, 3, 4}));
    EXPECT_EQ(seiten_auswahl::auswahlUmkehren({}, 0), QList<int>{});
}

}  // namespace
