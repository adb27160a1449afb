// The geometry derived from an annotation's fields: text boxes, heads,
// measurement figures and labels, markup, symbols, box-relative strokes and
// the outline. The painter, the saved appearances and the exports all draw
// from these, so they must agree to the point.

#include "data/anmerkungen/anmerkung.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor {

namespace {

// Text boxes are sized with fixed factors instead of font measurement.
constexpr double zeichenBreite = 0.55;
constexpr double zeilenHoehe = 1.2;
constexpr double kastenRand = 0.4;
// The angle between the shaft and each barb, about 25.7 degrees; arrows and callouts share it, so
// their heads open equally wide.
constexpr double kopfWinkel = std::numbers::pi / 7;

struct TextMass {
    int laenge = 0;  // UTF-16 code units of the longest line
    int zeilen = 1;
};

// The split keeps empty parts, so an empty text counts as one line of length 0 and a trailing line
// break adds a line. The callers set their own minimum length.
TextMass textMass(const QString& text) {
    TextMass m;
    const QStringList zeilen = text.split(u'\n');
    m.zeilen = int(zeilen.size());
    for (const QString& z : zeilen)
        m.laenge = std::max(m.laenge, int(z.size()));
    return m;
}

PdfPunkt plus(const PdfPunkt& a, const PdfPunkt& b) { return {a.x + b.x, a.y + b.y}; }
PdfPunkt minus(const PdfPunkt& a, const PdfPunkt& b) { return {a.x - b.x, a.y - b.y}; }
PdfPunkt mal(const PdfPunkt& a, double f) { return {a.x * f, a.y * f}; }
PdfPunkt richtung(double winkel) { return {std::cos(winkel), std::sin(winkel)}; }
PdfPunkt mittelpunkt(const PdfPunkt& a, const PdfPunkt& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

double winkelVon(const PdfPunkt& von, const PdfPunkt& nach) { return std::atan2(nach.y - von.y, nach.x - von.x); }

// The first and last point; an annotation in the model always has one, and
// an empty list gives the origin rather than a crash.
// The box `breite` wide and `hoehe` high that reads from `p` to the right
// and downwards on a page shown turned by q clockwise quarter turns.
PdfRechteck gelesen(const PdfPunkt& p, int q, double breite, double hoehe) {
    const auto [rechts, unten] = anmerkung::leseAchsen(q);
    // The axes may point in negative directions, so this corner can lie on either side of p and
    // the minimum and maximum below put the edges in order. With p (100, 200), q = 1, breite 30
    // and hoehe 12 the corner is (112, 230), a box 12 wide and 30 high in page space.
    const PdfPunkt ecke = plus(plus(p, mal(rechts, breite)), mal(unten, hoehe));
    return {std::min(p.x, ecke.x), std::min(p.y, ecke.y), std::max(p.x, ecke.x), std::max(p.y, ecke.y)};
}

PdfPunkt erster(const QList<PdfPunkt>& p) { return p.isEmpty() ? PdfPunkt{} : p.first(); }
PdfPunkt letzter(const QList<PdfPunkt>& p) { return p.isEmpty() ? PdfPunkt{} : p.last(); }

// The nominal length of a cloud's arcs: with the stroke, and longer for a
// cloud so large that its arcs would pass the bound on their count (an A0
// sheet keeps the nominal length). Not finite for a box without a finite
// size.
double wolkenBogenLaenge(const Anmerkung& a) {
    const PdfRechteck r = a.rahmen();
    const double umfang = 2 * (std::fabs(r.rechts - r.links) + std::fabs(r.oben - r.unten));
    if (!std::isfinite(umfang))
        return umfang;
    // The stroke term passes the floor of 8 once breite exceeds 2/3: breite 0.5 gives 8, breite 2
    // gives 12.
    return std::max({8.0, 3 * a.breite + 6, umfang / Anmerkung::maxWolkenBoegen});
}

void anhaengen(QList<PdfPunkt>& ziel, const PdfRechteck& r) {
    // Two opposite corners are enough, because the lists filled here are only reduced to their
    // bounding box.
    const auto [a, b] = r.ecken();
    ziel << a << b;
}

void anhaengen(QList<PdfPunkt>& ziel, const QList<Linienzug>& zuege) {
    for (const Linienzug& z : zuege)
        ziel << z;
}

}  // namespace

// At least one character is assumed, so an empty text still has a box that can be hit.
// "Hallo\nWelt" at groesse 10 gives 5 * 5.5 = 27.5 by 2 * 12 = 24 points.
PdfRechteck Anmerkung::textRechteck() const {
    const TextMass m = textMass(text);
    return gelesen(erster(punkte), drehung, std::max(1, m.laenge) * zeichenBreite * groesse,
                   m.zeilen * zeilenHoehe * groesse);
}

// The first point is the outer corner of the box, not the start of the text: the margin of 0.4 *
// groesse per side is added to the size and grows away from that point. An empty text at groesse
// 10 gives 2 * 5.5 + 8 = 19 by 12 + 8 = 20 points.
PdfRechteck Anmerkung::kastenRechteck() const {
    const TextMass m = textMass(text);
    const double rand = 2 * kastenRand * groesse;
    return gelesen(erster(punkte), drehung, std::max(2, m.laenge) * zeichenBreite * groesse + rand,
                   m.zeilen * zeilenHoehe * groesse + rand);
}

// The direction runs from the first to the last point, and points between them have no influence.
// Each barb starts s behind the tip, turned by kopfWinkel to one side, and ends in the tip. When
// both points coincide the angle is 0 and the head points along positive x.
QList<Linienzug> Anmerkung::pfeilSpitze() const {
    const PdfPunkt spitze = letzter(punkte);
    const double theta = winkelVon(erster(punkte), spitze);
    const double s = std::max(8.0, 4 * breite);
    const PdfPunkt links = minus(spitze, mal(richtung(theta + kopfWinkel), s));
    const PdfPunkt rechts = minus(spitze, mal(richtung(theta - kopfWinkel), s));
    return {{links, spitze}, {rechts, spitze}};
}

QList<Linienzug> Anmerkung::legendenPfeil() const {
    if (art != AnmerkungsArt::legende || punkte.size() < 2)
        return {};
    const PdfRechteck k = kastenRechteck();
    const PdfPunkt t = punkte[1];
    // Clamping the target to the box gives the box point nearest to it, where the leader starts.
    // For a box from (0, 0) to (100, 40) and a target at (150, 20) that is (100, 20).
    const PdfPunkt s{std::clamp(t.x, k.links, k.rechts), std::clamp(t.y, k.unten, k.oben)};
    // Clamping leaves a target inside the box unchanged, so a start strictly inside means that the
    // callout points into its own text and gets no arrow.
    if (k.links < s.x && s.x < k.rechts && k.unten < s.y && s.y < k.oben)
        return {};
    const double theta = winkelVon(s, t);
    const double laenge = std::max(6.0, 0.6 * groesse);
    // The first stroke is the leader; the second draws the head in one go, from one barb through
    // the target to the other.
    return {{s, t},
            {minus(t, mal(richtung(theta + kopfWinkel), laenge)), t,
             minus(t, mal(richtung(theta - kopfWinkel), laenge))}};
}

QList<Linienzug> Anmerkung::messEnden() const {
    const PdfPunkt a = erster(punkte), b = letzter(punkte);
    // A quarter turn from the measured line. Both ticks use the same offset e, so they are
    // parallel and centred on their end points; e is half a tick, which makes a tick 12 points
    // long at breite 1.
    const double phi = winkelVon(a, b) + std::numbers::pi / 2;
    const PdfPunkt e = mal(richtung(phi), std::max(6.0, 3 * breite));
    return {{minus(a, e), plus(a, e)}, {minus(b, e), plus(b, e)}};
}

Linienzug Anmerkung::winkelBogen() const {
    if (art != AnmerkungsArt::winkel || punkte.size() < 3)
        return {};
    const PdfPunkt a = punkte[0], v = punkte[1], b = punkte[2];
    // The cap at 0.4 of the shorter arm keeps the arc between the arms. At breite 1 the radius is
    // 10, but with an arm of 20 points it drops to 8.
    const double radius = std::min(std::max(10.0, 6 * breite),
                                   0.4 * std::min(anmerkung::_abstand(v, a), anmerkung::_abstand(v, b)));
    const double alpha = winkelVon(v, a);
    double sigma = winkelVon(v, b) - alpha;
    // The difference of two atan2 results can reach a full turn either way. Bringing it into -pi
    // to pi makes the arc sweep the smaller angle, the one winkelGrad reports: from 170 to -170
    // degrees the raw -340 becomes +20.
    while (sigma > std::numbers::pi)
        sigma -= 2 * std::numbers::pi;
    while (sigma < -std::numbers::pi)
        sigma += 2 * std::numbers::pi;
    Linienzug bogen;
    bogen.reserve(17);
    // Sixteen equal steps need seventeen points, so that the arc starts exactly on the first arm
    // and ends on the second.
    for (int k = 0; k <= 16; ++k)
        bogen << plus(v, mal(richtung(alpha + k * sigma / 16), radius));
    return bogen;
}

// Closed figures repeat their first point at the end, so that the closing side is a segment like
// the others, also for the hit test in getroffen. With two points or fewer the closing side would
// only retrace the line, so the figure stays open. Counts have marks and no lines.
QList<Linienzug> Anmerkung::messLinien() const {
    switch (art) {
    case AnmerkungsArt::zaehlen:
        return {};
    case AnmerkungsArt::flaeche:
    case AnmerkungsArt::umfang:
    case AnmerkungsArt::vieleck:
        if (punkte.size() > 2)
            return {punkte + Linienzug{punkte.first()}};
        return {punkte};
    default:
        return {punkte};
    }
}

namespace {

// Font size of a measurement label.
double beschriftungsGroesse(const Anmerkung& a) { return std::max(9.0, 4 * a.breite); }

// The lower-left corner of a label `w` wide; the label text is computed once
// by the callers, since it is the costly part.
PdfPunkt beschriftungsPunkt(const Anmerkung& a, double w) {
    const double c = beschriftungsGroesse(a);
    const QList<PdfPunkt>& punkte = a.punkte;
    const qsizetype n = punkte.size();
    if (a.art == AnmerkungsArt::zaehlen) {
        // The radius of a count mark plus a gap of 2, which puts the label up and to the right of
        // the first mark. umriss and getroffen use the same radius, so the three must change
        // together.
        const double s = std::max(6.0, 3 * a.breite) + 2;
        return plus(erster(punkte), {s, s});
    }
    if (a.art == AnmerkungsArt::polylinie && n >= 2) {
        // The start of the middle segment: 4 points give 1 (the second of three segments), 5
        // points give 2 (the third of four). With n >= 2, k + 1 stays within the list.
        const qsizetype k = (n - 1) / 2;
        const PdfPunkt m = mittelpunkt(punkte[k], punkte[k + 1]);
        return {m.x - w / 2, m.y + a.breite / 2 + 3};
    }
    if ((a.art == AnmerkungsArt::flaeche || a.art == AnmerkungsArt::umfang || a.art == AnmerkungsArt::vieleck) &&
        n > 0) {
        // The mean of the corners, not the centroid of the area. The label is centred on it, hence
        // the half width and half font size taken off below.
        PdfPunkt summe;
        for (const PdfPunkt& p : punkte)
            summe = plus(summe, p);
        const PdfPunkt mitte = mal(summe, 1.0 / double(n));
        return {mitte.x - w / 2, mitte.y - c / 2};
    }
    if (a.art == AnmerkungsArt::winkel && n >= 3) {
        const PdfPunkt v = punkte[1];
        const double alpha = winkelVon(v, punkte[0]);
        const double beta = winkelVon(v, punkte[2]);
        // Adding the unit vectors of both arms gives the bisector without trouble at the wrap of
        // atan2: 170 and -170 degrees give 180, where averaging the numbers would give 0.
        const double psi = std::atan2(std::sin(alpha) + std::sin(beta), std::cos(alpha) + std::cos(beta));
        // Beyond the largest radius winkelBogen can use, so the label stays clear of the arc even
        // when short arms shrink it.
        const double d = std::max(10.0, 6 * a.breite) + 1.4 * c;
        return {v.x + d * std::cos(psi) - w / 2, v.y + d * std::sin(psi) - c / 2};
    }
    // Also the fallback for the kinds above when they have too few points. The label stands
    // centred over the middle, 3 points above the edge of a horizontal stroke.
    const PdfPunkt m = mittelpunkt(erster(punkte), letzter(punkte));
    return {m.x - w / 2, m.y + a.breite / 2 + 3};
}

// An estimate from the count of UTF-16 units: seven at font size 9 give 34.65 points.
double beschriftungsBreite(const Anmerkung& a, const QString& text) {
    return text.size() * zeichenBreite * beschriftungsGroesse(a);
}

}  // namespace

PdfPunkt Anmerkung::messBeschriftungsPunkt() const {
    return beschriftungsPunkt(*this, beschriftungsBreite(*this, messText()));
}

PdfRechteck Anmerkung::messBeschriftungsRechteck() const {
    // One width serves both the corner and the right edge, so the rectangle starts exactly where
    // messBeschriftungsPunkt places the label.
    const double w = beschriftungsBreite(*this, messText());
    const PdfPunkt p = beschriftungsPunkt(*this, w);
    return {p.x, p.y, p.x + w, p.y + beschriftungsGroesse(*this)};
}

QList<PdfRechteck> Anmerkung::markierungsRechtecke() const {
    QList<PdfRechteck> rechtecke;
    // Two consecutive points are opposite corners of one rectangle. A single point left over at
    // the end is ignored: five points give two rectangles.
    for (qsizetype i = 0; i + 1 < punkte.size(); i += 2)
        rechtecke << PdfRechteck::ausPunkten(std::array{punkte[i], punkte[i + 1]});
    return rechtecke;
}

// Returns null when the points hold no complete pair, so callers must check. The caret stands at
// the right edge of the last rectangle in point order and takes its size from that rectangle's
// height: 12 points high puts it 2.4 above the lower edge with groesse 9.6. Fields not listed keep
// their defaults.
AnmerkungPtr Anmerkung::ersatzZeichen() const {
    const QList<PdfRechteck> zeilen = markierungsRechtecke();
    if (zeilen.isEmpty())
        return nullptr;
    const PdfRechteck r = zeilen.last();
    const double h = r.oben - r.unten;
    return Anmerkung::neu({.art = AnmerkungsArt::einfuegen,
                           .autor = autor,
                           .punkte = {{r.rechts, r.unten + 0.2 * h}},
                           .farbe = farbe,
                           .breite = breite,
                           .text = text,
                           .groesse = std::max(6.0, 0.8 * h)});
}

// Left foot, peak, right foot. The symbol reaches 0.4 * a below the point and 0.45 * a above it;
// umriss repeats these factors and the formula for a, so both must change together.
std::array<PdfPunkt, 3> Anmerkung::einfuegeZeichen() const {
    const PdfPunkt p = erster(punkte);
    const double a = std::max(8.0, 0.9 * groesse);
    return {PdfPunkt{p.x - a / 2, p.y - 0.4 * a}, PdfPunkt{p.x, p.y + 0.45 * a}, PdfPunkt{p.x + a / 2, p.y - 0.4 * a}};
}

QList<std::array<PdfPunkt, 4>> Anmerkung::wolkenBoegen() const {
    const PdfRechteck r = rahmen();
    // Counter-clockwise, so that a quarter turn clockwise of a step points
    // out of the box.
    const std::array<PdfPunkt, 5> ecken{PdfPunkt{r.links, r.unten}, PdfPunkt{r.rechts, r.unten},
                                        PdfPunkt{r.rechts, r.oben}, PdfPunkt{r.links, r.oben},
                                        PdfPunkt{r.links, r.unten}};
    // A box without a finite size has no border to draw (stored or pasted
    // clouds may hold anything).
    const double nennLaenge = wolkenBogenLaenge(*this);
    // This also keeps a value that is not finite out of the conversion to int below.
    if (!std::isfinite(nennLaenge))
        return {};
    QList<std::array<PdfPunkt, 4>> boegen;
    for (int seite = 0; seite < 4; ++seite) {
        const PdfPunkt a = ecken[seite], b = ecken[seite + 1];
        const double m = anmerkung::_abstand(a, b);
        // Written as a negation so that a side whose length is NaN is skipped too, along with
        // sides too short to show an arc.
        if (!(m >= 0.5))
            continue;
        // The bound is applied before the conversion to int, which a huge quotient would overflow.
        // Rounding fits whole arcs to the side: 100 points at a nominal 9 give 11 arcs of about
        // 9.09.
        const int k = std::max(1, int(std::round(std::min(m / nennLaenge, double(maxWolkenBoegen)))));
        const PdfPunkt d = mal(minus(b, a), 1.0 / k);
        // The step turned a quarter clockwise and scaled by 0.55. Along the lower side a step of
        // (9, 0) gives (0, -4.95), which points down and out of the box.
        const PdfPunkt w{0.55 * d.y, -0.55 * d.x};
        for (int j = 0; j < k; ++j) {
            const PdfPunkt s0 = plus(a, mal(d, j));
            const PdfPunkt s1 = plus(a, mal(d, j + 1));
            // Start, two points pushed outwards, end. Each position is computed from the corner
            // rather than from the previous arc, so rounding does not add up and neighbouring arcs
            // meet in the same point.
            boegen.append({s0, plus(s0, w), plus(s1, w), s1});
        }
    }
    return boegen;
}

std::pair<QString, QString> Anmerkung::stempelZeilen() const {
    // Only the first line break divides; later ones stay in the second part: "A\nB\nC" gives "A"
    // and "B\nC".
    const qsizetype umbruch = text.indexOf(u'\n');
    if (umbruch < 0)
        return {text, QString()};
    return {text.left(umbruch), text.mid(umbruch + 1)};
}

// The unit vectors for reading on to the right and downwards, in page coordinates whose y grows
// upwards. Adding 4 after the remainder brings negative turns into 0 to 3, so -1 acts as 3.
std::pair<PdfPunkt, PdfPunkt> anmerkung::leseAchsen(int q) {
    switch (((q % 4) + 4) % 4) {
    case 1: return {{0, 1}, {1, 0}};
    case 2: return {{-1, 0}, {0, 1}};
    case 3: return {{0, -1}, {-1, 0}};
    default: return {{1, 0}, {0, -1}};
    }
}

// Maps fractions of the box as it is read, u to the right and v downwards, to a page point. The
// cases must match leseAchsen: at q = 1 a growing u moves up the page and (0, 0) is the lower left
// corner.
PdfPunkt anmerkung::rahmenPunkt(const PdfRechteck& box, int q, double u, double v) {
    const double w = box.rechts - box.links;
    const double h = box.oben - box.unten;
    switch (((q % 4) + 4) % 4) {
    case 1: return {box.links + v * w, box.unten + u * h};
    case 2: return {box.rechts - u * w, box.unten + v * h};
    case 3: return {box.rechts - v * w, box.oben - u * h};
    default: return {box.links + u * w, box.oben - v * h};
    }
}

PdfPunkt Anmerkung::inhaltPunkt(double u, double v) const { return anmerkung::rahmenPunkt(rahmen(), drehung, u, v); }

// The strokes are held as fractions of the box, so they follow when the box is moved or resized
// and become page points only here.
QList<Linienzug> Anmerkung::pdfStriche() const {
    const PdfRechteck box = rahmen();
    QList<Linienzug> ergebnis;
    ergebnis.reserve(striche.size());
    for (const auto& strich : striche) {
        Linienzug zug;
        zug.reserve(strich.size());
        for (const PdfPunkt& uv : strich)
            zug << anmerkung::rahmenPunkt(box, drehung, uv.x, uv.y);
        ergebnis << zug;
    }
    return ergebnis;
}

PdfRechteck Anmerkung::umriss() const {
    // Half the stroke lies outside the path; the extra point leaves a little room around it.
    const double rand = breite / 2 + 1;
    const PdfPunkt p0 = erster(punkte);
    switch (art) {
    case AnmerkungsArt::freihand:
    case AnmerkungsArt::linie:
    case AnmerkungsArt::rechteck:
    case AnmerkungsArt::ellipse:
    case AnmerkungsArt::unterschrift:
    case AnmerkungsArt::link:
    case AnmerkungsArt::schwaerzung:
        return rahmen().erweitert(rand);
    case AnmerkungsArt::pfeil: {
        QList<PdfPunkt> alle = punkte;
        anhaengen(alle, pfeilSpitze());
        return PdfRechteck::ausPunkten(alle).erweitert(rand);
    }
    case AnmerkungsArt::hervorheben:
    case AnmerkungsArt::unterstreichen:
    case AnmerkungsArt::durchstreichen:
    case AnmerkungsArt::bild:
    case AnmerkungsArt::stempel:
        return rahmen();
    case AnmerkungsArt::ersetzen:
        return rahmen().erweitert(1);
    case AnmerkungsArt::text:
        return textRechteck();
    case AnmerkungsArt::textkasten:
    case AnmerkungsArt::legende: {
        QList<PdfPunkt> alle;
        anhaengen(alle, kastenRechteck());
        // Adds nothing for a plain text box, since legendenPfeil returns strokes only for a
        // callout.
        anhaengen(alle, legendenPfeil());
        return PdfRechteck::ausPunkten(alle).erweitert(rand);
    }
    case AnmerkungsArt::messung: {
        QList<PdfPunkt> alle = punkte;
        anhaengen(alle, messEnden());
        anhaengen(alle, messBeschriftungsRechteck());
        return PdfRechteck::ausPunkten(alle).erweitert(rand);
    }
    case AnmerkungsArt::flaeche:
    case AnmerkungsArt::umfang:
    case AnmerkungsArt::winkel:
    case AnmerkungsArt::polylinie:
    case AnmerkungsArt::vieleck: {
        // The arc is empty for the other kinds in this group, so only an angle is widened by it.
        QList<PdfPunkt> alle = punkte + winkelBogen();
        // Without a label text the rectangle would still have a place and a height, and would
        // widen the outline for nothing.
        if (!messText().isEmpty())
            anhaengen(alle, messBeschriftungsRechteck());
        return PdfRechteck::ausPunkten(alle).erweitert(rand);
    }
    case AnmerkungsArt::zaehlen: {
        QList<PdfPunkt> alle = punkte;
        anhaengen(alle, messBeschriftungsRechteck());
        // The points are the centres of the marks, so the outline grows by the mark radius as well
        // as by the stroke.
        return PdfRechteck::ausPunkten(alle).erweitert(std::max(6.0, 3 * breite) + rand);
    }
    case AnmerkungsArt::wolke:
        return rahmen().erweitert(0.45 * wolkenBogenLaenge(*this) + rand);
    case AnmerkungsArt::einfuegen: {
        const double a = std::max(8.0, 0.9 * groesse);
        // The extent of einfuegeZeichen with one point of room on each side.
        return {p0.x - a / 2 - 1, p0.y - 0.4 * a - 1, p0.x + a / 2 + 1, p0.y + 0.45 * a + 1};
    }
    case AnmerkungsArt::notiz:
    case AnmerkungsArt::anhang:
    case AnmerkungsArt::ton:
        // A fixed square of 20 points whose upper left corner is the first point, whatever the
        // stroke or font size.
        return {p0.x, p0.y - 20, p0.x + 20, p0.y};
    }
    return rahmen();
}

}  // namespace velmor
