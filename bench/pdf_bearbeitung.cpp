// The document model: opening a 1,000-page document into it (plain and
// protected), and the cost of edit steps on such a document. Wall time:
// the engine work runs on the engine thread.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"

#include <QApplication>
#include <chrono>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

// Text and a drawing of a few hundred path segments on every page, like a
// technical report.
const QByteArray& tausendSeiten() {
    static const QByteArray pdf = test::pdfMitZeichnungen(1000);
    return pdf;
}

const QByteArray& tausendSeitenGeschuetzt() {
    static const QByteArray pdf = test::verschluesselt(tausendSeiten(), "benutzer", "eigner").value_or(QByteArray());
    return pdf;
}

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf, PasswortAbfrage passwort = {}) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("bericht.pdf"), std::move(passwort)));
}

}  // namespace

// From the bytes to the finished model: the pages measured, annotations,
// fields, labels, attachments and metadata read through the engine, the
// own reader over the file.
static void TausendSeitenOeffnen(benchmark::State& state) {
    const QByteArray& pdf = tausendSeiten();
    for (auto _ : state) {
        auto modell = oeffnen(pdf);
        benchmark::DoNotOptimize(modell->seitenzahl());
        state.PauseTiming();
        test::warteAuf(modell->dispose());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * pdf.size());
    state.counters["Seiten"] = 1000;
}
BENCHMARK(TausendSeitenOeffnen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file with an open password: the password is asked once, and the
// own reader reads a copy the engine writes without the security.
static void TausendSeitenGeschuetztOeffnen(benchmark::State& state) {
    const QByteArray& pdf = tausendSeitenGeschuetzt();
    if (pdf.isEmpty()) {
        state.SkipWithError("qpdf fehlt");
        return;
    }
    const PasswortAbfrage passwort = [] { return QtFuture::makeReadyFuture(std::optional<QString>("benutzer")); };
    for (auto _ : state) {
        auto modell = oeffnen(pdf, passwort);
        benchmark::DoNotOptimize(modell->seitenzahl());
        state.PauseTiming();
        test::warteAuf(modell->dispose());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * pdf.size());
}
BENCHMARK(TausendSeitenGeschuetztOeffnen)->Unit(benchmark::kMillisecond)->UseRealTime();

// One annotation added and undone on a 1,000-page model: each step copies
// one list of references, never the entries (the stacks keep their size).
static void BearbeitenUndRueckgaengig(benchmark::State& state) {
    auto modell = oeffnen(tausendSeiten());
    const AnmerkungPtr a = Anmerkung::neu(
        {.art = AnmerkungsArt::rechteck, .punkte = {{10, 10}, {50, 50}}, .farbe = 0xFFD32F2F, .breite = 2});
    int seite = 0;
    for (auto _ : state) {
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*modell, seite, a);
        modell->rueckgaengig();
        seite = (seite + 1) % 1000;
    }
    test::warteAuf(modell->dispose());
}
BENCHMARK(BearbeitenUndRueckgaengig)->Unit(benchmark::kMicrosecond);

// Recognised text stored into every page list of a long undo history.
static void ErkanntenTextInAlleListen(benchmark::State& state) {
    auto modell = oeffnen(tausendSeiten());
    for (int i = 0; i < 100; ++i)
        anmerkungs_bearbeitung::massstabSetzen(*modell, i, 100 + i);
    const QList<OcrZeile> zeilen{{QStringLiteral("Zeile"), {10, 10, 100, 20}, 0}};
    for (auto _ : state)
        anmerkungs_bearbeitung::ocrSetzen(*modell, modell->eintraege()[5]->seite, zeilen);
    test::warteAuf(modell->dispose());
}
BENCHMARK(ErkanntenTextInAlleListen)->Unit(benchmark::kMicrosecond);

// One annotation repeated on every page of a long model, against the same
// on a tenth of the pages: the time per page must not grow with the count
// (the ratio stays near 1).
static void AnmerkungAufAlleSeitenWiederholen(benchmark::State& state) {
    const auto modellMit = [](int seiten) {
        const QuellDokumentPtr dokument =
            QuellDokument::neu(0, "1:lang.pdf", QList<QuellDokument::Mass>(seiten, {595, 842, 0}));
        LadeErgebnis ergebnis;
        ergebnis.dokument = dokument;
        for (const QuellSeitePtr& seite : QuellDokument::seiten(dokument))
            ergebnis.eintraege.append(SeitenEintrag::neu({.seite = seite}));
        return PdfBearbeitung::erstellen("lang.pdf", ergebnis);
    };
    const AnmerkungPtr vorlage = Anmerkung::neu(
        {.art = AnmerkungsArt::rechteck, .punkte = {{10, 10}, {50, 50}}, .farbe = 0xFFD32F2F, .breite = 2});
    const auto messen = [&](int seiten) {
        auto modell = modellMit(seiten);
        QList<int> ziele;
        for (int i = 0; i < seiten; ++i)
            ziele.append(i);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(anmerkungs_bearbeitung::anmerkungWiederholen(*modell, 0, vorlage, ziele));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const int viele = static_cast<int>(state.range(0));
    double lang = 0, kurz = 0;
    for (auto _ : state) {
        kurz = messen(viele / 10);
        lang = messen(viele);
        state.SetIterationTime(lang);
    }
    state.counters["Seiten"] = viele;
    state.counters["Verhaeltnis"] = (lang / viele) / (kurz / (viele / 10));
}
BENCHMARK(AnmerkungAufAlleSeitenWiederholen)->Arg(160000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
