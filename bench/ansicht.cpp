// The viewer: how soon the first page of a 1,000-page document is on screen,
// and how many pages per second it renders at 150 dpi, beside pdftoppm on
// the same file (their ratio is printed at the end). Every benchmark here measures wall time (the work runs on
// the engine thread).
#include "gemeinsam/ansicht_hilfe.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/pdf_ansicht.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

// Text and a drawing of a few hundred path segments on every page.
const QByteArray& tausendSeiten() {
    static const QByteArray pdf = test::pdfMitZeichnungen(1000);
    return pdf;
}

constexpr double punkteJeZoll = 72.0;
constexpr int dpi = 150;
constexpr int seitenJeDurchlauf = 100;

// Milliseconds per run of `seitenJeDurchlauf` pages, ours and pdftoppm's,
// for the ratio printed at the end.
double g_eigeneMs = 0, g_referenzMs = 0;

}  // namespace

// From handing the bytes to the viewer to the first page's image being
// ready to paint (its pixels at the viewer's scale).
static void ErsteSeiteSichtbar(benchmark::State& state) {
    const QByteArray& pdf = tausendSeiten();
    int runde = 0;
    for (auto _ : state) {
        auto ansicht = std::make_unique<PdfAnsicht>();
        ansicht->resize(900, 1100);
        bool da = false;
        QObject::connect(ansicht.get(), &PdfAnsicht::bildEingetroffen, [&](int seite) { da = da || seite == 1; });
        ansicht->oeffnen(pdf, QStringLiteral("bench:%1").arg(++runde));
        while (!da)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        state.PauseTiming();
        // The document closes with the viewer; its remaining work drains
        // before the next round.
        ansicht.reset();
        EngineArbeiter::instanz().ausfuehren([] {}, EnginePrioritaet::Niedrig).waitForFinished();
        state.ResumeTiming();
    }
    state.counters["Seiten"] = 1000;
}
BENCHMARK(ErsteSeiteSichtbar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Whole A4 pages at 150 dpi (1240 × 1754 pixels), as the viewer asks for
// them, all queued at once.
static void SeitenRendern150dpi(benchmark::State& state) {
    const auto dokument = test::warteAuf(AnsichtDokument::oeffnen(tausendSeiten(), QStringLiteral("bench:rendern")));
    const auto seite = dokument->seiten().first();
    const int breite = int(std::lround(seite.breite * dpi / punkteJeZoll));
    const int hoehe = int(std::lround(seite.hoehe * dpi / punkteJeZoll));
    int erste = 1;
    double summeMs = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        QList<QFuture<QImage>> bilder;
        for (int i = 0; i < seitenJeDurchlauf; ++i) {
            SeitenRenderAnfrage a;
            a.seite = (erste + i - 1) % dokument->seitenAnzahl() + 1;
            a.breite = breite;
            a.hoehe = hoehe;
            a.prioritaet = EnginePrioritaet::Hoch;
            bilder << dokument->seiteRendern(a);
        }
        for (auto& b : bilder)
            benchmark::DoNotOptimize(test::warteAuf(b).constBits());
        summeMs += uhr.nsecsElapsed() / 1e6;
        erste += seitenJeDurchlauf;
    }
    g_eigeneMs = summeMs / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * seitenJeDurchlauf);
    state.counters["Seiten/s"] =
        benchmark::Counter(double(state.iterations() * seitenJeDurchlauf), benchmark::Counter::kIsRate);
}
BENCHMARK(SeitenRendern150dpi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The reference: pdftoppm -r 150 on the same file, the same number of pages
// (its PPM output goes to a temporary folder in memory where there is one,
// so that the disk does not count).
static void PdftoppmReferenz150dpi(benchmark::State& state) {
    const QString programm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (programm.isEmpty()) {
        state.SkipWithError("pdftoppm fehlt");
        return;
    }
    QTemporaryDir ordner(QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/velmor-bench-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/velmor-bench-XXXXXX"));
    const QString datei = ordner.filePath(QStringLiteral("tausend.pdf"));
    QFile f(datei);
    f.open(QIODevice::WriteOnly);
    f.write(tausendSeiten());
    f.close();
    int erste = 1;
    double summeMs = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        QProcess p;
        p.start(programm, {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(erste),
                           QStringLiteral("-l"), QString::number(erste + seitenJeDurchlauf - 1), datei,
                           ordner.filePath(QStringLiteral("seite"))});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("pdftoppm scheiterte");
            return;
        }
        summeMs += uhr.nsecsElapsed() / 1e6;
        state.PauseTiming();
        for (const QString& bild : QDir(ordner.path()).entryList({QStringLiteral("seite*")}))
            QFile::remove(ordner.filePath(bild));
        state.ResumeTiming();
        erste = (erste + seitenJeDurchlauf - 1) % (1000 - seitenJeDurchlauf) + 1;
    }
    g_referenzMs = summeMs / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * seitenJeDurchlauf);
    state.counters["Seiten/s"] =
        benchmark::Counter(double(state.iterations() * seitenJeDurchlauf), benchmark::Counter::kIsRate);
}
BENCHMARK(PdftoppmReferenz150dpi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_eigeneMs > 0 && g_referenzMs > 0)
        std::printf("%d Seiten bei %d dpi: %.1f ms, pdftoppm %.1f ms, Verhältnis %.2f\n", seitenJeDurchlauf, dpi,
                    g_eigeneMs, g_referenzMs, g_eigeneMs / g_referenzMs);
    return 0;
}
