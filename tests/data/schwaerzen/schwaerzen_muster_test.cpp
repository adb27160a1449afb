// The patterns of personal data and their checks.

#include "kern/fehler.h"
#include "data/schwaerzen/schwaerzen_muster.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::schwaerzen_muster;

namespace {

QStringList treffer(const QString& text, const QList<SchwaerzMuster>& muster, const QString& begriff = {},
                    bool regulaer = false) {
    QStringList aus;
    for (const TextSpanne& s : musterBereiche(text, muster, begriff, regulaer))
        aus << text.mid(s.start, s.ende - s.start);
    return aus;
}

}  // namespace

TEST(SchwaerzMuster, PruefungenVonIbanUndKarte) {
    EXPECT_TRUE(ibanGueltig("DE89 3704 0044 0532 0130 00"));
    EXPECT_TRUE(ibanGueltig("gb82west12345698765432"));
    EXPECT_FALSE(ibanGueltig("DE88 3704 0044 0532 0130 00"));
    EXPECT_FALSE(ibanGueltig("DE89 3704"));
    EXPECT_TRUE(luhnGueltig("4111 1111 1111 1111"));
    EXPECT_FALSE(luhnGueltig("4111 1111 1111 1112"));
}

TEST(SchwaerzMuster, FundeJeArt) {
    using M = SchwaerzMuster;
    struct Fall {
        QString text;
        QList<M> muster;
        QStringList erwartet;
    };
    const QList<Fall> faelle{
        {"Mail an max.muster@example.de bitte", {M::email}, {"max.muster@example.de"}},
        {"Tel. +49 30 1234567, Fax 0 12", {M::telefon}, {"+49 30 1234567"}},
        // The greedy match swallows the capitals after it and is cut back.
        {"IBAN DE89 3704 0044 0532 0130 00 BIC COBADEFF", {M::iban}, {"DE89 3704 0044 0532 0130 00"}},
        {"IBAN DE88 3704 0044 0532 0130 00", {M::iban}, {}},
        {"Karte 4111 1111 1111 1111 und 4111 1111 1111 1112", {M::kreditkarte}, {"4111 1111 1111 1111"}},
        {"am 3.10.2024, am 2024-10-03 und am 3. März 2024", {M::datum}, {"3.10.2024", "2024-10-03", "3. März 2024"}},
        {"Kein 32.13.2024 und kein 2024-13-01", {M::datum}, {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(treffer(f.text, f.muster), f.erwartet) << f.text.toStdString();
}

TEST(SchwaerzMuster, EigenerBegriffUndZusammenfuehren) {
    // Literal and case-insensitive; special characters are no syntax.
    EXPECT_EQ(treffer("Projekt A.1 und projekt a.1", {}, " projekt a.1 "), (QStringList{"Projekt A.1", "projekt a.1"}));
    EXPECT_EQ(treffer("Nr. P-12 und P-345", {}, "P-\\d+", true), (QStringList{"P-12", "P-345"}));
    // Overlapping hits merge; touching ones stay apart.
    EXPECT_EQ(treffer("am 3.10.2024 da", {SchwaerzMuster::datum}, "10.2024 da"), QStringList{"3.10.2024 da"});
    EXPECT_EQ(treffer("abcdef", {}, "abc|def", true), (QStringList{"abc", "def"}));
    EXPECT_THROW(musterBereiche("x", {}, "(", true), FormatFehler);
    // The limit bounds the work of a pattern that matches everywhere.
    EXPECT_EQ(musterBereiche(QString(10000, u'a'), {}, "a", true, 50).size(), 50);
    // An empty match does not hide a longer one at the same place.
    EXPECT_EQ(treffer("xyzabc", {}, "q*|abc", true), QStringList{"abc"});
    EXPECT_EQ(treffer("Größe 🙂 und 🙂", {}, "🙂", true), (QStringList{"🙂", "🙂"}));
}

// An expression whose match runs into the engine's limits found nothing and
// the search reported fewer hits than the text holds; now it fails.
TEST(SchwaerzMuster, EigenerAusdruckAmLimitScheitertStattNichtsZuFinden) {
    const QString zeile = "Mats Dahlgren (übersetzt von Sandro Heuke (FSU-Jena) im August 2011) und noch mehr Text";
    EXPECT_THROW(musterBereiche(zeile, {}, "(.*.*)*\\d", true), FormatFehler);
    EXPECT_EQ(treffer(zeile, {}, "(.*)\\d", true), QStringList{zeile.left(zeile.indexOf("2011") + 4)});
}

TEST(SchwaerzMuster, RechteckeJeZeileUndVergroessert) {
    // Two words on two lines, one box per character; the blank has none.
    const QString text = "ab\ncd";
    const QList<PdfRechteck> boxen{{0, 90, 10, 100}, {10, 90, 20, 100}, {}, {0, 70, 10, 80}, {10, 70, 20, 80}};
    EXPECT_EQ(bereichRechtecke(text, boxen, {0, 5}), (QList<PdfRechteck>{{0, 90, 20, 100}, {0, 70, 20, 80}}));
    const MusterErgebnis e = musterSuchenIn({{text, boxen}, {QString(), {}}}, {}, "cd", false);
    EXPECT_EQ(e.treffer, 1);
    // A point above and below the hit, none to its sides: the characters
    // beside it stay.
    EXPECT_EQ(e.flaechen.value(0), (QList<PdfRechteck>{{0, 69, 20, 81}}));
    EXPECT_FALSE(e.flaechen.contains(1));
}
