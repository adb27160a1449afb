// Page structure on a document of about a thousand pages, each beside qpdf
// doing the same work with --pages:
// - all pages reordered (reversed) and the document saved,
// - 500 pages extracted into a new file,
// - two files of 500 pages merged and the result saved.
// Each row prints the ratio of our time to qpdf's.
//
// The file: VELMOR_BENCH_PDF, else a collection of TeX manuals of 1,036
// pages when one lies in ~/.cache/velmor-bench, else 1,000 generated pages.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "qpdf_zeit.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <tuple>

using namespace velmor;

namespace {

// Measures three page operations of our document model against qpdf on the same input. vorlage()
// prepares that input once, as bytes for our side and as a path for qpdf, plus two halves cut from
// it for the merge. Each benchmark stops its own clock before it runs qpdf, so the two times stay
// apart, and abschluss() turns both sums into counters. main() calls vorlage() first, so the
// preparation counts in neither time.
struct Vorlage {
    QByteArray pdf;
    QString pfad;
    // Its first and second 500 pages as files of their own, cut by qpdf.
    QString erste, zweite;
    QByteArray erstePdf, zweitePdf;
};

// Created on the first call and shared by the prepared inputs and qpdf's results; the directory
// and its files are removed when the static is destroyed at exit.
QTemporaryDir& ordner() {
    static QTemporaryDir o;
    return o;
}

using bench::qpdfSekunden;

// Gives an empty array when the file can't be opened, which the merge benchmark takes as the sign
// that a half is missing.
QByteArray lesen(const QString& pfad) {
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const Vorlage& vorlage() {
    static const Vorlage v = [] {
        Vorlage v;
        if (auto datei = test::ersteLesbareDatei(
                {qEnvironmentVariable("VELMOR_BENCH_PDF"),
                 QDir::homePath() + QStringLiteral("/.cache/velmor-bench/handbuecher-1036.pdf")}))
            std::tie(v.pdf, v.pfad) = *datei;
        // Tests the bytes, not datei, so a file that was found but holds nothing also leads to
        // generated pages. They are written to disk as well because qpdf needs a path.
        if (v.pdf.isEmpty()) {
            v.pdf = test::pdfMitZeichnungen(1000);
            v.pfad = ordner().filePath(QStringLiteral("ein.pdf"));
            QFile f(v.pfad);
            if (f.open(QIODevice::WriteOnly))
                f.write(v.pdf);
        }
        v.erste = ordner().filePath(QStringLiteral("erste.pdf"));
        v.zweite = ordner().filePath(QStringLiteral("zweite.pdf"));
        qpdfSekunden({QStringLiteral("--empty"), QStringLiteral("--pages"), v.pfad, QStringLiteral("1-500"),
              QStringLiteral("--"), v.erste});
        // qpdf counts pages from 1, so this half starts at 501; of 1,036 pages the last 36 go into
        // neither half. The returned time is dropped, as only the file matters here.
        qpdfSekunden({QStringLiteral("--empty"), QStringLiteral("--pages"), v.pfad, QStringLiteral("501-1000"),
              QStringLiteral("--"), v.zweite});
        v.erstePdf = lesen(v.erste);
        v.zweitePdf = lesen(v.zweite);
        return v;
    }();
    return v;
}

void abschluss(benchmark::State& state, double unsere, double ihre, qint64 bytes) {
    const double n = double(state.iterations());
    state.counters["MB"] = bytes / 1e6;
    // Both sums cover all iterations, so their ratio needs no division by n, while qpdf_s is the
    // mean of one run: 6 s of ours and 3 s of qpdf's over 3 iterations give qpdf_s 1 and
    // Verhaeltnis 2. Without a positive qpdf time both counters stay out, which also avoids a
    // division by zero.
    if (ihre > 0) {
        state.counters["qpdf_s"] = ihre / n;
        state.counters["Verhaeltnis"] = unsere / ihre;
    }
}

}  // namespace

// All pages in reverse order, saved: what the user waits for after sorting
// the organiser.
static void AlleSeitenUmordnen(benchmark::State& state) {
    const Vorlage& v = vorlage();
    // Opened once, outside the clock; all iterations work on this same model, so a later one
    // starts from what the one before left.
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuecher.pdf")));
    const int n = modell->seitenzahl();
    QList<int> rueckwaerts;
    // Indices count from 0: 1,000 pages give 999 down to 0, the counterpart of qpdf's range z-1,
    // where z is the last page.
    for (int i = n - 1; i >= 0; --i)
        rueckwaerts.append(i);
    double unsere = 0, ihre = 0;
    qint64 groesse = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        seiten_bearbeitung::umordnen(*modell, rueckwaerts);
        groesse = test::warteAuf(dokument_speichern::speichern(*modell, true, false)).pdf.size();
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        ihre += qpdfSekunden({QStringLiteral("--empty"), QStringLiteral("--pages"), v.pfad, QStringLiteral("z-1"),
                      QStringLiteral("--"), ordner().filePath(QStringLiteral("umgeordnet.pdf"))});
    }
    state.counters["Seiten"] = n;
    abschluss(state, unsere, ihre, groesse);
    test::warteAuf(modell->dispose());
}
// UseManualTime makes the library report the values given to SetIterationTime, so the qpdf run
// inside the loop isn't counted.
BENCHMARK(AlleSeitenUmordnen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Pages 1 to 500 as a new PDF.
static void FuenfhundertExtrahieren(benchmark::State& state) {
    const Vorlage& v = vorlage();
    auto modell = test::warteAuf(dokument_laden::oeffnen(v.pdf, QStringLiteral("handbuecher.pdf")));
    QSet<int> seiten;
    // Indices 0 to 499 are the pages qpdf calls 1-500.
    for (int i = 0; i < 500; ++i)
        seiten.insert(i);
    double unsere = 0, ihre = 0;
    qint64 groesse = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        groesse = test::warteAuf(seiten_bearbeitung::extrahieren(*modell, seiten)).size();
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        ihre += qpdfSekunden({QStringLiteral("--empty"), QStringLiteral("--pages"), v.pfad, QStringLiteral("1-500"),
                      QStringLiteral("--"), ordner().filePath(QStringLiteral("auszug.pdf"))});
    }
    abschluss(state, unsere, ihre, groesse);
    test::warteAuf(modell->dispose());
}
BENCHMARK(FuenfhundertExtrahieren)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Two files of 500 pages merged into a new model (both loaded) and saved.
static void ZweimalFuenfhundertZusammenfuehren(benchmark::State& state) {
    const Vorlage& v = vorlage();
    if (v.erstePdf.isEmpty() || v.zweitePdf.isEmpty()) {
        state.SkipWithError("qpdf could not cut the file into halves");
        return;
    }
    const QList<DateiDaten> dateien{{v.erstePdf, QStringLiteral("erste.pdf")},
                                    {v.zweitePdf, QStringLiteral("zweite.pdf")}};
    double unsere = 0, ihre = 0;
    qint64 groesse = 0;
    int seiten = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        // Loading both inputs falls within the clock. The model is new in each iteration and is
        // disposed of after the clock is read and its page count taken.
        auto modell =
            test::warteAuf(seiten_bearbeitung::zusammenfuehren(dateien, QStringLiteral("Zusammengeführt.pdf")));
        groesse = test::warteAuf(dokument_speichern::speichern(*modell, true, false)).pdf.size();
        const double s = uhr.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        unsere += s;
        seiten = modell->seitenzahl();
        test::warteAuf(modell->dispose());
        ihre += qpdfSekunden({QStringLiteral("--empty"), QStringLiteral("--pages"), v.erste, v.zweite, QStringLiteral("--"),
                      ordner().filePath(QStringLiteral("zusammen.pdf"))});
    }
    state.counters["Seiten"] = seiten;
    abschluss(state, unsere, ihre, groesse);
}
BENCHMARK(ZweimalFuenfhundertZusammenfuehren)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    const Vorlage& v = vorlage();
    std::printf("Datei: %s (%lld Bytes)\n", qPrintable(v.pfad), qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
