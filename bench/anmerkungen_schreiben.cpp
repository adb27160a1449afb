// Writing the own annotations into a real document of a few hundred pages
// at save: the annotation pass on the engine thread between loading and
// saving, beside the two references that every save pays anyway: the
// engine loading and saving the same file untouched, and qpdf copying it.
// Each row prints the ratio of the write to the engine reference.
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

using bench::Vorlage;
const Vorlage& vorlage() { return bench::handbuchVorlage(); }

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

// Load, optionally write, save, close: the engine's part of a save.
double engineLauf(const QByteArray& pdf, const QMap<int, QList<AnmerkungPtr>>* karte) {
    if (!karte)
        return bench::engineSpeicherLauf(pdf, nullptr);
    return bench::engineSpeicherLauf(pdf, [karte](qint64 h) {
        as::anmerkungenInDokument(h, *karte).waitForFinished();
    });
}

}  // namespace

// The annotation pass with its load and save, against the same load and
// save without it ("Referenz_s") and qpdf copying the file ("qpdf_s").
static void AnmerkungenSchreiben(benchmark::State& state) {
    const Vorlage& v = vorlage();
    const int jeSeite = int(state.range(0));
    const QMap<int, QList<AnmerkungPtr>> karte = anmerkungen(v.seiten, jeSeite);
    double referenz = 0, schreiben = 0;
    for (auto _ : state) {
        referenz += engineLauf(v.pdf, nullptr);
        const double s = engineLauf(v.pdf, &karte);
        schreiben += s;
        state.SetIterationTime(s);
    }
    const double n = double(state.iterations());
    state.counters["Seiten"] = v.seiten;
    state.counters["Anmerkungen"] = double(v.seiten) * jeSeite;
    state.counters["Referenz_s"] = referenz / n;
    state.counters["Verhaeltnis"] = schreiben / referenz;

    if (const double qpdf = test::qpdfKopierZeit(v.pdf, v.pfad); qpdf > 0)
        state.counters["qpdf_s"] = qpdf;
}
BENCHMARK(AnmerkungenSchreiben)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    const Vorlage& v = vorlage();
    std::printf("Datei: %s (%d Seiten, %lld Bytes)\n", v.pfad.isEmpty() ? "erzeugt" : qPrintable(v.pfad), v.seiten,
                qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
