// The invisible text layer of recognised lines in an open engine document.
#include "data/dokument/textebene_pdfium.h"

#include "data/anmerkungen/anmerkung.h"
#include "kern/fehler.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "plattform/engine_arbeiter.h"

#include <cmath>

namespace velmor::anmerkungen_schreiben {

namespace {

// Where the baseline runs across the line box, from its top: the text's
// descenders take the 22 % below it.
constexpr double grundlinie = 0.78;
// The font size as a share of the box's height.
constexpr double schriftAnteil = 0.8;

// The width the text advances at size 1: the sum of its characters'
// advance widths, which readers take for the extent of the words, not the
// ink of the glyphs (which starts right of the origin and ends short of
// the last advance). Falls back to the object's bounds when the font gives
// no width for a character.
double vorschub(const PdfiumBindungen& pd, FPDF_FONT schrift, FPDF_PAGEOBJECT text, const QString& zeichen) {
    double summe = 0;
    for (qsizetype i = 0; i < zeichen.size(); ++i) {
        char32_t c = zeichen.at(i).unicode();
        if (zeichen.at(i).isHighSurrogate() && i + 1 < zeichen.size() && zeichen.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(zeichen.at(i), zeichen.at(i + 1));
            ++i;
        }
        float breite = 0;
        if (!pd.FPDFFont_GetGlyphWidth(schrift, c, 1.0f, &breite) || !(breite >= 0)) {
            summe = 0;
            break;
        }
        summe += breite;
    }
    if (summe > 0)
        return summe;
    float l = 0, u = 0, r = 0, o = 0;
    return pd.FPDFPageObj_GetBounds(text, &l, &u, &r, &o) ? double(r) - double(l) : 0.0;
}

}  // namespace

void _textebeneImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<OcrZeile>>& zeilen,
                             const std::optional<QByteArray>& schrift) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineArena arena;
    EngineSchrift font = _schriftLaden(dokument, arena, false, schrift);
    if (!font)
        throw ZustandsFehler(speichernMeldung());
    for (auto it = zeilen.cbegin(); it != zeilen.cend(); ++it) {
        EngineSeite seite(dokument, it.key());
        if (!seite)
            continue;
        const PdfPunkt ursprung = _seitenUrsprung(seite.get());
        bool geaendert = false;
        for (const OcrZeile& z : it.value()) {
            EngineSeitenObjekt text(pd.FPDFPageObj_CreateTextObj(dokument, font.get(), 1.0f));
            if (!text)
                continue;
            pd.FPDFText_SetText(text.get(), _breitText(z.text, arena));
            pd.FPDFTextObj_SetTextRenderMode(text.get(), FPDF_TEXTRENDERMODE_INVISIBLE);
            const double w = vorschub(pd, font.get(), text.get(), z.text);
            if (!(w > 0))
                continue;
            const PdfRechteck box = z.rechteck.verschoben(ursprung.x, ursprung.y);
            const int q = z.drehung;
            const PdfPunkt p1 = anmerkung::rahmenPunkt(box, q, 0, grundlinie);
            const PdfPunkt p2 = anmerkung::rahmenPunkt(box, q, 1, grundlinie);
            const PdfPunkt p3 = anmerkung::rahmenPunkt(box, q, 0, 0);
            const PdfPunkt p4 = anmerkung::rahmenPunkt(box, q, 0, 1);
            if (!(std::hypot(p3.x - p4.x, p3.y - p4.y) > 0))
                continue;
            pd.FPDFPageObj_Transform(text.get(), (p2.x - p1.x) / w, (p2.y - p1.y) / w, schriftAnteil * (p3.x - p4.x),
                                     schriftAnteil * (p3.y - p4.y), p1.x, p1.y);
            pd.FPDFPage_InsertObject(seite.get(), text.loslassen());
            geaendert = true;
        }
        if (geaendert && !pd.FPDFPage_GenerateContent(seite.get()))
            throw ZustandsFehler(speichernMeldung());
    }
}

QFuture<void> textebeneInDokument(qint64 handle, const QMap<int, QList<OcrZeile>>& zeilen,
                                  const std::optional<QByteArray>& schrift) {
    return EngineArbeiter::instanz().mitDokument(
        handle, [zeilen, schrift](FPDF_DOCUMENT d) { _textebeneImHintergrund(d, zeilen, schrift); });
}

}  // namespace velmor::anmerkungen_schreiben
