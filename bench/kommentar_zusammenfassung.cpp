// The comment summary of a manual with a comment on every page, beside
// `pdftoppm -jpeg -scale-to 1022` rendering the same pages, in the same run;
// the row prints the ratio to pdftoppm.
//
// The file: the engine benchmarks' manual (handbuch_vorlage.h).
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "handbuch_vorlage.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/kommentare/kommentar_zusammenfassung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

// Wall-clock seconds of one run, including process start and writing the JPEGs, which vanish with
// the temporary folder on return.
double pdftoppm(const QString& pfad) {
    QTemporaryDir ordner;
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-jpeg"), QStringLiteral("-scale-to"), QStringLiteral("1022"),
                                         pfad, ordner.filePath(QStringLiteral("s"))});
    // The limit is 30 minutes in milliseconds; the default of 30 seconds could cut a large manual
    // short.
    p.waitForFinished(1800000);
    return uhr.nsecsElapsed() / 1e9;
}

}  // namespace

// Opening the manual, adding one note per page and saving happen once, ahead of the loop; only the
// building of the summary is timed.
static void ZusammenfassungJedeSeite(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("luatex.pdf")));
    // Keys count pages from 0 and the note texts from 1, so key 0 holds "Seite 1 prüfen".
    QMap<int, QList<AnmerkungPtr>> notizen;
    for (int i = 0; i < modell->seitenzahl(); ++i)
        notizen[i] = {Anmerkung::neu({.art = AnmerkungsArt::notiz,
                                      .autor = QStringLiteral("Prüfer"),
                                      .punkte = {{60, 700}},
                                      .farbe = 0xFFD32F2F,
                                      .breite = 1,
                                      .text = QStringLiteral("Seite %1 prüfen").arg(i + 1)})};
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(*modell, notizen);
    // The summary reads these saved bytes, which carry the notes, together with the entries of the
    // still open model.
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*modell, true, false)).pdf;
    double eigen = 0, referenz = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const QByteArray bericht = test::warteAuf(kommentar_zusammenfassung::kommentarZusammenfassung(
            gespeichert, modell->eintraege(), QStringLiteral("luatex.pdf")));
        // Taken before pdftoppm starts, so the reference run stays out of the reported time.
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        eigen += s;
        benchmark::DoNotOptimize(bericht.size());
        // Generated pages have no path for pdftoppm to read; the reference then stays 0 and both
        // counters below are left out.
        if (!v.pfad.isEmpty())
            referenz += pdftoppm(v.pfad);
    }
    if (referenz > 0) {
        state.counters["pdftoppm_s"] = referenz / double(state.iterations());
        // Both sums cover the same iterations, so the count cancels out: 2 s and 2 s against 4 s
        // and 4 s give 4 / 8 = 0.5.
        state.counters["Verhaeltnis"] = eigen / referenz;
    }
    test::warteAuf(modell->dispose());
}
// Manual time makes the library use the value from SetIterationTime; otherwise the pdftoppm run
// inside the loop would count too. The fixed two iterations also bound how often pdftoppm runs.
BENCHMARK(ZusammenfassungJedeSeite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    // The first call loads and measures the file; the benchmark later gets the same static object.
    const bench::Vorlage& v = bench::handbuchVorlage();
    std::printf("Datei: %s (%lld Bytes)\n", qPrintable(v.pfad), qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
