// One band redacted on every page of a real TeX manual (luatex.pdf) and
// the whole file saved: what the user waits for after applying redaction
// marks. Beside it, in the same run, raw PDFium through our bindings doing
// the comparable removal on the engine thread (load, the pages taken into a
// new document, every object meeting the band removed whole, a black box
// drawn, content generated, saved), with the ratio of our time to it. Ours
// writes each page in a file of its own, cuts its content stream with the
// own filter (glyphs, image pixels, forms copied for the cut), puts it
// back, prunes what the redacted pages still reference and writes the
// pages anew once more.
//
// The documents are the manual's first quarter once, twice and four times
// over, each copy with objects of its own: every page costs the same, so
// the time per page shows whether it grows with the document's size.
//
// The file: VELMOR_BENCH_PDF, else the first TeX manual found.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/schwaerzen/einzelseiten.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

using namespace velmor;

namespace {

// The band: the middle of a letter-sized text block, relative to the origin.
const PdfRechteck band{72, 380, 540, 430};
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

// The band as a redaction mark on each of the first n pages.
QMap<int, QList<AnmerkungPtr>> bandMarken(int n) {
    QMap<int, QList<AnmerkungPtr>> marken;
    for (int i = 0; i < n; ++i)
        marken[i] = {Anmerkung::neu({.art = AnmerkungsArt::schwaerzung,
                                     .punkte = {{band.links, band.oben}, {band.rechts, band.unten}},
                                     .farbe = 0xFF000000,
                                     .breite = 2})};
    return marken;
}

// The first `seiten` pages of the file `mal` times over as one document;
// each copy is imported on its own, so that no object is shared between
// copies, as in a document that long.
QByteArray ersteSeitenMehrfach(const QByteArray& pdf, int seiten, int mal) {
    return EngineArbeiter::instanz()
        .ausfuehren([pdf, seiten, mal] {
            const PdfiumBindungen& pd = anmerkungen_schreiben::_pdfiumLaden();
            EngineDokument quelle = anmerkungen_schreiben::_dokumentLaden(pdf);
            const int n = std::min(seiten, pd.FPDF_GetPageCount(quelle.get()));
            EngineDokument ziel(pd.FPDF_CreateNewDocument());
            std::vector<int> indizes(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                indizes[size_t(i)] = i;
            for (int k = 0; k < mal; ++k)
                pd.FPDF_ImportPagesByIndex(ziel.get(), quelle.get(), indizes.data(), static_cast<unsigned long>(n),
                                           k * n);
            return anmerkungen_schreiben::_speichern(ziel.get());
        })
        .result();
}

// The future's result once it has finished, the event loop running all the
// while and sleeping between events, so that the window's thread takes no
// core from the work it waits for. The tests' wait gives up pumping events
// after a minute and then blocks the coroutine it waits for: the redaction
// of a long document takes longer than that on a loaded machine.
template <typename T>
T abwarten(QFuture<T> f) {
    if (!f.isFinished()) {
        QEventLoop schleife;
        QFutureWatcher<T> waechter;
        QObject::connect(&waechter, &QFutureWatcher<T>::finished, &schleife, &QEventLoop::quit);
        waechter.setFuture(f);
        if (!f.isFinished())
            schleife.exec();
    }
    if constexpr (!std::is_void_v<T>)
        return f.result();
}

}  // namespace

static void BandAufJederSeiteSchwaerzen(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    // The argument is how many copies of the manual's first quarter.
    const int viertel = std::max(1, v.seiten / 4);
    const QByteArray pdf = ersteSeitenMehrfach(v.pdf, viertel, int(state.range(0)));
    const int n = EngineArbeiter::instanz()
                      .ausfuehren([pdf] {
                          EngineDokument d = anmerkungen_schreiben::_dokumentLaden(pdf);
                          return anmerkungen_schreiben::_pdfiumLaden().FPDF_GetPageCount(d.get());
                      })
                      .result();
    auto modell = abwarten(dokument_laden::oeffnen(pdf, QStringLiteral("handbuch.pdf")));
    double unsere = 0, ihre = 0, anwenden = 0;
    qint64 groesse = 0, referenzGroesse = 0;
    int verblieben = 0, alsBild = 0;
    for (auto _ : state) {
        anmerkungs_bearbeitung::anmerkungenHinzufuegen(*modell, bandMarken(n));
        QElapsedTimer uhr;
        uhr.start();
        const SchwaerzErgebnis e =
            abwarten(schwaerzen_bearbeitung::schwaerzenAnwenden(*modell, false, QStringLiteral("schwarz")));
        verblieben = e.verblieben;
        alsBild = int(e.alsBild.size());
        anwenden += uhr.nsecsElapsed() / 1e9;
        groesse = abwarten(dokument_speichern::speichern(*modell, true, false)).pdf.size();
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        modell->rueckgaengig();
        modell->rueckgaengig();
        ihre += pdfiumReferenz(pdf, n, &referenzGroesse);
    }
    const double k = double(state.iterations());
    state.counters["Seiten"] = n;
    state.counters["ms_je_Seite"] = unsere / k / n * 1e3;
    state.counters["anwenden_ms_je_Seite"] = anwenden / k / n * 1e3;
    state.counters["pdfium_ms_je_Seite"] = ihre / k / n * 1e3;
    state.counters["MB"] = groesse / 1e6;
    state.counters["pdfium_MB"] = referenzGroesse / 1e6;
    state.counters["verblieben"] = verblieben;
    state.counters["als_Bild"] = alsBild;
    state.counters["Verhaeltnis"] = unsere / ihre;
    std::printf("%d Seiten: unsere %.1f ms je Seite, PDFium %.1f ms je Seite, Verhältnis %.2f, als Bild %d\n", n,
                unsere / k / n * 1e3, ihre / k / n * 1e3, unsere / ihre, alsBild);
    abwarten(modell->dispose());
}
BENCHMARK(BandAufJederSeiteSchwaerzen)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The cost per page against the size of the document: documents of 25,
// 50, 100 and 200 pages (the manual's first 25 pages over and over, each
// copy with objects of its own), one band redacted on every page, applied
// and saved. The exponent of the time over the number of pages, fitted
// over the four sizes, is printed after the last: 1 when every page costs
// the same however long the document is.
static void SchwaerzenJeSeiteNachGroesse(benchmark::State& state) {
    static QList<std::pair<double, double>> messungen;
    const bench::Vorlage& v = bench::handbuchVorlage();
    const int seiten = int(state.range(0));
    const int block = std::min(25, v.seiten);
    const QByteArray pdf = ersteSeitenMehrfach(v.pdf, block, std::max(1, seiten / block));
    auto modell = abwarten(dokument_laden::oeffnen(pdf, QStringLiteral("handbuch.pdf")));
    const int n = modell->seitenzahl();
    double sekunden = 0;
    for (auto _ : state) {
        anmerkungs_bearbeitung::anmerkungenHinzufuegen(*modell, bandMarken(n));
        QElapsedTimer uhr;
        uhr.start();
        const SchwaerzErgebnis e =
            abwarten(schwaerzen_bearbeitung::schwaerzenAnwenden(*modell, false, QStringLiteral("schwarz")));
        abwarten(dokument_speichern::speichern(*modell, true, false));
        sekunden = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(sekunden);
        state.counters["als_Bild"] = double(e.alsBild.size());
        modell->rueckgaengig();
        modell->rueckgaengig();
    }
    state.counters["Seiten"] = n;
    state.counters["ms_je_Seite"] = sekunden / n * 1e3;
    std::printf("%d Seiten: %.1f ms je Seite\n", n, sekunden / n * 1e3);
    messungen.append({std::log(double(n)), std::log(sekunden)});
    if (messungen.size() == 4) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [x, y] : messungen) {
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double k = double(messungen.size());
        std::printf("Exponent der Zeit über die Seitenzahl: %.2f\n", (k * sxy - sx * sy) / (k * sxx - sx * sx));
    }
    abwarten(modell->dispose());
}
BENCHMARK(SchwaerzenJeSeiteNachGroesse)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The engine's content generation alone, each page of the same documents
// written anew with nothing changed but one object marked as moved: the
// engine looks through the whole document for objects with several
// references on every call, so its time per page grows with the number of
// pages in the document that holds the page. With the second argument each
// page is written in a file of its own (as the redaction does), taken out
// and put back (EinzelSeiten), and its time per page stays the same.
static void InhaltNeuErzeugen(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    const int viertel = std::max(1, v.seiten / 4);
    const QByteArray pdf = ersteSeitenMehrfach(v.pdf, viertel, int(state.range(0)));
    const bool einzeln = state.range(1) != 0;
    int n = 0;
    for (auto _ : state) {
        const auto [seiten, sekunden] =
            EngineArbeiter::instanz()
                .ausfuehren([pdf, einzeln] {
                    const PdfiumBindungen& pd = anmerkungen_schreiben::_pdfiumLaden();
                    // Unchanged objects are not written: one is moved by nothing.
                    const auto erzeugen = [&](FPDF_DOCUMENT d, int j) {
                        EngineSeite seite(d, j);
                        if (pd.FPDFPage_CountObjects(seite.get()) > 0)
                            pd.FPDFPageObj_Transform(pd.FPDFPage_GetObject(seite.get(), 0), 1, 0, 0, 1, 0, 0);
                        pd.FPDFPage_GenerateContent(seite.get());
                    };
                    QElapsedTimer uhr;
                    uhr.start();
                    int anzahl = 0;
                    if (einzeln) {
                        EinzelSeiten teile(pdf);
                        anzahl = teile.seitenzahl();
                        for (int j = 0; j < anzahl; ++j) {
                            EngineDokument d = EngineDokument::ausBytes(teile.herausloesen(j).value());
                            erzeugen(d.get(), 0);
                            teile.einsetzen(j, anmerkungen_schreiben::_speichern(d.get()));
                        }
                        volatile qsizetype groesse = teile.zusammengesetzt().size();
                        (void)groesse;
                    } else {
                        EngineDokument d = anmerkungen_schreiben::_dokumentLaden(pdf);
                        anzahl = pd.FPDF_GetPageCount(d.get());
                        for (int j = 0; j < anzahl; ++j)
                            erzeugen(d.get(), j);
                    }
                    return std::pair{anzahl, uhr.nsecsElapsed() / 1e9};
                })
                .result();
        n = seiten;
        state.SetIterationTime(sekunden);
        state.counters["ms_je_Seite"] = sekunden / seiten * 1e3;
    }
    state.counters["Seiten"] = n;
}
BENCHMARK(InhaltNeuErzeugen)->ArgsProduct({{1, 2, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
