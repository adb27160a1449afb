// Saving a document of about a thousand pages with annotations on every
// tenth page: the editor's save (every engine and own pass, the final check
// that the file opens), beside qpdf copying the same file. Each row prints
// the ratio of the save to the qpdf copy.
//
// The file: VELMOR_BENCH_PDF, else a collection of TeX manuals of 1,036
// pages when one lies in ~/.cache/velmor-bench, else 1,000 generated pages.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "datei_vorlage.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <tuple>

using namespace velmor;

namespace {

using Vorlage = bench::DateiVorlage;

const Vorlage& vorlage() {
    static const Vorlage v = [] {
        Vorlage v = bench::dateiVorlage({qEnvironmentVariable("VELMOR_BENCH_PDF"),
                                           QDir::homePath() + QStringLiteral("/.cache/velmor-bench/handbuecher-1036.pdf")});
        if (v.pdf.isEmpty())
            v.pdf = test::pdfMitZeichnungen(1000);
        return v;
    }();
    return v;
}

// Annotations of several kinds on every tenth page, as a reviewer leaves
// them.
QMap<int, QList<AnmerkungPtr>> anmerkungen(int seiten) {
    static const AnmerkungsArt arten[] = {AnmerkungsArt::rechteck, AnmerkungsArt::freihand, AnmerkungsArt::hervorheben,
                                          AnmerkungsArt::text, AnmerkungsArt::stempel, AnmerkungsArt::pfeil};
    QMap<int, QList<AnmerkungPtr>> karte;
    for (int s = 0; s < seiten; s += 10)
        for (int i = 0; i < int(std::size(arten)); ++i) {
            const AnmerkungsArt art = arten[i];
            const double x = 60 + 40 * i, y = 600 - 50 * i;
            QList<PdfPunkt> punkte;
            // Two points span a box; freehand strokes have many.
            for (int k = 0; k < (art == AnmerkungsArt::freihand ? 40 : 2); ++k)
                punkte << (art == AnmerkungsArt::freihand ? PdfPunkt{x + k * 3.0, y - (k % 5) * 6.0}
                                                          : PdfPunkt{x + k * 120.0, y - k * 40.0});
            karte[s] << Anmerkung::neu({.art = art,
                                        .autor = "Prüferin",
                                        .punkte = punkte,
                                        .farbe = 0xFFD32F2F,
                                        .breite = 1.5,
                                        .text = art == AnmerkungsArt::stempel ? QStringLiteral("GEPRÜFT")
                                                                              : "Anmerkung " + QString::number(s)});
        }
    return karte;
}

}  // namespace

static void TausendSeitenSpeichern(benchmark::State& state) {
    const Vorlage& v = vorlage();
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuecher.pdf")));
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(*modell, anmerkungen(modell->seitenzahl()));
    double speichern = 0, qpdf = 0;
    qint64 groesse = 0;
    QStringList uebersprungen;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*modell, true, false));
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        speichern += s;
        groesse = e.pdf.size();
        uebersprungen = e.uebersprungen;
        qpdf += test::qpdfKopierZeit(v.pdf, v.pfad);
    }
    const double n = double(state.iterations());
    state.counters["Seiten"] = modell->seitenzahl();
    state.counters["MB"] = groesse / 1e6;
    if (qpdf > 0) {
        state.counters["qpdf_s"] = qpdf / n;
        state.counters["Verhaeltnis"] = speichern / qpdf;
    }
    if (!uebersprungen.isEmpty())
        std::printf("Nicht geschrieben: %s\n", qPrintable(uebersprungen.join(QStringLiteral(", "))));
    test::warteAuf(modell->dispose());
}
BENCHMARK(TausendSeitenSpeichern)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    const Vorlage& v = vorlage();
    std::printf("Datei: %s (%lld Bytes)\n", v.pfad.isEmpty() ? "erzeugt" : qPrintable(v.pfad), qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
