// Rewrites of page content on real files, each beside a reference in the
// same run, with the ratio of our time to it:
// - image recompression of a file of many images (tug2005.pdf): the edit
//   model opening the file, re-encoding its images at 150 dpi and saving,
//   beside qpdf re-encoding the same file's images (--optimize-images);
// - greyscale of a TeX manual (luatex.pdf): the engine pass inside the
//   engine's load and save and the pass over the written file, beside raw
//   PDFium through our bindings walking
//   the same objects (forms descended into, every fill and stroke colour set
//   to its grey, content generated once per page) inside the same load and
//   save.
// The files: VELMOR_BENCH_BILDER_PDF and VELMOR_BENCH_PDF name others.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/farben_pdfium.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "datei_vorlage.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

using namespace velmor;

namespace {

const bench::DateiVorlage& bilderVorlage() {
    static const bench::DateiVorlage v = bench::dateiVorlage(
        {qEnvironmentVariable("VELMOR_BENCH_BILDER_PDF"), QStringLiteral("/usr/share/doc/texlive-doc/dvipdfmx/tug2005.pdf"),
         QStringLiteral("/usr/share/texlive/texmf-dist/doc/dvipdfmx/tug2005.pdf")});
    return v;
}

// Raw PDFium's greyscale walk: every object's fill and stroke colour set to
// its grey, forms descended into, the content generated once per page.
void rohGrau(FPDF_DOCUMENT d) {
    const PdfiumBindungen& pd = anmerkungen_schreiben::_pdfiumLaden();
    const std::function<void(FPDF_PAGEOBJECT)> objekt = [&](FPDF_PAGEOBJECT o) {
        const int typ = pd.FPDFPageObj_GetType(o);
        if (typ == FPDF_PAGEOBJ_FORM) {
            for (int j = 0; j < pd.FPDFFormObj_CountObjects(o); ++j)
                objekt(pd.FPDFFormObj_GetObject(o, static_cast<unsigned long>(j)));
            return;
        }
        if (typ == FPDF_PAGEOBJ_IMAGE || typ == FPDF_PAGEOBJ_SHADING)
            return;
        unsigned int r = 0, g = 0, b = 0, a = 0;
        if (pd.FPDFPageObj_GetFillColor(o, &r, &g, &b, &a)) {
            const auto k = unsigned(anmerkungen_schreiben::grauwert(int(r), int(g), int(b)));
            pd.FPDFPageObj_SetFillColor(o, k, k, k, a);
        }
        if (pd.FPDFPageObj_GetStrokeColor(o, &r, &g, &b, &a)) {
            const auto k = unsigned(anmerkungen_schreiben::grauwert(int(r), int(g), int(b)));
            pd.FPDFPageObj_SetStrokeColor(o, k, k, k, a);
        }
    };
    for (int i = 0; i < pd.FPDF_GetPageCount(d); ++i) {
        EngineSeite seite(d, i);
        for (int k = 0; k < pd.FPDFPage_CountObjects(seite.get()); ++k)
            objekt(pd.FPDFPage_GetObject(seite.get(), k));
        pd.FPDFPage_GenerateContent(seite.get());
    }
}

}  // namespace

static void BilderOptimieren(benchmark::State& state) {
    const bench::DateiVorlage& v = bilderVorlage();
    if (v.pdf.isEmpty()) {
        state.SkipWithError("tug2005.pdf fehlt");
        return;
    }
    const bench::Vorlage alsVorlage{v.pdf, v.pfad, 0};
    double unsere = 0, qpdf = 0, oeffnen = 0, umschreiben = 0;
    OptimierungsErgebnis ergebnis;
    qint64 vorher = v.pdf.size(), nachher = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("bilder.pdf")));
        const double geoeffnet = uhr.nsecsElapsed() / 1e9;
        ergebnis = test::warteAuf(umschreiben::bilderOptimieren(*modell, {150, true, 75}));
        const double optimiert = uhr.nsecsElapsed() / 1e9;
        nachher = test::warteAuf(dokument_speichern::speichern(*modell, true, false)).pdf.size();
        const double s = uhr.nsecsElapsed() / 1e9;
        oeffnen += geoeffnet;
        umschreiben += optimiert - geoeffnet;
        state.SetIterationTime(s);
        unsere += s;
        test::warteAuf(modell->dispose());
        qpdf += bench::programmZeit(alsVorlage, QStringLiteral("qpdf"), [](const QString& quelle, const QString& ordner) {
            return QStringList{QStringLiteral("--optimize-images"), quelle, ordner + QStringLiteral("/aus.pdf")};
        });
    }
    const double n = double(state.iterations());
    state.counters["Bilder"] = ergebnis.bilder;
    state.counters["gespart_MB"] = ergebnis.gespart / 1048576.0;
    state.counters["qpdf_s"] = qpdf / n;
    state.counters["oeffnen_s"] = oeffnen / n;
    state.counters["umschreiben_s"] = umschreiben / n;
    state.counters["Verhaeltnis_qpdf"] = unsere / qpdf;
    std::printf("Bilder optimieren: unsere %.2f s, qpdf --optimize-images %.2f s, Verhältnis %.2f; %d Bilder, "
                "%lld Bytes gespart, Datei %lld -> %lld Bytes\n",
                unsere / n, qpdf / n, unsere / qpdf, ergebnis.bilder, qlonglong(ergebnis.gespart), qlonglong(vorher),
                qlonglong(nachher));
}
BENCHMARK(BilderOptimieren)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

static void GraustufenHandbuch(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    QList<int> alle;
    for (int i = 0; i < v.seiten; ++i)
        alle << i;
    double unsere = 0, roh = 0;
    // Our greyscale also reads the written file once, for forms that hold
    // text and pages the engine must not write: timed on the file as the
    // engine pass writes it.
    QList<int> selbst;
    const QByteArray geschrieben = test::imEngine([&v, &alle, &selbst] {
        EngineDokument d = anmerkungen_schreiben::_dokumentLaden(v.pdf);
        anmerkungen_schreiben::_graustufenImHintergrund(d.get(), alle, &selbst);
        return anmerkungen_schreiben::_speichern(d.get());
    });
    for (auto _ : state) {
        roh += bench::engineSpeicherLauf(v.pdf, [](qint64 handle) {
            EngineArbeiter::instanz().mitDokument(handle, [](FPDF_DOCUMENT d) { rohGrau(d); }).waitForFinished();
        });
        double s = bench::engineSpeicherLauf(v.pdf, [&alle](qint64 handle) {
            anmerkungen_schreiben::farbenInDokument(handle, alle, std::nullopt).waitForFinished();
        });
        QElapsedTimer uhr;
        uhr.start();
        const formen_farben::FormErgebnis formen = formen_farben::formenUmfaerben(
            PdfRoh(geschrieben), anmerkungen_schreiben::_grauAbbildung(), formen_farben::Bilder::bunte, selbst);
        benchmark::DoNotOptimize(formen.nachtrag.bytes().size());
        s += uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
    }
    const double n = double(state.iterations());
    state.counters["Seiten"] = v.seiten;
    state.counters["pdfium_s"] = roh / n;
    state.counters["Verhaeltnis"] = unsere / roh;
    std::printf("Graustufen: unsere %.2f s, PDFium roh %.2f s, Verhältnis %.2f (%d Seiten)\n", unsere / n, roh / n,
                unsere / roh, v.seiten);
}
BENCHMARK(GraustufenHandbuch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
