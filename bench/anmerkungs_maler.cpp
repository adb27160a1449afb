// Painting the annotation layer of a page, which happens on every rebuild of
// a page overlay, beside the engine rendering the page under it at the same
// size: the layer should cost a small part of what the page itself costs.
#include "data/anmerkungen/anmerkung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "plattform/ansicht_dokument.h"
#include "widgets/anmerkungs_maler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

constexpr double a4Breite = 595.28, a4Hoehe = 841.89;
constexpr int dpi = 150;

// A page full of every kind, spread over the page.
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

QByteArray handbuch() {
    QFile f(QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Per round: the layer of `anzahl` annotations painted over an A4 page at
// 150 dpi, and the engine rendering a page of a real manual at that size.
static void EbeneMalenNebenSeiteRendern(benchmark::State& state) {
    const QByteArray pdf = handbuch();
    if (pdf.isEmpty()) {
        state.SkipWithError("luatex.pdf fehlt");
        return;
    }
    const auto dokument = test::warteAuf(AnsichtDokument::oeffnen(pdf, QStringLiteral("bench:maler")));
    const QList<AnmerkungPtr> anmerkungen = seiteVoll(int(state.range(0)));
    const AngezeigteSeite seite{a4Breite, a4Hoehe, 0};
    const QSize groesse(int(std::lround(a4Breite * dpi / 72)), int(std::lround(a4Hoehe * dpi / 72)));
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

        uhr.restart();
        SeitenRenderAnfrage a;
        a.seite = runde++ % dokument->seitenAnzahl() + 1;
        a.breite = groesse.width();
        a.hoehe = groesse.height();
        a.prioritaet = EnginePrioritaet::Hoch;
        benchmark::DoNotOptimize(test::warteAuf(dokument->seiteRendern(a)).constBits());
        rendern += uhr.nsecsElapsed() / 1e6;
    }
    state.counters["Ebene ms"] = malen / double(state.iterations());
    state.counters["Seite ms"] = rendern / double(state.iterations());
    state.counters["Ebene/Seite"] = malen / rendern;
}
BENCHMARK(EbeneMalenNebenSeiteRendern)->Arg(50)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
