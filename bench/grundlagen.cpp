// Costs every screen pays: translating a text, and opening a document in
// the engine and reading one page's text.
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/pdfium_bindungen.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velmor;

static void TrMitPlatzhaltern(benchmark::State& state) {
    Sprache::setzeGewaehlt("fr");
    for (auto _ : state)
        benchmark::DoNotOptimize(sprache::tr("{0} Dateien in {1}", {42, "Ordner"}));
}
BENCHMARK(TrMitPlatzhaltern);

static void PdfOeffnenUndErsteSeiteLesen(benchmark::State& state) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    QStringList texte;
    for (int i = 0; i < state.range(0); ++i)
        texte << QStringLiteral("Seite %1").arg(i + 1);
    const QByteArray pdf = test::pdfMitSeiten(texte);
    for (auto _ : state) {
        FPDF_DOCUMENT doc = pd.FPDF_LoadMemDocument64(pdf.constData(), static_cast<size_t>(pdf.size()), nullptr);
        FPDF_PAGE seite = pd.FPDF_LoadPage(doc, 0);
        FPDF_TEXTPAGE text = pd.FPDFText_LoadPage(seite);
        benchmark::DoNotOptimize(pd.FPDFText_CountChars(text));
        pd.FPDFText_ClosePage(text);
        pd.FPDF_ClosePage(seite);
        pd.FPDF_CloseDocument(doc);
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
