// The side panel and its thumbnails: the tabs, the columns and cells of the
// pages tab built only for the rows in view, the comment counters, the
// layers tab's three-state box, and the thumbnail's attempts with their
// waits, blank retry, reload button and late results.
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "widgets/seiten_vorschau.h"
#include "widgets/seitenleiste.h"
#include "widgets/seitenleiste_seiten.h"
#include "widgets/vorschau_aufloesung.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPromise>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Pages of a document that is never opened: the thumbnails run on fakes.
QList<QuellSeitePtr> seitenVon(int anzahl, double breite = 612, double hoehe = 792, qint64 handle = 777000) {
    // Every page gets the same size, so the tests can reckon with one row height and one picture
    // shape for the whole document.
    QList<QuellDokument::Mass> masse(anzahl, QuellDokument::Mass{breite, hoehe, 0});
    return QuellDokument::seiten(QuellDokument::neu(handle, QStringLiteral("test"), masse));
}

// Each entry carries its page and nothing else: no label, no annotations. Tests that need more
// replace single entries of the returned list.
QList<SeitenEintragPtr> eintraege(const QList<QuellSeitePtr>& seiten) {
    QList<SeitenEintragPtr> liste;
    for (const QuellSeitePtr& s : seiten)
        liste << SeitenEintrag::neu({.seite = s});
    return liste;
}

// White in ARGB32 sets all four bytes of a pixel to 255, alpha included, so the picture is blank
// byte for byte.
QImage weiss() {
    QImage bild(20, 26, QImage::Format_ARGB32);
    bild.fill(Qt::white);
    return bild;
}

// Stands for an ordinary rendered page: opaque, not white, and with one colour throughout, so a
// single pixel is enough to recognise it.
QImage grau() {
    QImage bild(20, 26, QImage::Format_ARGB32);
    bild.fill(Qt::gray);
    return bild;
}

// Fake services: every render is a promise the test settles, every wait
// one it ends; what was asked is recorded.
struct Attrappe {
    // QPromise can only be moved, and the test has to settle it long after the service has handed
    // out its future, so it is held by shared_ptr. The index is the order of the requests.
    QList<std::shared_ptr<QPromise<seiten_vorschau::Versuch>>> renders;
    // Runs parallel to renders. The numbers count from 1: the pages of seitenVon(2) are recorded
    // as 1 and 2.
    QList<int> renderSeiten;
    // The requested milliseconds and the promise that ends the wait. No real time passes: a wait
    // lasts until the test calls warteEnde.
    QList<std::pair<int, std::shared_ptr<QPromise<void>>>> waits;
    // The answer hatText gives, read at the moment of the question, so a test has to set it before
    // it delivers a blank picture.
    bool text = false;
    int textFragen = 0;

    // Create it before the first thumbnail, since the services are global and a thumbnail asks for
    // its picture as soon as it is built. The store is emptied first because the tests reuse the
    // same handle and page numbers, and a picture kept from an earlier test could otherwise answer
    // in place of the fake.
    Attrappe() {
        seiten_vorschau::speicherLeeren();
        seiten_vorschau::Dienste d;
        // Width and abort token are ignored, so a request the thumbnail has given up stays open
        // and can still be answered late. start() puts the future into the running state before it
        // is handed out.
        d.einmal = [this](const QuellSeitePtr& s, int, EngineAbbruch) {
            auto p = std::make_shared<QPromise<seiten_vorschau::Versuch>>();
            p->start();
            renders << p;
            renderSeiten << s->nummer();
            return p->future();
        };
        // Answers at once with a finished future and counts the questions, which shows whether a
        // blank picture is looked into once or again on each attempt.
        d.hatText = [this](const QuellSeitePtr&) {
            ++textFragen;
            return QtFuture::makeReadyFuture(text);
        };
        d.geschlossen = [](const QuellSeitePtr&) { return false; };
        // The duration is recorded but not waited for; the series goes on when the test finishes
        // this promise.
        d.warten = [this](int ms) {
            auto p = std::make_shared<QPromise<void>>();
            p->start();
            waits << std::pair{ms, p};
            return p->future();
        };
        seiten_vorschau::setzeDienste(d);
    }
    // The services hold this, so they have to be taken out before the object is gone. The tests
    // declare the fake ahead of the widgets, which makes it outlive them.
    ~Attrappe() { seiten_vorschau::setzeDienste(std::nullopt); }

    // Settles request i, which must already have been asked for. The events are run afterwards so
    // that whatever hangs on the future has reached the thumbnail, and the test can check its
    // state on the next line.
    void liefern(int i, seiten_vorschau::Versuch v) {
        renders[i]->addResult(std::move(v));
        renders[i]->finish();
        test::ereignisseAbarbeiten();
    }
    // A failed attempt is a null picture with an error text; the last field, which the blank
    // pictures set, stays false.
    void scheitern(int i) { liefern(i, {{}, QStringLiteral("kaputt"), false}); }
    // Ends wait i as if its time were up. With the events run, the next attempt is already in
    // renders when this returns.
    void warteEnde(int i) {
        waits[i].second->finish();
        test::ereignisseAbarbeiten();
    }
};

}  // namespace

// The first two cases are cut down: 612 × 792 at 5.745 comes to about 16 million pixels, and 14400
// × 0.569 to about 8190 pixels on the long side. 1.5 stays under both and comes back unchanged. A
// side of 0 gives no size to limit, so the requested scale is returned as it is.
TEST(VorschauAufloesung, SkalaBleibtInDenGrenzen) {
    struct Fall {
        double w, h, s, erwartet;
    };
    for (const Fall& f : {Fall{612, 792, 10, 5.745}, Fall{14400, 200, 2, 0.569}, Fall{612, 792, 1.5, 1.5},
                          Fall{0, 792, 3, 3}, Fall{612, 0, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << f.w << "×" << f.h << " at " << f.s);
        EXPECT_NEAR(vorschau_aufloesung::vorschauSkala(f.w, f.h, f.s), f.erwartet, 5e-4);
    }
}

// The two lengths matter: 8 bytes fill a whole machine word, while 7 leave a remainder a word-wise
// comparison has to check separately. The near misses sit at index 6, once a value just one below
// white, once the very last byte of the odd length.
TEST(SeitenVorschau, GanzWeissPrueftJedesByte) {
    const QByteArray weiss8(8, char(255));
    QByteArray fast = weiss8;
    fast[6] = char(254);
    const QByteArray ungerade(7, char(255));
    QByteArray ungeradeFast = ungerade;
    ungeradeFast[6] = 0;
    EXPECT_TRUE(seiten_vorschau::ganzWeiss(reinterpret_cast<const uchar*>(weiss8.constData()), weiss8.size()));
    EXPECT_FALSE(seiten_vorschau::ganzWeiss(reinterpret_cast<const uchar*>(fast.constData()), fast.size()));
    EXPECT_TRUE(seiten_vorschau::ganzWeiss(reinterpret_cast<const uchar*>(ungerade.constData()), ungerade.size()));
    EXPECT_FALSE(
        seiten_vorschau::ganzWeiss(reinterpret_cast<const uchar*>(ungeradeFast.constData()), ungeradeFast.size()));
}

// After failure i there are i + 1 waits and still i + 1 renders; ending that wait brings render i
// + 2. So failure 0 leaves one of each, and the second render appears when the first wait ends.
TEST(SeitenVorschau, DreiFehlschlaegeDannBildNachDenWartezeiten) {
    Attrappe a;
    const auto seiten = seitenVon(2);
    SeitenVorschau v(seiten[0], 200);
    v.resize(100, 130);
    // Building and resizing the thumbnail together make one request, not two.
    ASSERT_EQ(a.renders.size(), 1);
    for (int i = 0; i < 3; ++i) {
        a.scheitern(i);
        ASSERT_EQ(a.waits.size(), i + 1);
        EXPECT_EQ(a.renders.size(), i + 1) << "no new attempt before the wait is over";
        a.warteEnde(i);
        ASSERT_EQ(a.renders.size(), i + 2);
    }
    // The waits grow from one failure to the next, and the three of them belong to one series of
    // four attempts.
    EXPECT_EQ((QList<int>{a.waits[0].first, a.waits[1].first, a.waits[2].first}), (QList<int>{300, 1000, 3000}));
    a.liefern(3, {grau(), {}, false});
    EXPECT_FALSE(v.vorschau().bild().isNull());
    EXPECT_FALSE(v.vorschau().fehlgeschlagen());
    // The button is not merely hidden: as long as a series has not failed as a whole, it does not
    // exist.
    EXPECT_EQ(v.findChild<QToolButton*>(QStringLiteral("vorschau_neu_laden")), nullptr);
}

TEST(SeitenVorschau, VierFehlschlaegeZeigenDenNeuLadenKnopf) {
    Attrappe a;
    const auto seiten = seitenVon(1);
    SeitenVorschau v(seiten[0], 200);
    v.resize(100, 130);
    // isVisible() on the button is true only if its parents are shown as well.
    v.show();
    for (int i = 0; i < 4; ++i) {
        a.scheitern(i);
        // The fourth failure ends the series without a wait, so there is no waits[3] to finish.
        if (i < 3)
            a.warteEnde(i);
    }
    EXPECT_EQ(a.renders.size(), 4);
    EXPECT_EQ(a.waits.size(), 3) << "no wait after the fourth failure";
    ASSERT_TRUE(v.vorschau().fehlgeschlagen());
    auto* knopf = test::element<QToolButton>(&v, QStringLiteral("vorschau_neu_laden"));
    ASSERT_TRUE(knopf);
    EXPECT_TRUE(knopf->isVisible());
    EXPECT_EQ(knopf->toolTip(), sprache::tr("Vorschau neu laden"));

    // The button starts a new series.
    QTest::mouseClick(knopf, Qt::LeftButton);
    test::ereignisseAbarbeiten();
    // The fifth render comes straight from the click, with no wait before it.
    EXPECT_EQ(a.renders.size(), 5);
    // The button is hidden and not deleted, so the pointer found above stays valid through the new
    // series.
    EXPECT_FALSE(knopf->isVisible());
    a.liefern(4, {grau(), {}, false});
    EXPECT_FALSE(v.vorschau().bild().isNull());
}

// A blank picture on a page that has text is held back and asked for once more after 300 ms. The
// second blank one is accepted without another look for text, which keeps a page that really
// renders white from being retried for ever.
TEST(SeitenVorschau, LeeresBildMitTextWirdEinmalWiederholt) {
    {
        Attrappe a;
        a.text = true;
        const auto seiten = seitenVon(1);
        SeitenVorschau v(seiten[0], 200);
        a.liefern(0, {weiss(), {}, true});
        EXPECT_TRUE(v.vorschau().bild().isNull()) << "not shown while it is retried";
        ASSERT_EQ(a.waits.size(), 1);
        EXPECT_EQ(a.waits[0].first, 300);
        a.warteEnde(0);
        ASSERT_EQ(a.renders.size(), 2);
        a.liefern(1, {weiss(), {}, true});
        EXPECT_FALSE(v.vorschau().bild().isNull()) << "a second white image is shown";
        EXPECT_EQ(a.textFragen, 1);
    }
    {
        // The block above has ended, so its thumbnail is gone and its services are taken out
        // before this fake installs its own. text stays false here, so the blank picture is
        // accepted on the first attempt.
        Attrappe a;
        const auto seiten = seitenVon(1);
        SeitenVorschau v(seiten[0], 200);
        a.liefern(0, {weiss(), {}, true});
        EXPECT_FALSE(v.vorschau().bild().isNull()) << "a page without text is white";
        EXPECT_EQ(a.renders.size(), 1);
        EXPECT_TRUE(a.waits.isEmpty());
    }
}

// A thumbnail that has moved on to another page must neither show the old page's picture nor keep
// its memory.
TEST(SeitenVorschau, SpaetesErgebnisFuerDieAlteSeiteWirdFreigegeben) {
    Attrappe a;
    const auto seiten = seitenVon(2);
    SeitenVorschau v(seiten[0], 200);
    // The first request is still open when the page changes, so two are now pending and the old
    // one can be answered after the new one was asked.
    v.setzeSeite(seiten[1], 200);
    ASSERT_EQ(a.renderSeiten, (QList<int>{1, 2}));

    // The old page's image, which tells when its last copy is gone.
    bool freigegeben = false;
    // QImage does not own a buffer passed in from outside; it calls the cleanup function when the
    // last copy sharing it goes. That makes the release observable. 16 pixels of 4 bytes in 16
    // rows give 1024 bytes.
    auto* pixel = new uchar[16 * 16 * 4];
    std::memset(pixel, 0x80, 16 * 16 * 4);
    QImage spaet(
        pixel, 16, 16, QImage::Format_ARGB32,
        [](void* info) {
            // QImage takes a plain function pointer, so the function can capture nothing. Buffer
            // and flag travel in a pair on the heap, which is deleted last, after both have been
            // used.
            auto* p = static_cast<std::pair<uchar*, bool*>*>(info);
            delete[] p->first;
            *p->second = true;
            delete p;
        },
        new std::pair<uchar*, bool*>(pixel, &freigegeben));
    a.liefern(0, {std::move(spaet), {}, false});
    // The promise shares its result with the future, so the fake's own hold on it would keep the
    // picture alive and hide whether the thumbnail let go.
    a.renders[0].reset();
    // Deferred deletes are not carried out by every round of event processing, so they are sent by
    // hand: an object waiting for deletion could still hold a copy of the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(v.vorschau().bild().isNull());
    EXPECT_TRUE(freigegeben);

    // The late answer must not have disturbed the request for the current page, whose picture
    // still arrives.
    a.liefern(1, {grau(), {}, false});
    EXPECT_EQ(v.vorschau().bild().pixel(0, 0), grau().pixel(0, 0));
}

// The column count is the number of whole thumbnails that fit: 330 / 100 gives 3, and 260 / 70 =
// 3.7 gives 3 as well. It does not fall below 1, as the infinite width shows, and a missing width
// also means one column.
TEST(Seitenleiste, SpaltenUndKommentarZahl) {
    struct Fall {
        double breite;
        std::optional<double> vorschau;
        int spalten;
    };
    for (const Fall& f : {Fall{330, 100, 3}, Fall{100, 100, 1}, Fall{260, 70, 3}, Fall{900, std::nullopt, 1},
                          Fall{300, std::numeric_limits<double>::infinity(), 1}}) {
        SCOPED_TRACE(f.breite);
        EXPECT_EQ(seitenleiste::spalten(f.breite, f.vorschau), f.spalten);
    }

    // Two own annotations and a removed foreign one count 2.
    const auto seiten = seitenVon(2);
    const AnmerkungPtr notiz = Anmerkung::neu({.art = AnmerkungsArt::notiz, .punkte = {{100, 100}}});
    SeitenEintragsFelder f{.seite = seiten[0]};
    // The same annotation object stands in the list twice and counts twice: the sum goes by list
    // entries, not by distinct objects.
    f.anmerkungen = {notiz, notiz};
    f.fremde = {FremdeAnmerkung::neu({.entfernt = true, .typ = 1})};
    const QList<SeitenEintragPtr> liste{SeitenEintrag::neu(f), SeitenEintrag::neu({.seite = seiten[1]})};
    EXPECT_EQ(seitenleiste::kommentarSumme(liste), 2);
}

TEST(Seitenleiste, TabsZellenUndRueckmeldungen) {
    // The widths below are those of the German labels, whatever language
    // the tests before chose or the machine speaks.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    Attrappe a;
    const auto seiten = seitenVon(10);
    auto liste = eintraege(seiten);
    const AnmerkungPtr notiz = Anmerkung::neu({.art = AnmerkungsArt::notiz, .punkte = {{100, 100}}});
    // Source page 2 is placed at list position 3 on purpose, so that the position in the list and
    // the number of the page differ.
    SeitenEintragsFelder f{.seite = seiten[2], .beschriftung = QStringLiteral("iv")};
    f.anmerkungen = {notiz, notiz};
    f.fremde = {FremdeAnmerkung::neu({.entfernt = true, .typ = 1})};
    liste[3] = SeitenEintrag::neu(f);

    Seitenleiste leiste;
    leiste.resize(260, 700);
    leiste.show();
    QList<int> zuSeite;
    QList<std::pair<int, bool>> gedreht;
    int geschlossen = 0;
    SeitenleistenDaten d;
    d.seiten = liste;
    d.aktuelleSeite = 1;
    // The callbacks write into local lists, which are compared further down once all the clicks
    // are through.
    d.zuSeite = [&](int i) { zuSeite << i; };
    d.drehen = [&](int i, bool uhr) { gedreht << std::pair{i, uhr}; };
    d.schliessen = [&] { ++geschlossen; };
    leiste.setzen(d);
    test::ereignisseAbarbeiten();

    // Pages only; the outline and comments tabs come with their widgets.
    EXPECT_EQ(leiste.tabs(), QList<Seitenleiste::Tab>{Seitenleiste::Tab::seiten});
    leiste.tabEinsetzen(Seitenleiste::Tab::inhalt, new QLabel(QStringLiteral("Inhalt")));
    leiste.tabEinsetzen(Seitenleiste::Tab::kommentare, new QLabel(QStringLiteral("Kommentare")));
    EXPECT_EQ(leiste.tabs().size(), 3);
    auto* kommentare = test::element<seitenleiste::Reiter>(&leiste, QStringLiteral("leiste_kommentare"));
    ASSERT_TRUE(kommentare);
    // The counter is right although the data was set before this tab was put in, so a tab added
    // later has to pick up the sum of the pages already there.
    EXPECT_EQ(kommentare->abzeichen(), 2);
    // The button of the layers tab exists from the start and is hidden as long as there are no
    // layers.
    EXPECT_FALSE(test::element(&leiste, QStringLiteral("leiste_ebenen"))->isVisible());
    // The short labels show whole and the long one takes the rest, more
    // than an even share.
    test::ereignisseAbarbeiten();
    int zusammen = 0;
    for (const char* n : {"leiste_seiten", "leiste_inhalt"}) {
        auto* reiter = test::element<seitenleiste::Reiter>(&leiste, QString::fromLatin1(n));
        EXPECT_GE(reiter->width(), reiter->sizeHint().width()) << n;
        zusammen += reiter->width();
    }
    // Say the two short tabs take 65 pixels each of 260: the comments tab then has 130, against an
    // even share of 260 / 3 = 86.
    EXPECT_GT(kommentare->width(), (zusammen + kommentare->width()) / 3);
    QTest::mouseClick(kommentare, Qt::LeftButton);
    EXPECT_EQ(leiste.gewaehlt(), Seitenleiste::Tab::kommentare);
    // Back to the pages tab, since the visibility checks on the cells below hold only while it is
    // the one shown.
    QTest::mouseClick(test::element(&leiste, QStringLiteral("leiste_seiten")), Qt::LeftButton);

    // One column of full cells: the label and the counter.
    auto* zelle = test::element<LeistenZelle>(&leiste, QStringLiteral("leiste_seite_3"));
    ASSERT_TRUE(zelle);
    EXPECT_FALSE(zelle->klein());
    auto* zaehler = test::element<seitenleiste::Zaehler>(&leiste, QStringLiteral("leiste_zaehler_3"));
    ASSERT_TRUE(zaehler);
    EXPECT_TRUE(zaehler->isVisible());
    EXPECT_EQ(zaehler->anzahl(), 2);
    EXPECT_FALSE(test::element(&leiste, QStringLiteral("leiste_zaehler_0"))->isVisible());
    // The number in brackets is the position in the list, 3 + 1, not the number of the source
    // page, which is 3 here. An entry without a label shows its position alone.
    EXPECT_EQ(zelle->findChild<QLabel*>()->text(), QStringLiteral("iv (4)"));
    EXPECT_EQ(test::element<LeistenZelle>(&leiste, QStringLiteral("leiste_seite_1"))->findChild<QLabel*>()->text(),
              QStringLiteral("2"));
    QTest::mouseClick(zelle, Qt::LeftButton, {}, QPoint(zelle->width() / 2, 30));
    QTest::mouseClick(test::element(&leiste, QStringLiteral("leiste_rechts_drehen_0")), Qt::LeftButton);
    QTest::mouseClick(test::element(&leiste, QStringLiteral("leiste_links_drehen_1")), Qt::LeftButton);
    QTest::mouseClick(test::element(&leiste, QStringLiteral("leiste_schliessen")), Qt::LeftButton);
    // The page menu: a secondary click, or a long press that is no tap.
    QList<std::pair<int, QPoint>> menue;
    d.seitenMenue = [&](int i, const QPoint& p) { menue << std::pair{i, p}; };
    // The menu callback was added to the local data after the first call, so the data is handed
    // over again. The cell found above is used on after this: setting data for the same rows must
    // keep the cells.
    leiste.setzen(d);
    QTest::mouseClick(zelle, Qt::RightButton, {}, QPoint(20, 30));
    ASSERT_EQ(menue.size(), 1);
    EXPECT_EQ(menue[0].first, 3);
    // The menu position is reported in the coordinates of the window, not of the cell.
    EXPECT_EQ(menue[0].second, zelle->mapTo(zelle->window(), QPoint(20, 30)));
    QTest::mousePress(zelle, Qt::LeftButton, {}, QPoint(20, 30));
    // The button stays pressed while the test waits for the second menu. The release that follows
    // must not count as a click, so zuSeite still holds just the one entry of the earlier click.
    EXPECT_TRUE(test::warteBis([&] { return menue.size() == 2; }));
    QTest::mouseRelease(zelle, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_EQ(zuSeite, QList<int>{3});
    // The flag tells the direction: true from the button for turning right, false from the one for
    // turning left.
    EXPECT_EQ(gedreht, (QList<std::pair<int, bool>>{{0, true}, {1, false}}));
    EXPECT_EQ(geschlossen, 1);

    // 100-pixel columns in 330 pixels: three small cells a row without
    // rotate buttons; the last row of 10 pages holds one cell.
    d.vorschauBreite = 100;
    leiste.resize(330, 700);
    leiste.setzen(d);
    test::ereignisseAbarbeiten();
    LeistenSeitenListe* liste2 = leiste.seitenListe();
    EXPECT_EQ(liste2->spalten(), 3);
    EXPECT_EQ(liste2->zeilen(), 4);
    // The cells are looked up anew, because the change in the number of columns may have replaced
    // them.
    auto* klein = test::element<LeistenZelle>(&leiste, QStringLiteral("leiste_seite_0"));
    ASSERT_TRUE(klein);
    EXPECT_TRUE(klein->klein());
    EXPECT_FALSE(test::element(&leiste, QStringLiteral("leiste_rechts_drehen_0"))->isVisible());
    // Cells 0 and 1 share a row: the same top edge, with the second beginning to the right of the
    // first.
    EXPECT_EQ(test::element(&leiste, QStringLiteral("leiste_seite_1"))->y(), klein->y());
    EXPECT_GT(test::element(&leiste, QStringLiteral("leiste_seite_1"))->x(), klein->geometry().right());
}

// A tab given by the function that builds it shows at once, its widget is
// built when the tab is first chosen and kept from then on.
TEST(Seitenleiste, TabInhaltErstBeimErstenZeigen) {
    Seitenleiste leiste;
    leiste.resize(260, 700);
    leiste.show();
    int gebaut = 0;
    leiste.tabEinsetzen(Seitenleiste::Tab::kommentare, [&]() -> QWidget* {
        ++gebaut;
        return new QLabel(QStringLiteral("Kommentare"));
    });
    EXPECT_TRUE(leiste.tabs().contains(Seitenleiste::Tab::kommentare));
    EXPECT_EQ(gebaut, 0);
    // Asking for the content of a tab that has not been chosen returns null and does not build it
    // either.
    EXPECT_EQ(leiste.tabInhalt(Seitenleiste::Tab::kommentare), nullptr);

    int gemeldet = 0;
    QObject::connect(&leiste, &Seitenleiste::gewaehltGeaendert, [&] {
        ++gemeldet;
        // Anyone who reacts to the signal may fetch the widget right away, so it has to exist
        // before the signal goes out.
        EXPECT_TRUE(leiste.tabInhalt(Seitenleiste::Tab::kommentare)) << "built before the choice is reported";
    });
    QTest::mouseClick(test::element(&leiste, QStringLiteral("leiste_kommentare")), Qt::LeftButton);
    EXPECT_EQ(leiste.gewaehlt(), Seitenleiste::Tab::kommentare);
    EXPECT_EQ(gebaut, 1);
    auto* inhalt = qobject_cast<QLabel*>(leiste.tabInhalt(Seitenleiste::Tab::kommentare));
    ASSERT_TRUE(inhalt);
    EXPECT_TRUE(inhalt->isVisible());
    QTest::mouseClick(test::element(&leiste, QStringLiteral("leiste_seiten")), Qt::LeftButton);
    QTest::mouseClick(test::element(&leiste, QStringLiteral("leiste_kommentare")), Qt::LeftButton);
    EXPECT_EQ(gebaut, 1);
    EXPECT_EQ(leiste.tabInhalt(Seitenleiste::Tab::kommentare), inhalt);
    // One signal per change: to the comments, back to the pages, and to the comments again.
    EXPECT_EQ(gemeldet, 3);
}

// A change of language renames every tab, also between two languages that
// share the word for "Seiten" (fr and en: "Pages"; es and pt: "Páginas").
TEST(Seitenleiste, SprachwechselBenenntAlleTabsNeu) {
    // The last two fields are the labels expected in the language changed to.
    struct Fall {
        const char* von;
        const char* nach;
        const char* inhalt;
        const char* kommentare;
    };
    const Fall faelle[] = {
        {"fr", "en", "Contents", "Comments"},
        {"es", "pt", "Conteúdo", "Comentários"},
        {"en", "de", "Inhalt", "Kommentare"},
    };
    for (const Fall& f : faelle) {
        // The language is set before the panel is built, so the tabs start out with the labels of
        // the first language.
        Sprache::setzeGewaehlt(QString::fromLatin1(f.von));
        Seitenleiste leiste;
        leiste.tabEinsetzen(Seitenleiste::Tab::inhalt, new QLabel);
        leiste.tabEinsetzen(Seitenleiste::Tab::kommentare, new QLabel);
        leiste.resize(260, 700);
        leiste.show();
        test::ereignisseAbarbeiten();
        auto* inhalt = test::element<seitenleiste::Reiter>(&leiste, QStringLiteral("leiste_inhalt"));
        auto* kommentare = test::element<seitenleiste::Reiter>(&leiste, QStringLiteral("leiste_kommentare"));
        ASSERT_TRUE(inhalt && kommentare);
        // The old label has to differ from the expected one, or the check after the change would
        // pass without any renaming.
        ASSERT_NE(inhalt->text(), QString::fromUtf8(f.inhalt)) << f.von;

        Sprache::setzeGewaehlt(QString::fromLatin1(f.nach));
        QEvent wechsel(QEvent::LanguageChange);
        // sendEvent delivers at once, so the labels can be read on the next line without running
        // the event loop.
        QApplication::sendEvent(&leiste, &wechsel);
        EXPECT_EQ(inhalt->text(), QString::fromUtf8(f.inhalt)) << f.von << " -> " << f.nach;
        EXPECT_EQ(kommentare->text(), QString::fromUtf8(f.kommentare)) << f.von << " -> " << f.nach;
        EXPECT_EQ(inhalt->toolTip(), inhalt->text());
    }
    Sprache::setzeGewaehlt(std::nullopt);
}

// No thumbnail width is set, so there is one column and the index of a page is also its row. The
// limits below rely on this.
TEST(Seitenleiste, TausendSeitenBauenNurSichtbareZeilen) {
    Attrappe a;
    const auto seiten = seitenVon(1000);
    Seitenleiste leiste;
    leiste.resize(240, 800);
    leiste.show();
    SeitenleistenDaten d;
    d.seiten = eintraege(seiten);
    leiste.setzen(d);
    test::ereignisseAbarbeiten();
    LeistenSeitenListe* liste = leiste.seitenListe();
    QScrollBar* rolle = liste->verticalScrollBar();
    // The scroll range covers all 1000 rows although a handful of cells exist, so it must come
    // from computed heights and not from built widgets.
    ASSERT_GT(rolle->maximum(), 100000);
    // All pages have the same size, so the height of row 0 holds for every row. With rows of 300
    // pixels in a view of 800, the bound below is 3 + 1 = 4 rows: a view that begins in the middle
    // of a row can touch one more than its height suggests.
    const int proZeile = liste->zeilenHoehe(0);
    // Rows that touch the view, and one on either side.
    const int sichtbar = (liste->viewport()->height() + proZeile - 1) / proZeile + 1;
    int hoechsteZahl = 0;
    for (int wert : {0, rolle->maximum() / 3, rolle->maximum() / 2, rolle->maximum()}) {
        rolle->setValue(wert);
        // Cells handed to deleteLater() remain children until this event is delivered, and
        // findChildren would still count them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::ereignisseAbarbeiten();
        const QList<int> gebaut = liste->gebauteZellen();
        // Counts the widgets that really exist, to be held against the list's own account; a cell
        // the list has forgotten would show up as a difference.
        const int zellen = static_cast<int>(leiste.findChildren<LeistenZelle*>().size());
        hoechsteZahl = std::max(hoechsteZahl, zellen);
        EXPECT_EQ(zellen, gebaut.size()) << "cells of rows out of view are gone";
        ASSERT_FALSE(gebaut.isEmpty());
        // Every built page lies in view or one row beside it.
        const int erste = (wert - 2 * proZeile) / proZeile;
        // With a row of 300 and a view of 800, the top position allows rows up to (800 + 600) /
        // 300 = 4.
        const int letzte = (wert + liste->viewport()->height() + 2 * proZeile) / proZeile;
        for (int i : gebaut) {
            EXPECT_GE(i, erste);
            EXPECT_LE(i, letzte);
        }
    }
    EXPECT_LE(hoechsteZahl, sichtbar + 2);
    // Four scroll positions, each with its own set of cells. None of the renders is settled here,
    // so retries cannot add to the count.
    EXPECT_LE(static_cast<int>(a.renders.size()), 4 * (sichtbar + 2)) << "thumbnails only for cells in view";
    EXPECT_TRUE(liste->gebauteZellen().contains(999));
}

TEST(Seitenleiste, AlleEbenenMitDreiZustaenden) {
    Seitenleiste leiste;
    leiste.resize(260, 500);
    leiste.show();
    QList<std::pair<std::optional<QString>, bool>> aufrufe;
    SeitenleistenDaten d;
    // One layer on and one off, the mixed case that gives the common box its third state.
    d.ebenen = {{QStringLiteral("A"), true}, {QStringLiteral("B"), false}};
    d.ebeneUmschalten = [&](const std::optional<QString>& name, bool an) { aufrufe << std::pair{name, an}; };
    leiste.setzen(d);
    // The tab appears once there are layers, and it stands last.
    EXPECT_EQ(leiste.tabs().last(), Seitenleiste::Tab::ebenen);
    QTest::mouseClick(test::element(&leiste, QStringLiteral("leiste_ebenen")), Qt::LeftButton);
    auto* alle = test::element<QCheckBox>(&leiste, QStringLiteral("ebenen_alle"));
    ASSERT_TRUE(alle);
    EXPECT_EQ(alle->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(test::element<QCheckBox>(&leiste, QStringLiteral("ebene_A"))->isChecked());
    EXPECT_FALSE(test::element<QCheckBox>(&leiste, QStringLiteral("ebene_B"))->isChecked());
    EXPECT_TRUE(test::element(&leiste, QStringLiteral("ebene_auge_A"))->property("offen").toBool());
    EXPECT_FALSE(test::element(&leiste, QStringLiteral("ebene_auge_B"))->property("offen").toBool());
    // The click goes to x = 8, onto the box itself; the middle of a wide check box could lie
    // beyond its label, where a click has no effect.
    QTest::mouseClick(alle, Qt::LeftButton, {}, QPoint(8, alle->height() / 2));
    EXPECT_EQ(alle->checkState(), Qt::PartiallyChecked) << "the box shows the layers until the editor says otherwise";
    auto* b = test::element(&leiste, QStringLiteral("ebene_B"));
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));

    // The test now plays the editor and hands in the new state, which is what moves the box. The
    // widget found before is kept, so alle is still valid.
    d.ebenen = {{QStringLiteral("A"), true}, {QStringLiteral("B"), true}};
    leiste.setzen(d);
    EXPECT_EQ(alle->checkState(), Qt::Checked);
    QTest::mouseClick(alle, Qt::LeftButton, {}, QPoint(8, alle->height() / 2));
    d.ebenen = {{QStringLiteral("A"), false}, {QStringLiteral("B"), false}};
    leiste.setzen(d);
    EXPECT_EQ(alle->checkState(), Qt::Unchecked);
    QTest::mouseClick(alle, Qt::LeftButton, {}, QPoint(8, alle->height() / 2));
    using A = std::pair<std::optional<QString>, bool>;
    // A missing name stands for all layers. From the mixed state the common box asks for on, from
    // all on it asks for off, and from all off for on again; the click on B asks for that layer
    // alone.
    EXPECT_EQ(aufrufe, (QList<A>{{std::nullopt, true}, {QStringLiteral("B"), true}, {std::nullopt, false},
                                 {std::nullopt, true}}));
}
