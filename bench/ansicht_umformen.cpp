// The display copy the reading view waits for when the user turns the view
// or switches on thin lines: every page turned (and its paths thinned) on
// the engine thread and the copy written. Beside it, in the same run, the
// engine loading and saving the same file untouched ("Referenz_s") and qpdf
// turning every page of it ("qpdf_s"); "Verhaeltnis" is the copy's time
// over the engine reference.
//
// The file: a TeX manual of several hundred pages when one is installed
// (VELMOR_BENCH_PDF names another), else 300 generated pages.
#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <tuple>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

using bench::Vorlage;
const Vorlage& vorlage() { return bench::handbuchVorlage(); }

double qpdfDrehen(const Vorlage& v) {
    return bench::programmZeit(v, QStringLiteral("qpdf"), [](const QString& quelle, const QString& ordner) {
        return QStringList{QStringLiteral("--rotate=+90"), quelle, ordner + QStringLiteral("/aus.pdf")};
    });
}

}  // namespace

// Argument 0: a quarter turn; 1: a quarter turn with thin lines.
static void AnsichtUmformen(benchmark::State& state) {
    const Vorlage& v = vorlage();
    const bool duenn = state.range(0) == 1;
    double referenz = 0, umformen = 0;
    for (auto _ : state) {
        referenz += bench::engineSpeicherLauf(v.pdf, nullptr);
        QElapsedTimer uhr;
        uhr.start();
        // The copy finishes through the event loop, as in the editor.
        const QByteArray kopie = test::warteAuf(as::ansichtUmformen(v.pdf, 1, duenn));
        const double s = uhr.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(kopie.size());
        umformen += s;
        state.SetIterationTime(s);
    }
    const double n = double(state.iterations());
    state.counters["Seiten"] = v.seiten;
    state.counters["Referenz_s"] = referenz / n;
    state.counters["Verhaeltnis"] = umformen / referenz;
    state.counters["qpdf_s"] = qpdfDrehen(v);
}
BENCHMARK(AnsichtUmformen)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// Writing every page's content anew costs the engine about 0.1 s per page
// of a TeX manual: one run.
BENCHMARK(AnsichtUmformen)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
