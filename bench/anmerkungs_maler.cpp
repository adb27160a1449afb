// Painting the annotation layer of a page, which happens on every rebuild of
// a page overlay, beside the engine rendering the page under it at the same
// size: the layer should cost a small part of what the page itself costs.
#include "anmerkungs_seite.h"
#include "widgets/anmerkungs_maler.h"

#include <QImage>
#include <QPainter>

using namespace velmor;
using namespace velmor::bench;

// Per round: the layer of `anzahl` annotations painted over an A4 page at
// 150 dpi, and the engine rendering a page of a real manual at that size.
static void EbeneMalenNebenSeiteRendern(benchmark::State& state) {
    const QByteArray pdf = referenzHandbuch();
    if (pdf.isEmpty()) {
        state.SkipWithError("luatex.pdf fehlt");
        return;
    }
    const auto dokument = test::warteAuf(AnsichtDokument::oeffnen(pdf, QStringLiteral("bench:maler")));
    const QList<AnmerkungPtr> anmerkungen = seiteVoll(int(state.range(0)));
    const AngezeigteSeite seite{a4Breite, a4Hoehe, 0};
    const QSize groesse = a4Pixel();
    QImage ebene(groesse, QImage::Format_ARGB32_Premultiplied);
    double malen = 0, rendern = 0;
    int runde = 0;
    for (auto _ : state) {
        // Clearing the layer is the window system's part, not the painter's.
        ebene.fill(Qt::transparent);
        QElapsedTimer uhr;
        uhr.start();
        QPainter p(&ebene);
        AnmerkungsMaler(anmerkungen, seite).paint(p, QSizeF(groesse));
        p.end();
        const double m = uhr.nsecsElapsed() / 1e6;
        malen += m;
        state.SetIterationTime(m / 1e3);

        rendern += seiteRendernMs(*dokument, runde++, groesse);
    }
    state.counters["Ebene ms"] = malen / double(state.iterations());
    state.counters["Seite ms"] = rendern / double(state.iterations());
    state.counters["Ebene/Seite"] = malen / rendern;
}
BENCHMARK(EbeneMalenNebenSeiteRendern)->Arg(50)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

int main(int argc, char** argv) { return widgetBenchmarks(argc, argv); }
