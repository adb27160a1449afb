// The outline tab of the side panel: bookmarks or detected headings, the
// buttons and menus offered for each, the pending outline that keeps the
// last result, and rows made only as they scroll near.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/testhilfe.h"
#include "theme.h"
#include "widgets/nachlade_liste.h"
#include "widgets/seitenleiste_inhalt.h"

#include <QLabel>
#include <QMenu>
#include <QPromise>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// Feeds outlines to the side panel's outline tab as futures and checks the rows, buttons and menus
// it shows. This helper supplies a future that is already finished, and the pending case uses
// promises the test completes itself. daten() bundles the outline with callbacks that count or
// record, tab() shows the widget, and setzen() joins the two. The flag in Inhalt tells real
// bookmarks from detected headings and decides which tools are offered.
QFuture<Inhalt> fertig(Inhalt inhalt) {
    QPromise<Inhalt> p;
    p.start();
    p.addResult(std::move(inhalt));
    p.finish();
    return p.future();
}

class SeitenleisteInhaltTest : public test::BildschirmTest {
protected:
    QList<InhaltsEintrag> gewaehlt;
    QList<std::pair<QString, InhaltsEintrag>> aktionen;
    QStringList werkzeuge;
    int neu = 0, uebernommen = 0;

    // aktuelleSeite counts from 1, whereas the pages inside the entries count from 0: an entry
    // with page 3 belongs to current page 4.
    InhaltsTabDaten daten(QFuture<Inhalt> inhalt, int aktuelleSeite = 1, QList<SeitenEintragPtr> seiten = {}) {
        InhaltsTabDaten d;
        d.inhalt = std::move(inhalt);
        d.seiten = std::move(seiten);
        d.aktuelleSeite = aktuelleSeite;
        d.zuInhalt = [this](const InhaltsEintrag& e) { gewaehlt << e; };
        d.lesezeichenAktion = [this](const QString& id, const InhaltsEintrag& e) { aktionen.append({id, e}); };
        d.lesezeichenNeu = [this] { ++neu; };
        d.ueberschriftenUebernehmen = [this] { ++uebernommen; };
        d.lesezeichenMehr = [this](const QString& id) { werkzeuge << id; };
        return d;
    }

    std::unique_ptr<SeitenleisteInhalt> tab() {
        auto t = std::make_unique<SeitenleisteInhalt>();
        // The fixed size matters: the width decides how titles wrap, the height how many rows are
        // near the view.
        t->resize(300, 600);
        t->show();
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(t.get()));
        return t;
    }

    static QMenu* menue(QWidget* wurzel, const QString& knopf) {
        QMenu* m = test::element<QToolButton>(wurzel, knopf)->menu();
        // Sent by hand so that the menu prepares its entries without being opened on screen.
        emit m->aboutToShow();
        return m;
    }

    // Returns the names in menu order, leaving out dividers and disabled entries.
    static QStringList aktiveEintraege(QMenu* m) {
        QStringList l;
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->isEnabled())
                l << a->objectName();
        return l;
    }
};

TEST_F(SeitenleisteInhaltTest, ErkannteUeberschriften) {
    // The false at the end marks the entries as detected headings, and these carry no bookmark
    // number in their last value.
    const Inhalt inhalt{{{"Einleitung", 0, 0, 700.0, std::nullopt}, {"Grundlagen", 1, 2, 500.0, std::nullopt}}, false};
    auto t = tab();
    t->setzen(daten(fertig(inhalt)));
    test::ereignisseAbarbeiten();

    EXPECT_TRUE(test::element(t.get(), "ueberschriften_uebernehmen")->isVisible());
    auto* notiz = test::element<QLabel>(t.get(), "inhalt_erkannt");
    EXPECT_TRUE(notiz->isVisible());
    EXPECT_EQ(notiz->text(), "Keine Lesezeichen im PDF, Überschriften aus Schriftgröße und Fettdruck erkannt.");
    EXPECT_TRUE(t->findChildren<QToolButton*>(QRegularExpression("^lesezeichen_menue_")).isEmpty())
        << "a detected heading has no bookmark menu";

    EXPECT_EQ(aktiveEintraege(menue(t.get(), "lesezeichen_mehr")),
              QStringList({"lesezeichen_jede_nte", "lesezeichen_aus_text", "lesezeichen_verzeichnis"}));
    // A highlight somewhere enables bookmarks from highlights.
    const auto markiert = SeitenEintrag::neu(
        {.anmerkungen = {Anmerkung::neu({.art = AnmerkungsArt::hervorheben, .punkte = {{0, 0}, {9, 9}}, .farbe = 0xFFFFEB3B, .breite = 1})}});
    t->setzen(daten(fertig(inhalt), 1, {markiert}));
    // Fetched again after setzen so that the menu reflects the new page data.
    QMenu* m = menue(t.get(), "lesezeichen_mehr");
    EXPECT_TRUE(aktiveEintraege(m).contains("lesezeichen_aus_markierungen"));
    for (QAction* a : m->actions())
        if (a->objectName() == "lesezeichen_verzeichnis")
            a->trigger();
    // The callback receives the bare id, without the lesezeichen_ prefix of the action's name.
    EXPECT_EQ(werkzeuge, QStringList({"verzeichnis"}));

    QTest::mouseClick(test::element(t.get(), "ueberschriften_uebernehmen"), Qt::LeftButton);
    QTest::mouseClick(test::element(t.get(), "lesezeichen_neu"), Qt::LeftButton);
    EXPECT_EQ(uebernommen, 1);
    EXPECT_EQ(neu, 1);
    // Row names count from 0, so this is the second heading.
    auto* zeile = test::element(t.get(), "inhalt_1");
    QTest::mouseClick(zeile, Qt::LeftButton, {}, QPoint(60, zeile->height() / 2));
    ASSERT_EQ(gewaehlt.size(), 1);
    EXPECT_EQ(gewaehlt[0], inhalt.eintraege[1]) << "the entry goes back unchanged";
}

TEST_F(SeitenleisteInhaltTest, WerkzeugeNachLesezeichenUndAnzahl) {
    const InhaltsEintrag e{"A", 0, 0, std::nullopt, 0};
    struct Fall {
        Inhalt inhalt;
        QStringList aktiv;
    };
    // These two tools work without any entry, so every case expects them.
    const QStringList immer{"jede_nte", "aus_text"};
    for (const Fall& f : {
             // One bookmark adds export, title, checking and the table of contents. Sorting and
             // the search for duplicates need at least two. Two detected headings offer only the
             // table of contents, as the other tools work on bookmarks.
             Fall{{{}, true}, immer},
             Fall{{{e}, true}, immer + QStringList{"als_text", "als_html", "titel", "pruefen", "verzeichnis"}},
             Fall{{{e, e}, true},
                  immer + QStringList{"sortieren", "alphabetisch", "als_text", "als_html", "titel", "duplikate",
                                      "pruefen", "verzeichnis", "seiten_sortieren"}},
             Fall{{{e, e}, false}, immer + QStringList{"verzeichnis"}},
         }) {
        QStringList aktiv;
        for (const auto& w : SeitenleisteInhalt::werkzeuge())
            if (!w.id.isEmpty() && SeitenleisteInhalt::werkzeugAktiv(w.id, f.inhalt, false))
                aktiv << w.id;
        // Both lists are sorted, since only the set of tools counts here and not their order in
        // the menu.
        aktiv.sort();
        QStringList erwartet = f.aktiv;
        erwartet.sort();
        EXPECT_EQ(aktiv, erwartet) << f.inhalt.eintraege.size() << " " << f.inhalt.ausLesezeichen;
    }
}

TEST_F(SeitenleisteInhaltTest, LesezeichenZeilenEinzugFarbeUndMenue) {
    const Inhalt inhalt{{{"Teil", 0, 3, std::nullopt, 0},
                         {"Abschnitt mit einem sehr langen Titel, der über mehrere Zeilen laufen muss und "
                          "nach der dritten Zeile mit Auslassungspunkten endet, weil er so lang ist",
                          2, 3, std::nullopt, 1},
                         {"Anhang", 0, 9, std::nullopt, 2}},
                        true};
    auto t = tab();
    t->setzen(daten(fertig(inhalt), 4));
    test::ereignisseAbarbeiten();
    EXPECT_FALSE(test::element(t.get(), "ueberschriften_uebernehmen")->isVisible());
    EXPECT_FALSE(test::element(t.get(), "inhalt_erkannt")->isVisible());

    auto* tief = test::element<ListenZeile>(t.get(), "inhalt_1");
    EXPECT_EQ(tief->aufbau().raender.left(), 40) << "level 2: 12 + 2 × 14";
    // The entry's page 3 counts from 0 and is shown as 4.
    EXPECT_EQ(tief->aufbau().rechts, "4");
    const QStringList zeilen = tief->titelZeilen();
    EXPECT_EQ(zeilen.size(), 3);
    EXPECT_TRUE(zeilen.back().endsWith(QChar(0x2026))) << zeilen.back().toStdString();

    const QColor primaer = theme::aktuell().primaer;
    // Looks the row up on each call, so no pointer to a row from before the next setzen is used.
    auto farbe = [&](const char* k) { return test::element<ListenZeile>(t.get(), k)->aufbau().titelFarbe; };
    EXPECT_EQ(farbe("inhalt_0"), primaer);
    EXPECT_EQ(farbe("inhalt_1"), primaer) << "every entry on the current page";
    // No value means the row keeps its normal title colour.
    EXPECT_EQ(farbe("inhalt_2"), std::nullopt);
    // Page 10 is index 9, so the mark moves to the last entry. No events are run in between: a
    // finished outline has to show at once.
    t->setzen(daten(fertig(inhalt), 10));
    EXPECT_EQ(farbe("inhalt_0"), std::nullopt);
    EXPECT_EQ(farbe("inhalt_2"), primaer);

    QMenu* m = menue(t.get(), "lesezeichen_menue_2");
    EXPECT_EQ(m->actions().size(), 9) << "seven entries and two dividers";
    for (QAction* a : m->actions())
        if (a->objectName() == "lesezeichen_aktion_einruecken")
            a->trigger();
    ASSERT_EQ(aktionen.size(), 1);
    EXPECT_EQ(aktionen[0].first, "einruecken");
    EXPECT_EQ(aktionen[0].second, inhalt.eintraege[2]);
}

TEST_F(SeitenleisteInhaltTest, LeeresInhaltsverzeichnis) {
    auto t = tab();
    t->setzen(daten(fertig({})));
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(test::element(t.get(), "lesezeichen_neu")->isVisible());
    EXPECT_TRUE(test::element(t.get(), "lesezeichen_mehr")->isVisible());
    EXPECT_FALSE(test::element(t.get(), "ueberschriften_uebernehmen")->isVisible());
    auto* leer = test::element<QLabel>(t.get(), "inhalt_leer");
    EXPECT_TRUE(leer->isVisible());
    EXPECT_EQ(leer->text(),
              "Keine Lesezeichen und keine Überschriften gefunden.\nBei Scans erst die Texterkennung laufen lassen.");
    // A table of contents needs at least one entry.
    EXPECT_FALSE(aktiveEintraege(menue(t.get(), "lesezeichen_mehr")).contains("lesezeichen_verzeichnis"));
}

TEST_F(SeitenleisteInhaltTest, AusstehendesInhaltsverzeichnisBehaeltDasLetzte) {
    auto t = tab();
    QPromise<Inhalt> erstes;
    erstes.start();
    // Started but not finished, so the tab has neither a result nor an older one to keep and shows
    // the loading indicator without buttons.
    t->setzen(daten(erstes.future()));
    EXPECT_TRUE(test::element(t.get(), "inhalt_laedt")->isVisible()) << "nothing to show yet";
    EXPECT_FALSE(test::element(t.get(), "lesezeichen_neu")->isVisible());

    const Inhalt a{{{"Alt", 0, 0, std::nullopt, 0}}, true};
    erstes.addResult(a);
    erstes.finish();
    // The spy may be set up after finish() because the result reaches the tab only through the
    // event loop, which wait() runs.
    QSignalSpy gezeigt(t.get(), &SeitenleisteInhalt::ergebnisGezeigt);
    ASSERT_TRUE(gezeigt.wait(test::haengtNachMs));
    EXPECT_EQ(t->gezeigt(), a);

    // A new outline is pending: the old one stays, no progress indicator.
    QPromise<Inhalt> zweites, drittes;
    zweites.start();
    drittes.start();
    t->setzen(daten(zweites.future()));
    EXPECT_EQ(t->gezeigt(), a);
    EXPECT_FALSE(test::element(t.get(), "inhalt_laedt")->isVisible());
    EXPECT_TRUE(test::element(t.get(), "inhalt_0")->isVisible());

    // An even newer one replaces it before it completes: its late result is dropped.
    t->setzen(daten(drittes.future()));
    // The tab has already moved on to the third future, so this result must not replace the shown
    // outline.
    zweites.addResult(Inhalt{{{"Veraltet", 0, 0, std::nullopt, 0}}, true});
    zweites.finish();
    // Lets the late result arrive if the tab were still listening; otherwise the next check would
    // prove nothing.
    test::ereignisseAbarbeiten();
    EXPECT_EQ(t->gezeigt(), a);

    drittes.setException(std::make_exception_ptr(FormatFehler("Gliederung beschädigt")));
    drittes.finish();
    // The signal also reports a failure, not just a usable outline.
    ASSERT_TRUE(gezeigt.wait(test::haengtNachMs));
    auto* fehler = test::element<QLabel>(t.get(), "inhalt_fehler");
    EXPECT_TRUE(fehler->isVisible());
    EXPECT_EQ(fehler->text(), "Inhalt nicht lesbar: Gliederung beschädigt");
    EXPECT_FALSE(test::element(t.get(), "lesezeichen_neu")->isVisible()) << "no buttons after a failure";
    // Waiting keeps the old outline, but a failure drops it.
    EXPECT_FALSE(t->gezeigt().has_value());

    // A later good result takes the error away and brings the buttons back.
    t->setzen(daten(fertig(a)));
    EXPECT_FALSE(fehler->isVisible());
    EXPECT_TRUE(test::element(t.get(), "lesezeichen_neu")->isVisible());
}

TEST_F(SeitenleisteInhaltTest, ZeilenEntstehenBeimBlaettern) {
    Inhalt gross{{}, true};
    // Levels run through 0, 1, 2 and ten entries share a page: entry 37 has level 1 and page index
    // 3.
    for (int i = 0; i < 5000; ++i)
        gross.eintraege.append({QStringLiteral("Abschnitt %1").arg(i), i % 3, i / 10, std::nullopt, i});
    auto t = tab();
    t->setzen(daten(fertig(gross)));
    test::ereignisseAbarbeiten();
    auto* liste = test::element<NachladeListe>(t.get(), "inhalt_liste");
    const auto anfangs = liste->gebauteZeilen().size();
    EXPECT_GT(anfangs, 10);
    EXPECT_LT(anfangs, 200) << "only rows near the view are made";
    // Jumps straight to the end. New rows must appear there, while the total stays below 5000.
    liste->verticalScrollBar()->setValue(liste->verticalScrollBar()->maximum());
    test::ereignisseAbarbeiten();
    EXPECT_GT(liste->gebauteZeilen().size(), anfangs);
    EXPECT_LT(liste->gebauteZeilen().size(), 5000);
}

TEST(ListenZeilen, TextWirdNachZeilenGekuerzt) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    struct Fall {
        QString text;
        int breite, max;
        int zeilen;
        bool ellipse;
    };
    const QString lang = QString(QStringLiteral("Wort ")).repeated(200);
    // Empty text gives no line at all. Unbroken text of 100,000 characters must still be split
    // inside the word. The ellipsis marks wrapped text that was cut; the case with its own line
    // breaks ends after two lines without one.
    for (const Fall& c : {Fall{"", 100, 3, 0, false}, Fall{"kurz", 300, 3, 1, false}, Fall{lang, 200, 3, 3, true},
                          Fall{"eins\nzwei\ndrei", 300, 2, 2, false}, Fall{QString(100'000, 'x'), 200, 2, 2, true},
                          Fall{lang, 200, 1, 1, true}}) {
        const QStringList z = nachlade_liste::zeilen(c.text, f, c.breite, c.max);
        EXPECT_EQ(z.size(), c.zeilen) << c.text.left(20).toStdString();
        // An empty list has no last line to look at.
        if (!z.isEmpty())
            EXPECT_EQ(z.back().endsWith(QChar(0x2026)), c.ellipse) << z.back().toStdString();
        // One pixel of tolerance, because QFontMetrics reports whole pixels.
        for (const QString& s : z)
            EXPECT_LE(QFontMetrics(f).horizontalAdvance(s), c.breite + 1) << s.toStdString();
    }
}

}  // namespace
