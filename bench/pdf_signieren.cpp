// Signing a whole manual: the signing update with a visible field and two
// stamp copies, the CMS over every covered byte, the value written into
// its gap and the file written, beside qpdf copying the same file in the
// same run. The row prints the ratio of our time to qpdf's.
//
// The file: VELMOR_BENCH_PDF, else luatex.pdf of the installed TeX
// documentation.
#include "datei_vorlage.h"
#include "qpdf_zeit.h"
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

const bench::DateiVorlage& vorlage() {
    static const bench::DateiVorlage v = bench::dateiVorlage(
        {qEnvironmentVariable("VELMOR_BENCH_PDF"), QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf")});
    return v;
}

}  // namespace

static void ManualSignieren(benchmark::State& state) {
    if (vorlage().pdf.isEmpty()) {
        state.SkipWithError("luatex.pdf missing");
        return;
    }
    const Pfx pfx = Pfx::lesen(digitale_id::_erstellen("Bench", "Velmor", "", "Kennwort",
                                                       QDateTime::currentDateTimeUtc()),
                               "Kennwort");
    signatur::SignaturAngaben angaben;
    angaben.name = "Bench";
    angaben.grund = "Freigabe";
    angaben.rechteck = PdfRechteck{72, 72, 252, 112};
    angaben.stil.grafik = SignaturGrafik::name;
    angaben.weitereSeiten = {{1, 0}, {2, 0}};
    angaben.pades = true;
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath(QStringLiteral("signiert.pdf"));
    double unsere = 0, ihre = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(vorlage().pdf, angaben);
        const QByteArray signiert = v.einsetzen(cms::cmsSignieren(v.zuSignieren(), pfx, true));
        QFile datei(ziel);
        if (!datei.open(QIODevice::WriteOnly) || datei.write(signiert) != signiert.size()) {
            state.SkipWithError("not written");
            return;
        }
        datei.close();
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        ihre += bench::qpdfSekunden({vorlage().pfad, ordner.filePath(QStringLiteral("kopie.pdf"))});
    }
    const double n = double(state.iterations());
    state.counters["MB"] = vorlage().pdf.size() / 1e6;
    if (ihre > 0) {
        state.counters["qpdf_s"] = ihre / n;
        state.counters["Verhaeltnis"] = unsere / ihre;
    }
}
BENCHMARK(ManualSignieren)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    std::printf("Datei: %s\n", qPrintable(vorlage().pfad));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
