// Pages through the page clipboard: every page of one manual copied (the
// clipboard's PDF written), pasted at the end of another manual and the
// result saved, beside qpdf joining the two files with --pages in the same
// run. The row prints the ratio of our time to qpdf's. Both documents are
// open already, as they are in the editor's tabs.
//
// The files: VELMOR_BENCH_QUELLE and VELMOR_BENCH_ZIEL, else luatex.pdf
// and texlive-en.pdf of the installed TeX documentation.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "datei_vorlage.h"
#include "qpdf_zeit.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

const bench::DateiVorlage& quelle() {
    static const bench::DateiVorlage v = bench::dateiVorlage(
        {qEnvironmentVariable("VELMOR_BENCH_QUELLE"), QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf")});
    return v;
}

const bench::DateiVorlage& ziel() {
    static const bench::DateiVorlage v = bench::dateiVorlage(
        {qEnvironmentVariable("VELMOR_BENCH_ZIEL"),
         QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf")});
    return v;
}

using bench::qpdfSekunden;

}  // namespace

static void AlleSeitenKopierenEinfuegenSpeichern(benchmark::State& state) {
    if (quelle().pdf.isEmpty() || ziel().pdf.isEmpty()) {
        state.SkipWithError("luatex.pdf or texlive-en.pdf missing");
        return;
    }
    QTemporaryDir ordner;
    auto von = test::warteAuf(dokument_laden::oeffnen(quelle().pdf, QStringLiteral("luatex.pdf")));
    QSet<int> alle;
    for (int i = 0; i < von->seitenzahl(); ++i)
        alle.insert(i);
    double unsere = 0, ihre = 0;
    qint64 groesse = 0;
    int seiten = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto nach = test::warteAuf(dokument_laden::oeffnen(ziel().pdf, QStringLiteral("texlive-en.pdf")));
        state.ResumeTiming();
        QElapsedTimer uhr;
        uhr.start();
        const QByteArray ablage = test::warteAuf(seiten_bearbeitung::extrahieren(*von, alle));
        test::warteAuf(seiten_bearbeitung::einfuegen(*nach, ablage, QStringLiteral("Zwischenablage")));
        groesse = test::warteAuf(dokument_speichern::speichern(*nach)).pdf.size();
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        seiten = nach->seitenzahl();
        test::warteAuf(nach->dispose());
        ihre += qpdfSekunden({QStringLiteral("--empty"), QStringLiteral("--pages"), ziel().pfad, quelle().pfad,
                      QStringLiteral("--"), ordner.filePath(QStringLiteral("out.pdf"))});
    }
    const double n = double(state.iterations());
    state.counters["Seiten"] = seiten;
    state.counters["kopiert"] = alle.size();
    state.counters["MB"] = groesse / 1e6;
    if (ihre > 0) {
        state.counters["qpdf_s"] = ihre / n;
        state.counters["Verhaeltnis"] = unsere / ihre;
    }
    test::warteAuf(von->dispose());
}
BENCHMARK(AlleSeitenKopierenEinfuegenSpeichern)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    std::printf("Quelle: %s, Ziel: %s\n", qPrintable(quelle().pfad), qPrintable(ziel().pfad));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
