// The main window with the whole application in it: files dropped or
// handed over reach the workspace through the system channel, and closing
// asks while a document is unsaved.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "hauptfenster.h"
#include "kanaele.h"
#include "l10n/sprache.h"
#include "screens/arbeitsbereich_seite.h"
#include "widgets/meldungsleiste.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Builds the real main window, feeds it drops, handed-over paths and close requests, and checks
// the open documents, the visible message and the quit dialog. The window is created by starten()
// and not in SetUp, so a test can first store the settings the start page should see. Workspace
// and settings are shared instances outside the fixture. Opening finishes later than the call that
// asks for it, so the tests wait for a document count or a message before they go on.
class HauptfensterTest : public test::BildschirmTest {
protected:
    void SetUp() override {
        test::BildschirmTest::SetUp();
        // Brings the stored settings in line with those in memory before a window is built.
        Einstellungen::instanz().speichern();
        // The names are in alphabetical order, which the drop test relies on when it compares a
        // sorted list with this one.
        for (const char* name : {"eins.pdf", "zwei.pdf"})
            pfade << test::pdfDateiAnlegen(ordner.path(), QString::fromUtf8(name));
    }
    void TearDown() override {
        // A test that stopped before starten() has no window to take down.
        if (fenster) {
            // The workspace page is popped and the events that follow are handled while the window
            // still exists; only then is the window destroyed.
            if (auto* seite = fenster->findChild<ArbeitsbereichSeite*>())
                Navigator::von(seite)->pop(seite);
            test::ereignisseAbarbeiten();
            fenster.reset();
        }
        test::BildschirmTest::TearDown();
    }

    void starten() {
        fenster = std::make_unique<Hauptfenster>(QStringList());
        fenster->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster.get()));
    }
    // A document without a path adds an empty string, so the list stays as long as the number of
    // open documents.
    QStringList offenePfade() const {
        QStringList p;
        for (const OffenesDokumentPtr& d : Arbeitsbereich::instanz().dokumente())
            p << d->bearbeitung->pfad().value_or(QString());
        return p;
    }
    // Waits for a dialog that is also visible, since an earlier, dismissed one may still be a
    // child of the window. If none ever appears the result is null, which callers check before
    // using it.
    QDialog* frage() {
        QDialog* d = nullptr;
        test::warteBis([&] {
            d = fenster->findChild<QDialog*>("beenden_frage");
            return d && d->isVisible();
        });
        return d;
    }

    std::unique_ptr<Hauptfenster> fenster;
    QTemporaryDir ordner;
    QStringList pfade;
};

TEST_F(HauptfensterTest, ZeigtDieStartseiteImFenster) {
    starten();
    EXPECT_EQ(fenster->windowTitle(), "Velmor PDF");
    QWidget* start = test::element(fenster.get(), "startseite");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisible());
    auto* oeffnen = test::element<QPushButton>(fenster.get(), "pdf_oeffnen");
    ASSERT_NE(oeffnen, nullptr);
    // Compared with the translated text, so the check does not depend on the language set.
    EXPECT_EQ(oeffnen->text(), sprache::tr("PDF öffnen"));
    // The application announced itself.
    ASSERT_TRUE(test::warteBis([&] { return fenster->kanaele()->bereit(); }));
}

TEST_F(HauptfensterTest, GezogeneDateienWerdenGeoeffnet) {
    starten();
    QMimeData daten;
    // Four entries, of which two may open: the web link is not a local file and fehlt.pdf was
    // never created.
    daten.setUrls({QUrl::fromLocalFile(pfade[0]), QUrl(QStringLiteral("https://example.org/x.pdf")),
                   QUrl::fromLocalFile(ordner.filePath(QStringLiteral("fehlt.pdf"))),
                   QUrl::fromLocalFile(pfade[1])});
    // A drag is first offered and then dropped, as the platform would deliver it. sendEvent
    // returns after delivery, so the data can live on the stack.
    QDragEnterEvent hinein(QPoint(50, 50), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fenster.get(), &hinein);
    EXPECT_TRUE(hinein.isAccepted());
    QDropEvent ablegen(QPointF(50, 50), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fenster.get(), &ablegen);
    ASSERT_TRUE(test::warteBis([&] { return Arbeitsbereich::instanz().dokumente().size() == 2; }));
    // Sorted because the order in which the files finish opening is not part of this check.
    QStringList offen = offenePfade();
    offen.sort();
    EXPECT_EQ(offen, pfade);

    // Text alone is nothing to take.
    QMimeData text;
    text.setText(QStringLiteral("hallo"));
    QDragEnterEvent nurText(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so an accepted event could only be the window's doing.
    nurText.setAccepted(false);
    QApplication::sendEvent(fenster.get(), &nurText);
    EXPECT_FALSE(nurText.isAccepted());
}

// What the open flows learn for the whole workspace is told where the user
// is: a damaged, an empty or a refused file handed over or dropped while a
// tab is in front, and the files a restore of the last run no longer finds
// once its tabs are open. None of it waits for the start page, which does
// not show again while tabs are open.
TEST_F(HauptfensterTest, MeldungenDerOeffnenWegeErscheinenWoDerNutzerIst) {
    // The file breaks off inside its first object: the dictionary is never closed and there is no
    // cross-reference table or trailer.
    const QString kaputt = test::dateiSchreiben(ordner.path(), "kaputt.pdf", "%PDF-1.7\n1 0 obj\n<< /Type /Catalog");
    const QString leer = test::dateiSchreiben(ordner.path(), "leer.pdf", QByteArray());
    const QString text = test::dateiSchreiben(ordner.path(), "brief.txt", "kein PDF");
    const QString fehlt = ordner.filePath(QStringLiteral("fehlt.pdf"));
    // The missing file sits between two good ones, so the restore has to go on past it: three
    // entries give two tabs and a message about one file. Saved before the window starts, because
    // the start page offers the restore.
    Einstellungen::instanz().sitzung = {pfade[0], fehlt, pfade[1]};
    Einstellungen::instanz().speichern();
    starten();
    ASSERT_TRUE(test::warteBis([&] { return fenster->kanaele()->bereit(); }));
    // Looks the label up afresh on every call and gives an empty string when it is absent or
    // hidden, so empty means that the user sees no message.
    const auto meldung = [&]() -> QString {
        auto* l = fenster->findChild<QLabel*>(QStringLiteral("meldung"));
        return l && l->isVisible() ? l->text() : QString();
    };

    QTest::mouseClick(test::element<QPushButton>(fenster.get(), "sitzung_wiederherstellen"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty(); }));
    EXPECT_EQ(meldung(), "1 Datei gibt es nicht mehr");
    EXPECT_EQ(Arbeitsbereich::instanz().dokumente().size(), 2);

    const auto ablegen = [&](const QString& pfad) {
        QMimeData daten;
        daten.setUrls({QUrl::fromLocalFile(pfad)});
        QDragEnterEvent hinein(QPoint(50, 50), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(fenster.get(), &hinein);
        QDropEvent e(QPointF(50, 50), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(fenster.get(), &e);
    };
    // The damaged file comes both ways, handed over and dropped. The last case expects the full
    // path in the message, the others the bare file name.
    const struct {
        QString pfad;
        bool ziehen;
        QString text;
    } faelle[] = {
        {kaputt, false, "„kaputt.pdf“ ist beschädigt"},
        {leer, true, "„leer.pdf“ ist leer"},
        {kaputt, true, "„kaputt.pdf“ ist beschädigt"},
        {text, false, "„" + text + "“ ist keine PDF- oder UDF-Datei"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE((f.pfad + (f.ziehen ? " gezogen" : " übergeben")).toStdString());
        // Two cases expect the same text, so a message left standing could pass for the new one.
        // Hiding it and checking for empty rules that out.
        meldungsleiste::verbergen(fenster.get());
        test::ereignisseAbarbeiten();
        ASSERT_TRUE(meldung().isEmpty());
        if (f.ziehen)
            ablegen(f.pfad);
        else
            ASSERT_TRUE(fenster->dateiUebernehmen(f.pfad, false));
        ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty(); }));
        EXPECT_TRUE(meldung().contains(f.text)) << meldung().toStdString();
        // None of the refused files may add a tab to the two restored ones.
        EXPECT_EQ(Arbeitsbereich::instanz().dokumente().size(), 2);
    }
}

TEST_F(HauptfensterTest, SchliessenMitUngespeichertemDokumentFragt) {
    starten();
    // A line break in a file name stays inside its entry of the list.
    const QString umbruch = test::pdfDateiAnlegen(ordner.path(), QStringLiteral("zwei\n• drei.pdf"));
    // The files are opened one at a time, each awaited by its count, so that last() is the
    // document just added. Setting its title is what makes it unsaved.
    for (const QString& pfad : {pfade[0], umbruch}) {
        const qsizetype vorher = Arbeitsbereich::instanz().dokumente().size();
        ASSERT_TRUE(fenster->dateiUebernehmen(pfad, false));
        ASSERT_TRUE(test::warteBis([&] { return Arbeitsbereich::instanz().dokumente().size() == vorher + 1; }));
        struktur_bearbeitung::metadatenSetzen(*Arbeitsbereich::instanz().dokumente().last()->bearbeitung,
                                              {{QStringLiteral("Title"), QStringLiteral("geändert")}});
    }
    // The titles were set directly on the documents, past the user interface, so the workspace is
    // told of the change here.
    Arbeitsbereich::instanz().aenderungMelden();

    fenster->close();
    QDialog* d = frage();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Velmor beenden?");
    // The break in the name is shown as a backslash and an n. Printed raw, it would start a third
    // bullet, and two documents would look like three.
    EXPECT_EQ(test::element<QLabel>(d, "beenden_frage_text")->text(),
              "Nicht gespeichert:\n• eins.pdf\n• zwei\\n• drei.pdf");
    // A second close while the question is open asks nothing new.
    fenster->close();
    // Gives a second dialog the chance to appear before the dialogs are counted.
    test::ereignisseAbarbeiten();
    EXPECT_EQ(fenster->findChildren<QDialog*>("beenden_frage").size(), 1);
    QTest::mouseClick(test::element<QAbstractButton>(d, "beenden_frage_abbrechen"), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    // Cancelling keeps the window and both documents, so the next close has the same reason to
    // ask.
    EXPECT_TRUE(fenster->isVisible());
    EXPECT_EQ(Arbeitsbereich::instanz().dokumente().size(), 2);

    // Asked again, "Verwerfen und beenden" closes.
    fenster->close();
    d = frage();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(test::element<QAbstractButton>(d, "beenden_verwerfen"), Qt::LeftButton);
    // Hidden rather than gone: the fixture still owns the window object after it closes.
    ASSERT_TRUE(test::warteBis([&] { return !fenster->isVisible(); }));
}

TEST_F(HauptfensterTest, OhneUngespeichertesSchliesstEsSofort) {
    starten();
    // Opened but not changed, so an open document alone must not bring up the question.
    ASSERT_TRUE(fenster->dateiUebernehmen(pfade[1], false));
    ASSERT_TRUE(test::warteBis([&] { return Arbeitsbereich::instanz().dokumente().size() == 1; }));
    fenster->close();
    ASSERT_TRUE(test::warteBis([&] { return !fenster->isVisible(); }));
    // Looked up after the window has closed, and by name without regard to visibility, so a dialog
    // that flashed up and was merely hidden would be found too.
    EXPECT_EQ(fenster->findChild<QDialog*>("beenden_frage"), nullptr);
}

}  // namespace
