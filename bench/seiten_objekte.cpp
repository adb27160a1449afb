// Page objects of a real TeX manual: listing the objects of a page (what a
// tap of "Objekte bearbeiten …" waits for) and deleting one path through
// the edit model (the page rewritten and loaded back as one undo step).
// Beside each, raw PDFium through our bindings on the engine thread: the
// page loaded and its objects' bounds read; the page imported alone into a
// new document, the object removed, the content generated and the document
// saved. Printed with the ratio of our time to it.
//
// The file: VELMOR_BENCH_PDF, else the LuaTeX manual, else generated pages.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"
#include "plattform/engine_objekte.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

constexpr int seite = 9;

// The reference works on the document held open, as the edit model does.
double pdfiumLesen(qint64 handle) {
    QElapsedTimer uhr;
    uhr.start();
    EngineArbeiter::instanz()
        .mitDokument(handle, [](FPDF_DOCUMENT d) {
            const PdfiumBindungen& pd = anmerkungen_schreiben::_pdfiumLaden();
            EngineSeite s(d, seite);
            float l, u, r, o;
            int n = 0;
            for (int i = 0; i < pd.FPDFPage_CountObjects(s.get()); ++i)
                n += pd.FPDFPageObj_GetBounds(pd.FPDFPage_GetObject(s.get(), i), &l, &u, &r, &o);
            return n;
        })
        .waitForFinished();
    return uhr.nsecsElapsed() / 1e9;
}

double pdfiumLoeschen(qint64 handle, int index) {
    QElapsedTimer uhr;
    uhr.start();
    EngineArbeiter::instanz()
        .mitDokument(handle, [index](FPDF_DOCUMENT quelle) {
            const PdfiumBindungen& pd = anmerkungen_schreiben::_pdfiumLaden();
            EngineDokument ziel(pd.FPDF_CreateNewDocument());
            int nur[] = {seite};
            pd.FPDF_ImportPagesByIndex(ziel.get(), quelle, nur, 1, 0);
            EngineSeite s(ziel.get(), 0);
            FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(s.get(), index);
            if (o && pd.FPDFPage_RemoveObject(s.get(), o))
                pd.FPDFPageObj_Destroy(o);
            pd.FPDFPage_GenerateContent(s.get());
            s.schliessen();
            return anmerkungen_schreiben::_speichern(ziel.get()).size();
        })
        .waitForFinished();
    return uhr.nsecsElapsed() / 1e9;
}

void abschluss(benchmark::State& state, double unsere, double ihre, int objekte) {
    const double n = double(state.iterations());
    state.counters["Objekte"] = objekte;
    state.counters["pdfium_ms"] = ihre / n * 1e3;
    state.counters["Verhaeltnis"] = unsere / ihre;
}

}  // namespace

// The objects of one page listed through the edit model.
static void ObjekteLesen(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuch.pdf")));
    const qint64 handle = EngineArbeiter::instanz().dokumentOeffnen(v.pdf).result().handle;
    double unsere = 0, ihre = 0;
    int objekte = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        objekte = int(test::warteAuf(umschreiben::objekteLesen(*modell, seite)).size());
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        ihre += pdfiumLesen(handle);
    }
    abschluss(state, unsere, ihre, objekte);
    EngineArbeiter::instanz().dokumentSchliessen(handle).waitForFinished();
    test::warteAuf(modell->dispose());
}
BENCHMARK(ObjekteLesen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// One path of the page deleted through the edit model, then undone.
static void PfadLoeschen(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuch.pdf")));
    const QList<SeitenObjekt> liste = test::warteAuf(umschreiben::objekteLesen(*modell, seite));
    const auto pfad = std::find_if(liste.cbegin(), liste.cend(), [](const SeitenObjekt& o) { return o.typ == 2; });
    const int index = pfad == liste.cend() ? 0 : pfad->index;
    const qint64 handle = EngineArbeiter::instanz().dokumentOeffnen(v.pdf).result().handle;
    double unsere = 0, ihre = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        test::warteAuf(umschreiben::objekteAendern(*modell, seite, {{.index = index, .loeschen = true}}));
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        modell->rueckgaengig();
        ihre += pdfiumLoeschen(handle, index);
    }
    abschluss(state, unsere, ihre, int(liste.size()));
    EngineArbeiter::instanz().dokumentSchliessen(handle).waitForFinished();
    test::warteAuf(modell->dispose());
}
BENCHMARK(PfadLoeschen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
