// Writing sound comments into a saved file: 50 one-minute recordings
// (16 kHz mono 16-bit speech) turned into Sound streams of a TeX manual as
// saved by the pipeline, beside `gzip -9` of the same samples in the same
// run, with the ratio of our time to it.
//
// The file: VELMOR_BENCH_PDF, else luatex.pdf or another TeX manual.
#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/ton/ton.h"
#include "datei_vorlage.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

using namespace velmor;

namespace {

constexpr int anzahl = 50;
// 16,000 samples a second times 2 bytes times 60 seconds gives 1,920,000 bytes a recording, so the
// fifty together hold 96 MB of samples.
constexpr qsizetype minuteBytes = 16000 * 2 * 60;

// Chosen once and kept for the whole process, so the line printed by main and the preparation
// refer to the same bytes.
const bench::DateiVorlage& vorlage() {
    static const bench::DateiVorlage v =
        bench::dateiVorlage({qEnvironmentVariable("VELMOR_BENCH_PDF"),
                             QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"),
                             QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf")});
    return v;
}

// One minute of speech as raw samples (espeak-ng through sox), repeated to
// fill the minute; a tone with noise when the tools are missing.
QByteArray eineMinute() {
    // The sentence is handed over as $0 instead of being pasted into the script, so the shell
    // never parses its text. The raw format asked of sox has to agree with the rate, channels and
    // bits given to wavSchreiben later, because raw samples carry no header that could tell.
    QProcess sprache;
    sprache.start("sh", {"-c", "espeak-ng -v de -s 160 --stdout \"$0\" | sox -t wav - -r 16000 -c 1 -b 16 -e signed "
                               "-L -t raw -",
                         QStringLiteral("Die Maße auf Seite drei stimmen nicht mit dem Plan überein. Bitte prüfen "
                                        "Sie die Bohrungen und die Lage der Fenster, bevor der Plan an die "
                                        "Werkstatt geht, und rufen Sie mich danach kurz an.")});
    sprache.waitForFinished(60000);
    QByteArray stueck = sprache.readAllStandardOutput();
    // Less than one second of sound (32,000 bytes) counts as missing tools; the exit code is not
    // consulted. The replacement lasts four seconds, 128,000 bytes, in which the 220 Hz tone
    // completes 880 whole cycles, and 15 copies of it fill the minute exactly.
    if (stueck.size() < 32000) {
        stueck.resize(32000 * 4);
        quint32 zufall = 1;
        for (qsizetype i = 0; i + 1 < stueck.size(); i += 2) {
            // The fixed seed and the wrap at 32 bits give the same noise on every run. The top
            // byte less 128 lies between -128 and 127, so with the tone's 6000 a sample stays well
            // inside 16 bits.
            zufall = zufall * 1664525u + 1013904223u;
            const double t = double(i / 2) / 16000.0;
            const qint16 wert = qint16(6000 * std::sin(2 * M_PI * 220 * t) + int(zufall >> 24) - 128);
            // Low byte first, the same order that -L asks of sox.
            stueck[i] = char(wert & 0xFF);
            stueck[i + 1] = char((wert >> 8) & 0xFF);
        }
    }
    QByteArray minute;
    // The loop ends because the piece holds at least 32,000 bytes by now; a last copy that
    // overshoots is cut off below.
    while (minute.size() < minuteBytes)
        minute += stueck;
    minute.truncate(minuteBytes);
    return minute;
}

// `toene` holds the recordings as WAV data by comment key, `pcm` the same samples end to end
// without headers, so that the pass and gzip get the same sound to work on.
struct Vorbereitet {
    QByteArray pdf;
    QMap<QString, QByteArray> toene;
    QByteArray pcm;
};

// The manual saved with one sound comment without recording on each of the
// first pages (the placeholders the pass replaces), and the recordings for
// them, each the minute turned by a different number of samples.
const Vorbereitet& vorbereitet() {
    // Runs on the first call, which the benchmark makes ahead of its loop, so opening and saving
    // the manual stay out of the measured time.
    static const Vorbereitet v = [] {
        Vorbereitet v;
        auto modell = test::warteAuf(dokument_laden::oeffnen(vorlage().pdf, QStringLiteral("handbuch.pdf")));
        const int seiten = std::min(anzahl, modell->seitenzahl());
        const QByteArray minute = eineMinute();
        for (int i = 0; i < anzahl; ++i) {
            // A manual of fewer than fifty pages gets several comments a page: with 20 pages, i =
            // 23 gives page 3 and index 1, hence the key t3x1 below. The index counts the comments
            // of a page in the order they are added.
            const int seite = i % seiten;
            const int index = i / seiten;
            anmerkungs_bearbeitung::anmerkungHinzufuegen(*modell, seite,
                                                         Anmerkung::neu({.art = AnmerkungsArt::ton,
                                                                         .punkte = {PdfPunkt{500, 750}},
                                                                         .farbe = 0xFF1565C0,
                                                                         .breite = 2,
                                                                         .text = QStringLiteral("Bitte prüfen")}));
            // The factor 2 keeps the offset even, so no sample is split: i = 1 moves 1,994 bytes
            // (997 samples), i = 49 moves 97,706.
            const qsizetype drehung = 2 * qsizetype(i) * 997 % minuteBytes;
            const QByteArray pcm = minute.mid(drehung) + minute.left(drehung);
            v.pcm += pcm;
            v.toene.insert(QStringLiteral("t%1x%2").arg(seite).arg(index),
                           ton::wavSchreiben(TonDaten{.rate = 16000, .kanaele = 1, .bits = 16, .daten = pcm}));
        }
        v.pdf = test::warteAuf(dokument_speichern::speichern(*modell)).pdf;
        test::warteAuf(modell->dispose());
        return v;
    }();
    return v;
}

void FuenfzigMinutenSchreiben(benchmark::State& state) {
    const Vorbereitet& v = vorbereitet();
    if (v.pdf.isEmpty()) {
        state.SkipWithError("keine Datei");
        return;
    }
    QTemporaryDir ordner;
    const QString pcmPfad = ordner.filePath("toene.pcm");
    {
        // The inner scope closes the file, and so flushes it, before gzip opens it by its path.
        QFile f(pcmPfad);
        f.open(QIODevice::WriteOnly);
        f.write(v.pcm);
    }
    double unsere = 0, gzip = 0;
    qint64 groesse = 0;
    for (auto _ : state) {
        QElapsedTimer uhr;
        uhr.start();
        const QByteArray neu = ton::tonAnnotationenSchreiben(v.pdf, v.toene);
        const double zeit = uhr.nsecsElapsed() / 1e9;
        unsere += zeit;
        groesse = neu.size() - v.pdf.size();
        state.SetIterationTime(zeit);
        // The pass must append: the old bytes stay unchanged in front and the growth is what it
        // added. Anything else marks the run as failed.
        if (!neu.startsWith(v.pdf) || groesse <= 0)
            state.SkipWithError("der Pass hat nichts geschrieben");

        QProcess packer;
        // With the null device as output, neither a pipe nor disk writes slow gzip down; starting
        // it and reading the samples do count.
        packer.setStandardOutputFile(QProcess::nullDevice());
        uhr.restart();
        packer.start("gzip", {"-9", "-c", pcmPfad});
        packer.waitForFinished(-1);
        gzip += uhr.nsecsElapsed() / 1e9;
    }
    const double n = double(state.iterations());
    state.counters["PCM_MB"] = v.pcm.size() / 1e6;
    state.counters["Nachtrag_MB"] = groesse / 1e6;
    state.counters["gzip9_s"] = gzip / n;
    // Both sums cover the same rounds, so the number of rounds cancels out.
    state.counters["Verhaeltnis"] = unsere / gzip;
}
// Manual time, because the loop body also runs gzip, which must not count as ours.
BENCHMARK(FuenfzigMinutenSchreiben)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    benchmark::Initialize(&argc, argv);
    const bench::DateiVorlage& v = vorlage();
    std::printf("Datei: %s (%lld Bytes)\n", qPrintable(v.pfad), qlonglong(v.pdf.size()));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
