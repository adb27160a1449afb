// Batch signing ten copies of a TeX manual of several hundred pages with a
// handwritten signature on its first page (each file opened, the signature
// placed, the whole save pipeline), beside qpdf copying the ten files in the
// same run, with the ratio.
#include "data/dokument/stapel/sammel_unterschrift.h"
#include "gemeinsam/testhilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace velmor;

static void SammelUnterschrift(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    const int anzahl = static_cast<int>(state.range(0));
    QList<SammelDatei> dateien;
    for (int i = 0; i < anzahl; ++i)
        dateien.append({v.pdf, QStringLiteral("handbuch%1.pdf").arg(i)});
    const SammelVorlage vorlage{
        .anmerkungen = {Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                                        .punkte = {{400, 100}, {560, 100}, {560, 50}, {400, 50}},
                                        .striche = {{{0.1, 0.5}, {0.5, 0.2}, {0.9, 0.6}}},
                                        .farbe = 0xFF12304A,
                                        .breite = 1})},
        .breite = 595,
        .hoehe = 842,
        .seite = 0};
    double sammeln = 0, qpdf = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const QList<SammelErgebnis> e = test::warteAuf(sammel_unterschrift::sammelUnterschreiben(
            dateien, vorlage, false, {}, SammelSeite::ersteSeite, QStringLiteral("_unterschrieben")));
        const double s = uhr.nsecsElapsed() / 1e9;
        for (const SammelErgebnis& r : e)
            if (!r.daten)
                state.SkipWithError("Eine Datei wurde nicht unterschrieben");
        state.SetIterationTime(s);
        sammeln += s;
        qpdf += test::qpdfKopierZeit(v.pdf, v.pfad) * anzahl;
    }
    state.counters["Seiten"] = v.seiten;
    state.counters["s_je_Datei"] = sammeln / state.iterations() / anzahl;
    if (qpdf > 0)
        state.counters["Verhaeltnis"] = sammeln / qpdf;
}
BENCHMARK(SammelUnterschrift)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
