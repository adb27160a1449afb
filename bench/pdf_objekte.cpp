// The system's own object reader and incremental writer on a large file:
// scanning all objects (some in object streams), walking the page tree,
// parsing every object, and appending an incremental update.
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "gemeinsam/pdf_bauen.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

// 2,000 pages with a content stream each, and 5 annotations per page, 4 of
// them in object streams of 100 objects: 14,000 objects in all.
struct GrosseDatei {
    QByteArray pdf;
    qint64 objekte = 0;
    qint64 seiten = 2000;

    GrosseDatei() {
        QList<std::pair<qint64, QByteArray>> einfach{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
        QList<std::pair<qint64, QByteArray>> gepackt;
        QByteArray kinder;
        qint64 naechste = 3;
        for (qint64 s = 0; s < seiten; ++s) {
            const qint64 seite = naechste++;
            const qint64 inhalt = naechste++;
            QByteArray annots;
            for (int a = 0; a < 5; ++a) {
                const qint64 annot = naechste++;
                annots += QByteArray::number(annot) + " 0 R ";
                const QByteArray text = "<< /Type /Annot /Subtype /Square /Rect [" + QByteArray::number(10 * a) +
                                        " 10 100 100] /P " + QByteArray::number(seite) +
                                        " 0 R /Contents (Anmerkung) /M (D:20240303140509+01'00') >>";
                (a == 0 ? einfach : gepackt).append({annot, text});
            }
            kinder += QByteArray::number(seite) + " 0 R ";
            const QByteArray strom = "BT /F1 12 Tf 72 700 Td (Seite " + QByteArray::number(s + 1) + ") Tj ET";
            einfach.append({seite, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                                       QByteArray::number(inhalt) + " 0 R /Annots [" + annots + "] >>"});
            einfach.append({inhalt, "<< /Length " + QByteArray::number(strom.size()) + " >>\nstream\n" + strom +
                                        "\nendstream"});
        }
        einfach.append({2, "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(seiten) + " >>"});
        for (qsizetype i = 0; i < gepackt.size(); i += 100)
            einfach.append({naechste++, test::objektStrom(gepackt.mid(i, 100))});
        objekte = naechste - 1;
        pdf = test::pdfAusNummerierten(einfach);
    }
};

const GrosseDatei& datei() {
    static const GrosseDatei d;
    return d;
}

void PdfObjekteDurchsuchen(benchmark::State& state) {
    const GrosseDatei& d = datei();
    for (auto _ : state) {
        const PdfObjekte objekte = PdfObjekte::text(d.pdf);
        benchmark::DoNotOptimize(objekte.anzahl());
    }
    state.SetBytesProcessed(state.iterations() * d.pdf.size());
    state.SetLabel(std::to_string(PdfObjekte::text(d.pdf).anzahl()) + " Objekte, " +
                   std::to_string(d.pdf.size() / 1024) + " KiB");
}
BENCHMARK(PdfObjekteDurchsuchen)->Unit(benchmark::kMillisecond);

void PdfObjekteSeitenbaum(benchmark::State& state) {
    const PdfObjekte objekte = PdfObjekte::text(datei().pdf);
    for (auto _ : state)
        benchmark::DoNotOptimize(objekte.seiten().size());
}
BENCHMARK(PdfObjekteSeitenbaum)->Unit(benchmark::kMillisecond);

void PdfObjekteAlleParsen(benchmark::State& state) {
    const PdfObjekte objekte = PdfObjekte::text(datei().pdf);
    const QList<qint64> nummern = objekte.objektNummern();
    for (auto _ : state) {
        qsizetype dicts = 0;
        for (const qint64 n : nummern)
            dicts += objekte.dict(PdfVerweis{n}) != nullptr;
        benchmark::DoNotOptimize(dicts);
    }
    state.SetItemsProcessed(state.iterations() * nummern.size());
}
BENCHMARK(PdfObjekteAlleParsen)->Unit(benchmark::kMillisecond);

void PdfRohNachtragen(benchmark::State& state) {
    const GrosseDatei& d = datei();
    // Every 20th page gets a changed dictionary, and one new object.
    for (auto _ : state) {
        const PdfRoh roh(d.pdf);
        QMap<qint64, QByteArray> aenderung;
        for (const qint64 seite : pdf_nachtrag::seitenObjekte(roh)) {
            if (seite % 20 == 3)
                aenderung.insert(seite, roh.dict(seite)->chopped(2) + "/VelmorGeprueft true >>");
        }
        aenderung.insert(roh.groesse(), "<< /Neu true >>");
        benchmark::DoNotOptimize(roh.nachtragen(aenderung).size());
    }
}
BENCHMARK(PdfRohNachtragen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
