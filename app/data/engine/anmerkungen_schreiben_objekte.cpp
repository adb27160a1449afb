// Appearances built from page objects: free text, stamps, text boxes,
// callouts, measurements and images become Stamp annotations whose
// appearance the engine makes from paths, text objects in a real font and
// an image object. The engine takes page objects only on Ink and Stamp
// annotations, hence the one subtype.

#include "data/engine/anmerkungen_schreiben.h"

#include "kern/fehler.h"

#include <limits>

namespace velmor::anmerkungen_schreiben {

namespace {

// Objects handed to an annotation one by one; more go in as one form. The
// form carries a copy of the fonts it uses (the engine copies a page's
// resources with it), which only a long text is worth.
constexpr size_t einzelnHoechstens = 64;

void fuellungSetzen(FPDF_PAGEOBJECT objekt, quint32 farbe) {
    const FarbKanaele k = _kanaele(farbe);
    _pdfiumLaden().FPDFPageObj_SetFillColor(objekt, unsigned(k.rot), unsigned(k.gruen), unsigned(k.blau),
                                            unsigned(k.alpha));
}

void konturSetzen(FPDF_PAGEOBJECT objekt, quint32 farbe) {
    const FarbKanaele k = _kanaele(farbe);
    _pdfiumLaden().FPDFPageObj_SetStrokeColor(objekt, unsigned(k.rot), unsigned(k.gruen), unsigned(k.blau),
                                              unsigned(k.alpha));
}

EngineSeitenObjekt pfadObjekt(const ErscheinungsPfad& pfad) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineSeitenObjekt objekt;
    if (pfad.rechteck) {
        const PdfRechteck& r = *pfad.rechteck;
        objekt = EngineSeitenObjekt(pd.FPDFPageObj_CreateNewRect(float(r.links), float(r.unten),
                                                                 float(r.rechts - r.links), float(r.oben - r.unten)));
    } else {
        objekt = EngineSeitenObjekt(pd.FPDFPageObj_CreateNewPath(float(pfad.start.x), float(pfad.start.y)));
    }
    if (!objekt)
        return objekt;
    FPDF_PAGEOBJECT p = objekt.get();
    for (qsizetype i = 0; i < pfad.schritte.size(); ++i) {
        const PfadSchritt& s = pfad.schritte[i];
        switch (s.art) {
        case PfadSchritt::bewegen:
            // The path already starts there.
            if (i == 0 && s.a == pfad.start)
                break;
            pd.FPDFPath_MoveTo(p, float(s.a.x), float(s.a.y));
            break;
        case PfadSchritt::linie:
            pd.FPDFPath_LineTo(p, float(s.a.x), float(s.a.y));
            break;
        case PfadSchritt::kurve:
            pd.FPDFPath_BezierTo(p, float(s.a.x), float(s.a.y), float(s.b.x), float(s.b.y), float(s.c.x),
                                 float(s.c.y));
            break;
        case PfadSchritt::schliessen:
            pd.FPDFPath_Close(p);
            break;
        }
    }
    // The engine keeps a path's bounds from its creation until the path is
    // transformed; the annotation's box is made from these bounds.
    pd.FPDFPageObj_Transform(p, 1, 0, 0, 1, 0, 0);
    if (pfad.fuellung)
        fuellungSetzen(p, *pfad.fuellung);
    if (pfad.kontur) {
        konturSetzen(p, *pfad.kontur);
        pd.FPDFPageObj_SetStrokeWidth(p, float(pfad.breite));
    }
    if (pfad.verbindung)
        pd.FPDFPageObj_SetLineJoin(p, *pfad.verbindung);
    pd.FPDFPath_SetDrawMode(p, pfad.fuellung ? pfad.fuellRegel : FPDF_FILLMODE_NONE, pfad.kontur ? 1 : 0);
    return objekt;
}

EngineSeitenObjekt textObjekt(FPDF_DOCUMENT dokument, _Schrift& schrift, const ErscheinungsText& text) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const SchriftWahl wahl = schrift.fuer(text.text, text.fett);
    EngineSeitenObjekt objekt(wahl.schrift ? pd.FPDFPageObj_CreateTextObj(dokument, wahl.schrift, float(text.groesse))
                                           : nullptr);
    if (!objekt)
        return objekt;
    EngineArena arena;
    // What no font has is left out, not drawn as empty boxes.
    pd.FPDFText_SetText(objekt.get(), _breitText(text_aenderung::ohneZeichen(text.text, wahl.fehlend), arena));
    pd.FPDFPageObj_Transform(objekt.get(), 1, 0, 0, 1, text.position.x, text.position.y);
    fuellungSetzen(objekt.get(), text.farbe);
    return objekt;
}

// A Stamp carrying the page objects of the annotation's appearance.
EngineAnmerkung stempelMitObjekten(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift,
                                   const Anmerkung& a, const QString& inhalt) {
    EngineAnmerkung pdf = _anlegen(seite, FPDF_ANNOT_STAMP);
    std::vector<EngineSeitenObjekt> objekte;
    for (const ErscheinungsObjekt& o : erscheinungsObjekte(a))
        if (EngineSeitenObjekt objekt = _seitenObjekt(dokument, schrift, o))
            objekte.push_back(std::move(objekt));
    _objekteAnhaengen(dokument, pdf.get(), objekte);
    _textSetzen(pdf.get(), "Contents", inhalt);
    return pdf;
}

}  // namespace

EngineSeitenObjekt _seitenObjekt(FPDF_DOCUMENT dokument, _Schrift& schrift, const ErscheinungsObjekt& o) {
    EngineSeitenObjekt objekt;
    if (const auto* pfad = std::get_if<ErscheinungsPfad>(&o.inhalt))
        objekt = pfadObjekt(*pfad);
    else if (const auto* text = std::get_if<ErscheinungsText>(&o.inhalt))
        objekt = textObjekt(dokument, schrift, *text);
    if (objekt && o.drehung) {
        const ErscheinungsMatrix& m = *o.drehung;
        _pdfiumLaden().FPDFPageObj_Transform(objekt.get(), m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    return objekt;
}

void _objekteAnhaengen(FPDF_DOCUMENT dokument, FPDF_ANNOTATION anmerkung, std::vector<EngineSeitenObjekt>& objekte) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    constexpr float inf = std::numeric_limits<float>::infinity();
    float links = inf, unten = inf, rechts = -inf, oben = -inf;
    for (const EngineSeitenObjekt& objekt : objekte) {
        float l = 0, u = 0, r = 0, o = 0;
        if (!pd.FPDFPageObj_GetBounds(objekt.get(), &l, &u, &r, &o))
            continue;
        links = std::min(links, l);
        unten = std::min(unten, u);
        rechts = std::max(rechts, r);
        oben = std::max(oben, o);
    }
    PdfRechteck grenzen{0, 0, 1, 1};
    if (links <= rechts && unten <= oben)
        grenzen = {links, unten, rechts, oben};
    const PdfRechteck box = grenzen.erweitert(1);
    // The engine writes the whole appearance again on every object it is
    // given, so a long text would cost the square of its lines: beyond a few
    // objects they are set on a page of their own, written once, and handed
    // over as one form.
    if (objekte.size() > einzelnHoechstens) {
        EngineSeitenObjekt form = _alsForm(dokument, objekte, box);
        objekte.clear();
        objekte.push_back(std::move(form));
    }
    // The engine makes the appearance form with the current /Rect as its
    // box when the first object arrives.
    _rechteckSetzen(anmerkung, box);
    for (EngineSeitenObjekt& objekt : objekte)
        if (pd.FPDFAnnot_AppendObject(anmerkung, objekt.get()))
            objekt.loslassen();
}

EngineSeitenObjekt _alsForm(FPDF_DOCUMENT dokument, std::vector<EngineSeitenObjekt>& objekte, const PdfRechteck& box) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int index = pd.FPDF_GetPageCount(dokument);
    EngineSeite seite(pd.FPDFPage_New(dokument, index, box.rechts - box.links, box.oben - box.unten));
    if (!seite)
        throw ZustandsFehler(speichernMeldung());
    // The page is taken out of the document however this ends; its empty
    // content is all that is left of it.
    struct Entfernen {
        const PdfiumBindungen& pd;
        FPDF_DOCUMENT dokument;
        EngineSeite& seite;
        int index;
        ~Entfernen() {
            for (int i = pd.FPDFPage_CountObjects(seite.get()); i-- > 0;) {
                FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(seite.get(), i);
                if (o && pd.FPDFPage_RemoveObject(seite.get(), o))
                    pd.FPDFPageObj_Destroy(o);
            }
            pd.FPDFPage_GenerateContent(seite.get());
            seite.schliessen();
            pd.FPDFPage_Delete(dokument, index);
        }
    } entfernen{pd, dokument, seite, index};
    pd.FPDFPage_SetMediaBox(seite.get(), float(box.links), float(box.unten), float(box.rechts), float(box.oben));
    for (EngineSeitenObjekt& objekt : objekte) {
        pd.FPDFPage_InsertObject(seite.get(), objekt.get());
        objekt.loslassen();
    }
    if (!pd.FPDFPage_GenerateContent(seite.get()))
        throw ZustandsFehler(speichernMeldung());
    FPDF_XOBJECT x = pd.FPDF_NewXObjectFromPage(dokument, dokument, index);
    if (!x)
        throw ZustandsFehler(speichernMeldung());
    EngineSeitenObjekt form(pd.FPDF_NewFormObjectFromXObject(x));
    pd.FPDF_CloseXObject(x);
    if (!form)
        throw ZustandsFehler(speichernMeldung());
    // The engine moves a page's box to the origin when it makes a form of
    // it; moved back, the objects stand where they were drawn.
    pd.FPDFPageObj_Transform(form.get(), 1, 0, 0, 1, box.links, box.unten);
    return form;
}

EngineAnmerkung _textSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift, const Anmerkung& a) {
    return stempelMitObjekten(dokument, seite, schrift, a, a.text);
}

EngineAnmerkung _legendeSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift, const Anmerkung& a) {
    return stempelMitObjekten(dokument, seite, schrift, a, a.text);
}

EngineAnmerkung _stempelSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift, const Anmerkung& a) {
    return stempelMitObjekten(dokument, seite, schrift, a, QString(a.text).replace(u'\n', u' '));
}

EngineAnmerkung _messungSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift, const Anmerkung& a) {
    return stempelMitObjekten(dokument, seite, schrift, a, a.messText());
}

EngineAnmerkung _bildSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const Anmerkung& a, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (!a.bild)
        throw ZustandsFehler(QStringLiteral("Bild ohne Bilddaten"));
    const BildDaten& bild = *a.bild;
    EngineAnmerkung pdf = _anlegen(seite, FPDF_ANNOT_STAMP);
    EngineSeitenObjekt objekt(pd.FPDFPageObj_NewImageObj(dokument));
    // The JPEG file goes in unchanged; pixels only when there is none or
    // the engine refuses it.
    bool geladen = objekt && bild.jpeg && !bild.jpeg->isEmpty() && _jpegLaden(objekt.get(), *bild.jpeg, arena);
    if (objekt && !geladen) {
        const qsizetype n = qsizetype(bild.breite) * bild.hoehe * 4;
        if (bild.breite > 0 && bild.hoehe > 0 && bild.pixel.size() >= n) {
            auto* bgra = static_cast<unsigned char*>(arena.nehmen(size_t(n)));
            const auto* rgba = reinterpret_cast<const unsigned char*>(bild.pixel.constData());
            for (qsizetype i = 0; i < n; i += 4) {
                bgra[i] = rgba[i + 2];
                bgra[i + 1] = rgba[i + 1];
                bgra[i + 2] = rgba[i];
                bgra[i + 3] = rgba[i + 3];
            }
            EngineBitmap bitmap(bild.breite, bild.hoehe, FPDFBitmap_BGRA, bgra, bild.breite * 4);
            geladen = bitmap && pd.FPDFImageObj_SetBitmap(nullptr, 0, objekt.get(), bitmap.get());
        }
    }
    if (!geladen)
        throw ZustandsFehler(QStringLiteral("Bild ließ sich nicht ins PDF übernehmen"));

    const QList<ErscheinungsObjekt> objekte = erscheinungsObjekte(a);
    const auto* platz = objekte.isEmpty() ? nullptr : std::get_if<ErscheinungsBild>(&objekte.first().inhalt);
    if (platz) {
        const ErscheinungsMatrix& m = platz->matrix;
        pd.FPDFImageObj_SetMatrix(objekt.get(), m[0], m[1], m[2], m[3], m[4], m[5]);
        if (platz->alpha)
            pd.FPDFPageObj_SetFillColor(objekt.get(), 0, 0, 0, unsigned(*platz->alpha));
    }
    std::vector<EngineSeitenObjekt> liste;
    liste.push_back(std::move(objekt));
    _objekteAnhaengen(dokument, pdf.get(), liste);
    _textSetzen(pdf.get(), "Contents", QStringLiteral("Bild"));
    return pdf;
}

}  // namespace velmor::anmerkungen_schreiben
