/*
 * Computes how a group of annotations moves or stretches so that it lines up, spreads out or
 * matches in size. ausrichten() measures each outline before it changes anything; the mode then
 * selects shifting or, through _gestreckt(), scaling of the points. The work is done in page space
 * with y growing upwards, so a mode picked on a turned page has to be translated by imSeitenraum()
 * first.
 */
#include "data/anmerkungen/ausrichten.h"

#include <algorithm>
#include <numeric>

namespace velmor::ausrichten {

int mindestAnzahl(Ausrichtung modus) {
    return modus == Ausrichtung::waagrechtVerteilen || modus == Ausrichtung::senkrechtVerteilen ? 3 : 2;
}

Ausrichtung imSeitenraum(Ausrichtung gezeigt, int viertel) {
    using A = Ausrichtung;
    // One clockwise quarter turn shows the page's bottom on the left, its
    // left edge on top.
    const auto eineViertel = [](A m) {
        switch (m) {
        case A::links: return A::unten;
        case A::rechts: return A::oben;
        case A::oben: return A::links;
        case A::unten: return A::rechts;
        case A::mitteWaagrecht: return A::mitteSenkrecht;
        case A::mitteSenkrecht: return A::mitteWaagrecht;
        case A::waagrechtVerteilen: return A::senkrechtVerteilen;
        case A::senkrechtVerteilen: return A::waagrechtVerteilen;
        case A::gleicheBreite: return A::gleicheHoehe;
        case A::gleicheHoehe: return A::gleicheBreite;
        case A::gleicheGroesse: return A::gleicheGroesse;
        }
        return m;
    };
    A m = gezeigt;
    // The double remainder brings negative turns into 0 … 3 as well: -1 becomes 3, 5 becomes 1.
    // Two turns take links to unten and then to rechts.
    for (int i = 0; i < ((viertel % 4) + 4) % 4; ++i)
        m = eineViertel(m);
    return m;
}

AnmerkungPtr _gestreckt(const AnmerkungPtr& a, const PdfRechteck& r, double fx, double fy) {
    if (a->punkte.size() < 2 || (fx == 1 && fy == 1))
        return a;
    const PdfRechteck p = PdfRechteck::ausPunkten(a->punkte);
    const double pb = p.rechts - p.links, ph = p.oben - p.unten;
    // The outline can be larger than the point box, so its growth is added as an absolute amount
    // instead of scaling the points by fx. With an outline of 110, a point box of 100 and fx 2, sx
    // is (110 + 100) / 100 = 2.1: the points span 210 and the margin of 10 still fits into 220. A
    // box without extent keeps factor 1.
    const double sx = pb > 0 ? ((r.rechts - r.links) * (fx - 1) + pb) / pb : 1;
    const double sy = ph > 0 ? ((r.oben - r.unten) * (fy - 1) + ph) / ph : 1;
    QList<PdfPunkt> neu;
    neu.reserve(a->punkte.size());
    for (const PdfPunkt& q : a->punkte)
        neu << PdfPunkt{p.links + (q.x - p.links) * sx, p.oben - (p.oben - q.y) * sy};
    return a->kopie({.punkte = neu});
}

QList<AnmerkungPtr> ausrichten(const QList<AnmerkungPtr>& liste, Ausrichtung modus) {
    if (liste.size() < mindestAnzahl(modus))
        return liste;
    QList<PdfRechteck> r;
    r.reserve(liste.size());
    for (const AnmerkungPtr& a : liste)
        r << a->umriss();
    const PdfRechteck& r0 = r.first();
    auto mx = [](const PdfRechteck& x) { return (x.links + x.rechts) / 2; };
    auto my = [](const PdfRechteck& x) { return (x.unten + x.oben) / 2; };
    QList<AnmerkungPtr> aus = liste;

    using A = Ausrichtung;
    switch (modus) {
    case A::links:
    case A::rechts:
    case A::mitteWaagrecht:
    case A::oben:
    case A::unten:
    case A::mitteSenkrecht:
        for (qsizetype i = 0; i < liste.size(); ++i) {
            const PdfRechteck& ri = r[i];
            double dx = 0, dy = 0;
            switch (modus) {
            case A::links: dx = r0.links - ri.links; break;
            case A::rechts: dx = r0.rechts - ri.rechts; break;
            case A::mitteWaagrecht: dx = mx(r0) - mx(ri); break;
            case A::oben: dy = r0.oben - ri.oben; break;
            case A::unten: dy = r0.unten - ri.unten; break;
            default: dy = my(r0) - my(ri); break;
            }
            // The reference has a shift of 0 and stays the same object, as does whatever is
            // already in line.
            if (dx != 0 || dy != 0)
                aus[i] = liste[i]->verschoben(dx, dy);
        }
        return aus;
    case A::waagrechtVerteilen:
    case A::senkrechtVerteilen: {
        const bool waagrecht = modus == A::waagrechtVerteilen;
        auto mitte = [&](qsizetype i) { return waagrecht ? mx(r[i]) : my(r[i]); };
        QList<qsizetype> folge(liste.size());
        std::iota(folge.begin(), folge.end(), 0);
        // The outermost two centres set the span, whatever their place in the list. Centres 10, 20
        // and 70 become 10, 40 and 70, so the middle one moves by 20. Equal centres keep their
        // list order, and i puts each result back into its input place.
        std::stable_sort(folge.begin(), folge.end(), [&](qsizetype a, qsizetype b) { return mitte(a) < mitte(b); });
        const double erste = mitte(folge.first()), letzte = mitte(folge.last());
        const double n = double(liste.size());
        for (qsizetype j = 0; j < folge.size(); ++j) {
            const qsizetype i = folge[j];
            const double d = erste + double(j) * (letzte - erste) / (n - 1) - mitte(i);
            aus[i] = waagrecht ? liste[i]->verschoben(d, 0) : liste[i]->verschoben(0, d);
        }
        return aus;
    }
    case A::gleicheBreite:
    case A::gleicheHoehe:
    case A::gleicheGroesse: {
        const double b0 = r0.rechts - r0.links, h0 = r0.oben - r0.unten;
        for (qsizetype i = 1; i < liste.size(); ++i) {
            const double bi = r[i].rechts - r[i].links, hi = r[i].oben - r[i].unten;
            // An outline without extent keeps factor 1, which also avoids a division by zero.
            // Reference width 100 over 50 gives fx 2.
            const double fx = modus != A::gleicheHoehe && bi > 0 ? b0 / bi : 1;
            const double fy = modus != A::gleicheBreite && hi > 0 ? h0 / hi : 1;
            aus[i] = _gestreckt(liste[i], r[i], fx, fy);
        }
        return aus;
    }
    }
    return aus;
}

}  // namespace velmor::ausrichten
