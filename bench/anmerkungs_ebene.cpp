// One step of a freehand stroke on a page overlay, which the user waits for
// on every pointer move: the move handled, the draft extended and the layer
// with its 300 annotations and the growing stroke painted again; beside
// the engine rendering a page of a real manual at the same size.
#include "anmerkungs_seite.h"
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "widgets/anmerkungs_ebene.h"

#include <QMouseEvent>

using namespace velmor;
using namespace velmor::bench;

namespace {

void maus(QWidget* w, QEvent::Type art, QPointF p, Qt::MouseButton taste, Qt::MouseButtons tasten) {
    QMouseEvent e(art, p, w->mapToGlobal(p), taste, tasten, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

// Per round: one stroke of `schritte` moves; the time per move beside one
// engine rendering of a manual page at the overlay's size.
static void FreihandSchrittNebenSeiteRendern(benchmark::State& state) {
    const QByteArray pdf = referenzHandbuch();
    if (pdf.isEmpty()) {
        state.SkipWithError("luatex.pdf fehlt");
        return;
    }
    const auto dokument = test::warteAuf(AnsichtDokument::oeffnen(pdf, QStringLiteral("bench:ebene")));
    const QList<AnmerkungPtr> anmerkungen = seiteVoll(int(state.range(0)));
    const int schritte = 200;
    AnmerkungsSteuerung steuerung;
    steuerung.waehlen(AnmerkungsArt::freihand);
    AnmerkungsEbene ebene;
    AnmerkungsEbenenEingaben e;
    e.pdfSeite.nummer = 1;
    e.pdfSeite.breite = a4Breite;
    e.pdfSeite.hoehe = a4Hoehe;
    e.steuerung = &steuerung;
    e.anmerkungen = [&anmerkungen] { return anmerkungen; };
    int hinzu = 0;
    e.beiHinzufuegen = [&hinzu](const AnmerkungPtr&) { ++hinzu; };
    ebene.setzeEingaben(e);
    const QSize groesse = a4Pixel();
    ebene.resize(groesse);
    ebene.show();
    QApplication::processEvents();

    double zug = 0, rendern = 0;
    int runde = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        QPointF p(100, 200);
        maus(&ebene, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        for (int i = 0; i < schritte; ++i) {
            p += QPointF(4, (i % 7) - 3);
            maus(&ebene, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
            ebene.repaint();  // what the window system would ask for
        }
        maus(&ebene, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        const double z = uhr.nsecsElapsed() / 1e6 / schritte;
        zug += z;
        state.SetIterationTime(z / 1e3);

        rendern += seiteRendernMs(*dokument, runde++, groesse);
    }
    if (hinzu != int(state.iterations()))
        state.SkipWithError("ein Strich ging verloren");
    state.counters["Schritt ms"] = zug / double(state.iterations());
    state.counters["Seite ms"] = rendern / double(state.iterations());
    state.counters["Schritt/Seite"] = zug / rendern;
}
BENCHMARK(FreihandSchrittNebenSeiteRendern)->Arg(0)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) { return widgetBenchmarks(argc, argv); }
