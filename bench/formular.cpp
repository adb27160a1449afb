// Form work that grows with the document: recalculating every calculated
// field after a value is set, and finding the fields of the calculation
// order among all objects of a saved file.
#include "data/formular_rechnen.h"
#include "data/formular_skripte.h"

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

// A file of n objects, half of them fields, with the order naming ten.
static void RechenfolgeSchreiben(benchmark::State& state) {
    QMap<int, QString> objekte{{1, "<< /Type /Catalog /AcroForm << /Fields [] >> >>"}};
    for (int i = 2; i < state.range(0); ++i)
        objekte.insert(i, i % 2 ? QStringLiteral("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent %1 0 R >>").arg(i - 1)
                                : QStringLiteral("<< /FT /Tx /T (Feld%1) /V (123) >>").arg(i));
    SkriptZiel ziel{.katalog = 1, .groesse = int(state.range(0))};
    for (int i = int(state.range(0)) - 1; i > 0; --i)
        ziel.nummern << i;
    ziel.objekt = [&](int n) -> std::optional<QString> {
        const auto it = objekte.constFind(n);
        return it == objekte.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    FormularSkripte skripte;
    for (int i = 2; i < 22; i += 2)
        skripte.rechenfolge << QStringLiteral("Feld%1").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(formular_skripte::formularSkripteObjekte(ziel, skripte));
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
