// Overlay of another PDF's pages in an open engine document.
#include "data/dokument/ueberlagern_pdfium.h"

#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/gleichnamige_schriften.h"
#include "data/seitentext/text_schnitt.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace anmerkungen_schreiben {

namespace {

// The page's visible box in page space: the crop box, else the media box,
// else its size at the origin.
struct Box {
    double x0 = 0, y0 = 0, breite = 0, hoehe = 0;
};

Box zielBox(const PdfiumBindungen& pd, FPDF_PAGE seite) {
    float l = 0, u = 0, r = 0, o = 0;
    if (pd.FPDFPage_GetCropBox(seite, &l, &u, &r, &o) || pd.FPDFPage_GetMediaBox(seite, &l, &u, &r, &o))
        return {std::min(l, r), std::min(u, o), std::abs(r - l), std::abs(o - u)};
    return {0, 0, pd.FPDF_GetPageWidthF(seite), pd.FPDF_GetPageHeightF(seite)};
}

// The copies of the source pages in the document, closed when the pass
// ends; what the pages draw of them stays.
class XObjekte {
public:
    XObjekte(const PdfiumBindungen& pd, FPDF_DOCUMENT ziel, FPDF_DOCUMENT quelle)
        : _pd(pd), _ziel(ziel), _quelle(quelle) {}
    XObjekte(const XObjekte&) = delete;
    XObjekte& operator=(const XObjekte&) = delete;
    ~XObjekte() {
        for (FPDF_XOBJECT x : std::as_const(_kopien))
            if (x)
                _pd.FPDF_CloseXObject(x);
    }
    // Null when the engine cannot copy the page; asked once per page.
    FPDF_XOBJECT fuer(int seite) {
        const auto it = _kopien.constFind(seite);
        if (it != _kopien.constEnd())
            return *it;
        return *_kopien.insert(seite, _pd.FPDF_NewXObjectFromPage(_ziel, _quelle, seite));
    }

private:
    const PdfiumBindungen& _pd;
    FPDF_DOCUMENT _ziel;
    FPDF_DOCUMENT _quelle;
    QHash<int, FPDF_XOBJECT> _kopien;
};

}  // namespace

void _ueberlagernImHintergrund(FPDF_DOCUMENT dokument, const Ueberlagerung& u) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    // The bytes stay alive in `u` for as long as the overlay is open.
    EngineDokument quelle(pd.FPDF_LoadMemDocument64(u.pdf.constData(), size_t(u.pdf.size()), nullptr));
    if (!quelle)
        throw ZustandsFehler(QStringLiteral("Überlagerungs-PDF ungültig"));
    const int quellSeiten = pd.FPDF_GetPageCount(quelle.get());
    // Declared after the overlay document, so the copies close before it.
    XObjekte kopien(pd, dokument, quelle.get());
    for (auto it = u.seiten.cbegin(); it != u.seiten.cend(); ++it) {
        const int s = it.value();
        if (s < 0 || s >= quellSeiten)
            continue;
        EngineSeite seite(dokument, it.key());
        if (!seite)
            continue;
        const Box box = zielBox(pd, seite.get());
        double sw = 0, sh = 0;
        {
            EngineSeite q(quelle.get(), s);
            if (!q)
                continue;
            sw = pd.FPDF_GetPageWidthF(q.get());
            sh = pd.FPDF_GetPageHeightF(q.get());
        }
        const FPDF_XOBJECT x = kopien.fuer(s);
        if (!x)
            continue;
        EngineSeitenObjekt form(pd.FPDF_NewFormObjectFromXObject(x));
        if (!form)
            continue;
        // Placed as the reader sees the page, which shows its box turned by
        // /Rotate: fitted and centred in the turned box, then turned back
        // into page space, so that the overlay stands upright.
        const int viertel = ((pd.FPDFPage_GetRotation(seite.get()) % 4) + 4) % 4;
        const double b = viertel % 2 ? box.hoehe : box.breite, h = viertel % 2 ? box.breite : box.hoehe;
        const double k = u.einpassen ? std::min(b / std::max(sw, 1.0), h / std::max(sh, 1.0)) : 1.0;
        pd.FPDFPageObj_Transform(form.get(), k, 0, 0, k, (b - sw * k) / 2, (h - sh * k) / 2);
        const double x1 = box.x0 + box.breite, y1 = box.y0 + box.hoehe;
        switch (viertel) {
        case 1:
            pd.FPDFPageObj_Transform(form.get(), 0, 1, -1, 0, x1, box.y0);
            break;
        case 2:
            pd.FPDFPageObj_Transform(form.get(), -1, 0, 0, -1, x1, y1);
            break;
        case 3:
            pd.FPDFPageObj_Transform(form.get(), 0, -1, 1, 0, box.x0, y1);
            break;
        default:
            pd.FPDFPageObj_Transform(form.get(), 1, 0, 0, 1, box.x0, box.y0);
        }
        if (u.vorne)
            pd.FPDFPage_InsertObject(seite.get(), form.get());
        else if (!pd.FPDFPage_InsertObjectAtIndex(seite.get(), form.get(), 0))
            continue;
        // The page owns it now.
        (void)form.loslassen();
        // Under the page's own content, the overlay makes the engine write
        // that content again.
        if (!u.vorne)
            _textSchnittVormerken(dokument, seite.get(), it.key());
        if (!(u.vorne ? pd.FPDFPage_GenerateContent(seite.get()) : _seiteNeuSchreiben(dokument, seite.get())))
            throw ZustandsFehler(speichernMeldung());
    }
}

QFuture<void> ueberlagernInDokument(qint64 handle, const Ueberlagerung& ueberlagerung) {
    return EngineArbeiter::instanz().mitDokument(
        handle, [ueberlagerung](FPDF_DOCUMENT d) { _ueberlagernImHintergrund(d, ueberlagerung); });
}

}  // namespace anmerkungen_schreiben

}  // namespace velmor
