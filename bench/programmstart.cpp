// Starting the program and opening a file with it, as a new user does,
// beside plain programs doing the least of the same, in the same run:
//
//   hand-over: the program runs (started empty, idle); a second start of
//              `velmor_pdf <file>` hands the file over and ends, and the
//              running window opens it. Timed from the second start to the
//              first page painted in the running window. Reference: the
//              plain program on the engine's public API (bench_roh_oeffnen)
//              opening the file and rendering its first page at the width
//              our window painted it, timed inside that program.
//   new process: `velmor_pdf <file>` started while none runs, timed to the
//              first page painted. Reference: the minimal Qt Widgets window
//              (bench_roh_qt_fenster) from its start to idle, plus 1.5 × the
//              plain program from its start to its page rendered.
//   empty start: `velmor_pdf` alone to its window painted and idle, beside
//              the minimal Qt window.
//
// The program tells the moments itself with VELMOR_ZEITMARKEN set
// (plattform/zeitmarken.h): CLOCK_MONOTONIC stamps, set here against the
// moment the process was started. Each run gets a fresh home, settings and
// runtime folder (so no other instance of the user is reached, and the
// start is a first start). The platform is QT_QPA_PLATFORM as set, else
// offscreen; the user's figures come under a display (Xvfb and xcb), where
// the window has a screen's size and the minimal window pays for its
// connection as ours does. Five rounds, the programs in alternation; per round the ratio
// of ours to its reference, and the median of those ratios is printed.
#include "entwurf.h"
#include "grosses_dokument.h"
#include "messreihe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr int runden = 5;

const QString leitfaden = QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf");
const QString luatex = QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf");

qint64 jetztNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

QString binOrdner() { return QCoreApplication::applicationDirPath(); }

// A child with its own home and runtime folder; the platform as set.
class Kind {
public:
    explicit Kind(const QTemporaryDir& heim) {
        QProcessEnvironment u = QProcessEnvironment::systemEnvironment();
        if (!u.contains(QStringLiteral("QT_QPA_PLATFORM")))
            u.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString h = heim.path();
        QDir(h).mkpath(QStringLiteral("laufzeit"));
        QFile::setPermissions(h + QStringLiteral("/laufzeit"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                    QFileDevice::ExeOwner);
        u.insert(QStringLiteral("HOME"), h);
        u.insert(QStringLiteral("XDG_RUNTIME_DIR"), h + QStringLiteral("/laufzeit"));
        u.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/.config"));
        u.insert(QStringLiteral("XDG_CACHE_HOME"), h + QStringLiteral("/.cache"));
        u.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/.local/share"));
        u.insert(QStringLiteral("VELMOR_ZEITMARKEN"), QStringLiteral("1"));
        _p.setProcessEnvironment(u);
        _p.setProcessChannelMode(QProcess::SeparateChannels);
        _p.setStandardErrorFile(QProcess::nullDevice());
    }
    ~Kind() {
        if (_p.state() != QProcess::NotRunning) {
            _p.kill();
            _p.waitForFinished(10000);
        }
    }
    // The moment it was started (ns).
    qint64 starten(const QString& programm, const QStringList& argumente) {
        const qint64 t = jetztNs();
        _p.start(programm, argumente);
        return t;
    }
    // The first line of the output that starts with `anfang`.
    std::optional<QByteArray> zeile(const QByteArray& anfang, int ms = 120000) {
        QDeadlineTimer frist(ms);
        while (true) {
            _puffer += _p.readAllStandardOutput();
            for (const QByteArray& z : _puffer.split('\n'))
                if (z.startsWith(anfang))
                    return z;
            if (frist.hasExpired() || (_p.state() == QProcess::NotRunning && !_p.bytesAvailable()))
                return std::nullopt;
            _p.waitForReadyRead(int(std::max<qint64>(1, frist.remainingTime())));
        }
    }
    bool ende(int ms = 60000) { return _p.waitForFinished(ms); }

private:
    QProcess _p;
    QByteArray _puffer;
};

// The values `schluessel=wert` of a line.
std::map<QByteArray, QByteArray> werte(const QByteArray& zeile) {
    std::map<QByteArray, QByteArray> w;
    for (const QByteArray& teil : zeile.split(' ')) {
        const qsizetype g = teil.indexOf('=');
        if (g > 0)
            w[teil.left(g)] = teil.mid(g + 1);
    }
    return w;
}

// The stamp of a mark line "VELMOR_ZEIT <was> <ns> ...".
qint64 stempel(const QByteArray& zeile) { return zeile.split(' ').value(2).toLongLong(); }

double ms(qint64 ns) { return double(ns) / 1e6; }

using Reihe = velmor::bench::Messreihe;
std::map<QString, Reihe> reihen;

QString velmor() { return binOrdner() + QStringLiteral("/velmor_pdf"); }

// ---- the single runs (ms, or NAN when a run failed) ------------------------------

// The minimal Qt window from its start to idle.
double qtFenster() {
    QTemporaryDir heim;
    Kind k(heim);
    const qint64 t = k.starten(binOrdner() + QStringLiteral("/bench_roh_qt_fenster"), {});
    const auto z = k.zeile("ERGEBNIS ");
    k.ende();
    return z ? ms(werte(*z)["leer_ns"].toLongLong() - t) : NAN;
}

// The plain program: {time inside it, time from its start}.
std::pair<double, double> roh(const QString& datei, int breite) {
    QTemporaryDir heim;
    Kind k(heim);
    const qint64 t = k.starten(binOrdner() + QStringLiteral("/bench_roh_oeffnen"),
                               {datei, QStringLiteral("0"), QStringLiteral("1"), QString::number(breite)});
    const auto z = k.zeile("ERGEBNIS ");
    k.ende();
    if (!z)
        return {NAN, NAN};
    auto w = werte(*z);
    return {w["ende_ms"].toDouble(), ms(w["ende_ns"].toLongLong() - t)};
}

// Ours, started empty, to idle.
double leerStart() {
    QTemporaryDir heim;
    Kind k(heim);
    const qint64 t = k.starten(velmor(), {});
    const auto z = k.zeile("VELMOR_ZEIT leer ");
    return z ? ms(stempel(*z) - t) : NAN;
}

// Ours, started on the file, to its first page painted: {ms, width}.
std::pair<double, int> neuerProzess(const QString& datei) {
    QTemporaryDir heim;
    Kind k(heim);
    const qint64 t = k.starten(velmor(), {datei});
    const auto z = k.zeile("VELMOR_ZEIT seite1 ");
    if (!z)
        return {NAN, 0};
    return {ms(stempel(*z) - t), werte(*z)["breite"].toInt()};
}

// Ours running and idle; a second start hands the file over.
std::pair<double, int> uebergabe(const QString& datei) {
    QTemporaryDir heim;
    Kind laufend(heim);
    laufend.starten(velmor(), {});
    if (!laufend.zeile("VELMOR_ZEIT leer "))
        return {NAN, 0};
    Kind zweiter(heim);
    const qint64 t = zweiter.starten(velmor(), {datei});
    const auto z = laufend.zeile("VELMOR_ZEIT seite1 ");
    zweiter.ende();
    if (!z)
        return {NAN, 0};
    return {ms(stempel(*z) - t), werte(*z)["breite"].toInt()};
}

// ---- the benchmarks -----------------------------------------------------------------

void LeererStart(benchmark::State& state) {
    for (auto _ : state) {
        const double qt = qtFenster();
        const double wir = leerStart();
        if (std::isnan(qt) || std::isnan(wir)) {
            state.SkipWithError("Start scheiterte");
            return;
        }
        state.SetIterationTime(wir / 1000);
        reihen["leer_velmor"].werte.push_back(wir);
        reihen["leer_qt"].werte.push_back(qt);
        reihen["leer_paar"].werte.push_back(wir / qt);
    }
}

void oeffnen(benchmark::State& state, const QString& schluessel, const QString& datei) {
    if (datei.isEmpty() || !QFileInfo::exists(datei)) {
        state.SkipWithError("Datei fehlt (qpdf oder Handbücher)");
        return;
    }
    const auto r_ = [&](const char* k) -> Reihe& { return reihen[schluessel + QLatin1String(k)]; };
    for (auto _ : state) {
        const auto [wirUeber, breite] = uebergabe(datei);
        const auto [rohIn, rohAb] = roh(datei, breite > 0 ? breite : 1000);
        const auto [wirNeu, breiteNeu] = neuerProzess(datei);
        const double qt = qtFenster();
        if (std::isnan(wirUeber) || std::isnan(rohIn) || std::isnan(wirNeu) || std::isnan(qt)) {
            state.SkipWithError("Lauf scheiterte");
            return;
        }
        state.SetIterationTime(wirUeber / 1000);
        r_("_uebergabe").werte.push_back(wirUeber);
        r_("_roh").werte.push_back(rohIn);
        r_("_roh_prozess").werte.push_back(rohAb);
        r_("_uebergabe_paar").werte.push_back(wirUeber / rohIn);
        r_("_neu").werte.push_back(wirNeu);
        r_("_qt").werte.push_back(qt);
        r_("_neu_paar").werte.push_back(wirNeu / (qt + 1.5 * rohAb));
        state.counters["uebergabe_ms"] = wirUeber;
        state.counters["neu_ms"] = wirNeu;
        state.counters["roh_ms"] = rohIn;
        state.counters["breite"] = breite;
        Q_UNUSED(breiteNeu);
    }
}

void OeffnenLeitfaden(benchmark::State& state) { oeffnen(state, QStringLiteral("leitfaden"), leitfaden); }
void OeffnenLuatex(benchmark::State& state) { oeffnen(state, QStringLiteral("luatex"), luatex); }
void OeffnenGross(benchmark::State& state) { oeffnen(state, QStringLiteral("gross"), velmor::bench::grossesDokument()); }
void OeffnenEntwurf15000(benchmark::State& state) {
    oeffnen(state, QStringLiteral("entwurf15000"), velmor::bench::entwurf(30));
}
void OeffnenEntwurf30000(benchmark::State& state) {
    oeffnen(state, QStringLiteral("entwurf30000"), velmor::bench::entwurf(60));
}

void zusammenfassen() {
    const auto m = [](const QString& k) { return reihen[k].median(); };
    std::printf("\nMediane (ms) und je Runde das Verhältnis zur Referenz derselben Runde (Median der Verhältnisse), "
                "Plattform %s:\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"))));
    if (!reihen["leer_velmor"].werte.empty())
        std::printf("  leerer Start bis Fenster gemalt und ruhig: %.0f ms  Qt-Fenster %.0f ms  Verhältnis %.2f "
                    "(Ziel ≤ 1.3)\n",
                    m("leer_velmor"), m("leer_qt"), m("leer_paar"));
    const auto datei = [&](const char* titel, const QString& k) {
        if (reihen[k + "_uebergabe"].werte.empty())
            return;
        std::printf("  %s, übergeben an das laufende Programm bis Seite 1 gemalt: %.0f ms  roh %.0f ms  "
                    "Verhältnis %.2f (Ziel ≤ 2)\n",
                    titel, m(k + "_uebergabe"), m(k + "_roh"), m(k + "_uebergabe_paar"));
        std::printf("  %s, neuer Prozess bis Seite 1 gemalt: %.0f ms  Qt-Fenster %.0f ms + 1.5 × roh ab Start "
                    "%.0f ms = %.0f ms  Verhältnis %.2f (Ziel ≤ 1)\n",
                    titel, m(k + "_neu"), m(k + "_qt"), m(k + "_roh_prozess"),
                    m(k + "_qt") + 1.5 * m(k + "_roh_prozess"), m(k + "_neu_paar"));
    };
    datei("texlive-en.pdf (46 Seiten)", QStringLiteral("leitfaden"));
    datei("luatex.pdf (324 Seiten)", QStringLiteral("luatex"));
    datei("1.036 Seiten, 71 MB", QStringLiteral("gross"));
    datei("Entwurf, 30 Seiten, 15.000 Anmerkungen", QStringLiteral("entwurf15000"));
    datei("Entwurf, 60 Seiten, 30.000 Anmerkungen", QStringLiteral("entwurf30000"));
}

}  // namespace

BENCHMARK(LeererStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runden);
BENCHMARK(OeffnenLeitfaden)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runden);
BENCHMARK(OeffnenLuatex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runden);
BENCHMARK(OeffnenGross)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runden);
BENCHMARK(OeffnenEntwurf15000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runden);
BENCHMARK(OeffnenEntwurf30000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runden);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    zusammenfassen();
    return 0;
}
