/*
 * Converts between the shown, turned page and unrotated page space, and carries boxes over to
 * rendered pixels and back. The tile and margin functions take the shown size from gezeigt, lay
 * out their rectangles there and send them through sichtbarZuInhalt into page space. inhaltsRahmen
 * renders a page on the engine thread, lets inhaltInPixeln find the drawn pixels and scales that
 * frame back to points; schwaerzenInPixel goes from points to pixels. No state is kept between
 * calls.
 */
#include "data/dokument/seiten_werkzeuge.h"

#include "data/dokument/quell_dokument.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/zukunft_vorab.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor::seiten_werkzeuge {

namespace {

// The remainder keeps the sign of its dividend in C++: -1 % 4 is -1, and adding 4 before reducing
// again gives 3.
int vierteldrehungen(int q) { return ((q % 4) + 4) % 4; }

// The shown size of a page-space size.
std::pair<double, double> gezeigt(double breite, double hoehe, int drehung) {
    return vierteldrehungen(drehung) % 2 ? std::pair{hoehe, breite} : std::pair{breite, hoehe};
}

// Cut positions: 0, the inner fractions once each in ascending order, 1.
QList<double> grenzen(const QList<double>& anteile) {
    QList<double> g{0.0};
    for (double f : anteile)
        if (f > 0.001 && f < 0.999)
            g.append(f);
    // Sorting has to come first, as std::unique removes only adjacent repeats: 0.5, 0.2, 0.5 ends
    // as 0, 0.2, 0.5, 1.
    std::sort(g.begin() + 1, g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    g.append(1.0);
    return g;
}

}  // namespace

std::pair<double, double> ungedrehteGroesse(const QuellSeite& seite) {
    // The swap is its own inverse, so the function that yields the shown size also undoes it: 842
    // × 595 shown at one quarter turn gives 595 × 842.
    return gezeigt(seite.breite(), seite.hoehe(), seite.drehung());
}

PdfRechteck aufSeiteGeschoben(const PdfRechteck& r, double breite, double hoehe) {
    double dx = 0, dy = 0;
    // The later check wins when both edges stick out. At width 100 a box from -10 to 150 first
    // gets dx = -50, then 10, and so starts at 0; vertically the top edge has the last word.
    if (r.rechts > breite)
        dx = breite - r.rechts;
    if (r.links + dx < 0)
        dx = -r.links;
    if (r.unten < 0)
        dy = -r.unten;
    if (r.oben + dy > hoehe)
        dy = hoehe - r.oben;
    return r.verschoben(dx, dy);
}

PdfPunkt sichtbarZuInhalt(double x, double y, double breite, double hoehe, int drehung) {
    switch (vierteldrehungen(drehung)) {
    // The size is the unrotated one: on a 595 × 842 page with one quarter turn, the shown origin
    // (0, 0) is (595, 0), the lower-right corner in page space.
    case 1: return {breite - y, x};
    case 2: return {breite - x, hoehe - y};
    case 3: return {y, hoehe - x};
    default: return {x, y};
    }
}

PdfRechteck sichtbarZuInhalt(double x0, double y0, double x1, double y1, double breite, double hoehe,
                             int drehung) {
    // Two opposite corners are enough because quarter turns keep edges parallel to the axes; the
    // turn can change which corner is lower left, so the rectangle is rebuilt from the mapped
    // points.
    const std::array punkte{sichtbarZuInhalt(x0, y0, breite, hoehe, drehung),
                            sichtbarZuInhalt(x1, y1, breite, hoehe, drehung)};
    return PdfRechteck::ausPunkten(punkte);
}

QList<PdfRechteck> teilBoxen(double breite, double hoehe, int drehung, int spalten, int zeilen) {
    QList<PdfRechteck> kacheln;
    if (spalten < 1 || zeilen < 1)
        return kacheln;
    const auto [w, h] = gezeigt(breite, hoehe, drehung);
    // Row 0 is the top one while y grows upwards: with h = 800 and two rows it spans 400 to 800.
    // Neighbouring tiles compute their common edge with the same expression, so rounding opens no
    // gap.
    for (int r = 0; r < zeilen; ++r)
        for (int c = 0; c < spalten; ++c)
            kacheln.append(sichtbarZuInhalt(c * w / spalten, h * (zeilen - r - 1) / zeilen, (c + 1) * w / spalten,
                                            h * (zeilen - r) / zeilen, breite, hoehe, drehung));
    return kacheln;
}

QList<PdfRechteck> schnittBoxen(double breite, double hoehe, int drehung, const QList<double>& xAnteile,
                                const QList<double>& yAnteile) {
    const auto [w, h] = gezeigt(breite, hoehe, drehung);
    const QList<double> xs = grenzen(xAnteile);
    const QList<double> ys = grenzen(yAnteile);
    QList<PdfRechteck> kacheln;
    // The fractions in ys count from the top, hence 1 - ys: with h = 800 and one cut at 0.25, the
    // first row spans 600 to 800. Without cuts the result is one tile, the whole page.
    for (qsizetype i = 0; i + 1 < ys.size(); ++i)
        for (qsizetype j = 0; j + 1 < xs.size(); ++j)
            kacheln.append(sichtbarZuInhalt(xs[j] * w, (1 - ys[i + 1]) * h, xs[j + 1] * w, (1 - ys[i]) * h, breite,
                                            hoehe, drehung));
    return kacheln;
}

QList<PdfRechteck> aussenFlaechen(std::pair<double, double> groesse, const PdfRechteck& t) {
    const auto [w, h] = groesse;
    QList<PdfRechteck> flaechen;
    if (t.links - 1 > 0)
        flaechen.append({0, 0, t.links - 1, h});
    if (t.rechts + 1 < w)
        flaechen.append({t.rechts + 1, 0, w, h});
    // The bottom and top strips fill only the width between the side strips, so none overlap. For
    // a tile from 100 to 300 on a width of 600, the sides cover 0 to 99 and 301 to 600, the other
    // two 99 to 301.
    const double links = std::max(t.links - 1, 0.0);
    const double rechts = std::min(t.rechts + 1, w);
    if (t.unten - 1 > 0)
        flaechen.append({links, 0, rechts, t.unten - 1});
    if (t.oben + 1 < h)
        flaechen.append({links, t.oben + 1, rechts, h});
    return flaechen;
}

PdfRechteck sichtbarerRandZuBox(double breite, double hoehe, int drehung, const SeitenRand& rand) {
    const auto [w, h] = gezeigt(breite, hoehe, drehung);
    // The box stays on the shown page. Margins that meet or cross leave an
    // empty box, which no crop takes; taken as they are, the two edges
    // would be swapped round into a box beside the page.
    const double x0 = std::clamp(rand.links, 0.0, w);
    const double y0 = std::clamp(rand.unten, 0.0, h);
    // The lower bound is x0, not 0: with w = 500 and margins of 300 left and 250 right, both edges
    // land on 300 and the box has no width.
    const double x1 = std::clamp(w - rand.rechts, x0, w);
    const double y1 = std::clamp(h - rand.oben, y0, h);
    return sichtbarZuInhalt(x0, y0, x1, y1, breite, hoehe, drehung);
}

PdfRechteck sichtbarerRandZuBox(const QuellSeite& seite, const SeitenRand& rand) {
    const auto [b, h] = ungedrehteGroesse(seite);
    return sichtbarerRandZuBox(b, h, seite.drehung(), rand);
}

QFuture<std::optional<PdfRechteck>> inhaltsRahmen(const QuellSeite& seite) {
    using Ergebnis = std::optional<PdfRechteck>;
    const auto [w, h] = ungedrehteGroesse(seite);
    if (!(w > 0) || !(h > 0) || !seite.dokument())
        return QtFuture::makeReadyFuture(Ergebnis());
    // Size and index are read here and captured by value, so the job on the engine thread never
    // touches `seite`, a reference that may no longer be valid by then.
    const int index = seite.nummer() - 1;
    // The failure is caught on the window's thread: onFailed() on the
    // engine's future could meet the moment the job finishes.
    return zukunft::hierFertig(EngineArbeiter::instanz()
        .mitDokument(seite.dokument()->handle(),
                     [w, h, index](FPDF_DOCUMENT dokument) -> Ergebnis {
                         const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
                         EngineSeite p(dokument, index);
                         if (!p)
                             return std::nullopt;
                         // A page of 595 × 842 gets s ≈ 1.069 and a picture of 636 × 900 pixels.
                         const double s = 900.0 / std::max(w, h);
                         const int bw = std::max(1, int(std::lround(w * s)));
                         const int bh = std::max(1, int(std::lround(h * s)));
                         // The engine turns the page by its own rotation;
                         // turned back, the pixels lie in page space.
                         const int zurueck = (4 - vierteldrehungen(pd.FPDFPage_GetRotation(p.get()))) % 4;
                         const QImage bild = engine_objekte::seiteRendern(p.get(), bw, bh, 0xFFFFFFFF, FPDF_ANNOT,
                                                                          nullptr, zurueck);
                         if (bild.isNull())
                             return std::nullopt;
                         const auto r = inhaltInPixeln(bild.constBits(), bild.sizeInBytes(), bw, bh);
                         if (!r)
                             return std::nullopt;
                         // Pixel rows run downwards, so the frame's `unten` gives the lower edge
                         // in points: at h = 842 a value of 450 lies 421 pt from the top, and the
                         // edge ends at 421 - 8 = 413.
                         return PdfRechteck{std::max(0.0, r->links / s - 8), std::max(0.0, h - r->unten / s - 8),
                                            std::min(w, r->rechts / s + 8), std::min(h, h - r->oben / s + 8)};
                     }))
        .onFailed([] { return Ergebnis(); });
}

std::optional<PixelRahmen> inhaltInPixeln(const uchar* pixel, qsizetype laenge, int breite, int hoehe) {
    // Dividing gives the number of whole rows the buffer holds and avoids a product that could
    // overflow.
    if (!pixel || breite <= 0 || hoehe <= 0 || laenge / 4 / breite < hoehe)
        return std::nullopt;
    // The start values are inverted so that the first drawn pixel sets all four; `rechts` still at
    // -1 means there was none.
    int links = breite, oben = hoehe, rechts = -1, unten = -1;
    for (int y = 0; y < hoehe; ++y) {
        const uchar* zeile = pixel + qsizetype(y) * breite * 4;
        for (int x = 0; x < breite; ++x) {
            const uchar* p = zeile + x * 4;
            if (p[0] >= 235 && p[1] >= 235 && p[2] >= 235)
                continue;
            links = std::min(links, x);
            rechts = std::max(rechts, x);
            oben = std::min(oben, y);
            unten = y;
        }
    }
    if (rechts < 0)
        return std::nullopt;
    // Right and bottom are exclusive: a single drawn pixel at column 3, row 5 gives 3, 5, 4, 6.
    return PixelRahmen{links, oben, rechts + 1, unten + 1};
}

QByteArray schwaerzenInPixel(const QByteArray& bgra, int breite, int hoehe, const QList<PdfRechteck>& bereiche,
                             double massstab, double seitenHoehe) {
    // A buffer that is too short gives an empty array, which callers must tell apart from a
    // picture; surplus bytes are ignored.
    if (breite <= 0 || hoehe <= 0 || bgra.size() < qsizetype(breite) * hoehe * 4)
        return {};
    // May start uninitialised because the loop below writes all four bytes of each pixel.
    QByteArray rgba(qsizetype(breite) * hoehe * 4, Qt::Uninitialized);
    const auto* q = reinterpret_cast<const uchar*>(bgra.constData());
    auto* z = reinterpret_cast<uchar*>(rgba.data());
    for (qsizetype i = 0; i < qsizetype(breite) * hoehe; ++i) {
        z[i * 4] = q[i * 4 + 2];
        z[i * 4 + 1] = q[i * 4 + 1];
        z[i * 4 + 2] = q[i * 4];
        z[i * 4 + 3] = 255;
    }
    // Bounds as doubles first: an area far outside the page must not
    // overflow an int before it is clipped.
    const auto klemmen = [](double v, int grenze) {
        // Negated so that NaN also ends at 0 instead of reaching the conversion to int.
        if (!(v > 0))
            return 0;
        return int(std::min(v, double(grenze)));
    };
    for (const PdfRechteck& b : bereiche) {
        // At 2 pixels per point, an area from 10.3 to 50.2 pt gives x0 = 20 - 1 = 19 and x1 = 101
        // + 1 = 102, with x1 exclusive. An area wholly beside the picture gets equal bounds and
        // paints nothing.
        const int x0 = klemmen(std::floor(b.links * massstab) - 1, breite);
        const int x1 = klemmen(std::ceil(b.rechts * massstab) + 1, breite);
        // Rows count from the top, so the area's upper edge gives the first row.
        const int y0 = klemmen(std::floor((seitenHoehe - b.oben) * massstab) - 1, hoehe);
        const int y1 = klemmen(std::ceil((seitenHoehe - b.unten) * massstab) + 1, hoehe);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uchar* p = z + (qsizetype(y) * breite + x) * 4;
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
            }
    }
    return rgba;
}

}  // namespace velmor::seiten_werkzeuge
