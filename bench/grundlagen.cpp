// Costs every screen pays: translating a text, and opening a document in
// the engine and reading one page's text.
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velmor;

// The language is chosen once before the loop, so a run times only the lookup and the filling of
// {0} and {1}.
static void TrMitPlatzhaltern(benchmark::State& state) {
    Sprache::setzeGewaehlt("fr");
    for (auto _ : state)
        benchmark::DoNotOptimize(sprache::tr("{0} Dateien in {1}", {42, "Ordner"}));
}
BENCHMARK(TrMitPlatzhaltern);

// Only page 0 is read however many pages the document has, so the gap between the 10 and 1000 rows
// shows what the page count adds to opening. The time includes the hand-over to the engine thread
// and the wait for its result.
static void PdfOeffnenUndErsteSeiteLesen(benchmark::State& state) {
    QStringList texte;
    for (int i = 0; i < state.range(0); ++i)
        texte << QStringLiteral("Seite %1").arg(i + 1);
    // Built outside the loop, so generating the pages is not timed.
    const QByteArray pdf = test::pdfMitSeiten(texte);
    for (auto _ : state) {
        // Every engine call runs on the engine thread.
        const int zeichen = EngineArbeiter::instanz()
                                .ausfuehren([pdf] {
                                    // Locals are destroyed in reverse order: the text page goes
                                    // before its page and the page before its document. Only the
                                    // plain count leaves the engine thread.
                                    EngineDokument doc = EngineDokument::ausBytes(pdf);
                                    EngineSeite seite(doc.get(), 0);
                                    EngineTextSeite text(seite.get());
                                    return pdfium::_pdfiumLaden().FPDFText_CountChars(text.get());
                                })
                                .result();
        benchmark::DoNotOptimize(zeichen);
    }
    state.SetLabel(QStringLiteral("%1 Seiten").arg(state.range(0)).toStdString());
}
BENCHMARK(PdfOeffnenUndErsteSeiteLesen)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
