// Choosing handwritten signatures: the pad with mouse, pen and finger, the
// sheet with its delete buttons, and signatures taken from pictures.

#include "widgets/unterschrift_dialog.h"

#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Feeds the signature dialogs with made-up mouse, pen and touch input and compares what they
// answer with what the store holds on disk. unterschriftWaehlen opens the drawing pad when the
// store is empty and the list when it has entries; both end in the same kind of future. From the
// list a test can pick, delete or take a signature from a picture, whose picker is a replaceable
// global function. Failures are looked for as a label in the parent window, so the fixture keeps
// one shown.
void maus(QWidget* w, QEvent::Type art, QPointF p) {
    // Qt names the button that caused the event separately from those still held, so a release
    // carries the left button as its cause but an empty held state.
    QMouseEvent e(art, p, w->mapToGlobal(p), Qt::LeftButton,
                  art == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void stift(QWidget* w, QEvent::Type art, QPointF p) {
    // The event only points to its device. Being static, the device outlives each call, and press,
    // move and release come from the same pen.
    static const QPointingDevice geraet(QStringLiteral("stift"), 7, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position |
                                                                               QInputDevice::Capability::Pressure,
                                        1, 2);
    QTabletEvent e(art, &geraet, p, w->mapToGlobal(p), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                   art == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(w, &e);
}

QByteArray png(bool mitTinte) {
    QImage bild(300, 120, QImage::Format_RGB32);
    bild.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is encoded. Without ink the picture stays plain white.
    if (mitTinte)
        QPainter(&bild).fillRect(QRect(50, 40, 200, 20), QColor(0, 0, 150));
    QByteArray b;
    QBuffer puffer(&b);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "PNG");
    return b;
}

class UnterschriftDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        fensterHalter.resize(400, 300);
        fensterHalter.show();
    }
    void TearDown() override {
        // The picture picker is global, so a replacement left in place would reach later tests.
        unterschrift_dialog::unterschriftBildWaehlen = vorher;
        Sprache::setzeGewaehlt(std::nullopt);
    }
    QTemporaryDir ordner;
    // Takes its path from ordner, which therefore has to be declared first: members are
    // initialised in the order of declaration.
    UnterschriftenSpeicher speicher{ordner.path()};
    QWidget fensterHalter;
    // Saved while the fixture is constructed, before a test body can replace the picker.
    std::function<QFuture<std::optional<QByteArray>>()> vorher = unterschrift_dialog::unterschriftBildWaehlen;
};

}  // namespace

TEST_F(UnterschriftDialogTest, ZeichnenMitMausStiftUndFinger) {
    // An empty store goes straight to the pad.
    auto antwort = unterschrift_dialog::unterschriftWaehlen(&fensterHalter, speicher);
    QDialog* d = test::offenerDialog(QStringLiteral("unterschrift_zeichnen"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Unterschrift zeichnen");
    auto* feld = test::element<QWidget>(d, QStringLiteral("unterschrift_feld"));
    auto* speichern = test::element<QPushButton>(d, QStringLiteral("unterschrift_uebernehmen"));
    auto* leeren = test::element<QPushButton>(d, QStringLiteral("unterschrift_leeren"));
    EXPECT_FALSE(speichern->isEnabled());
    EXPECT_FALSE(leeren->isEnabled());
    // A move without a press adds nothing.
    maus(feld, QEvent::MouseMove, {50, 50});
    EXPECT_FALSE(speichern->isEnabled());

    // One stroke per device, each from press to release, so the three must end up in the same
    // drawing in the order they were made.
    maus(feld, QEvent::MouseButtonPress, {100, 100});
    maus(feld, QEvent::MouseMove, {200, 110});
    maus(feld, QEvent::MouseButtonRelease, {200, 110});
    stift(feld, QEvent::TabletPress, {100, 150});
    stift(feld, QEvent::TabletMove, {300, 150});
    stift(feld, QEvent::TabletRelease, {300, 150});
    QPointingDevice* finger = QTest::createTouchDevice();
    QTest::touchEvent(feld, finger).press(0, {400, 60});
    QTest::touchEvent(feld, finger).move(0, {450, 80});
    QTest::touchEvent(feld, finger).release(0, {450, 80});
    EXPECT_TRUE(speichern->isEnabled());
    // Copied before saving, because the click ends the dialog.
    const auto striche = static_cast<UnterschriftZeichnen*>(d)->striche();
    ASSERT_EQ(striche.size(), 3);
    // The release repeats the position of the last move and must not add a third point. The pad
    // keeps strokes in its own widget coordinates.
    EXPECT_EQ(striche[1], (QList<QPointF>{{100, 150}, {300, 150}}));
    EXPECT_EQ(striche[2].size(), 2);

    speichern->click();
    const std::optional<Unterschrift> u = warteAuf(antwort);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->striche.size(), 3);
    EXPECT_FALSE(u->png);
    // Stored at once.
    const QList<Unterschrift> gespeichert = speicher.laden();
    ASSERT_EQ(gespeichert.size(), 1);
    EXPECT_EQ(gespeichert[0].striche.size(), 3);
}

TEST_F(UnterschriftDialogTest, EinPunktIstKeineUnterschriftLeerenSperrt) {
    auto antwort = unterschrift_dialog::unterschriftWaehlen(&fensterHalter, speicher);
    QDialog* d = test::offenerDialog(QStringLiteral("unterschrift_zeichnen"));
    ASSERT_TRUE(d);
    auto* feld = test::element<QWidget>(d, QStringLiteral("unterschrift_feld"));
    maus(feld, QEvent::MouseButtonPress, {100, 100});
    maus(feld, QEvent::MouseButtonRelease, {100, 100});
    test::element<QPushButton>(d, QStringLiteral("unterschrift_leeren"))->click();
    EXPECT_FALSE(test::element<QPushButton>(d, QStringLiteral("unterschrift_uebernehmen"))->isEnabled());
    maus(feld, QEvent::MouseButtonPress, {100, 100});
    maus(feld, QEvent::MouseButtonRelease, {100, 100});
    test::element<QPushButton>(d, QStringLiteral("unterschrift_uebernehmen"))->click();
    // A press and release on one spot leaves a single point. Accepting it answers with no
    // signature and does not even create the store's file.
    EXPECT_FALSE(warteAuf(antwort));
    EXPECT_FALSE(QFile::exists(speicher.datei()));
}

TEST_F(UnterschriftDialogTest, LoeschenAusListeUndDatei) {
    QList<Unterschrift> drei;
    // The ratios 2, 3 and 4 serve as marks to tell the entries apart after one is deleted.
    for (int i = 0; i < 3; ++i)
        drei << Unterschrift{.striche = {{{0.1, 0.1 * (i + 1)}, {0.9, 0.5}}}, .verhaeltnis = 2.0 + i};
    speicher.speichern(drei);
    auto antwort = unterschrift_dialog::unterschriftWaehlen(&fensterHalter, speicher);
    QDialog* liste = test::offenerDialog(QStringLiteral("unterschrift_liste"));
    ASSERT_TRUE(liste);
    // Index 1 is the entry with ratio 3, so 2 and 4 must remain, in that order.
    auto* weg = test::element<QToolButton>(liste, QStringLiteral("unterschrift_loeschen_1"));
    EXPECT_EQ(weg->toolTip(), "Löschen");
    weg->click();
    test::warteBis([&] { return speicher.laden().size() == 2; });
    const QList<Unterschrift> rest = speicher.laden();
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest[0].verhaeltnis, 2);
    EXPECT_EQ(rest[1].verhaeltnis, 4);
    // The rows are numbered anew after a deletion: the former third one now answers to index 1,
    // and clicking it must return ratio 4 rather than a stale entry.
    EXPECT_TRUE(liste->findChild<QWidget*>(QStringLiteral("unterschrift_1")));
    EXPECT_FALSE(liste->findChild<QWidget*>(QStringLiteral("unterschrift_2")));
    test::element<QPushButton>(liste, QStringLiteral("unterschrift_1"))->click();
    const std::optional<Unterschrift> u = warteAuf(antwort);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->verhaeltnis, 4);
}

// The store's folder has become a file after the sheet was read: the
// deletion cannot be written, so it is told and the row stays.
TEST_F(UnterschriftDialogTest, LoeschenDasNichtGespeichertWirdBleibt) {
    // A subfolder of its own can be removed and replaced while the temporary folder around it
    // stays.
    const QString unterordner = ordner.filePath(QStringLiteral("unterschriften"));
    const UnterschriftenSpeicher fest{unterordner};
    ASSERT_TRUE(QDir().mkpath(unterordner));
    fest.speichern({Unterschrift{.striche = {{{0.1, 0.1}, {0.9, 0.5}}}, .verhaeltnis = 2},
                    Unterschrift{.striche = {{{0.2, 0.1}, {0.9, 0.5}}}, .verhaeltnis = 3}});
    auto antwort = unterschrift_dialog::unterschriftWaehlen(&fensterHalter, fest);
    QDialog* liste = test::offenerDialog(QStringLiteral("unterschrift_liste"));
    ASSERT_TRUE(liste);
    ASSERT_TRUE(QDir(unterordner).removeRecursively());
    // A plain file now occupies the folder's path, so no directory can be created there and
    // writing fails.
    QFile sperre(unterordner);
    ASSERT_TRUE(sperre.open(QIODevice::WriteOnly));
    sperre.close();
    test::element<QToolButton>(liste, QStringLiteral("unterschrift_loeschen_0"))->click();
    ASSERT_TRUE(test::warteBis([&] {
        // The label does not exist until the message is shown, so the null check keeps the polling
        // going until then.
        const auto* meldung = fensterHalter.findChild<QLabel*>(QStringLiteral("meldung"));
        return meldung && meldung->text().startsWith("Unterschriften ließen sich nicht speichern");
    }));
    // Lets pending events run first, so that a row removed late would be noticed by the next
    // check.
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(liste->findChild<QWidget*>(QStringLiteral("unterschrift_1")));
    // The row whose deletion failed must still be usable and return its own signature, the one
    // with ratio 2.
    test::element<QPushButton>(liste, QStringLiteral("unterschrift_0"))->click();
    const std::optional<Unterschrift> u = warteAuf(antwort);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->verhaeltnis, 2);
}

TEST_F(UnterschriftDialogTest, AusBildLeerGemeldetMitTinteGespeichert) {
    speicher.speichern({Unterschrift{.striche = {{{0.1, 0.1}, {0.9, 0.5}}}, .verhaeltnis = 2}});
    // The order matters because both rounds share one store: the blank picture leaves its single
    // entry, then the inked one raises the count to 2.
    for (const bool tinte : {false, true}) {
        SCOPED_TRACE(tinte);
        // Captures by value, since the function stays installed after the round that set it.
        unterschrift_dialog::unterschriftBildWaehlen = [tinte] { return QtFuture::makeReadyFuture(std::optional(png(tinte))); };
        auto antwort = unterschrift_dialog::unterschriftWaehlen(&fensterHalter, speicher);
        QDialog* liste = test::offenerDialog(QStringLiteral("unterschrift_liste"));
        ASSERT_TRUE(liste);
        test::element<QPushButton>(liste, QStringLiteral("unterschrift_aus_bild"))->click();
        const std::optional<Unterschrift> u = warteAuf(antwort);
        EXPECT_EQ(bool(u), tinte);
        EXPECT_EQ(speicher.laden().size(), tinte ? 2 : 1);
        if (!tinte) {
            auto* meldung = test::element<QLabel>(&fensterHalter, QStringLiteral("meldung"));
            ASSERT_TRUE(meldung);
            EXPECT_EQ(meldung->text(), "Auf dem Bild wurde keine Unterschrift gefunden");
        } else {
            ASSERT_TRUE(u->png);
            // The ink is 200 by 20 pixels. With 8 pixels added on every side that makes 216 by 36,
            // a ratio of 6, whereas the bare ink would give 10 and the whole picture 2.5.
            EXPECT_NEAR(u->verhaeltnis, 216.0 / 36.0, 0.2);
        }
    }
}
