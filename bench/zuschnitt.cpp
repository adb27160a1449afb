// Splitting and cropping every page of a real TeX manual, with the result
// saved: what the user waits for after "Seiten aufteilen" or a crop. Beside
// each, raw PDFium through our bindings doing the same work on the engine
// thread (load, the pages imported as tiles or given a crop box, save),
// with the ratio of our time to it.
//
// The file: VELMOR_BENCH_PDF, else the first TeX manual found.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "datei_vorlage.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <tuple>

using namespace velmor;

namespace {

using Vorlage = bench::DateiVorlage;

// The initializer of the local static runs on the first call only, so main and both benchmarks
// share one loaded file. The environment variable stands first in the list, ahead of the installed
// manuals. Callers must test pdf for emptiness before using it.
const Vorlage& vorlage() {
    static const Vorlage v = bench::dateiVorlage({qEnvironmentVariable("VELMOR_BENCH_PDF"),
                                                  QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf"),
                                                  QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"),
                                                  QStringLiteral("/usr/share/doc/texlive-doc/latex/microtype-de/microtype-DE.pdf")});
    return v;
}

// The reference: every page of the file as `spalten` tiles side by side
// (one tile: the page cropped by `rand` points on each side), saved.
double pdfiumReferenz(const QByteArray& pdf, int spalten, double rand, qint64* groesse) {
    // The clock runs on the calling thread, so the time includes queueing the job and waiting for
    // its result as well as the work itself.
    QElapsedTimer uhr;
    uhr.start();
    const qint64 bytes = EngineArbeiter::instanz()
                             .ausfuehren([pdf, spalten, rand] {
                                 const PdfiumBindungen& pd = anmerkungen_schreiben::_pdfiumLaden();
                                 EngineDokument quelle = anmerkungen_schreiben::_dokumentLaden(pdf);
                                 const int n = pd.FPDF_GetPageCount(quelle.get());
                                 EngineDokument ziel(pd.FPDF_CreateNewDocument());
                                 // Each page index is repeated once per tile: three pages with two
                                 // columns give 0,0,1,1,2,2. Every tile thus becomes a page of its
                                 // own in the new document, with its own crop box to set.
                                 std::vector<int> indizes;
                                 for (int i = 0; i < n; ++i)
                                     for (int k = 0; k < spalten; ++k)
                                         indizes.push_back(i);
                                 pd.FPDF_ImportPagesByIndex(ziel.get(), quelle.get(), indizes.data(),
                                                            static_cast<unsigned long>(indizes.size()), 0);
                                 for (int j = 0; j < int(indizes.size()); ++j) {
                                     EngineSeite seite(ziel.get(), j);
                                     // The order is left, bottom, right, top. A page without a
                                     // crop box falls back to its media box.
                                     float l = 0, u = 0, r = 0, o = 0;
                                     if (!pd.FPDFPage_GetCropBox(seite.get(), &l, &u, &r, &o))
                                         pd.FPDFPage_GetMediaBox(seite.get(), &l, &u, &r, &o);
                                     // The page index modulo the column count picks the tile, and
                                     // l is added because a box need not start at zero. A box from
                                     // 0 to 612 with two columns gives 0 to 306 for even j and 306
                                     // to 612 for odd j. With one column and a margin of 36 it
                                     // becomes 36 to 576.
                                     const float breite = (r - l) / spalten;
                                     const float links = l + breite * (j % spalten);
                                     pd.FPDFPage_SetCropBox(seite.get(), float(links + rand), float(u + rand),
                                                            float(links + breite - rand), float(o - rand));
                                 }
                                 return qint64(anmerkungen_schreiben::_speichern(ziel.get()).size());
                             })
                             .result();
    if (groesse)
        *groesse = bytes;
    return uhr.nsecsElapsed() / 1e9;
}

// Call this after the timing loop, with sums over all iterations. With 6 s for ours and 4 s for
// PDFium over three iterations, pdfium_s is 1.33 and the ratio 1.5; above 1 means ours is slower.
void abschluss(benchmark::State& state, double unsere, double ihre, qint64 bytes, int seiten) {
    const double n = double(state.iterations());
    state.counters["Seiten"] = seiten;
    state.counters["MB"] = bytes / 1e6;
    state.counters["pdfium_s"] = ihre / n;
    state.counters["Verhaeltnis"] = unsere / ihre;
}

// Page indices count from zero, so n pages give 0 to n - 1.
QSet<int> alleSeiten(int n) {
    QSet<int> s;
    for (int i = 0; i < n; ++i)
        s.insert(i);
    return s;
}

}  // namespace

// Every page split into left and right halves, then saved.
static void AlleSeitenAufteilen(benchmark::State& state) {
    const Vorlage& v = vorlage();
    if (v.pdf.isEmpty()) {
        state.SkipWithError("no TeX manual found");
        return;
    }
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuch.pdf")));
    // Taken before the first split; the undo in each round makes it valid again for the next.
    const int n = modell->seitenzahl();
    double unsere = 0, ihre = 0;
    qint64 groesse = 0;
    int seiten = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        test::warteAuf(
            geometrie_bearbeitung::seitenAufteilen(*modell, alleSeiten(n), 2, 1, std::nullopt, std::nullopt, false));
        groesse = test::warteAuf(dokument_speichern::speichern(*modell, true, false)).pdf.size();
        // Read before the undo and the reference run, so neither counts towards our time.
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        // Must be read before the undo, while the model still holds the halves.
        seiten = modell->seitenzahl();
        // Without the undo the next round would split the halves again: 100 pages would become
        // 200, then 400.
        modell->rueckgaengig();
        ihre += pdfiumReferenz(v.pdf, 2, 0, nullptr);
    }
    abschluss(state, unsere, ihre, groesse, seiten);
    test::warteAuf(modell->dispose());
}
// Manual time makes the report use the value given to SetIterationTime, not the whole loop body
// with its PDFium run.
BENCHMARK(AlleSeitenAufteilen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Every page cropped by half an inch on each side, then saved.
static void AlleSeitenZuschneiden(benchmark::State& state) {
    const Vorlage& v = vorlage();
    if (v.pdf.isEmpty()) {
        state.SkipWithError("no TeX manual found");
        return;
    }
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuch.pdf")));
    const int n = modell->seitenzahl();
    double unsere = 0, ihre = 0;
    qint64 groesse = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        // PDF units are 1/72 inch, so 36 is half an inch. The reference below gets the same margin
        // with a single column.
        test::warteAuf(
            geometrie_bearbeitung::zuschneiden(*modell, alleSeiten(n), std::nullopt, SeitenRand{36, 36, 36, 36}));
        groesse = test::warteAuf(dokument_speichern::speichern(*modell, true, false)).pdf.size();
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        // Puts the uncropped pages back, so that each round crops the same input.
        modell->rueckgaengig();
        ihre += pdfiumReferenz(v.pdf, 1, 36, nullptr);
    }
    abschluss(state, unsere, ihre, groesse, n);
    test::warteAuf(modell->dispose());
}
BENCHMARK(AlleSeitenZuschneiden)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    // Takes the benchmark library's own flags out of argv before anything runs.
    benchmark::Initialize(&argc, argv);
    // Loading the file here keeps the reading out of the benchmarks. If none was found, the line
    // below prints 0 bytes and both benchmarks skip themselves.
    const Vorlage& v = vorlage();
    std::printf("Datei: %s (%lld Bytes)\n", qPrintable(v.pfad), qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
