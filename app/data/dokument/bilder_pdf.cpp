/*
 * Draws a page as a picture and builds a PDF out of pictures. einzelseiteRendern calls the engine
 * directly and so must already run on the engine thread, while bilderPdf hands its whole work over
 * to that thread and returns a future. The first gives the unturned size in points along with the
 * picture, the form in which the second expects page sizes; the quarter turns are returned
 * separately, as bilderPdf does not set any.
 */
#include "data/dokument/bilder_pdf.h"

#include "data/engine/anmerkungen_schreiben.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"

#include <cmath>

namespace velmor::bilder_pdf {

GerenderteSeite einzelseiteRendern(const QByteArray& pdf, int seitenNummer, double massstab, double maxPixel) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EngineDokument dokument = EngineDokument::ausBytes(pdf);
    EngineSeite seite(dokument ? dokument.get() : nullptr, 0);
    if (!dokument || !seite)
        throw ZustandsFehler(QStringLiteral("Seite {0} nicht gerendert"), {QString::number(seitenNummer)});
    // The picture shows the page unturned; the new page takes the turn.
    const int drehung = ((pd.FPDFPage_GetRotation(seite.get()) % 4) + 4) % 4;
    // Must come before the size is read, because the engine swaps width and height for a quarter
    // turn: a 595 × 842 page turned by 90° would report 842 × 595.
    pd.FPDFPage_SetRotation(seite.get(), 0);
    GerenderteSeite g{{}, pd.FPDF_GetPageWidthF(seite.get()), pd.FPDF_GetPageHeightF(seite.get()), drehung};
    // Written as a negation so that NaN is caught too; the result then has a null picture.
    if (!(g.breite > 0) || !(g.hoehe > 0))
        return g;
    double s = massstab;
    // Example: 600 × 800 points at scale 4 would be 7,680,000 pixels; with a limit of 1,920,000
    // the scale becomes sqrt(1,920,000 / 480,000) = 2, giving 1200 × 1600.
    if ((g.breite * s) * (g.hoehe * s) > maxPixel)
        s = std::sqrt(maxPixel / (g.breite * g.hoehe));
    g.bild = engine_objekte::seiteRendern(seite.get(), int(std::lround(g.breite * s)), int(std::lround(g.hoehe * s)),
                                         0xFFFFFFFF, FPDF_ANNOT);
    return g;
}

QFuture<QByteArray> bilderPdf(QList<BildSeite> seiten) {
    return EngineArbeiter::instanz().ausfuehren([seiten = std::move(seiten)] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument dokument(pd.FPDF_CreateNewDocument());
        if (!dokument)
            throw ZustandsFehler(QStringLiteral("PDF ließ sich nicht anlegen"));
        // Declared outside the loop, so the JPEG copies stay in place until the document has been
        // saved.
        EngineArena arena;
        for (int k = 0; k < seiten.size(); ++k) {
            const BildSeite& s = seiten[k];
            EngineSeite seite(pd.FPDFPage_New(dokument.get(), k, s.breite, s.hoehe));
            EngineSeitenObjekt bild(pd.FPDFPageObj_NewImageObj(dokument.get()));
            if (!seite || !bild || !anmerkungen_schreiben::_jpegLaden(bild.get(), s.jpeg, arena))
                throw ZustandsFehler(QStringLiteral("Seite {0} nicht gerendert"), {QString::number(k + 1)});
            // An image object fills the unit square; the matrix stretches it from the lower-left
            // corner over the full page.
            pd.FPDFImageObj_SetMatrix(bild.get(), s.breite, 0, 0, s.hoehe, 0, 0);
            // The page takes ownership on insertion, so the owner must let go or the object would
            // be freed twice.
            pd.FPDFPage_InsertObject(seite.get(), bild.loslassen());
            // Without this the inserted object would not reach the page's content stream and the
            // saved page would be blank.
            pd.FPDFPage_GenerateContent(seite.get());
        }
        return anmerkungen_schreiben::_speichern(dokument.get());
    });
}

}  // namespace velmor::bilder_pdf
