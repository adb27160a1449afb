// The status bar under the reading view: the page display, the chevrons at
// the ends of the document, the view controls that fold into one menu in a
// narrow row, and the zoom display.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/statusleiste.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// Compares the page and zoom texts of two static helpers, then drives one shown status bar through
// its data record, mouse clicks and widths. The bar is told what to show by handing the same
// record to setzen again after a change, and counters captured by reference record which callbacks
// ran. Widgets are looked up by object name, so these tests depend on the names and not on the
// layout.
class StatusleisteTest : public test::BildschirmTest {};

TEST_F(StatusleisteTest, SeitenTextUndZoomText) {
    struct Fall {
        std::optional<int> seite;
        int anzahl;
        std::optional<QString> beschriftung;
        QString text;
    };
    // A label is shown beside the number only when it says something new: "iv" on page 4 gives
    // both, while "4", an empty label and a blank one fall back to the plain number. Without a
    // current page just the count is left.
    for (const Fall& f : {Fall{std::nullopt, 10, std::nullopt, "10 Seiten"}, Fall{4, 10, "iv", "Seite iv (4 von 10)"},
                          Fall{4, 10, "4", "Seite 4 von 10"}, Fall{4, 10, std::nullopt, "Seite 4 von 10"},
                          Fall{7, 7, "", "Seite 7 von 7"}, Fall{7, 7, " ", "Seite 7 von 7"}})
        EXPECT_EQ(Statusleiste::seitenText(f.seite, f.anzahl, f.beschriftung), f.text) << f.text.toStdString();
    Sprache::setzeGewaehlt("en");
    EXPECT_EQ(Statusleiste::seitenText(4, 10, "iv"), "Page iv (4 of 10)");
    Sprache::setzeGewaehlt("de");
    // 1.256 is 125.6 percent and is rounded to a whole number, not cut off at 125.
    EXPECT_EQ(Statusleiste::zoomText(1.256), "126 %");
    // Turkish writes the sign in front.
    Sprache::setzeGewaehlt("tr");
    EXPECT_EQ(Statusleiste::zoomText(0.69), "%69");
    Sprache::setzeGewaehlt("de");
}

TEST_F(StatusleisteTest, PfeileAnDenEndenUndKnoepfeNachBreite) {
    Statusleiste leiste;
    int gewaehlt = 0, raster = 0;
    StatusleistenDaten d;
    d.seitenzahl = 10;
    d.seiteWaehlen = [&] { ++gewaehlt; };
    d.rasterUmschalten = [&] { ++raster; };
    // The record has ten pages but no current page yet, so neither chevron has a place to go from.
    leiste.setzen(d);
    leiste.resize(800, Statusleiste::hoehe);
    leiste.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&leiste));
    auto* zurueck = test::element(&leiste, "vorherige_seite");
    auto* vor = test::element(&leiste, "naechste_seite");
    EXPECT_FALSE(zurueck->isEnabled());
    EXPECT_FALSE(vor->isEnabled());
    EXPECT_EQ(test::element<QLabel>(&leiste, "zoom_anzeige")->text(), "") << "no viewer: no zoom";

    // Page 1 has nothing before it and page 10 equals seitenzahl, so one chevron goes off at
    // either end; page 5 keeps both.
    for (auto [seite, zurueckAn, vorAn] : {std::tuple{1, false, true}, {5, true, true}, {10, true, false}}) {
        d.seite = seite;
        leiste.setzen(d);
        EXPECT_EQ(zurueck->isEnabled(), zurueckAn) << seite;
        EXPECT_EQ(vor->isEnabled(), vorAn) << seite;
    }
    QTest::mouseClick(test::element(&leiste, "seitenanzeige"), Qt::LeftButton);
    EXPECT_EQ(gewaehlt, 1);

    // Without a ready viewer the chevrons and zoom buttons do nothing.
    QTest::mouseClick(zurueck, Qt::LeftButton);
    QTest::mouseClick(test::element(&leiste, "vergroessern"), Qt::LeftButton);

    // 520 is the narrowest width that still shows the single buttons; one pixel less swaps them
    // for the menu.
    for (auto [breite, zeile] : {std::pair{520, true}, {519, false}}) {
        leiste.resize(breite, Statusleiste::hoehe);
        test::ereignisseAbarbeiten();
        EXPECT_EQ(test::element(&leiste, "raster_knopf")->isVisible(), zeile) << breite;
        EXPECT_EQ(test::element(&leiste, "seitenlayout")->isVisible(), zeile) << breite;
        EXPECT_EQ(test::element(&leiste, "ansicht_menue")->isVisible(), !zeile) << breite;
    }
    // Wide again, because the grid button is hidden in the narrow row and could not be clicked
    // there.
    leiste.resize(800, Statusleiste::hoehe);
    test::ereignisseAbarbeiten();
    QTest::mouseClick(test::element(&leiste, "raster_knopf"), Qt::LeftButton);
    EXPECT_EQ(raster, 1);
}

}  // namespace
