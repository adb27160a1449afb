#pragma once
// The file the engine benchmarks work on: a TeX manual of several hundred
// pages when one is installed (VELMOR_BENCH_PDF names another), else 300
// generated pages with drawings; read once and measured by the engine.

#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <QString>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QStringList>
#include <functional>
#include <tuple>

namespace velmor::bench {

struct Vorlage {
    QByteArray pdf;
    QString pfad;
    int seiten = 0;
};

inline const Vorlage& handbuchVorlage() {
    static const Vorlage v = [] {
        Vorlage v;
        const QStringList kandidaten{qEnvironmentVariable("VELMOR_BENCH_PDF"),
                                     QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"),
                                     QStringLiteral("/usr/share/texlive/texmf-dist/doc/luatex/base/luatex.pdf")};
        if (auto datei = test::ersteLesbareDatei(kandidaten))
            std::tie(v.pdf, v.pfad) = *datei;
        if (v.pdf.isEmpty())
            v.pdf = test::pdfMitZeichnungen(300);
        const EngineDokumentInfo info = EngineArbeiter::instanz().dokumentOeffnen(v.pdf).result();
        EngineArbeiter::instanz().dokumentSchliessen(info.handle).waitForFinished();
        v.seiten = info.seitenzahl;
        return v;
    }();
    return v;
}

// The engine's part of a save, in seconds: load the bytes, run `durchgang`
// on the handle when one is given, save, close.
inline double engineSpeicherLauf(const QByteArray& pdf, const std::function<void(qint64)>& durchgang) {
    EngineArbeiter& engine = EngineArbeiter::instanz();
    QElapsedTimer uhr;
    uhr.start();
    const EngineDokumentInfo info = engine.dokumentOeffnen(pdf).result();
    if (durchgang)
        durchgang(info.handle);
    const QByteArray gespeichert =
        engine.mitDokument(info.handle, [](FPDF_DOCUMENT d) { return anmerkungen_schreiben::_speichern(d); }).result();
    engine.dokumentSchliessen(info.handle).waitForFinished();
    volatile qsizetype groesse = gespeichert.size();
    (void)groesse;
    return double(uhr.nsecsElapsed()) / 1e9;
}

// A pass `durchgang` inside the engine's load and save of the file, timed
// against the same load and save untouched ("Referenz_s") and qpdf copying
// the file ("qpdf_s"), with the ratio to each.
inline void speicherVergleich(benchmark::State& state, const Vorlage& v, const std::function<void(qint64)>& durchgang) {
    double referenz = 0, eigene = 0;
    for (auto _ : state) {
        referenz += engineSpeicherLauf(v.pdf, nullptr);
        const double s = engineSpeicherLauf(v.pdf, durchgang);
        eigene += s;
        state.SetIterationTime(s);
    }
    const double n = double(state.iterations());
    state.counters["Seiten"] = v.seiten;
    state.counters["Referenz_s"] = referenz / n;
    state.counters["Verhaeltnis"] = eigene / referenz;
    if (const double qpdf = test::qpdfKopierZeit(v.pdf, v.pfad); qpdf > 0) {
        state.counters["qpdf_s"] = qpdf;
        state.counters["Verhaeltnis_qpdf"] = eigene / n / qpdf;
    }
}

// Seconds another program takes over the file (written to a temporary
// folder when it was generated): `argumente` gets the file's path and a
// folder for the program's output. 0 when the program is not installed.
inline double programmZeit(const Vorlage& v, const QString& name,
                           const std::function<QStringList(const QString& quelle, const QString& ordner)>& argumente) {
    const QString programm = QStandardPaths::findExecutable(name);
    if (programm.isEmpty())
        return 0;
    QTemporaryDir ordner;
    QString quelle = v.pfad;
    if (quelle.isEmpty()) {
        quelle = ordner.filePath(QStringLiteral("ein.pdf"));
        QFile f(quelle);
        f.open(QIODevice::WriteOnly);
        f.write(v.pdf);
    }
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    p.start(programm, argumente(quelle, ordner.path()));
    p.waitForFinished(1800000);
    return uhr.nsecsElapsed() / 1e9;
}

// Runs the registered benchmarks after naming the file they work on; the
// caller makes the application object first.
inline int handbuchBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Vorlage& v = handbuchVorlage();
    std::printf("Datei: %s (%lld Bytes, %d Seiten)\n", v.pfad.isEmpty() ? "erzeugt" : qPrintable(v.pfad),
                qlonglong(v.pdf.size()), v.seiten);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}  // namespace velmor::bench
