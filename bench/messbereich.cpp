// The viewport pass of every save with measuring areas, and their reading at
// open, on a long document: both walk the page tree, and the writer reads
// the page boxes as the reader will see them.
#include "data/anmerkungen/messbereich.h"
#include "data/pdf/pdf_objekte.h"
#include "gemeinsam/testhilfe.h"

#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

// n pages with text, and calibrated areas on every tenth page.
std::pair<QByteArray, QMap<int, QList<Messbereich>>> plan(int seiten) {
    QStringList texte;
    QMap<int, QList<Messbereich>> bereiche;
    for (int i = 0; i < seiten; ++i) {
        texte << QStringLiteral("Plan %1").arg(i);
        if (i % 10 == 0)
            bereiche.insert(i, {{.massstab = 100}, {.massstab = 50, .box = PdfRechteck{100, 100, 300, 400}, .name = "EG"}});
    }
    return {test::pdfMitSeiten(texte), bereiche};
}

}  // namespace

static void ViewportsSchreiben(benchmark::State& state) {
    const auto [pdf, bereiche] = plan(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(messbereich::messbereicheSchreiben(pdf, bereiche));
    state.SetLabel(QStringLiteral("%1 Seiten").arg(state.range(0)).toStdString());
}
BENCHMARK(ViewportsSchreiben)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

static void ViewportsLesen(benchmark::State& state) {
    const auto [pdf, bereiche] = plan(int(state.range(0)));
    const QByteArray mitViewports = messbereich::messbereicheSchreiben(pdf, bereiche);
    for (auto _ : state)
        benchmark::DoNotOptimize(messbereich::messbereicheAus(PdfObjekte::text(mitViewports)));
    state.SetLabel(QStringLiteral("%1 Seiten").arg(state.range(0)).toStdString());
}
BENCHMARK(ViewportsLesen)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
