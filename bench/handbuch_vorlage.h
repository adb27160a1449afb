#pragma once
// The file the engine benchmarks work on: a TeX manual of several hundred
// pages when one is installed (VELMOR_BENCH_PDF names another), else 300
// generated pages with drawings; read once and measured by the engine.

#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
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

}  // namespace velmor::bench
