// Deskewing 20 pages of a TeX manual, beside ImageMagick's
// `convert -deskew 40%` on the same pages rendered at 200 dpi, in the same
// run, with the ratio of our time to it:
// - the pixel work alone on the rendered pages, level as printed and turned
//   by 2° (our estimate, turn and JPEG against convert reading the PNG,
//   deskewing and writing a JPEG of the same quality);
// - the whole operation of the edit model on a scanned document: the same
//   pages turned by 2°, each stored as a full-page JPEG as a scanner writes
//   them (each page checked, rendered at 200 dpi, measured, turned back and
//   replaced).
#include "data/dokument/bilder_pdf.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/gerade_richten.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "handbuch_vorlage.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace velmor;

namespace {

constexpr int seitenZahl = 20;
// Pages from the body of the manual, past the title pages.
constexpr int erste = 10;

struct Seiten {
    QTemporaryDir ordner;
    QStringList gerade;
    QStringList schraeg;
};

// The pages rendered once at 200 dpi by pdftoppm, and the same turned by
// 2° (white corners); not timed.
const Seiten& seiten() {
    static Seiten s = [] {
        Seiten s;
        const bench::Vorlage& v = bench::handbuchVorlage();
        const QString pdf = s.ordner.filePath(QStringLiteral("handbuch.pdf"));
        QFile f(pdf);
        f.open(QIODevice::WriteOnly);
        f.write(v.pdf);
        f.close();
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-f"), QString::number(erste + 1),
                           QStringLiteral("-l"), QString::number(erste + seitenZahl), QStringLiteral("-png"), pdf,
                           s.ordner.filePath(QStringLiteral("s"))});
        const QStringList namen = QDir(s.ordner.path()).entryList({QStringLiteral("s-*.png")}, QDir::Files, QDir::Name);
        for (const QString& n : namen) {
            const QString pfad = s.ordner.filePath(n);
            s.gerade << pfad;
            QImage bild(pfad);
            const QImage gedreht = gerade_richten::geradeDrehen(bild.convertToFormat(QImage::Format_ARGB32), 2.0);
            const QString schraeg = s.ordner.filePath(QStringLiteral("schraeg-") + n);
            gedreht.save(schraeg, "PNG");
            s.schraeg << schraeg;
        }
        return s;
    }();
    return s;
}

double convertZeit(const QStringList& dateien, const QString& ordner) {
    const QString programm = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (programm.isEmpty())
        return 0;
    QElapsedTimer uhr;
    uhr.start();
    for (int i = 0; i < dateien.size(); ++i)
        QProcess::execute(programm, {dateien[i], QStringLiteral("-deskew"), QStringLiteral("40%"),
                                     QStringLiteral("-quality"), QStringLiteral("88"),
                                     ordner + QStringLiteral("/im-%1.jpg").arg(i)});
    return uhr.nsecsElapsed() / 1e9;
}

// Our pixel work on the same files, each read as ImageMagick reads it.
double unsereZeit(const QStringList& dateien, int& gedreht) {
    QElapsedTimer uhr;
    uhr.start();
    gedreht = 0;
    for (const QString& d : dateien) {
        const QImage bild = QImage(d).convertToFormat(QImage::Format_ARGB32);
        const QByteArray pixel(reinterpret_cast<const char*>(bild.constBits()), bild.sizeInBytes());
        if (gerade_richten::seiteGeradeRechnen(pixel, bild.width(), bild.height()).jpeg)
            ++gedreht;
    }
    return uhr.nsecsElapsed() / 1e9;
}

void vergleichen(benchmark::State& state, bool schraeg) {
    const Seiten& s = seiten();
    const QStringList& dateien = schraeg ? s.schraeg : s.gerade;
    if (dateien.isEmpty()) {
        state.SkipWithError("keine Seiten gerendert");
        return;
    }
    double unsere = 0, im = 0;
    int gedreht = 0;
    for (auto _ : state) {
        QTemporaryDir aus;
        im += convertZeit(dateien, aus.path());
        const double t = unsereZeit(dateien, gedreht);
        state.SetIterationTime(t);
        unsere += t;
    }
    const double n = double(state.iterations());
    state.counters["Seiten"] = double(dateien.size());
    state.counters["convert_s"] = im / n;
    state.counters["Verhaeltnis"] = im > 0 ? unsere / im : 0;
    std::printf("Gerade richten (%s, %lld Seiten, %d gedreht): unsere %.2f s, convert -deskew 40%% %.2f s, "
                "Verhältnis %.2f\n",
                schraeg ? "um 2° gedreht" : "gerade", qlonglong(dateien.size()), gedreht, unsere / n, im / n,
                im > 0 ? unsere / im : 0.0);
}

}  // namespace

static void PixelGerade(benchmark::State& state) { vergleichen(state, false); }
BENCHMARK(PixelGerade)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

static void PixelSchraeg(benchmark::State& state) { vergleichen(state, true); }
BENCHMARK(PixelSchraeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The turned pages as a scanned document: one JPEG per A4 page; not timed.
QByteArray gescanntesDokument(const QStringList& dateien) {
    QList<BildSeite> seiten;
    for (const QString& d : dateien) {
        QByteArray jpeg;
        QBuffer puffer(&jpeg);
        puffer.open(QIODevice::WriteOnly);
        QImage(d).convertToFormat(QImage::Format_RGB32).save(&puffer, "JPEG", 88);
        seiten.append({jpeg, 595, 842});
    }
    return test::warteAuf(bilder_pdf::bilderPdf(seiten));
}

static void ModellGanz(benchmark::State& state) {
    const Seiten& s = seiten();
    if (s.schraeg.isEmpty()) {
        state.SkipWithError("keine Seiten gerendert");
        return;
    }
    const QByteArray scan = gescanntesDokument(s.schraeg);
    QSet<int> indizes;
    for (int i = 0; i < s.schraeg.size(); ++i)
        indizes << i;
    double unsere = 0, im = 0;
    for (auto _ : state) {
        auto modell = test::warteAuf(dokument_laden::oeffnen(scan, QStringLiteral("scan.pdf")));
        QElapsedTimer uhr;
        uhr.start();
        const auto ergebnis = test::warteAuf(umschreiben::geradeRichten(*modell, indizes));
        const double t = uhr.nsecsElapsed() / 1e9;
        test::warteAuf(modell->dispose());
        QTemporaryDir aus;
        im += convertZeit(s.schraeg, aus.path());
        state.SetIterationTime(t);
        unsere += t;
        state.counters["ersetzt"] = double(ergebnis.seiten.size());
    }
    const double n = double(state.iterations());
    std::printf("Gerade richten im Modell (%lld gescannte Seiten, um 2° gedreht, mit Schreiben und Rendern): "
                "unsere %.2f s, convert -deskew 40%% %.2f s, Verhältnis %.2f\n",
                qlonglong(indizes.size()), unsere / n, im / n, im > 0 ? unsere / im : 0.0);
}
BENCHMARK(ModellGanz)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    return bench::handbuchBenchmarks(argc, argv);
}
