// The message bar at the foot of a window: a message that stays speaks of
// the tab or screen that showed it and goes when that is hidden.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/meldungsleiste.h"

#include <QLabel>
#include <QTest>
#include <QTextDocument>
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

// A message of a screen that is not shown (a tab behind another, the start
// page in front) waits for that screen instead of standing over another
// one; a message that stays comes back with its tab until it is closed.
TEST(Meldungsleiste, MeldungWartetAufIhrenTab) {
    QWidget fenster;
    fenster.resize(600, 400);
    auto* tab = new QWidget(&fenster);
    auto* start = new QWidget(&fenster);
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));

    meldungsleiste::zeigen(tab, QStringLiteral("Seite 2 ist beschädigt und wird leer gezeigt"), {}, {},
                           meldungsleiste::anzeigeMs, true);
    ASSERT_TRUE(leiste(fenster));
    tab->hide();
    ASSERT_TRUE(test::warteBis([&] { return leiste(fenster) == nullptr; }));
    // Said while the tab is hidden: nothing over the start page.
    meldungsleiste::zeigen(tab, QStringLiteral("Text geändert"));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(leiste(fenster), nullptr);
    start->hide();
    tab->show();
    ASSERT_TRUE(test::warteBis([&] { return leiste(fenster) != nullptr; }));
    EXPECT_EQ(leiste(fenster)->text(), "Text geändert") << "the newer message replaced the waiting one";

    // The lasting one returns each time its tab does, until closed.
    meldungsleiste::zeigen(tab, QStringLiteral("Bleibt"), {}, {}, meldungsleiste::anzeigeMs, true);
    for (int runde = 0; runde < 2; ++runde) {
        tab->hide();
        ASSERT_TRUE(test::warteBis([&] { return leiste(fenster) == nullptr; }));
        tab->show();
        ASSERT_TRUE(test::warteBis([&] { return leiste(fenster) != nullptr; }));
        EXPECT_EQ(leiste(fenster)->text(), "Bleibt");
    }
    QTest::mouseClick(leiste(fenster)->findChild<QToolButton*>(QStringLiteral("meldung_schliessen")), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return leiste(fenster) == nullptr; }));
    tab->hide();
    tab->show();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(leiste(fenster), nullptr);
}

// Messages carry names from files ("Gespeichert: <i>x</i>.pdf"): shown as
// written, never laid out as markup.
TEST(Meldungsleiste, NamenMitMarkupWieGeschrieben) {
    QWidget fenster;
    fenster.resize(600, 400);
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    const QString text = QStringLiteral("Gespeichert: <img src=\"/etc/x.png\"><i>x</i>.pdf");
    meldungsleiste::zeigen(&fenster, text);
    ASSERT_TRUE(leiste(fenster));
    EXPECT_EQ(leiste(fenster)->text(), text);
    EXPECT_EQ(leiste(fenster)->findChild<QTextDocument*>(), nullptr);
}

// A message carrying a megabyte from a file shows its start at once.
TEST(Meldungsleiste, LangeMeldungZeigtIhrenAnfang) {
    QWidget fenster;
    fenster.resize(600, 400);
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    const QString lang = QStringLiteral("Fehler: ") + QString(1'000'000, u'A');
    meldungsleiste::zeigen(&fenster, lang);
    ASSERT_TRUE(leiste(fenster));
    const QString text = leiste(fenster)->text();
    EXPECT_LE(text.size(), 1000);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Fehler: AAAA")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("…")));
}
