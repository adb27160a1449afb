// Saving after one added annotation, the path a user waits for on Ctrl+S:
// the editor's save of the model (every pass, the check that the file
// opens), beside the engine alone doing the same change (open the bytes,
// one square annotation on page 1, incremental save), in turn, pair by
// pair. Prints the median of the per-pair ratios and whether the saved
// file starts with the original bytes.
//
// Files: texlive-en.pdf (1.2 MB) and the 1,036-page collection of manuals
// (made once by qpdf, as for bench_oeffnen_echt); VELMOR_BENCH_PDF adds
// another.
#include "data/dokument/pdf_bearbeitung.h"
#include "grosses_dokument.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/pdfium_bindungen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
double rohLauf(const QByteArray& pdf, qsizetype& groesse) {
    QElapsedTimer uhr;
    uhr.start();
    const QByteArray ergebnis = EngineArbeiter::instanz()
                                    .ausfuehren([pdf] {
                                        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
                                        FPDF_DOCUMENT d = pd.FPDF_LoadMemDocument64(pdf.constData(),
                                                                                    size_t(pdf.size()), nullptr);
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
    groesse = ergebnis.size();
    return uhr.nsecsElapsed() / 1e6;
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
    auto modell = test::warteAuf(PdfBearbeitung::oeffnen(pdf, QFileInfo(pfad).fileName()));
    modell->anmerkungHinzufuegen(0, Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                                                    .punkte = {{60, 600}, {200, 650}},
                                                    .farbe = 0xFFD32F2F,
                                                    .breite = 2}));
    std::vector<double> unsere, rohe, verhaeltnisse;
    bool vorne = true, angehaengt = true;
    qsizetype unsereGroesse = 0, roheGroesse = 0;
    QStringList uebersprungen;
    for (int i = 0; i <= runden; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        const SpeicherErgebnis e = test::warteAuf(modell->speichern(true, false));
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
    }
    std::printf("%s (%.1f MB, %d Seiten): Speichern %.1f ms, Engine allein %.1f ms, Verhältnis (Median je Paar) %.2f; "
                "Nachtrag %lld Bytes (Engine %lld), Original vorne: %s, angehängt: %s\n",
                qPrintable(QFileInfo(pfad).fileName()), pdf.size() / 1e6, modell->seitenzahl(), median(unsere),
                median(rohe), median(verhaeltnisse), qlonglong(unsereGroesse - pdf.size()),
                qlonglong(roheGroesse - pdf.size()), vorne ? "ja" : "nein", angehaengt ? "ja" : "nein");
    if (!uebersprungen.isEmpty())
        std::printf("  nicht geschrieben: %s\n", qPrintable(uebersprungen.join(QStringLiteral(", "))));
    test::warteAuf(modell->dispose());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const int runden = qEnvironmentVariableIntValue("VELMOR_BENCH_RUNDEN") > 0
                           ? qEnvironmentVariableIntValue("VELMOR_BENCH_RUNDEN")
                           : 7;
    for (const QString& pfad :
         {qEnvironmentVariable("VELMOR_BENCH_PDF"),
          QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf"),
          bench::grossesDokument()})
        if (!pfad.isEmpty())
            messen(pfad, runden);
    return 0;
}
