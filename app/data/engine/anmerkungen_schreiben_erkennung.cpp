// Form detection, the worker half: one engine call per page collects the
// page's ruling pieces and squares from its paths (form objects included),
// its characters with their boxes, its check-box symbols and the rectangles
// of its existing widgets, and hands them to the evaluation.

#include "data/engine/anmerkungen_schreiben.h"

#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_vorab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace velmor::anmerkungen_schreiben {

namespace {

// Form objects nest; deeper ones are not walked, so that a crafted page
// cannot make the walk deep or long.
constexpr int maxFormTiefe = 32;

struct Sammlung {
    PdfPunkt ursprung;
    QList<PdfRechteck> waagrecht;
    QList<PdfRechteck> senkrecht;
    QList<PdfRechteck> quadrate;
    // More pieces or squares than a page is evaluated with: the walk stops.
    bool zuViel = false;

    void einordnen(const QList<PdfPunkt>& punkte) {
        pfadEinordnen(punkte, waagrecht, senkrecht, quadrate);
        zuViel = zuViel || waagrecht.size() + senkrecht.size() > maxErkennungsStuecke ||
                 quadrate.size() > maxErkennungsQuadrate;
    }
};

// Nearly transparent or near white: drawn, but not seen on paper. A colour
// the engine does not give counts as visible.
bool sichtbar(const PdfiumBindungen& pd, FPDF_PAGEOBJECT objekt, bool fuellung) {
    unsigned int r = 0, g = 0, b = 0, a = 0;
    const bool gelesen = fuellung ? pd.FPDFPageObj_GetFillColor(objekt, &r, &g, &b, &a)
                                  : pd.FPDFPageObj_GetStrokeColor(objekt, &r, &g, &b, &a);
    return !gelesen || !(a < 30 || (r >= 235 && g >= 235 && b >= 235));
}

void pfadAuswerten(const PdfiumBindungen& pd, FPDF_PAGEOBJECT pfad, const _Matrix& m, Sammlung& s) {
    int fuellung = 0;
    FPDF_BOOL strich = 0;
    if (pd.FPDFPath_GetDrawMode(pfad, &fuellung, &strich)) {
        const bool fuellt = fuellung != 0 && sichtbar(pd, pfad, true);
        const bool zieht = strich && sichtbar(pd, pfad, false);
        if (!fuellt && !zieht)
            return;
    }
    // Each subpath is sorted in as soon as the next one starts.
    QList<PdfPunkt> teilpfad;
    const int anzahl = pd.FPDFPath_CountSegments(pfad);
    for (int i = 0; i < anzahl && !s.zuViel; ++i) {
        FPDF_PATHSEGMENT segment = pd.FPDFPath_GetPathSegment(pfad, i);
        float x = 0, y = 0;
        if (!segment || !pd.FPDFPathSegment_GetPoint(segment, &x, &y))
            continue;
        const PdfPunkt p = m.anwenden(x, y);
        const PdfPunkt punkt{p.x - s.ursprung.x, p.y - s.ursprung.y};
        if (pd.FPDFPathSegment_GetType(segment) == FPDF_SEGMENT_MOVETO || teilpfad.isEmpty()) {
            if (!teilpfad.isEmpty())
                s.einordnen(teilpfad);
            teilpfad = {punkt};
        } else {
            teilpfad.append(punkt);
        }
        if (pd.FPDFPathSegment_GetClose(segment))
            teilpfad.append(teilpfad.first());
    }
    if (!teilpfad.isEmpty() && !s.zuViel)
        s.einordnen(teilpfad);
}

void sammeln(const PdfiumBindungen& pd, FPDF_PAGEOBJECT objekt, _Matrix m, Sammlung& s, int tiefe) {
    if (!objekt || s.zuViel)
        return;
    FS_MATRIX eigene{};
    if (pd.FPDFPageObj_GetMatrix(objekt, &eigene))
        m = m.mal(_Matrix::aus(eigene));
    switch (pd.FPDFPageObj_GetType(objekt)) {
    case FPDF_PAGEOBJ_PATH:
        pfadAuswerten(pd, objekt, m, s);
        break;
    case FPDF_PAGEOBJ_FORM: {
        if (tiefe >= maxFormTiefe)
            break;
        const int anzahl = pd.FPDFFormObj_CountObjects(objekt);
        for (int i = 0; i < anzahl; ++i)
            sammeln(pd, pd.FPDFFormObj_GetObject(objekt, static_cast<unsigned long>(i)), m, s, tiefe + 1);
        break;
    }
    default:
        break;
    }
}

// The base name of the character's font, one character per byte; empty
// when the engine gives none or a longer one than 255 bytes.
QString schriftName(const PdfiumBindungen& pd, FPDF_TEXTPAGE text, int index) {
    char puffer[256] = {};
    const unsigned long laenge = pd.FPDFText_GetFontInfo(text, index, puffer, sizeof puffer, nullptr);
    if (laenge < 2 || laenge > sizeof puffer)
        return {};
    return QString::fromLatin1(puffer, static_cast<qsizetype>(laenge - 1));
}

// A rectangle of a page `breite` × `hoehe` turned by `viertel` quarter
// turns clockwise, as the page's /Rotate turns it when shown.
PdfRechteck gedreht(const PdfRechteck& r, int viertel, double breite, double hoehe) {
    const auto punkt = [&](double x, double y) -> std::pair<double, double> {
        switch (viertel) {
        case 1: return {y, breite - x};
        case 2: return {breite - x, hoehe - y};
        case 3: return {hoehe - y, x};
        default: return {x, y};
        }
    };
    const auto [x1, y1] = punkt(r.links, r.unten);
    const auto [x2, y2] = punkt(r.rechts, r.oben);
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

_Matrix _Matrix::aus(const FS_MATRIX& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

_Matrix _Matrix::mal(const _Matrix& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
}

void pfadEinordnen(const QList<PdfPunkt>& punkte, QList<PdfRechteck>& waagrecht, QList<PdfRechteck>& senkrecht,
                   QList<PdfRechteck>& quadrate) {
    if (punkte.size() < 2)
        return;
    for (const PdfPunkt& p : punkte)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
    const PdfRechteck box = PdfRechteck::ausPunkten(punkte);
    const double w = box.rechts - box.links, h = box.oben - box.unten;
    if (punkte.size() >= 4 && punkte.size() <= 6 && punkte.first() == punkte.last()) {
        if (w >= 5 && w <= 20 && std::abs(w - h) <= 3) {
            quadrate.append(box);
            return;
        }
        if (h <= 3 && w >= 3) {
            waagrecht.append(box);
            return;
        }
        if (w <= 3 && h >= 3) {
            senkrecht.append(box);
            return;
        }
        if (w <= 3 && h <= 3)
            return;
    }
    for (qsizetype i = 0; i + 1 < punkte.size(); ++i) {
        const PdfPunkt& p = punkte[i];
        const PdfPunkt& q = punkte[i + 1];
        const PdfRechteck r{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
        if (std::abs(p.y - q.y) < 1 && std::abs(p.x - q.x) >= 3)
            waagrecht.append(r);
        else if (std::abs(p.x - q.x) < 1 && std::abs(p.y - q.y) >= 3)
            senkrecht.append(r);
    }
}

bool symbolKaestchen(unsigned int code, const QString& schrift) {
    const QString name = schrift.toLower();
    const unsigned int b = code & 0xFFu;
    if (name.contains(QLatin1String("wingding")))
        return b == 111 || b == 113 || b == 168;
    if (name.contains(QLatin1String("zapf")) || name.contains(QLatin1String("dingbat")))
        return b == 111 || b == 112 || b == 113;
    return false;
}

QPair<double, double> _seitenGroesse(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    float links = 0, unten = 0, rechts = 0, oben = 0;
    if (pd.FPDFPage_GetCropBox(seite, &links, &unten, &rechts, &oben) ||
        pd.FPDFPage_GetMediaBox(seite, &links, &unten, &rechts, &oben))
        return {std::abs(double(rechts) - double(links)), std::abs(double(oben) - double(unten))};
    return {pd.FPDF_GetPageWidthF(seite), pd.FPDF_GetPageHeightF(seite)};
}

ErkennungsErgebnis _erkennenImHintergrund(FPDF_DOCUMENT dokument, int index) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineSeite seite(dokument, index);
    if (!seite)
        return {};
    Sammlung s;
    s.ursprung = _seitenUrsprung(seite.get());
    const QPair<double, double> groesse = _seitenGroesse(seite.get());
    const int objekte = pd.FPDFPage_CountObjects(seite.get());
    for (int i = 0; i < objekte; ++i)
        sammeln(pd, pd.FPDFPage_GetObject(seite.get(), i), _Matrix{}, s, 0);
    if (s.zuViel)
        return {{}, true};

    QList<ErkennungsZeichen> zeichen;
    // Which way the page's text runs, counted over neighbouring characters:
    // to the right, up, to the left, down (the quarter turns that make it
    // run to the right).
    std::array<int, 4> richtung{};
    {
        EngineTextSeite text(seite.get());
        const int anzahl = text ? pd.FPDFText_CountChars(text.get()) : 0;
        if (anzahl > maxErkennungsZeichen)
            return {{}, true};
        std::optional<std::pair<double, double>> vorige;
        for (int i = 0; i < anzahl; ++i) {
            const unsigned int code = pd.FPDFText_GetUnicode(text.get(), i);
            double links = 0, rechts = 0, unten = 0, oben = 0;
            if (!pd.FPDFText_GetCharBox(text.get(), i, &links, &rechts, &unten, &oben)) {
                vorige.reset();
                continue;
            }
            double x = 0, y = 0;
            if (code > 32 && pd.FPDFText_GetCharOrigin(text.get(), i, &x, &y)) {
                if (vorige) {
                    const double dx = x - vorige->first, dy = y - vorige->second;
                    if (std::hypot(dx, dy) > 0.01 && std::hypot(dx, dy) < 50)
                        ++richtung[std::abs(dx) >= std::abs(dy) ? (dx > 0 ? 0 : 2) : (dy > 0 ? 1 : 3)];
                }
                vorige = {x, y};
            } else {
                vorige.reset();
            }
            QString zeichenText = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            const unsigned int b = code & 0xFFu;
            if ((b == 111 || b == 112 || b == 113 || b == 168) && (code < 256 || (code >= 0xF000 && code <= 0xF0FF)) &&
                symbolKaestchen(code, schriftName(pd, text.get(), i)))
                zeichenText = QStringLiteral("☐");
            zeichen.append({zeichenText, {links - s.ursprung.x, unten - s.ursprung.y, rechts - s.ursprung.x,
                                          oben - s.ursprung.y}});
        }
    }

    QList<PdfRechteck> widgets;
    const int anmerkungen = pd.FPDFPage_GetAnnotCount(seite.get());
    for (int i = 0; i < anmerkungen; ++i) {
        EngineAnmerkung anmerkung(seite.get(), i);
        if (anmerkung && pd.FPDFAnnot_GetSubtype(anmerkung.get()) == FPDF_ANNOT_WIDGET)
            widgets.append(_rechteckLesen(anmerkung.get(), s.ursprung));
        if (widgets.size() > maxErkennungsWidgets)
            return {{}, true};
    }

    // The page is read the way its text runs, which on a turned page is
    // mostly the way it is shown: there its lines run across, its labels
    // stand left of and above their fields. A page without text is read as
    // it is shown. Everything goes into that frame and the proposals come
    // back into the page's space.
    const auto meiste = std::max_element(richtung.cbegin(), richtung.cend());
    const int viertel = *meiste > 0 ? static_cast<int>(meiste - richtung.cbegin())
                                    : ((pd.FPDFPage_GetRotation(seite.get()) % 4) + 4) % 4;
    if (viertel == 0)
        return erkennungAuswerten(widgets, s.quadrate, groesse, s.senkrecht, s.waagrecht, zeichen);
    const double w = groesse.first, h = groesse.second;
    const auto gezeigt = [&](const PdfRechteck& r) { return gedreht(r, viertel, w, h); };
    for (QList<PdfRechteck>* liste : {&widgets, &s.quadrate, &s.senkrecht, &s.waagrecht})
        for (PdfRechteck& r : *liste)
            r = gezeigt(r);
    for (ErkennungsZeichen& z : zeichen)
        z.box = gezeigt(z.box);
    const bool quer = viertel % 2;
    // A quarter turn makes the page's vertical pieces the shown horizontal ones.
    ErkennungsErgebnis e = erkennungAuswerten(widgets, s.quadrate, quer ? qMakePair(h, w) : groesse,
                                              quer ? s.waagrecht : s.senkrecht, quer ? s.senkrecht : s.waagrecht, zeichen);
    for (ErkennungsVorschlag& v : e.vorschlaege)
        v.rechteck = gedreht(v.rechteck, 4 - viertel, quer ? h : w, quer ? w : h);
    return e;
}

QFuture<ErkannteFelder> formularErkennen(const SeitenVerweis& seite) {
    // The fields are made on the window's thread: then() on the engine's
    // future could meet the moment the job finishes and run twice.
    return zukunft::danach(
        EngineArbeiter::instanz().mitDokument(seite.handle, [index = seite.index](FPDF_DOCUMENT d) {
            return _erkennenImHintergrund(d, index);
        }),
        [](const ErkennungsErgebnis& e) {
            ErkannteFelder felder{{}, e.zuUmfangreich};
            for (const ErkennungsVorschlag& v : e.vorschlaege) {
                const bool kasten = v.typ == FeldTyp::kontrollkaestchen;
                felder.felder.append(std::make_shared<const FormFeld>(FormFeld{
                    .name = v.name,
                    .typ = v.typ,
                    .rechteck = v.rechteck,
                    .wert = kasten ? QStringLiteral("Off") : QString(),
                    .exportwert = QStringLiteral("Ja"),
                    .neuAngelegt = true,
                }));
            }
            return felder;
        });
}

}  // namespace velmor::anmerkungen_schreiben
