// Flattening for print, with a check of the fonts: the annotations and
// fields of every page become page content, what is left stays printable,
// and the fonts that visible text uses without embedding them are named,
// so that a copy meant to last can tell the user what it depends on.

#include "data/engine/anmerkungen_schreiben.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QSet>
#include <vector>

namespace velmor::anmerkungen_schreiben {

namespace {

// Form objects nest; the engine refuses deeper nesting when it parses, and
// this bound keeps the walk finite whatever it hands out.
constexpr int maxTiefe = 64;

// The running set of one check.
struct Schriften {
    QStringList liste;
    QSet<QString> gesehen;
    void hinzu(const QString& name) {
        if (!gesehen.contains(name)) {
            gesehen.insert(name);
            liste << name;
        }
    }
};

void pruefen(FPDF_PAGEOBJECT objekt, Schriften& schriften, int tiefe) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (!objekt || tiefe > maxTiefe)
        return;
    switch (pd.FPDFPageObj_GetType(objekt)) {
    case FPDF_PAGEOBJ_FORM: {
        const int anzahl = pd.FPDFFormObj_CountObjects(objekt);
        for (int i = 0; i < anzahl; ++i)
            pruefen(pd.FPDFFormObj_GetObject(objekt, static_cast<unsigned long>(i)), schriften, tiefe + 1);
        break;
    }
    case FPDF_PAGEOBJ_TEXT: {
        // Invisible text (a recognised-text layer) is never drawn.
        if (pd.FPDFTextObj_GetTextRenderMode(objekt) == FPDF_TEXTRENDERMODE_INVISIBLE)
            break;
        FPDF_FONT schrift = pd.FPDFTextObj_GetFont(objekt);
        if (!schrift || pd.FPDFFont_GetIsEmbedded(schrift) != 0)
            break;
        const size_t laenge = pd.FPDFFont_GetBaseFontName(schrift, nullptr, 0);
        if (laenge <= 1) {
            schriften.hinzu(QStringLiteral("(ohne Namen)"));
            break;
        }
        std::vector<char> puffer(laenge, '\0');
        if (pd.FPDFFont_GetBaseFontName(schrift, puffer.data(), puffer.size()) != laenge) {
            schriften.hinzu(QStringLiteral("(ohne Namen)"));
            break;
        }
        schriften.hinzu(QString::fromUtf8(puffer.data()));
        break;
    }
    default:
        break;
    }
}

}  // namespace

QFuture<FlachErgebnis> flachUndPruefen(const QByteArray& daten) {
    return EngineArbeiter::instanz().ausfuehren([daten] { return _flachImHintergrund(daten); });
}

FlachErgebnis _flachImHintergrund(const QByteArray& daten) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineDokument dokument = _dokumentLaden(daten);
    const int seiten = pd.FPDF_GetPageCount(dokument.get());
    {
        // The engine flattens only annotations that have appearances; the
        // drawing makes those that lack one.
        EngineBitmap bitmap(pd.FPDFBitmap_Create(1, 1, 0));
        for (int i = 0; i < seiten; ++i) {
            {
                EngineSeite seite(dokument.get(), i);
                if (!seite)
                    continue;
                if (bitmap)
                    pd.FPDF_RenderPageBitmap(bitmap.get(), seite.get(), 0, 0, 1, 1, 0, FPDF_ANNOT);
                pd.FPDFPage_Flatten(seite.get(), FLAT_PRINT);
            }
            EngineSeite seite(dokument.get(), i);
            if (!seite)
                continue;
            for (int j = 0; j < pd.FPDFPage_GetAnnotCount(seite.get()); ++j) {
                EngineAnmerkung anmerkung(seite.get(), j);
                if (anmerkung && pd.FPDFAnnot_GetSubtype(anmerkung.get()) != FPDF_ANNOT_POPUP)
                    pd.FPDFAnnot_SetFlags(anmerkung.get(), FPDF_ANNOT_FLAG_PRINT);
            }
        }
    }
    Schriften schriften;
    for (int i = 0; i < seiten; ++i) {
        EngineSeite seite(dokument.get(), i);
        if (!seite)
            continue;
        const int anzahl = pd.FPDFPage_CountObjects(seite.get());
        for (int j = 0; j < anzahl; ++j)
            pruefen(pd.FPDFPage_GetObject(seite.get(), j), schriften, 0);
    }
    return {_speichern(dokument.get()), schriften.liste};
}

}  // namespace velmor::anmerkungen_schreiben
