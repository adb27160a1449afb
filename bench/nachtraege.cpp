// The own save passes on a small real file (a TeX manual of 0.9 MB) and a
// large one (copies of it joined by qpdf, about 70 MB): a pass costs what it
// changes plus reading the file's cross-reference sections, because it hands
// on only the bytes of its update and the caller appends them in place.
// Beside it: the same update through the writer that returns the whole file
// again, and qpdf making a comparable change (a new document information
// object) to the same file. The ratios are printed at the end.
#include "data/formular/formular_nachtrag.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/struktur/struktur_nachtrag.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace velmor;

namespace {

const QString handbuch = QStringLiteral("/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf");

QString cacheOrdner() {
    const QString ordner =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/velmor-bench");
    QDir().mkpath(ordner);
    return ordner;
}

bool qpdf(const QStringList& argumente) {
    QProcess p;
    p.start(QStringLiteral("qpdf"), argumente);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() != 2;
}

// The files as the own passes meet them after an engine save: with a
// classic cross-reference table. Made once and kept in the cache folder.
QString kleineDatei() {
    const QString ziel = cacheOrdner() + QStringLiteral("/nachtrag-klein.pdf");
    if (!QFileInfo::exists(ziel) && QFileInfo::exists(handbuch))
        qpdf({QStringLiteral("--object-streams=disable"), handbuch, ziel});
    return QFileInfo::exists(ziel) ? ziel : QString();
}

QString grosseDatei() {
    const QString ziel = cacheOrdner() + QStringLiteral("/nachtrag-gross.pdf");
    if (QFileInfo(ziel).size() > 60'000'000)
        return ziel;
    const QString klein = kleineDatei();
    if (klein.isEmpty())
        return {};
    // Copies under their own names, so that qpdf copies their resources
    // each time as it would for different files.
    QTemporaryDir kopien;
    QStringList argumente{QStringLiteral("--empty"), QStringLiteral("--object-streams=disable"),
                          QStringLiteral("--pages")};
    for (int k = 0; k < 72; ++k) {
        const QString kopie = kopien.filePath(QStringLiteral("%1.pdf").arg(k));
        QFile::copy(klein, kopie);
        argumente << kopie;
    }
    argumente << QStringLiteral("--") << ziel;
    qpdf(argumente);
    return QFileInfo(ziel).size() > 60'000'000 ? ziel : QString();
}

QByteArray lesen(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

const QByteArray& datei(int welche) {
    static const QByteArray klein = lesen(kleineDatei());
    static const QByteArray gross = lesen(grosseDatei());
    return welche == 0 ? klein : gross;
}

const char* name(int welche) { return welche == 0 ? "klein" : "gross"; }

// Milliseconds per run of each measurement, for the ratios at the end.
std::map<std::string, double> zeiten;

void merken(benchmark::State& state, const char* was, double summeMs) {
    zeiten[std::string(was) + "/" + name(int(state.range(0)))] = summeMs / double(state.iterations());
    state.SetLabel(QStringLiteral("%1, %2 MB").arg(name(int(state.range(0)))).arg(datei(int(state.range(0))).size() / 1e6, 0, 'f', 1).toStdString());
}

// Runs `schritt` on a private copy of the file (made outside the timing,
// so that nothing else holds its bytes, as after a save) and times it.
template <typename F>
void messen(benchmark::State& state, const char* was, F schritt) {
    const QByteArray& pdf = datei(int(state.range(0)));
    if (pdf.isEmpty()) {
        state.SkipWithError("TeX-Handbuch oder qpdf fehlt");
        return;
    }
    double summe = 0;
    for (auto _ : state) {
        QByteArray kopie(pdf.constData(), pdf.size());
        QElapsedTimer uhr;
        uhr.start();
        schritt(kopie);
        const double ms = uhr.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        summe += ms;
        benchmark::DoNotOptimize(kopie.size());
    }
    merken(state, was, summe);
}

}  // namespace

// Reading the cross-reference sections: what every pass pays first.
static void Querverweise(benchmark::State& state) {
    messen(state, "querverweise", [](QByteArray& pdf) { benchmark::DoNotOptimize(PdfRoh(pdf).groesse()); });
}
BENCHMARK(Querverweise)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One new object (the document information) and the trailer: the pass and
// the append of its update to the file in place.
static void MetadatenNachtrag(benchmark::State& state) {
    messen(state, "metadaten", [](QByteArray& pdf) {
        struktur_nachtrag::metadatenSchreiben(pdf, {{"Title", "Bericht"}}).anhaengenAn(pdf);
    });
}
BENCHMARK(MetadatenNachtrag)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same update through the writer that returns the whole file: one copy
// of all bytes for every pass.
static void MetadatenGanzeDatei(benchmark::State& state) {
    messen(state, "ganzeDatei", [](QByteArray& pdf) {
        const PdfRoh roh(pdf);
        pdf = roh.nachtragen({{roh.groesse(), "<< /Title (Bericht) /Producer (Velmor PDF) >>"}},
                             QByteArray::number(roh.groesse()) + " 0 R");
    });
}
BENCHMARK(MetadatenGanzeDatei)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A pass that changes every page: proportional to the pages, not the bytes.
static void TabReihenfolgeAlleSeiten(benchmark::State& state) {
    messen(state, "tabs", [](QByteArray& pdf) { formular_nachtrag::tabReihenfolgeSchreiben(pdf, "R").anhaengenAn(pdf); });
}
BENCHMARK(TabReihenfolgeAlleSeiten)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A marker pass on a file without markers: one search through the bytes.
static void LinkZieleOhneMarken(benchmark::State& state) {
    messen(state, "marken", [](QByteArray& pdf) { struktur_nachtrag::linkZieleSchreiben(pdf).anhaengenAn(pdf); });
}
BENCHMARK(LinkZieleOhneMarken)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// qpdf giving the same file a new information object (it writes the whole
// file anew; started as a process, as a user would).
static void QpdfInfoNeu(benchmark::State& state) {
    const QString pfad = state.range(0) == 0 ? kleineDatei() : grosseDatei();
    if (pfad.isEmpty()) {
        state.SkipWithError("TeX-Handbuch oder qpdf fehlt");
        return;
    }
    const PdfRoh roh(datei(int(state.range(0))));
    const QByteArray neu = QByteArray::number(roh.groesse());
    QTemporaryDir ordner;
    QFile json(ordner.filePath(QStringLiteral("info.json")));
    json.open(QIODevice::WriteOnly);
    json.write("{\"qpdf\": [{\"jsonversion\": 2, \"pushedinheritedpageresources\": false, \"calledgetallpages\": "
               "false, \"maxobjectid\": " +
               QByteArray::number(roh.groesse() - 1) + "}, {\"obj:" + neu +
               " 0 R\": {\"value\": {\"/Title\": \"u:Bericht\"}}, \"trailer\": {\"value\": {\"/Root\": \"" +
               QByteArray::number(*PdfRoh::verweis(roh.trailer(), "/Root")) + " 0 R\", \"/Info\": \"" + neu +
               " 0 R\", \"/Size\": " + QByteArray::number(roh.groesse() + 1) + "}}}]}");
    json.close();
    const QString aus = ordner.filePath(QStringLiteral("aus.pdf"));
    double summe = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        if (!qpdf({pfad, QStringLiteral("--update-from-json=") + json.fileName(), aus})) {
            state.SkipWithError("qpdf scheiterte");
            return;
        }
        const double ms = uhr.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        summe += ms;
    }
    merken(state, "qpdf", summe);
}
BENCHMARK(QpdfInfoNeu)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What was timed must also be a file other readers accept: the passes one
// after another on each file, then qpdf --check over the result.
void pruefen(int welche) {
    QByteArray pdf(datei(welche).constData(), datei(welche).size());
    if (pdf.isEmpty())
        return;
    struktur_nachtrag::metadatenSchreiben(pdf, {{"Title", "Bericht"}}).anhaengenAn(pdf);
    formular_nachtrag::tabReihenfolgeSchreiben(pdf, "R").anhaengenAn(pdf);
    struktur_nachtrag::lesezeichenSchreiben(pdf, {{.seite = 0, .titel = "Anfang"}, {.ebene = 1, .seite = 1, .titel = "Zwei"}})
        .anhaengenAn(pdf);
    QTemporaryDir ordner;
    QFile aus(ordner.filePath(QStringLiteral("geprueft.pdf")));
    if (!aus.open(QIODevice::WriteOnly))
        return;
    aus.write(pdf);
    aus.close();
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), aus.fileName()});
    const bool gut = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    std::printf("  %s: Metadaten, Tab-Reihenfolge und Lesezeichen nacheinander, qpdf --check: %s\n", name(welche),
                gut ? "sauber" : p.readAllStandardOutput().right(400).constData());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto zeit = [](const char* was, int welche) {
        const auto it = zeiten.find(std::string(was) + "/" + name(welche));
        return it == zeiten.end() ? 0.0 : it->second;
    };
    std::printf("\nVerhältnisse (Millisekunden je Lauf):\n");
    for (const int welche : {0, 1}) {
        const double meta = zeit("metadaten", welche);
        if (meta <= 0)
            continue;
        std::printf("  %s: Metadaten-Nachtrag %.2f ms, davon Querverweise %.2f ms; ganze Datei %.2f ms (%.0f×); "
                    "qpdf %.0f ms (%.0f×)\n",
                    name(welche), meta, zeit("querverweise", welche), zeit("ganzeDatei", welche),
                    zeit("ganzeDatei", welche) / meta, zeit("qpdf", welche), zeit("qpdf", welche) / meta);
    }
    if (zeit("metadaten", 0) > 0 && zeit("metadaten", 1) > 0) {
        std::printf("  groß/klein: Datei %.0f×, Metadaten-Nachtrag %.1f×, ganze Datei %.0f×, qpdf %.0f×\n",
                    double(datei(1).size()) / datei(0).size(), zeit("metadaten", 1) / zeit("metadaten", 0),
                    zeit("ganzeDatei", 1) / zeit("ganzeDatei", 0), zeit("qpdf", 1) / zeit("qpdf", 0));
    }
    for (const int welche : {0, 1})
        pruefen(welche);
    return 0;
}
