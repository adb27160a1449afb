// The message bar at the foot of a window: a message that stays speaks of
// the tab or screen that showed it and goes when that is hidden.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/meldungsleiste.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QLabel* leiste(QWidget& fenster) {
    auto* l = fenster.findChild<QLabel*>(QStringLiteral("meldung"), Qt::FindDirectChildrenOnly);
    return l && l->isVisible() ? l : nullptr;
}

}  // namespace

TEST(Meldungsleiste, BleibendeMeldungGehtMitIhremTab) {
    QWidget fenster;
    fenster.resize(600, 400);
    auto* tab = new QWidget(&fenster);
    auto* anderer = new QWidget(&fenster);
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));

    meldungsleiste::zeigen(tab, QStringLiteral("Als PDF/A nicht möglich"), {}, {}, meldungsleiste::anzeigeMs, true);
    ASSERT_TRUE(leiste(fenster));
    EXPECT_TRUE(leiste(fenster)->findChild<QToolButton*>(QStringLiteral("meldung_schliessen")));
    // Another widget hidden leaves it; its own tab hidden takes it away.
    anderer->hide();
    test::ereignisseAbarbeiten();
    ASSERT_TRUE(leiste(fenster));
    tab->hide();
    EXPECT_TRUE(test::warteBis([&] { return leiste(fenster) == nullptr; }));

    // A message that goes by itself is not bound to what showed it.
    tab->show();
    meldungsleiste::zeigen(tab, QStringLiteral("Gespeichert"));
    tab->hide();
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(leiste(fenster));
}
