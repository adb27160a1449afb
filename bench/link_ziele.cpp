// Saving a manual whose links lead through named destinations, with one
// page deleted so that the engine assembles the file and the links are
// carried over, beside `qpdf --empty --pages` assembling the same pages;
// and the carry-over pass alone on the engine's output. Each row prints the
// ratio to qpdf.
//
// The file: VELMOR_BENCH_LINKS, else texlive-en.pdf of the TeX documentation.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/struktur/link_ziele.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "datei_vorlage.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <tuple>

using namespace velmor;

namespace {

using Vorlage = bench::DateiVorlage;

const Vorlage& vorlage() {
    static const Vorlage v = bench::dateiVorlage({qEnvironmentVariable("VELMOR_BENCH_LINKS"),
                                                  QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf")});
    return v;
}

// Seconds qpdf takes to assemble all pages but the second of a file of
// `seiten` pages into a new file; every page when `seiten` is 0.
double qpdfSeiten(const QString& pfad, int seiten) {
    QTemporaryDir ordner;
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    QStringList argumente{QStringLiteral("--empty"), QStringLiteral("--pages"), pfad};
    if (seiten > 0)
        argumente << QStringLiteral("1,3-%1").arg(seiten);
    argumente << QStringLiteral("--") << ordner.filePath(QStringLiteral("aus.pdf"));
    p.start(QStringLiteral("qpdf"), argumente);
    p.waitForFinished(600000);
    return uhr.nsecsElapsed() / 1e9;
}

}  // namespace

static void SpeichernMitLinks(benchmark::State& state) {
    const Vorlage& v = vorlage();
    if (v.pdf.isEmpty()) {
        state.SkipWithError("no manual with links installed");
        return;
    }
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuch.pdf")));
    const int seiten = modell->seitenzahl();
    seiten_bearbeitung::loeschen(*modell, {1});
    double speichern = 0, qpdf = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*modell, true, false));
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        speichern += s;
        benchmark::DoNotOptimize(e.pdf.size());
        qpdf += qpdfSeiten(v.pfad, seiten);
    }
    if (qpdf > 0) {
        state.counters["qpdf_s"] = qpdf / double(state.iterations());
        state.counters["Verhaeltnis"] = speichern / qpdf;
    }
    test::warteAuf(modell->dispose());
}
BENCHMARK(SpeichernMitLinks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

static void NurUebernahme(benchmark::State& state) {
    const Vorlage& v = vorlage();
    if (v.pdf.isEmpty()) {
        state.SkipWithError("no manual with links installed");
        return;
    }
    // The engine's output without the pass: the source's pages in order,
    // assembled by qpdf (it leaves the name tree behind, as the engine does).
    QTemporaryDir ordner;
    const QString aus = ordner.filePath(QStringLiteral("aus.pdf"));
    QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--empty"), QStringLiteral("--object-streams=disable"),
                                               QStringLiteral("--pages"), v.pfad, QStringLiteral("--"), aus});
    QFile f(aus);
    f.open(QIODevice::ReadOnly);
    const QByteArray ausgabe = f.readAll();
    QList<std::optional<SeitenHerkunft>> herkunft;
    for (int s = 1; s <= PdfObjekte::text(v.pdf).seitenNummern().size(); ++s)
        herkunft << SeitenHerkunft{0, s};
    // Beside it, qpdf assembling all pages: what the pass adds to an
    // assembly, as a share of a whole one.
    double pass = 0, qpdf = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const QByteArray neu = test::warteAuf(link_ziele::ausQuellenUebernehmenAsync(ausgabe, herkunft, {{0, v.pdf}}));
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        pass += s;
        benchmark::DoNotOptimize(neu.size());
        qpdf += qpdfSeiten(v.pfad, 0);
    }
    if (qpdf > 0) {
        state.counters["qpdf_s"] = qpdf / double(state.iterations());
        state.counters["Verhaeltnis"] = pass / qpdf;
    }
}
BENCHMARK(NurUebernahme)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    const Vorlage& v = vorlage();
    std::printf("Datei: %s (%lld Bytes)\n", qPrintable(v.pfad), qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
