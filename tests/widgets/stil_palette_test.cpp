// The style palette: saving under a name through its dialog, replacing a
// style of the same name, applying and deleting, and a settings file that
// cannot be written.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/stil_palette.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

// Drives a style palette against a settings object that writes into a temporary folder. The
// fixture holds the folder, settings, controller and a list of applied styles; the palette works
// on pointers to them, so it has to be gone before they are. Saving takes the controller's present
// values through the name dialog into the settings and their file. gelesen reads that file with a
// fresh object, so its checks see what was written and not what is in memory.
class StilPaletteTest : public test::BildschirmTest {
protected:
    QTemporaryDir ordner;
    // Built from the folder's path, so the folder has to stay declared above it.
    Einstellungen einstellungen{ordner.path()};
    AnmerkungsSteuerung steuerung;
    QList<AnmerkungsSteuerung::StilAenderung> angewendet;

    std::unique_ptr<StilPalette> palette() {
        auto p = std::make_unique<StilPalette>(
            &steuerung, [this](const AnmerkungsSteuerung::StilAenderung& s) { angewendet.append(s); }, &einstellungen);
        p->show();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return the palette.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(p.get()));
        return p;
    }

    static QStringList eintraege(StilPalette* p) {
        // Emitting the signal by hand brings the entries up to date without opening a popup.
        // Without it the list could still be the one from before the last save.
        emit p->menu()->aboutToShow();
        QStringList namen;
        for (QAction* a : p->menu()->actions())
            namen << (a->isSeparator() ? QStringLiteral("—") : a->objectName());
        return namen;
    }

    // Opens the dialog through the menu, types the name and confirms.
    static void speichernUeber(StilPalette* p, const QString& name) {
        emit p->menu()->aboutToShow();
        for (QAction* a : p->menu()->actions())
            if (a->objectName() == "stil_speichern")
                a->trigger();
        QDialog* dialog = nullptr;
        // trigger comes back while the dialog is still open, so the dialog is fetched by polling
        // for the active modal widget.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr, test::haengtNachMs);
        auto* feld = test::element<QLineEdit>(dialog, "stil_name");
        QTRY_VERIFY_WITH_TIMEOUT(feld->hasFocus(), test::haengtNachMs);
        QTest::keyClicks(feld, name);
        QTest::mouseClick(test::element(dialog, "stil_ok"), Qt::LeftButton);
        // The dialog has to be gone before returning, or the next call could pick up this one as
        // its own.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, test::haengtNachMs);
    }

    QList<KommentarStil> gelesen() {
        Einstellungen neu(ordner.path());
        neu.laden();
        return neu.stile;
    }
};

TEST_F(StilPaletteTest, SpeichernErsetztGleichenNamenUndUeberstehtNeuesLesen) {
    auto p = palette();
    EXPECT_EQ(eintraege(p.get()), QStringList{"stil_speichern"}) << "no style: no divider";

    // The highlighter is the tool: the style takes the pen colour.
    steuerung.waehlen(AnmerkungsArt::hervorheben);
    steuerung.farbe = 0xFF1565C0;
    steuerung.breite = 4;
    steuerung.deckkraft = 0.6;
    steuerung.gefuellt = true;
    // The blanks around the name are trimmed, as the comparison with "Mangel rot" below shows.
    speichernUeber(p.get(), "  Mangel rot ");
    // The width changes after the first save. The first style still reads back as 4, so a style
    // keeps its own copy of the values.
    steuerung.breite = 1;
    speichernUeber(p.get(), "Freigabe");

    QList<KommentarStil> stile = gelesen();
    ASSERT_EQ(stile.size(), 2);
    EXPECT_EQ(stile[0], (KommentarStil{.name = "Mangel rot", .farbe = 0xFF1565C0, .breite = 4, .deckkraft = 0.6, .gefuellt = true}));
    // Styles stand in the order they were saved, followed by the divider and the save entry.
    EXPECT_EQ(eintraege(p.get()), (QStringList{"stil_Mangel rot", "stil_Freigabe", "—", "stil_speichern"}));

    // The same name replaces the style and moves it last; letter case counts.
    steuerung.breite = 8;
    // Called directly, past the dialog. The old "Mangel rot" leaves the front and is added at the
    // end, then "freigabe" joins as a third name beside "Freigabe".
    p->_unterNamenSpeichern("Mangel rot");
    p->_unterNamenSpeichern("freigabe");
    stile = gelesen();
    QStringList namen;
    for (const KommentarStil& s : stile)
        namen << s.name;
    EXPECT_EQ(namen, (QStringList{"Freigabe", "Mangel rot", "freigabe"}));
    EXPECT_EQ(stile[1].breite, 8);

    // A blank name saves nothing.
    p->_unterNamenSpeichern("   ");
    EXPECT_EQ(gelesen().size(), 3);
}

TEST_F(StilPaletteTest, AnwendenGibtAlleVierWerteUndLoeschenEntferntDenNamen) {
    einstellungen.stile = {KommentarStil{.name = "A", .farbe = 0xFF2E7D32, .breite = 0.5, .deckkraft = 0.4, .gefuellt = true},
                           KommentarStil{.name = "B", .farbe = 0xFF000000, .breite = 8}};
    auto p = palette();
    emit p->menu()->aboutToShow();
    // The styles come first in the menu, so the first action is "A".
    p->menu()->actions().first()->trigger();
    ASSERT_EQ(angewendet.size(), 1);
    const auto& s = angewendet[0];
    EXPECT_EQ(s.farbe, 0xFF2E7D32u);
    EXPECT_EQ(s.breite, 0.5);
    EXPECT_EQ(s.deckkraft, 0.4);
    EXPECT_EQ(s.gefuellt, true);
    // The edge width is held within limits, 0.5 becoming 1 and 8 becoming 5, while the applied
    // style above keeps its real 0.5.
    EXPECT_EQ(StilPalette::randBreite(0.5), 1);
    EXPECT_EQ(StilPalette::randBreite(8), 5);

    // The delete button is a widget inside the menu entry, so a click on it must not also trigger
    // the entry. The list was set in memory alone, so finding "B" in the file shows that deleting
    // writes it.
    QTest::mouseClick(test::element(p->menu(), "stil_loeschen_A"), Qt::LeftButton);
    EXPECT_EQ(angewendet.size(), 1) << "the delete button applies nothing";
    ASSERT_EQ(gelesen().size(), 1);
    EXPECT_EQ(gelesen()[0].name, "B");
}

TEST_F(StilPaletteTest, NichtGeschriebeneDateiWirdGemeldetUndListeBleibt) {
    // A folder where the settings file should be: it cannot be written.
    ASSERT_TRUE(QDir(ordner.path()).mkpath("einstellungen.json"));
    QWidget fenster;
    fenster.resize(600, 400);
    // The window owns this palette as its parent, and the message is later looked up among the
    // window's children. The apply callback can stay empty because no style is applied here.
    auto* p = new StilPalette(&steuerung, {}, &einstellungen, &fenster);
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    // The return value reports the failed write, yet the new style is kept in the list.
    EXPECT_FALSE(p->_unterNamenSpeichern("Mangel"));
    ASSERT_EQ(einstellungen.stile.size(), 1) << "the list stays in memory";
    QLabel* meldung = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((meldung = fenster.findChild<QLabel*>("meldung")) != nullptr, test::haengtNachMs);
    EXPECT_TRUE(meldung->text().contains("nicht gespeichert")) << meldung->text().toStdString();
}

}  // namespace
