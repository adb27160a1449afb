// Writing the own annotations into a real document of a few hundred pages
// at save: the annotation pass on the engine thread between loading and
// saving, beside the two references that every save pays anyway: the
// engine loading and saving the same file untouched, and qpdf copying it.
// Each row prints the ratio of the write to each reference.
//
// The file: a TeX manual of several hundred pages when one is installed
// (VELMOR_BENCH_PDF names another), else 300 generated pages.
#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "handbuch_vorlage.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <tuple>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// `jeSeite` annotations of mixed kinds on every page, as a user leaves
// them when reviewing: boxes, freehand, markup, notes with a reply, text,
// stamps, measurements.
QMap<int, QList<AnmerkungPtr>> anmerkungen(int seiten, int jeSeite) {
    static const AnmerkungsArt arten[] = {AnmerkungsArt::rechteck, AnmerkungsArt::freihand, AnmerkungsArt::hervorheben,
                                          AnmerkungsArt::notiz,    AnmerkungsArt::text,     AnmerkungsArt::stempel,
                                          AnmerkungsArt::messung,  AnmerkungsArt::pfeil,    AnmerkungsArt::wolke,
                                          AnmerkungsArt::zaehlen};
    QMap<int, QList<AnmerkungPtr>> karte;
    for (int s = 0; s < seiten; ++s) {
        QList<AnmerkungPtr>& liste = karte[s];
        for (int i = 0; i < jeSeite; ++i) {
            const AnmerkungsArt art = arten[i % std::size(arten)];
            const double x = 40 + 50 * (i % 8), y = 700 - 60 * (i % 10);
            QList<PdfPunkt> punkte;
            for (int k = 0; k < (art == AnmerkungsArt::freihand ? 40 : 3); ++k)
                punkte << PdfPunkt{x + k * 1.5, y - (k % 5) * 4.0};
            QList<Antwort> antworten;
            if (art == AnmerkungsArt::notiz)
                antworten << Antwort{"Bert", "Gesehen", QDateTime::currentDateTimeUtc()};
            liste << Anmerkung::neu({.art = art,
                                     .autor = "Prüferin",
                                     .antworten = antworten,
                                     .punkte = punkte,
                                     .farbe = 0xFFD32F2F,
                                     .breite = 1.5,
                                     .text = art == AnmerkungsArt::stempel ? "GEPRÜFT\nSeite " + QString::number(s + 1)
                                                                           : "Anmerkung " + QString::number(i)});
        }
    }
    return karte;
}

}  // namespace

static void AnmerkungenSchreiben(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    const int jeSeite = int(state.range(0));
    const QMap<int, QList<AnmerkungPtr>> karte = anmerkungen(v.seiten, jeSeite);
    bench::speicherVergleich(state, v,
                             [&karte](qint64 h) { as::anmerkungenInDokument(h, karte).waitForFinished(); });
    state.counters["Anmerkungen"] = double(v.seiten) * jeSeite;
}
BENCHMARK(AnmerkungenSchreiben)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
