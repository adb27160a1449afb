// Page additions drawn into the page content when a document is written:
// headers, footers and watermarks as text objects in front of the content,
// backgrounds (a colour or a picture) behind it in the "Multiply" blend
// mode, so that they tint the page without hiding it.
#include "data/dokument/speicher_dienste.h"

#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/gleichnamige_schriften.h"
#include "data/seitentext/text_schnitt.h"
#include "data/seitentext/schrift_laeufe.h"
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_aenderung.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/zukunft.h"

#include <cmath>
#include <numbers>

namespace velmor::anmerkungen_schreiben {

namespace {

struct SeitenBox {
    double x0 = 0;
    double y0 = 0;
    double breite = 0;
    double hoehe = 0;
};

SeitenBox boxVon(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    float l = 0, u = 0, r = 0, o = 0;
    if (pd.FPDFPage_GetCropBox(seite, &l, &u, &r, &o) || pd.FPDFPage_GetMediaBox(seite, &l, &u, &r, &o))
        return {std::min(l, r), std::min(u, o), std::abs(r - l), std::abs(o - u)};
    return {0, 0, pd.FPDF_GetPageWidthF(seite), pd.FPDF_GetPageHeightF(seite)};
}

void fuellen(FPDF_PAGEOBJECT objekt, quint32 farbe) {
    _pdfiumLaden().FPDFPageObj_SetFillColor(objekt, (farbe >> 16) & 0xFF, (farbe >> 8) & 0xFF, farbe & 0xFF,
                                            (farbe >> 24) & 0xFF);
}

// Behind everything else on the page; dropped when the engine refuses.
void dahinter(FPDF_PAGE seite, EngineSeitenObjekt objekt) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    pd.FPDFPageObj_SetBlendMode(objekt.get(), "Multiply");
    if (pd.FPDFPage_InsertObjectAtIndex(seite, objekt.get(), 0))
        objekt.loslassen();
}

void hintergrundZeichnen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const SeitenZusatz& z, int viertel,
                         const SeitenBox& box, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (z.bild) {
        EngineSeitenObjekt bild(pd.FPDFPageObj_NewImageObj(dokument));
        // A picture that does not load is left out; the page keeps its
        // other additions.
        if (!bild || !_jpegLaden(bild.get(), *z.bild, arena))
            return;
        const auto m = seiten_zusatz::hintergrundMatrix(z.bildBreite, z.bildHoehe, viertel, box.x0, box.y0,
                                                        box.breite, box.hoehe);
        pd.FPDFImageObj_SetMatrix(bild.get(), m[0], m[1], m[2], m[3], m[4], m[5]);
        dahinter(seite, std::move(bild));
        return;
    }
    EngineSeitenObjekt flaeche(
        pd.FPDFPageObj_CreateNewRect(float(box.x0), float(box.y0), float(box.breite), float(box.hoehe)));
    if (!flaeche)
        return;
    fuellen(flaeche.get(), z.farbe);
    pd.FPDFPath_SetDrawMode(flaeche.get(), FPDF_FILLMODE_WINDING, 0);
    dahinter(seite, std::move(flaeche));
}

// Draws the text in the font chosen for it; the characters that font
// lacks are left out and given back.
QList<char32_t> textZeichnen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const SeitenZusatz& z, const QString& text,
                             const SchriftWahl& wahl, int viertel, const SeitenBox& box, EngineArena& arena) {
    if (text.trimmed().isEmpty())
        return {};
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineSeitenObjekt objekt(pd.FPDFPageObj_CreateTextObj(dokument, wahl.schrift, float(z.groesse)));
    if (!objekt)
        throw ZustandsFehler(QStringLiteral("Text der Seitenzusätze nicht angelegt"));
    pd.FPDFText_SetText(objekt.get(), _breitText(text_aenderung::ohneZeichen(text, wahl.fehlend), arena));
    float l = 0, u = 0, r = 0, o = 0;
    const double breite = pd.FPDFPageObj_GetBounds(objekt.get(), &l, &u, &r, &o) ? double(r - l) : 0.0;
    const ZusatzPlatz platz = seiten_zusatz::zusatzPlatz(z, viertel, box.breite, box.hoehe, breite);
    const double t = platz.winkel * std::numbers::pi / 180;
    pd.FPDFPageObj_Transform(objekt.get(), std::cos(t), std::sin(t), -std::sin(t), std::cos(t), platz.x + box.x0,
                             platz.y + box.y0);
    fuellen(objekt.get(), z.farbe);
    pd.FPDFPage_InsertObject(seite, objekt.loslassen());
    return wahl.fehlend;
}

// A text no single font can set, drawn in stretches: the characters of
// `haupt` in it, the others in `ersatz` (a font found for just those),
// one after the other along the text's direction. What neither font has is
// left out and given back.
QList<char32_t> laeufeZeichnen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const SeitenZusatz& z, const QString& text,
                               FPDF_FONT haupt, FPDF_FONT ersatz, int viertel, const SeitenBox& box,
                               EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QList<char32_t> fehlend;
    const QList<SchriftLauf> laeufe = _schriftLaeufe(text, haupt, ersatz, z.groesse, fehlend);
    double breite = 0;
    for (const SchriftLauf& lauf : laeufe)
        breite += lauf.vorschub;
    const ZusatzPlatz platz = seiten_zusatz::zusatzPlatz(z, viertel, box.breite, box.hoehe, breite);
    const double t = platz.winkel * std::numbers::pi / 180;
    double weiter = 0;
    for (const SchriftLauf& lauf : laeufe) {
        EngineSeitenObjekt objekt(pd.FPDFPageObj_CreateTextObj(dokument, lauf.schrift, float(z.groesse)));
        if (!objekt)
            throw ZustandsFehler(QStringLiteral("Text der Seitenzusätze nicht angelegt"));
        pd.FPDFText_SetText(objekt.get(), _breitText(lauf.text, arena));
        pd.FPDFPageObj_Transform(objekt.get(), std::cos(t), std::sin(t), -std::sin(t), std::cos(t),
                                 platz.x + box.x0 + weiter * std::cos(t), platz.y + box.y0 + weiter * std::sin(t));
        fuellen(objekt.get(), z.farbe);
        pd.FPDFPage_InsertObject(seite, objekt.loslassen());
        weiter += lauf.vorschub;
    }
    return fehlend;
}

}  // namespace

QList<TextErgebnis> _zusaetzeImHintergrund(FPDF_DOCUMENT dokument,
                                           const QMap<int, QList<QPair<SeitenZusatz, QString>>>& zusaetze,
                                           const std::optional<QByteArray>& schrift) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineArena arena;
    // Installed fonts for texts the pass's own font cannot set; the index
    // is read only when one is needed.
    std::optional<SchriftCache> weitere;
    QList<TextErgebnis> ohne;
    // The font file of this call serves both faces; without one the
    // standard faces. Nothing of it outlives the call.
    const EngineSchrift normal = _schriftLaden(dokument, arena, false, schrift);
    const EngineSchrift fett =
        schrift && !schrift->isEmpty() ? EngineSchrift() : _schriftLaden(dokument, arena, true, std::nullopt);
    const FPDF_FONT fettSchrift = fett ? fett.get() : normal.get();
    if (!normal)
        throw ZustandsFehler(QStringLiteral("Schrift der Seitenzusätze nicht geladen"));

    for (auto it = zusaetze.cbegin(); it != zusaetze.cend(); ++it) {
        EngineSeite seite(dokument, it.key());
        if (!seite)
            continue;
        const SeitenBox box = boxVon(seite.get());
        const int viertel = std::clamp(pd.FPDFPage_GetRotation(seite.get()), 0, 3);
        for (const auto& [z, text] : it.value()) {
            if (z.lage == ZusatzLage::hintergrund)
                hintergrundZeichnen(dokument, seite.get(), z, viertel, box, arena);
            else {
                const bool fett = z.lage == ZusatzLage::mitte;
                FPDF_FONT eigene = fett ? fettSchrift : normal.get();
                SchriftWahl wahl{eigene, _schriftName(eigene), {}};
                // Both faces write all of WinAnsi.
                if (!text_aenderung::winAnsiReicht(text) && !_glyphenVorhanden(eigene, QString(text).remove(u' '))) {
                    if (!weitere) {
                        weitere.emplace(SchriftDateien::system());
                        // A file goes in as the part the texts need.
                        QString alle;
                        for (const QList<QPair<SeitenZusatz, QString>>& l : zusaetze)
                            for (const auto& [zusatz, t] : l)
                                alle += t;
                        weitere->teilmengeSetzen(alle);
                    }
                    wahl = _schriftFuerText(dokument, eigene, wahl.name, text, fett, *weitere, arena);
                }
                // No one font has every character (Latin beside Japanese,
                // say): the ones the chosen font lacks go in a font found
                // for them alone rather than being left out.
                const std::optional<SchriftWahl> ersatz =
                    wahl.fehlend.isEmpty() ? std::nullopt : _ersatzFuer(dokument, wahl, fett, *weitere, arena);
                const QList<char32_t> fehlend =
                    ersatz ? laeufeZeichnen(dokument, seite.get(), z, text, wahl.schrift, ersatz->schrift, viertel, box,
                                            arena)
                           : textZeichnen(dokument, seite.get(), z, text, wahl, viertel, box, arena);
                if (ersatz)
                    wahl.name = ersatz->name;
                if (!fehlend.isEmpty()) {
                    if (ohne.isEmpty() || ohne.last().seite != it.key() || ohne.last().schrift != wahl.name)
                        ohne.append({it.key(), wahl.name, {}});
                    for (char32_t c : fehlend)
                        if (!ohne.last().fehlend.contains(c))
                            ohne.last().fehlend.append(c);
                }
            }
        }
        // A background goes in front of the page's own content, which the
        // engine then writes again.
        const bool dahinterGesetzt = std::any_of(it.value().cbegin(), it.value().cend(), [](const auto& paar) {
            return paar.first.lage == ZusatzLage::hintergrund;
        });
        if (dahinterGesetzt) {
            _textSchnittVormerken(dokument, seite.get(), it.key());
            _seiteNeuSchreiben(dokument, seite.get());
        }
        else
            pd.FPDFPage_GenerateContent(seite.get());
    }
    return ohne;
}

QFuture<QList<TextErgebnis>> zusaetzeInDokument(qint64 handle,
                                                const QMap<int, QList<QPair<SeitenZusatz, QString>>>& zusaetze,
                                                const std::optional<QByteArray>& schrift) {
    if (zusaetze.isEmpty())
        return QtFuture::makeReadyFuture(QList<TextErgebnis>());
    return EngineArbeiter::instanz().mitDokument(
        handle, [zusaetze, schrift](FPDF_DOCUMENT d) { return _zusaetzeImHintergrund(d, zusaetze, schrift); });
}

}  // namespace velmor::anmerkungen_schreiben
