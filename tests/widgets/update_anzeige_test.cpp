// What the program shows of the version check: the start page's card and
// its 20-hour rule, the settings dialog's check on request, and the control
// for a newer version.

#include "data/update/selbst_update.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/einstellungen_dialog.h"
#include "widgets/update_anzeige.h"

#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTest>

using namespace velmor;

namespace {

// The future is already finished when the code under test receives it, so no thread has to run.
// Because finish() comes before p is destroyed, the result stays readable; a QPromise destroyed
// unfinished would cancel its future.
template <typename T>
QFuture<T> fertig(T wert) {
    QPromise<T> p;
    p.start();
    p.addResult(std::move(wert));
    p.finish();
    return p.future();
}

// Shared by the tests and const; a test that needs other values copies it first, as the last one
// does to set sha256.
const UpdateInfo neu{"https://update.example/Velmor-0.56.1.exe", 0, "Schneller beim Öffnen", "", "0.56.1+2"};

class UpdateAnzeigeTest : public test::BildschirmTest {
protected:
    // The replaced functions are static and hold lambdas that refer to locals of the finished
    // test. They must be put back here, or a later test would call into variables that no longer
    // exist. The host set by the download test is cleared as well.
    void TearDown() override {
        UpdateHinweis::pruefen = [] { return version::nachUpdateSehen(); };
        UpdateBereich::pruefen = [] { return version::updatePruefen(); };
        UpdateAktion::moeglich = selbst_update::selbstUpdateMoeglich;
        UpdateAktion::laden = selbst_update::updateLaden;
        UpdateAktion::oeffnen = [](const QUrl&) {};
        version::hostSetzen({});
        test::BildschirmTest::TearDown();
    }
};

}  // namespace

TEST_F(UpdateAnzeigeTest, KarteFragtHoechstensAlle20StundenUndMerktSichAuchEinenFehlschlag) {
    int anfragen = 0;
    // The lambda reads this by reference at each request, so assigning it later changes the next
    // answer. Left empty, it plays a check that brought nothing.
    std::optional<UpdateInfo> antwort;
    UpdateHinweis::pruefen = [&] {
        ++anfragen;
        return fertig(antwort);
    };
    Einstellungen& e = Einstellungen::instanz();
    const QDateTime jetzt = QDateTime::currentDateTime();
    // 19 hours lies inside the 20-hour limit. A time one hour ahead, as after a clock set back,
    // must not trigger a request either.
    for (const QDateTime& zuletzt : {jetzt.addSecs(-19 * 3600), jetzt.addSecs(3600)}) {
        e.updateGeprueft = zuletzt;
        UpdateHinweis karte;
        // Gives a wrongly started request the chance to run and be counted before the zero is
        // checked.
        test::ereignisseAbarbeiten();
        EXPECT_EQ(anfragen, 0);
        EXPECT_EQ(e.updateGeprueft, zuletzt);
    }
    e.updateGeprueft = jetzt.addSecs(-21 * 3600);
    {
        UpdateHinweis karte;
        // The stored time starts 21 hours back and must move to within a minute of now although
        // the answer is empty. Without that, each new card would ask again while the check keeps
        // failing.
        ASSERT_TRUE(test::warteBis([&] { return e.updateGeprueft->secsTo(QDateTime::currentDateTime()) < 60; }));
        EXPECT_EQ(anfragen, 1);
        EXPECT_TRUE(karte.isHidden());
    }
    // A newer version: the card with its title, note and the download link
    // (this platform installs nothing itself).
    e.updateGeprueft.reset();
    antwort = neu;
    QUrl geoeffnet;
    UpdateAktion::oeffnen = [&](const QUrl& u) { geoeffnet = u; };
    Sprache::setzeGewaehlt("en");
    QWidget fenster;
    // The window owns the card, so it is destroyed with fenster at the end of the test.
    auto* karte = new UpdateHinweis(&fenster);
    fenster.show();
    ASSERT_TRUE(test::warteBis([&] { return !karte->isHidden(); }));
    EXPECT_EQ(test::element<QLabel>(karte, "update_titel")->text(), "New version 0.56.1+2");
    EXPECT_TRUE(test::element<QPushButton>(karte, "update_jetzt")->isHidden());
    auto* download = test::element<QPushButton>(karte, "update_download");
    EXPECT_EQ(download->text(), "Download");
    QTest::mouseClick(download, Qt::LeftButton);
    EXPECT_EQ(geoeffnet, QUrl(neu.download));
}

TEST_F(UpdateAnzeigeTest, EinstellungenPruefenAufWunschInDerSpracheDesNutzers) {
    Sprache::setzeGewaehlt("fr");
    Einstellungen& e = Einstellungen::instanz();
    // A default-constructed result stands for the failed check, as the message below shows.
    UpdatePruefung antwort;
    UpdateBereich::pruefen = [&] { return fertig(antwort); };
    UpdateBereich bereich;
    bereich.show();
    auto* knopf = test::element<QPushButton>(&bereich, "update_pruefen");
    auto* ergebnis = test::element<QLabel>(&bereich, "update_ergebnis");
    EXPECT_TRUE(ergebnis->isHidden());
    EXPECT_EQ(knopf->text(), "Rechercher des mises à jour");

    // A failed check keeps no time.
    QTest::mouseClick(knopf, Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return !ergebnis->isHidden(); }));
    EXPECT_EQ(ergebnis->text(), "Vérification impossible. Vérifiez la connexion Internet et réessayez plus tard.");
    EXPECT_FALSE(e.updateGeprueft.has_value());

    antwort = {std::nullopt, UpdateStand::aktuell};
    QTest::mouseClick(knopf, Qt::LeftButton);
    // The label is already visible from the first click, so the wait watches the stored time
    // instead.
    ASSERT_TRUE(test::warteBis([&] { return e.updateGeprueft.has_value(); }));
    EXPECT_EQ(ergebnis->text(), "Velmor est à jour.");

    antwort = {neu, UpdateStand::neu};
    QTest::mouseClick(knopf, Qt::LeftButton);
    // The control for the new version is created when the answer arrives, so its existence is the
    // signal to wait for.
    ASSERT_TRUE(test::warteBis([&] { return bereich.findChild<QWidget*>("update_aktion") != nullptr; }));
    EXPECT_EQ(ergebnis->text(), "Nouvelle version 0.56.1+2");
    EXPECT_EQ(test::element<QPushButton>(&bereich, "update_download")->text(), "Télécharger");
}

TEST_F(UpdateAnzeigeTest, HerunterladenZeigtFortschrittUndDieUebersetzteMeldung) {
    // Where a self-update is possible, the button fetches; the control
    // shows the progress and a failure in the user's language.
    version::hostSetzen("update.example");
    Sprache::setzeGewaehlt("en");
    UpdateAktion::moeglich = [] { return fertig(true); };
    QPromise<QString> laufend;
    std::function<void(double)> melden;
    // Keeps the progress function and leaves the promise open, so the test decides when progress,
    // failure and end occur.
    UpdateAktion::laden = [&](const UpdateInfo&, std::function<void(double)> f) {
        melden = f;
        laufend.start();
        return laufend.future();
    };
    UpdateInfo info = neu;
    // 64 characters is the length of a SHA-256 checksum written in hex.
    info.sha256 = QString(64, u'a');
    UpdateAktion aktion(info);
    aktion.show();
    auto* jetzt = test::element<QPushButton>(&aktion, "update_jetzt");
    ASSERT_TRUE(test::warteBis([&] { return jetzt->isVisible(); }));
    EXPECT_TRUE(test::element<QPushButton>(&aktion, "update_download")->isHidden());
    QTest::mouseClick(jetzt, Qt::LeftButton);
    // Locked at once, so a second click cannot start another download while this one runs.
    EXPECT_FALSE(jetzt->isEnabled());
    melden(0.25);
    EXPECT_EQ(test::element<QProgressBar>(&aktion, "update_fortschritt")->value(), 25);
    // A negative share means the total is unknown. Minimum and maximum both at 0 turn a
    // QProgressBar into a busy indicator.
    melden(-1);
    EXPECT_EQ(test::element<QProgressBar>(&aktion, "update_fortschritt")->maximum(), 0);
    // The error carries its German text, and the control has to translate it for display. The
    // exception is set before finish(), so the waiting side finds it when the future ends.
    laufend.setException(std::make_exception_ptr(
        UpdateFehler("Die geladene Datei ist beschädigt oder verändert (Prüfsumme falsch)")));
    laufend.finish();
    auto* meldung = test::element<QLabel>(&aktion, "update_meldung");
    ASSERT_TRUE(test::warteBis([&] { return meldung->isVisible(); }));
    EXPECT_EQ(meldung->text(), "The downloaded file is damaged or altered (wrong checksum)");
    // After a failure the user can try again.
    EXPECT_TRUE(jetzt->isEnabled());
    EXPECT_TRUE(test::element<QProgressBar>(&aktion, "update_fortschritt")->isHidden());
}
