/*
 * Checks the text helpers behind editing a page's text: wrapping, justified placement, the WinAnsi
 * character check, detecting alignment, joining lines to a paragraph, and search, replace and word
 * diffs. Most tests walk a table of cases in one loop and print the case with a failure, so one
 * wrong case does not hide the next. The tests share no changing state and can run in any order.
 * Hyphenation comes from the real German patterns, while text width is faked as the character
 * count, so expected line breaks can be counted by hand.
 */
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

// result() is read on the spot, so the patterns are complete before the first word is looked up. A
// change to the pattern text can therefore move the break points expected below.
Silbentrennung::Zeiger deutsch() { return Silbentrennung::ausText(Silbentrennung::musterText().result()); }

// "text|" ends a paragraph, "text" does not.
QStringList alsText(const QList<UmbruchZeile>& zeilen) {
    // An empty paragraph shows up as a lone "|", which keeps it apart from a missing line.
    QStringList t;
    for (const UmbruchZeile& z : zeilen)
        t << z.text + (z.absatzEnde ? QStringLiteral("|") : QString());
    return t;
}

// The brackets make stray spaces at an entry's ends visible in a failure message. An empty list
// and a list holding one empty string both print as "[]".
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
    // Every ordering comparison with NaN is false, so a width test written the wrong way round
    // would let everything fit on one line. The case below expects one word per line instead, and
    // that the wrapping ends.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A line may fill the width exactly: "ein Mit-" is 8 characters at width 8, so the added
    // hyphen counts towards the width. "Silbentrennung" at 8 breaks after "Silben-" (7), as the
    // next syllable would overflow, and the remaining "trennung" just fits with 8. A word that
    // cannot be split is kept whole even when it is wider than the line.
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
    // The lambda refers to trenner by reference, so trenner has to outlive each call in the loop.
    const ta::Trennen trennen = [&](const QString& w) { return trenner->stellenImText(w); };
    for (const Fall& f : faelle) {
        // An empty Trennen switches hyphenation off, so the same call covers both modes.
        const QStringList ist = alsText(ta::umbrechenMitEnde(f.text, zeichenBreite, f.trennen ? trennen : ta::Trennen{},
                                                             f.breite));
        EXPECT_EQ(ist, f.erwartet) << f.name << ": " << zeigen(ist);
    }
}

TEST(Umbrechen, UnbrauchbareTrennstellenBeendenDenUmbruch) {
    // Break points at the word's ends would not shorten it.
    const ta::Trennen schlecht = [](const QString& w) {
        // For the eight letters used here, 0 and 8 leave one side empty and -3 lies outside the
        // word.
        return QList<TrennStelle>{{0, true}, {int(w.size()), false}, {-3, true}};
    };
    // Width 3 forces an attempt to split. Taking position 0 would leave a rest as long as before
    // and the wrapping would never finish, so the word must come out whole as the paragraph's last
    // line.
    EXPECT_EQ(alsText(ta::umbrechenMitEnde("abcdefgh", zeichenBreite, schlecht, 3)), QStringList{"abcdefgh|"});
}

TEST(Blocksatz, Positionen) {
    struct Fall {
        QList<double> breiten;
        double links, rechts;
        QList<double> erwartet;
    };
    // The space left over is shared equally between the gaps. For widths 10, 10, 10 from 0 to 50,
    // 20 remain for two gaps, so the words start at 0, 20 and 40. Two words of 60 in 100 give a
    // gap of -20 and the second starts at 40. A single word has no gap to divide by and stays at
    // the left edge; no words still give that one position.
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
    // The check goes by Unicode character, not by byte value. The euro sign passes although its
    // code point is far above 255, while the control characters U+0080 and U+0085 fail even though
    // WinAnsi uses bytes 0x80 and 0x85 for other characters. The smiley is a surrogate pair in a
    // QString, so neither half may pass.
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
    // Only the left and right edges vary; the height is the same for each line and plays no part
    // in the expected results.
    auto z = [](double l, double r) { return PdfRechteck{l, 0, r, 10}; };
    // Justified needs at least three lines, matching right edges and a clearly shorter last line:
    // ending at 60 counts, ending at 98.5 against 100 does not. The first line may be indented.
    // Edges need not match exactly, as 100 and 100.8 still count as one edge. In the centred case
    // the middles are all at 50 while both edges move. Whatever fits no pattern falls back to
    // left.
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
    // A hyphen at a line's end is dropped only if the next line goes on with a small letter, so
    // "Sil-" and "be" give "Silbe". Before a capital, a digit or a bracket it stays and a space
    // follows. A soft hyphen or U+0002 at the end is treated like a hyphen in front of "be". Blank
    // lines vanish without leaving a second space.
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

// A paragraph change that stays within one line becomes that line's own
// change; one that reaches over a line end or asks for a format of the
// whole paragraph does not.
TEST(AbsatzVerbinden, ZeilenAenderung) {
    const QList<TextZeile> zeilen{{{72, 700, 300, 710}, "Der Texteditor und das Pre-"},
                                  {{72, 688, 300, 698}, "view-Programm sind offen;"},
                                  {{72, 676, 200, 686}, "beim Lauf."}};
    // The old text comes from absatzVerbinden itself, because the change has to be mapped back
    // from the joined paragraph to its lines. Here the joined text has "Preview" where the lines
    // have "Pre-" and "view".
    const auto absatz = [&](const QString& neu, std::optional<quint32> farbe = {}) {
        QStringList texte;
        for (const TextZeile& z : zeilen)
            texte << z.text;
        return TextAenderung{
            .absatzZeilen = zeilen, .rechteck = zeilen[0].rechteck, .alt = ta::absatzVerbinden(texte), .neu = neu,
            .farbe = farbe};
    };
    const struct {
        const char* name;
        QString neu;
        int zeile;  // -1: none
        QString zeilenText;
    } faelle[] = {
        {"word in the first line", "Der Editor und das Preview-Programm sind offen; beim Lauf.", 0,
         "Der Editor und das Pre-"},
        {"word after the joined hyphen", "Der Texteditor und das Preview-Fenster sind offen; beim Lauf.", 1,
         "view-Fenster sind offen;"},
        {"text added at a line's end", "Der Texteditor und das Preview-Programm sind offen; beim Lauf. Ende", 2,
         "beim Lauf. Ende"},
        {"over a line end", "Der Texteditor und das Programm sind offen; beim Lauf.", -1, {}},
        {"a new paragraph", "Der Texteditor\nund das Preview-Programm sind offen; beim Lauf.", -1, {}},
        {"a line emptied", "Der Texteditor und das Preview-Programm sind offen; ", -1, {}},
    };
    for (const auto& f : faelle) {
        const std::optional<TextAenderung> z = ta::zeilenAenderung(absatz(f.neu));
        // ASSERT leaves the test on a mismatch, so below this point a present value also means
        // that f.zeile is a valid index.
        ASSERT_EQ(z.has_value(), f.zeile >= 0) << f.name;
        if (!z)
            continue;
        // Without absatzZeilen the result stands for a single line, no longer for the paragraph.
        EXPECT_FALSE(z->absatzZeilen) << f.name;
        EXPECT_EQ(z->rechteck, zeilen[f.zeile].rechteck) << f.name;
        EXPECT_EQ(z->alt, zeilen[f.zeile].text) << f.name;
        EXPECT_EQ(z->neu, f.zeilenText) << f.name;
    }
    // The text is the one from the first table case, which does give a line change, so the colour
    // alone makes the difference.
    EXPECT_FALSE(ta::zeilenAenderung(absatz("Der Editor und das Preview-Programm sind offen; beim Lauf.", 0xFFFF0000)))
        << "a colour is the whole paragraph's";
}

TEST(Ersetzen, TrefferUndNeuerText) {
    struct Fall {
        const char* zeile;
        const char* suche;
        const char* ersatz;
        bool ganzesWort;
        bool grossKlein;
        int treffer;
        const char* neu;  // "" when the line gives no change
    };
    // Search text and replacement are taken literally: "a.b" does not hit "axb", and "$1" is
    // inserted as it stands. Hits do not overlap and are taken from the left, so "aaa" with "aa"
    // gives "ba". For whole words, letters and digits next to the hit rule it out, as in "oder"
    // and "der2", while brackets and commas do not. The search text may itself begin or end with a
    // bracket.
    const Fall faelle[] = {
        {"oder der2 der, (der) der", "der", "das", true, false, 3, "oder der2 das, (das) das"},
        {"für fürs Für", "für", "x", true, false, 2, "x fürs x"},
        {"STRASSE und strasse", "strasse", "Weg", false, false, 2, "Weg und Weg"},
        {"STRASSE und strasse", "strasse", "Weg", false, true, 1, "STRASSE und Weg"},
        {"a.b axb", "a.b", "c", false, false, 1, "c axb"},
        {"aaaa", "aa", "b", false, false, 2, "bb"},
        {"aaa", "aa", "b", false, false, 1, "ba"},
        {"Preis 5", "5", "$1 \\0", false, false, 1, "Preis $1 \\0"},
        {"weg damit", " damit", "", false, false, 1, "weg"},
        {"nichts hier", "da", "x", false, false, 0, ""},
        {"(a+b)*c", "(a+b)", "d", true, false, 1, "d*c"},
    };
    for (const Fall& f : faelle) {
        const TextZeile zeile{{10, 20, 30, 40}, QString::fromUtf8(f.zeile)};
        const auto e = ta::ersetzenAenderungen({zeile}, QString::fromUtf8(f.suche), QString::fromUtf8(f.ersatz),
                                               f.ganzesWort, f.grossKlein);
        EXPECT_EQ(e.treffer, f.treffer) << f.zeile << " / " << f.suche;
        if (f.treffer == 0) {
            EXPECT_TRUE(e.aenderungen.isEmpty()) << f.zeile;
            continue;
        }
        // Several hits in one line are gathered into one change holding the whole new line. The
        // ASSERT also guards the index access that follows.
        ASSERT_EQ(e.aenderungen.size(), 1) << f.zeile;
        const TextAenderung& a = *e.aenderungen[0];
        EXPECT_EQ(a.neu, QString::fromUtf8(f.neu)) << f.zeile << " / " << f.suche;
        EXPECT_EQ(a.alt, zeile.text);
        EXPECT_EQ(a.rechteck, zeile.rechteck);
        // Replacing text must not ask for any format, so the line's look is left alone.
        EXPECT_FALSE(a.mitFormat() || a.groesse || a.farbe || a.absatzZeilen || a.silbentrennung);
    }
}

TEST(Ersetzen, ZeilenEinzelnUndLeereSuche) {
    const QList<TextZeile> zeilen{{{0, 0, 1, 1}, "Haus"}, {{0, 2, 1, 3}, "Tür und Haus"}, {{0, 4, 1, 5}, "ohne"}};
    // An empty search text would match at every position, so it has to count as no hit.
    EXPECT_EQ(ta::ersetzenAenderungen(zeilen, "", "x", false, false).treffer, 0);
    EXPECT_EQ(ta::ersetzenAenderungen(zeilen, "Haus Tür", "x", false, false).treffer, 0)
        << "a search across two lines is not found";
    // "ohne" has no hit and gets no entry, so positions in the result need not match line numbers
    // in general. Here the two hits happen to be in the first two lines.
    const auto e = ta::ersetzenAenderungen(zeilen, "haus", "Hof", false, false);
    EXPECT_EQ(e.treffer, 2);
    ASSERT_EQ(e.aenderungen.size(), 2);
    EXPECT_EQ(e.aenderungen[1]->neu, "Tür und Hof");
    EXPECT_EQ(e.aenderungen[1]->rechteck, zeilen[1].rechteck);
}

TEST(Aenderung, AendertEtwas) {
    // No alignment is set, which counts as left. Whether that is a change depends on the alignment
    // detected on the page, passed as the second argument.
    const TextAenderung gleich{.alt = "a", .neu = "a"};
    EXPECT_FALSE(ta::aendertEtwas(gleich, TextAusrichtung::links));
    EXPECT_TRUE(ta::aendertEtwas(gleich, TextAusrichtung::block)) << "left differs from the detected justified";
    // Hyphenation only affects how text is wrapped, so switching it on does not count as a change
    // by itself.
    EXPECT_FALSE(ta::aendertEtwas(TextAenderung{.silbentrennung = true, .alt = "a", .neu = "a"}, TextAusrichtung::links));
    EXPECT_TRUE(ta::aendertEtwas(TextAenderung{.alt = "a", .neu = "b"}, TextAusrichtung::links));
    EXPECT_TRUE(ta::aendertEtwas(TextAenderung{.alt = "a", .neu = "a", .groesse = 9}, TextAusrichtung::links));
    EXPECT_TRUE(ta::aendertEtwas(TextAenderung{.unterstrichen = true, .alt = "a", .neu = "a"}, TextAusrichtung::links));
}

TEST(Aenderung, ErsetzungenWortFuerWort) {
    using E = TextErsatz;
    struct Fall {
        const char* alt;
        const char* neu;
        QList<E> erwartet;
    };
    // Positions refer to the old text, with the end not included: the second "the" covers 12 to
    // 15. An insertion has an empty range, as {5, 5} for "neu ", and a removal has an empty
    // replacement. A removed word takes one neighbouring space with it, so "zwei " covers 5 to 10.
    const QList<Fall> faelle{
        {"gleich bleibt", "gleich bleibt", {}},
        // Two changed words give two replacements, each within its word.
        {"the cat and the dog", "THE cat and THE dog", {{0, 3, "THE"}, {12, 15, "THE"}}},
        {"Als Foren für die", "Als Orte für die", {{4, 9, "Orte"}}},
        // Added and removed words, and a changed run of spaces.
        {"eins zwei", "eins neu zwei", {{5, 5, "neu "}}},
        {"eins zwei drei", "eins drei", {{5, 10, ""}}},
        {"a  b", "a b", {{1, 3, " "}}},
        {"", "neu", {{0, 0, "neu"}}},
        {"alt", "", {{0, 3, ""}}},
    };
    for (const Fall& f : faelle) {
        const QList<E> e = ta::ersetzungen(QString::fromUtf8(f.alt), QString::fromUtf8(f.neu));
        EXPECT_EQ(e, f.erwartet) << f.alt << " -> " << f.neu;
        // Applied right to left, the replacements give the new text.
        QString t = QString::fromUtf8(f.alt);
        // Going from the right keeps the positions of the replacements still to come valid, since
        // a change in length only moves the text behind it.
        for (auto it = e.crbegin(); it != e.crend(); ++it)
            t.replace(it->anfang, it->ende - it->anfang, it->durch);
        EXPECT_EQ(t, QString::fromUtf8(f.neu));
    }
    // An endless line of a hostile file costs no square table.
    const QString lang = QString("a b ").repeated(100000);
    const QList<E> e = ta::ersetzungen(lang, QString("b a ").repeated(100000));
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].anfang, 0);
}
