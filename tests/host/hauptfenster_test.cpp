#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "hauptfenster.h"
#include "l10n/sprache.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;

TEST(Hauptfenster, ZeigtDieStartseiteImFenster) {
    test::einstellungenZuruecksetzen();
    Hauptfenster fenster({});
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    EXPECT_EQ(fenster.windowTitle(), "Velmor PDF");
    QWidget* start = test::element(&fenster, "startseite");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisible());
    auto* oeffnen = test::element<QPushButton>(&fenster, "pdf_oeffnen");
    ASSERT_NE(oeffnen, nullptr);
    EXPECT_EQ(oeffnen->text(), sprache::tr("PDF öffnen"));
}
