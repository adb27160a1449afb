// The viewer's text searcher: debounce, order, stepping without
// wrap-around, showing matches, restarting, painting.
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/text_sucher.h"

#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Opens small generated PDFs in a real view, runs a searcher on that view's controller and checks
// what it finds, where it moves and what it paints. The work is asynchronous: a test waits until
// the view is ready, calls suchen, and reads the matches once laeuft has gone false. The view and
// the searcher both take the controller, so it is declared first and destroyed last. Page numbers
// in matches count from 1, while match indices and the page list count from 0.
struct Aufbau {
    PdfAnsichtSteuerung steuerung;
    PdfAnsicht ansicht{&steuerung};
    TextSucher sucher{steuerung};

    // The view gets its size by hand, since no window lays it out. The document may still be
    // loading on return, so callers wait with bereit before they search.
    explicit Aufbau(const QStringList& seiten) {
        ansicht.resize(500, 400);
        ansicht.oeffnen(test::pdfMitSeiten(seiten), QStringLiteral("suche"));
    }
    bool bereit() { return test::warteBis([&] { return ansicht.istBereit(); }); }
    // Waiting right after suchen cannot pass too early, because suchen sets laeuft before it
    // returns.
    bool fertig() { return test::warteBis([&] { return !sucher.laeuft(); }); }
    // Reduces each match to its page and the text as the page spells it, so one comparison checks
    // order, page and original case.
    QList<std::pair<int, QString>> treffer() const {
        QList<std::pair<int, QString>> t;
        for (const TextBereich& b : sucher.treffer())
            t.append({b.seite, b.text()});
        return t;
    }
};

using Treffer = QList<std::pair<int, QString>>;

}  // namespace

TEST(TextSucher, FindetOhneGrossKleinInSeitenreihenfolgeUndSpringtOhneUmlauf) {
    Aufbau a({"Stahl und Beton", "kein Treffer hier", "STAHL stahl", "Holz", "Stahlbeton"});
    ASSERT_TRUE(a.bereit());
    QSignalSpy geaendert(&a.sucher, &TextSucher::geaendert);
    a.sucher.suchen(QStringLiteral("stahl"));
    EXPECT_TRUE(a.sucher.laeuft());
    EXPECT_TRUE(a.sucher.treffer().isEmpty());
    ASSERT_TRUE(a.fertig());
    // Page 3 gives two matches in reading order, and page 5 gives one inside the longer word
    // Stahlbeton, so whole words are not required.
    EXPECT_EQ(a.treffer(), (Treffer{{1, "Stahl"}, {3, "STAHL"}, {3, "stahl"}, {5, "Stahl"}}));
    EXPECT_FALSE(geaendert.isEmpty());
    // Moved to the first match.
    EXPECT_EQ(a.sucher.aktuellerTreffer(), 0);
    EXPECT_EQ(a.steuerung.seitenNummer(), 1);
    const TextBereich& erster = a.sucher.treffer()[0];
    // There is one box for each character of the page text, so a match's start and end index both
    // lists alike.
    EXPECT_EQ(erster.zeichenBoxen.size(), erster.seitenText.size());

    // The future returned by the step is not awaited here: index and page must have changed by the
    // time the call returns.
    a.sucher.naechster();
    EXPECT_EQ(a.sucher.aktuellerTreffer(), 1);
    EXPECT_EQ(a.steuerung.seitenNummer(), 3);  // moving shows the match and sets the page
    a.sucher.naechster();
    a.sucher.naechster();
    EXPECT_EQ(a.sucher.aktuellerTreffer(), 3);
    EXPECT_EQ(a.steuerung.seitenNummer(), 5);
    a.sucher.naechster();  // no wrap-around at the end
    EXPECT_EQ(a.sucher.aktuellerTreffer(), 3);
    // Five steps back from index 3 are two more than there are matches before it, and the surplus
    // ones must stay at 0.
    for (int i = 0; i < 5; ++i)
        a.sucher.vorheriger();
    EXPECT_EQ(a.sucher.aktuellerTreffer(), 0);  // nor at the start

    // Without a current match, previous goes to the last one.
    a.sucher.zuruecksetzen();
    EXPECT_TRUE(a.sucher.treffer().isEmpty());
    EXPECT_FALSE(a.sucher.laeuft());
    // With false the search does not move to its first match, which leaves no current one.
    a.sucher.suchen(QStringLiteral("stahl"), false);
    ASSERT_TRUE(a.fertig());
    EXPECT_FALSE(a.sucher.aktuellerTreffer());
    a.sucher.vorheriger();
    EXPECT_EQ(a.sucher.aktuellerTreffer(), 3);
}

TEST(TextSucher, FindetWoerterUeberDenZeilenumbruchHinweg) {
    QList<test::TestSeite> seiten(1);
    seiten[0].inhalt = test::textInhalt(QStringLiteral("Die Doku-"), 72, 700, 12) +
                       test::textInhalt(QStringLiteral("mentation im PDF-"), 72, 686, 12) +
                       test::textInhalt(QStringLiteral("Format liegt bei"), 72, 672, 12);
    PdfAnsichtSteuerung steuerung;
    PdfAnsicht ansicht{&steuerung};
    TextSucher sucher{steuerung};
    ansicht.resize(500, 400);
    ansicht.oeffnen(test::pdfAusSeiten(seiten), QStringLiteral("getrennt"));
    ASSERT_TRUE(test::warteBis([&] { return ansicht.istBereit(); }));
    // A hyphen at a line end may be typed or left out, so both "Doku-" and "Dokumentation" match.
    // The break after it does not count as a space, hence 0 for "Doku mentation", while "bei Die"
    // would need the text to run from its end back to its start.
    const QList<std::pair<const char*, int>> faelle = {
        {"Dokumentation", 1},  // a word broken across lines, without its hyphen
        {"PDF-Format", 1},     // a word with a hyphen of its own
        {"Doku-", 1},
        {"im PDF", 1},
        {"mentation im", 1},
        {"Doku mentation", 0},
        {"Format liegt bei", 1},
        {"bei Die", 0},
    };
    for (const auto& [gesucht, anzahl] : faelle) {
        SCOPED_TRACE(gesucht);
        sucher.suchen(QString::fromUtf8(gesucht), false);
        ASSERT_TRUE(test::warteBis([&] { return !sucher.laeuft(); }));
        EXPECT_EQ(sucher.treffer().size(), anzahl);
    }
    // A match over two lines is painted on both.
    sucher.suchen(QStringLiteral("Dokumentation"), false);
    ASSERT_TRUE(test::warteBis([&] { return !sucher.laeuft(); }));
    ASSERT_EQ(sucher.treffer().size(), 1);
    const TextBereich& t = sucher.treffer()[0];
    // One rectangle covers "Doku-" on the first line, the other "mentation" on the second.
    EXPECT_EQ(ansicht_geometrie::zeilenRechtecke(t.seitenText, t.zeichenBoxen, t.start, t.ende).size(), 2);
}

TEST(TextSucher, NurDieLetzteAnfrageInnerhalbDerWartezeitZaehlt) {
    Aufbau a({"Beton und Stahl", "Holz"});
    ASSERT_TRUE(a.bereit());
    a.sucher.suchen(QStringLiteral("beton"));
    // No events are served between the two calls, so "beton" is still waiting when it is replaced;
    // had it run, page 1 would be listed.
    a.sucher.suchen(QStringLiteral("holz"));
    ASSERT_TRUE(a.fertig());
    EXPECT_EQ(a.treffer(), (Treffer{{2, "Holz"}}));

    // The same text again starts nothing.
    QSignalSpy geaendert(&a.sucher, &TextSucher::geaendert);
    a.sucher.suchen(QStringLiteral("holz"));
    EXPECT_FALSE(a.sucher.laeuft());
    EXPECT_TRUE(geaendert.isEmpty());

    // Nothing found: no matches, no current match.
    a.sucher.suchen(QStringLiteral("glas"));
    ASSERT_TRUE(a.fertig());
    EXPECT_TRUE(a.sucher.treffer().isEmpty());
    EXPECT_FALSE(a.sucher.aktuellerTreffer());
    // Even with no matches the step must finish its future, or this wait would fail.
    test::warteAuf(a.sucher.naechster());
    EXPECT_FALSE(a.sucher.aktuellerTreffer());
}

TEST(TextSucher, StartetNeuWennEineSeiteMitTrefferSichAendert) {
    Aufbau a({"eins Stahl", "zwei", "drei Stahl"});
    ASSERT_TRUE(a.bereit());
    a.sucher.suchen(QStringLiteral("stahl"), false);
    ASSERT_TRUE(a.fertig());
    ASSERT_EQ(a.sucher.treffer().size(), 2);
    QSignalSpy geaendert(&a.sucher, &TextSucher::geaendert);

    // A page without a match changes: nothing happens.
    test::warteAuf(a.ansicht.dokument()->seitenNeuLaden({2}));
    // Page numbers count from 1 here, so 2 is the page "zwei".
    EXPECT_FALSE(a.sucher.laeuft());
    EXPECT_TRUE(geaendert.isEmpty());

    // A page with one: the search runs again by itself.
    test::warteAuf(a.ansicht.dokument()->seitenNeuLaden({3}));
    ASSERT_TRUE(a.fertig());
    // The reloaded text is unchanged, so the matches are the same two; the signal below is what
    // shows that a new search ran.
    EXPECT_EQ(a.treffer(), (Treffer{{1, "Stahl"}, {3, "Stahl"}}));
    EXPECT_FALSE(geaendert.isEmpty());
}

TEST(TextSucher, MaltTrefferGelbUndDenAktuellenOrange) {
    Aufbau a({"Beton Stahl Beton"});
    ASSERT_TRUE(a.bereit());
    a.sucher.suchen(QStringLiteral("beton"));
    ASSERT_TRUE(a.fertig());
    ASSERT_EQ(a.sucher.treffer().size(), 2);
    const AnsichtSeite seite = a.ansicht.dokument()->seiten()[0];
    // One pixel for each page unit, so the page rectangle and the image coincide.
    QImage bild(int(seite.breite), int(seite.hoehe), QImage::Format_ARGB32);
    bild.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter maler(&bild);
        a.sucher.trefferMalen(maler, QRectF(0, 0, seite.breite, seite.hoehe), seite);
    }
    // Samples the middle of the match's first character. Only the matches are painted, not the
    // page's text, so no glyph can cover that point.
    const auto farbeBei = [&](const TextBereich& t) {
        const PdfRechteck& b = t.zeichenBoxen[t.start];
        const QPointF p = ansicht_geometrie::seitenPunktInRechteck(seite, b.mitte(), QRectF(0, 0, seite.breite, seite.hoehe));
        return QColor(bild.pixel(p.toPoint()));
    };
    // Over white at alpha 127: orange for the current match, yellow else.
    const QColor aktuell = farbeBei(a.sucher.treffer()[0]);
    const QColor anderer = farbeBei(a.sucher.treffer()[1]);
    // Green comes to about 203 here and 245 for the other match, far enough apart for a tolerance
    // of 2 that absorbs rounding. White has 255 in blue where the yellow has about 157, so the
    // blue check shows that the second match is painted at all.
    EXPECT_NEAR(aktuell.green(), (0x98 * 127 + 255 * 128) / 255, 2);
    EXPECT_NEAR(anderer.green(), (0xEB * 127 + 255 * 128) / 255, 2);
    EXPECT_NEAR(anderer.blue(), (0x3B * 127 + 255 * 128) / 255, 2);
    // Beside the matches nothing is painted.
    EXPECT_EQ(bild.pixel(5, 5), QColor(Qt::white).rgb());
}
