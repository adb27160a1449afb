// Hit testing, corner drags, moves and transforms of annotations. The
// tolerances are in page points.

#include "data/anmerkungen/anmerkung.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// Grown by this much, boxes, markup rectangles and labels are still hit.
constexpr double kastenToleranz = 6;
// The smallest side a corner drag leaves.
constexpr double kleinsteSeite = 4;

double vorzeichen(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// A line of fewer than two points has no segment and is never hit here, which is why getroffen
// tests a single point itself.
bool naheAnStrecken(const PdfPunkt& p, const Linienzug& zug, double toleranz) {
    for (qsizetype i = 1; i < zug.size(); ++i)
        if (anmerkung::_abstandZuStrecke(p, zug[i - 1], zug[i]) <= toleranz)
            return true;
    return false;
}

}  // namespace

double anmerkung::_abstand(const PdfPunkt& a, const PdfPunkt& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double anmerkung::_abstandZuStrecke(const PdfPunkt& p, const PdfPunkt& a, const PdfPunkt& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l = dx * dx + dy * dy;
    // Both ends coincide, so the projection below would divide by zero.
    if (l == 0)
        return _abstand(p, a);
    // The position of the foot of the perpendicular along the segment, held between its ends. From
    // (0, 0) to (10, 0) the point (14, 3) gives 1.4, clamped to 1, so its distance is measured to
    // the end and is 5.
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l, 0.0, 1.0);
    return _abstand(p, {a.x + t * dx, a.y + t * dy});
}

// Counts the edges crossed by a ray from p towards positive x; an odd number means inside. Regions
// that a self-crossing outline encloses twice therefore count as outside.
bool anmerkung::_imVieleck(const PdfPunkt& p, const QList<PdfPunkt>& ecken) {
    const qsizetype n = ecken.size();
    if (n < 3)
        return false;
    bool innen = false;
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const PdfPunkt& vi = ecken[i];
        const PdfPunkt& vj = ecken[j];
        // The first test lets a corner at the height of p count for one side only, so a ray
        // through it is not counted wrongly. It also rules out horizontal edges, so it must stay
        // ahead of the division.
        if ((vi.y > p.y) != (vj.y > p.y) && p.x < vi.x + (vj.x - vi.x) * (p.y - vi.y) / (vj.y - vi.y))
            innen = !innen;
    }
    return innen;
}

bool Anmerkung::getroffen(const PdfPunkt& p) const {
    const double strichToleranz = breite / 2 + kastenToleranz;
    // A lambda, so that the label text is computed only when the cheaper tests have missed.
    auto inBeschriftung = [&] { return messBeschriftungsRechteck().erweitert(kastenToleranz).enthaelt(p); };
    switch (art) {
    case AnmerkungsArt::freihand:
    case AnmerkungsArt::linie:
    case AnmerkungsArt::pfeil:
    case AnmerkungsArt::messung:
        if (punkte.isEmpty())
            return false;
        if (punkte.size() == 1 ? anmerkung::_abstand(p, punkte.first()) <= strichToleranz
                               : naheAnStrecken(p, punkte, strichToleranz))
            return true;
        // The arrowhead and the end ticks are not tested; a distance is
        // also hit on its label.
        return art == AnmerkungsArt::messung && inBeschriftung();
    case AnmerkungsArt::hervorheben:
    case AnmerkungsArt::unterstreichen:
    case AnmerkungsArt::durchstreichen:
    case AnmerkungsArt::ersetzen:
        for (const PdfRechteck& r : markierungsRechtecke())
            if (r.erweitert(kastenToleranz).enthaelt(p))
                return true;
        return false;
    case AnmerkungsArt::flaeche:
    case AnmerkungsArt::umfang:
    case AnmerkungsArt::winkel:
    case AnmerkungsArt::polylinie:
    case AnmerkungsArt::vieleck:
        for (const Linienzug& zug : messLinien())
            if (naheAnStrecken(p, zug, strichToleranz))
                return true;
        // An area is hit anywhere inside, a polygon only when filled. An unfilled polygon leaves
        // its inside free for what lies beneath it.
        if ((art == AnmerkungsArt::flaeche || (art == AnmerkungsArt::vieleck && gefuellt)) &&
            anmerkung::_imVieleck(p, punkte))
            return true;
        // An empty label would still have a rectangle, and the tolerance would make it hittable,
        // so the text is checked first.
        return !punkte.isEmpty() && !messText().isEmpty() && inBeschriftung();
    case AnmerkungsArt::zaehlen: {
        const double radius = std::max(6.0, 3 * breite) + kastenToleranz;
        for (const PdfPunkt& marke : punkte)
            if (anmerkung::_abstand(p, marke) <= radius)
                return true;
        return !punkte.isEmpty() && inBeschriftung();
    }
    default:
        // Boxes are hit anywhere inside, filled or not.
        return !punkte.isEmpty() && umriss().erweitert(kastenToleranz).enthaelt(p);
    }
}

AnmerkungPtr Anmerkung::eckeGezogen(int i, double dx, double dy) const {
    // An index outside the four corners or an annotation without points gives an unchanged copy,
    // not null.
    if (i < 0 || i > 3 || punkte.isEmpty())
        return kopie({});
    const auto ecken = rahmenEcken();
    const PdfPunkt c = ecken[i];
    // The order of the corners makes i and 3 - i opposite. This one stays fixed, and the signs
    // below tell on which side of it the dragged corner lies.
    const PdfPunkt o = ecken[3 - i];
    const double sx = vorzeichen(c.x - o.x), sy = vorzeichen(c.y - o.y);
    // The dragged corner stays at least 4 pt from the opposite one and
    // cannot cross it.
    double w = std::max(kleinsteSeite, (c.x + dx - o.x) * sx);
    double h = std::max(kleinsteSeite, (c.y + dy - o.y) * sy);
    double s = 1;
    const PdfRechteck box = rahmen();
    const double bw = box.rechts - box.links, bh = box.oben - box.unten;
    const bool seitenTreu =
        art == AnmerkungsArt::unterschrift || art == AnmerkungsArt::bild || art == AnmerkungsArt::stempel;
    if (seitenTreu && bw > 0 && bh > 0) {
        // The larger factor wins, so the box reaches the pointer in at least one direction and
        // keeps its proportions: 100 by 50 dragged to 120 by 80 gives 1.6 and becomes 160 by 80.
        s = std::max(w / bw, h / bh);
        w = bw * s;
        h = bh * s;
    }
    const PdfPunkt neueEcke{o.x + w * sx, o.y + h * sy};
    // Puts the corners back in the order upper left, lower right, whichever corner was dragged.
    const auto [obenLinks, untenRechts] = PdfRechteck::ausPunkten(std::array{o, neueEcke}).ecken();
    AnmerkungsAenderung aenderung{.punkte = QList<PdfPunkt>{obenLinks, untenRechts}};
    // A signature's stroke width follows its size.
    if (art == AnmerkungsArt::unterschrift)
        aenderung.breite = breite * s;
    return kopie(aenderung);
}

// Only the points move; strokes held as fractions of the box follow without a change.
AnmerkungPtr Anmerkung::verschoben(double dx, double dy) const {
    QList<PdfPunkt> bewegt;
    bewegt.reserve(punkte.size());
    for (const PdfPunkt& p : punkte)
        bewegt << PdfPunkt{p.x + dx, p.y + dy};
    return kopie({.punkte = std::move(bewegt)});
}

// Scales about the page origin first and shifts afterwards, so dx and dy are in the new size.
// Dividing massstab by f keeps measured values: at f = 2, 72 points at 1:100 become 144 at 1:50,
// still 2.54 m. A factor of 0 or less leaves massstab as it is.
AnmerkungPtr Anmerkung::transformiert(double f, double dx, double dy) const {
    AnmerkungsFelder felder = *this;
    for (PdfPunkt& p : felder.punkte)
        p = {p.x * f + dx, p.y * f + dy};
    felder.breite = breite * f;
    felder.groesse = groesse * f;
    if (f > 0)
        felder.massstab = massstab / f;
    return neu(std::move(felder));
}

// Scales about the centre of the box, so the middle stays in place, and the stroke grows with it.
AnmerkungPtr Anmerkung::skaliert(double f) const {
    const PdfRechteck box = rahmen();
    const double w = box.rechts - box.links, h = box.oben - box.unten;
    const PdfPunkt m = box.mitte();
    return kopie({.breite = breite * f,
                  .punkte = QList<PdfPunkt>{{m.x - w * f / 2, m.y + h * f / 2}, {m.x + w * f / 2, m.y - h * f / 2}}});
}

// breite and hoehe are meant as read, so an odd number of quarter turns swaps them in page space:
// 60 by 20 at q = 1 gives a box 20 wide and 60 high. The result is the upper left and the lower
// right corner.
QList<PdfPunkt> Anmerkung::rahmenUm(const PdfPunkt& mitte, int q, double breite, double hoehe) {
    const bool quer = q % 2 != 0;
    const double a = (quer ? hoehe : breite) / 2;
    const double c = (quer ? breite : hoehe) / 2;
    return {{mitte.x - a, mitte.y + c}, {mitte.x + a, mitte.y - c}};
}

}  // namespace velmor
