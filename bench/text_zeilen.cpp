// The text lines of every page of a real manual of about 200 pages, as
// search and replace and the exports read them: opening the document and
// textZeilenLesen on each page, beside `pdftotext -layout` on the same file.
// The ratio of the two mean times is printed at the end.
//
// The file: VELMOR_BENCH_PDF, else the first of a few TeX manuals found on
// this machine.
#include "data/seitentext/text_pdfium.h"
#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

QString handbuch() {
    const QString gesetzt = qEnvironmentVariable("VELMOR_BENCH_PDF");
    if (!gesetzt.isEmpty())
        return gesetzt;
    for (const char* pfad : {"/usr/share/doc/texlive-doc/latex/microtype-de/microtype-DE.pdf",
                             "/usr/share/doc/texlive-doc/latex/translation-biblatex-de/biblatex-de-Benutzerhandbuch.pdf"})
        if (QFile::exists(QString::fromLatin1(pfad)))
            return QString::fromLatin1(pfad);
    return {};
}

const QByteArray& handbuchBytes() {
    static const QByteArray daten = [] {
        QFile f(handbuch());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    return daten;
}

double g_eigeneMs = 0;
double g_referenzMs = 0;

}  // namespace

static void TextZeilenAllerSeiten(benchmark::State& state) {
    if (handbuchBytes().isEmpty()) {
        state.SkipWithError("kein Handbuch gefunden (VELMOR_BENCH_PDF)");
        return;
    }
    qint64 zeilen = 0;
    int seiten = 0;
    double summeMs = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const EngineDokumentInfo info = EngineArbeiter::instanz().dokumentOeffnen(handbuchBytes()).result();
        QList<QFuture<QList<TextZeile>>> laeufe;
        for (int n = 1; n <= info.seitenzahl; ++n)
            laeufe << anmerkungen_schreiben::textZeilenLesen(info.handle, n);
        zeilen = 0;
        for (auto& f : laeufe)
            zeilen += f.result().size();
        EngineArbeiter::instanz().dokumentSchliessen(info.handle).waitForFinished();
        summeMs += double(uhr.nsecsElapsed()) / 1e6;
        seiten = info.seitenzahl;
    }
    g_eigeneMs = summeMs / double(state.iterations());
    state.counters["Seiten"] = seiten;
    state.counters["Zeilen"] = double(zeilen);
    state.counters["Seiten/s"] = benchmark::Counter(double(state.iterations()) * seiten, benchmark::Counter::kIsRate);
}
BENCHMARK(TextZeilenAllerSeiten)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void PdftotextLayoutReferenz(benchmark::State& state) {
    const QString programm = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (programm.isEmpty() || handbuch().isEmpty()) {
        state.SkipWithError("pdftotext oder Handbuch fehlt");
        return;
    }
    double summeMs = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        QProcess p;
        p.start(programm, {QStringLiteral("-layout"), handbuch(), QStringLiteral("-")});
        p.waitForStarted();
        // Read as it comes, so the pipe never blocks the reference.
        while (p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            benchmark::DoNotOptimize(p.readAllStandardOutput());
        }
        if (p.exitCode() != 0) {
            state.SkipWithError("pdftotext scheiterte");
            return;
        }
        summeMs += double(uhr.nsecsElapsed()) / 1e6;
    }
    g_referenzMs = summeMs / double(state.iterations());
}
BENCHMARK(PdftotextLayoutReferenz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Datei: %s\n", qPrintable(handbuch()));
    benchmark::RunSpecifiedBenchmarks();
    if (g_eigeneMs > 0 && g_referenzMs > 0)
        std::printf("textZeilenLesen %.1f ms, pdftotext -layout %.1f ms, Verhältnis %.2f\n", g_eigeneMs, g_referenzMs,
                    g_eigeneMs / g_referenzMs);
    return 0;
}
