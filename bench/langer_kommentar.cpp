// Saving one long text box: its appearance is built from one text object
// per line. Timed beside the engine putting the same number of lines onto a
// page as page content and saving (the least any save of that much text
// costs), in the same run; the ratio stays flat as the lines grow when the
// save is linear in them.
#include "data/engine/anmerkungen_schreiben.h"
#include "handbuch_vorlage.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

QString zeilen(int n) {
    QStringList liste;
    for (int i = 0; i < n; ++i)
        liste << QStringLiteral("Zeile %1 des langen Kommentars").arg(i + 1);
    return liste.join(u'\n');
}

// The same lines as page content: one Helvetica text object per line.
void seitenText(qint64 handle, int n) {
    EngineArbeiter::instanz()
        .mitDokument(handle,
                     [n](FPDF_DOCUMENT d) {
                         const PdfiumBindungen& pd = as::_pdfiumLaden();
                         EngineSeite seite(d, 0);
                         FPDF_FONT schrift = pd.FPDFText_LoadStandardFont(d, "Helvetica");
                         EngineArena arena;
                         for (int i = 0; i < n; ++i) {
                             FPDF_PAGEOBJECT t = pd.FPDFPageObj_CreateTextObj(d, schrift, 2);
                             pd.FPDFText_SetText(
                                 t, as::_breitText(QStringLiteral("Zeile %1 des langen Kommentars").arg(i + 1), arena));
                             pd.FPDFPageObj_Transform(t, 1, 0, 0, 1, 40, 800 - 0.3 * i);
                             pd.FPDFPage_InsertObject(seite.get(), t);
                         }
                         pd.FPDFPage_GenerateContent(seite.get());
                         pd.FPDFFont_Close(schrift);
                         return 0;
                     })
        .waitForFinished();
}

}  // namespace

static void LangerKommentar(benchmark::State& state) {
    const int n = int(state.range(0));
    const QByteArray pdf = test::pdfMitSeiten({QStringLiteral("Seite")}, 595, 842);
    const AnmerkungPtr kasten = Anmerkung::neu({.art = AnmerkungsArt::textkasten,
                                                .punkte = {{40, 800}},
                                                .farbe = 0xFFD32F2F,
                                                .breite = 1,
                                                .text = zeilen(n),
                                                .groesse = 0.25});
    const QMap<int, QList<AnmerkungPtr>> karte{{0, {kasten}}};
    double referenz = 0, eigene = 0;
    for (auto _ : state) {
        referenz += bench::engineSpeicherLauf(pdf, [n](qint64 h) { seitenText(h, n); });
        const double s = bench::engineSpeicherLauf(
            pdf, [&karte](qint64 h) { as::anmerkungenInDokument(h, karte).waitForFinished(); });
        eigene += s;
        state.SetIterationTime(s);
    }
    state.counters["Zeilen"] = n;
    state.counters["Referenz_s"] = referenz / double(state.iterations());
    state.counters["Verhaeltnis"] = eigene / referenz;
}
BENCHMARK(LangerKommentar)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
