// The read at open (the own object reader with every reader it hands the
// objects to) on real manuals, with `qpdf --check` over the same file timed
// beside it; and the same read on crafted files of growing size, whose time
// must grow in step with the file.
#include "data/dokument/rohdaten_lesen.h"
#include "gemeinsam/pdf_bauen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

// Large manuals of the TeX distribution, where installed.
const QStringList& handbuecher() {
    static const QStringList pfade = [] {
        QStringList gefunden;
        for (const char* pfad : {"/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf",
                                 "/usr/share/doc/texlive-doc/luatex/base/luatex.pdf",
                                 "/usr/share/doc/texlive-doc/latex/tipa-de/tipaman-de.pdf",
                                 "/usr/share/doc/texlive-doc/latex/microtype-de/microtype-DE.pdf"})
            if (QFileInfo::exists(pfad))
                gefunden << pfad;
        return gefunden;
    }();
    return pfade;
}

// The best of three runs of `qpdf --check` in milliseconds; 0 without qpdf.
double qpdfMs(const QString& pfad) {
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        return 0;
    double bestes = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        QProcess p;
        p.start(qpdf, {QStringLiteral("--check"), pfad});
        p.waitForFinished(-1);
        bestes = std::min(bestes, uhr.nsecsElapsed() / 1e6);
    }
    return bestes;
}

void HandbuchLesen(benchmark::State& state) {
    if (state.range(0) >= handbuecher().size()) {
        state.SkipWithError("Handbuch nicht installiert");
        return;
    }
    const QString pfad = handbuecher()[state.range(0)];
    QFile datei(pfad);
    datei.open(QIODevice::ReadOnly);
    const QByteArray daten = datei.readAll();
    double summeMs = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        benchmark::DoNotOptimize(rohdaten_lesen::rohdatenLesen(daten));
        summeMs += uhr.nsecsElapsed() / 1e6;
    }
    const double referenz = qpdfMs(pfad);
    state.SetLabel(QFileInfo(pfad).fileName().toStdString() + ", " + std::to_string(daten.size() / 1024) + " KiB");
    state.SetBytesProcessed(state.iterations() * daten.size());
    state.counters["qpdf_check_ms"] = referenz;
    if (referenz > 0)
        state.counters["Verhaeltnis"] = summeMs / state.iterations() / referenz;
}
BENCHMARK(HandbuchLesen)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Pages whose objects nest inside each other's strings (one "endobj" for
// all): a crafted file that once made the read quadratic.
void VerschachtelteSeitenLesen(benchmark::State& state) {
    const QByteArray daten = test::verschachtelteSeiten(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rohdaten_lesen::rohdatenLesen(daten));
    state.SetBytesProcessed(state.iterations() * daten.size());
    state.SetLabel(std::to_string(daten.size() / 1024) + " KiB");
}
BENCHMARK(VerschachtelteSeitenLesen)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// Pages with a measuring viewport each, inheriting one shared /MediaBox of
// a 200 KB array.
void GeteilteMediaBoxLesen(benchmark::State& state) {
    const QByteArray daten = test::geteilteMediaBox(int(state.range(0)), 100'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(rohdaten_lesen::rohdatenLesen(daten));
    state.SetBytesProcessed(state.iterations() * daten.size());
    state.SetLabel(std::to_string(daten.size() / 1024) + " KiB");
}
BENCHMARK(GeteilteMediaBoxLesen)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
