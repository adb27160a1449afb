#include "gemeinsam/testhilfe.h"
#include "hauptfenster.h"
#include "l10n/sprache.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;

TEST(Hauptfenster, ZeigtDieStartseiteImFenster) {
    Hauptfenster fenster({});
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    EXPECT_EQ(fenster.windowTitle(), "Velmor PDF");
    QWidget* start = test::element(&fenster, "startseite");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisible());
    auto* titel = test::element<QLabel>(&fenster, "start_titel");
    ASSERT_NE(titel, nullptr);
    EXPECT_EQ(titel->text(), "Velmor PDF");
    auto* untertitel = test::element<QLabel>(&fenster, "start_untertitel");
    ASSERT_NE(untertitel, nullptr);
    EXPECT_EQ(untertitel->text(), sprache::tr("Der PDF-Arbeitsplatz für Lesen, Kommentieren, Formulare und Signaturen"));
}
