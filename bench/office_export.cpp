// The PowerPoint export of a manual beside `pdftoppm -r 150 -jpeg` rendering
// the same pages, and the Word export beside `pdftotext`, in the same run;
// each row prints the ratio to its reference.
//
// The file: the engine benchmarks' manual (handbuch_vorlage.h).
#include "handbuch_vorlage.h"

#include "data/umwandlung/powerpoint_export.h"
#include "data/umwandlung/word_export.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

// Seconds the program takes on the manual, writing into a private folder.
double referenz(const QString& programm, QStringList argumente) {
    QTemporaryDir ordner;
    argumente << bench::handbuchVorlage().pfad << ordner.filePath(QStringLiteral("aus"));
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    p.start(programm, argumente);
    p.waitForFinished(1800000);
    return uhr.nsecsElapsed() / 1e9;
}

template <typename Export>
void nebenReferenz(benchmark::State& state, Export export_, const QString& programm, const QStringList& argumente) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    double eigen = 0, ref = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const QByteArray paket = test::warteAuf(export_(v.pdf));
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        eigen += s;
        benchmark::DoNotOptimize(paket.size());
        if (!v.pfad.isEmpty())
            ref += referenz(programm, argumente);
    }
    if (ref > 0) {
        state.counters["referenz_s"] = ref / double(state.iterations());
        state.counters["Verhaeltnis"] = eigen / ref;
    }
}

}  // namespace

static void PowerPointExport(benchmark::State& state) {
    nebenReferenz(
        state, [](const QByteArray& pdf) { return powerpoint_export::pdfAlsPowerPoint(pdf, QStringLiteral("luatex")); },
        QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-jpeg")});
}
BENCHMARK(PowerPointExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

static void WordExport(benchmark::State& state) {
    nebenReferenz(
        state, [](const QByteArray& pdf) { return word_export::pdfAlsWord(pdf, QStringLiteral("luatex")); },
        QStringLiteral("pdftotext"), {});
}
BENCHMARK(WordExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    const bench::Vorlage& v = bench::handbuchVorlage();
    std::printf("Datei: %s (%lld Bytes)\n", qPrintable(v.pfad), qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
