// The comments tab of the side panel: comments grouped by page with their
// replies, the filter bar and its choosers, the row texts by kind, the menus
// and the callbacks every choice goes to.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/kommentar_liste.h"
#include "widgets/nachlade_liste.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QToolButton>

using namespace velmor;

namespace {

// Builds comments in memory, shows them in the list widget and checks its rows, filters, menus and
// callbacks. eigene, fremde and seite make the data, daten joins it with callbacks that record
// their calls in the fixture, and liste puts a widget with both on screen. Tests then act through
// named buttons and menu entries, let pending events run and read the rows again, because new data
// or a new filter changes the rows.
AnmerkungPtr eigene(AnmerkungsArt art, QString autor = {}, KommentarStatus status = KommentarStatus::keiner,
                    QString text = {}, double massstab = 100) {
    return Anmerkung::neu({.art = art,
                           .autor = std::move(autor),
                           .status = status,
                           .punkte = {{10, 10}, {110, 10}},
                           .farbe = 0xFFD32F2F,
                           .breite = 2,
                           .text = std::move(text),
                           .massstab = massstab});
}

// typ is a plain number, and the tests below rely on how the list names it: 1 counts as the same
// kind as an own note, 5 is listed as "Rechteck" and 9 as "Hervorheben".
FremdeAnmerkungPtr fremde(int typ, QString autor = {}, QString text = {}, bool entfernt = false,
                          KommentarStatus status = KommentarStatus::keiner) {
    return FremdeAnmerkung::neu(
        {.status = status, .entfernt = entfernt, .typ = typ, .text = std::move(text), .autor = std::move(autor)});
}

// Own and foreign comments stay in two lists with an index each, so one page can have both
// kommentar_0_0 and fremd_0_0.
SeitenEintragPtr seite(QList<AnmerkungPtr> a, QList<FremdeAnmerkungPtr> f = {}) {
    return SeitenEintrag::neu({.anmerkungen = std::move(a), .fremde = std::move(f)});
}

// The lists below record what the callbacks were given. Each test gets a fresh fixture, so they
// start empty and their sizes count the calls of that test alone.
class KommentarListeTest : public test::BildschirmTest {
protected:
    QStringList exporte;
    QList<std::pair<int, AnmerkungPtr>> zuAnmerkung;
    QList<int> zuSeite;
    QList<std::tuple<int, KommentarObjekt, QString>> aktionen;

    // The callbacks hold this, so a list made with them must not outlive the fixture. Tests that
    // set new data go through here again, so the callbacks come with it.
    KommentarListenDaten daten(QList<SeitenEintragPtr> seiten) {
        KommentarListenDaten d;
        d.seiten = std::move(seiten);
        d.kommentareExportieren = [this](const QString& art) { exporte << art; };
        d.zuAnmerkung = [this](int s, const AnmerkungPtr& a) { zuAnmerkung.append({s, a}); };
        d.zuSeite = [this](int s) { zuSeite << s; };
        d.kommentarAktion = [this](int s, const KommentarObjekt& o, const QString& id) { aktionen.append({s, o, id}); };
        return d;
    }

    std::unique_ptr<KommentarListe> liste(QList<SeitenEintragPtr> seiten) {
        auto l = std::make_unique<KommentarListe>();
        l->setzen(daten(std::move(seiten)));
        l->resize(320, 700);
        l->show();
        // An ASSERT would not compile here, as it returns without a value; a window that never
        // appears is recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(l.get()));
        test::ereignisseAbarbeiten();
        return l;
    }

    static QMenu* menue(QWidget* wurzel, const QString& knopf) {
        QMenu* m = test::element<QToolButton>(wurzel, knopf)->menu();
        // Runs whatever is connected to the menu's opening, so its entries are current, without
        // popping it up and blocking the test.
        emit m->aboutToShow();
        return m;
    }

    static void waehle(QMenu* m, const QString& schluessel) {
        for (QAction* a : m->actions())
            if (a->objectName() == schluessel) {
                // Returns after the first match: falling out of the loop would report the key as
                // missing. That failure keeps a mistyped key from passing unnoticed.
                a->trigger();
                test::ereignisseAbarbeiten();
                return;
            }
        ADD_FAILURE() << "kein Eintrag " << schluessel.toStdString();
    }

    // A divider becomes a dash and keeps its place, so a comparison also checks where it stands.
    static QStringList texte(QMenu* m) {
        QStringList l;
        for (QAction* a : m->actions())
            l << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return l;
    }

    // The keys of the own and foreign rows made, in order.
    static QStringList zeilen(KommentarListe* l) {
        // Both ends are anchored so that only whole rows count: kommentar_0_1 matches, while the
        // page head kommentar_kopf_0 and the button kommentar_0_0_menue do not.
        static const QRegularExpression zeile(QStringLiteral("^(kommentar|fremd)_\\d+_\\d+$"));
        QStringList k;
        for (QWidget* w : test::element<NachladeListe>(l, "kommentar_liste")->gebauteZeilen())
            if (zeile.match(w->objectName()).hasMatch())
                k << w->objectName();
        return k;
    }
};

TEST(KommentarFilterWert, PasstUndMit) {
    const KommentarFilter leer;
    EXPECT_FALSE(leer.aktiv());
    EXPECT_TRUE(leer.passt("Notiz", "", KommentarStatus::keiner));
    // mit takes a function for each criterion, which keeps three cases apart: no function leaves
    // the value alone, a function with a value sets it, and one giving an empty optional clears
    // it.
    const KommentarFilter f = leer.mit({.autor = [] { return std::optional<QString>("QA"); }});
    EXPECT_TRUE(f.aktiv());
    EXPECT_TRUE(f.passt("Notiz", "QA", KommentarStatus::erledigt));
    EXPECT_FALSE(f.passt("Notiz", "QA ", KommentarStatus::keiner)) << "authors compare exactly";
    const KommentarFilter g = f.mit({.status = [] { return std::optional<KommentarStatus>(KommentarStatus::angenommen); }});
    EXPECT_EQ(g.autor(), "QA") << "a criterion left out keeps its value";
    EXPECT_FALSE(g.passt("Notiz", "QA", KommentarStatus::keiner));
    // g asks for the author QA and the status angenommen; clearing the author leaves the status as
    // the only criterion.
    EXPECT_EQ(g.mit({.autor = [] { return std::optional<QString>(); }}),
              KommentarFilter(std::nullopt, std::nullopt, KommentarStatus::angenommen));
}

TEST_F(KommentarListeTest, OhneKommentareNurDerHinweis) {
    // The foreign comment on the first page is marked as removed, so despite its text it does not
    // count and the list is empty.
    auto l = liste({seite({}, {fremde(1, "X", "weg", true)}), seite({})});
    auto* leer = test::element<QLabel>(l.get(), "kommentare_leer");
    EXPECT_TRUE(leer->isVisible());
    EXPECT_EQ(leer->text(), "Noch keine Kommentare.\nAnmerkungen erscheinen hier nach Seiten sortiert.");
    EXPECT_TRUE(l->findChildren<QToolButton*>("kommentare_csv").isEmpty());
}

TEST_F(KommentarListeTest, SeitenkoepfeZeilenUndKeinFilterBeiGleichenWerten) {
    const auto a = eigene(AnmerkungsArt::notiz, "Ute", KommentarStatus::keiner, "Erste Zeile\nzweite");
    const auto b = eigene(AnmerkungsArt::notiz, "Ute");
    const auto f = fremde(1, "Ute", "  Von außen  ");
    auto l = liste({seite({a, b}, {f}), seite({}), seite({eigene(AnmerkungsArt::notiz, "Ute")})});
    // Two own comments and one foreign make 3. The object name counts pages from 0, the text from
    // 1, and the empty second page has no row of its own between them.
    EXPECT_EQ(test::element<QLabel>(l.get(), "kommentar_kopf_0")->text(), "Seite 1  ·  3");
    EXPECT_EQ(test::element<QLabel>(l.get(), "kommentar_kopf_2")->text(), "Seite 3  ·  1");
    EXPECT_EQ(zeilen(l.get()), QStringList({"kommentar_0_0", "kommentar_0_1", "fremd_0_0", "kommentar_2_0"}));
    EXPECT_TRUE(l->findChildren<QToolButton*>(QRegularExpression("^filter_")).isEmpty())
        << "one kind, one author, one status: no filter bar";
    EXPECT_TRUE(l->findChildren<QToolButton*>("messwerte_csv").isEmpty()) << "no measurement";

    // Only the first line of the text is used, followed by the author; the foreign text below also
    // loses its outer blanks.
    EXPECT_EQ(test::element<ListenZeile>(l.get(), "kommentar_0_0")->aufbau().untertitel, "Erste Zeile · Ute");
    EXPECT_EQ(test::element<ListenZeile>(l.get(), "fremd_0_0")->aufbau().untertitel, "Von außen · Ute");
    EXPECT_EQ(test::element<QLabel>(l.get(), "fremd_0_0_extern")->toolTip(), "Aus einem anderen Programm");

    auto* zeile = test::element(l.get(), "kommentar_0_1");
    QTest::mouseClick(zeile, Qt::LeftButton, {}, QPoint(40, zeile->height() / 2));
    zeile = test::element(l.get(), "fremd_0_0");
    QTest::mouseClick(zeile, Qt::LeftButton, {}, QPoint(40, zeile->height() / 2));
    // A click on an own row hands over the comment itself, one on a foreign row only the page, so
    // each list holds one entry.
    ASSERT_EQ(zuAnmerkung.size(), 1);
    EXPECT_EQ(zuAnmerkung[0], std::pair(0, b));
    EXPECT_EQ(zuSeite, QList<int>({0}));

    QTest::mouseClick(test::element(l.get(), "kommentare_zusammenfassung"), Qt::LeftButton);
    EXPECT_EQ(exporte, QStringList({"zusammenfassung"}));
}

TEST_F(KommentarListeTest, FilterNachAutorArtUndStatus) {
    const auto qa = eigene(AnmerkungsArt::hervorheben, "QA");
    const auto ohne = eigene(AnmerkungsArt::notiz, "");
    const auto fremdeMarkierung = fremde(9, "QA");
    auto l = liste({seite({qa, ohne}), seite({}, {fremdeMarkierung})});
    EXPECT_EQ(zeilen(l.get()), QStringList({"kommentar_0_0", "kommentar_0_1", "fremd_1_0"}));
    EXPECT_TRUE(l->findChildren<QToolButton*>("filter_status").isEmpty()) << "one status only";

    QMenu* autoren = menue(l.get(), "filter_autor");
    EXPECT_EQ(texte(autoren), QStringList({"Alle Autoren", "QA", "ohne Autor"})) << "upper case sorts first";
    // The number is the place in the menu: 0 is every author, 1 is QA and 2 the comments without
    // an author.
    waehle(autoren, "filter_autor_2");
    // An empty name is a criterion that is set; no criterion at all would be an empty optional.
    EXPECT_EQ(l->filter().autor(), "");
    // The row keeps its index within the unfiltered page, so the one left is still number 1, while
    // the page head counts only what passes.
    EXPECT_EQ(zeilen(l.get()), QStringList({"kommentar_0_1"}));
    EXPECT_EQ(test::element<QLabel>(l.get(), "kommentar_kopf_0")->text(), "Seite 1  ·  1");
    auto* chip = test::element<QToolButton>(l.get(), "filter_autor");
    EXPECT_EQ(chip->text(), "ohne Autor");
    EXPECT_TRUE(chip->property("gesetzt").toBool());

    // The filter survives a rebuild with new data.
    l->setzen(daten({seite({qa, ohne, eigene(AnmerkungsArt::notiz, "")}), seite({}, {fremdeMarkierung})}));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(zeilen(l.get()), QStringList({"kommentar_0_1", "kommentar_0_2"}));

    // The menu is fetched anew, since the data was replaced after the first one was read. Entry 0
    // clears the criterion.
    waehle(menue(l.get(), "filter_autor"), "filter_autor_0");
    EXPECT_FALSE(l->filter().aktiv());
    // An own and a foreign highlight are one kind.
    QMenu* arten = menue(l.get(), "filter_art");
    EXPECT_EQ(texte(arten), QStringList({"Alle Arten", "Hervorheben", "Notiz"}));
    waehle(arten, "filter_art_1");
    EXPECT_EQ(zeilen(l.get()), QStringList({"kommentar_0_0", "fremd_1_0"}));

    // A status nobody has: nothing passes.
    l->filterSetzen(KommentarFilter(std::nullopt, std::nullopt, KommentarStatus::angenommen));
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(zeilen(l.get()).isEmpty());
    EXPECT_EQ(test::element<QLabel>(l.get(), "kommentare_kein_treffer")->text(), "Kein Kommentar passt zum Filter.");
    // The filter bar has to stay when nothing passes, or there would be no way back to the full
    // list from here.
    EXPECT_FALSE(test::element(l.get(), "kommentar_filter")->isHidden());

    // Leaving the tab ends the filter.
    l->hide();
    EXPECT_FALSE(l->filter().aktiv());
    l->show();
    test::ereignisseAbarbeiten();
    // Three own comments on the first page, one of them from the second setzen, and the foreign
    // one on the second page.
    EXPECT_EQ(zeilen(l.get()).size(), 4) << "every comment again";
}

// Comments that come in after the list was shown (a file's annotations read
// page by page) join it without the rows in view being made anew; a comment
// that changed is made anew, and the export buttons and the filter bar take
// what the new comments bring.
TEST_F(KommentarListeTest, NeueKommentareLassenDieGebautenZeilenStehen) {
    // a and b have equal content but are two objects, each with a row of its own.
    const auto a = eigene(AnmerkungsArt::notiz, "Ute");
    const auto b = eigene(AnmerkungsArt::notiz, "Ute");
    const SeitenEintragPtr erste = seite({a, b});
    auto l = liste({erste, seite({}), seite({})});
    // The addresses of the row widgets serve as proof of identity: the same address after setzen
    // means the row was kept. After a rebuild they are only compared, never followed.
    QWidget* zeileA = test::element(l.get(), "kommentar_0_0");
    QWidget* zeileB = test::element(l.get(), "kommentar_0_1");
    EXPECT_TRUE(l->findChildren<QToolButton*>(QRegularExpression("^filter_")).isEmpty());

    // The first page passes the same entry again and the third gains two comments. Their author
    // and kinds differ from Ute's notes, which brings up the filter bar, and the measurement
    // brings the button for the values.
    l->setzen(daten({erste, seite({}), seite({eigene(AnmerkungsArt::messung, "Bea")}, {fremde(5, "Bea")})}));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(test::element(l.get(), "kommentar_0_0"), zeileA);
    EXPECT_EQ(test::element(l.get(), "kommentar_0_1"), zeileB);
    EXPECT_EQ(zeilen(l.get()), QStringList({"kommentar_0_0", "kommentar_0_1", "kommentar_2_0", "fremd_2_0"}));
    EXPECT_EQ(test::element<QLabel>(l.get(), "kommentar_kopf_2")->text(), "Seite 3  ·  2");
    EXPECT_EQ(texte(menue(l.get(), "filter_autor")), QStringList({"Alle Autoren", "Bea", "Ute"}));
    EXPECT_EQ(texte(menue(l.get(), "filter_art")), QStringList({"Alle Arten", "Notiz", "Rechteck", "Strecke messen"}));
    // The buttons and the bar must be there once each; a second setzen that only added its own
    // would leave two.
    EXPECT_EQ(l->findChildren<QToolButton*>("messwerte_csv").size(), 1);
    EXPECT_EQ(l->findChildren<QWidget*>("kommentare_export").size(), 1);
    EXPECT_EQ(l->findChildren<QWidget*>("kommentar_filter").size(), 1);

    // The copy changes the status alone and keeps the author, so the new subtitle still begins
    // with Ute.
    const auto erledigt = b->kopie({.status = KommentarStatus::erledigt});
    l->setzen(daten({seite({a, erledigt}), seite({}), seite({})}));
    test::ereignisseAbarbeiten();
    // The page entry is new this time but holds the same a, so keeping a row depends on the
    // comment and not on its page entry.
    EXPECT_EQ(test::element(l.get(), "kommentar_0_0"), zeileA);
    EXPECT_NE(test::element(l.get(), "kommentar_0_1"), zeileB);
    EXPECT_EQ(test::element<ListenZeile>(l.get(), "kommentar_0_1")->aufbau().untertitel, "Ute · Status: Erledigt");
    EXPECT_EQ(zeilen(l.get()), QStringList({"kommentar_0_0", "kommentar_0_1"}));
    // The only measurement went with the third page, and its button goes too. Two different
    // statuses now make the status chooser appear.
    EXPECT_TRUE(l->findChildren<QToolButton*>("messwerte_csv").isEmpty());
    EXPECT_EQ(texte(menue(l.get(), "filter_status")), QStringList({"Jeder Status", "Erledigt", "Kein Status"}));
}

TEST_F(KommentarListeTest, UntertitelNachArt) {
    // The scale is shown as a whole number: 100.4 gives 1:100, and 2.5 is rounded up to 1:3.
    const auto strecke = eigene(AnmerkungsArt::messung, "", KommentarStatus::keiner, {}, 100.4);
    const auto halb = eigene(AnmerkungsArt::flaeche, "", KommentarStatus::keiner, {}, 2.5);
    struct Fall {
        AnmerkungPtr a;
        QString erwartet;
    };
    // A note whose text starts with a line break has an empty first line, so only its author is
    // left. A status is named only when there is one, and the text of a redaction is not shown.
    for (const Fall& f : {
             Fall{strecke, strecke->messText() + " (1:100)"},
             Fall{halb, halb->messText() + " (1:3)"},
             Fall{eigene(AnmerkungsArt::notiz, "Ute", KommentarStatus::keiner, "\nerst hier"), "Ute"},
             Fall{eigene(AnmerkungsArt::text, "", KommentarStatus::angenommen, "Hallo\nWelt"), "Hallo · Status: Angenommen"},
             Fall{eigene(AnmerkungsArt::schwaerzung, "", KommentarStatus::keiner, "nie gezeigt"), ""},
         })
        EXPECT_EQ(KommentarListe::untertitel(*f.a), f.erwartet) << f.a->art.name().toStdString();
    EXPECT_EQ(KommentarListe::artText(*eigene(AnmerkungsArt::schwaerzung)), "Schwärzen (Bereich vormerken)");
    // Author and text consist of blanks and drop out together with their separators, leaving the
    // status alone.
    EXPECT_EQ(KommentarListe::untertitel(*fremde(1, "  ", "   ", false, KommentarStatus::erledigt)), "Status: Erledigt");
}

TEST_F(KommentarListeTest, AntwortenMenuesUndMesswerte) {
    // The reply has no author, so the label puts "Antwort" where the name would stand.
    const auto a = Anmerkung::neu({.art = AnmerkungsArt::messung,
                                   .antworten = {{"", "ohne Namen", QDateTime::currentDateTime()}},
                                   .punkte = {{0, 0}, {50, 0}},
                                   .farbe = 0xFF1976D2,
                                   .breite = 1});
    // The reply added here is an hour older than the one from the file, so it must come first:
    // replies are ordered by time, not by where they come from.
    const QDateTime zehn(QDate(2025, 3, 1), QTime(10, 0)), neun(QDate(2025, 3, 1), QTime(9, 0));
    const auto f = FremdeAnmerkung::neu({.antworten = {{"Datei", "aus der Datei", zehn}},
                                         .eigeneAntworten = {{"Ich", "hier ergänzt", neun}},
                                         .typ = 1,
                                         .text = "Frage"});
    auto l = liste({seite({a}, {f})});
    EXPECT_TRUE(test::element(l.get(), "messwerte_csv")->isVisible());
    QStringList antworten;
    for (QLabel* z : l->findChildren<QLabel*>(QRegularExpression("^antwort_")))
        antworten << QTextDocumentFragment::fromHtml(z->text()).toPlainText();
    EXPECT_EQ(antworten, QStringList({"Antwort: ohne Namen", "Ich: hier ergänzt", "Datei: aus der Datei"}));

    QMenu* eigenes = menue(l.get(), "kommentar_0_0_menue");
    EXPECT_EQ(texte(eigenes), QStringList({"Antworten …", "Status: Kein Status", "Status: Angenommen", "Status: Abgelehnt",
                                           "Status: Abgebrochen", "Status: Erledigt"}));
    // The key carries the status as an English word, while the entry shows the German one.
    waehle(eigenes, "kommentar_aktion_status:Accepted");
    QMenu* fremdes = menue(l.get(), "fremd_0_0_menue");
    // Six entries stand above the divider at index 6 and two below it; an own comment has the
    // reply and the five statuses only.
    EXPECT_EQ(fremdes->actions().size(), 9) << "eight entries and a divider";
    EXPECT_TRUE(fremdes->actions()[6]->isSeparator());
    waehle(fremdes, "kommentar_aktion_loeschen");
    ASSERT_EQ(aktionen.size(), 2);
    // Each call carries the page counted from 0, the comment and the key without the prefix
    // kommentar_aktion_ of the entry's name.
    EXPECT_EQ(aktionen[0], std::tuple(0, KommentarObjekt(a), QString("status:Accepted")));
    EXPECT_EQ(aktionen[1], std::tuple(0, KommentarObjekt(f), QString("loeschen")));
}

}  // namespace
