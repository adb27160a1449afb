// The engine thread: what one job costs on its way there and back, and
// opening and saving a large document on it.
#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

QByteArray grossesPdf() {
    static const QByteArray pdf = [] {
        QStringList texte;
        for (int i = 0; i < 1000; ++i)
            texte << QStringLiteral("Seite %1").arg(i + 1);
        return test::pdfMitSeiten(texte);
    }();
    return pdf;
}

}  // namespace

// One empty job: queue, wake the engine thread, run, fulfil the future, wait.
static void LeererJobHinUndZurueck(benchmark::State& state) {
    EngineArbeiter& engine = EngineArbeiter::instanz();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.ausfuehren([] { return 1; }).result());
}
BENCHMARK(LeererJobHinUndZurueck)->UseRealTime();

// Many empty jobs queued at once, waiting only for the last: the
// throughput of the queue itself. (The engine works on its own thread, so
// every benchmark here measures wall time.)
static void TausendLeereJobsAmStueck(benchmark::State& state) {
    EngineArbeiter& engine = EngineArbeiter::instanz();
    for (auto _ : state) {
        QFuture<int> letzter;
        for (int i = 0; i < 1000; ++i)
            letzter = engine.ausfuehren([i] { return i; });
        benchmark::DoNotOptimize(letzter.result());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(TausendLeereJobsAmStueck)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void TausendSeitenOeffnenUndSchliessen(benchmark::State& state) {
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const QByteArray pdf = grossesPdf();
    for (auto _ : state) {
        const EngineDokumentInfo info = engine.dokumentOeffnen(pdf).result();
        engine.dokumentSchliessen(info.handle).waitForFinished();
    }
    state.SetBytesProcessed(state.iterations() * pdf.size());
}
BENCHMARK(TausendSeitenOeffnenUndSchliessen)->Unit(benchmark::kMillisecond)->UseRealTime();

static void TausendSeitenLadenUndSpeichern(benchmark::State& state) {
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const QByteArray pdf = grossesPdf();
    qsizetype geschrieben = 0;
    for (auto _ : state) {
        geschrieben = engine
                          .ausfuehren([pdf] {
                              EngineDokument dokument = anmerkungen_schreiben::_dokumentLaden(pdf);
                              return anmerkungen_schreiben::_speichern(dokument.get()).size();
                          })
                          .result();
    }
    state.SetBytesProcessed(state.iterations() * (pdf.size() + geschrieben));
}
BENCHMARK(TausendSeitenLadenUndSpeichern)->Unit(benchmark::kMillisecond)->UseRealTime();

// A visible A4 page at screen size, as the viewer renders it.
static void SeiteRendern(benchmark::State& state) {
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const qint64 handle = engine.dokumentOeffnen(test::pdfMitSeiten({"Eine Seite mit Text"})).result().handle;
    const int breite = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QImage bild = engine
                          .mitDokument(handle,
                                       [breite](FPDF_DOCUMENT d) {
                                           EngineSeite seite(d, 0);
                                           return engine_objekte::seiteRendern(seite.get(), breite,
                                                                               breite * 842 / 595, 0xFFFFFFFF,
                                                                               FPDF_ANNOT);
                                       },
                                       EnginePrioritaet::Hoch)
                          .result();
        benchmark::DoNotOptimize(bild.constBits());
    }
    engine.dokumentSchliessen(handle).waitForFinished();
}
BENCHMARK(SeiteRendern)->Arg(200)->Arg(1240)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
