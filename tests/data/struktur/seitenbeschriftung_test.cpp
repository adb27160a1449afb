// Page-label ranges from the label texts of the pages, and the /PageLabels
// dictionary written for them.
#include "data/struktur/seitenbeschriftung.h"
#include "gemeinsam/grenzen.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::seitenbeschriftung;

namespace {

QList<std::optional<QString>> labels(const QList<const char*>& texte) {
    QList<std::optional<QString>> l;
    for (const char* t : texte)
        l << (t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt);
    return l;
}

}  // namespace

TEST(Seitenbeschriftung, BereicheAusDenBeschriftungen) {
    using S = NummernStil;
    const QList<std::pair<QList<const char*>, QList<BeschriftungsBereich>>> faelle{
        {{"i", "ii", "iii", "1", "2", "3"}, {{1, "", 0, S::roemischKlein}, {1, "", 3, S::dezimal}}},
        {{"A-1", "A-2"}, {{1, "A-", 0, S::dezimal}}},
        {{"Titel", "Titel", "1"}, {{1, "Titel", 0, S::keiner}, {1, "", 2, S::dezimal}}},
        {{"1", "2", "3"}, {}},
        {{nullptr, nullptr}, {}},
        {{"5", "6", "7"}, {{5, "", 0, S::dezimal}}},
        {{"007"}, {{1, "007", 0, S::keiner}}},
        {{"Anhang iv"}, {{4, "Anhang ", 0, S::roemischKlein}}},
        {{"XII", "XIII"}, {{12, "", 0, S::roemischGross}}},
        {{"a", "b"}, {{1, "", 0, S::buchstabeKlein}}},
        {{"c"}, {{100, "", 0, S::roemischKlein}}},
        // A page without a label counts as its position: it continues only
        // a range whose numbers match the positions.
        {{"i", nullptr, "3"}, {{1, "", 0, S::roemischKlein}, {2, "", 1, S::dezimal}}},
    };
    for (const auto& [ein, aus] : faelle)
        EXPECT_EQ(bereicheAus(labels(ein)), aus) << (ein.isEmpty() || !ein[0] ? "" : ein[0]);
}

TEST(Seitenbeschriftung, LesartenUndRoemischeZahlen) {
    EXPECT_EQ(_lesarten("Aiv").front().stil, NummernStil::keiner) << "no Roman reading after a letter";
    const QList<BeschriftungsLesart> xii = _lesarten("Xii");
    EXPECT_TRUE(std::none_of(xii.begin(), xii.end(), [](const auto& l) {
        return l.stil == NummernStil::roemischGross || l.stil == NummernStil::roemischKlein;
    }));
    EXPECT_EQ(_roemLesen("mcmxcix"), 1999);
    EXPECT_EQ(_roemLesen("iiii"), std::nullopt);
    EXPECT_EQ(_roemLesen("im"), std::nullopt);
    EXPECT_EQ(_roemLesen(QString(5000, u'm')), std::nullopt) << "bounded";
    EXPECT_EQ(nummerText(NummernStil::buchstabeGross, 28), "BB");
}

TEST(Seitenbeschriftung, PageLabelsDict) {
    EXPECT_EQ(pageLabelsDict({{1, "", 0, NummernStil::roemischKlein}, {3, "A-", 4, NummernStil::dezimal}}),
              "<< /Nums [ 0 << /S /r >> 4 << /S /D /P (A-) /St 3 >> ] >>");
    EXPECT_EQ(pageLabelsDict({{7, "Titel", 0, NummernStil::keiner}}), "<< /Nums [ 0 << /P (Titel) >> ] >>");
    EXPECT_EQ(_pdfText("(A)"), "(\\(A\\))");
    EXPECT_EQ(_pdfText(QString::fromUtf8("A–")), "<FEFF00412013>");
}

// Only the tail of a label can be a Roman numeral: the longest one that
// is read still is, and a label of a megabyte from a file costs its length
// when the save turns the labels into ranges.
TEST(Seitenbeschriftung, LangeBeschriftungKostetIhreLaenge) {
    const QString lang = QString(52, u'm') + QStringLiteral("dccclxxxviii");
    const QList<BeschriftungsLesart> l = _lesarten(QStringLiteral("Anhang ") + lang);
    ASSERT_GE(l.size(), 2);
    EXPECT_EQ(l.front(), (BeschriftungsLesart{QStringLiteral("Anhang "), NummernStil::roemischKlein, 52888}));

    // Every "i" follows a non-letter, so each could start a numeral.
    const QString kopf = QStringLiteral("i.").repeated(1 << 19);
    const QString fehler = test::unterGrenzen([&] {
        const QList<BeschriftungsBereich> b = bereicheAus({kopf + QStringLiteral(" iv"), kopf + QStringLiteral(" v")});
        return b.size() == 1 && b[0].stil == NummernStil::roemischKlein && b[0].erste == 4 &&
               pageLabelsDict(b).size() > (1 << 20);
    }, {.cpuSekunden = 5, .speicherMiB = 256});
    EXPECT_EQ(fehler, QString());
}
