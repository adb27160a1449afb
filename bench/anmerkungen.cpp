// Costs of the annotation layer that grow with the number of annotations on
// a page: finding the one under the pointer (every pointer move) and the
// stored JSON form (every save and every open).
#include "data/anmerkungen/anmerkung.h"
#include "l10n/sprache.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

// A page full of mixed annotations: lines, boxes, markup and measurements.
QList<AnmerkungPtr> seiteVoll(int anzahl) {
    QList<AnmerkungPtr> liste;
    for (int i = 0; i < anzahl; ++i) {
        const AnmerkungsArt art = AnmerkungsArt::alle()[i % AnmerkungsArt::anzahl];
        const double x = (i * 37) % 500, y = (i * 53) % 700;
        QList<PdfPunkt> punkte;
        for (int k = 0; k < 12; ++k)
            punkte << PdfPunkt{x + k * 3.5, y + (k % 3) * 7.25};
        liste << Anmerkung::neu({.art = art,
                                 .autor = "Bearbeiter",
                                 .punkte = punkte,
                                 .farbe = 0xFFD32F2F,
                                 .breite = 2,
                                 .text = "Anmerkung " + QString::number(i)});
    }
    return liste;
}

}  // namespace

static void TrefferUnterDemZeiger(benchmark::State& state) {
    const QList<AnmerkungPtr> seite = seiteVoll(int(state.range(0)));
    // A point that hits nothing, so every annotation is asked.
    const PdfPunkt zeiger{590, 830};
    for (auto _ : state) {
        AnmerkungPtr gefunden;
        for (qsizetype i = seite.size() - 1; i >= 0 && !gefunden; --i)
            if (seite[i]->getroffen(zeiger))
                gefunden = seite[i];
        benchmark::DoNotOptimize(gefunden);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TrefferUnterDemZeiger)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);

static void JsonSchreibenUndLesen(benchmark::State& state) {
    const QList<AnmerkungPtr> seite = seiteVoll(int(state.range(0)));
    for (auto _ : state) {
        for (const AnmerkungPtr& a : seite)
            benchmark::DoNotOptimize(Anmerkung::ausJsonText(a->jsonText()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(JsonSchreibenUndLesen)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
