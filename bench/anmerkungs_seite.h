#pragma once
// The page the annotation-layer benchmarks work on: an A4 page at 150 dpi
// full of annotations of every kind, and the reference they are timed
// against, the engine rendering a page of a real manual at the same size.

#include "data/anmerkungen/anmerkung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "plattform/ansicht_dokument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QSize>
#include <benchmark/benchmark.h>
#include <cmath>

namespace velmor::bench {

inline constexpr double a4Breite = 595.28, a4Hoehe = 841.89;
inline constexpr int dpi = 150;

inline QSize a4Pixel() {
    return QSize(int(std::lround(a4Breite * dpi / 72)), int(std::lround(a4Hoehe * dpi / 72)));
}

// A page full of every kind, spread over the page.
inline QList<AnmerkungPtr> seiteVoll(int anzahl) {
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

// The manual whose pages are the reference; empty when it is not installed.
inline QByteArray referenzHandbuch() {
    QFile f(QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Milliseconds for the engine to render page `runde` (counted round the
// document) at `groesse`, as a page overlay would ask for it.
inline double seiteRendernMs(AnsichtDokument& dokument, int runde, QSize groesse) {
    QElapsedTimer uhr;
    uhr.start();
    SeitenRenderAnfrage a;
    a.seite = runde % dokument.seitenAnzahl() + 1;
    a.breite = groesse.width();
    a.hoehe = groesse.height();
    a.prioritaet = EnginePrioritaet::Hoch;
    benchmark::DoNotOptimize(test::warteAuf(dokument.seiteRendern(a)).constBits());
    return uhr.nsecsElapsed() / 1e6;
}

// Runs the registered benchmarks inside a widget application, offscreen
// unless a platform is named.
inline int widgetBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}  // namespace velmor::bench
