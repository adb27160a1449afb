#include "data/seitentext/text_schnitt.h"

#include "plattform/engine_objekte.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <dlfcn.h>

extern "C" {
FPDF_CLIPPATH FPDFPageObj_GetClipPath(FPDF_PAGEOBJECT page_object);
int FPDFClipPath_CountPaths(FPDF_CLIPPATH clip_path);
}

namespace velmor::anmerkungen_schreiben {

namespace {

// Pages marked per document, until the save asks for them. Only the engine
// thread marks and asks.
QHash<FPDF_DOCUMENT, QSet<int>>& vorgemerkt() {
    static QHash<FPDF_DOCUMENT, QSet<int>> seiten;
    return seiten;
}

bool schneidet(const PdfiumBindungen& pd, FPDF_PAGEOBJECT objekt) {
    if (!objekt || pd.FPDFPageObj_GetType(objekt) != FPDF_PAGEOBJ_TEXT)
        return false;
    const int modus = int(pd.FPDFTextObj_GetTextRenderMode(objekt));
    return modus >= FPDF_TEXTRENDERMODE_FILL_CLIP && modus <= FPDF_TEXTRENDERMODE_CLIP;
}

bool schneidetIn(const PdfiumBindungen& pd, FPDF_PAGEOBJECT form, int tiefe) {
    if (tiefe > 32)
        return false;
    for (int i = 0, n = pd.FPDFFormObj_CountObjects(form); i < n; ++i) {
        FPDF_PAGEOBJECT o = pd.FPDFFormObj_GetObject(form, unsigned(i));
        if (schneidet(pd, o) ||
            (o && pd.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_FORM && schneidetIn(pd, o, tiefe + 1)))
            return true;
    }
    return false;
}

// The number of paths in the object's clip, as the engine keeps it: −1 for
// an object without any clip, 0 for a clip of text alone (text is not
// counted). Only this pass asks the engine about clips; it looks the two
// functions up in the engine's own library.
int schnittPfade(const PdfiumBindungen& pd, FPDF_PAGEOBJECT objekt) {
    struct Schnitt {
        decltype(&::FPDFPageObj_GetClipPath) holen = nullptr;
        decltype(&::FPDFClipPath_CountPaths) zaehlen = nullptr;
    };
    static const Schnitt s = [&pd] {
        Schnitt t;
        t.holen = reinterpret_cast<decltype(t.holen)>(dlsym(pd.bibliothek, "FPDFPageObj_GetClipPath"));
        t.zaehlen = reinterpret_cast<decltype(t.zaehlen)>(dlsym(pd.bibliothek, "FPDFClipPath_CountPaths"));
        return t;
    }();
    if (!s.holen || !s.zaehlen)
        return -1;
    FPDF_CLIPPATH schnitt = s.holen(objekt);
    return schnitt ? s.zaehlen(schnitt) : -1;
}

}  // namespace

bool _textSchneidet(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    for (int i = 0, n = pd.FPDFPage_CountObjects(seite); i < n; ++i) {
        FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(seite, i);
        if (schneidet(pd, o) || (o && pd.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_FORM && schneidetIn(pd, o, 0)))
            return true;
    }
    return false;
}

void _textSchnittVormerken(FPDF_DOCUMENT dokument, FPDF_PAGE seite, int index) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    const int anzahl = pd.FPDFPage_CountObjects(seite);
    if (anzahl <= 0)
        return;
    // What the engine tells of a clip is the number of its paths, with 0
    // for a clip of text alone. Text clips an object when its clip holds no
    // path and clipping text came before it, with nothing in between whose
    // clip was other; clipping text objects in a row with the same clip
    // come from one text block and clip as one. An object whose clip holds
    // paths as well cannot be told apart from one after the text's clip
    // ended, and is left as the engine writes it.
    struct Eintrag {
        FPDF_PAGEOBJECT objekt = nullptr;
        int gruppe = 0;          // the text's own group, 0 for none
        QList<int> geschnitten;  // groups that clip the object
    };
    QList<Eintrag> eintraege;
    QList<int> aktiv;
    QSet<int> benutzt;
    int gruppen = 0;
    bool vorigerText = false;
    int vorigeZahl = -2;
    for (int i = 0; i < anzahl; ++i) {
        FPDF_PAGEOBJECT objekt = pd.FPDFPage_GetObject(seite, i);
        if (!objekt) {
            vorigerText = false;
            continue;
        }
        const int zahl = schnittPfade(pd, objekt);
        const bool schneidend = schneidet(pd, objekt);
        Eintrag e{objekt, 0, {}};
        if (schneidend && vorigerText && zahl == vorigeZahl) {
            // The same text block: its group is the newest, which does not
            // clip the block's own text.
            e.gruppe = gruppen;
            e.geschnitten = eintraege.last().geschnitten;
        } else {
            if (zahl != 0)
                aktiv.clear();
            e.geschnitten = aktiv;
            if (schneidend) {
                e.gruppe = ++gruppen;
                aktiv.append(e.gruppe);
            }
        }
        for (const int g : std::as_const(e.geschnitten))
            benutzt.insert(g);
        if (e.gruppe || !e.geschnitten.isEmpty())
            eintraege.append(std::move(e));
        vorigerText = schneidend;
        vorigeZahl = zahl;
    }
    if (benutzt.isEmpty())
        return;
    for (const Eintrag& e : std::as_const(eintraege)) {
        if (!e.geschnitten.isEmpty()) {
            QByteArray liste;
            for (const int g : e.geschnitten)
                liste += (liste.isEmpty() ? "" : " ") + QByteArray::number(g);
            FPDF_PAGEOBJECTMARK marke = pd.FPDFPageObj_AddMark(e.objekt, text_schnitt::k_geschnitten);
            if (marke)
                pd.FPDFPageObjMark_SetStringParam(dokument, e.objekt, marke, text_schnitt::k_gruppen, liste.constData());
        }
        if (e.gruppe && benutzt.contains(e.gruppe)) {
            FPDF_PAGEOBJECTMARK marke = pd.FPDFPageObj_AddMark(e.objekt, text_schnitt::k_text);
            if (marke)
                pd.FPDFPageObjMark_SetStringParam(dokument, e.objekt, marke, text_schnitt::k_gruppen,
                                                  QByteArray::number(e.gruppe).constData());
        }
    }
    vorgemerkt()[dokument].insert(index);
}

QList<int> _textSchnittSeiten(FPDF_DOCUMENT dokument) {
    const QSet<int> seiten = vorgemerkt().take(dokument);
    QList<int> liste(seiten.cbegin(), seiten.cend());
    std::sort(liste.begin(), liste.end());
    return liste;
}

}  // namespace velmor::anmerkungen_schreiben
