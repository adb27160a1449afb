// The boxes glyphs draw, read from the engine's text page of a probe page.
#include "data/schwaerzen/glyph_boxen.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "kern/fehler.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::glyph_boxen {

namespace {

// Glyphs stand at size 10 on a grid of cells 60 points apart, 100 to a
// row: far enough apart that no glyph's origin is taken for another's.
constexpr double groesse = 10;
// At size 10 a cell measures six ems each way. Glyphs are told apart by their origins, so a box
// may reach beyond its cell.
constexpr double raster = 60;
constexpr int spalten = 100;
// The engine keeps a glyph's bounds in whole thousandths of an em.
constexpr double rundung = 0.002;

// The index of a probe in the list is also its cell: column index % spalten, row index / spalten.
struct Probe {
    QByteArray schrift;
    int code = 0;
};

}  // namespace

// Draws each requested code once on the only page of `datei`, in a copy made by an incremental
// update, and reads the boxes back by position. A code that could not be measured is missing from
// the result, so callers must expect gaps or an empty result.
inhalt_schwaerzen::GlyphBoxen messen(const QByteArray& datei,
                                     const QMap<QByteArray, inhalt_schwaerzen::GlyphAnfrage>& anfragen) {
    inhalt_schwaerzen::GlyphBoxen boxen;
    if (anfragen.isEmpty())
        return boxen;
    std::vector<Probe> proben;
    QByteArray inhalt = "BT\n";
    QByteArray schriften = "<<";
    int nummer = 0;
    for (const inhalt_schwaerzen::GlyphAnfrage& a : anfragen) {
        // The fonts get names of their own, /G0, /G1 and so on, which the content and the /Font
        // dictionary must share.
        const QByteArray name = "/G" + QByteArray::number(nummer++);
        schriften += ' ' + name + ' ' + a.schrift;
        inhalt += name + ' ' + pdf_objekte::_zahlText(groesse) + " Tf\n";
        QList<int> codes(a.codes.cbegin(), a.codes.cend());
        // Sorted so that the cells, and the codes left out at the limit, follow the code values.
        std::sort(codes.begin(), codes.end());
        for (int code : std::as_const(codes)) {
            // The limit counts over all fonts. Once it is reached, later fonts are still named but
            // get no glyphs.
            if (int(proben.size()) >= maxGlyphen)
                break;
            const int k = int(proben.size());
            proben.push_back({a.schrift, code});
            // The number of digits sets how many bytes the font reads: code 65 becomes 41, or 0041
            // for a font with two-byte codes.
            const QByteArray hex = QByteArray::number(code, 16).rightJustified(a.zweiByte ? 4 : 2, '0');
            // Tm places each glyph absolutely, so the advance of the one before has no effect.
            // Glyph 205 stands in column 5, row 2, at (360, 180); the extra cell keeps column 0
            // and row 0 off the page's edge.
            inhalt += "1 0 0 1 " + QByteArray::number((k % spalten) * raster + raster) + ' ' +
                      QByteArray::number((k / spalten) * raster + raster) + " Tm <" + hex + "> Tj\n";
        }
    }
    inhalt += "ET\n";
    schriften += " >>";
    if (proben.empty())
        return boxen;

    // Declared ahead of the document opened from it, so the bytes outlive that document.
    QByteArray probe;
    try {
        const PdfObjekte o = PdfObjekte::text(datei);
        const QList<qint64> seiten = o.seitenNummern();
        // The engine opens page 0 below, which must be the page rewritten here.
        if (seiten.size() != 1)
            return boxen;
        const std::optional<PdfWert> wert = o.objekt(seiten.first());
        const std::shared_ptr<const PdfDict> seite = wert ? wert->dict() : nullptr;
        if (!seite)
            return boxen;
        const QList<qint64> nummern = o.objektNummern();
        const qint64 strom = nummern.isEmpty() ? 1 : nummern.last() + 1;
        const double breite = (spalten + 2) * raster;
        // The page must hold all rows: 205 glyphs give a height of 303, with the top row at 180.
        const double hoehe = (double(proben.size()) / spalten + 3) * raster;
        PdfDict neu;
        // The old content, resources and boxes are dropped; the page keeps only its kind and its
        // place in the tree.
        for (const auto& [k, w] : *seite)
            if (k == "/Type" || k == "/Parent")
                neu.setzen(k, w);
        const QByteArray text = pdf_objekte::pdfWertText(PdfWert(std::move(neu)));
        // Cuts off the closing ">>" to append further entries. They are added as text because the
        // fonts arrive as PDF text already.
        const QByteArray seitenText = text.left(text.size() - 2) + "/MediaBox [0 0 " +
                                      pdf_objekte::_zahlText(breite) + ' ' + pdf_objekte::_zahlText(hoehe) +
                                      "] /Rotate 0 /Resources << /Font " + schriften + " >> /Contents " +
                                      QByteArray::number(strom) + " 0 R >>";
        probe = PdfRoh(datei).nachtragen(
            {{seiten.first(), seitenText},
             {strom, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"}});
    } catch (const Fehler&) {
        return boxen;
    }

    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EngineDokument dokument = EngineDokument::ausBytes(probe);
    if (!dokument)
        return boxen;
    EngineSeite seite(dokument.get(), 0);
    EngineTextSeite text(seite.get());
    if (!text)
        return boxen;
    const int anzahl = pd.FPDFText_CountChars(text.get());
    for (int i = 0; i < anzahl; ++i) {
        // Characters the engine adds itself, such as spaces and line breaks, belong to no glyph
        // drawn here.
        if (pd.FPDFText_IsGenerated(text.get(), i) == 1)
            continue;
        double x = 0, y = 0, l = 0, r = 0, u = 0, o = 0;
        if (!pd.FPDFText_GetCharOrigin(text.get(), i, &x, &y) || !pd.FPDFText_GetCharBox(text.get(), i, &l, &r, &u, &o))
            continue;
        // Reverses the layout above: an origin at x = 360 gives 6 - 1, column 5.
        const long spalte = std::lround(x / raster) - 1, zeile = std::lround(y / raster) - 1;
        if (spalte < 0 || spalte >= spalten || zeile < 0)
            continue;
        const double x0 = double(spalte + 1) * raster, y0 = double(zeile + 1) * raster;
        const qint64 k = qint64(zeile) * spalten + spalte;
        // An origin more than half a point off its grid point is not one set above, and a cell
        // past the last probe has no code.
        if (std::abs(x - x0) > 0.5 || std::abs(y - y0) > 0.5 || k >= qint64(proben.size()))
            continue;
        if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(u) || !std::isfinite(o))
            continue;
        // Relative to the origin and in ems, widened outwards on each side: with the origin at
        // 360, edges at 360.5 and 365.5 become 0.048 and 0.552.
        const PdfRechteck gemessen{(std::min(l, r) - x0) / groesse - rundung, (std::min(u, o) - y0) / groesse - rundung,
                                   (std::max(l, r) - x0) / groesse + rundung, (std::max(u, o) - y0) / groesse + rundung};
        const Probe& p = proben[size_t(k)];
        QHash<int, PdfRechteck>& schrift = boxen[p.schrift];
        // One code can yield several characters at the same origin, for instance a ligature; their
        // boxes are joined so that none is lost.
        if (const auto alt = schrift.constFind(p.code); alt != schrift.constEnd())
            schrift.insert(p.code, {std::min(alt->links, gemessen.links), std::min(alt->unten, gemessen.unten),
                                    std::max(alt->rechts, gemessen.rechts), std::max(alt->oben, gemessen.oben)});
        else
            schrift.insert(p.code, gemessen);
    }
    return boxen;
}

}  // namespace velmor::glyph_boxen
