// The invisible text layer of recognised lines in an open engine document.
#include "data/dokument/textebene_pdfium.h"

#include "data/anmerkungen/anmerkung.h"
#include "kern/fehler.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_aenderung.h"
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

QList<TextErgebnis> _textebeneImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<OcrZeile>>& zeilen,
                                            const std::optional<QByteArray>& schrift, const SchriftDateien& dateien) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineArena arena;
    EngineSchrift font = _schriftLaden(dokument, arena, false, schrift);
    if (!font)
        throw ZustandsFehler(speichernMeldung());
    const QString eigene = _schriftName(font.get());
    // Installed fonts for lines in a script the layer's font lacks (a scan
    // in Russian, Greek, Japanese); the index is read only when one is
    // needed, and a file goes in as the part the lines need.
    std::optional<SchriftCache> weitere;
    QList<TextErgebnis> ohne;
    for (auto it = zeilen.cbegin(); it != zeilen.cend(); ++it) {
        EngineSeite seite(dokument, it.key());
        if (!seite)
            continue;
        const PdfPunkt ursprung = _seitenUrsprung(seite.get());
        bool geaendert = false;
        for (const OcrZeile& z : it.value()) {
            SchriftWahl wahl{font.get(), eigene, {}};
            if (!text_aenderung::winAnsiReicht(z.text) && !_glyphenVorhanden(font.get(), QString(z.text).remove(u' '))) {
                if (!weitere) {
                    weitere.emplace(dateien);
                    QString alle;
                    for (const QList<OcrZeile>& l : zeilen)
                        for (const OcrZeile& zeile : l)
                            alle += zeile.text;
                    weitere->teilmengeSetzen(alle);
                }
                wahl = _schriftFuerText(dokument, font.get(), eigene, z.text, false, *weitere, arena);
            }
            // A character no font has would be searched for as another one:
            // it is left out, and named.
            if (!wahl.fehlend.isEmpty()) {
                if (ohne.isEmpty() || ohne.last().seite != it.key() || ohne.last().schrift != wahl.name)
                    ohne.append({it.key(), wahl.name, {}});
                for (char32_t c : wahl.fehlend)
                    if (!ohne.last().fehlend.contains(c))
                        ohne.last().fehlend.append(c);
            }
            const QString zeichen = text_aenderung::ohneZeichen(z.text, wahl.fehlend);
            if (zeichen.trimmed().isEmpty())
                continue;
            EngineSeitenObjekt text(pd.FPDFPageObj_CreateTextObj(dokument, wahl.schrift, 1.0f));
            if (!text)
                continue;
            pd.FPDFText_SetText(text.get(), _breitText(zeichen, arena));
            pd.FPDFTextObj_SetTextRenderMode(text.get(), FPDF_TEXTRENDERMODE_INVISIBLE);
            const double w = vorschub(pd, wahl.schrift, text.get(), zeichen);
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
    return ohne;
}

QFuture<QList<TextErgebnis>> textebeneInDokument(qint64 handle, const QMap<int, QList<OcrZeile>>& zeilen,
                                                 const std::optional<QByteArray>& schrift) {
    return EngineArbeiter::instanz().mitDokument(handle, [zeilen, schrift](FPDF_DOCUMENT d) {
        return _textebeneImHintergrund(d, zeilen, schrift, SchriftDateien::system());
    });
}

}  // namespace velmor::anmerkungen_schreiben
