// Search and replace over the page text of a real manual, as the user
// waits for it: the lines of every page read, the changes built (whole
// words, case-insensitive) and the text-change pass writing them into the
// pages, all on the engine thread. Beside it, raw PDFium through our
// bindings does the comparable edit: every text object read, its text
// replaced where it holds the word, every page's content regenerated. The
// ratio of the two mean times is printed at the end.
//
// Afterwards the replacement is saved through the document model to
// VELMOR_BENCH_AUSGABE (default /tmp/velmor_text_ersetzen.pdf), so that
// pdftotext and qpdf --check can look at a real result.
//
// The file: VELMOR_BENCH_PDF, else the TeX Live guide.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "data/seitentext/text_pdfium.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

// Both are used by our run and by the saved result; the raw PDFium run takes only k_ersatz and has
// the search word written into its own pattern, so a new k_suche needs the same change there or
// the two runs do different work.
const QString k_suche = QStringLiteral("the");
const QString k_ersatz = QStringLiteral("THE");

QString handbuch() {
    const QString gesetzt = qEnvironmentVariable("VELMOR_BENCH_PDF");
    return gesetzt.isEmpty() ? QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf") : gesetzt;
}

// Read once on the first call and kept for the life of the process, so disk time falls outside the
// clocks. A file that cannot be opened gives an empty array, which the callers test before they
// use it.
const QByteArray& handbuchBytes() {
    static const QByteArray daten = [] {
        QFile f(handbuch());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    return daten;
}

using Aenderungen = QMap<int, QList<TextAenderungPtr>>;

// The changes of every page, read on the engine thread.
std::pair<Aenderungen, int> aenderungenLesen(qint64 handle, int seiten) {
    // The calling thread blocks in result() until the engine thread has gone through the pages.
    // The pair holds the changes by page index, counted from 0, and the sum of the hits.
    return EngineArbeiter::instanz()
        .mitDokument(handle,
                     [seiten](FPDF_DOCUMENT d) {
                         std::pair<Aenderungen, int> e{{}, 0};
                         for (int i = 0; i < seiten; ++i) {
                             const auto r = text_aenderung::ersetzenAenderungen(
                                 anmerkungen_schreiben::_zeilenImHintergrund(d, i), k_suche, k_ersatz, true, false);
                             // Pages without a hit get no key, so the size of the map is the
                             // number of pages that change.
                             if (!r.aenderungen.isEmpty()) {
                                 e.first.insert(i, r.aenderungen);
                                 e.second += r.treffer;
                             }
                         }
                         return e;
                     })
        .result();
}

// Mean milliseconds per iteration, set by the two benchmarks and read in main. 0 means that a
// benchmark did not run or was skipped.
double g_eigeneMs = 0;
double g_referenzMs = 0;

}  // namespace

static void SuchenUndErsetzen(benchmark::State& state) {
    if (handbuchBytes().isEmpty()) {
        state.SkipWithError("kein Handbuch gefunden (VELMOR_BENCH_PDF)");
        return;
    }
    double summeMs = 0;
    int treffer = 0, geschrieben = 0, seiten = 0;
    for (auto _ : state) {
        // Opened anew in each iteration, because the pass changes the open document and a second
        // round would otherwise start from replaced text. Opening and closing lie outside uhr.
        const EngineDokumentInfo info = EngineArbeiter::instanz().dokumentOeffnen(handbuchBytes()).result();
        QElapsedTimer uhr;
        uhr.start();
        const auto [aenderungen, anzahl] = aenderungenLesen(info.handle, info.seitenzahl);
        const QList<TextErgebnis> e =
            anmerkungen_schreiben::textAenderungenInDokument(info.handle, aenderungen, true).result();
        summeMs += double(uhr.nsecsElapsed()) / 1e6;
        treffer = anzahl;
        // Counts results that report their text as found, whereas anzahl sums hits, so the two
        // counters measure different things and need not agree.
        geschrieben = int(std::count_if(e.cbegin(), e.cend(), [](const TextErgebnis& t) { return t.gefunden(); }));
        seiten = info.seitenzahl;
        EngineArbeiter::instanz().dokumentSchliessen(info.handle).waitForFinished();
    }
    g_eigeneMs = summeMs / double(state.iterations());
    state.counters["Seiten"] = seiten;
    state.counters["Treffer"] = treffer;
    state.counters["Zeilen_geschrieben"] = geschrieben;
}
// Wall time, since the work happens on the engine thread and the CPU time of this thread would
// miss it. The time in the benchmark's row also spans opening and closing the document; the ratio
// printed by main rests on uhr alone.
BENCHMARK(SuchenUndErsetzen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void RohesPdfiumReferenz(benchmark::State& state) {
    if (handbuchBytes().isEmpty()) {
        state.SkipWithError("kein Handbuch gefunden (VELMOR_BENCH_PDF)");
        return;
    }
    double summeMs = 0;
    int ersetzt = 0;
    for (auto _ : state) {
        const EngineDokumentInfo info = EngineArbeiter::instanz().dokumentOeffnen(handbuchBytes()).result();
        QElapsedTimer uhr;
        uhr.start();
        ersetzt = EngineArbeiter::instanz()
                      .mitDokument(info.handle,
                                   [seiten = info.seitenzahl](FPDF_DOCUMENT d) {
                                       const PdfiumBindungen& p = pdfium::_pdfiumLaden();
                                       // A match may not touch a letter or digit on either side:
                                       // in "The theory, the end" the first and third words match,
                                       // while "theory" fails because an "o" follows. This mirrors
                                       // the whole-word, case-insensitive search of our run.
                                       const QRegularExpression wort(
                                           QStringLiteral("(?<![\\p{L}\\p{N}])the(?![\\p{L}\\p{N}])"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::UseUnicodePropertiesOption);
                                       int n = 0;
                                       EngineArena arena;
                                       for (int i = 0; i < seiten; ++i) {
                                           // The order of these two lines matters: locals are
                                           // destroyed in reverse, so the text page goes before
                                           // the page it was made from.
                                           EngineSeite seite(d, i);
                                           EngineTextSeite text(seite.get());
                                           bool geaendert = false;
                                           for (int k = 0; k < p.FPDFPage_CountObjects(seite.get()); ++k) {
                                               FPDF_PAGEOBJECT o = p.FPDFPage_GetObject(seite.get(), k);
                                               // The object list holds only the top level of the
                                               // page. Text inside a form object is not reached, as
                                               // the form itself has another type.
                                               if (p.FPDFPageObj_GetType(o) != FPDF_PAGEOBJ_TEXT)
                                                   continue;
                                               QString t = anmerkungen_schreiben::_objektText(o, text.get());
                                               // Objects are tested one at a time, so a word split
                                               // over two of them is not found. An object holding
                                               // the word three times adds one to n, which makes
                                               // the counter one of objects, not hits.
                                               if (!t.contains(wort))
                                                   continue;
                                               t.replace(wort, k_ersatz);
                                               p.FPDFText_SetText(o, engine_objekte::breitText(t, arena));
                                               geaendert = true;
                                               ++n;
                                           }
                                           // FPDFText_SetText changes only the loaded object;
                                           // generating the content writes it back into the page's
                                           // stream, and must happen before seite is closed or the
                                           // edit is lost. Pages without a change skip this cost.
                                           if (geaendert)
                                               p.FPDFPage_GenerateContent(seite.get());
                                       }
                                       return n;
                                   })
                      .result();
        summeMs += double(uhr.nsecsElapsed()) / 1e6;
        EngineArbeiter::instanz().dokumentSchliessen(info.handle).waitForFinished();
    }
    g_referenzMs = summeMs / double(state.iterations());
    state.counters["Objekte_ersetzt"] = ersetzt;
}
BENCHMARK(RohesPdfiumReferenz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The result of a future whose continuations run on this thread's event loop.
template <typename T>
T abwarten(QFuture<T> f) {
    // Blocking in result() here would hang, because the continuations need this thread to handle
    // events. The loop therefore keeps handling them, for up to about 10 ms at a time, until the
    // future is finished.
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A QFuture<void> has no result to return, so this branch is dropped at compile time for such
    // futures.
    if constexpr (!std::is_void_v<T>)
        return f.result();
}

// The replacement saved through the document model, as the editor saves it.
static void ErgebnisSpeichern() {
    if (handbuchBytes().isEmpty())
        return;
    const QString ziel = qEnvironmentVariable("VELMOR_BENCH_AUSGABE", QStringLiteral("/tmp/velmor_text_ersetzen.pdf"));
    auto modell = abwarten(dokument_laden::oeffnen(handbuchBytes(), QStringLiteral("handbuch.pdf"), {}));
    // A second, short-lived engine document serves only to read the changes. They fit the model
    // because both come from the same bytes and so share their page indexes.
    const EngineDokumentInfo info = EngineArbeiter::instanz().dokumentOeffnen(handbuchBytes()).result();
    const auto [aenderungen, anzahl] = aenderungenLesen(info.handle, info.seitenzahl);
    EngineArbeiter::instanz().dokumentSchliessen(info.handle).waitForFinished();
    anmerkungs_bearbeitung::textAenderungenSetzen(*modell, aenderungen);
    const SpeicherErgebnis ergebnis = abwarten(dokument_speichern::speichern(*modell));
    QFile datei(ziel);
    if (datei.open(QIODevice::WriteOnly))
        datei.write(ergebnis.pdf);
    std::printf("%d Treffer auf %d Seiten ersetzt, gespeichert: %s\n", anzahl, int(aenderungen.size()),
                qPrintable(ziel));
    abwarten(modell->dispose());
}

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Datei: %s\n", qPrintable(handbuch()));
    benchmark::RunSpecifiedBenchmarks();
    // Both means must be set, which also keeps the division from meeting 0. A benchmark filter
    // that picks one of the two leaves the line out.
    if (g_eigeneMs > 0 && g_referenzMs > 0)
        std::printf("Suchen und Ersetzen %.1f ms, rohes PDFium %.1f ms, Verhältnis %.2f\n", g_eigeneMs, g_referenzMs,
                    g_eigeneMs / g_referenzMs);
    // Runs after the benchmarks, so saving does not enter the measured times, and it does not
    // depend on which of them ran.
    ErgebnisSpeichern();
    return 0;
}
