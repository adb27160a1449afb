// The read at open (the own object reader with every reader it hands the
// objects to) on real manuals, with `qpdf --check` over the same file timed
// beside it; and the same read on crafted files of growing size, whose time
// must grow in step with the file.
#include "data/dokument/rohdaten_lesen.h"
#include "data/pdf/pdf_aufbau.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "grosses_dokument.h"
#include "plattform/engine_objekte.h"
#include "plattform/grosse_puffer.h"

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

// What an open needs of every page of the 1,036-page file (size, turn,
// boxes, whether it has annotations), read by the own page-tree reader from
// the mapped file; beside it, in the same run, the engine's open of the
// file (a mapping of its own) and its size query over all pages, the way
// the engine itself would measure them. One read per process: the user's
// open meets fresh memory and a file not yet mapped, and so do both here.
void SeitenbaumGross(benchmark::State& state) {
    // VELMOR_BENCH_PDF names another file.
    const QString pfad =
        qEnvironmentVariableIsSet("VELMOR_BENCH_PDF") ? qEnvironmentVariable("VELMOR_BENCH_PDF") : bench::grossesDokument();
    QFile datei(pfad);
    if (pfad.isEmpty() || !datei.open(QIODevice::ReadOnly)) {
        state.SkipWithError("qpdf oder Handbücher fehlen");
        return;
    }
    const std::optional<QByteArray> daten = grosse_puffer::abbilden(datei);
    if (!daten) {
        state.SkipWithError("Datei nicht lesbar");
        return;
    }
    test::imEngine([] { pdfium::_pdfiumLaden(); });  // the engine set up before, as at an open
    double eigen = 0, roh = 0;
    qsizetype seiten = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const DateiAufbau aufbau = pdf_aufbau::lesen(*daten);
        eigen += uhr.nsecsElapsed() / 1e6;
        seiten = aufbau.seiten.size();
        QFile zweite(pfad);
        const uchar* abbild = zweite.open(QIODevice::ReadOnly) ? zweite.map(0, zweite.size()) : nullptr;
        if (!abbild) {
            state.SkipWithError("Datei nicht abbildbar");
            return;
        }
        roh += test::imEngine([&] {
            QElapsedTimer u;
            u.start();
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            FPDF_DOCUMENT d = pd.FPDF_LoadMemDocument64(abbild, size_t(zweite.size()), nullptr);
            const int n = d ? pd.FPDF_GetPageCount(d) : 0;
            for (int i = 0; i < n; ++i) {
                FS_SIZEF g{};
                pd.FPDF_GetPageSizeByIndexF(d, i, &g);
            }
            if (d)
                pd.FPDF_CloseDocument(d);
            return u.nsecsElapsed() / 1e6;
        });
    }
    const double n = double(state.iterations());
    state.SetLabel(std::to_string(seiten) + " Seiten");
    state.counters["eigen_ms"] = eigen / n;
    state.counters["roh_oeffnen_und_messen_ms"] = roh / n;
    state.counters["Verhaeltnis"] = eigen / roh;
}
BENCHMARK(SeitenbaumGross)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
