// Stroked lines cut at redaction areas, by what their stroke draws.
#include "data/schwaerzen/linien_schneiden.h"

#include "data/pdf/pdf_objekte.h"

#include <algorithm>
#include <cmath>

namespace velmor::linien_schneiden {

using bild_proben::Abbildung;

namespace {

// Halving steps for a curve: a part of 1/256 of its parameter range is
// the finest looked at.
constexpr int maxKurvenTiefe = 8;
// Steps per curve when its length is measured for a dash phase.
constexpr int laengenSchritte = 64;
// Lines the flattened curves of one path become in all, at most: beyond,
// the path stays whole under the cover.
constexpr qsizetype maxAbflachGesamt = 1'000'000;
constexpr double eps = 1e-9;
// Below this a matrix counts as not invertible.
constexpr double singulaer = 1e-12;

PdfPunkt plus(const PdfPunkt& a, const PdfPunkt& b) { return {a.x + b.x, a.y + b.y}; }
PdfPunkt minus(const PdfPunkt& a, const PdfPunkt& b) { return {a.x - b.x, a.y - b.y}; }
PdfPunkt mal(const PdfPunkt& a, double s) { return {a.x * s, a.y * s}; }
PdfPunkt zwischen(const PdfPunkt& a, const PdfPunkt& b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }
double laenge(const PdfPunkt& a) { return std::hypot(a.x, a.y); }

bool drin(const PdfPunkt& p, const PdfRechteck& b) {
    return p.x >= b.links && p.x <= b.rechts && p.y >= b.unten && p.y <= b.oben;
}

bool inEinem(const PdfPunkt& p, const QList<PdfRechteck>& bereiche) {
    return std::any_of(bereiche.begin(), bereiche.end(), [&](const PdfRechteck& b) { return drin(p, b); });
}

// A segment as the cut sees it; `schliessend` for the line that closes a
// subpath (written as "h" while the subpath stays whole).
struct Stueck {
    const Abschnitt* a = nullptr;
    PdfPunkt von;
    Abschnitt schluss;
    bool schliessend = false;
    const Abschnitt& abschnitt() const { return schliessend ? schluss : *a; }
};

struct Kurve {
    PdfPunkt p[4];
    // The halves at t (de Casteljau), each itself a cubic curve.
    Kurve links(double t) const {
        const PdfPunkt a = zwischen(p[0], p[1], t), b = zwischen(p[1], p[2], t), c = zwischen(p[2], p[3], t);
        const PdfPunkt d = zwischen(a, b, t), e = zwischen(b, c, t);
        return {{p[0], a, d, zwischen(d, e, t)}};
    }
    Kurve rechts(double t) const {
        const PdfPunkt a = zwischen(p[0], p[1], t), b = zwischen(p[1], p[2], t), c = zwischen(p[2], p[3], t);
        const PdfPunkt d = zwischen(a, b, t), e = zwischen(b, c, t);
        return {{zwischen(d, e, t), e, c, p[3]}};
    }
    PdfPunkt bei(double t) const {
        const double u = 1 - t;
        return plus(plus(mal(p[0], u * u * u), mal(p[1], 3 * u * u * t)), plus(mal(p[2], 3 * u * t * t), mal(p[3], t * t * t)));
    }
};

Kurve kurveVon(const Stueck& s) {
    const Abschnitt& a = s.abschnitt();
    return {{s.von, a.k1, a.k2, a.ende}};
}

class Schneider {
public:
    Schneider(const Abbildung& ctm, const Strich& strich, const QList<PdfRechteck>& bereiche)
        : _ctm(ctm), _s(strich), _b(bereiche), _halb(std::abs(strich.breite) / 2) {
        // The longest a user-space distance of 1 becomes on the page.
        const double p = ctm.a * ctm.a + ctm.b * ctm.b, q = ctm.c * ctm.c + ctm.d * ctm.d;
        const double r = ctm.a * ctm.c + ctm.b * ctm.d;
        _dehnung = std::sqrt((p + q) / 2 + std::sqrt((p - q) * (p - q) / 4 + r * r));
        double summe = 0;
        for (double m : strich.muster)
            summe += std::abs(m);
        _gestrichelt = summe > 0;
    }

    Ergebnis schneiden(const QList<Teilpfad>& pfad);

private:
    PdfPunkt seite(const PdfPunkt& p) const { return _ctm.abbilden(p.x, p.y); }
    bool seitenPunktInEinem(const PdfPunkt& nutzer) const { return inEinem(seite(nutzer), _b); }
    QList<std::pair<double, double>> weg(const Stueck& s) const;
    enum class Lage { daneben, darunter, ueberDieKante };
    Lage kurvenLage(const Kurve& k, int tiefe) const;
    std::optional<PdfPunkt> richtung(const Stueck& s, bool amEnde) const;
    bool eckeVerdeckt(const PdfPunkt& v, const PdfPunkt& rein, const PdfPunkt& raus) const;
    bool kappeVerdeckt(const PdfPunkt& p, const PdfPunkt& nachAussen) const;
    bool punktVerdeckt(const PdfPunkt& p) const;
    bool quadratVerdeckt(const PdfPunkt& p) const;
    double bogen(const Stueck& s, double t) const;
    static QByteArray z(double x) { return pdf_objekte::_zahlText(x); }
    static QByteArray punktText(const PdfPunkt& p) { return z(p.x) + " " + z(p.y); }

    const Abbildung& _ctm;
    const Strich& _s;
    const QList<PdfRechteck>& _b;
    double _halb;
    double _dehnung = 1;
    bool _gestrichelt = false;
    mutable bool _ueberDieKante = false;
    qsizetype _abgeflacht = 0;
};

// The parameter intervals of one segment that its stroke draws wholly
// under areas, ascending and merged.
QList<std::pair<double, double>> Schneider::weg(const Stueck& s) const {
    QList<std::pair<double, double>> aus;
    const Abschnitt& a = s.abschnitt();
    if (a.kurve) {
        // A curve goes whole or stays whole: drawn in parts it would be
        // flattened otherwise by the renderer, and its pixels beside the
        // area would change. One across an area's edge stays, and the
        // caller hears of it.
        switch (kurvenLage(kurveVon(s), 0)) {
        case Lage::darunter:
            aus.append({0.0, 1.0});
            break;
        case Lage::ueberDieKante:
            _ueberDieKante = true;
            break;
        case Lage::daneben:
            break;
        }
    } else if (laenge(minus(a.ende, s.von)) < 1e-12) {
        if (punktVerdeckt(s.von))
            aus.append({0.0, 1.0});
    } else {
        for (const PdfRechteck& b : _b)
            if (const auto i = _querschnittInnen(s.von, a.ende, _halb, _ctm, b))
                aus.append(*i);
    }
    std::sort(aus.begin(), aus.end());
    QList<std::pair<double, double>> vereint;
    for (const auto& i : std::as_const(aus)) {
        if (!vereint.isEmpty() && i.first <= vereint.last().second + eps)
            vereint.last().second = std::max(vereint.last().second, i.second);
        else
            vereint.append(i);
    }
    return vereint;
}

// Where a curve's stroke lies: its control polygon, grown by half the
// line width, lies inside one area or misses them all; else its halves
// are looked at, down to a part of 1/256 of the curve.
Schneider::Lage Schneider::kurvenLage(const Kurve& k, int tiefe) const {
    PdfRechteck huelle = PdfRechteck::ausPunkten(QList<PdfPunkt>{seite(k.p[0]), seite(k.p[1]), seite(k.p[2]), seite(k.p[3])});
    huelle = huelle.erweitert(_halb * _dehnung);
    const auto trifft = [&](const PdfRechteck& b) {
        return huelle.links <= b.rechts && b.links <= huelle.rechts && huelle.unten <= b.oben && b.unten <= huelle.oben;
    };
    const auto enthaelt = [&](const PdfRechteck& b) {
        return huelle.links >= b.links && huelle.rechts <= b.rechts && huelle.unten >= b.unten && huelle.oben <= b.oben;
    };
    if (!std::any_of(_b.begin(), _b.end(), trifft))
        return Lage::daneben;
    if (std::any_of(_b.begin(), _b.end(), enthaelt))
        return Lage::darunter;
    if (tiefe >= maxKurvenTiefe)
        return Lage::ueberDieKante;
    const Lage links = kurvenLage(k.links(0.5), tiefe + 1);
    if (links == Lage::ueberDieKante)
        return links;
    const Lage rechts = kurvenLage(k.rechts(0.5), tiefe + 1);
    return rechts == links ? links : Lage::ueberDieKante;
}

// The unit direction of a segment at its start or end; none for a segment
// without length.
std::optional<PdfPunkt> Schneider::richtung(const Stueck& s, bool amEnde) const {
    const Abschnitt& a = s.abschnitt();
    QList<PdfPunkt> kandidaten;
    if (!a.kurve)
        kandidaten = {minus(a.ende, s.von)};
    else if (amEnde)
        kandidaten = {minus(a.ende, a.k2), minus(a.ende, a.k1), minus(a.ende, s.von)};
    else
        kandidaten = {minus(a.k1, s.von), minus(a.k2, s.von), minus(a.ende, s.von)};
    for (const PdfPunkt& d : kandidaten)
        if (const double l = laenge(d); l > 1e-12)
            return mal(d, 1 / l);
    return std::nullopt;
}

// The square of half the line width around a point lies under the areas
// (it holds a round cap's or a round join's disc).
bool Schneider::quadratVerdeckt(const PdfPunkt& p) const {
    for (const double dx : {-_halb, _halb})
        for (const double dy : {-_halb, _halb})
            if (!seitenPunktInEinem({p.x + dx, p.y + dy}))
                return false;
    return true;
}

// A point of the path drawn as a dot (a segment without length): covered
// when what its cap draws lies under the areas.
bool Schneider::punktVerdeckt(const PdfPunkt& p) const {
    if (_s.kappe == 0 || _halb == 0)
        return seitenPunktInEinem(p);
    return quadratVerdeckt(p);
}

// The join at `v` between two segments that both go there: what it draws
// beyond their cross-sections (a round join's disc, a miter's tip) must
// lie under the areas as well.
bool Schneider::eckeVerdeckt(const PdfPunkt& v, const PdfPunkt& rein, const PdfPunkt& raus) const {
    if (_halb == 0)
        return true;
    if (_s.ecke == 1)
        return quadratVerdeckt(v);
    if (_s.ecke != 0)
        return true;
    const double kreuz = rein.x * raus.y - rein.y * raus.x;
    if (std::abs(kreuz) < 1e-12)
        return true;
    // The outer side is right of a left turn and left of a right turn.
    const PdfPunkt n1 = kreuz > 0 ? PdfPunkt{rein.y, -rein.x} : PdfPunkt{-rein.y, rein.x};
    const PdfPunkt n2 = kreuz > 0 ? PdfPunkt{raus.y, -raus.x} : PdfPunkt{-raus.y, raus.x};
    const double halbWinkel = std::sqrt(std::max(0.0, (1 + n1.x * n2.x + n1.y * n2.y) / 2));
    if (halbWinkel < 1e-12 || 1 / halbWinkel > _s.gehrung)
        return true;  // drawn as a bevel: within the cross-sections
    const PdfPunkt m = plus(n1, n2);
    const double ml = laenge(m);
    if (ml < 1e-12)
        return true;
    return seitenPunktInEinem(plus(v, mal(m, _halb / halbWinkel / ml)));
}

// An open end under an area whose cap reaches past the cross-section.
bool Schneider::kappeVerdeckt(const PdfPunkt& p, const PdfPunkt& nachAussen) const {
    if (_s.kappe == 0 || _halb == 0)
        return true;
    const PdfPunkt n{-nachAussen.y * _halb, nachAussen.x * _halb};
    const PdfPunkt vor = plus(p, mal(nachAussen, _halb));
    return seitenPunktInEinem(plus(vor, n)) && seitenPunktInEinem(minus(vor, n));
}

// The length of the segment from its start to parameter t, in user space
// (as a dash pattern counts); a curve is only ever passed whole.
double Schneider::bogen(const Stueck& s, double t) const {
    const Abschnitt& a = s.abschnitt();
    if (!a.kurve)
        return laenge(minus(a.ende, s.von)) * t;
    const Kurve k = kurveVon(s);
    double l = 0;
    PdfPunkt vorher = k.p[0];
    for (int i = 1; i <= laengenSchritte; ++i) {
        const PdfPunkt q = k.bei(t * i / laengenSchritte);
        l += laenge(minus(q, vorher));
        vorher = q;
    }
    return l;
}

Ergebnis Schneider::schneiden(const QList<Teilpfad>& pfad) {
    // A part that stays: its segments, each with the parameter range kept.
    struct Bereich {
        qsizetype stueck;
        double t0, t1;
    };
    using Teil = QList<Bereich>;
    QByteArray ganz;         // subpaths drawn as before, and parts without a phase of their own
    QList<QByteArray> phasen;  // parts with a phase of their own, each stroked alone
    bool geaendert = false;
    bool etwasBleibt = false;

    for (const Teilpfad& tp : pfad) {
        // A curve across an area's edge becomes lines, cut like any other.
        QList<Abschnitt> abschnitte;
        abschnitte.reserve(tp.abschnitte.size());
        PdfPunkt von = tp.start;
        for (const Abschnitt& a : tp.abschnitte) {
            if (a.kurve && kurvenLage({{von, a.k1, a.k2, a.ende}}, 0) == Lage::ueberDieKante) {
                const QList<PdfPunkt> punkte = abflachen(von, a.k1, a.k2, a.ende, _ctm);
                _abgeflacht += punkte.size();
                if (_abgeflacht > maxAbflachGesamt)
                    return {Schnitt::unschneidbar, {}};
                for (qsizetype k = 0; k < punkte.size(); ++k)
                    abschnitte.append({false, {}, {}, punkte[k], k > 0});
            } else {
                abschnitte.append(a);
            }
            von = a.ende;
        }
        QList<Stueck> stuecke;
        von = tp.start;
        for (const Abschnitt& a : std::as_const(abschnitte)) {
            stuecke.append({&a, von, {}, false});
            von = a.ende;
        }
        if (tp.geschlossen && (von.x != tp.start.x || von.y != tp.start.y))
            stuecke.append({nullptr, von, Abschnitt{false, {}, {}, tp.start}, true});
        QList<QList<std::pair<double, double>>> wege;
        bool getroffen = false;
        for (const Stueck& s : std::as_const(stuecke)) {
            wege.append(weg(s));
            getroffen = getroffen || !wege.last().isEmpty();
        }
        if (stuecke.isEmpty()) {
            // A lone point: drawn at most as the dot its cap makes.
            if (punktVerdeckt(tp.start)) {
                geaendert = true;
                continue;
            }
            ganz += punktText(tp.start) + " m" + (tp.geschlossen ? " h\n" : "\n");
            etwasBleibt = true;
            continue;
        }
        if (!getroffen) {
            // Drawn as it was, its curves as curves.
            ganz += punktText(tp.start) + " m";
            for (const Abschnitt& a : tp.abschnitte) {
                ganz += a.kurve ? " " + punktText(a.k1) + " " + punktText(a.k2) + " " + punktText(a.ende) + " c"
                                : " " + punktText(a.ende) + " l";
            }
            ganz += tp.geschlossen ? " h\n" : "\n";
            etwasBleibt = true;
            continue;
        }
        geaendert = true;
        const qsizetype n = stuecke.size();
        const auto wegAmAnfang = [&](qsizetype i) { return !wege[i].isEmpty() && wege[i].first().first <= eps; };
        const auto wegAmEnde = [&](qsizetype i) { return !wege[i].isEmpty() && wege[i].last().second >= 1 - eps; };
        // Joins and caps under an area must not reach out beside it.
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype j = i + 1 < n ? i + 1 : (tp.geschlossen ? 0 : -1);
            // Within a flattened curve the stroke drew no join.
            if (j >= 0 && j != i && wegAmEnde(i) && wegAmAnfang(j) && !stuecke[j].abschnitt().glatt) {
                const std::optional<PdfPunkt> rein = richtung(stuecke[i], true), raus = richtung(stuecke[j], false);
                if (rein && raus && !eckeVerdeckt(stuecke[j].von, *rein, *raus))
                    return {Schnitt::unschneidbar, {}};
            }
        }
        if (!tp.geschlossen) {
            if (wegAmAnfang(0))
                if (const auto r = richtung(stuecke[0], false); r && !kappeVerdeckt(stuecke[0].von, mal(*r, -1)))
                    return {Schnitt::unschneidbar, {}};
            if (wegAmEnde(n - 1))
                if (const auto r = richtung(stuecke[n - 1], true);
                    r && !kappeVerdeckt(stuecke[n - 1].abschnitt().ende, *r))
                    return {Schnitt::unschneidbar, {}};
        }
        // The parts that stay, in path order.
        QList<Teil> teile;
        Teil teil;
        const auto abschliessen = [&] {
            if (!teil.isEmpty())
                teile.append(teil);
            teil.clear();
        };
        for (qsizetype i = 0; i < n; ++i) {
            double c = 0;
            QList<std::pair<double, double>> bleiben;
            for (const auto& [s, e] : std::as_const(wege[i])) {
                if (s > c + eps)
                    bleiben.append({c, s});
                c = std::max(c, e);
            }
            if (c < 1 - eps)
                bleiben.append({c, 1.0});
            if (bleiben.isEmpty())
                abschliessen();
            for (const auto& [t0, t1] : std::as_const(bleiben)) {
                if (t0 > 0)
                    abschliessen();
                teil.append({i, t0, t1});
                if (t1 < 1)
                    abschliessen();
            }
        }
        abschliessen();
        // Around the start of a closed subpath the line runs on with its
        // join, unless a dash pattern starts again there.
        if (tp.geschlossen && !_gestrichelt && teile.size() > 1 && teile.first().first().stueck == 0 &&
            teile.first().first().t0 == 0 && teile.last().last().stueck == n - 1 && teile.last().last().t1 == 1) {
            teile.last().append(teile.first());
            teile.removeFirst();
        }
        for (const Teil& t : std::as_const(teile)) {
            const Stueck& erstes = stuecke[t.first().stueck];
            const PdfPunkt anfang = erstes.abschnitt().kurve ? kurveVon(erstes).bei(t.first().t0)
                                                             : zwischen(erstes.von, erstes.abschnitt().ende, t.first().t0);
            QByteArray text = punktText(anfang) + " m";
            for (const Bereich& b : t) {
                const Stueck& s = stuecke[b.stueck];
                const Abschnitt& a = s.abschnitt();
                if (a.kurve) {
                    text += " " + punktText(a.k1) + " " + punktText(a.k2) + " " + punktText(a.ende) + " c";
                } else {
                    text += " " + punktText(b.t1 == 1 ? a.ende : zwischen(s.von, a.ende, b.t1)) + " l";
                }
            }
            etwasBleibt = true;
            double versatz = 0;
            if (_gestrichelt) {
                for (qsizetype i = 0; i < t.first().stueck; ++i)
                    versatz += bogen(stuecke[i], 1);
                versatz += bogen(erstes, t.first().t0);
            }
            if (versatz == 0) {
                ganz += text + "\n";
                continue;
            }
            QByteArray muster = "[";
            for (qsizetype i = 0; i < _s.muster.size(); ++i)
                muster += (i ? " " : "") + z(_s.muster[i]);
            phasen.append("q " + muster + "] " + z(_s.phase + versatz) + " d " + text + " S Q\n");
        }
    }
    if (!geaendert)
        return {Schnitt::daneben, {}, _ueberDieKante};
    if (!etwasBleibt)
        return {Schnitt::entfernt, {}};
    QByteArray inhalt;
    if (!ganz.isEmpty())
        inhalt = ganz + "S\n";
    for (const QByteArray& p : std::as_const(phasen))
        inhalt += p;
    return {Schnitt::geschnitten, inhalt, _ueberDieKante};
}

}  // namespace

QList<PdfPunkt> abflachen(const PdfPunkt& p0, const PdfPunkt& k1, const PdfPunkt& k2, const PdfPunkt& p3,
                          const Abbildung& ctm, double toleranz) {
    // Lines at n even steps stray from a cubic curve by at most 3/4 of its
    // largest second difference over n²; the curve's image under the
    // matrix is the curve of the images of its points.
    const auto seite = [&](const PdfPunkt& p) { return ctm.abbilden(p.x, p.y); };
    const PdfPunkt q0 = seite(p0), q1 = seite(k1), q2 = seite(k2), q3 = seite(p3);
    const double d = std::max(laenge(plus(minus(q0, mal(q1, 2)), q2)), laenge(plus(minus(q1, mal(q2, 2)), q3)));
    double schritte = toleranz > 0 ? std::ceil(std::sqrt(0.75 * d / toleranz)) : maxAbflachSchritte;
    if (!(schritte >= 1))
        schritte = std::isnan(schritte) ? maxAbflachSchritte : 1;
    const int n = int(std::min<double>(schritte, maxAbflachSchritte));
    const Kurve k{{p0, k1, k2, p3}};
    QList<PdfPunkt> punkte;
    punkte.reserve(n);
    for (int i = 1; i < n; ++i)
        punkte.append(k.bei(double(i) / n));
    punkte.append(p3);
    return punkte;
}

std::optional<std::pair<double, double>> innenBereich(const PdfPunkt& p0, const PdfPunkt& p1, const PdfRechteck& b) {
    double t0 = 0, t1 = 1;
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const double kanten[4][2] = {{-dx, p0.x - b.links}, {dx, b.rechts - p0.x}, {-dy, p0.y - b.unten}, {dy, b.oben - p0.y}};
    for (const auto& [p, q] : kanten) {
        if (p == 0) {
            if (q < 0)
                return std::nullopt;
            continue;
        }
        const double r = q / p;
        if (p < 0) {
            if (r > t1)
                return std::nullopt;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return std::nullopt;
            t1 = std::min(t1, r);
        }
    }
    if (t1 - t0 > eps)
        return std::pair{t0, t1};
    return std::nullopt;
}

std::optional<std::pair<double, double>> _querschnittInnen(const PdfPunkt& p0, const PdfPunkt& p1, double halb,
                                                          const Abbildung& ctm, const PdfRechteck& bereich) {
    const PdfPunkt d = minus(p1, p0);
    const double l = laenge(d);
    const auto abbilden = [&](const PdfPunkt& p) { return ctm.abbilden(p.x, p.y); };
    if (halb <= 0 || l < 1e-12)
        return innenBereich(abbilden(p0), abbilden(p1), bereich);
    // Both edges of the stroke, offset by half the width across the line in
    // user space: where both lie inside the (convex) area, so does all the
    // stroke draws between them.
    const PdfPunkt n{-d.y / l * halb, d.x / l * halb};
    const auto links = innenBereich(abbilden(plus(p0, n)), abbilden(plus(p1, n)), bereich);
    const auto rechts = innenBereich(abbilden(minus(p0, n)), abbilden(minus(p1, n)), bereich);
    if (!links || !rechts)
        return std::nullopt;
    const double t0 = std::max(links->first, rechts->first), t1 = std::min(links->second, rechts->second);
    if (t1 - t0 > eps)
        return std::pair{t0, t1};
    return std::nullopt;
}

Ergebnis schneiden(const QList<Teilpfad>& pfad, const Abbildung& ctm, const Strich& strich,
                   const QList<PdfRechteck>& bereiche) {
    if (std::abs(ctm.det()) < singulaer)
        return {Schnitt::unschneidbar, {}};
    return Schneider(ctm, strich, bereiche).schneiden(pfad);
}

}  // namespace velmor::linien_schneiden
