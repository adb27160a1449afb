/*
 * Lists the objects of a PDF page and applies moves, scalings and deletions to them through
 * PDFium. The two public functions hand their work to EngineArbeiter and return futures; the
 * underscore functions do it on the document they are given. Both halves share one coordinate
 * rule: the page origin is subtracted when listing and added back to the anchor when changing. An
 * index from a listing holds only until a pass deletes objects, so list again after that.
 */
#include "data/engine/seiten_objekte.h"

#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/text_schnitt.h"
#include "data/seitentext/gleichnamige_schriften.h"
#include "plattform/engine_arbeiter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::anmerkungen_schreiben {

namespace {

// One NaN or infinity here would spread into the matrix given to the engine. Deletions never reach
// this check, as they use none of these numbers.
bool endlich(const SeitenObjektAenderung& a) {
    return std::isfinite(a.faktor) && std::isfinite(a.dx) && std::isfinite(a.dy) && std::isfinite(a.anker.x) &&
           std::isfinite(a.anker.y);
}

}  // namespace

QList<SeitenObjekt> _objekteImHintergrund(FPDF_DOCUMENT dokument, int index) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (index < 0 || index >= pd.FPDF_GetPageCount(dokument))
        return {};
    EngineSeite seite(dokument, index);
    if (!seite)
        return {};
    EngineArena arena;
    const PdfPunkt u = _seitenUrsprung(seite.get());
    float* w = arena.neu<float>(4);
    const int anzahl = pd.FPDFPage_CountObjects(seite.get());
    QList<SeitenObjekt> liste;
    // A negative count reserves nothing and the loop does not run, so the list stays empty.
    liste.reserve(std::max(anzahl, 0));
    for (int i = 0; i < anzahl; ++i) {
        FPDF_PAGEOBJECT objekt = pd.FPDFPage_GetObject(seite.get(), i);
        if (!objekt || !pd.FPDFPageObj_GetBounds(objekt, &w[0], &w[1], &w[2], &w[3]))
            continue;
        // An object of a broken file may report bounds no one can pick.
        if (!std::isfinite(w[0]) || !std::isfinite(w[1]) || !std::isfinite(w[2]) || !std::isfinite(w[3]))
            continue;
        const double l = std::min(w[0], w[2]), r = std::max(w[0], w[2]);
        const double b = std::min(w[1], w[3]), o = std::max(w[1], w[3]);
        // The index is the engine's, not the position in this list: if object 1 has no bounds, the
        // entries carry 0, 2 and so on. Changes must name objects by this field.
        liste.append({i, PdfRechteck{l - u.x, b - u.y, r - u.x, o - u.y}, pd.FPDFPageObj_GetType(objekt)});
    }
    return liste;
}

void _objekteAendernImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<SeitenObjektAenderung>>& objekte) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int seiten = pd.FPDF_GetPageCount(dokument);
    for (auto it = objekte.cbegin(); it != objekte.cend(); ++it) {
        if (it.key() < 0 || it.key() >= seiten || it.value().isEmpty())
            continue;
        EngineSeite seite(dokument, it.key());
        if (!seite)
            continue;
        const PdfPunkt u = _seitenUrsprung(seite.get());
        // Handles first: removing an object shifts the indexes of those
        // after it, and every change names its object as listed before.
        const int anzahl = pd.FPDFPage_CountObjects(seite.get());
        // Without the clamp, a negative count would turn into a huge size_t.
        std::vector<FPDF_PAGEOBJECT> griffe(size_t(std::max(anzahl, 0)));
        for (int i = 0; i < anzahl; ++i)
            griffe[size_t(i)] = pd.FPDFPage_GetObject(seite.get(), i);
        // Deletions wait until every transform is done; each object once.
        std::vector<FPDF_PAGEOBJECT> weg;
        std::vector<bool> notiert(griffe.size(), false);
        bool geaendert = false;
        for (const SeitenObjektAenderung& a : it.value()) {
            if (a.index < 0 || a.index >= anzahl || !griffe[size_t(a.index)])
                continue;
            FPDF_PAGEOBJECT objekt = griffe[size_t(a.index)];
            if (a.loeschen) {
                // A second deletion of the same index must not queue the handle again, since the
                // object is destroyed after its first removal.
                if (!notiert[size_t(a.index)])
                    weg.push_back(objekt);
                geaendert = true;
                notiert[size_t(a.index)] = true;
                continue;
            }
            if (!endlich(a))
                continue;
            const double f = a.faktor;
            // Scaling about the anchor A is x' = f*x + A*(1 - f) + dx. With A = 100, f = 2 and dx
            // = 5 the offset is -95, so 100 goes to 105 and 110 to 125.
            pd.FPDFPageObj_Transform(objekt, f, 0, 0, f, (a.anker.x + u.x) * (1 - f) + a.dx,
                                     (a.anker.y + u.y) * (1 - f) + a.dy);
            geaendert = true;
        }
        // Ownership passes to us only when the removal succeeds; otherwise the page still holds
        // the object and it must not be destroyed here.
        for (FPDF_PAGEOBJECT objekt : weg)
            if (pd.FPDFPage_RemoveObject(seite.get(), objekt)) {
                EngineSeitenObjekt entfernt(objekt);  // the page gave it up: destroyed here
            }
        // Marks make the engine write their streams: only on a page that
        // changes.
        if (geaendert)
            _textSchnittVormerken(dokument, seite.get(), it.key());
        _seiteNeuSchreiben(dokument, seite.get());
    }
}

QFuture<QList<SeitenObjekt>> seitenObjekteLesen(qint64 handle, int index) {
    return EngineArbeiter::instanz().mitDokument(
        handle, [index](FPDF_DOCUMENT dokument) { return _objekteImHintergrund(dokument, index); });
}

QFuture<void> objekteAendernInDokument(qint64 handle, const QMap<int, QList<SeitenObjektAenderung>>& objekte) {
    // The map is captured by value because the task may run after the caller's reference has
    // ended.
    return EngineArbeiter::instanz().mitDokument(
        handle, [objekte](FPDF_DOCUMENT dokument) { _objekteAendernImHintergrund(dokument, objekte); });
}

}  // namespace velmor::anmerkungen_schreiben
