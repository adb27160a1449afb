// Form work that grows with the document: recalculating every calculated
// field after a value is set, and finding the fields of the calculation
// order among all objects of a saved file.
#include "data/formular/formular_rechnen.h"
#include "data/formular/formular_skripte.h"
#include "gemeinsam/testhilfe.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velmor;

// n invoice lines (price, quantity, line total) and one grand total.
static void FelderNeuBerechnen(benchmark::State& state) {
    QList<FormFeldZeiger> felder;
    QStringList summen;
    for (int i = 0; i < state.range(0); ++i) {
        const QString n = QString::number(i);
        felder << std::make_shared<const FormFeld>(FormFeld{.name = "preis" + n, .wert = "12,50"});
        felder << std::make_shared<const FormFeld>(FormFeld{.name = "menge" + n, .wert = "3"});
        felder << std::make_shared<const FormFeld>(
            FormFeld{.name = "zeile" + n, .berechnung = Berechnung{"PRD", {"preis" + n, "menge" + n}}});
        summen << "zeile" + n;
    }
    felder << std::make_shared<const FormFeld>(FormFeld{.name = "gesamt", .berechnung = Berechnung{"SUM", summen}});
    const formular_rechnen::FeldWerte werte{{"menge0", "4"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(formular_rechnen::neuBerechnen(felder, werte, {}));
    state.SetLabel(QStringLiteral("%1 Zeilen").arg(state.range(0)).toStdString());
}
BENCHMARK(FelderNeuBerechnen)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A file of n objects, half of them fields, with the order naming ten:
// reading the cross-reference chain, naming every object and appending.
static void RechenfolgeSchreiben(benchmark::State& state) {
    QList<QByteArray> objekte{"<< /Type /Catalog /AcroForm << /Fields [] >> >>"};
    for (int i = 2; i < state.range(0); ++i)
        objekte << (i % 2 ? "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent " + QByteArray::number(i - 1) + " 0 R >>"
                          : "<< /FT /Tx /T (Feld" + QByteArray::number(i) + ") /V (123) >>");
    const QByteArray pdf = test::pdfAusObjekten(objekte);
    FormularSkripte skripte;
    for (int i = 2; i < 22; i += 2)
        skripte.rechenfolge << QStringLiteral("Feld%1").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(formular_skripte::formularSkripteSchreiben(pdf, skripte));
    state.SetLabel(QStringLiteral("%1 Objekte").arg(state.range(0)).toStdString());
}
BENCHMARK(RechenfolgeSchreiben)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
