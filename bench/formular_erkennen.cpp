// Form detection over every page of a manual, beside `pdftotext -bbox` of
// the same file in the same run: both walk every character with its box.
// Each row prints the ratio to pdftotext (the goal: at most 3).
//
// The file: VELMOR_BENCH_FORMULAR, else texlive-en.pdf of the TeX
// documentation.
#include "data/engine/anmerkungen_schreiben.h"
#include "datei_vorlage.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <tuple>

using namespace velmor;

namespace {

using Vorlage = bench::DateiVorlage;

const Vorlage& vorlage() {
    static const Vorlage v = bench::dateiVorlage({qEnvironmentVariable("VELMOR_BENCH_FORMULAR"),
                                                  QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf")});
    return v;
}

// Seconds `pdftotext -bbox` takes over the whole file.
double pdftotextZeit(const QString& pfad) {
    QTemporaryDir ordner;
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pfad, ordner.filePath(QStringLiteral("aus.html"))});
    p.waitForFinished(600000);
    return p.exitCode() == 0 ? uhr.nsecsElapsed() / 1e9 : 0;
}

}  // namespace

static void FormularErkennen(benchmark::State& state) {
    const Vorlage& v = vorlage();
    if (v.pdf.isEmpty()) {
        state.SkipWithError("no manual installed");
        return;
    }
    const EngineDokumentInfo info = EngineArbeiter::instanz().dokumentOeffnen(v.pdf).result();
    double erkennen = 0, referenz = 0;
    qsizetype vorschlaege = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        // One engine call per page, as the editor makes them.
        for (int i = 0; i < info.seitenzahl; ++i)
            vorschlaege += anmerkungen_schreiben::formularErkennen({info.handle, i}).result().felder.size();
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        erkennen += s;
        referenz += pdftotextZeit(v.pfad);
    }
    EngineArbeiter::instanz().dokumentSchliessen(info.handle).waitForFinished();
    state.counters["Seiten"] = info.seitenzahl;
    state.counters["Vorschlaege"] = double(vorschlaege) / double(state.iterations());
    if (referenz > 0) {
        state.counters["pdftotext_s"] = referenz / double(state.iterations());
        state.counters["Verhaeltnis"] = erkennen / referenz;
        std::printf("Erkennung / pdftotext -bbox: %.2f\n", erkennen / referenz);
    }
}
BENCHMARK(FormularErkennen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    const Vorlage& v = vorlage();
    std::printf("Datei: %s (%lld Bytes)\n", qPrintable(v.pfad), qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
