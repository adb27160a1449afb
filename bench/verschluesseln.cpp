// Protecting a large manual with a password, next to qpdf encrypting the
// same file with AES-256 in the same run.
#include "data/konformitaet/verschluesseln.h"
#include "handbuch_vorlage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

// Seconds qpdf takes for `qpdf --encrypt u o 256 -- in out`; 0 without qpdf.
double qpdfVerschluesselZeit(const QString& pfad) {
    QTemporaryDir ordner;
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    p.start("qpdf", {"--encrypt", "u", "o", "256", "--", pfad, ordner.filePath("aus.pdf")});
    // Failing to start, running past five minutes, crashing and a nonzero exit code all end in 0,
    // which the caller takes as no time.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return 0;
    // Worked out before `ordner` is destroyed, so deleting the output is not part of the time.
    return uhr.nsecsElapsed() / 1e9;
}

void HandbuchVerschluesseln(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    QTemporaryDir ordner;
    // qpdf needs a file on disk, so a manual that exists only in memory is written out once, ahead
    // of the timing. `ordner` has to outlive the loop, as qpdf reads from it in each round.
    const QString pfad = v.pfad.isEmpty() ? test::dateiSchreiben(ordner.path(), "vorlage.pdf", v.pdf) : v.pfad;
    double eigen = 0, qpdf = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        // Goes from memory to memory, while qpdf's time includes starting the process, reading and
        // writing.
        const QByteArray aus = verschluesselung::verschluesseln(v.pdf, std::nullopt, "u", PdfRechte{});
        const double s = uhr.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(aus.size());
        state.SetIterationTime(s);
        eigen += s;
        qpdf += qpdfVerschluesselZeit(pfad);
        ++n;
    }
    state.counters["MB"] = v.pdf.size() / 1e6;
    // If qpdf never succeeds the sum stays 0 and both counters are left out, which also avoids a
    // division by zero.
    if (qpdf > 0) {
        state.counters["qpdf_s"] = qpdf / n;
        state.counters["Verhaeltnis"] = eigen / qpdf;
    }
}

}  // namespace

// Manual time keeps the qpdf run inside the loop out of the reported figure.
BENCHMARK(HandbuchVerschluesseln)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    const bench::Vorlage& v = bench::handbuchVorlage();
    std::printf("Datei: %s (%lld Bytes)\n", v.pfad.isEmpty() ? "erzeugt" : qPrintable(v.pfad), qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
