// Tool tips show text from a file literally wherever Qt shows one: on a
// widget, a menu entry, a row of an item view and a tab.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/klartext.h"

#include <QHelpEvent>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace velmor;

// Gives the same markup as a tool tip to a widget, a menu entry, a list row and a tab, then sends
// each a tool tip event and compares the text that is shown with the markup itself.
// klartext::einrichten runs first, before the widgets exist.
TEST(Klartext, TippeAusDerDateiZeigenIhreAuszeichnungAlsText) {
    klartext::einrichten();
    const QString html = QStringLiteral("<h1 style=\"color:red\">Gross</h1><img src=\"/etc/hosts\">");

    QWidget fenster;
    fenster.resize(500, 400);
    auto* layout = new QVBoxLayout(&fenster);
    auto* knopf = new QWidget(&fenster);
    knopf->setMinimumHeight(30);
    knopf->setToolTip(html);
    auto* liste = new QListWidget(&fenster);
    auto* zeile = new QListWidgetItem(QStringLiteral("Zeile"), liste);
    zeile->setToolTip(html);
    auto* reiter = new QTabBar(&fenster);
    reiter->addTab(QStringLiteral("Reiter"));
    reiter->setTabToolTip(0, html);
    layout->addWidget(knopf);
    layout->addWidget(liste);
    layout->addWidget(reiter);
    fenster.show();
    // The row and tab rectangles used as targets below come from the laid out window, so it has to
    // be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));

    QMenu menue;
    // A QMenu shows no tool tips for its entries unless this is set.
    menue.setToolTipsVisible(true);
    QAction* aktion = menue.addAction(QStringLiteral("Eintrag"));
    aktion->setToolTip(html);
    menue.popup(fenster.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menue));

    struct Fall {
        const char* name;
        QWidget* empfaenger;
        QPoint punkt;
    };
    // The point is in the receiver's own coordinates. An item view gets its tool tip events
    // through the viewport, so the row's case names that and not the list.
    const QList<Fall> faelle{
        {"Widget", knopf, QPoint(5, 5)},
        {"Menüeintrag", &menue, menue.actionGeometry(aktion).center()},
        {"Listenzeile", liste->viewport(), liste->visualItemRect(zeile).center()},
        {"Reiter", reiter, reiter->tabRect(0).center()},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        QHelpEvent frage(QEvent::ToolTip, fall.punkt, fall.empfaenger->mapToGlobal(fall.punkt));
        // sendEvent delivers at once, so the tip can be checked in the next line without waiting
        // for the hover delay.
        QApplication::sendEvent(fall.empfaenger, &frage);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(test::gezeigterText(QToolTip::text()).toStdString(), html.toStdString());
        QToolTip::hideText();
        test::ereignisseAbarbeiten();
    }
    menue.close();
}
