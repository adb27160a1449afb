// Pages as pictures and sheets of several pages on every page of a TeX
// manual. Beside each, in the same run, raw PDFium through our bindings
// doing the same work on the engine thread ("pdfium_s", with our time over
// it as "Verhaeltnis"): for the pictures load, render at 150 dpi on white,
// encode with the same JPEG encoder, replace the page's objects by the
// image, save; for
// the sheets load, FPDF_ImportNPagesToOne 2 × 2 on A4, save. The pictures
// also print pdftoppm writing every page as a JPEG at 150 dpi ("pdftoppm_s").
//
// The file: a TeX manual of several hundred pages when one is installed
// (VELMOR_BENCH_PDF names another), else 300 generated pages.
#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

constexpr int dpi = 150;

// The same steps written straight against the bindings.
void rohAlsBild(FPDF_DOCUMENT dokument) {
    const PdfiumBindungen& pd = as::_pdfiumLaden();
    const int n = pd.FPDF_GetPageCount(dokument);
    for (int i = 0; i < n; ++i) {
        FPDF_PAGE seite = pd.FPDF_LoadPage(dokument, i);
        if (!seite)
            continue;
        const int drehung = pd.FPDFPage_GetRotation(seite);
        pd.FPDFPage_SetRotation(seite, 0);
        float l = 0, u = 0, r = 0, o = 0;
        if (!pd.FPDFPage_GetCropBox(seite, &l, &u, &r, &o))
            pd.FPDFPage_GetMediaBox(seite, &l, &u, &r, &o);
        const double w = std::abs(r - l), h = std::abs(o - u);
        const int bw = std::max(1, int(std::lround(w * dpi / 72))), bh = std::max(1, int(std::lround(h * dpi / 72)));
        FPDF_BITMAP bitmap = pd.FPDFBitmap_Create(bw, bh, 0);
        pd.FPDFBitmap_FillRect(bitmap, 0, 0, bw, bh, 0xFFFFFFFF);
        pd.FPDF_RenderPageBitmap(bitmap, seite, 0, 0, bw, bh, 0, 0);
        const QImage bild(static_cast<const uchar*>(pd.FPDFBitmap_GetBuffer(bitmap)), bw, bh,
                          pd.FPDFBitmap_GetStride(bitmap), QImage::Format_RGB32);
        // The same codec at the same quality.
        const QByteArray jpeg = as::_jpegKodieren(bild);
        pd.FPDFBitmap_Destroy(bitmap);
        JpegQuelle quelle{reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size()};
        FPDF_FILEACCESS zugriff{(unsigned long)jpeg.size(), &as::_blockLesen, &quelle};
        FPDF_PAGEOBJECT neu = pd.FPDFPageObj_NewImageObj(dokument);
        pd.FPDFImageObj_LoadJpegFileInline(nullptr, 0, neu, &zugriff);
        for (int k = pd.FPDFPage_CountObjects(seite) - 1; k >= 0; --k) {
            FPDF_PAGEOBJECT alt = pd.FPDFPage_GetObject(seite, k);
            if (pd.FPDFPage_RemoveObject(seite, alt))
                pd.FPDFPageObj_Destroy(alt);
        }
        pd.FPDFImageObj_SetMatrix(neu, w, 0, 0, h, std::min(l, r), std::min(u, o));
        pd.FPDFPage_InsertObject(seite, neu);
        pd.FPDFPage_GenerateContent(seite);
        pd.FPDFPage_SetRotation(seite, drehung);
        pd.FPDF_ClosePage(seite);
    }
}

// Seconds pdftoppm takes to write every page as a JPEG at 150 dpi.
double pdftoppmZeit(const bench::Vorlage& v) {
    return bench::programmZeit(v, QStringLiteral("pdftoppm"), [](const QString& quelle, const QString& ordner) {
        return QStringList{QStringLiteral("-jpeg"), QStringLiteral("-r"), QString::number(dpi), quelle,
                           ordner + QStringLiteral("/s")};
    });
}

}  // namespace

static void SeitenAlsBild(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    QList<int> alle;
    for (int i = 0; i < v.seiten; ++i)
        alle << i;
    double unsere = 0, roh = 0;
    for (auto _ : state) {
        const double s = bench::engineSpeicherLauf(v.pdf, [&](qint64 handle) {
            benchmark::DoNotOptimize(test::warteAuf(as::seitenAlsBildInDokument(handle, alle, dpi)));
        });
        unsere += s;
        state.SetIterationTime(s);
        roh += bench::engineSpeicherLauf(v.pdf, [](qint64 handle) {
            EngineArbeiter::instanz().mitDokument(handle, [](FPDF_DOCUMENT d) { rohAlsBild(d); }).waitForFinished();
        });
    }
    const double n = double(state.iterations());
    state.counters["Seiten"] = v.seiten;
    state.counters["pdfium_s"] = roh / n;
    state.counters["Verhaeltnis"] = unsere / roh;
    state.counters["pdftoppm_s"] = pdftoppmZeit(v);
}
// Rendering and packing several hundred pages takes about a minute: one run.
BENCHMARK(SeitenAlsBild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

static void VierSeitenProBlatt(benchmark::State& state) {
    const bench::Vorlage& v = bench::handbuchVorlage();
    double unsere = 0, roh = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        bytes = test::warteAuf(as::mehrereSeitenProBlatt(v.pdf, 2, 2, 595.28, 841.89)).size();
        const double s = uhr.nsecsElapsed() / 1e9;
        unsere += s;
        state.SetIterationTime(s);
        uhr.restart();
        const QByteArray pdf = v.pdf;
        const QByteArray blaetter = EngineArbeiter::instanz()
                                        .ausfuehren([pdf] {
                                            const PdfiumBindungen& pd = as::_pdfiumLaden();
                                            FPDF_DOCUMENT quelle =
                                                pd.FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr);
                                            FPDF_DOCUMENT ziel = pd.FPDF_ImportNPagesToOne(quelle, 595.28f, 841.89f, 2, 2);
                                            QByteArray aus = as::_speichern(ziel);
                                            pd.FPDF_CloseDocument(ziel);
                                            pd.FPDF_CloseDocument(quelle);
                                            return aus;
                                        })
                                        .result();
        benchmark::DoNotOptimize(blaetter.size());
        roh += uhr.nsecsElapsed() / 1e9;
    }
    const double n = double(state.iterations());
    state.counters["Seiten"] = v.seiten;
    state.counters["MB"] = bytes / 1e6;
    state.counters["pdfium_s"] = roh / n;
    state.counters["Verhaeltnis"] = unsere / roh;
}
BENCHMARK(VierSeitenProBlatt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
