// Checking the text of a real English manual, as a pasted text is checked:
// the text from `pdftotext`, checked by the en-US checker (warm, as while
// typing), beside `hunspell -l -d en_US` on the same text in the same run.
// The ratio of the two mean times is printed at the end.
//
// The file: VELMOR_BENCH_PDF, else the TeX Live guide when it is installed.
#include "widgets/rechtschreibung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

QString handbuch() {
    const QString gesetzt = qEnvironmentVariable("VELMOR_BENCH_PDF");
    if (!gesetzt.isEmpty())
        return gesetzt;
    const QString pfad = QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf");
    return QFile::exists(pfad) ? pfad : QString();
}

const QString& text() {
    static const QString t = [] {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {handbuch(), QStringLiteral("-")});
        p.waitForFinished(120000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }();
    return t;
}

double g_eigeneMs = 0;
double g_referenzMs = 0;
qsizetype g_fehler = 0;

}  // namespace

static void PruefenEnUs(benchmark::State& state) {
    const auto pruefer = rechtschreibung::pruefer(QStringLiteral("en-US"));
    if (handbuch().isEmpty() || text().isEmpty() || !pruefer) {
        state.SkipWithError("Handbuch, pdftotext oder Wörterbuch fehlt");
        return;
    }
    double summeMs = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const auto fehler = pruefer->pruefen(text());
        summeMs += double(uhr.nsecsElapsed()) / 1e6;
        g_fehler = fehler.size();
    }
    g_eigeneMs = summeMs / double(state.iterations());
}
BENCHMARK(PruefenEnUs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void HunspellReferenz(benchmark::State& state) {
    const QString programm = QStandardPaths::findExecutable(QStringLiteral("hunspell"));
    QTemporaryFile datei;
    if (programm.isEmpty() || text().isEmpty() || !datei.open()) {
        state.SkipWithError("hunspell oder Text fehlt");
        return;
    }
    datei.write(text().toUtf8());
    datei.flush();
    double summeMs = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        QProcess p;
        p.start(programm, {QStringLiteral("-l"), QStringLiteral("-d"), QStringLiteral("en_US"), datei.fileName()});
        p.waitForStarted();
        while (p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            benchmark::DoNotOptimize(p.readAllStandardOutput());
        }
        summeMs += double(uhr.nsecsElapsed()) / 1e6;
    }
    g_referenzMs = summeMs / double(state.iterations());
}
BENCHMARK(HunspellReferenz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Datei: %s\n", qPrintable(handbuch()));
    benchmark::RunSpecifiedBenchmarks();
    if (g_eigeneMs > 0 && g_referenzMs > 0)
        std::printf("pruefen %.1f ms (%lld Fehler), hunspell -l %.1f ms, Verhältnis %.2f\n", g_eigeneMs,
                    static_cast<long long>(g_fehler), g_referenzMs, g_eigeneMs / g_referenzMs);
    return 0;
}
