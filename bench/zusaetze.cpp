// Page numbers on every page of a real TeX manual, saved through the edit
// model (the additions pass inside the whole save pipeline), beside raw
// PDFium through our bindings on the engine thread: the same file opened,
// a text object put on every page, the content generated and the document
// saved. Printed with the ratio of our time to it.
//
// The file: VELMOR_BENCH_PDF, else the LuaTeX manual, else generated pages.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"
#include "plattform/engine_objekte.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

double pdfiumSeitenzahlen(const QByteArray& pdf) {
    QElapsedTimer uhr;
    uhr.start();
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const qint64 handle = engine.dokumentOeffnen(pdf).result().handle;
    engine
        .mitDokument(handle,
                     [](FPDF_DOCUMENT d) {
                         const PdfiumBindungen& pd = anmerkungen_schreiben::_pdfiumLaden();
                         EngineArena arena;
                         EngineSchrift schrift(pd.FPDFText_LoadStandardFont(d, "Helvetica"));
                         const int n = pd.FPDF_GetPageCount(d);
                         for (int i = 0; i < n; ++i) {
                             EngineSeite seite(d, i);
                             FPDF_PAGEOBJECT text = pd.FPDFPageObj_CreateTextObj(d, schrift.get(), 10);
                             pd.FPDFText_SetText(text, anmerkungen_schreiben::_breitText(
                                                           QStringLiteral("Seite %1 von %2").arg(i + 1).arg(n), arena));
                             pd.FPDFPageObj_Transform(text, 1, 0, 0, 1, 260, 28);
                             pd.FPDFPage_InsertObject(seite.get(), text);
                             pd.FPDFPage_GenerateContent(seite.get());
                         }
                         return anmerkungen_schreiben::_speichern(d).size();
                     })
        .waitForFinished();
    engine.dokumentSchliessen(handle).waitForFinished();
    return uhr.nsecsElapsed() / 1e9;
}

}  // namespace

static void SeitenzahlenSpeichern(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuch.pdf")));
    SeitenZusatz z;
    z.text = QStringLiteral("Seite {seite} von {seiten}");
    seiten_bearbeitung::zusatzSetzen(*modell, z);
    double unsere = 0, ihre = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        benchmark::DoNotOptimize(test::warteAuf(dokument_speichern::speichern(*modell)).pdf.size());
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        ihre += pdfiumSeitenzahlen(v.pdf);
    }
    state.counters["Seiten"] = v.seiten;
    state.counters["pdfium_s"] = ihre / double(state.iterations());
    state.counters["Verhaeltnis"] = unsere / ihre;
    test::warteAuf(modell->dispose());
}
BENCHMARK(SeitenzahlenSpeichern)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
