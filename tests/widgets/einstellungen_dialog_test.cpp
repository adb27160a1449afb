// The settings dialog: it edits a copy and writes it only on "Speichern".

#include "kern/einstellungen.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "widgets/einstellungen_dialog.h"
#include "theme.h"
#include "widgets/werkzeugleiste_farben.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace velmor;

namespace {

// Drives one settings dialog at a time: oeffnen() shows it over `fenster` and keeps its future,
// klicken() and the lookups find controls by key below `fenster`, and geschlossen() waits for that
// future. Call geschlossen() before opening again, or a lookup by key may meet the old dialog.
// Several tests count on starting values they do not set themselves, such as language "de", author
// "Tester", width 2.0 and font size 12.
class EinstellungenDialogTest : public test::BildschirmTest {
protected:
    // Opens the dialog over a small window and returns it.
    EinstellungenDialog* oeffnen() {
        fenster.resize(800, 700);
        fenster.show();
        // The call returns while the dialog is still open; the future finishes when it closes.
        zukunft = einstellungen_dialog::einstellungenZeigen(&fenster);
        auto* d = test::element<EinstellungenDialog>(&fenster, "einstellungen_dialog");
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d && d->isVisible());
        return d;
    }
    void klicken(const char* schluessel) {
        auto* k = test::element<QAbstractButton>(&fenster, schluessel);
        // A fatal assertion leaves only this helper: with a missing button the test is marked as
        // failed, but the caller runs on.
        ASSERT_NE(k, nullptr);
        QTest::mouseClick(k, Qt::LeftButton);
    }
    // Waits for the dialog to close and lets its deferred delete run.
    bool geschlossen() {
        const bool fertig = test::warteBis([&] { return zukunft.isFinished(); });
        // Finishing the future does not yet remove the dialog from `fenster`; the events handled
        // here do, so the next lookup by key finds the new one.
        test::ereignisseAbarbeiten();
        return fertig;
    }

    QWidget fenster;
    QFuture<void> zukunft;
};

TEST_F(EinstellungenDialogTest, LeererAutorWirdLeerGespeichertUndInDieDateiGeschrieben) {
    Einstellungen& e = Einstellungen::instanz();
    e.autor = QStringLiteral("Anna");
    oeffnen();
    auto* autor = test::element<QLineEdit>(&fenster, "einstellung_autor");
    ASSERT_NE(autor, nullptr);
    EXPECT_EQ(autor->text(), "Anna");
    // Only blanks count as no name: they are trimmed to an empty text, which must replace "Anna"
    // rather than be skipped.
    autor->setText(QStringLiteral("   "));
    klicken("einstellungen_ok");
    ASSERT_TRUE(geschlossen());
    EXPECT_EQ(e.autor, "");

    // Reads the file back from disk, because the check above sees only the object in memory.
    QFile datei(e._datei());
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    const auto json = nlohmann::ordered_json::parse(datei.readAll().toStdString());
    // at() throws when the key is missing, so a file that leaves the author out fails instead of
    // passing as empty.
    EXPECT_EQ(json.at("autor"), "");

    // A name with blanks around it keeps only the name.
    oeffnen();
    test::element<QLineEdit>(&fenster, "einstellung_autor")->setText(QStringLiteral("  Bea Berg "));
    klicken("einstellungen_ok");
    ASSERT_TRUE(geschlossen());
    EXPECT_EQ(e.autor, "Bea Berg");
}

TEST_F(EinstellungenDialogTest, AbbrechenAendertNichts) {
    Einstellungen& e = Einstellungen::instanz();
    // The spy is connected before the first opening and counts over both dialogs of this test, so
    // the zero at the end covers Cancel and Escape.
    QSignalSpy geaendert(&e, &Einstellungen::geaendert);
    oeffnen();
    test::element<QComboBox>(&fenster, "einstellung_sprache")->setCurrentIndex(2);
    test::element<QComboBox>(&fenster, "einstellung_darstellung")->setCurrentIndex(2);
    klicken("einstellung_nacht");
    klicken("einstellung_formular");
    test::element<QLineEdit>(&fenster, "einstellung_autor")->setText(QStringLiteral("Niemand"));
    klicken("stiftfarbe_1");
    klicken("markerfarbe_3");
    // Step 9 would be 5.0 pt (0.5 + 9 × 0.5) against the stored 2.0, so a value that slipped
    // through would show below.
    test::element<QSlider>(&fenster, "einstellung_breite")->setValue(9);
    test::element<QSlider>(&fenster, "einstellung_schriftgroesse")->setValue(30);
    klicken("einstellungen_abbrechen");
    ASSERT_TRUE(geschlossen());

    EXPECT_EQ(geaendert.count(), 0);
    EXPECT_EQ(e.sprache, "de");
    EXPECT_EQ(e.darstellung, "system");
    EXPECT_FALSE(e.nachtmodus);
    EXPECT_FALSE(e.formularErkennenBeimOeffnen);
    EXPECT_EQ(e.autor, "Tester");
    EXPECT_EQ(e.farbe, Einstellungen::standardFarbe);
    EXPECT_EQ(e.markerFarbe, Einstellungen::standardMarkerFarbe);
    EXPECT_EQ(e.breite, 2.0);
    EXPECT_EQ(e.schriftgroesse, 12.0);

    // Escape closes the same way.
    auto* d = oeffnen();
    test::element<QComboBox>(&fenster, "einstellung_sprache")->setCurrentIndex(2);
    // The key goes to the dialog itself, not to a field, and must drop the language picked just
    // before.
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_TRUE(geschlossen());
    EXPECT_EQ(e.sprache, "de");
    EXPECT_EQ(geaendert.count(), 0);
}

TEST_F(EinstellungenDialogTest, SpeichernSchreibtJedeEinstellung) {
    Einstellungen& e = Einstellungen::instanz();
    QSignalSpy geaendert(&e, &Einstellungen::geaendert);
    oeffnen();
    auto* sprache = test::element<QComboBox>(&fenster, "einstellung_sprache");
    // Entry 0 follows the device and the others are languages, so adding a language changes this
    // count.
    ASSERT_EQ(sprache->count(), 8);
    EXPECT_EQ(sprache->itemText(0), "Wie das Gerät");
    EXPECT_EQ(sprache->itemText(4), "Français");
    // Chosen by the stored code, so the order of the entries does not matter. findData() gives -1
    // for an unknown code, which would clear the choice and fail the check on "tr".
    sprache->setCurrentIndex(sprache->findData(QStringLiteral("tr")));
    auto* darstellung = test::element<QComboBox>(&fenster, "einstellung_darstellung");
    darstellung->setCurrentIndex(darstellung->findData(QStringLiteral("dunkel")));
    klicken("einstellung_nacht");
    klicken("einstellung_formular");
    klicken("stiftfarbe_4");
    klicken("markerfarbe_1");
    // Slider positions are not points here: position 0 means 0.5 pt. The font size slider below
    // does count in points, so 36 stays 36.
    test::element<QSlider>(&fenster, "einstellung_breite")->setValue(0);
    test::element<QSlider>(&fenster, "einstellung_schriftgroesse")->setValue(36);
    klicken("einstellungen_ok");
    ASSERT_TRUE(geschlossen());

    // Eight settings change, yet listeners hear of it once: the copy is written in one go, not
    // setting by setting.
    EXPECT_EQ(geaendert.count(), 1);
    EXPECT_EQ(e.sprache, "tr");
    EXPECT_EQ(e.darstellung, "dunkel");
    EXPECT_TRUE(e.nachtmodus);
    EXPECT_TRUE(e.formularErkennenBeimOeffnen);
    // Colours are compared as 0xAARRGGBB with full alpha; the fifth pen swatch, index 4, is opaque
    // black.
    EXPECT_EQ(e.farbe, 0xFF000000);
    EXPECT_EQ(e.markerFarbe, 0xFF9CE26A);
    EXPECT_EQ(e.breite, 0.5);
    EXPECT_EQ(e.schriftgroesse, 36.0);
}

TEST_F(EinstellungenDialogTest, UnbekannteWerteZeigenKeineWahlUndWerdenZuDenVorgaben) {
    Einstellungen& e = Einstellungen::instanz();
    // Neither value matches an entry of its list, so both boxes open with index -1, no choice at
    // all, instead of showing a first entry that is not stored.
    e.sprache = QStringLiteral("nl");
    e.darstellung = QString();
    oeffnen();
    EXPECT_EQ(test::element<QComboBox>(&fenster, "einstellung_sprache")->currentIndex(), -1);
    EXPECT_EQ(test::element<QComboBox>(&fenster, "einstellung_darstellung")->currentIndex(), -1);
    klicken("einstellungen_ok");
    ASSERT_TRUE(geschlossen());
    // Saving without touching the boxes must not write the unknown values back; each falls to its
    // default.
    EXPECT_EQ(e.sprache, "");
    EXPECT_EQ(e.darstellung, "system");
}

TEST_F(EinstellungenDialogTest, SchiebereglerBietenGenauDieStufen) {
    auto* d = oeffnen();
    auto* breite = test::element<QSlider>(&fenster, "einstellung_breite");
    auto* groesse = test::element<QSlider>(&fenster, "einstellung_schriftgroesse");
    ASSERT_TRUE(breite && groesse);
    // The stored 2.0 stands at step 3, 12 pt at 12.
    EXPECT_EQ(breite->value(), 3);
    EXPECT_EQ(groesse->value(), 12);

    // Finds a label by how its text begins, since the number behind it changes with each step.
    // Without a match the null string makes the comparison fail.
    auto labelMit = [&](const QString& anfang) {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text().startsWith(anfang))
                return l->text();
        return QString();
    };
    QStringList breiten;
    // Runs over the slider's own limits rather than fixed numbers, so a range that is too wide or
    // too narrow shows up in the joined list.
    for (int i = breite->minimum(); i <= breite->maximum(); ++i) {
        breite->setValue(i);
        // Moving the slider reaches the dialog's copy at once, without saving. QString::number()
        // drops trailing zeros, hence "1" and not "1.0" in the list below.
        breiten << QString::number(d->kopie().breite);
        // The label has one decimal and a German comma: 2.5 is first formatted as "2.5", then the
        // dot is replaced to give "2,5".
        EXPECT_EQ(labelMit("Strichstärke"),
                  QStringLiteral("Strichstärke %1 pt").arg(d->kopie().breite, 0, 'f', 1).replace(u'.', u','));
    }
    // Sixteen steps of half a point: step 0 is 0.5, step 3 is 2.0 and step 15 is 8.0.
    EXPECT_EQ(breiten.join(' '), "0.5 1 1.5 2 2.5 3 3.5 4 4.5 5 5.5 6 6.5 7 7.5 8");
    EXPECT_EQ(labelMit("Strichstärke"), "Strichstärke 8,0 pt");

    QList<double> groessen;
    for (int i = groesse->minimum(); i <= groesse->maximum(); ++i) {
        groesse->setValue(i);
        groessen << d->kopie().schriftgroesse;
    }
    // Whole points from 6 to 36 with both ends included: 36 - 6 + 1 = 31.
    ASSERT_EQ(groessen.size(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(groessen[i], 6.0 + i);
    EXPECT_EQ(labelMit("Schriftgröße"), "Schriftgröße 36 pt");
    d->reject();
}

TEST_F(EinstellungenDialogTest, SchiebereglerZeigtEinenGespeichertenZwischenwertUnveraendert) {
    Einstellungen& e = Einstellungen::instanz();
    // 2.3 lies between the steps 2.0 and 2.5, and 11.6 between 11 and 12. The sliders can only
    // stand at a step, so the dialog must keep the stored number until a slider is moved.
    e.breite = 2.3;
    e.schriftgroesse = 11.6;
    auto* d = oeffnen();
    bool gefunden = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        gefunden |= l->text() == "Strichstärke 2,3 pt";
    EXPECT_TRUE(gefunden);
    klicken("einstellungen_ok");
    ASSERT_TRUE(geschlossen());
    // Compared exactly: a value rounded to its slider step, 2.5 or 12 for instance, would fail.
    EXPECT_EQ(e.breite, 2.3);
    EXPECT_EQ(e.schriftgroesse, 11.6);
}

TEST_F(EinstellungenDialogTest, FarbfelderMarkierenNurDenGleichenWert) {
    Einstellungen& e = Einstellungen::instanz();
    e.farbe = 0xFF123456;  // not among the pen colours
    oeffnen();
    // A property that does not exist also reads as false, so the checks for true below are what
    // show that the mark is really set.
    auto istMarkiert = [&](const char* schluessel) {
        return test::element<QAbstractButton>(&fenster, schluessel)->property("gewaehlt").toBool();
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(istMarkiert(qPrintable(QStringLiteral("stiftfarbe_%1").arg(i))));
    // The marker colour was left at its starting value, so its own row still has a mark while the
    // pen row has none.
    EXPECT_TRUE(istMarkiert("markerfarbe_0"));
    klicken("stiftfarbe_2");
    EXPECT_TRUE(istMarkiert("stiftfarbe_2"));
    EXPECT_FALSE(istMarkiert("stiftfarbe_0"));
    EXPECT_EQ(test::element<QWidget>(&fenster, "stiftfarbe_2")->toolTip(), "Grün");
    klicken("einstellungen_ok");
    ASSERT_TRUE(geschlossen());
    EXPECT_EQ(e.farbe, 0xFF2E7D32);
}

TEST_F(EinstellungenDialogTest, UpdateBereichNenntVersionUndLetztePruefung) {
    Einstellungen& e = Einstellungen::instanz();
    // Day, month, hour and minute all have one digit, so the German text shows whether zeros are
    // filled in: 04.03. and 09:05.
    e.updateGeprueft = QDateTime(QDate(2026, 3, 4), QTime(9, 5));
    auto* d = oeffnen();
    EXPECT_EQ(test::element<QLabel>(&fenster, "update_version")->text(), "Installiert: Version 0.56.0");
    bool gefunden = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        gefunden |= l->text() == "Zuletzt geprüft: 04.03.2026 09:05";
    EXPECT_TRUE(gefunden);
    d->reject();
    EXPECT_TRUE(geschlossen());

    // In English the date takes the English form.
    e.sprache = QStringLiteral("en");
    // The stored setting and the language in force are separate states. Both are switched together
    // here and both put back at the end.
    Sprache::setzeGewaehlt(e.sprache);
    d = oeffnen();
    QStringList texte;
    for (QLabel* l : d->findChildren<QLabel*>())
        texte << l->text();
    // The anchors make the pattern cover the whole label, and exactly one label may match. The
    // month comes first, so 4 March reads 3/4.
    EXPECT_TRUE(texte.filter(QRegularExpression(QStringLiteral("^Last checked: 3/4/2026 9:05\\sAM$"))).size() == 1)
        << texte.join(" | ").toStdString();
    d->reject();
    EXPECT_TRUE(geschlossen());
    e.sprache = QStringLiteral("de");
    Sprache::setzeGewaehlt(e.sprache);
}

TEST(Werkzeugleistenfarben, ListenUndNamenInAllenSprachen) {
    ASSERT_EQ(werkzeugleiste::farben().size(), 5);
    ASSERT_EQ(werkzeugleiste::markerFarben().size(), 5);
    // The first and last values pin the order, which matters because swatches are addressed by
    // index, as in "stiftfarbe_4".
    EXPECT_EQ(werkzeugleiste::farben()[0].argb, 0xFFD32F2Fu);
    EXPECT_EQ(werkzeugleiste::markerFarben()[4].argb, 0xFFFFB74Du);
    // Each colour name is looked up in each language table, so a new colour needs its name in all
    // of them.
    for (const auto* liste : {&werkzeugleiste::farben(), &werkzeugleiste::markerFarben()})
        for (const FarbWahl& f : *liste)
            for (const QString& code : sprache::tabellenCodes())
                EXPECT_TRUE(sprache::eintrag(code, f.name)) << f.name.toStdString() << " " << code.toStdString();
}

namespace {

// How far two colours lie apart in brightness (0..255).
int helligkeitsAbstand(QColor a, QColor b) { return std::abs(qGray(a.rgb()) - qGray(b.rgb())); }

// The most common colour of `bereich`: its background.
QColor grund(const QImage& bild, const QRect& bereich) {
    // Counts how often each exact colour occurs. The winner is the background as long as text or
    // arrow fills fewer pixels than the plain area.
    QHash<QRgb, int> haeufigkeit;
    for (int y = bereich.top(); y <= bereich.bottom(); ++y)
        for (int x = bereich.left(); x <= bereich.right(); ++x)
            ++haeufigkeit[bild.pixel(x, y)];
    // An empty area leaves the count empty and gives black, so callers should pass an area with
    // pixels.
    QRgb farbe = 0;
    int meiste = 0;
    // QHash has no fixed order; if two colours are equally frequent, either may win.
    for (auto it = haeufigkeit.begin(); it != haeufigkeit.end(); ++it)
        if (it.value() > meiste) {
            meiste = it.value();
            farbe = it.key();
        }
    return QColor(farbe);
}

// The pixels of `bereich` that stand out from its background.
int abstechend(const QImage& bild, const QRect& bereich) {
    const QColor hinten = grund(bild, bereich);
    // The distance works both ways, for dark on light and light on dark. It must exceed 90: on a
    // background of grey 255 a pixel of 165 does not count, one of 164 does, so faint smoothed
    // edges drop out.
    int anzahl = 0;
    for (int y = bereich.top(); y <= bereich.bottom(); ++y)
        for (int x = bereich.left(); x <= bereich.right(); ++x)
            if (helligkeitsAbstand(QColor(bild.pixel(x, y)), hinten) > 90)
                ++anzahl;
    return anzahl;
}

}  // namespace

TEST_F(EinstellungenDialogTest, AuswahllistenHabenEinenPfeilUndEineLesbareMarkierung) {
    for (const char* darstellung : {"hell", "dunkel"}) {
        SCOPED_TRACE(darstellung);
        // The theme is set before the dialog is created, and the dialog is closed at the end of
        // each pass, so each theme gets a fresh one.
        theme::anwenden(QString::fromLatin1(darstellung));
        oeffnen();
        for (const char* schluessel : {"einstellung_sprache", "einstellung_darstellung"}) {
            SCOPED_TRACE(schluessel);
            auto* liste = test::element<QComboBox>(&fenster, schluessel);
            ASSERT_NE(liste, nullptr);
            // The arrow at the right end of the closed list.
            const QImage zu = liste->grab().toImage();
            // The strip is 24 pixels wide and ends 4 before the right edge, with 3 left out above
            // and below, so the frame is not counted as an arrow. In a box 200 wide it covers
            // columns 172 to 195.
            EXPECT_GT(abstechend(zu, QRect(zu.width() - 28, 3, 24, zu.height() - 6)), 8);

            // The highlighted entry of the open list: its text stands out.
            liste->showPopup();
            QAbstractItemView* ansicht = liste->view();
            const QModelIndex eintrag = ansicht->model()->index(2, 0);
            // Current entry and selection are separate in Qt, so both are set. ClearAndSelect also
            // leaves entry 0 unselected, which makes it the plain row to compare with.
            ansicht->setCurrentIndex(eintrag);
            ansicht->selectionModel()->select(eintrag, QItemSelectionModel::ClearAndSelect);
            test::ereignisseAbarbeiten();
            // visualRect() uses the coordinates of the viewport, so the viewport is grabbed and
            // not the whole view.
            const QImage offen = ansicht->viewport()->grab().toImage();
            // Clipped to the image, as reading pixels outside it is invalid. A row scrolled out of
            // sight becomes empty and stops the test below.
            const QRect zeile = ansicht->visualRect(eintrag).intersected(offen.rect());
            const QRect andere = ansicht->visualRect(ansicht->model()->index(0, 0)).intersected(offen.rect());
            ASSERT_FALSE(zeile.isEmpty() || andere.isEmpty());
            EXPECT_GT(abstechend(offen, zeile), 20);
            // … on a background of its own.
            const QColor markiert = grund(offen, zeile), sonst = grund(offen, andere);
            // Takes the largest difference in one channel, since a tinted highlight can be almost
            // as bright as the plain row: (200, 200, 230) against (200, 200, 200) differs by 30 in
            // blue but only by 4 in grey.
            EXPECT_GT(std::max({std::abs(markiert.red() - sonst.red()), std::abs(markiert.green() - sonst.green()),
                                std::abs(markiert.blue() - sonst.blue())}),
                      20)
                << markiert.name().toStdString() << " " << sonst.name().toStdString();
            liste->hidePopup();
        }
        test::element<EinstellungenDialog>(&fenster, "einstellungen_dialog")->reject();
        ASSERT_TRUE(geschlossen());
    }
}

}  // namespace

// The wheel over the dialog scrolls it; a slider or list under the pointer
// changes only once it has the focus.
TEST_F(EinstellungenDialogTest, MausradRolltStattReglerZuAendern) {
    EinstellungenDialog* d = oeffnen();
    ASSERT_NE(d, nullptr);
    // Made too low for its content on purpose; the assertion on the scroll bar's maximum confirms
    // that there is something to scroll.
    d->resize(440, 300);
    test::ereignisseAbarbeiten();
    QScrollBar* leiste = d->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(leiste->maximum(), 0);
    const auto rad = [](QWidget* w) {
        const QPointF mitte = QRectF(w->rect()).center();
        // An angle of -120 is one wheel notch downwards. The event is sent straight to the widget,
        // wherever the real pointer is; if the widget ignores it, Qt passes it on to the parents,
        // which is how the scroll area gets it.
        QWheelEvent e(mitte, w->mapToGlobal(mitte), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    auto* groesse = test::element<QSlider>(d, "einstellung_schriftgroesse");
    auto* sprache = test::element<QComboBox>(d, "einstellung_sprache");
    ASSERT_TRUE(groesse && sprache);
    // Takes the focus away from the controls, as a focused slider would use the wheel itself.
    d->setFocus();
    const int wert = groesse->value();
    const int index = sprache->currentIndex();
    leiste->setValue(0);
    rad(groesse);
    EXPECT_EQ(groesse->value(), wert);
    EXPECT_GT(leiste->value(), 0) << "the dialog scrolled instead";
    // The second notch is measured from here, so the list has to pass its event on as well; the
    // scroll left by the slider's notch is not enough.
    const int gerollt = leiste->value();
    rad(sprache);
    EXPECT_EQ(sprache->currentIndex(), index);
    EXPECT_GT(leiste->value(), gerollt);

    groesse->setFocus();
    // The focus may arrive only after further events, so it is awaited before the wheel is turned.
    ASSERT_TRUE(test::warteBis([&] { return groesse->hasFocus(); }));
    rad(groesse);
    EXPECT_NE(groesse->value(), wert) << "with the focus the slider takes the wheel";
    d->reject();
    EXPECT_TRUE(geschlossen());
}
