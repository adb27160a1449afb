// Redacting a band across the first 40 pages of a real TeX manual and
// saving the whole file:
// what the user waits for after applying redaction marks. Beside it, raw
// PDFium through our bindings doing the comparable removal on the engine
// thread (load, the pages taken into a new document, every object meeting
// the band removed whole, a black box drawn, content generated, saved),
// with the ratio of our time to it. Ours cuts text per character, lines
// geometrically and image pixels, and writes the pages anew once more so
// that nothing cut loose stays in the file.
//
// The file: VELMOR_BENCH_PDF, else the first TeX manual found.
#include "data/dokument/pdf_bearbeitung.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>

using namespace velmor;

namespace {

// The band: the middle of a letter-sized text block, relative to the origin.
const PdfRechteck band{72, 380, 540, 430};
// The pages redacted: the engine looks through the whole document for
// shared resources each time it writes a page's content, for ours and the
// reference alike, so every page of a manual takes many minutes.
constexpr int geschwaerzteSeiten = 40;

double pdfiumReferenz(const QByteArray& pdf, int seiten, qint64* groesse) {
    QElapsedTimer uhr;
    uhr.start();
    const qint64 bytes =
        EngineArbeiter::instanz()
            .ausfuehren([pdf, seiten] {
                const PdfiumBindungen& pd = anmerkungen_schreiben::_pdfiumLaden();
                EngineDokument quelle = anmerkungen_schreiben::_dokumentLaden(pdf);
                const int n = pd.FPDF_GetPageCount(quelle.get());
                EngineDokument ziel(pd.FPDF_CreateNewDocument());
                std::vector<int> indizes(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i)
                    indizes[size_t(i)] = i;
                pd.FPDF_ImportPagesByIndex(ziel.get(), quelle.get(), indizes.data(), static_cast<unsigned long>(n), 0);
                for (int j = 0; j < std::min(n, seiten); ++j) {
                    EngineSeite seite(ziel.get(), j);
                    const PdfPunkt u = engine_objekte::seitenUrsprung(seite.get());
                    const float l = float(band.links + u.x), b = float(band.unten + u.y), r = float(band.rechts + u.x),
                                o = float(band.oben + u.y);
                    for (int k = pd.FPDFPage_CountObjects(seite.get()) - 1; k >= 0; --k) {
                        FPDF_PAGEOBJECT obj = pd.FPDFPage_GetObject(seite.get(), k);
                        float ol = 0, ou = 0, orr = 0, oo = 0;
                        if (!pd.FPDFPageObj_GetBounds(obj, &ol, &ou, &orr, &oo))
                            continue;
                        if (ol <= r && l <= orr && ou <= o && b <= oo && pd.FPDFPage_RemoveObject(seite.get(), obj))
                            pd.FPDFPageObj_Destroy(obj);
                    }
                    FPDF_PAGEOBJECT deckel = pd.FPDFPageObj_CreateNewRect(l, b, r - l, o - b);
                    pd.FPDFPageObj_SetFillColor(deckel, 0, 0, 0, 255);
                    pd.FPDFPath_SetDrawMode(deckel, FPDF_FILLMODE_WINDING, 0);
                    pd.FPDFPage_InsertObject(seite.get(), deckel);
                    pd.FPDFPage_GenerateContent(seite.get());
                }
                return qint64(anmerkungen_schreiben::_speichern(ziel.get()).size());
            })
            .result();
    if (groesse)
        *groesse = bytes;
    return uhr.nsecsElapsed() / 1e9;
}

}  // namespace

static void BandUeberVierzigSeitenSchwaerzen(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    auto modell = test::warteAuf(PdfBearbeitung::oeffnen(v.pdf, QStringLiteral("handbuch.pdf")));
    const int n = std::min(modell->seitenzahl(), geschwaerzteSeiten);
    double unsere = 0, ihre = 0;
    qint64 groesse = 0, referenzGroesse = 0;
    int verblieben = 0;
    for (auto _ : state) {
        QMap<int, QList<AnmerkungPtr>> marken;
        for (int i = 0; i < n; ++i)
            marken[i] = {Anmerkung::neu({.art = AnmerkungsArt::schwaerzung,
                                         .punkte = {{band.links, band.oben}, {band.rechts, band.unten}},
                                         .farbe = 0xFF000000,
                                         .breite = 2})};
        modell->anmerkungenHinzufuegen(marken);
        QElapsedTimer uhr;
        uhr.start();
        verblieben = test::warteAuf(modell->schwaerzenAnwenden(false, QStringLiteral("schwarz"))).verblieben;
        groesse = test::warteAuf(modell->speichern(true, false)).pdf.size();
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        modell->rueckgaengig();
        modell->rueckgaengig();
        ihre += pdfiumReferenz(v.pdf, n, &referenzGroesse);
    }
    const double k = double(state.iterations());
    state.counters["Seiten"] = n;
    state.counters["MB"] = groesse / 1e6;
    state.counters["pdfium_MB"] = referenzGroesse / 1e6;
    state.counters["verblieben"] = verblieben;
    state.counters["pdfium_s"] = ihre / k;
    state.counters["Verhaeltnis"] = unsere / ihre;
    test::warteAuf(modell->dispose());
}
BENCHMARK(BandUeberVierzigSeitenSchwaerzen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
