// The selection bar over a selected annotation and the collapsible tool bar
// of narrow windows.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/auswahl_leiste.h"
#include "widgets/werkzeugleiste.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// Sets a selection on the controller, builds a bar from it, and compares the button and menu names
// with what that kind of annotation should offer. The order matters: the selection comes first and
// the bar after it, and each new selection gets a new bar. Clicks and triggered menu entries come
// back through callbacks that append to the fixture's lists, which the tests then read. The last
// test leaves the selection aside and compares the collapsed and the open tool bar at the same
// width.
class AuswahlLeisteTest : public test::BildschirmTest {
protected:
    // The bars get this object's address. They are locals of the test bodies, so they are gone
    // before the fixture and this member.
    AnmerkungsSteuerung steuerung;
    // The recording lists are not cleared within a test, so an expected list covers everything
    // reported since the test began.
    QList<AnmerkungsSteuerung::StilAenderung> stile;
    QStringList schreibweisen, messungen;
    QList<Ausrichtung> ausgerichtet;

    // The callbacks capture the fixture, so a bar must not outlive the test it was built in.
    std::unique_ptr<AuswahlLeiste> leiste() {
        AuswahlLeistenRueckrufe r;
        r.stil = [this](const AnmerkungsSteuerung::StilAenderung& s) { stile.append(s); };
        r.schreibweise = [this](const QString& a) { schreibweisen << a; };
        r.messungUmwandeln = [this](const QString& z) { messungen << z; };
        r.ausrichten = [this](Ausrichtung a) { ausgerichtet << a; };
        auto l = std::make_unique<AuswahlLeiste>(&steuerung, r);
        return l;
    }

    // Reads the entries without opening the menu. A separator is a QAction too and would count as
    // an entry, so sizes and indexes taken from this list include it.
    static QStringList menue(QWidget* l, const char* knopf) {
        QStringList namen;
        for (QAction* a : test::element<QToolButton>(l, knopf)->menu()->actions())
            namen << a->objectName();
        return namen;
    }

    // The search also reaches nested children and follows their order in the object tree. Checks
    // on the first names therefore depend on the order in which the bar creates its buttons.
    static QStringList schluessel(QWidget* l) {
        QStringList namen;
        for (QToolButton* k : l->findChildren<QToolButton*>())
            namen << k->objectName();
        return namen;
    }
};

// The two default points serve a line as its ends and a rectangle as its corners; kinds that need
// another number of points pass their own.
AnmerkungPtr anmerkung(AnmerkungsArt art, QString text = {}, QList<PdfPunkt> punkte = {{10, 10}, {80, 60}},
                       quint32 farbe = 0xFFD32F2F) {
    return Anmerkung::neu({.art = art, .punkte = std::move(punkte), .farbe = farbe, .breite = 2, .text = std::move(text)});
}

TEST_F(AuswahlLeisteTest, OhneAuswahlLeer) {
    auto l = leiste();
    EXPECT_TRUE(l->isHidden()) << "a hidden widget takes no room in a layout";
    EXPECT_EQ(l->maximumSize(), QSize(0, 0));
    EXPECT_TRUE(l->findChildren<QToolButton*>().isEmpty());
}

TEST_F(AuswahlLeisteTest, FarbpunkteTextUndSchreibweise) {
    steuerung.auswaehlen(Auswahl{anmerkung(AnmerkungsArt::textkasten, "Straße", {{0, 0}, {9, 9}}, 0xFF1565C0), 0});
    auto l = leiste();
    EXPECT_EQ(l->height(), AuswahlLeiste::hoehe);
    const QStringList k = schluessel(l.get());
    // Only the first five names are compared, so the buttons behind the colour dots can change
    // without breaking this check.
    EXPECT_EQ(k.mid(0, 5), (QStringList{"leiste_farbe_Rot", "leiste_farbe_Blau", "leiste_farbe_Grün",
                                        "leiste_farbe_Orange", "leiste_farbe_Schwarz"}));
    EXPECT_TRUE(k.contains("leiste_text"));
    QTest::mouseClick(test::element(l.get(), "leiste_farbe_Grün"), Qt::LeftButton);
    ASSERT_EQ(stile.size(), 1);
    EXPECT_EQ(stile[0].farbe, 0xFF2E7D32u);
    // A click on a colour must report the colour alone; if width, opacity or fill were set as
    // well, the expression would be true.
    EXPECT_FALSE(stile[0].breite || stile[0].deckkraft || stile[0].gefuellt);

    EXPECT_EQ(menue(l.get(), "leiste_schreibweise"),
              (QStringList{"schreibweise_gross", "schreibweise_klein", "schreibweise_satz", "schreibweise_woerter"}));
    // trigger() runs the entry without showing the popup. The entry is named schreibweise_gross,
    // while the callback receives just "gross".
    test::element<QToolButton>(l.get(), "leiste_schreibweise")->menu()->actions().first()->trigger();
    EXPECT_EQ(schreibweisen, QStringList{"gross"});

    // A blank text: "Text ändern" but no case menu. A note: marker dots.
    steuerung.auswaehlen(Auswahl{anmerkung(AnmerkungsArt::notiz, "   "), 0});
    auto n = leiste();
    EXPECT_TRUE(schluessel(n.get()).contains("leiste_text"));
    EXPECT_FALSE(schluessel(n.get()).contains("leiste_schreibweise"));
    EXPECT_EQ(schluessel(n.get()).first(), "leiste_farbe_Gelb");

    // An image: no dots, the bar starts with the multi-select toggle.
    steuerung.auswaehlen(Auswahl{anmerkung(AnmerkungsArt::bild), 0});
    auto b = leiste();
    // The whole list is compared, so any further button for an image fails here.
    EXPECT_EQ(schluessel(b.get()), (QStringList{"leiste_mehrfach", "leiste_loeschen"}));
}

TEST_F(AuswahlLeisteTest, MessungUndAusrichtung) {
    struct Fall {
        AnmerkungPtr a;
        // Expected entries in menu order. An empty list means that the button itself is missing,
        // not that its menu is empty.
        QStringList ziele;
    };
    // One freehand point has no length to measure, two points make a polyline. A shape that is
    // already an area is offered the perimeter or the removal, but not the area again.
    const Fall faelle[] = {
        {anmerkung(AnmerkungsArt::linie), {"messung_strecke"}},
        {anmerkung(AnmerkungsArt::freihand, {}, {{1, 1}}), {}},
        {anmerkung(AnmerkungsArt::freihand, {}, {{1, 1}, {30, 30}}), {"messung_linienzug"}},
        {anmerkung(AnmerkungsArt::rechteck), {"messung_flaeche", "messung_umfang"}},
        {anmerkung(AnmerkungsArt::flaeche, {}, {{0, 0}, {10, 0}, {10, 10}}), {"messung_umfang", "messung_ohne"}},
    };
    for (const Fall& f : faelle) {
        steuerung.auswaehlen(Auswahl{f.a, 0});
        auto l = leiste();
        // menue() needs an existing button, so a case without targets looks for the name among the
        // buttons instead.
        if (f.ziele.isEmpty())
            EXPECT_FALSE(schluessel(l.get()).contains("leiste_messung")) << f.a->art.name().toStdString();
        else
            EXPECT_EQ(menue(l.get(), "leiste_messung"), f.ziele) << f.a->art.name().toStdString();
    }
    EXPECT_EQ(AuswahlLeiste::messZielName("ohne"), "Messung entfernen");

    const AnmerkungPtr a = anmerkung(AnmerkungsArt::rechteck), b = anmerkung(AnmerkungsArt::ellipse),
                       c = anmerkung(AnmerkungsArt::linie);
    steuerung.mehrereAuswaehlen(0, {a});
    // The temporary bar lives until the end of the full expression, long enough for schluessel()
    // to copy the names.
    EXPECT_FALSE(schluessel(leiste().get()).contains("leiste_ausrichten")) << "one selected";

    steuerung.mehrereAuswaehlen(0, {a, b});
    auto zwei = leiste();
    auto* knopf = test::element<QToolButton>(zwei.get(), "leiste_ausrichten");
    EXPECT_EQ(knopf->toolTip(), "Ausrichten (2 gewählt)");
    EXPECT_EQ(menue(zwei.get(), "leiste_ausrichten").size(), 9);
    EXPECT_FALSE(menue(zwei.get(), "leiste_ausrichten").contains("ausrichten_waagrechtVerteilen"));
    knopf->menu()->actions().first()->trigger();
    EXPECT_EQ(ausgerichtet, QList<Ausrichtung>{Ausrichtung::links});

    steuerung.mehrereAuswaehlen(0, {a, b, c});
    auto drei = leiste();
    const QStringList alle = menue(drei.get(), "leiste_ausrichten");
    // The nine entries for two annotations plus the two for distributing, which sit at indexes 6
    // and 7.
    EXPECT_EQ(alle.size(), 11);
    EXPECT_EQ(alle[6], "ausrichten_waagrechtVerteilen");
    EXPECT_EQ(alle[7], "ausrichten_senkrechtVerteilen");

    QTest::mouseClick(test::element(drei.get(), "leiste_mehrfach"), Qt::LeftButton);
    EXPECT_TRUE(steuerung.mehrfach);
}

TEST_F(AuswahlLeisteTest, EinklappbareLeisteEinzeiligOderUmbrochen) {
    int umgeschaltet = 0;
    auto* bar = new Werkzeugleiste(&steuerung, {});
    // The lambda holds a reference to the counter, which is declared earlier and so outlives the
    // widget.
    EinklappbareLeiste zu(false, [&] { ++umgeschaltet; }, bar);
    zu.resize(599, 200);
    zu.show();
    // The widths and heights below are read only once the window is up and its layout has been
    // applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&zu));
    auto* rolle = test::element<QScrollArea>(&zu, "leiste_eine_zeile");
    ASSERT_NE(rolle, nullptr);
    EXPECT_GT(bar->width(), rolle->viewport()->width()) << "one line, scrolled sideways";
    // The window is 200 high, yet the bar must keep its natural height and not stretch to fill it.
    EXPECT_EQ(bar->height(), bar->sizeHint().height());
    auto* knopf = test::element<QToolButton>(&zu, "leiste_aufklappen");
    EXPECT_EQ(knopf->toolTip(), "Alle Werkzeuge zeigen");
    QTest::mouseClick(knopf, Qt::LeftButton);
    // The click is only counted here; the open state is checked on a second widget built with
    // true.
    EXPECT_EQ(umgeschaltet, 1);

    auto* bar2 = new Werkzeugleiste(&steuerung, {});
    EinklappbareLeiste auf(true, [] {}, bar2);
    auf.resize(599, 300);
    auf.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&auf));
    // With no scroll area at all, the bar has to fit into the 599 pixels by wrapping.
    EXPECT_EQ(auf.findChild<QScrollArea*>(), nullptr);
    EXPECT_LE(bar2->width(), 599);
    EXPECT_EQ(test::element(&auf, "leiste_aufklappen")->toolTip(), "Werkzeuge einklappen");
}

}  // namespace
