// The duplicate-page scan of the editor's page tools over a TeX manual
// (every page: rendered with the long side at 96 pixels, its text read,
// its fingerprint taken, the keys grouped), beside `pdftoppm -scale-to 96`
// rendering the same file to the same size, in the same run, with the
// ratio of our time to it.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_analyse.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

// pdftoppm's time in seconds for all pages at 96 pixels; 0 when it is
// missing or fails.
double pdftoppmZeit(const QString& pdf) {
    const QString programm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (programm.isEmpty())
        return 0;
    QTemporaryDir aus;
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    p.start(programm, {QStringLiteral("-scale-to"), QStringLiteral("96"), pdf, aus.filePath(QStringLiteral("s"))});
    p.waitForFinished(600000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return 0;
    return uhr.nsecsElapsed() / 1e9;
}

void DoppelteSeiten(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    QTemporaryDir ordner;
    const QString pdf = ordner.filePath(QStringLiteral("handbuch.pdf"));
    QFile f(pdf);
    if (!f.open(QIODevice::WriteOnly) || f.write(v.pdf) != v.pdf.size()) {
        state.SkipWithError("Datei nicht geschrieben");
        return;
    }
    f.close();
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuch.pdf")));
    double unsere = 0, referenz = 0;
    qsizetype gruppen = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        gruppen = test::warteAuf(seiten_analyse::gleicheSeitenNachSchluessel(modell->eintraege())).size();
        const double t = uhr.nsecsElapsed() / 1e9;
        referenz += pdftoppmZeit(pdf);
        state.SetIterationTime(t);
        unsere += t;
    }
    test::warteAuf(modell->dispose());
    const double n = double(state.iterations());
    state.counters["Seiten"] = v.seiten;
    state.counters["pdftoppm_s"] = referenz / n;
    state.counters["Verhaeltnis"] = referenz > 0 ? unsere / referenz : 0;
    std::printf("Doppelte Seiten (%d Seiten, %lld Gruppen): unsere %.2f s, pdftoppm -scale-to 96 %.2f s, "
                "Verhältnis %.2f\n",
                v.seiten, qlonglong(gruppen), unsere / n, referenz / n, referenz > 0 ? unsere / referenz : 0.0);
}
BENCHMARK(DoppelteSeiten)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
