// Reading a document's annotations at open: pages full of own annotations
// (their JSON forms, with replies) and comments of other programs with
// replies and pop-ups, all read, sorted and the own ones removed.
#include "data/engine/anmerkungen_schreiben.h"
#include "data/pdf/pdf_nachtrag.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

// Builds an indirect reference with generation 0: ref(3) gives "3 0 R".
QByteArray ref(qsizetype n) { return QByteArray::number(n) + " 0 R"; }

// `seiten` pages, each with 10 own rectangles and their own replies, and 10
// highlights of another program, each with a reply and a pop-up.
QByteArray vollesPdf(int seiten) {
    // Object numbers follow the list: index i holds object i + 1. The catalog is object 1. Object
    // 2, the page tree, stays empty until the loop has numbered every page for its /Kids.
    QList<QByteArray> objekte = {"<< /Type /Catalog /Pages 2 0 R >>", {}};
    QByteArray kinder;
    for (int s = 0; s < seiten; ++s) {
        // The page takes its number before its annotations exist. Each page adds 51 objects
        // (itself and 10 times 5 annotations), so the first page is object 3 and the second object
        // 54.
        const qsizetype seite = objekte.size() + 1;
        objekte << QByteArray();
        kinder += ref(seite) + " ";
        QByteArray annots;
        // The size after appending is the new object's number. A parent therefore has to be added
        // before the reply or pop-up that refers to it.
        auto neu = [&](const QByteArray& o) {
            objekte << o;
            annots += ref(objekte.size()) + " ";
            return objekte.size();
        };
        for (int i = 0; i < 10; ++i) {
            const AnmerkungPtr a = Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                                                   .autor = QStringLiteral("Bearbeiter"),
                                                   .punkte = {{10.0 + i, 20}, {60.0 + i, 70}},
                                                   .farbe = 0xFFD32F2F,
                                                   .breite = 2});
            const qsizetype eigene = neu("<< /Type /Annot /Subtype /Square /Rect [10 20 60 70] /VelmorDaten " +
                                         pdf_nachtrag::pdfText(QString::fromUtf8(a->jsonText())) + " >>");
            neu("<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /VelmorAntwort (1) /Contents (Ok) /IRT " +
                ref(eigene) + " >>");
            // The names h0 to h9 recur on every page, so /NM is unique only within a page.
            const qsizetype mark =
                neu("<< /Type /Annot /Subtype /Highlight /Rect [100 100 200 120] /NM (h" + QByteArray::number(i) +
                    ") /T (Anna) /Contents (Wichtig) /QuadPoints [100 120 200 120 100 100 200 100] >>");
            neu("<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /T (Bert) /Contents (Gesehen) /M "
                "(D:20240101120000Z) /IRT " +
                ref(mark) + " >>");
            // A pop-up hangs on its highlight by /Parent, whereas the replies use /IRT.
            neu("<< /Type /Annot /Subtype /Popup /Rect [200 200 300 300] /Parent " + ref(mark) + " >>");
        }
        // Fills the slot reserved above, now that the /Annots list is complete; the index is one
        // less than the object number.
        objekte[seite - 1] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [" + annots + "] >>";
    }
    objekte[1] = "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(seiten) + " >>";
    return test::pdfAusObjekten(objekte);
}

}  // namespace

static void AnmerkungenEinlesen(benchmark::State& state) {
    const QByteArray pdf = vollesPdf(int(state.range(0)));
    EngineArbeiter& engine = EngineArbeiter::instanz();
    // Page indices count from 0: Arg(20) gives 0 to 19.
    QList<int> seiten;
    for (int i = 0; i < state.range(0); ++i)
        seiten << i;
    for (auto _ : state) {
        // Every round reads a freshly opened document, so none sees what an earlier one did to it.
        // Opening stays off the clock.
        state.PauseTiming();
        const EngineDokumentInfo info = engine.dokumentOeffnen(pdf).result();
        state.ResumeTiming();
        // result() blocks until the read is done, so the measured time includes the hand-over to
        // the engine.
        const AnmerkungenRoh roh =
            engine
                .mitDokument(info.handle,
                             [seiten](FPDF_DOCUMENT d) { return anmerkungen_schreiben::_lesenImHintergrund(d, seiten); })
                .result();
        benchmark::DoNotOptimize(roh.velmor.size());
        state.PauseTiming();
        // Waiting here keeps the closing from running on into the next timed part.
        engine.dokumentSchliessen(info.handle).waitForFinished();
        state.ResumeTiming();
    }
    // 50 annotations per page: 10 rounds of 5. With 20 pages one iteration counts 1000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 50);
}
// The work runs on the engine's thread, so the CPU time of this one would miss it; hence wall
// time.
BENCHMARK(AnmerkungenEinlesen)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
