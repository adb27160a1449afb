#pragma once
// Helpers of the tests that write into documents through the engine thread:
// saving an open document, reading its annotation dictionaries back, and
// linking reply notes through the save passes that do it.

#include "data/anmerkungen/anmerkungen_nachtrag.h"
#include "gemeinsam/frist.h"
#include "data/engine/lesen_testhilfe.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "gemeinsam/pdf_bauen.h"

#include <QImage>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

namespace velmor::test {

// A stream object with the entries of `woerterbuch` and its /Length.
inline QByteArray pdfStrom(const QByteArray& inhalt, const QByteArray& woerterbuch = {}) {
    return "<< " + woerterbuch + " /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt +
           "\nendstream";
}

// Waits for an operation without a result; its failure is thrown here.
inline void warte(QFuture<void> future) {
    EXPECT_TRUE(warteBis([&] { return future.isFinished(); }));
    future.waitForFinished();
}

// The whole document as the engine writes it.
inline QByteArray gespeichert(const OffenesDokument& dokument) {
    return warte(EngineArbeiter::instanz().mitDokument(
        dokument.handle(), [](FPDF_DOCUMENT d) { return anmerkungen_schreiben::_speichern(d); }));
}

// One annotation of a page as the engine reports it.
struct AnnotDaten {
    int typ = 0;
    int flags = 0;
    PdfRechteck rechteck;
    // The string values asked for, by key (none when missing or empty).
    QMap<QString, std::optional<QString>> werte;
};

// The annotations of page `seite` of the bytes, with the string values of
// `schluessel` (keys without slash).
inline QList<AnnotDaten> annotationen(const QByteArray& pdf, int seite, const QStringList& schluessel) {
    return imEngine([pdf, seite, schluessel] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument d = anmerkungen_schreiben::_dokumentLaden(pdf);
        EngineSeite s(d.get(), seite);
        QList<AnnotDaten> liste;
        for (int i = 0; s && i < pd.FPDFPage_GetAnnotCount(s.get()); ++i) {
            EngineAnmerkung a(s.get(), i);
            AnnotDaten daten;
            daten.typ = pd.FPDFAnnot_GetSubtype(a.get());
            daten.flags = pd.FPDFAnnot_GetFlags(a.get());
            daten.rechteck = anmerkungen_schreiben::_rechteckLesen(a.get(), {0, 0});
            for (const QString& k : schluessel)
                daten.werte[k] = anmerkungen_schreiben::_textLesen(a.get(), k.toUtf8().constData());
            liste << daten;
        }
        return liste;
    });
}

// The save passes that make the engine's inline annotations objects of
// their own and point every note with /VelmorIRT at the annotation it
// answers, as the save runs them.
inline QByteArray antwortenVerknuepfen(const QByteArray& pdf) {
    const QByteArray indirekt = anmerkungen_nachtrag::annotationenIndirekt(pdf).angehaengt(pdf);
    return anmerkungen_nachtrag::antwortenVerknuepfen(indirekt).angehaengt(indirekt);
}

// The first page rendered by pdftoppm at 72 dpi (a reader other than the
// engine); a null image when pdftoppm is missing.
inline QImage pdftoppmSeite(const QByteArray& pdf) {
    QTemporaryDir ordner;
    QFile datei(ordner.filePath("ein.pdf"));
    if (!datei.open(QIODevice::WriteOnly))
        return {};
    datei.write(pdf);
    datei.close();
    QProcess p;
    p.start("pdftoppm", {"-png", "-cropbox", "-r", "72", "-f", "1", "-l", "1", "-singlefile", datei.fileName(),
                         ordner.filePath("aus")});
    if (!p.waitForFinished(test::haengtNachMs) || p.exitCode() != 0)
        return {};
    return QImage(ordner.filePath("aus.png"));
}

// The first page rendered by the engine with its annotations, one pixel per
// point.
inline QImage engineSeite(const QByteArray& pdf, int seite = 0) {
    return imEngine([pdf, seite] {
        EngineDokument d = anmerkungen_schreiben::_dokumentLaden(pdf);
        EngineSeite s(d.get(), seite);
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        const int b = int(pd.FPDF_GetPageWidthF(s.get()) + 0.5), h = int(pd.FPDF_GetPageHeightF(s.get()) + 0.5);
        return engine_objekte::seiteRendern(s.get(), b, h, 0xFFFFFFFF, FPDF_ANNOT);
    });
}

// Pixels inside a rectangle of page space (relative to the rendered box,
// one pixel per point) that are not white.
inline int farbigeIn(const QImage& bild, const PdfRechteck& r) {
    int n = 0;
    const int x0 = std::max(0, int(r.links)), x1 = std::min(bild.width() - 1, int(r.rechts));
    const int y0 = std::max(0, bild.height() - 1 - int(r.oben)), y1 = std::min(bild.height() - 1, bild.height() - 1 - int(r.unten));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const QRgb p = bild.pixel(x, y);
            n += qRed(p) < 235 || qGreen(p) < 235 || qBlue(p) < 235;
        }
    return n;
}

// The bytes after `durchgang` ran on them as an engine document.
inline QByteArray nachDurchgang(const QByteArray& pdf, const std::function<void(FPDF_DOCUMENT)>& durchgang) {
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const qint64 handle = engine.dokumentOeffnen(pdf).result().handle;
    const QByteArray aus = engine
                               .mitDokument(handle,
                                            [durchgang](FPDF_DOCUMENT d) {
                                                durchgang(d);
                                                return anmerkungen_schreiben::_speichern(d);
                                            })
                               .result();
    engine.dokumentSchliessen(handle).waitForFinished();
    return aus;
}

// The largest difference between two colour channels of any pixel: 0
// for a grey picture.
inline int groessteBuntheit(const QImage& bild) {
    int groesste = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x) {
            const QRgb p = bild.pixel(x, y);
            groesste = std::max({groesste, std::abs(qRed(p) - qGreen(p)), std::abs(qGreen(p) - qBlue(p)),
                                 std::abs(qRed(p) - qBlue(p))});
        }
    return groesste;
}

}  // namespace velmor::test
