// Page ranges as typed: the grammar, its three messages and the words for
// all, even and odd pages in German and in the active language.

#include "data/drucken/seiten_bereich.h"
#include "gemeinsam/grenzen.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

struct Fall {
    const char* eingabe;
    int anzahl;
    QList<int> seiten;
    const char* vorlage;  // the failure's message template, or none
    const char* wert;     // its value
};

void pruefe(const Fall& f, QList<int> (*lesen)(const QString&, int)) {
    SCOPED_TRACE(f.eingabe);
    const QString eingabe = QString::fromUtf8(f.eingabe);
    if (!f.vorlage) {
        EXPECT_EQ(lesen(eingabe, f.anzahl), f.seiten);
        return;
    }
    try {
        lesen(eingabe, f.anzahl);
        ADD_FAILURE() << "read without failure";
    } catch (const FormatFehler& e) {
        EXPECT_EQ(e.vorlage(), QString::fromUtf8(f.vorlage));
        EXPECT_EQ(e.argumente(), f.wert ? QStringList{QString::fromUtf8(f.wert)} : QStringList{});
    }
}

constexpr const char* ungueltig = "Ungültige Angabe: {0}";
constexpr const char* ausserhalb = "Seiten gibt es nur von 1 bis {0}";
constexpr const char* keine = "Keine Seiten angegeben";

}  // namespace

TEST(SeitenBereich, Grammatik) {
    const Fall faelle[] = {
        {"1-3, 5", 10, {0, 1, 2, 4}, nullptr, nullptr},
        {"5;1", 10, {4, 0}, nullptr, nullptr},
        {"2, 2", 10, {1, 1}, nullptr, nullptr},
        {"3 - 5", 10, {2, 3, 4}, nullptr, nullptr},
        {"4-4", 10, {3}, nullptr, nullptr},
        {",,1;", 10, {0}, nullptr, nullptr},
        {"007", 10, {6}, nullptr, nullptr},
        {"", 10, {}, keine, nullptr},
        {" ,; , ", 10, {}, keine, nullptr},
        {"0", 10, {}, ausserhalb, "10"},
        {"1-11", 10, {}, ausserhalb, "10"},
        {"5-3", 10, {}, ausserhalb, "10"},
        {"1", 0, {}, ausserhalb, "0"},
        // Far beyond 64 bits: out of range, never wrapped round to a page.
        {"1-18446744073709551617", 10, {}, ausserhalb, "10"},
        {"1 2", 10, {}, ungueltig, "1 2"},
        {"2, 3-", 10, {}, ungueltig, "3-"},
        {"1-2; a", 10, {}, ungueltig, "a"},
        {"1–3", 10, {}, ungueltig, "1–3"},  // an en dash is no range
        {"٣", 10, {}, ungueltig, "٣"},      // digits of other scripts are not page numbers
    };
    for (const Fall& f : faelle) {
        pruefe(f, drucken::druckSeitenLesen);
        // The count a dialog checks the field with: as many as the list
        // holds, and the same failure.
        SCOPED_TRACE("gezählt");
        try {
            const qint64 zahl = drucken::druckSeitenZaehlen(QString::fromUtf8(f.eingabe), f.anzahl);
            EXPECT_EQ(f.vorlage, nullptr);
            EXPECT_EQ(zahl, f.seiten.size());
        } catch (const FormatFehler& e) {
            EXPECT_EQ(e.vorlage(), QString::fromUtf8(f.vorlage ? f.vorlage : ""));
        }
    }
}

TEST(SeitenBereich, JedeSeiteEinmal) {
    const Fall faelle[] = {
        {"2, 2", 10, {1}, nullptr, nullptr},
        {"5, 1-5", 10, {4, 0, 1, 2, 3}, nullptr, nullptr},
        {"3-6, 1-10", 10, {2, 3, 4, 5, 0, 1, 6, 7, 8, 9}, nullptr, nullptr},
        {"7, 2-4, 9-10, 1-10", 10, {6, 1, 2, 3, 8, 9, 0, 4, 5, 7}, nullptr, nullptr},
        {"10", 10, {9}, nullptr, nullptr},
        {" ,; , ", 10, {}, keine, nullptr},
        {"1-3, 11", 10, {}, ausserhalb, "10"},
        {"1-3, x", 10, {}, ungueltig, "x"},
    };
    for (const Fall& f : faelle)
        pruefe(f, drucken::seitenMengeLesen);
}

// A range pasted over and over into a field of a large document: each page
// once, without building the repeats first (50000 pages 4000 times over
// would be 800 MB).
TEST(SeitenBereich, WiederholterBereichOhneSeineWiederholungen) {
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("1-50000,");
    for (const auto lesen : {drucken::seitenMengeLesen, drucken::wiederholSeitenLesen}) {
        EXPECT_EQ(test::unterGrenzen([&] {
                      const QList<int> seiten = lesen(text, 50000);
                      return seiten.size() == 50000 && seiten.front() == 0 && seiten.back() == 49999;
                  },
                                     {.cpuSekunden = 10, .speicherMiB = 64})
                      .toStdString(),
                  "");
    }
}

TEST(SeitenBereich, WoerterFuerAlleGeradeUngerade) {
    const Fall faelle[] = {
        {"  Gerade ", 5, {1, 3}, nullptr, nullptr},
        {"UNGERADE", 5, {0, 2, 4}, nullptr, nullptr},
        {"gerade", 1, {}, nullptr, nullptr},
        {"alle", 3, {0, 1, 2}, nullptr, nullptr},
        {"alle", 0, {}, nullptr, nullptr},
        {"1-2", 5, {0, 1}, nullptr, nullptr},
        // A word only counts as the whole input.
        {"1-3, alle", 5, {}, ungueltig, "alle"},
    };
    for (const Fall& f : faelle)
        pruefe(f, drucken::wiederholSeitenLesen);
}

TEST(SeitenBereich, WoerterDerAktivenSprache) {
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    EXPECT_EQ(drucken::wiederholSeitenLesen(QStringLiteral(" Even"), 4), (QList<int>{1, 3}));
    EXPECT_EQ(drucken::wiederholSeitenLesen(QStringLiteral("odd"), 3), (QList<int>{0, 2}));
    EXPECT_EQ(drucken::wiederholSeitenLesen(QStringLiteral("ALL"), 2), (QList<int>{0, 1}));
    // The German words stay valid in every language.
    EXPECT_EQ(drucken::wiederholSeitenLesen(QStringLiteral("gerade"), 4), (QList<int>{1, 3}));
    try {
        drucken::druckSeitenLesen(QStringLiteral("0"), 7);
        ADD_FAILURE();
    } catch (const FormatFehler& e) {
        EXPECT_EQ(e.text(), "Pages only run from 1 to 7");
    }
    Sprache::setzeGewaehlt(std::nullopt);
}
