// The checked download of a newer version: 256 MiB from a loopback HTTPS
// server into the private folder with its SHA-256 computed on the way,
// timed beside curl piping the same file through sha256sum in the same
// run, and the ratio of the two.

#include "data/update/selbst_update.h"
#include "data/update/version.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "tls_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

// The same bytes fetched by curl and summed by sha256sum; seconds, or 0
// when the tools are missing. Certificates are not checked here: the
// reference is the transfer and the sum, which the program does as well.
double curlSumme(const QString& adresse) {
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        return 0;
    QElapsedTimer uhr;
    uhr.start();
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                                             QStringLiteral("curl -ks '%1' | sha256sum > /dev/null").arg(adresse)});
    return uhr.nsecsElapsed() / 1e9;
}

}  // namespace

static void UpdateLaden(benchmark::State& state) {
    test::TlsServer server;
    if (!server.laeuft()) {
        state.SkipWithError("openssl s_server did not start");
        return;
    }
    version::hostSetzen(server.host());
    QByteArray daten(256 << 20, '\0');
    for (qsizetype i = 0; i < daten.size(); ++i)
        daten[i] = char(i * 7919 >> 5);
    const QString summe = QString::fromLatin1(QCryptographicHash::hash(daten, QCryptographicHash::Sha256).toHex());
    server.ablegen(QStringLiteral("d/Velmor-0.57.exe"), daten);
    daten.clear();
    const QString adresse = "https://" + server.host() + "/d/Velmor-0.57.exe";
    QList<double> verhaeltnisse;
    double laden = 0, curl = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const QString pfad =
            test::warteAuf(selbst_update::updateLaden({adresse, 0, {}, summe, QStringLiteral("0.57")}, {}));
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        laden += s;
        QFile::remove(pfad);
        QDir().rmdir(QFileInfo(pfad).path());
        const double c = curlSumme(adresse);
        curl += c;
        if (c > 0)
            verhaeltnisse << s / c;
    }
    if (!verhaeltnisse.isEmpty()) {
        std::sort(verhaeltnisse.begin(), verhaeltnisse.end());
        state.counters["curl_s"] = curl / double(state.iterations());
        state.counters["Verhaeltnis"] = verhaeltnisse[verhaeltnisse.size() / 2];
    }
    version::hostSetzen({});
}
BENCHMARK(UpdateLaden)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
