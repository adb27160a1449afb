// Saving after one added annotation, the path a user waits for on Ctrl+S:
// the editor's save of the model (every pass, the check that the file
// opens) and the file written as the editor writes it (a temporary file
// beside it, synced, renamed), beside a plain program on the engine's
// public API doing the same (bench/roh/speichern.cpp: page 1 loaded, one
// square annotation, an incremental save into a file written the same safe
// way), in turn, pair by pair. Before each run the target file is the
// original again. Prints the median of the per-pair ratios, whether the
// saved file starts with the original bytes, the size of the update beside
// the engine's, how many times the change itself (the objects the update
// adds) the update is, and the peak memory each adds, beside the file's
// size.
//
// Files: texlive-en.pdf (1.2 MB), luatex.pdf (1.8 MB) and the 1,036-page
// collection of manuals (made once by qpdf, as for bench_oeffnen_echt);
// VELMOR_BENCH_PDF adds another.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/pdf/pdf_nachtrag.h"
#include "grosses_dokument.h"
#include "messreihe.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/grosse_puffer.h"
#include "plattform/pdfium_bindungen.h"
#include "widgets/datei_dialoge.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace velmor;

namespace {

void annotationHinzufuegen(PdfBearbeitung& modell) {
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        modell, 0,
        Anmerkung::neu(
            {.art = AnmerkungsArt::rechteck, .punkte = {{60, 600}, {200, 650}}, .farbe = 0xFFD32F2F, .breite = 2}));
}

// A field of /proc/self/status in kB.
qint64 statusKb(const char* feld) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& zeile : f.readAll().split('\n'))
        if (zeile.startsWith(feld))
            return zeile.mid(qstrlen(feld)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The target as a user's file stands before a save: written and on the
// disk. A file still waiting in the page cache makes the next write, and
// dropping it on the rename, cost whatever the kernel's write-back has or
// has not done meanwhile, on each side differently.
void dateiSetzen(const QString& ziel, const QByteArray& inhalt) {
    QFile f(ziel);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(inhalt) != inhalt.size() || !f.flush() ||
        ::fsync(f.handle()) != 0)
        qFatal("%s nicht geschrieben", qPrintable(ziel));
}

// Ours: the save and the file written, as the editor does on Ctrl+S.
SpeicherErgebnis unsereSpeichern(PdfBearbeitung& modell, const QString& ziel) {
    SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(modell, true, false));
    test::warteAuf(datei_dialoge::dateiUeberschreiben(ziel, e.pdf));
    return e;
}

// The plain program in its own process: its time for the save with the
// file written, the bytes it wrote, what it added to its peak. Its second
// round's time counts: the first also sets up the engine's fonts for the
// process, which ours did when it showed the page. Its first round's peak
// counts: the second reuses the heap the first freed and adds next to
// nothing, where ours is measured on the first save of its process.
struct Roh {
    double ms = -1;
    qint64 groesse = 0;
    qint64 spitzeKb = 0;
};

Roh rohLauf(const QString& pfad, const QString& ziel) {
    QProcess kind;
    kind.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_roh_speichern"), {pfad, ziel, "2"});
    Roh r;
    if (!kind.waitForFinished(600000) || kind.exitCode() != 0) {
        std::fprintf(stderr, "bench_roh_speichern: %s\n", kind.readAllStandardError().constData());
        return r;
    }
    const QList<QByteArray> zeilen = kind.readAllStandardOutput().trimmed().split('\n');
    for (qsizetype i = 0; i < zeilen.size(); ++i)
        for (const QByteArray& feld : zeilen[i].split(' ')) {
            const QList<QByteArray> paar = feld.split('=');
            if (paar.size() != 2)
                continue;
            if (paar[0] == "ms")
                r.ms = paar[1].toDouble();
            else if (paar[0] == "groesse")
                r.groesse = paar[1].toLongLong();
            else if (paar[0] == "spitze_kb" && i == 0)
                r.spitzeKb = paar[1].toLongLong();
        }
    return r;
}

// Child process: how far one save with its file write raises the peak
// resident set above where it stood before, in bytes; the file is in
// memory and open with the annotation added before the peak is reset.
int speicherKind(const QString& pfad) {
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray pdf = f.readAll();
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath(QStringLiteral("ziel.pdf"));
    dateiSetzen(ziel, pdf);
    std::shared_ptr<PdfBearbeitung> modell = test::warteAuf(dokument_laden::oeffnen(pdf, QFileInfo(pfad).fileName()));
    annotationHinzufuegen(*modell);
    // What the open starts in the background has ended before the peak is
    // reset: the peak is the save's.
    QThreadPool::globalInstance()->waitForDone();
    EngineArbeiter::instanz().ausfuehren([] {}).waitForFinished();
    QFile zuruecksetzen(QStringLiteral("/proc/self/clear_refs"));
    if (!zuruecksetzen.open(QIODevice::WriteOnly) || zuruecksetzen.write("5") != 1)
        return 1;
    zuruecksetzen.close();
    const qint64 vorher = statusKb("VmRSS:");
    const qsizetype groesse = unsereSpeichern(*modell, ziel).pdf.size();
    const qint64 spitze = statusKb("VmHWM:");
    std::printf("%lld %lld\n", (spitze - vorher) * 1024, qlonglong(groesse));
    test::warteAuf(modell->dispose());
    return 0;
}

// The peak our save adds in a child process, in bytes; -1 when it fails.
qint64 spitzeMessen(const QString& pfad) {
    QProcess kind;
    kind.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--speicher"), pfad});
    if (!kind.waitForFinished(600000) || kind.exitCode() != 0)
        return -1;
    bool ok = false;
    const qint64 wert = kind.readAllStandardOutput().split(' ').value(0).toLongLong(&ok);
    return ok ? wert : -1;
}

// The bytes of the objects the update past `original` adds (numbers the
// original does not hold): what the change itself takes.
qsizetype aenderung(const QByteArray& original, const QByteArray& gespeichert) {
    try {
        const PdfRoh vorher(original);
        const PdfRoh nachher(gespeichert);
        qsizetype summe = 0;
        for (auto it = nachher.versaetze().cbegin(); it != nachher.versaetze().cend(); ++it)
            if (it.value() >= original.size() && !vorher.versaetze().contains(it.key()))
                summe += nachher.objektRoh(it.key()).value_or(QByteArray()).size();
        return summe;
    } catch (const std::exception&) {
        return 0;
    }
}

void messen(const QString& pfad, int runden) {
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray pdf = f.readAll();
    QTemporaryDir ordner;
    const QString unserZiel = ordner.filePath(QStringLiteral("unsere.pdf"));
    const QString rohesZiel = ordner.filePath(QStringLiteral("roh.pdf"));
    auto modell = test::warteAuf(dokument_laden::oeffnen(pdf, QFileInfo(pfad).fileName()));
    annotationHinzufuegen(*modell);
    bench::Messreihe unsere, rohe, verhaeltnisse;
    bool vorne = true, angehaengt = true;
    qsizetype unsereGroesse = 0, geaendert = 0;
    qint64 roheGroesse = 0;
    QStringList uebersprungen;
    for (int i = 0; i <= runden; ++i) {
        dateiSetzen(unserZiel, pdf);
        QElapsedTimer uhr;
        uhr.start();
        const SpeicherErgebnis e = unsereSpeichern(*modell, unserZiel);
        const double ms = uhr.nsecsElapsed() / 1e6;
        dateiSetzen(rohesZiel, pdf);
        const Roh roh = rohLauf(pfad, rohesZiel);
        if (roh.ms <= 0)
            return;
        if (i == 0)
            continue;  // warm-up
        unsere.werte.push_back(ms);
        rohe.werte.push_back(roh.ms);
        verhaeltnisse.werte.push_back(ms / roh.ms);
        vorne = vorne && e.pdf.startsWith(pdf);
        angehaengt = angehaengt && e.angehaengt;
        unsereGroesse = e.pdf.size();
        roheGroesse = roh.groesse;
        uebersprungen = e.uebersprungen;
        if (geaendert == 0)
            geaendert = aenderung(pdf, e.pdf);
    }
    std::printf("%s (%.1f MB, %d Seiten): Speichern mit Datei %.1f ms, einfaches Programm %.1f ms, Verhältnis "
                "(Median je Paar) %.2f; Original vorne: %s, angehängt: %s\n",
                qPrintable(QFileInfo(pfad).fileName()), pdf.size() / 1e6, modell->seitenzahl(), unsere.median(),
                rohe.median(), verhaeltnisse.median(), vorne ? "ja" : "nein", angehaengt ? "ja" : "nein");
    std::printf("  Nachtrag %lld Bytes, Engine %lld Bytes, Änderung (neue Objekte) %lld Bytes; Nachtrag/Änderung "
                "%.2f, Engine/Änderung %.2f\n",
                qlonglong(unsereGroesse - pdf.size()), qlonglong(roheGroesse - pdf.size()), qlonglong(geaendert),
                geaendert > 0 ? double(unsereGroesse - pdf.size()) / double(geaendert) : 0.0,
                geaendert > 0 ? double(roheGroesse - pdf.size()) / double(geaendert) : 0.0);
    if (!uebersprungen.isEmpty())
        std::printf("  nicht geschrieben: %s\n", qPrintable(uebersprungen.join(QStringLiteral(", "))));
    test::warteAuf(modell->dispose());
    const qint64 unsereSpitze = spitzeMessen(pfad);
    dateiSetzen(rohesZiel, pdf);
    const qint64 roheSpitze = rohLauf(pfad, rohesZiel).spitzeKb * 1024;
    std::printf("  Speicherspitze des Speicherns: %.1f MB (%.2f × Dateigröße %.1f MB), einfaches Programm %.1f MB\n",
                unsereSpitze / 1e6, double(unsereSpitze) / double(pdf.size()), pdf.size() / 1e6, roheSpitze / 1e6);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    // The allocator's rules as the program sets them at its start.
    grosse_puffer::speicherRegelnSetzen();
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    if (argc == 3 && qstrcmp(argv[1], "--speicher") == 0)
        return speicherKind(QString::fromLocal8Bit(argv[2]));
    const int runden = qEnvironmentVariableIntValue("VELMOR_BENCH_RUNDEN") > 0
                           ? qEnvironmentVariableIntValue("VELMOR_BENCH_RUNDEN")
                           : 5;
    // VELMOR_BENCH_NUR=1 measures only the file VELMOR_BENCH_PDF names.
    const bool nur = qEnvironmentVariableIntValue("VELMOR_BENCH_NUR") > 0;
    for (const QString& pfad :
         {qEnvironmentVariable("VELMOR_BENCH_PDF"),
          QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf"),
          QStringLiteral("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"), bench::grossesDokument()})
        if (!pfad.isEmpty() && QFile::exists(pfad) && (!nur || pfad == qEnvironmentVariable("VELMOR_BENCH_PDF")))
            messen(pfad, runden);
    return 0;
}
