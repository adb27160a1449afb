// Filling one copy of a form per CSV row on a TeX manual of several hundred
// pages with a few fields on its first page: the time per copy (the whole
// save pipeline) beside qpdf copying the same file, with the ratio; and
// the codes a barcode field draws and saves.
#include "data/anmerkungen/barcode_bild.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/stapel/formular_kopien.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

static void CsvKopien(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuch.pdf")));
    for (int i = 0; i < 3; ++i)
        formular_bearbeitung::feldHinzufuegen(
            *modell, 0,
            std::make_shared<const FormFeld>(FormFeld{.name = QStringLiteral("Feld%1").arg(i),
                                                      .typ = FeldTyp::text,
                                                      .rechteck = {72, 700.0 - 30 * i, 272, 720.0 - 30 * i},
                                                      .neuAngelegt = true}));
    const int zeilen = static_cast<int>(state.range(0));
    QList<CsvZeile> daten;
    for (int z = 0; z < zeilen; ++z)
        daten << CsvZeile{{"Feld0", QStringLiteral("Zeile %1").arg(z)}, {"Feld1", "Bonn"}, {"Feld2", "x"}};
    double kopien = 0, qpdf = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        benchmark::DoNotOptimize(test::warteAuf(formular_kopien::formulareAusCsv(modell, daten, "Handbuch")));
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        kopien += s;
        qpdf += test::qpdfKopierZeit(v.pdf, v.pfad) * zeilen;
    }
    state.counters["Seiten"] = v.seiten;
    state.counters["s_je_Kopie"] = kopien / state.iterations() / zeilen;
    if (qpdf > 0)
        state.counters["Verhaeltnis"] = kopien / qpdf;
    test::warteAuf(modell->dispose());
}
BENCHMARK(CsvKopien)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// A code as the painter draws it and as a save embeds it.
static void CodeBalkenUndBild(benchmark::State& state) {
    const CodeArt art = static_cast<CodeArt>(state.range(0));
    const QString inhalt = QStringLiteral("https://example.org/akte?id=4711&teil=2&name=Anna");
    const QString name = formular::codeArtName(art);
    for (auto _ : state) {
        benchmark::DoNotOptimize(barcode_bild::codeBalken(inhalt, name, 200, 200));
        benchmark::DoNotOptimize(barcode_bild::codeAlsPng(inhalt, art, 480));
    }
    state.SetLabel(name.toStdString());
}
BENCHMARK(CodeBalkenUndBild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
