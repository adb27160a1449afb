// Checking the signature of a signed manual: the file read from disk, its
// signatures found and each checked (our own check; no host runs here),
// beside `pdfsig -nocert` on the same file in the same run, which checks
// the signature values without the certificates. The row prints the ratio
// of our time to pdfsig's.
//
// The file: VELMOR_BENCH_DATEI, else luatex.pdf of the installed TeX
// documentation, signed once by an incremental update before the runs.
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signaturen_finden.h"
#include "data/signieren/signatur_dienst.h"
#include "data/signieren/signaturen_pruefen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/signiert_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

QString quellPfad() {
    const QString v = qEnvironmentVariable("VELMOR_BENCH_DATEI");
    return v.isEmpty() ? QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf") : v;
}

// pdfsig's time in seconds; 0 when it is missing or fails.
double pdfsigSekunden(const QString& pfad) {
    const QString programm = QStandardPaths::findExecutable(QStringLiteral("pdfsig"));
    if (programm.isEmpty())
        return 0;
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    p.start(programm, {QStringLiteral("-nocert"), pfad});
    p.waitForFinished(600000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 ||
        !p.readAllStandardOutput().contains("Signature is Valid"))
        return 0;
    return uhr.nsecsElapsed() / 1e9;
}

}  // namespace

static void SignaturenPruefen(benchmark::State& state) {
    QFile quelle(quellPfad());
    if (!quelle.open(QIODevice::ReadOnly)) {
        state.SkipWithError("luatex.pdf missing");
        return;
    }
    const Pfx pfx = Pfx::lesen(
        digitale_id::_erstellen("Bench", "Velmor", "", "Kennwort", QDateTime::currentDateTimeUtc()), "Kennwort");
    const QByteArray signiert = test::signiertesPdf(
        quelle.readAll(), [&](const QByteArray& d) { return cms::cmsSignieren(d, pfx, true); });
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("signiert.pdf"));
    {
        QFile f(pfad);
        f.open(QIODevice::WriteOnly);
        f.write(signiert);
    }
    double unsere = 0, ihre = 0;
    int gueltig = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        QFile f(pfad);
        f.open(QIODevice::ReadOnly);
        const QByteArray datei = f.readAll();
        gueltig = 0;
        for (const GefundeneSignatur& s : signatur::signaturenFinden(datei))
            if (s.luckeIstContents && test::warteAuf(SignaturDienst::pruefen(s.signierteBytes(datei), s.cms)).gueltig)
                ++gueltig;
        const double sekunden = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(sekunden);
        unsere += sekunden;
        ihre += pdfsigSekunden(pfad);
    }
    const double n = double(state.iterations());
    state.counters["MB"] = signiert.size() / 1e6;
    state.counters["gueltig"] = gueltig;
    if (ihre > 0) {
        state.counters["pdfsig_s"] = ihre / n;
        state.counters["Verhaeltnis"] = unsere / ihre;
    }
    std::printf("Eine Signatur (%.1f MB): unsere %.3f s, pdfsig -nocert %.3f s, Verhältnis %.2f\n",
                signiert.size() / 1e6, unsere / n, ihre / n, ihre > 0 ? unsere / ihre : 0.0);
}
BENCHMARK(SignaturenPruefen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A file of many signatures (VELMOR_BENCH_VIELE, else a page signed 300
// times here, one update each): every signature checked in one run, what
// followed each revision and our check of each value, as the panel does;
// beside `pdfsig -nocert` checking every signature value of the same file,
// timed once in the same run.
static void VieleSignaturenPruefen(benchmark::State& state) {
    QByteArray datei;
    if (const QString pfad = qEnvironmentVariable("VELMOR_BENCH_VIELE"); !pfad.isEmpty()) {
        QFile f(pfad);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("VELMOR_BENCH_VIELE not readable");
            return;
        }
        datei = f.readAll();
    } else {
        const Pfx pfx = Pfx::lesen(
            digitale_id::_erstellen("Bench", "Velmor", "", "Kennwort", QDateTime::currentDateTimeUtc()), "Kennwort");
        datei = test::pdfMitSeiten({"Vertrag"});
        for (int i = 0; i < 300; ++i)
            datei = test::signiertesPdf(datei, [&](const QByteArray& d) { return cms::cmsSignieren(d, pfx, true); },
                                        {.platz = 8192, .dazu = true});
    }
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("viele.pdf"));
    {
        QFile f(pfad);
        f.open(QIODevice::WriteOnly);
        f.write(datei);
    }
    const double ihre = pdfsigSekunden(pfad);
    int geprueft = 0, gueltig = 0;
    double unsere = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const QList<GefundeneSignatur> liste = signatur::signaturenFinden(datei);
        const QList<std::optional<signatur::EigenePruefung>> r = signatur::eigenePruefungen(datei, liste);
        geprueft = gueltig = 0;
        for (const auto& e : r)
            if (e) {
                ++geprueft;
                gueltig += e->cms.gueltig ? 1 : 0;
            }
        const double sekunden = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(sekunden);
        unsere += sekunden;
    }
    const double n = double(state.iterations());
    state.counters["MB"] = datei.size() / 1e6;
    state.counters["geprueft"] = geprueft;
    state.counters["gueltig"] = gueltig;
    if (ihre > 0) {
        state.counters["pdfsig_s"] = ihre;
        state.counters["Verhaeltnis"] = unsere / n / ihre;
    }
    std::printf("Viele Signaturen (%d geprüft, %.1f MB): unsere %.2f s, pdfsig -nocert %.2f s, Verhältnis %.2f\n",
                geprueft, datei.size() / 1e6, unsere / n, ihre, ihre > 0 ? unsere / n / ihre : 0.0);
}
BENCHMARK(VieleSignaturenPruefen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Datei: %s\n", qPrintable(quellPfad()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
