// A manual to a network printer: Print-Job of texlive-en.pdf (the whole
// file as one PDF job) through IppKlient, timed beside ipptool sending the
// same file with its print-job test to the same printer in the same run,
// and the median ratio of the two. The printer is one of the network print
// test's (a network namespace of its own, needs root or sudo):
//
//   tests/skripte/netzdruck_test.sh build/bin/bench_netzdruck --bench

#include "data/drucken/ipp.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>

using namespace velmor;

namespace {

const QString handbuch = QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf");

// Seconds ipptool takes for the same job, or 0 when it fails.
double ipptool(const QString& adresse) {
    QElapsedTimer uhr;
    uhr.start();
    const int code = QProcess::execute(QStringLiteral("ipptool"), {QStringLiteral("-q"), QStringLiteral("-f"), handbuch,
                                                                   adresse, QStringLiteral("print-job.test")});
    return code == 0 ? uhr.nsecsElapsed() / 1e9 : 0;
}

// Waits (untimed) until the printer is idle again: it refuses a job while
// it still handles the previous one.
void bisFrei(const QString& adresse) {
    static QTemporaryFile test;
    if (!test.isOpen() && test.open()) {
        test.write("{ OPERATION Get-Printer-Attributes\n"
                   "  GROUP operation-attributes-tag\n"
                   "  ATTR charset attributes-charset utf-8\n"
                   "  ATTR language attributes-natural-language en\n"
                   "  ATTR uri printer-uri $uri\n"
                   "  ATTR keyword requested-attributes printer-state\n"
                   "  STATUS successful-ok\n"
                   "  EXPECT printer-state WITH-VALUE 3 }\n");
        test.flush();
    }
    for (int i = 0; i < 200; ++i) {
        if (QProcess::execute(QStringLiteral("ipptool"), {QStringLiteral("-q"), adresse, test.fileName()}) == 0)
            return;
        QThread::msleep(20);
    }
}

}  // namespace

static void NetzDruckHandbuch(benchmark::State& state) {
    const QString adresse = qEnvironmentVariable("VELMOR_NETZ_PDF");
    QFile datei(handbuch);
    if (adresse.isEmpty() || !datei.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no printer (run under tests/skripte/netzdruck_test.sh) or no texlive-en.pdf");
        return;
    }
    const QByteArray pdf = datei.readAll();
    IppKlient klient;
    const NetzDrucker drucker = test::warteAuf(klient.eigenschaften(NetzDrucker::ausAdresse(adresse)));
    QList<double> verhaeltnisse;
    double werkzeug = 0;
    for (auto _ : state) {
        bisFrei(adresse);
        QElapsedTimer uhr;
        uhr.start();
        test::warteAuf(klient.drucken(drucker, pdf, QStringLiteral("application/pdf"), false, 1,
                                      QStringLiteral("texlive-en.pdf")));
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        bisFrei(adresse);
        const double w = ipptool(adresse);
        werkzeug += w;
        if (w > 0)
            verhaeltnisse << s / w;
    }
    klient.schliessen();
    if (!verhaeltnisse.isEmpty()) {
        std::sort(verhaeltnisse.begin(), verhaeltnisse.end());
        state.counters["ipptool_s"] = werkzeug / double(state.iterations());
        state.counters["Verhaeltnis"] = verhaeltnisse[verhaeltnisse.size() / 2];
        std::printf("Handbuch: IppKlient gegen ipptool, Median %.2fx über %lld Runden\n",
                    verhaeltnisse[verhaeltnisse.size() / 2], static_cast<long long>(verhaeltnisse.size()));
    }
}
BENCHMARK(NetzDruckHandbuch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
