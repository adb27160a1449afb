// Thumbnails of every page of a 1,036-page real document at a width of 200
// pixels, as the side panel renders them (on the engine thread at low
// priority, each checked for an all-white page), beside pdftoppm making
// the same thumbnails of the same file in the same run; the ratio is
// printed at the end.
//
// The model is opened once before the timing starts; each round empties
// the thumbnail cache and lets every image go as soon as it is there, as
// the panel does for rows that scroll away.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "grosses_dokument.h"
#include "widgets/seiten_vorschau.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace velmor;

namespace {

constexpr int breite = 200;

std::shared_ptr<PdfBearbeitung> modell;
double velmorSekunden = NAN;
double pdftoppmSekunden = NAN;
int seitenzahl = 0;

// Runs the event loop until `fertig` holds (at most ten minutes).
bool warten(const std::function<bool()>& fertig) {
    QDeadlineTimer frist(600000);
    while (!fertig()) {
        if (frist.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool laden() {
    if (modell)
        return true;
    const QString pfad = bench::grossesDokument();
    QFile f(pfad);
    if (pfad.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    auto offen = dokument_laden::oeffnen(f.readAll(), QStringLiteral("handbuecher-1036.pdf"), {}, pfad);
    if (!warten([&] { return offen.isFinished(); }) || offen.resultCount() == 0)
        return false;
    modell = offen.result();
    seitenzahl = modell ? modell->seitenzahl() : 0;
    return modell && seitenzahl > 0;
}

void VorschauenVelmor(benchmark::State& state) {
    if (!laden()) {
        state.SkipWithError("the large document could not be made or opened");
        return;
    }
    const seiten_vorschau::Dienste dienste = seiten_vorschau::standardDienste();
    for (auto _ : state) {
        seiten_vorschau::speicherLeeren();
        int fertig = 0, bilder = 0, leer = 0;
        QElapsedTimer uhr;
        uhr.start();
        for (const SeitenEintragPtr& e : modell->eintraege()) {
            auto f = dienste.einmal(e->seite, breite, EngineAbbruch());
            f.then(QCoreApplication::instance(), [&](seiten_vorschau::Versuch v) {
                ++fertig;
                bilder += v.bild.isNull() ? 0 : 1;
                leer += v.leer ? 1 : 0;
            });
        }
        warten([&] { return fertig == seitenzahl; });
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        velmorSekunden = std::isnan(velmorSekunden) ? s : std::min(velmorSekunden, s);
        state.counters["seiten"] = fertig;
        state.counters["bilder"] = bilder;
        state.counters["weiss"] = leer;
    }
    seiten_vorschau::speicherLeeren();
}

void VorschauenPdftoppm(benchmark::State& state) {
    const QString pfad = bench::grossesDokument();
    if (pfad.isEmpty()) {
        state.SkipWithError("the large document could not be made");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir ordner;
        QProcess p;
        QElapsedTimer uhr;
        uhr.start();
        p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-scale-to-x"), QString::number(breite),
                                              QStringLiteral("-scale-to-y"), QStringLiteral("-1"), pfad,
                                              ordner.filePath(QStringLiteral("s"))});
        p.waitForFinished(1800000);
        const double s = uhr.nsecsElapsed() / 1e9;
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError("pdftoppm failed");
            return;
        }
        state.SetIterationTime(s);
        pdftoppmSekunden = std::isnan(pdftoppmSekunden) ? s : std::min(pdftoppmSekunden, s);
    }
}

}  // namespace

BENCHMARK(VorschauenVelmor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(VorschauenPdftoppm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nThumbnails of %d pages at %d px width (best of the rounds):\n", seitenzahl, breite);
    std::printf("  Velmor    %8.2f s  (%.1f ms a page)\n", velmorSekunden, velmorSekunden * 1000 / std::max(1, seitenzahl));
    std::printf("  pdftoppm  %8.2f s\n", pdftoppmSekunden);
    std::printf("  ratio Velmor / pdftoppm: %.2f\n", velmorSekunden / pdftoppmSekunden);
    modell.reset();
    return 0;
}
