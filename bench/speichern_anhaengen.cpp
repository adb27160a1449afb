// Saving after one added annotation, the path a user waits for on Ctrl+S:
// the editor's save of the model (every pass, the check that the file
// opens), beside the engine alone doing the same change (open the bytes,
// one square annotation on page 1, incremental save), in turn, pair by
// pair. Prints the median of the per-pair ratios, whether the saved file
// starts with the original bytes, the size of the update beside the
// engine's, and how many times the change itself (the objects the update
// adds) the update is.
//
// Files: texlive-en.pdf (1.2 MB) and the 1,036-page collection of manuals
// (made once by qpdf, as for bench_oeffnen_echt); VELMOR_BENCH_PDF adds
// another.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/pdf/pdf_nachtrag.h"
#include "grosses_dokument.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/grosse_puffer.h"
#include "plattform/pdfium_bindungen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmor;

namespace {

struct Schreiber : FPDF_FILEWRITE {
    QByteArray* ziel = nullptr;
};

int blockSchreiben(FPDF_FILEWRITE* block, const void* daten, unsigned long groesse) {
    static_cast<Schreiber*>(block)->ziel->append(static_cast<const char*>(daten), qsizetype(groesse));
    return 1;
}

// The engine alone: open, one annotation on page 1, incremental save, close.
QByteArray rohSpeichern(const QByteArray& pdf) {
    return EngineArbeiter::instanz()
        .ausfuehren([pdf] {
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            FPDF_DOCUMENT d = pd.FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr);
            FPDF_PAGE seite = pd.FPDF_LoadPage(d, 0);
            FPDF_ANNOTATION a = pd.FPDFPage_CreateAnnot(seite, FPDF_ANNOT_SQUARE);
            const FS_RECTF r{60, 650, 200, 600};
            pd.FPDFAnnot_SetRect(a, &r);
            pd.FPDFPage_CloseAnnot(a);
            pd.FPDF_ClosePage(seite);
            QByteArray bytes;
            Schreiber s;
            s.version = 1;
            s.WriteBlock = &blockSchreiben;
            s.ziel = &bytes;
            pd.FPDF_SaveAsCopy(d, &s, FPDF_INCREMENTAL);
            pd.FPDF_CloseDocument(d);
            return bytes;
        })
        .result();
}

double rohLauf(const QByteArray& pdf, qsizetype& groesse) {
    QElapsedTimer uhr;
    uhr.start();
    groesse = rohSpeichern(pdf).size();
    return uhr.nsecsElapsed() / 1e6;
}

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

// Child process: how far one save raises the peak resident set above where
// it stood before it, in bytes; the file is in memory and (for the editor)
// open with the annotation added before the peak is reset.
int speicherKind(const QString& pfad, bool unsere) {
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray pdf = f.readAll();
    std::shared_ptr<PdfBearbeitung> modell;
    if (unsere) {
        modell = test::warteAuf(dokument_laden::oeffnen(pdf, QFileInfo(pfad).fileName()));
        annotationHinzufuegen(*modell);
    }
    // What the open starts in the background has ended before the peak is
    // reset: the peak is the save's.
    QElapsedTimer warten;
    warten.start();
    while (warten.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QFile zuruecksetzen(QStringLiteral("/proc/self/clear_refs"));
    if (!zuruecksetzen.open(QIODevice::WriteOnly) || zuruecksetzen.write("5") != 1)
        return 1;
    zuruecksetzen.close();
    const qint64 vorher = statusKb("VmRSS:");
    qsizetype groesse = 0;
    if (unsere)
        groesse = test::warteAuf(dokument_speichern::speichern(*modell, true, false)).pdf.size();
    else
        groesse = rohSpeichern(pdf).size();
    const qint64 spitze = statusKb("VmHWM:");
    std::printf("%lld %lld\n", (spitze - vorher) * 1024, qlonglong(groesse));
    if (modell)
        test::warteAuf(modell->dispose());
    return 0;
}

// The peak a save adds in a child process, in bytes; -1 when it fails.
qint64 spitzeMessen(const QString& pfad, bool unsere) {
    QProcess kind;
    kind.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--speicher"), unsere ? QStringLiteral("editor") : QStringLiteral("engine"), pfad});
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

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte.empty() ? 0 : werte[werte.size() / 2];
}

void messen(const QString& pfad, int runden) {
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray pdf = f.readAll();
    auto modell = test::warteAuf(dokument_laden::oeffnen(pdf, QFileInfo(pfad).fileName()));
    annotationHinzufuegen(*modell);
    std::vector<double> unsere, rohe, verhaeltnisse;
    bool vorne = true, angehaengt = true;
    qsizetype unsereGroesse = 0, roheGroesse = 0, geaendert = 0;
    QStringList uebersprungen;
    for (int i = 0; i <= runden; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*modell, true, false));
        const double ms = uhr.nsecsElapsed() / 1e6;
        const double roh = rohLauf(pdf, roheGroesse);
        if (i == 0)
            continue;  // warm-up
        unsere.push_back(ms);
        rohe.push_back(roh);
        verhaeltnisse.push_back(ms / roh);
        vorne = vorne && e.pdf.startsWith(pdf);
        angehaengt = angehaengt && e.angehaengt;
        unsereGroesse = e.pdf.size();
        uebersprungen = e.uebersprungen;
        if (geaendert == 0)
            geaendert = aenderung(pdf, e.pdf);
    }
    std::printf("%s (%.1f MB, %d Seiten): Speichern %.1f ms, Engine allein %.1f ms, Verhältnis (Median je Paar) %.2f; "
                "Nachtrag %lld Bytes (Engine %lld), Original vorne: %s, angehängt: %s\n",
                qPrintable(QFileInfo(pfad).fileName()), pdf.size() / 1e6, modell->seitenzahl(), median(unsere),
                median(rohe), median(verhaeltnisse), qlonglong(unsereGroesse - pdf.size()),
                qlonglong(roheGroesse - pdf.size()), vorne ? "ja" : "nein", angehaengt ? "ja" : "nein");
    std::printf("  Nachtrag %lld Bytes, Engine %lld Bytes, Änderung (neue Objekte) %lld Bytes; Nachtrag/Änderung "
                "%.2f, Engine/Änderung %.2f\n",
                qlonglong(unsereGroesse - pdf.size()), qlonglong(roheGroesse - pdf.size()), qlonglong(geaendert),
                geaendert > 0 ? double(unsereGroesse - pdf.size()) / double(geaendert) : 0.0,
                geaendert > 0 ? double(roheGroesse - pdf.size()) / double(geaendert) : 0.0);
    if (!uebersprungen.isEmpty())
        std::printf("  nicht geschrieben: %s\n", qPrintable(uebersprungen.join(QStringLiteral(", "))));
    test::warteAuf(modell->dispose());
    const qint64 unsereSpitze = spitzeMessen(pfad, true);
    const qint64 roheSpitze = spitzeMessen(pfad, false);
    std::printf("  Speicherspitze des Speicherns: %.1f MB (%.2f × Dateigröße %.1f MB), Engine allein %.1f MB\n",
                unsereSpitze / 1e6, double(unsereSpitze) / double(pdf.size()), pdf.size() / 1e6, roheSpitze / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    // The allocator's rules as the program sets them at its start.
    grosse_puffer::speicherRegelnSetzen();
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    if (argc == 4 && qstrcmp(argv[1], "--speicher") == 0)
        return speicherKind(QString::fromLocal8Bit(argv[3]), qstrcmp(argv[2], "editor") == 0);
    const int runden = qEnvironmentVariableIntValue("VELMOR_BENCH_RUNDEN") > 0
                           ? qEnvironmentVariableIntValue("VELMOR_BENCH_RUNDEN")
                           : 7;
    // VELMOR_BENCH_NUR=1 measures only the file VELMOR_BENCH_PDF names.
    const bool nur = qEnvironmentVariableIntValue("VELMOR_BENCH_NUR") > 0;
    for (const QString& pfad :
         {qEnvironmentVariable("VELMOR_BENCH_PDF"),
          QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf"),
          bench::grossesDokument()})
        if (!pfad.isEmpty() && (!nur || pfad == qEnvironmentVariable("VELMOR_BENCH_PDF")))
            messen(pfad, runden);
    return 0;
}
