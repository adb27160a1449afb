// Sound comments through a real sound server: recorded from the editor by
// the dialog's buttons while speech is fed into the input, saved as a PDF
// sound annotation, opened again and played to an output whose monitor is
// recorded. Only under tests/skripte/ton_test.sh, which starts a private
// PulseAudio with a pipe as input (VELMOR_TON_FIFO), the speech as raw
// 16 kHz mono samples (VELMOR_TON_SPRACHE) and a null output with its
// monitor (VELMOR_TON_MONITOR); or, for the tests without a server,
// VELMOR_TON_OHNE_SERVER with PULSE_SERVER naming no server. Skipped
// elsewhere. The load budget of recordings needs no sound and runs always.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "gemeinsam/frist.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/ton/ton.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "kern/einstellungen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/editor/einfuegen.h"
#include "screens/editor/kommentare.h"
#include "screens/pdf_editor.h"
#include "widgets/ton_aufnahme_grenze.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

using std::chrono::microseconds;

QByteArray dateiLesen(const QString& pfad) {
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the event loop for `ms` milliseconds (lets the recorder and player
// work; nothing is asserted on the time).
void laufen(int ms) {
    QDeadlineTimer frist(ms);
    while (!frist.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Length in seconds and RMS amplitude of raw 16 kHz mono 16-bit samples
// (`endian` "-L" or "-B") without the silence at either end, by sox.
struct Klang {
    double sekunden = -1;
    double rms = -1;
};
Klang klang(const QString& pfad, const char* endian) {
    QProcess sox;
    sox.setProcessChannelMode(QProcess::MergedChannels);
    sox.start("sox", {"-t", "raw", "-e", "signed", "-b", "16", endian, "-r", "16000", "-c", "1", pfad, "-n",
                      "silence", "1", "0.02", "1%", "reverse", "silence", "1", "0.02", "1%", "reverse", "stat"});
    sox.waitForFinished(test::haengtNachMs);
    Klang k;
    for (const QString& zeile : QString::fromUtf8(sox.readAll()).split('\n')) {
        if (zeile.startsWith("Length (seconds):"))
            k.sekunden = zeile.section(':', 1).trimmed().toDouble();
        if (zeile.startsWith("RMS     amplitude:"))
            k.rms = zeile.section(':', 1).trimmed().toDouble();
    }
    return k;
}

class TonEcht : public test::EditorTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("VELMOR_TON_FIFO").isEmpty())
            GTEST_SKIP() << "nur unter tests/skripte/ton_test.sh";
        test::EditorTest::SetUp();
        sprachePfad = qEnvironmentVariable("VELMOR_TON_SPRACHE");
        sprache = dateiLesen(sprachePfad);
        ASSERT_GT(sprache.size(), 16000);
        sprachDauer = double(sprache.size()) / 32000.0;
    }

    void starten(const QByteArray& pdf) {
        oeffnen(pdf, QStringLiteral("Ton.pdf"));
        editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }});
    }

    // Feeds the speech into the input; it reaches the recorder as fast as
    // the server reads it.
    void sprechen() {
        QFile fifo(qEnvironmentVariable("VELMOR_TON_FIFO"));
        ASSERT_TRUE(fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        ASSERT_EQ(fifo.write(sprache), sprache.size());
        fifo.close();
        // The samples still on their way through the server.
        laufen(1500);
    }

    QDialog* aufnahmeBeginnen() {
        editor->einfuegen()._tonKommentar();
        QDialog* d = test::offenerDialog(QStringLiteral("ton_aufnahme"));
        if (d)
            QTest::mouseClick(test::element<QPushButton>(d, "ton_start"), Qt::LeftButton);
        return d;
    }

    QString sprachePfad;
    QByteArray sprache;
    double sprachDauer = 0;
    QTemporaryDir ordner;
};

TEST_F(TonEcht, AufnehmenSpeichernWiederOeffnenAbspielen) {
    Einstellungen::instanz().autor = QStringLiteral("Eva");
    starten(test::pdfMitSeiten({"Seite 1"}));

    // Recorded by the dialog's buttons.
    QDialog* d = aufnahmeBeginnen();
    ASSERT_TRUE(d);
    EXPECT_FALSE(test::element<QPushButton>(d, "ton_uebernehmen")->isEnabled());
    auto* pegel = test::element<QProgressBar>(d, "ton_pegel");
    int lautester = 0;
    QObject::connect(pegel, &QProgressBar::valueChanged, pegel, [&](int wert) { lautester = std::max(lautester, wert); });
    sprechen();
    // Speech at about -20 dBFS fills the meter to about 60 %.
    EXPECT_GT(lautester, 400);
    EXPECT_LT(lautester, 800);
    QTest::mouseClick(test::element<QPushButton>(d, "ton_stopp"), Qt::LeftButton);
    EXPECT_EQ(pegel->value(), 0);
    EXPECT_TRUE(test::element<QPushButton>(d, "ton_uebernehmen")->isEnabled());
    EXPECT_FALSE(test::element<QLabel>(d, "ton_fehler")->isVisible());
    EXPECT_EQ(test::element<QLabel>(d, "ton_dauer")->text(),
              ton::dauerText(microseconds(qint64(sprachDauer * 1e6))));
    test::element<QLineEdit>(d, "ton_beschreibung")->setText(QStringLiteral("  Bitte prüfen "));
    QTest::mouseClick(test::element<QPushButton>(d, "ton_uebernehmen"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return !bearbeitung->eintraege()[0]->anmerkungen.isEmpty(); }));
    const AnmerkungPtr kommentar = bearbeitung->eintraege()[0]->anmerkungen[0];
    EXPECT_EQ(kommentar->art, AnmerkungsArt::ton);
    EXPECT_EQ(kommentar->text, "Bitte prüfen");
    ASSERT_TRUE(kommentar->datei);
    const std::optional<TonDaten> aufgenommen = ton::wavLesen(*kommentar->datei);
    ASSERT_TRUE(aufgenommen);
    EXPECT_EQ(aufgenommen->rate, 16000);
    EXPECT_EQ(aufgenommen->kanaele, 1);
    EXPECT_EQ(aufgenommen->bits, 16);
    EXPECT_NEAR(ton::tonDauer(*aufgenommen).count() / 1e6, sprachDauer, 0.1);

    // Saved as a standard sound annotation.
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf;
    const QString pdfPfad = test::dateiSchreiben(ordner.path(), "ton.pdf", gespeichert);
    const auto [code, pruefung] = test::qpdfPruefen(gespeichert);
    EXPECT_EQ(code, 0) << pruefung.toStdString();
    const QJsonObject objekte =
        QJsonDocument::fromJson(test::dateiProgrammAusgabe("qpdf", {"--json", pdfPfad}).toUtf8())
            .object()["qpdf"]
            .toArray()[1]
            .toObject();
    QString tonObjekt;
    int tonAnmerkungen = 0;
    for (auto it = objekte.begin(); it != objekte.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        if (o["value"].toObject()["/Subtype"] == "/Sound")
            ++tonAnmerkungen;
        const QJsonObject strom = o["stream"].toObject()["dict"].toObject();
        if (strom["/Type"] == "/Sound") {
            tonObjekt = it.key().section(':', 1).section(' ', 0, 0);
            EXPECT_EQ(strom["/R"].toInt(), 16000);
            EXPECT_EQ(strom["/C"].toInt(), 1);
            EXPECT_EQ(strom["/B"].toInt(), 16);
            EXPECT_EQ(strom["/E"].toString(), "/Signed");
        }
    }
    EXPECT_EQ(tonAnmerkungen, 1);
    ASSERT_FALSE(tonObjekt.isEmpty());
    QProcess qpdf;
    qpdf.start("qpdf", {"--show-object=" + tonObjekt, "--filtered-stream-data", pdfPfad});
    ASSERT_TRUE(qpdf.waitForFinished(test::haengtNachMs));
    const QString stromPfad = test::dateiSchreiben(ordner.path(), "strom.raw", qpdf.readAllStandardOutput());
    const Klang original = klang(sprachePfad, "-L");
    const Klang imPdf = klang(stromPfad, "-B");
    EXPECT_NEAR(imPdf.sekunden, original.sekunden, 0.1);
    EXPECT_NEAR(imPdf.rms, original.rms, original.rms * 0.05);

    // Opened again and played, while the output's monitor is recorded
    // (bounded in time; the null output runs in real time).
    editorAbbauen();
    starten(gespeichert);
    ASSERT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1);
    const AnmerkungPtr geladen = bearbeitung->eintraege()[0]->anmerkungen[0];
    ASSERT_TRUE(geladen->datei);
    const QString gespieltPfad = ordner.filePath("gespielt.raw");
    QProcess mitschnitt;
    // A short latency: parecord loses what it still buffers when stopped.
    mitschnitt.start("timeout", {QString::number(int(sprachDauer) + 10), "parecord", "--latency-msec=20", "--raw",
                                 "--format=s16le", "--rate=16000", "--channels=1", "-d",
                                 qEnvironmentVariable("VELMOR_TON_MONITOR"), gespieltPfad});
    ASSERT_TRUE(mitschnitt.waitForStarted(test::haengtNachMs));
    laufen(500);
    editor->kommentare()._linkAnmerkung(geladen);
    QDialog* w = test::offenerDialog(QStringLiteral("ton_wiedergabe"));
    ASSERT_TRUE(w);
    EXPECT_EQ(test::element<QLabel>(w, "ton_text")->text(), "Bitte prüfen");
    auto* spielen = test::element<QToolButton>(w, "ton_spielen");
    EXPECT_EQ(spielen->toolTip(), "Anhalten");
    ASSERT_TRUE(test::warteBis([&] { return spielen->toolTip() == "Abspielen"; }));
    EXPECT_EQ(test::element<QLabel>(w, "ton_zeit")->text().section(" / ", 0, 0), "0:00");
    laufen(500);
    mitschnitt.terminate();
    ASSERT_TRUE(mitschnitt.waitForFinished(test::haengtNachMs));
    const Klang gespielt = klang(gespieltPfad, "-L");
    std::printf("Sprache %.3f s RMS %.5f, im PDF %.3f s RMS %.5f, gespielt %.3f s RMS %.5f\n", original.sekunden,
                original.rms, imPdf.sekunden, imPdf.rms, gespielt.sekunden, gespielt.rms);
    EXPECT_NEAR(gespielt.sekunden, original.sekunden, 0.1);
    EXPECT_NEAR(gespielt.rms, original.rms, original.rms * 0.05);

    // Kept as a WAV file that another reader understands.
    test::WaehlerAttrappe waehler;
    const QString wavPfad = ordner.filePath("Ton.wav");
    waehler.speichernAntworten << wavPfad;
    QTest::mouseClick(test::element<QPushButton>(w, "ton_speichern"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return QFile::exists(wavPfad); }));
    EXPECT_EQ(waehler.anfragen.value(0).vorschlag, "Ton.wav");
    const QString probe = test::dateiProgrammAusgabe(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels,sample_fmt", "-of",
                    "default=noprint_wrappers=1", wavPfad});
    EXPECT_TRUE(probe.contains("codec_name=pcm_s16le")) << probe.toStdString();
    EXPECT_TRUE(probe.contains("sample_rate=16000")) << probe.toStdString();
    EXPECT_TRUE(probe.contains("channels=1")) << probe.toStdString();
    EXPECT_TRUE(probe.contains("sample_fmt=s16")) << probe.toStdString();
    QTest::mouseClick(test::element<QPushButton>(w, "ton_schliessen"), Qt::LeftButton);
}

// Cancelling in the middle of a recording leaves no comment and nothing
// recorded behind; a second recording after a first one replaces it only
// once it has started.
TEST_F(TonEcht, AbbrechenBeimAufnehmenLaesstNichts) {
    starten(test::pdfMitSeiten({"Seite 1"}));
    QDialog* d = aufnahmeBeginnen();
    ASSERT_TRUE(d);
    sprechen();
    QTest::mouseClick(test::element<QPushButton>(d, "ton_stopp"), Qt::LeftButton);
    ASSERT_TRUE(test::element<QPushButton>(d, "ton_uebernehmen")->isEnabled());
    QTest::mouseClick(test::element<QPushButton>(d, "ton_neu"), Qt::LeftButton);
    EXPECT_TRUE(test::element<QPushButton>(d, "ton_stopp")->isVisible());
    EXPECT_FALSE(test::element<QPushButton>(d, "ton_uebernehmen")->isEnabled());
    sprechen();
    QTest::mouseClick(test::element<QPushButton>(d, "ton_abbrechen"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] {
        const QWidgetList fenster = QApplication::topLevelWidgets();
        return std::none_of(fenster.begin(), fenster.end(),
                            [](QWidget* w) { return w->objectName() == "ton_aufnahme" && w->isVisible(); });
    }));
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), 0);
}

// A recording ends by itself at its limit (five minutes; a second here) as
// if stopped by hand: nothing pressed, the dialog shows the finished
// recording with the length of its WAV, and it is taken like any other.
TEST_F(TonEcht, AufnahmeEndetVonSelbstAnIhrerGrenze) {
    ton_dialog::_aufnahmeGrenzeSetzen(1000);
    starten(test::pdfMitSeiten({"Seite 1"}));
    QElapsedTimer uhr;
    uhr.start();
    QDialog* d = aufnahmeBeginnen();
    ton_dialog::_aufnahmeGrenzeSetzen(0);
    ASSERT_TRUE(d);
    auto* uebernehmen = test::element<QPushButton>(d, "ton_uebernehmen");
    sprechen();
    ASSERT_TRUE(test::warteBis([&] { return uebernehmen->isEnabled(); }));
    EXPECT_GE(uhr.elapsed(), 1000) << "not before its limit";
    EXPECT_FALSE(test::element<QPushButton>(d, "ton_stopp")->isVisible());
    EXPECT_TRUE(test::element<QPushButton>(d, "ton_neu")->isVisible());
    const QString gezeigt = test::element<QLabel>(d, "ton_dauer")->text();
    QTest::mouseClick(uebernehmen, Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->eintraege()[0]->anmerkungen.size() == 1; }));
    const AnmerkungPtr a = bearbeitung->eintraege()[0]->anmerkungen[0];
    ASSERT_TRUE(a->datei);
    const std::optional<std::chrono::microseconds> dauer = ton::wavDauer(*a->datei);
    ASSERT_TRUE(dauer);
    EXPECT_GT(dauer->count(), 0);
    EXPECT_EQ(gezeigt, ton::dauerText(*dauer));
}

// The sound server goes away in the middle of a recording: the recording
// ends there with what came, and the dialog says why instead of running on
// with a clock and no samples. Only after TonEcht.* under the script, which
// names the server's process (VELMOR_TON_SERVER_PID).
class TonServerWeg : public TonEcht {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("VELMOR_TON_SERVER_PID").isEmpty())
            GTEST_SKIP() << "nur unter tests/skripte/ton_test.sh";
        TonEcht::SetUp();
    }
};

TEST_F(TonServerWeg, AufnahmeEndetMitGrund) {
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    starten(test::pdfMitSeiten({"Seite 1"}));
    QDialog* d = aufnahmeBeginnen();
    ASSERT_TRUE(d);
    sprechen();
    ASSERT_EQ(::kill(pid_t(qEnvironmentVariableIntValue("VELMOR_TON_SERVER_PID")), SIGKILL), 0);
    auto* fehler = test::element<QLabel>(d, "ton_fehler");
    ASSERT_TRUE(test::warteBis([&] { return fehler->isVisible(); }));
    EXPECT_TRUE(fehler->text().startsWith("Recording not possible: ")) << fehler->text().toStdString();
    EXPECT_FALSE(test::element<QPushButton>(d, "ton_stopp")->isVisible());
    // The speech before the server went is kept and can be taken.
    EXPECT_TRUE(test::element<QPushButton>(d, "ton_uebernehmen")->isEnabled());
    QTest::mouseClick(test::element<QPushButton>(d, "ton_abbrechen"), Qt::LeftButton);
}

class TonOhneServer : public test::EditorTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("VELMOR_TON_OHNE_SERVER").isEmpty())
            GTEST_SKIP() << "nur unter tests/skripte/ton_test.sh";
        test::EditorTest::SetUp();
    }
};

// Without a sound server the dialogs say so in the user's language and stay
// as they were.
TEST_F(TonOhneServer, MeldungInDerSpracheDesNutzers) {
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    const QByteArray pdf = test::pdfMitSeiten({"Seite 1"});
    oeffnen(pdf, QStringLiteral("Ton.pdf"));
    editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }});
    editor->einfuegen()._tonKommentar();
    QDialog* d = test::offenerDialog(QStringLiteral("ton_aufnahme"));
    ASSERT_TRUE(d);
    QTest::mouseClick(test::element<QPushButton>(d, "ton_start"), Qt::LeftButton);
    auto* fehler = test::element<QLabel>(d, "ton_fehler");
    EXPECT_TRUE(fehler->isVisible());
    EXPECT_EQ(fehler->text(), "Sound recording is not available on this system.");
    EXPECT_TRUE(test::element<QPushButton>(d, "ton_start")->isVisible());
    EXPECT_FALSE(test::element<QPushButton>(d, "ton_uebernehmen")->isEnabled());
    QTest::mouseClick(test::element<QPushButton>(d, "ton_abbrechen"), Qt::LeftButton);

    const QByteArray wav = ton::wavSchreiben(TonDaten{.rate = 16000, .kanaele = 1, .bits = 16,
                                                      .daten = QByteArray(32000, '\0')});
    const AnmerkungPtr a = Anmerkung::neu({.art = AnmerkungsArt::ton, .punkte = {{500, 780}}, .datei = wav,
                                           .farbe = 0xFF1565C0, .breite = 2, .text = QStringLiteral("Stille")});
    editor->kommentare()._linkAnmerkung(a);
    QDialog* w = test::offenerDialog(QStringLiteral("ton_wiedergabe"));
    ASSERT_TRUE(w);
    EXPECT_EQ(test::element<QLabel>(w, "ton_fehler")->text(), "Playback is not available on this system.");
    EXPECT_EQ(test::element<QToolButton>(w, "ton_spielen")->toolTip(), "Play");
    EXPECT_EQ(test::element<QLabel>(w, "ton_zeit")->text(), "0:00 / 0:01");
    QTest::mouseClick(test::element<QPushButton>(w, "ton_schliessen"), Qt::LeftButton);
}

}  // namespace

namespace {

class TonBudget : public test::EditorTest {};

// A file whose own recordings together inflate far beyond what a load reads
// opens with the first ones, and the editor says how many stayed without
// data.
TEST_F(TonBudget, UeberDemBudgetSagtDerEditorWieVieleFehlen) {
    const QByteArray pdf = test::pdfMitSeiten({"Seite 1"});
    oeffnen(pdf, QStringLiteral("Ton.pdf"));
    const QByteArray wav =
        ton::wavSchreiben(TonDaten{.rate = 8000, .kanaele = 1, .bits = 8, .daten = QByteArray(800, '\x80')});
    for (int i = 0; i < 6; ++i)
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0,
                                                     Anmerkung::neu({.art = AnmerkungsArt::ton,
                                                                     .punkte = {{500, 780 - 30.0 * i}},
                                                                     .datei = wav,
                                                                     .farbe = 0xFF1565C0,
                                                                     .breite = 2}));
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf;
    editorAbbauen();

    // Each Sound stream replaced by one inflating to almost 64 MiB: four
    // fit the budget, the other two do not.
    const PdfRoh roh(gespeichert);
    const QList<qint64> stroeme = roh.mitSchluessel("/Type /Sound");
    ASSERT_EQ(stroeme.size(), 6);
    const QByteArray gepackt = test::zlibPacken(QByteArray(ton::maxTonStrom - 4096, '\x80'));
    QMap<qint64, QByteArray> gross;
    for (qint64 n : stroeme)
        gross.insert(n, "<< /Type /Sound /R 8000 /Filter /FlateDecode /Length " + QByteArray::number(gepackt.size()) +
                            " >>\nstream\n" + gepackt + "\nendstream");
    const QByteArray riesig = roh.nachtragen(gross);

    oeffnen(riesig, QStringLiteral("Ton.pdf"));
    EXPECT_EQ(bearbeitung->geoeffnet().toeneUeberBudget, 2);
    const QList<AnmerkungPtr> kommentare = bearbeitung->eintraege()[0]->anmerkungen;
    ASSERT_EQ(kommentare.size(), 6);
    EXPECT_EQ(std::count_if(kommentare.begin(), kommentare.end(), [](const AnmerkungPtr& a) { return a->datei; }),
              4);
    editorZeigen(riesig);
    EXPECT_TRUE(test::warteBis([&] {
        return sichtbareMeldung() ==
               "2 Ton-Kommentare dieser Datei sind zusammen zu groß und wurden ohne Aufnahme geladen.";
    })) << sichtbareMeldung().toStdString();
}

}  // namespace
