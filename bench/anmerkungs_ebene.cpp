// One step of a freehand stroke on a page overlay, which the user waits for
// on every pointer move: the move handled, the draft extended and the layer
// with its 300 annotations and the growing stroke painted again; beside
// the engine rendering a page of a real manual at the same size.
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "plattform/ansicht_dokument.h"
#include "widgets/anmerkungs_ebene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

constexpr double a4Breite = 595.28, a4Hoehe = 841.89;
constexpr int dpi = 150;

QList<AnmerkungPtr> seiteVoll(int anzahl) {
    QList<AnmerkungPtr> liste;
    for (int i = 0; i < anzahl; ++i) {
        const AnmerkungsArt art = AnmerkungsArt::alle()[i % AnmerkungsArt::anzahl];
        if (art == AnmerkungsArt::bild)
            continue;
        const double x = 30 + (i * 37) % 480, y = 60 + (i * 53) % 720;
        QList<PdfPunkt> punkte;
        for (int k = 0; k < (art.perPunkte() || art == AnmerkungsArt::freihand ? 12 : 2); ++k)
            punkte << PdfPunkt{x + k * 6.5, y - (k % 3) * 9.25 - (k == 1 ? 30 : 0)};
        liste << Anmerkung::neu({.art = art,
                                 .punkte = punkte,
                                 .striche = {{{0, 0}, {0.5, 1}, {1, 0.2}}},
                                 .farbe = 0xFFD32F2F,
                                 .breite = 2,
                                 .text = QStringLiteral("Anmerkung %1").arg(i)});
    }
    return liste;
}

void maus(QWidget* w, QEvent::Type art, QPointF p, Qt::MouseButton taste, Qt::MouseButtons tasten) {
    QMouseEvent e(art, p, w->mapToGlobal(p), taste, tasten, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

// Per round: one stroke of `schritte` moves; the time per move beside one
// engine rendering of a manual page at the overlay's size.
static void FreihandSchrittNebenSeiteRendern(benchmark::State& state) {
    QFile datei(QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"));
    const QByteArray pdf = datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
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
    const QSize groesse(int(std::lround(a4Breite * dpi / 72)), int(std::lround(a4Hoehe * dpi / 72)));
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

        uhr.restart();
        SeitenRenderAnfrage a;
        a.seite = runde++ % dokument->seitenAnzahl() + 1;
        a.breite = groesse.width();
        a.hoehe = groesse.height();
        a.prioritaet = EnginePrioritaet::Hoch;
        benchmark::DoNotOptimize(test::warteAuf(dokument->seiteRendern(a)).constBits());
        rendern += uhr.nsecsElapsed() / 1e6;
    }
    if (hinzu != int(state.iterations()))
        state.SkipWithError("ein Strich ging verloren");
    state.counters["Schritt ms"] = zug / double(state.iterations());
    state.counters["Seite ms"] = rendern / double(state.iterations());
    state.counters["Schritt/Seite"] = zug / rendern;
}
BENCHMARK(FreihandSchrittNebenSeiteRendern)->Arg(0)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
