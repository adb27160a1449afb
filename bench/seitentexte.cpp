// A table of contents of 50 lines written into the front page of a real
// manual at save: the page-text pass on the engine thread between loading
// and saving, beside the engine loading and saving the same file untouched
// ("Referenz_s") and qpdf copying it ("qpdf_s"). The ratios to both are
// printed.
//
// The file: a TeX manual of several hundred pages when one is installed
// (VELMOR_BENCH_PDF names another), else 300 generated pages.
#include "data/seitentext/seitentexte_pdfium.h"
#include "handbuch_vorlage.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// Title and page number of each line, a rule under the heading and a
// shaded heading band, as the contents page sets them.
QMap<int, QList<SeitenTextPtr>> verzeichnis(int zeilen) {
    QList<SeitenTextPtr> texte;
    texte << std::make_shared<const SeitenText>(SeitenText{.linien = {{{56, 770}, {539, 770}}},
                                                           .flaechen = {{{56, 772, 539, 800}, 0xFFEEEEEE}},
                                                           .position = {56, 796},
                                                           .text = QStringLiteral("Inhalt"),
                                                           .groesse = 18,
                                                           .schrift = QStringLiteral("Helvetica-Bold")});
    for (int i = 0; i < zeilen; ++i) {
        const double y = 760 - 14.0 * i;
        texte << std::make_shared<const SeitenText>(
            SeitenText{.position = {56, y}, .text = QStringLiteral("Kapitel %1 – Übersicht").arg(i + 1), .groesse = 11});
        texte << std::make_shared<const SeitenText>(
            SeitenText{.position = {520, y}, .text = QString::number(i + 3), .groesse = 11});
    }
    return {{0, texte}};
}

}  // namespace

static void VerzeichnisSchreiben(benchmark::State& state) {
    const QMap<int, QList<SeitenTextPtr>> texte = verzeichnis(int(state.range(0)));
    bench::speicherVergleich(state, bench::handbuchVorlage(),
                             [&texte](qint64 h) { as::seitenTexteInDokument(h, texte).waitForFinished(); });
}
BENCHMARK(VerzeichnisSchreiben)->Arg(50)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    return bench::handbuchBenchmarks(argc, argv);
}
