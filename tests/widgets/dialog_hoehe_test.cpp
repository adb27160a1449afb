// The tall dialogs fit a small laptop's screen with room for a title bar:
// their content scrolls, and their buttons stay on the screen. The screen
// is set up in a child process of this program, on a test platform of the
// chosen size.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/einstellungen_dialog.h"
#include "widgets/werkzeug_dialoge.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace velmor;

namespace {

constexpr const char* kindSchalter = "VELMOR_DIALOG_HOEHE_KIND";
// Room for a window manager's title bar and frame.
constexpr int titelleiste = 40;

// Runs in the child, on a screen of the height the parent chose.
TEST(DialogHoeheKind, HoheDialogePassenAufDenBildschirm) {
    if (!qEnvironmentVariableIsSet(kindSchalter))
        GTEST_SKIP() << "runs in the child process of DialogHoehe";
    test::einstellungenZuruecksetzen();
    struct Fall {
        const char* name;
        std::function<void(QWidget*)> oeffnen;
        const char* ok;
    };
    const QList<Fall> faelle{
        {"einstellungen_dialog", [](QWidget* f) { einstellungen_dialog::einstellungenZeigen(f); }, "einstellungen_ok"},
        {"signieren", [](QWidget* f) { werkzeug_dialoge::signierenDialog(f, {}); }, "signieren_ok"},
    };
    QWidget fenster;
    fenster.resize(1000, 600);
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    const int frei = fenster.screen()->availableGeometry().height();
    ASSERT_EQ(frei, qEnvironmentVariableIntValue(kindSchalter));
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        f.oeffnen(&fenster);
        QDialog* d = test::offenerDialog(QString::fromLatin1(f.name));
        ASSERT_TRUE(d);
        test::ereignisseAbarbeiten();
        EXPECT_LE(d->height() + titelleiste, frei);
        EXPECT_LE(d->minimumSizeHint().height(), d->height());
        auto* ok = test::element<QPushButton>(d, QString::fromLatin1(f.ok));
        ASSERT_TRUE(ok);
        const QRect knopf(ok->mapTo(d, QPoint(0, 0)), ok->size());
        EXPECT_TRUE(d->rect().contains(knopf)) << knopf.y() << " " << d->height();
        d->reject();
        test::ereignisseAbarbeiten();
    }
}

// A 720-pixel screen, bare and with a desktop panel of 32 pixels.
TEST(DialogHoehe, HoheDialogePassenAufDenBildschirm) {
    if (qEnvironmentVariableIsSet(kindSchalter))
        GTEST_SKIP();
    for (const int hoehe : {720, 688}) {
        SCOPED_TRACE(hoehe);
        QTemporaryDir ordner;
        const QString konfiguration = test::dateiSchreiben(
            ordner.path(), QStringLiteral("schirm.json"),
            QStringLiteral(R"({"screens": [{"name": "klein", "x": 0, "y": 0, "width": 1280, "height": %1,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(hoehe)
                .toUtf8());
        const test::KindLauf kind = test::kindLaufen(
            {QStringLiteral("-platform"), QStringLiteral("offscreen:configfile=") + konfiguration,
             QStringLiteral("--gtest_filter=DialogHoeheKind.HoheDialogePassenAufDenBildschirm")},
            kindSchalter, QString::number(hoehe));
        EXPECT_TRUE(kind.bestanden()) << kind.ausgabe.toStdString();
    }
}

}  // namespace
