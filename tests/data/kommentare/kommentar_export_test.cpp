// The link target made of what a user types.

#include "data/kommentare/kommentar_export.h"
#include "l10n/sprache.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace velmor;

// Up to five digits are a page number, without leading zeros and blanks; six digits already count
// as a web address. An allowed scheme stays exactly as typed. An address needs a dot behind the @
// to become mailto, and the port in "localhost:8080" must not be mistaken for a scheme.
TEST(LinkZielAus, SeitenzahlAdresseMailUndLeer) {
    const struct {
        const char* eingabe;
        // No value means that nothing usable was typed, which covers refused schemes as well as
        // empty input.
        std::optional<QString> ziel;
    } faelle[] = {
        {"42", "seite:42"},
        {" 00042 ", "seite:42"},
        {"99999", "seite:99999"},
        {"123456", "https://123456"},
        {"HTTPS://Beispiel.de/x", "HTTPS://Beispiel.de/x"},
        {"mailto:a@b.de", "mailto:a@b.de"},
        {"anna@beispiel.de", "mailto:anna@beispiel.de"},
        {"anna@beispiel", "https://anna@beispiel"},
        {"beispiel.de", "https://beispiel.de"},
        {"localhost:8080/x", "https://localhost:8080/x"},
        {"-3", "https://-3"},
        // Another scheme is never made a web address.
        {"ftp://x.de", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {" javascript:alert(1)", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(kommentar_export::linkZielAus(QString::fromUtf8(f.eingabe)), f.ziel) << f.eingabe;
}

// A typed target that is not taken is named: another scheme, a page the
// document of two pages does not have.
TEST(LinkZielAus, NichtGenommenesZielWirdBenannt) {
    // The messages are translated and the chosen language is shared by the whole program, so it is
    // kept here and put back at the end. EXPECT goes on after a failure and reaches that line; an
    // ASSERT in between would return early and leave German set for later tests.
    const std::optional<QString> sprache = Sprache::gewaehlt();
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const struct {
        const char* eingabe;
        std::optional<QString> fehler;
    } faelle[] = {
        {"file:///etc/passwd", "Nur Links mit http, https oder mailto"},
        {"FTP://x.de", "Nur Links mit http, https oder mailto"},
        {"99", "Seite 99 gibt es nicht"},
        {"0", "Seite 0 gibt es nicht"},
        {"2", std::nullopt},
        {"https://beispiel.de", std::nullopt},
        {"anna@beispiel.de", std::nullopt},
        {"", std::nullopt},
    };
    // With a count of 2 the pages 1 and 2 exist, so 0 and 99 are refused and 2 is not. Empty input
    // gives no message although linkZielAus gives no target for it either.
    for (const auto& f : faelle)
        EXPECT_EQ(kommentar_export::linkZielFehler(QString::fromUtf8(f.eingabe), 2), f.fehler) << f.eingabe;
    // Without a page count only the scheme counts.
    EXPECT_EQ(kommentar_export::linkZielFehler("99"), std::nullopt);
    Sprache::setzeGewaehlt(sprache);
}

// ---- comment and measurement lists ----

#include "gemeinsam/pdf_bauen.h"
#include "l10n/sprache.h"

#include <QRegularExpression>

namespace {

AnmerkungPtr messung(AnmerkungsArt art, QList<PdfPunkt> punkte, double massstab = 100, QString autor = {}) {
    // Designated initialisers have to follow the order in which the fields are declared. The scale
    // is the second number of the ratio: 100 stands for 1:100.
    return Anmerkung::neu({.art = art,
                           .autor = std::move(autor),
                           .punkte = std::move(punkte),
                           .farbe = 0xFFD32F2F,
                           .breite = 1,
                           .massstab = massstab});
}

// An entry carries no page number here; the list counts the position among the entries from 1, so
// the second one is page 2.
SeitenEintragPtr seite(QList<AnmerkungPtr> eigene, QList<FremdeAnmerkungPtr> fremde = {}) {
    return SeitenEintrag::neu({.anmerkungen = std::move(eigene), .fremde = std::move(fremde)});
}

// The interface language for the length of a test.
struct SpracheFest {
    explicit SpracheFest(const QString& code) { Sprache::setzeGewaehlt(code); }
    // Goes back to no choice at all, not to the earlier one. The object needs a name in the test:
    // an unnamed temporary would be destroyed at the end of its statement and the language with
    // it.
    ~SpracheFest() { Sprache::setzeGewaehlt(std::nullopt); }
};

// 1 mm on paper is 72 / 25.4 points; at 1:1000 a length of n mm is n m.
constexpr double mm = 72.0 / 25.4;

}  // namespace

TEST(KommentarListe, ZeilenInhalteUndAntworten) {
    const SpracheFest deutsch(QStringLiteral("de"));
    const QDateTime frueh(QDate(2024, 3, 5), QTime(9, 7)), spaet(QDate(2024, 3, 6), QTime(10, 0));
    // The later reply stands in one list and the earlier one in the other, so the expected order
    // comes about only when both are merged by time. The earlier one has no author, and its line
    // in the CSV then begins with the parenthesis.
    const auto fremd = FremdeAnmerkung::neu({.antworten = {{QStringLiteral("Ben"), QStringLiteral("später"), spaet}},
                                             .eigeneAntworten = {{QString(), QStringLiteral("früh"), frueh}},
                                             .typ = 1,
                                             .text = QStringLiteral("=1+1"),
                                             .autor = QStringLiteral("@evil")});
    const auto weg = FremdeAnmerkung::neu({.entfernt = true, .typ = 1});
    const QList<SeitenEintragPtr> seiten{
        seite({Anmerkung::neu({.art = AnmerkungsArt::schwaerzung, .punkte = {{0, 0}, {9, 9}}, .farbe = 0, .breite = 1}),
               Anmerkung::neu({.art = AnmerkungsArt::notiz,
                               .autor = QStringLiteral("Anna"),
                               .status = KommentarStatus::angenommen,
                               .punkte = {{1, 1}},
                               .farbe = 0,
                               .breite = 1,
                               .text = QStringLiteral("Sag \"Hallo\"")})},
              {weg}),
        seite({Anmerkung::neu({.art = AnmerkungsArt::stempel, .punkte = {{0, 0}, {9, 9}}, .farbe = 0, .breite = 1,
                               .text = QStringLiteral("GEPRÜFT\nAnna")}),
               messung(AnmerkungsArt::messung, {{0, 0}, {10 * mm, 0}}, 99.5)},
              {fremd}),
    };
    const QList<KommentarEintrag> liste = kommentar_export::kommentarListe(seiten);
    // Six annotations give four rows: the redaction and the foreign annotation marked as removed
    // are left out. ASSERT is needed because the lines below index into the list.
    ASSERT_EQ(liste.size(), 4);
    EXPECT_EQ(liste[0].art, QStringLiteral("Notiz"));
    EXPECT_EQ(liste[0].status, QStringLiteral("Angenommen"));
    // A line break within a stamp is shown as a dot between its lines, so the content stays on one
    // line.
    EXPECT_EQ(liste[1].inhalt, QStringLiteral("GEPRÜFT · Anna"));
    // The scale of 99.5 is rounded for display and appears as 1:100.
    EXPECT_TRUE(liste[2].inhalt.endsWith(QStringLiteral(" (1:100)"))) << liste[2].inhalt.toStdString();
    EXPECT_EQ(liste[3].seite, 2);
    ASSERT_EQ(liste[3].antworten.size(), 2);
    EXPECT_EQ(liste[3].antworten[0].text, QStringLiteral("früh")) << "replies interleaved by time";

    // The text begins with a byte order mark, cells are parted by semicolons and rows end with CR
    // LF. A quotation mark inside a cell is doubled, so Sag "Hallo" becomes "Sag ""Hallo""". All
    // replies to a comment share one cell, with a line feed between them.
    const QString csv = kommentar_export::kommentareAlsCsv(liste);
    EXPECT_TRUE(csv.startsWith(QStringLiteral("\uFEFFSeite;Art;Autor;Inhalt;Status;Antworten\r\n1;\"Notiz\";\"Anna\";"
                                              "\"Sag \"\"Hallo\"\"\";\"Angenommen\";\"\"\r\n")))
        << csv.toStdString();
    // Another program's texts never run as spreadsheet formulas.
    EXPECT_TRUE(csv.endsWith(QStringLiteral("2;\"Notiz\";\"'@evil\";\"'=1+1\";\"\";\"(") +
                             kommentar_export::_zeit(frueh) + QStringLiteral("): früh\nBen (") +
                             kommentar_export::_zeit(spaet) + QStringLiteral("): später\"\r\n")))
        << csv.toStdString();
    // Day, month and hour below ten keep their leading zero.
    EXPECT_EQ(kommentar_export::_zeit(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), QStringLiteral("05.03.2024 09:07"));
    // The apostrophe is put before a text that begins with one of these characters; in "a=b" the
    // sign stands inside, and the text stays as it is.
    for (const char* formel : {"=A1", "+1", "-1", "@SUM(A1)", "\tx"})
        EXPECT_EQ(kommentar_export::_feld(QString::fromLatin1(formel)), QStringLiteral("\"'") + QString::fromLatin1(formel) + u'"');
    EXPECT_EQ(kommentar_export::_feld(QStringLiteral("a=b")), QStringLiteral("\"a=b\""));
}

TEST(KommentarListe, MesswerteMitSummen) {
    const SpracheFest deutsch(QStringLiteral("de"));
    const QList<SeitenEintragPtr> seiten{
        seite({messung(AnmerkungsArt::messung, {{0, 0}, {1.25 * mm, 0}}, 1000, QStringLiteral("=cmd")),
               messung(AnmerkungsArt::messung, {{0, 0}, {0, 2 * mm}}, 1000),
               messung(AnmerkungsArt::zaehlen, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}),
               messung(AnmerkungsArt::winkel, {{10, 0}, {0, 0}, {0, 10}}),
               messung(AnmerkungsArt::polylinie, {{1, 1}}), messung(AnmerkungsArt::flaeche, {{1, 1}, {2, 2}})}),
    };
    const QList<MesswertEintrag> liste = kommentar_export::messwerteListe(seiten);
    // A polyline of one point and an area of two have nothing to measure and give no row, which
    // leaves four of the six.
    ASSERT_EQ(liste.size(), 4);
    EXPECT_EQ(liste[2].einheit, QStringLiteral("Stk"));
    // The helper gives every annotation a scale, but a count does not depend on it, so the entry
    // has none and its column in the CSV stays empty.
    EXPECT_EQ(liste[2].massstab, std::nullopt);
    const QString csv = kommentar_export::messwerteAlsCsv(liste);
    // At 1:1000, 1.25 mm and 2 mm on paper are 1.25 m and 2 m, which makes the sum of 3.25. The
    // seven points count as seven pieces, and the angle is measured at its middle point. Lengths
    // and counts are summed up, angles are not. Decimal commas stand unquoted, which works because
    // semicolons part the cells.
    EXPECT_EQ(csv, QStringLiteral("\uFEFFSeite;Art;Wert;Einheit;Maßstab;Bezeichnung;Autor\r\n"
                                  "1;\"Strecke\";1,25;\"m\";1:1000;\"\";\"'=cmd\"\r\n"
                                  "1;\"Strecke\";2,00;\"m\";1:1000;\"\";\"\"\r\n"
                                  "1;\"Zählung\";7;\"Stk\";;\"\";\"\"\r\n"
                                  "1;\"Winkel\";90,00;\"°\";;\"\";\"\"\r\n"
                                  "\r\n"
                                  ";\"Summe Strecke\";3,25;\"m\";;;\r\n"
                                  ";\"Summe Zählung\";7;\"Stk\";;;\r\n"));
}

// The comment list as PDF: header and footer on every sheet, the font
// embedded, the system as producer.
TEST(KommentarListe, AlsPdf) {
    const SpracheFest deutsch(QStringLiteral("de"));
    QList<KommentarEintrag> liste;
    // Enough rows to fill three sheets, so header, page count and the last row can be checked
    // across a page break.
    for (int i = 0; i < 60; ++i)
        liste.append({{}, QStringLiteral("Notiz"), QStringLiteral("Anna"), QStringLiteral("Zeile %1").arg(i), i + 1, {}});
    const QByteArray pdf = kommentar_export::kommentareAlsPdf(liste, QStringLiteral("Plan.pdf")).result();
    // The finished bytes are examined with the Poppler tools pdftotext, pdfinfo and pdffonts,
    // which therefore have to be installed. With -layout the words of a printed line stay
    // together, so the header can be found as one string.
    const QString text = QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdftotext"), {"-layout", "DATEI", "-"}, pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("Kommentare: Plan.pdf (60)"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Seite 2 von 3"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zeile 59")));
    const QString info = QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdfinfo"), {}, pdf));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Producer:\\s+Velmor PDF\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Kommentare Plan.pdf\n"))));
    // A4 in landscape: 297 mm are 841.89 points and 210 mm are 595.28. The pattern accepts the
    // width with or without decimals.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 595"))));
    // The first two lines of pdffonts are the column titles and a rule, so the fonts begin at the
    // third.
    const QStringList schriften =
        QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdffonts"), {}, pdf)).split(u'\n').mid(2);
    // Without this check a PDF with no fonts at all would pass, since the loop below would have
    // nothing to test.
    ASSERT_FALSE(schriften.join(QString()).trimmed().isEmpty());
    // The columns are matched from the end of the line because font names and types may contain
    // blanks. The first "yes" is the embedding; the two after it, subset and Unicode map, may have
    // either value, and the object number follows.
    for (const QString& zeile : schriften)
        if (!zeile.trimmed().isEmpty())
            EXPECT_TRUE(zeile.contains(QRegularExpression(QStringLiteral("\\byes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"))))
                << zeile.toStdString();

    // An empty list still has to give a readable PDF that says there is nothing in it.
    const QString leer = QString::fromUtf8(test::programmAusgabe(
        QStringLiteral("pdftotext"), {"DATEI", "-"}, kommentar_export::kommentareAlsPdf({}, QStringLiteral("x.pdf")).result()));
    EXPECT_TRUE(leer.contains(QStringLiteral("Keine Kommentare."))) << leer.toStdString();
}

// A comment longer than a whole sheet goes on over the next sheets with all
// of its words, and the row after it follows.
TEST(KommentarListe, LangerKommentarGehtUeberBlaetter) {
    const SpracheFest deutsch(QStringLiteral("de"));
    QStringList woerter;
    // Every word carries its own number, so a loss at a sheet break can be noticed.
    for (int i = 0; i < 8000; ++i)
        woerter << QStringLiteral("Wort%1").arg(i);
    const QList<KommentarEintrag> liste{
        {{}, QStringLiteral("Notiz"), QStringLiteral("Anna"), QStringLiteral("kurz davor"), 1, {}},
        {{}, QStringLiteral("Notiz"), QStringLiteral("Ben"), woerter.join(u' '), 1, {}},
        {{}, QStringLiteral("Notiz"), QStringLiteral("Carla"), QStringLiteral("danach"), 2, {}}};
    const QByteArray pdf = kommentar_export::kommentareAlsPdf(liste, QStringLiteral("Plan.pdf")).result();
    const QString text = QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdftotext"), {"DATEI", "-"}, pdf));
    static const QRegularExpression wort(QStringLiteral("Wort(\\d+)"));
    // A set counts each number once. A word cut in two would be missed as well: "Wort7999" torn
    // after "Wort79" only yields 79, which is already there, and the size falls short of 8000.
    QSet<int> gefunden;
    for (auto it = wort.globalMatch(text); it.hasNext();)
        gefunden.insert(it.next().captured(1).toInt());
    EXPECT_EQ(gefunden.size(), 8000);
    EXPECT_TRUE(text.contains(QStringLiteral("kurz davor")));
    EXPECT_TRUE(text.contains(QStringLiteral("danach")));
    // The total is left out of the pattern, so the test does not depend on the exact number of
    // sheets.
    EXPECT_TRUE(text.contains(QStringLiteral("Seite 3 von"))) << "the long row takes several sheets";
}
