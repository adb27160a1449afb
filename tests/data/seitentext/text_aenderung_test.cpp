#include "data/seitentext/text_aenderung.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace velmor;
namespace ta = velmor::text_aenderung;

namespace {

// Every character is one point wide, so widths read as lengths.
double zeichenBreite(const QString& t) { return double(t.size()); }

Silbentrennung::Zeiger deutsch() { return Silbentrennung::ausText(Silbentrennung::musterText().result()); }

// "text|" ends a paragraph, "text" does not.
QStringList alsText(const QList<UmbruchZeile>& zeilen) {
    QStringList t;
    for (const UmbruchZeile& z : zeilen)
        t << z.text + (z.absatzEnde ? QStringLiteral("|") : QString());
    return t;
}

std::string zeigen(const QStringList& l) { return ("[" + l.join(QStringLiteral("][")) + "]").toStdString(); }

}  // namespace

TEST(Umbrechen, OhneUndMitSilbentrennung) {
    struct Fall {
        const char* name;
        QString text;
        double breite;
        bool trennen;
        QStringList erwartet;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<Fall> faelle = {
        {"leerer Text", "", 10, false, {"|"}},
        {"leerer Absatz dazwischen", "a\n\nb", 10, false, {"a|", "|", "b|"}},
        {"Text endet mit Umbruch", "a\n", 10, false, {"a|", "|"}},
        {"zwei Leerzeichen zählen als eines", "eins  zwei", 20, false, {"eins zwei|"}},
        {"Tabulator trennt keine Wörter", "eins\tzwei drei", 9, false, {"eins\tzwei", "drei|"}},
        {"Absatzende je Absatz", "eins zwei\ndrei", 4, false, {"eins", "zwei|", "drei|"}},
        {"zu langes Wort ohne Trennung bleibt ganz", "ab Donaudampfschiff cd", 6, false,
         {"ab", "Donaudampfschiff", "cd|"}},
        {"keine Zahl als Breite: jedes Wort allein", "a b", nan, false, {"a", "b|"}},
        {"letzte passende Trennstelle", "Silbentrennung", 8, true, {"Silben-", "trennung|"}},
        {"Rest wird weiter getrennt", "Donaudampfschifffahrt", 8, true, {"Donau-", "dampf-", "schiff-", "fahrt|"}},
        {"Trennstück hinter Zeileninhalt", "ein Mitglied", 8, true, {"ein Mit-", "glied|"}},
        {"kein zweiter Strich nach vorhandenem", "Mit-Glied", 5, true, {"Mit-", "Glied|"}},
        {"ohne passende Trennstelle bleibt das Wort ganz", "Xylophonspieler", 2, true, {"Xylophonspieler|"}},
    };
    const auto trenner = deutsch();
    const ta::Trennen trennen = [&](const QString& w) { return trenner->stellenImText(w); };
    for (const Fall& f : faelle) {
        const QStringList ist = alsText(ta::umbrechenMitEnde(f.text, zeichenBreite, f.trennen ? trennen : ta::Trennen{},
                                                             f.breite));
        EXPECT_EQ(ist, f.erwartet) << f.name << ": " << zeigen(ist);
    }
}

TEST(Umbrechen, UnbrauchbareTrennstellenBeendenDenUmbruch) {
    // Break points at the word's ends would not shorten it.
    const ta::Trennen schlecht = [](const QString& w) {
        return QList<TrennStelle>{{0, true}, {int(w.size()), false}, {-3, true}};
    };
    EXPECT_EQ(alsText(ta::umbrechenMitEnde("abcdefgh", zeichenBreite, schlecht, 3)), QStringList{"abcdefgh|"});
}

TEST(Blocksatz, Positionen) {
    struct Fall {
        QList<double> breiten;
        double links, rechts;
        QList<double> erwartet;
    };
    const QList<Fall> faelle = {
        {{}, 10, 100, {10}},
        {{30}, 10, 100, {10}},
        {{20, 30}, 0, 100, {0, 70}},           // the second word ends at the right edge
        {{10, 10, 10}, 0, 50, {0, 20, 40}},
        {{60, 60}, 0, 100, {0, 40}},           // too wide: negative gap, not clamped
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ta::blocksatzPositionen(f.breiten, f.links, f.rechts), f.erwartet);
}

TEST(WinAnsi, ReichtOderNicht) {
    const QList<std::pair<QString, bool>> faelle = {
        {"", true},
        {QStringLiteral("Grüße, 5 € für Œuvre — „gut“"), true},
        {QStringLiteral("€"), true},
        {QStringLiteral("ÿ"), true},
        {QStringLiteral("\u00A0Š™"), true},
        {QStringLiteral("Ğ"), false},
        {QStringLiteral("ő"), false},
        {QString(QChar(0x0085)), false},
        {QString(QChar(0x0080)), false},
        {QStringLiteral("Smiley 😀"), false},
    };
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(ta::winAnsiReicht(text), erwartet) << text.toStdString();
}

TEST(Ausrichtung, AusZeilenRechtecken) {
    struct Fall {
        const char* name;
        QList<PdfRechteck> zeilen;
        TextAusrichtung erwartet;
    };
    auto z = [](double l, double r) { return PdfRechteck{l, 0, r, 10}; };
    const QList<Fall> faelle = {
        {"keine Zeile", {}, TextAusrichtung::links},
        {"eine Zeile", {z(40, 60)}, TextAusrichtung::links},
        {"zwei Zeilen nie Blocksatz", {z(0, 100), z(0, 50)}, TextAusrichtung::links},
        {"Blocksatz", {z(0, 100), z(0, 100.8), z(0, 60)}, TextAusrichtung::block},
        {"Blocksatz mit Einzug", {z(20, 100), z(0, 100), z(0, 40)}, TextAusrichtung::block},
        {"letzte Zeile voll: links", {z(0, 100), z(0, 100), z(0, 100)}, TextAusrichtung::links},
        {"letzte Zeile nur 1,5 kürzer: links", {z(0, 100), z(0, 100), z(0, 98.5)}, TextAusrichtung::links},
        {"rechtsbündig", {z(10, 100), z(40, 100), z(70, 101)}, TextAusrichtung::rechts},
        {"zentriert", {z(10, 90), z(30, 70), z(20, 80)}, TextAusrichtung::zentriert},
        {"nichts davon", {z(0, 50), z(30, 100), z(10, 60)}, TextAusrichtung::links},
        {"Toleranz bei links", {z(0, 50), z(1.5, 90)}, TextAusrichtung::links},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ta::ausrichtungErkennen(f.zeilen), f.erwartet) << f.name;
}

TEST(AbsatzVerbinden, Zeilen) {
    const QList<std::pair<QStringList, QString>> faelle = {
        {{}, ""},
        {{"Sil-", "be"}, "Silbe"},
        {{"Haus-", "Tür"}, "Haus- Tür"},
        {{"Wort", "   ", "Ende"}, "Wort Ende"},
        {{QStringLiteral("Sil\u00AD"), "be"}, "Silbe"},
        {{QStringLiteral("Sil\u0002"), "be"}, "Silbe"},
        {{"  eins ", " zwei  "}, "eins zwei"},
        {{"Jahr-", "2024"}, "Jahr- 2024"},
        {{"Straßen-", "ecke und Ende-", "(neu)"}, "Straßenecke und Ende- (neu)"},
    };
    for (const auto& [zeilen, erwartet] : faelle)
        EXPECT_EQ(ta::absatzVerbinden(zeilen), erwartet) << zeilen.join('|').toStdString();
}
