// Headings picked from page text: the rules on made-up lines, and the lines
// the engine reads from a generated document.

#include "data/struktur/inhalt.h"

#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

inhalt::TextZeile zeile(const QString& text, double groesse, int seite = 1, bool fett = false, double oben = 700) {
    return inhalt::TextZeile{fett, groesse, oben, seite, text};
}

QList<inhalt::TextZeile> koerper(int seiten, int jeSeite = 5) {
    QList<inhalt::TextZeile> l;
    for (int s = 1; s <= seiten; ++s)
        for (int i = 0; i < jeSeite; ++i)
            l << zeile(QStringLiteral("Fließtext der Seite %1 in Zeile %2 mit etwas mehr Inhalt").arg(s).arg(i), 10, s);
    return l;
}

QStringList titel(const QList<LesezeichenEintrag>& l) {
    QStringList t;
    for (const LesezeichenEintrag& e : l)
        t << QStringLiteral("%1:%2").arg(e.ebene).arg(e.titel);
    return t;
}

}  // namespace

TEST(Ueberschriften, RegelnAufZeilen) {
    struct Fall {
        const char* name;
        QList<inhalt::TextZeile> zusatz;
        int seitenzahl;
        QStringList erwartet;
    };
    const QList<Fall> faelle = {
        {"bold numbered at body size, alone", {zeile("2.3 Ergebnisse", 10, 1, true)}, 2, {"1:2.3 Ergebnisse"}},
        {"numbered but not bold", {zeile("2.3 Ergebnisse", 10)}, 2, {}},
        {"too short, too long, too few letters",
         {zeile("A", 20), zeile(QString(121, u'x'), 20), zeile("12 %", 20)}, 2, {}},
        {"three sizes, a fourth smaller",
         {zeile("Groß", 20), zeile("Mittel", 16), zeile("Klein", 12.5), zeile("Kleiner", 12)}, 2,
         {"0:Groß", "1:Mittel", "2:Klein", "2:Kleiner"}},
        {"13.9 and 14.1 share a level", {zeile("Erste", 20), zeile("Zweite", 13.9), zeile("Dritte", 14.1)}, 2,
         {"0:Erste", "1:Zweite", "1:Dritte"}},
        {"numbering depth beats the size rank", {zeile("1.2.3 Tief", 20)}, 2, {"2:1.2.3 Tief"}},
        {"roman numeral, bold", {zeile("IV. Anhang", 10, 1, true)}, 2, {"0:IV. Anhang"}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(titel(inhalt::ueberschriftenAusZeilen(koerper(2) + f.zusatz, f.seitenzahl)), f.erwartet) << f.name;
    EXPECT_TRUE(inhalt::ueberschriftenAusZeilen({}, 3).isEmpty());

    // Running headers: on 3 of 10 pages a text stays, on 4 it goes; up to
    // 3 pages nothing counts as repeated.
    const auto wiederholt = [](int auf, int seitenzahl) {
        QList<inhalt::TextZeile> l = koerper(seitenzahl);
        for (int s = 1; s <= auf; ++s)
            l << zeile("Kopfzeile", 20, s);
        return inhalt::ueberschriftenAusZeilen(l, seitenzahl).size();
    };
    EXPECT_EQ(wiederholt(3, 10), 3);
    EXPECT_EQ(wiederholt(4, 10), 0);
    EXPECT_EQ(wiederholt(3, 3), 3);
    // The repetition test counts the whole document, not the pages read.
    QList<inhalt::TextZeile> lang = koerper(4);
    for (int s = 1; s <= 4; ++s)
        lang << zeile("Kapitel", 20, s);
    EXPECT_EQ(inhalt::ueberschriftenAusZeilen(lang, 1000).size(), 4);
}

// The engine reads each text line with its size and height on the page;
// a closed document gives no headings instead of an error.
TEST(Ueberschriften, ZeilenAusDemDokument) {
    QList<test::TestSeite> seiten;
    for (int i = 1; i <= 3; ++i)
        seiten << test::TestSeite{595, 842, 0,
                                  test::textInhalt(QStringLiteral("Kapitel %1").arg(i), 72, 760, 24) +
                                      test::textInhalt("Ein ganz normaler Absatz mit Text.", 72, 700, 10) +
                                      test::textInhalt("Noch eine Zeile im Fliesstext hier.", 72, 680, 10),
                                  {}};
    const qint64 h = EngineArbeiter::instanz().dokumentOeffnen(test::pdfAusSeiten(seiten)).result().handle;
    const QList<inhalt::TextZeile> zeilen =
        EngineArbeiter::instanz().mitDokument(h, [](FPDF_DOCUMENT d) { return inhalt::_zeilenLesen(d, 2); }).result();
    ASSERT_EQ(zeilen.size(), 6);
    EXPECT_EQ(zeilen[0].text, "Kapitel 1");
    EXPECT_NEAR(zeilen[0].groesse, 24, 0.01);
    EXPECT_GT(zeilen[0].oben, 760);
    EXPECT_LT(zeilen[0].oben, 800);
    EXPECT_EQ(zeilen[5].seite, 2);
    EXPECT_NEAR(zeilen[5].groesse, 10, 0.01);

    const auto gefunden = test::warteAuf(inhalt::ueberschriftenErkennen(h, 3));
    EXPECT_EQ(titel(gefunden), (QStringList{"0:Kapitel 1", "0:Kapitel 2", "0:Kapitel 3"}));
    EXPECT_EQ(gefunden[2].seite, 3);
    EngineArbeiter::instanz().dokumentSchliessen(h).waitForFinished();
    EXPECT_TRUE(test::warteAuf(inhalt::ueberschriftenErkennen(h, 3)).isEmpty());
}

// Read a few pages per engine job, in a document of their own over the
// file's bytes or, when those bytes are not the shown document's, in the
// shown document: the headings are the same either way, the last page's
// included.
TEST(Ueberschriften, EigenesDokumentUndStueckeLiefernDasselbe) {
    QList<test::TestSeite> seiten;
    for (int i = 1; i <= 20; ++i)
        seiten << test::TestSeite{595, 842, 0,
                                  test::textInhalt(QStringLiteral("Kapitel %1").arg(i), 72, 760, 24) +
                                      test::textInhalt("Ein ganz normaler Absatz mit Text.", 72, 700, 10),
                                  {}};
    const QByteArray pdf = test::pdfAusSeiten(seiten);
    const qint64 h = EngineArbeiter::instanz().dokumentOeffnen(pdf).result().handle;
    const QList<std::optional<QByteArray>> quellen{std::nullopt, pdf, test::pdfMitSeiten({"Andere"})};
    for (const std::optional<QByteArray>& bytes : quellen) {
        const auto gefunden = test::warteAuf(inhalt::ueberschriftenErkennen(h, 20, bytes));
        ASSERT_EQ(gefunden.size(), 20) << (bytes ? bytes->size() : -1);
        EXPECT_EQ(gefunden[19].titel, "Kapitel 20");
        EXPECT_EQ(gefunden[19].seite, 20);
    }
    EngineArbeiter::instanz().dokumentSchliessen(h).waitForFinished();
}
