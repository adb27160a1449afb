// Printing through a real CUPS queue to an IPP printer that keeps what it
// receives: the application's client, the host's service and CUPS, read
// back with pdfinfo and pdftoppm. Only under tests/skripte/drucken_test.sh,
// which starts the services in a namespace of their own and names the
// queue (VELMOR_TEST_DRUCKER) and the printer's folder (VELMOR_TEST_ABLAGE);
// skipped elsewhere.

#include "data/drucken/drucken.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kanaele.h"
#include "plattform/ansicht_dokument.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

using namespace velmor;

namespace {

const QString drucker = qEnvironmentVariable("VELMOR_TEST_DRUCKER");

// A page filled with one colour ("r g b").
test::TestSeite farbSeite(const char* farbe, double breite = 595, double hoehe = 842) {
    return {.breite = breite,
            .hoehe = hoehe,
            .inhalt = QByteArray(farbe) + " rg 0 0 " + QByteArray::number(breite) + " " + QByteArray::number(hoehe) +
                      " re f"};
}

class DruckEcht : public ::testing::Test {
protected:
    void SetUp() override {
        if (drucker.isEmpty())
            GTEST_SKIP() << "nur unter tests/skripte/drucken_test.sh";
        Drucker::verbinden(&bote);
    }
    void TearDown() override { Drucker::verbinden(nullptr); }

    QStringList ablage() const {
        return QDir(qEnvironmentVariable("VELMOR_TEST_ABLAGE")).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }

    // The document the printer received after `vorher`: waits (bounded)
    // until it is there and readable whole.
    QString neuesDokument(const QStringList& vorher) {
        QString pfad;
        const bool da = test::warteBis([&] {
            for (const QString& name : ablage())
                if (!vorher.contains(name)) {
                    const QString kandidat = QDir(qEnvironmentVariable("VELMOR_TEST_ABLAGE")).filePath(name);
                    if (!test::dateiProgrammAusgabe("pdfinfo", {kandidat}).contains("Pages:"))
                        return false;
                    pfad = kandidat;
                    return true;
                }
            QThread::msleep(20);
            return false;
        });
        EXPECT_TRUE(da) << "der Drucker hat nichts erhalten";
        return pfad;
    }

    // Page `seite` (1-based) of the printed file, rendered small.
    QImage seiteBild(const QString& pdf, int seite, bool grau = false) {
        QTemporaryDir ordner;
        const QString ziel = ordner.filePath("s");
        QStringList argumente = {"-r", "12", "-f", QString::number(seite), "-l", QString::number(seite),
                                 "-singlefile", "-png", pdf, ziel};
        if (grau)
            argumente.prepend("-gray");
        QProcess::execute("pdftoppm", argumente);
        return QImage(ziel + ".png").convertToFormat(QImage::Format_RGB32);
    }

    static QString seitenGroesse(const QString& pdf) {
        const QString info = test::dateiProgrammAusgabe("pdfinfo", {pdf});
        for (const QString& zeile : info.split('\n'))
            if (zeile.startsWith("Page size:"))
                return zeile.section(':', 1).simplified();
        return {};
    }
    static int seitenZahl(const QString& pdf) {
        const QString info = test::dateiProgrammAusgabe("pdfinfo", {pdf});
        for (const QString& zeile : info.split('\n'))
            if (zeile.startsWith("Pages:"))
                return zeile.section(':', 1).trimmed().toInt();
        return -1;
    }

    int drucken(const QByteArray& pdf, const DruckAuftrag& auftrag) {
        const auto dokument = test::warteAuf(AnsichtDokument::oeffnen(pdf, "druck:echt"));
        const int blaetter = test::warteAuf(Drucker::auftragDrucken(dokument, auftrag, {}, "Velmor-Test"));
        dokument->schliessen();
        return blaetter;
    }

    // One call on the printing channel, as the application makes it.
    KanalErgebnis rufen(const QString& methode, const KanalWert& argument) {
        std::optional<KanalErgebnis> e;
        kanal.aufrufen(methode, argument, [&](const KanalErgebnis& r) { e = r; });
        EXPECT_TRUE(test::warteBis([&] { return e.has_value(); }));
        return e.value_or(KanalErgebnis::nichtImplementiert());
    }

    KanalBote bote;
    QWidget fenster;
    VelmorKanaele kanaele{&bote, &fenster};
    MethodChannel kanal{&bote, KanalBote::Seite::app, Drucker::kanalName};
};

// The colour in the middle of the left and of the right half of an image,
// as "RRGGBB RRGGBB" with each channel to the nearest of 00, 80 and FF (the
// printed images are compressed with loss).
std::string haelften(const QImage& bild) {
    const auto stufe = [](int k) { return k < 0x40 ? "00" : k < 0xC0 ? "80" : "FF"; };
    const auto farbe = [&](QRgb p) {
        return std::string(stufe(qRed(p))) + stufe(qGreen(p)) + stufe(qBlue(p));
    };
    return farbe(bild.pixel(bild.width() / 4, bild.height() / 2)) + " " +
           farbe(bild.pixel(bild.width() * 3 / 4, bild.height() / 2));
}

// Whether a printer prints colour, as its queue reports it: the colour
// printer yes, the one without colour speed no.
TEST_F(DruckEcht, FarbeWieDieWarteschlangeSieMeldet) {
    const QString grau = qEnvironmentVariable("VELMOR_TEST_GRAUDRUCKER");
    if (grau.isEmpty())
        GTEST_SKIP() << "kein Drucker ohne Farbe eingerichtet";
    const std::optional<DruckerPapier> bunt = test::warteAuf(Drucker::papier(drucker, false));
    ASSERT_TRUE(bunt);
    EXPECT_EQ(bunt->farbe, std::optional<bool>(true));
    const std::optional<DruckerPapier> schwarz = test::warteAuf(Drucker::papier(grau, false));
    ASSERT_TRUE(schwarz);
    EXPECT_EQ(schwarz->farbe, std::optional<bool>(false));
}

TEST_F(DruckEcht, ZweiSeitenNebeneinanderAufQuerformat) {
    const DruckerListe liste = test::warteAuf(Drucker::druckerListe());
    EXPECT_TRUE(liste.liste.contains(drucker));
    EXPECT_EQ(liste.standard, drucker);
    const std::optional<DruckerPapier> papier = test::warteAuf(Drucker::papier(drucker, true));
    ASSERT_TRUE(papier);
    EXPECT_GT(papier->breite, papier->hoehe);

    DruckAuftrag auftrag;
    auftrag.drucker = drucker;
    auftrag.seiten = {0, 1, 2};
    auftrag.skalierung = DruckSkalierung::mehrere;
    auftrag.proBlatt = 2;
    auftrag.quer = true;
    const QStringList vorher = ablage();
    EXPECT_EQ(drucken(test::pdfAusSeiten({farbSeite("1 0 0"), farbSeite("0 0 1"), farbSeite("0 1 0")}), auftrag), 2);
    const QString pdf = neuesDokument(vorher);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(seitenZahl(pdf), 2);
    EXPECT_TRUE(seitenGroesse(pdf).contains("(A4)")) << seitenGroesse(pdf).toStdString();
    const QImage erste = seiteBild(pdf, 1);
    EXPECT_GT(erste.width(), erste.height());
    EXPECT_EQ(haelften(erste), "FF0000 0000FF");
    EXPECT_EQ(haelften(seiteBild(pdf, 2)), "00FF00 FFFFFF");
}

TEST_F(DruckEcht, BroschuereVonFuenfSeitenUndGrau) {
    DruckAuftrag auftrag;
    auftrag.drucker = drucker;
    auftrag.seiten = {0, 1, 2, 3, 4};
    auftrag.skalierung = DruckSkalierung::broschuere;
    auftrag.quer = true;
    auftrag.duplex = DruckDuplex::kurzeSeite;
    const QByteArray fuenf = test::pdfAusSeiten(
        {farbSeite("1 0 0"), farbSeite("0 1 0"), farbSeite("0 0 1"), farbSeite("1 1 0"), farbSeite("1 0 1")});
    QStringList vorher = ablage();
    EXPECT_EQ(drucken(fuenf, auftrag), 4);
    const QString pdf = neuesDokument(vorher);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(seitenZahl(pdf), 4);
    // Sides (7, 0), (1, 6), (5, 2), (3, 4); slots 5 to 7 stay blank.
    const char* erwartet[] = {"FFFFFF FF0000", "00FF00 FFFFFF", "FFFFFF 0000FF", "FFFF00 FF00FF"};
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(haelften(seiteBild(pdf, s + 1)), erwartet[s]) << "Seite " << s + 1;

    // Grey: every pixel has R = G = B.
    DruckAuftrag grau;
    grau.drucker = drucker;
    grau.seiten = {0, 4};
    grau.grau = true;
    vorher = ablage();
    EXPECT_EQ(drucken(fuenf, grau), 2);
    const QString grauPdf = neuesDokument(vorher);
    ASSERT_FALSE(grauPdf.isEmpty());
    const QImage bild = seiteBild(grauPdf, 2);
    ASSERT_FALSE(bild.isNull());
    const QRgb mitte = bild.pixel(bild.width() / 2, bild.height() / 2);
    EXPECT_EQ(qRed(mitte), qGreen(mitte));
    EXPECT_EQ(qGreen(mitte), qBlue(mitte));
    EXPECT_LT(qRed(mitte), 200);  // magenta turned grey, not white
}

TEST_F(DruckEcht, UnbekannterDruckerUndAbgelehntesBlatt) {
    EXPECT_FALSE(test::warteAuf(Drucker::papier("gibt-es-nicht", false)).has_value());
    DruckAuftrag auftrag;
    auftrag.drucker = "gibt-es-nicht";
    auftrag.seiten = {0};
    const auto dokument = test::warteAuf(AnsichtDokument::oeffnen(test::pdfMitSeiten({"a"}), "druck:echt"));
    EXPECT_EQ(test::fehlerVon(Drucker::auftragDrucken(dokument, auftrag, {}, "t")), "Drucker nicht erreichbar");
    dokument->schliessen();

    // A sheet whose tile lacks its pixels is refused; the application then
    // aborts and nothing reaches the printer.
    // Once the queue is empty, a job that is aborted must leave it so.
    EXPECT_TRUE(test::warteBis([] {
        QThread::msleep(20);
        return test::dateiProgrammAusgabe("lpstat", {"-o"}).trimmed().isEmpty();
    }));
    const QStringList vorher = ablage();
    ASSERT_TRUE(rufen("beginnen", KanalWert::Karte{{"titel", "abgelehnt"}, {"drucker", drucker}}).istErfolg());
    const KanalErgebnis blatt = rufen(
        "blatt", KanalWert::Karte{{"teile", KanalWert::Liste{KanalWert::Karte{{"breite", qint32(10)},
                                                                                {"hoehe", qint32(10)},
                                                                                {"pixel", QByteArray(40, 0)}}}}});
    ASSERT_TRUE(blatt.istFehler());
    EXPECT_EQ(blatt.fehlerWert().meldung, "Drucker hat die Seite abgelehnt");
    EXPECT_TRUE(rufen("abbrechen", {}).istErfolg());
    EXPECT_EQ(test::dateiProgrammAusgabe("lpstat", {"-o"}).trimmed().toStdString(), "");
    // Another job after it arrives alone: the aborted one never followed.
    DruckAuftrag einer;
    einer.drucker = drucker;
    einer.seiten = {0};
    EXPECT_EQ(drucken(test::pdfMitSeiten({"danach"}), einer), 1);
    const QString pdf = neuesDokument(vorher);
    EXPECT_EQ(seitenZahl(pdf), 1);
    QThread::msleep(300);
    EXPECT_EQ(ablage().size(), vorher.size() + 1);
}

// A print server that stops answering while a job is handed over holds
// neither the window nor the job: the window goes on handling its events,
// and once the server answers again the job reaches the printer.
TEST_F(DruckEcht, StehenderDruckserverHaeltDasFensterNicht) {
    const qint64 cupsd = qEnvironmentVariableIntValue("VELMOR_TEST_CUPSD_PID");
    if (cupsd <= 0)
        GTEST_SKIP() << "kein cupsd dieses Tests";
    const QStringList vorher = ablage();
    ASSERT_TRUE(rufen("beginnen", KanalWert::Karte{{"titel", "stehend"}, {"drucker", drucker}}).istErfolg());
    ASSERT_TRUE(rufen("blatt", KanalWert::Karte{{"teile", KanalWert::Liste{KanalWert::Karte{
                                                              {"breite", qint32(10)},
                                                              {"hoehe", qint32(10)},
                                                              {"pixel", QByteArray(400, char(0x80))}}}}})
                    .istErfolg());

    ASSERT_EQ(::kill(pid_t(cupsd), SIGSTOP), 0);
    // The window's next event wakes the server. Should the window wait for
    // the server after all, the helper wakes it after a while instead, so
    // that the test fails rather than hangs.
    std::mutex m;
    std::condition_variable cv;
    bool vomFenster = false;
    bool vomHelfer = false;
    std::thread helfer([&] {
        std::unique_lock sperre(m);
        vomHelfer = !cv.wait_for(sperre, std::chrono::seconds(20), [&] { return vomFenster; });
        ::kill(pid_t(cupsd), SIGCONT);
    });
    std::optional<KanalErgebnis> ende;
    kanal.aufrufen("beenden", {}, [&](const KanalErgebnis& r) { ende = r; });
    QTimer::singleShot(0, [&] {
        {
            std::lock_guard sperre(m);
            vomFenster = true;
        }
        cv.notify_one();
    });
    EXPECT_TRUE(test::warteBis([&] { return ende.has_value() && vomFenster; }));
    helfer.join();
    EXPECT_FALSE(vomHelfer) << "the window waited for the stopped print server";
    ASSERT_TRUE(ende && ende->istErfolg()) << (ende ? ende->fehlerWert().meldung.toStdString() : "");
    EXPECT_EQ(seitenZahl(neuesDokument(vorher)), 1);
}

// texlive-en.pdf at 300 dpi in grey until the printer has it, beside
// pdftoppm rendering the same at the same resolution; a measurement, not
// a check of time: bench/drucken.sh runs it in rounds through
// drucken_test.sh --messen.
TEST_F(DruckEcht, HandbuchMessen) {
    if (qEnvironmentVariable("VELMOR_DRUCK_MESSEN") != "1")
        GTEST_SKIP() << "drucken_test.sh --messen";
    const auto handbuch = test::ersteLesbareDatei(QStringList{
        test::dateiProgrammAusgabe("kpsewhich", {"--format=doc", "texlive-en.pdf"}).trimmed(),
         "/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf",
         "/usr/share/texlive/texmf-dist/doc/texlive/texlive-en/texlive-en.pdf"});
    if (!handbuch)
        GTEST_SKIP() << "texlive-en.pdf fehlt";
    const auto dokument = test::warteAuf(AnsichtDokument::oeffnen(handbuch->first, "druck:handbuch"));
    DruckAuftrag auftrag;
    auftrag.drucker = drucker;
    for (int i = 0; i < dokument->seitenAnzahl(); ++i)
        auftrag.seiten << i;
    auftrag.grau = true;
    const QStringList vorher = ablage();
    QElapsedTimer uhr;
    uhr.start();
    const int blaetter = test::warteAuf(Drucker::auftragDrucken(dokument, auftrag, {}, "Handbuch"));
    const QString pdf = neuesDokument(vorher);
    const double wir = uhr.elapsed() / 1000.0;
    dokument->schliessen();
    EXPECT_EQ(seitenZahl(pdf), blaetter);

    QTemporaryDir ordner;
    uhr.restart();
    QProcess::execute("pdftoppm", QStringList{"-r", "300", "-gray", handbuch->second, ordner.filePath("s")});
    const double pdftoppm = uhr.elapsed() / 1000.0;
    uhr.restart();
    const QStringList vorLp = ablage();
    QProcess::execute("lp", QStringList{"-d", drucker, handbuch->second});
    neuesDokument(vorLp);
    const double lp = uhr.elapsed() / 1000.0;
    std::printf("Handbuch: %d Seiten, %d Blätter in %.2f s; pdftoppm -r 300 -gray %.2f s (%.2fx); lp %.2f s\n",
                dokument->seitenAnzahl(), blaetter, wir, pdftoppm, wir / pdftoppm, lp);
}

}  // namespace
