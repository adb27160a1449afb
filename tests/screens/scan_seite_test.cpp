// The scan screen against a scanner on the loopback: the settings sheet's
// choices, scans that collect pages, the strip's order, typed addresses,
// the search, failures and cancelling, and what it hands back.

#include "screens/scan_seite.h"
#include "gemeinsam/frist.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "main.h"
#include "screens/arbeitsbereich.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QPointer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QTest>
#include <QDataStream>
#include <zlib.h>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Runs the scan screen against a local HTTP server that plays the scanner and a search object that
// the test drives by hand. Fixture members script the scanner: caps and faehigkeitenStatus answer
// the capabilities request, seiten is a queue of page answers, and danach answers once the queue
// is empty. oeffnen() has to come first, as it creates the screen and installs the handler;
// scannen() then starts a scan and works the settings sheet. The script is read as each request
// arrives, so it is set before the scan. Afterwards the tests compare the collected pages, the
// message and the recorded job settings.
QByteArray jpeg(int n) {
    QImage bild(40 + n, 60, QImage::Format_RGB32);
    // Width and hue both depend on n, so each number used here gives different bytes: jpeg(1) is
    // 41 pixels wide with hue 30, jpeg(2) 42 with hue 60. The same number has to give the same
    // bytes again, as the tests tell pages apart by comparing them.
    bild.fill(QColor::fromHsv(n * 30 % 360, 200, 200));
    QByteArray b;
    QBuffer puffer(&b);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPEG");
    return b;
}

// The presence of the Platen and Adf elements is what tells the screen whether there is a flatbed,
// a feeder, both or neither. No resolutions are named here; tests that need them build their own
// answer.
QString faehigkeiten(bool glas, bool einzug) {
    return QStringLiteral("<scan:ScannerCapabilities xmlns:scan=\"x\" xmlns:pwg=\"y\">"
                          "<pwg:MakeAndModel>Testscanner</pwg:MakeAndModel>%1%2</scan:ScannerCapabilities>")
        .arg(glas ? "<scan:Platen/>" : "", einzug ? "<scan:Adf/>" : "");
}

// A search the test drives: it reports what the test hands it.
struct TestSuche : netzgeraete::Suche {
    std::function<void(const NetzScanner&)> gefunden;
    std::function<void()> fertig;
    // Points at the fixture's flag, which is set on construction and cleared on destruction. The
    // flag therefore tells whether the search object is alive, and can still be read after the
    // object is gone.
    bool* laeuft;
    explicit TestSuche(bool* l) : laeuft(l) { *laeuft = true; }
    ~TestSuche() override { *laeuft = false; }
    void abbrechen() override {}
};

class ScanSeiteTest : public ::testing::Test {
protected:
    // The screen remembers the last scan choice in the settings, so without this reset the source
    // or resolution picked in one test would be preselected in the next.
    void SetUp() override { test::einstellungenZuruecksetzen(); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }

    // Opens the screen; each search start is handed to `suchen`.
    void oeffnen() {
        seite = std::make_unique<ScanSeite>(
            [this](std::function<void(const NetzScanner&)> g, std::function<void()> f) {
                auto s = std::make_unique<TestSuche>(&sucheLaeuft);
                s->gefunden = g;
                s->fertig = f;
                // The screen owns the search; this is a plain pointer for calling its callbacks.
                // It dangles once the screen drops that search, so a test may use it only until
                // the screen is closed, and each new search replaces it.
                suche = s.get();
                return std::unique_ptr<netzgeraete::Suche>(std::move(s));
            },
            [] { return std::make_unique<EsclKlient>(EsclKlient::standardClient(),
                                                     EsclGrenzen{.seiteMs = test::haengtNachMs, .besetztWartenMs = 0}); });
        seite->resize(900, 700);
        seite->show();
        test::ereignisseAbarbeiten();
        // The end of the path decides the answer. The capabilities and the job creation have their
        // own branches, and whatever else is asked for takes the next page from the queue. The
        // job's address ends in a number, so requests below it do not fall into the ScanJobs
        // branch.
        server.antworten = [this](const QByteArray& koerper) -> std::pair<int, QByteArray> {
            const QByteArray pfad = server.letzterPfad();
            if (pfad.endsWith("ScannerCapabilities"))
                return {faehigkeitenStatus, caps.toUtf8()};
            if (pfad.endsWith("ScanJobs")) {
                einstellungen = koerper;
                return {201, {}};
            }
            // Each request uses up one queued answer, and danach is then given as often as asked.
            // Its default of 404 tells the client that the job has no more pages, which ends a
            // scan normally.
            return seiten.isEmpty() ? danach : seiten.takeFirst();
        };
        server.zusatzKoepfe = "Location: /eSCL/ScanJobs/1\r\n";
    }

    NetzScanner scanner() const { return NetzScanner::ausAdresse(server.adresse("/eSCL/")); }

    // Starts a scan with the scanner and answers the sheet: accepted after
    // `waehlen` or dismissed.
    QFuture<void> scannen(const std::function<void(QDialog&)>& waehlen, bool annehmen = true) {
        // The future is still pending when the sheet opens, because the scan waits for the choice
        // made there. It is handed back unfinished so that a test can look at the running scan or
        // cancel it before waiting. If no sheet appears, the choice is skipped and the future
        // returned as it is.
        QFuture<void> f = seite->_scannen(scanner());
        QDialog* blatt = test::offenerDialog("scan_einstellungen");
        if (!blatt)
            return f;
        waehlen(*blatt);
        if (annehmen)
            test::element<QPushButton>(blatt, "scan_starten")->click();
        else
            blatt->reject();
        return f;
    }

    QList<QByteArray> bytes() const {
        QList<QByteArray> l;
        for (const ScanBild& b : seite->seiten())
            l << b.bytes;
        return l;
    }
    QString meldung() const {
        auto* leiste = seite->findChild<QLabel*>(QStringLiteral("meldung"));
        // A hidden label may still hold an old text, so only a message that is on show counts;
        // otherwise the result is empty.
        return leiste && leiste->isVisible() ? leiste->text() : QString();
    }

    test::HttpAntwortgeber server;
    std::unique_ptr<ScanSeite> seite;
    TestSuche* suche = nullptr;
    bool sucheLaeuft = false;
    QString caps = faehigkeiten(true, true);
    int faehigkeitenStatus = 200;
    QByteArray einstellungen;
    QList<std::pair<int, QByteArray>> seiten;
    std::pair<int, QByteArray> danach{404, {}};
};

}  // namespace

TEST_F(ScanSeiteTest, PassendeAufloesungen) {
    const struct {
        QList<int> aufloesungen;
        QList<int> angebot;
        int vorgabe;
    } faelle[] = {
        {{100, 400}, {100, 400}, 400},
        {{75, 150, 300, 600, 1200}, {150, 300, 600}, 300},
        {{100, 300}, {100, 300}, 300},
    };
    // The expected defaults are the offered values nearest to 300: of 100 and 400 the latter is
    // only 100 away, against 200. In the long list 75 and 1200 are left out of the offer, while a
    // value such as 100 stays when the scanner has little else.
    for (const auto& f : faelle) {
        ScannerFaehigkeiten fa;
        fa.aufloesungen = f.aufloesungen;
        ScanEinstellungsBlatt blatt(fa);
        EXPECT_EQ(blatt.angebot(), f.angebot);
        EXPECT_EQ(blatt.wahl().dpi, f.vorgabe);
    }
    ScannerFaehigkeiten gleich;
    gleich.aufloesungen = {100, 300};
    EXPECT_EQ(ScanEinstellungsBlatt(gleich)._passend(200), 100) << "of two as near, the lower";
    gleich.aufloesungen = {75, 150, 300, 600, 1200};
    // 150 is 50 away from the wanted 200 and 300 is 100 away, so the nearer one wins without the
    // tie rule of the case before.
    EXPECT_EQ(ScanEinstellungsBlatt(gleich)._passend(200), 150);
}

TEST_F(ScanSeiteTest, QuelleNachDemScanner) {
    oeffnen();
    // Only a feeder: no choice, the feeder, and the screen says so.
    caps = faehigkeiten(false, true);
    seiten = {{200, jpeg(1)}, {-2, {}}};
    danach = {-2, {}};
    QFuture<void> f = scannen([](QDialog& blatt) {
        EXPECT_EQ(blatt.findChild<QPushButton*>("quelle_0"), nullptr);
        test::element<QPushButton>(&blatt, "farbe_1")->click();
    });
    ASSERT_TRUE(test::warteBis([&] { return seite->status() == sprache::tr("Scanne Einzug …"); }));
    // While a scan runs, neither another scanner can be entered nor the pages handed over.
    EXPECT_FALSE(test::element(seite.get(), "scanner_ip")->isEnabled());
    EXPECT_FALSE(test::element(seite.get(), "scan_fertig")->isEnabled());
    // Cancelled while the feeder waits for its next page: the first stays.
    ASSERT_TRUE(test::warteBis([&] { return server.anfragen >= 4; }));
    // The four requests are the capabilities, the job, the first page and the one for the second
    // page. Only after the fourth is the first page certain to have been delivered, so cancelling
    // earlier could leave nothing collected.
    EXPECT_TRUE(einstellungen.contains("<pwg:InputSource>Feeder</pwg:InputSource>"));
    EXPECT_TRUE(einstellungen.contains("<scan:ColorMode>Grayscale8</scan:ColorMode>"));
    test::element<QPushButton>(seite.get(), "scan_abbrechen")->click();
    test::warteAuf(f);
    EXPECT_EQ(bytes(), QList<QByteArray>{jpeg(1)});
    EXPECT_FALSE(seite->status());
    EXPECT_EQ(meldung(), "Nach 1 Seite abgebrochen: Scan abgebrochen");
    EXPECT_EQ(test::element<QLabel>(seite.get(), "seiten_titel")->text(), "1 Seite gescannt");

    // Neither flatbed nor feeder named: the flatbed.
    danach = {404, {}};
    caps = faehigkeiten(false, false);
    seiten = {{200, jpeg(2)}};
    test::warteAuf(scannen([](QDialog& blatt) { EXPECT_EQ(blatt.findChild<QPushButton*>("quelle_0"), nullptr); }));
    EXPECT_TRUE(einstellungen.contains("<pwg:InputSource>Platen</pwg:InputSource>"));
    // Both: the choice, the flatbed first.
    caps = faehigkeiten(true, true);
    seiten = {{200, jpeg(3)}, {200, jpeg(4)}};
    test::warteAuf(scannen([](QDialog& blatt) {
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "quelle_0")->isChecked());
        test::element<QPushButton>(&blatt, "quelle_1")->click();
    }));
    EXPECT_TRUE(einstellungen.contains("<pwg:InputSource>Feeder</pwg:InputSource>"));
    // One page from the cancelled feeder scan, one from the flatbed and two from the last scan:
    // the pages add up over scans with different sources.
    EXPECT_EQ(seite->seiten().size(), 4);
}

// The next scan starts from the choice of the last: the same source and
// colour, the offered resolution nearest to the last one.
TEST_F(ScanSeiteTest, WahlBleibtFuerDenNaechstenScan) {
    oeffnen();
    const auto mitAufloesungen = [](const QList<int>& dpis) {
        QString l;
        for (int d : dpis)
            l += QStringLiteral("<scan:XResolution>%1</scan:XResolution>").arg(d);
        return QStringLiteral("<scan:ScannerCapabilities xmlns:scan=\"x\" xmlns:pwg=\"y\">"
                              "<pwg:MakeAndModel>Testscanner</pwg:MakeAndModel><scan:Platen/><scan:Adf/>%1"
                              "</scan:ScannerCapabilities>")
            .arg(l);
    };
    caps = mitAufloesungen({150, 300, 600});
    seiten = {{200, jpeg(1)}};
    test::warteAuf(scannen([](QDialog& blatt) {
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "quelle_0")->isChecked());
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "farbe_0")->isChecked());
        // The number in dpi_1 is a position in the offered list, not a resolution. With 150, 300
        // and 600 on offer, dpi_1 is 300 and dpi_2 is 600.
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "dpi_1")->isChecked());
        test::element<QPushButton>(&blatt, "quelle_1")->click();
        test::element<QPushButton>(&blatt, "farbe_2")->click();
        test::element<QPushButton>(&blatt, "dpi_2")->click();
    }));
    EXPECT_TRUE(einstellungen.contains("<scan:XResolution>600</scan:XResolution>"));
    seiten = {{200, jpeg(2)}};
    // This answer only looks and presses nothing, so the settings sent afterwards come wholly from
    // what the sheet had preselected.
    test::warteAuf(scannen([](QDialog& blatt) {
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "quelle_1")->isChecked());
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "farbe_2")->isChecked());
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "dpi_2")->isChecked());
    }));
    EXPECT_TRUE(einstellungen.contains("<pwg:InputSource>Feeder</pwg:InputSource>"));
    EXPECT_TRUE(einstellungen.contains("<scan:ColorMode>BlackAndWhite1</scan:ColorMode>"));
    EXPECT_TRUE(einstellungen.contains("<scan:XResolution>600</scan:XResolution>"));
    // A scanner that goes up to 400 dpi offers that for the 600 before.
    caps = mitAufloesungen({100, 400});
    seiten = {{200, jpeg(3)}};
    // The last choice was 600; 400 is 200 away from it and 100 is 500 away, so the second entry is
    // preselected.
    test::warteAuf(scannen([](QDialog& blatt) {
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "dpi_1")->isChecked());
        EXPECT_FALSE(test::element<QPushButton>(&blatt, "dpi_0")->isChecked());
    }));
    EXPECT_TRUE(einstellungen.contains("<scan:XResolution>400</scan:XResolution>"));
}

// The choice of a scan outlives the screen: the next visit starts from it,
// and the settings file keeps it.
TEST_F(ScanSeiteTest, WahlBleibtUeberDenBesuchHinaus) {
    oeffnen();
    caps = QStringLiteral("<scan:ScannerCapabilities xmlns:scan=\"x\" xmlns:pwg=\"y\">"
                          "<pwg:MakeAndModel>Testscanner</pwg:MakeAndModel><scan:Platen/><scan:Adf/>"
                          "<scan:XResolution>150</scan:XResolution><scan:XResolution>300</scan:XResolution>"
                          "<scan:XResolution>600</scan:XResolution></scan:ScannerCapabilities>");
    seiten = {{200, jpeg(1)}};
    test::warteAuf(scannen([](QDialog& blatt) {
        test::element<QPushButton>(&blatt, "quelle_1")->click();
        test::element<QPushButton>(&blatt, "farbe_1")->click();
        test::element<QPushButton>(&blatt, "dpi_2")->click();
    }));
    EXPECT_TRUE(einstellungen.contains("<scan:XResolution>600</scan:XResolution>"));
    // A second settings object on the same folder has to read its values from disk. Asking the
    // shared instance would also succeed if the choice had been kept in memory alone.
    Einstellungen gelesen(Einstellungen::instanz().ordner());
    gelesen.laden();
    EXPECT_EQ(gelesen.scanQuelle, "einzug");
    EXPECT_EQ(gelesen.scanFarbe, "grau");
    EXPECT_EQ(gelesen.scanDpi, 600);

    // Closes the first screen before opening another, so the preselection checked below cannot
    // come from a member of the old one.
    seite.reset();
    oeffnen();
    seiten = {{200, jpeg(2)}};
    test::warteAuf(scannen([](QDialog& blatt) {
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "quelle_1")->isChecked());
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "farbe_1")->isChecked());
        EXPECT_TRUE(test::element<QPushButton>(&blatt, "dpi_2")->isChecked());
    }));
    EXPECT_TRUE(einstellungen.contains("<pwg:InputSource>Feeder</pwg:InputSource>"));
    EXPECT_TRUE(einstellungen.contains("<scan:ColorMode>Grayscale8</scan:ColorMode>"));
}

// Leaving the screen by its back arrow or the back key with pages
// collected asks first, as a document with unsaved changes does; without
// pages it leaves at once.
TEST_F(ScanSeiteTest, VerlassenMitSeitenFragtErst) {
    Navigator navigator;
    navigator.resize(900, 700);
    // An empty page underneath gives the navigator something to return to; it is the one page
    // still counted after the scan screen has left.
    navigator.push(new QWidget);
    navigator.show();
    oeffnen();
    // The navigator takes the screen over; whoever deletes it first, the
    // other does not.
    QObject::connect(seite.get(), &QObject::destroyed, [this] { (void)seite.release(); });
    // Becomes null when the screen is destroyed, whoever deletes it. The checks below use it to
    // tell a screen that stayed from one that is gone.
    QPointer<ScanSeite> s = seite.get();
    QFuture<void> weg = navigator.push(s);
    seiten = {{200, jpeg(1)}, {200, jpeg(2)}};
    caps = faehigkeiten(false, true);
    test::warteAuf(scannen([](QDialog&) {}));
    ASSERT_EQ(s->seiten().size(), 2);

    const auto frage = [] { return test::offenerDialog("scan_verlassen_frage"); };
    QTest::mouseClick(test::element<QAbstractButton>(s, "scan_zurueck"), Qt::LeftButton);
    QDialog* f = frage();
    ASSERT_TRUE(f);
    EXPECT_EQ(test::element<QLabel>(f, "scan_verlassen_frage_text")->text(),
              sprache::trn("{0} gescannte Seite wird verworfen. „PDF erstellen“ macht daraus ein Dokument.|"
                           "{0} gescannte Seiten werden verworfen. „PDF erstellen“ macht daraus ein Dokument.",
                           2, {2}));
    QTest::mouseClick(test::element<QAbstractButton>(f, "scan_verlassen_frage_abbrechen"), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    ASSERT_TRUE(s);
    EXPECT_EQ(navigator.currentWidget(), s.data());
    EXPECT_EQ(s->seiten().size(), 2);

    // The back key asks the same; "Verwerfen" leaves.
    QTest::keyClick(s, Qt::Key_Back);
    f = frage();
    ASSERT_TRUE(f);
    QTest::mouseClick(test::element<QAbstractButton>(f, "verwerfen"), Qt::LeftButton);
    test::warteAuf(weg);
    // Lets a deletion that was put off to the event loop take place before the pointer is checked.
    test::ereignisseAbarbeiten();
    EXPECT_FALSE(s);
    EXPECT_EQ(navigator.count(), 1);

    // Without pages: gone at once, no question.
    oeffnen();
    // The handler belongs to the screen that was just destroyed, so the new one needs its own.
    // Without it the fixture would delete a second time what the navigator has already deleted.
    QObject::connect(seite.get(), &QObject::destroyed, [this] { (void)seite.release(); });
    s = seite.get();
    weg = navigator.push(s);
    QTest::mouseClick(test::element<QAbstractButton>(s, "scan_zurueck"), Qt::LeftButton);
    test::warteAuf(weg);
    EXPECT_FALSE(test::dialogSichtbar("scan_verlassen_frage"));
}

// Quitting the program with pages on the scan screen asks as leaving the
// screen does; without pages it lets go at once.
TEST_F(ScanSeiteTest, BeendenFragtNachGescanntenSeiten) {
    QWidget fenster;
    test::appInFenster(fenster);
    auto* app = fenster.findChild<VelmorApp*>();
    ASSERT_NE(app, nullptr);
    oeffnen();
    QObject::connect(seite.get(), &QObject::destroyed, [this] { (void)seite.release(); });
    QPointer<ScanSeite> s = seite.get();
    app->navigator()->push(s);
    {
        // With no pages there is nothing to ask, so the future has to be finished on return,
        // without an event loop turn, and its result of true lets the program quit.
        auto f = app->_beenden();
        ASSERT_TRUE(f.isFinished());
        EXPECT_TRUE(f.result());
    }
    seiten = {{200, jpeg(1)}, {200, jpeg(2)}, {200, jpeg(3)}};
    caps = faehigkeiten(false, true);
    test::warteAuf(scannen([](QDialog&) {}));
    ASSERT_EQ(s->seiten().size(), 3);

    // Cancel comes first and has to give false, discard then gives true. Both rounds expect the
    // same three pages in the question, which also shows that cancelling left them in place.
    for (const char* knopf : {"beenden_frage_abbrechen", "beenden_verwerfen"}) {
        auto f = app->_beenden();
        QDialog* d = test::offenerDialog("beenden_frage");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Velmor beenden?");
        EXPECT_EQ(test::element<QLabel>(d, "beenden_frage_text")->text(), "Nicht gespeichert:\n• 3 gescannte Seiten");
        QTest::mouseClick(test::element<QAbstractButton>(d, knopf), Qt::LeftButton);
        test::warteAuf(f);
        // The string view compares the characters; comparing the two char pointers would only
        // compare addresses.
        EXPECT_EQ(f.result(), std::string_view(knopf) == "beenden_verwerfen") << knopf;
        test::ereignisseAbarbeiten();
    }
    // The check itself takes nothing away.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->seiten().size(), 3);
    // The screen is deleted while the window and its navigator still exist. reset() clears the
    // fixture's pointer before it deletes, so the handler connected above finds null and nothing
    // is deleted twice.
    seite.reset();
    // The builder is set on the class rather than on this window, so it would outlast the test; an
    // empty one is put in its place.
    Arbeitsbereich::setzeSeitenBauer({});
}

TEST_F(ScanSeiteTest, SeitenSammelnOrdnenUndAbgeben) {
    oeffnen();
    caps = faehigkeiten(false, true);
    seiten = {{200, jpeg(1)}, {200, jpeg(2)}, {200, jpeg(3)}};
    test::warteAuf(scannen([](QDialog&) {}));
    seiten = {{200, jpeg(4)}, {200, jpeg(5)}};
    test::warteAuf(scannen([](QDialog&) {}));
    EXPECT_EQ(bytes(), (QList<QByteArray>{jpeg(1), jpeg(2), jpeg(3), jpeg(4), jpeg(5)}));
    test::ereignisseAbarbeiten();
    // Widget names count from 0 and the numbers shown from 1, so the fifth page is nummer_4 with
    // the text 5.
    EXPECT_EQ(test::element<QLabel>(seite.get(), "nummer_4")->text(), "5");
    EXPECT_EQ(test::element<QLabel>(seite.get(), "seiten_titel")->text(), "5 Seiten gescannt");

    // Removes jpeg(2). The pages behind it move up, so nummer_1 now belongs to jpeg(3) and shows
    // 2, and the name seite_4 is no longer in use.
    test::element<QToolButton>(seite.get(), "entfernen_1")->click();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(bytes(), (QList<QByteArray>{jpeg(1), jpeg(3), jpeg(4), jpeg(5)}));
    EXPECT_EQ(test::element<QLabel>(seite.get(), "nummer_1")->text(), "2");
    EXPECT_EQ(seite->findChild<QWidget*>("seite_4"), nullptr);

    // Page 1 dragged by its image behind the last.
    QWidget* bild = test::element(seite.get(), "bild_0");
    QWidget* letzte = test::element(seite.get(), "seite_3");
    // The release goes to the image that took the press, so the target has to be in that image's
    // coordinates. It lies 30 pixels right of the last card's centre, past its middle, so that the
    // page is dropped behind that card and not before it.
    const QPoint ziel = bild->mapFrom(letzte->parentWidget(), letzte->geometry().center() + QPoint(30, 0));
    QTest::mousePress(bild, Qt::LeftButton, {}, bild->rect().center());
    QTest::mouseRelease(bild, Qt::LeftButton, {}, ziel);
    test::ereignisseAbarbeiten();
    EXPECT_EQ(bytes(), (QList<QByteArray>{jpeg(3), jpeg(4), jpeg(5), jpeg(1)}));
    EXPECT_EQ(test::element<QLabel>(seite.get(), "nummer_0")->text(), "1");

    QSignalSpy fertig(seite.get(), &ScanSeite::fertig);
    test::element<QPushButton>(seite.get(), "scan_fertig")->click();
    // The signal has to have been sent by the time click() returns, once only, and carries the
    // pages in the order of the strip after removing and dragging.
    ASSERT_EQ(fertig.size(), 1);
    EXPECT_EQ(fertig[0][0].value<QList<ScanBild>>(), seite->seiten());
}

// In English the counts of the strip and of a cancelled scan take the
// singular for one page and the plural for several.
TEST_F(ScanSeiteTest, SeitenZahlenInDerSpracheDerOberflaeche) {
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    oeffnen();
    caps = faehigkeiten(false, true);
    seiten = {{200, jpeg(1)}, {-2, {}}};
    danach = {-2, {}};
    QFuture<void> f = scannen([](QDialog&) {});
    // Waits for the request after the first page, so that exactly one page has been collected when
    // the scan is cancelled and the message takes the singular.
    ASSERT_TRUE(test::warteBis([&] { return server.anfragen >= 4; }));
    test::element<QPushButton>(seite.get(), "scan_abbrechen")->click();
    test::warteAuf(f);
    EXPECT_EQ(meldung(), "Stopped after 1 page: Scan cancelled");
    EXPECT_EQ(test::element<QLabel>(seite.get(), "seiten_titel")->text(), "1 page scanned");

    // Puts back the normal end of a job; otherwise the next scan would run on after its two pages.
    // Together with the page kept from the cancelled scan they make the three counted below.
    danach = {404, {}};
    seiten = {{200, jpeg(2)}, {200, jpeg(3)}};
    test::warteAuf(scannen([](QDialog&) {}));
    EXPECT_EQ(test::element<QLabel>(seite.get(), "seiten_titel")->text(), "3 pages scanned");
}

// Two scanners of one host on different ports, of the same name, stay
// apart in the list: the line under the name gives the port where it is
// not the scheme's own.
TEST_F(ScanSeiteTest, ZweiScannerEinesHostsBleibenUnterscheidbar) {
    oeffnen();
    ASSERT_TRUE(suche);
    for (const char* adresse : {"http://127.0.0.1:8080/eSCL/", "http://127.0.0.1:8081/eSCL/", "http://10.0.0.2/eSCL/",
                                "https://10.0.0.2:443/eSCL/", "https://[fe80::1]:8443/eSCL/"})
        suche->gefunden(NetzScanner{"Büro", QUrl(adresse)});
    suche->fertig();
    test::ereignisseAbarbeiten();
    QStringList zeilen;
    for (int i = 0; i < 5; ++i)
        zeilen << test::element<QPushButton>(seite.get(), QStringLiteral("scanner_%1").arg(i))->text();
    // Port 80 is left out for http and 443 for https, even when it is written in the address,
    // while 8080, 8081 and 8443 are shown. An IPv6 host keeps its brackets, so that its own colons
    // are not mixed up with the one before the port. The scheme is not shown, so the third and
    // fourth lines read the same.
    EXPECT_EQ(zeilen, (QStringList{"Büro\n127.0.0.1:8080", "Büro\n127.0.0.1:8081", "Büro\n10.0.0.2", "Büro\n10.0.0.2",
                                   "Büro\n[fe80::1]:8443"}));
}

TEST_F(ScanSeiteTest, SucheUndAdresse) {
    oeffnen();
    ASSERT_TRUE(suche);
    EXPECT_TRUE(seite->sucht());
    // While the search runs, the note that no scanner was found stays hidden; it may appear only
    // once the search reports its end with an empty list.
    EXPECT_FALSE(test::element(seite.get(), "kein_scanner")->isVisible());
    suche->fertig();
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(test::element(seite.get(), "kein_scanner")->isVisible());

    // A new search keeps what was found and adds only what is new.
    test::element<QToolButton>(seite.get(), "scanner_neu_suchen")->click();
    const NetzScanner a{"A", QUrl("http://10.0.0.1/eSCL/")};
    suche->gefunden(a);
    suche->gefunden(scanner());
    suche->fertig();
    seite->_suchen();
    // Holds only if the screen drops the finished search before it creates the next. In the other
    // order the old one's destructor would clear the flag after the new one had set it.
    EXPECT_TRUE(sucheLaeuft);
    // The same address under another name is the same scanner, so the list stays at two entries.
    suche->gefunden(NetzScanner{"A wieder", a.uri});
    EXPECT_EQ(seite->scanner().size(), 2);
    test::ereignisseAbarbeiten();
    EXPECT_EQ(test::element<QPushButton>(seite.get(), "scanner_1")->text().split('\n').value(1),
              "127.0.0.1:" + QString::number(scanner().uri.port()));

    // Typing the address of a listed scanner adds no entry but scans.
    caps = faehigkeiten(true, false);
    seiten = {{200, jpeg(1)}};
    test::element<QPushButton>(seite.get(), "scanner_ip")->click();
    QDialog* dialog = test::offenerDialog("scanner_adresse_dialog");
    ASSERT_TRUE(dialog);
    // The typed text has blanks around it and lacks the closing slash of the listed address. It
    // still has to be recognised as the same scanner, or the list would grow to three.
    test::element<QLineEdit>(dialog, "scanner_adresse")->setText(" " + server.adresse("/eSCL") + " ");
    test::element<QPushButton>(dialog, "adresse_verbinden")->click();
    QDialog* blatt = test::offenerDialog("scan_einstellungen");
    ASSERT_TRUE(blatt);
    test::element<QPushButton>(blatt, "scan_starten")->click();
    ASSERT_TRUE(test::warteBis([&] { return seite->seiten().size() == 1; }));
    EXPECT_EQ(seite->scanner().size(), 2);

    // An address that is no address says so and adds nothing.
    test::element<QPushButton>(seite.get(), "scanner_ip")->click();
    dialog = test::offenerDialog("scanner_adresse_dialog");
    ASSERT_TRUE(dialog);
    test::element<QLineEdit>(dialog, "scanner_adresse")->setText("10.0.0.5:abc");
    test::element<QPushButton>(dialog, "adresse_verbinden")->click();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(meldung(), FormatFehler("Ungültige Adresse: {0}", {"10.0.0.5:abc"}).text());
    EXPECT_EQ(seite->scanner().size(), 2);
}

TEST_F(ScanSeiteTest, FehlerBehaltenDieSeiten) {
    oeffnen();
    seiten = {{200, jpeg(1)}};
    test::warteAuf(scannen([](QDialog&) {}));
    // Dismissed sheet: nothing changes.
    test::warteAuf(scannen([](QDialog&) {}, false));
    EXPECT_FALSE(seite->status());
    EXPECT_EQ(seite->seiten().size(), 1);
    // A failed scan keeps the pages collected and says why.
    seiten = {{409, {}}};
    caps = faehigkeiten(false, true);
    // The 409 comes in place of the first page. With the feeder as source the screen reports it as
    // missing paper, and the page from the flatbed scan stays and can still be handed over.
    test::warteAuf(scannen([](QDialog&) {}));
    EXPECT_EQ(meldung(), sprache::tr("Kein Papier im Einzug"));
    EXPECT_EQ(seite->seiten().size(), 1);
    EXPECT_TRUE(test::element(seite.get(), "scan_fertig")->isEnabled());
    // A scanner that does not answer its capabilities.
    faehigkeitenStatus = 500;
    // Calls the screen directly, as the scan fails at the capabilities and no settings sheet opens
    // that scannen() could answer.
    test::warteAuf(seite->_scannen(scanner()));
    EXPECT_EQ(meldung(), sprache::tr("{0} nicht erreichbar: {1}",
                                     {"127.0.0.1", sprache::tr("Scanner antwortet nicht wie erwartet ({0})", {500})}));
    EXPECT_FALSE(seite->status());
}

// A page the scanner sends that cannot be read (random bytes, or a PNG
// that claims 60000 × 60000 pixels) is refused as it arrives, with a word;
// the good pages around it stay and still become a PDF.
TEST_F(ScanSeiteTest, UnlesbareSeiteWirdBeimEintreffenAbgelehnt) {
    oeffnen();
    caps = faehigkeiten(false, true);
    QByteArray zufall(4096, '\0');
    // The fixed seed gives the same bytes in each run, so the outcome does not change from run to
    // run.
    QRandomGenerator zahlen(131);
    for (char& c : zufall)
        c = char(zahlen.bounded(256));
    // A PNG header of 60000 × 60000 pixels of 8-bit RGB, and nothing else.
    const auto chunk = [](const QByteArray& art, const QByteArray& daten) {
        // Builds one PNG chunk: a four-byte length, the type, the data and a checksum. The length
        // counts the data alone, while the checksum covers type and data. QDataStream writes
        // big-endian by default, which is the byte order PNG uses.
        QByteArray c;
        QDataStream(&c, QIODevice::WriteOnly) << quint32(daten.size());
        const QByteArray rumpf = art + daten;
        c += rumpf;
        QByteArray pruef;
        QDataStream(&pruef, QIODevice::WriteOnly)
            << quint32(crc32(0, reinterpret_cast<const Bytef*>(rumpf.constData()), uInt(rumpf.size())));
        return c + pruef;
    };
    QByteArray kopf;
    // The five single bytes are bit depth 8, colour type 2 for RGB, and zero for compression,
    // filter and interlacing. Unpacked at three bytes a pixel, such a picture would take 10.8
    // billion bytes, though the file is only a few dozen bytes long.
    QDataStream(&kopf, QIODevice::WriteOnly) << quint32(60000) << quint32(60000) << quint8(8) << quint8(2)
                                             << quint8(0) << quint8(0) << quint8(0);
    const QByteArray riesig = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", kopf) + chunk("IEND", {});
    // The unreadable answers stand between two good ones, so the scan has to go on after a refusal
    // and not merely keep what came before it.
    seiten = {{200, jpeg(1)}, {200, zufall}, {200, riesig}, {200, jpeg(2)}};
    test::warteAuf(scannen([](QDialog&) {}));
    EXPECT_EQ(bytes(), (QList<QByteArray>{jpeg(1), jpeg(2)}));
    EXPECT_EQ(meldung(), "2 Seiten ließen sich nicht lesen und wurden nicht übernommen");
    EXPECT_EQ(test::element<QLabel>(seite.get(), "seiten_titel")->text(), "2 Seiten gescannt");

    QSignalSpy fertig(seite.get(), &ScanSeite::fertig);
    test::element<QPushButton>(seite.get(), "scan_fertig")->click();
    ASSERT_EQ(fertig.size(), 1);
    // Takes the list from the signal through the conversion and opens the result again, which
    // shows that no refused page reached the handover and that both remaining pictures can be
    // turned into PDF pages.
    const QByteArray pdf = test::warteAuf(scan_pdf::bilderZuPdf(fertig[0][0].value<QList<ScanBild>>()));
    auto dokument = test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("scan.pdf")));
    EXPECT_EQ(dokument->seitenzahl(), 2);
    test::warteAuf(dokument->dispose());
}

TEST_F(ScanSeiteTest, SchliessenWaehrendDerAnfrage) {
    oeffnen();
    // The capabilities request is left without an ordinary answer, so the screen is still
    // connecting when it is closed.
    faehigkeitenStatus = -2;
    QFuture<void> f = seite->_scannen(scanner());
    ASSERT_TRUE(test::warteBis([&] { return server.anfragen == 1; }));
    EXPECT_EQ(seite->status(), sprache::tr("Verbinde mit {0} …", {"127.0.0.1"}));
    // Destroys the screen while its request is under way. The events processed next give late
    // callbacks the chance to run, and they must not reach into the deleted screen.
    seite.reset();
    test::ereignisseAbarbeiten();
    EXPECT_FALSE(sucheLaeuft) << "the search ends with the screen";
    EXPECT_FALSE(f.isRunning() && !f.isFinished() && f.isCanceled());
}
