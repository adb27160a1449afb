/*
 * Holds one group of annotations between copy and paste, together with the size and identity of
 * the page it came from. Storing strips the replies and resets the paste counter; fetching runs
 * the stored group through the size adjustment and then adds an offset that depends on that
 * counter. The stored list itself is left as it was, so repeated pastes all start from the same
 * positions.
 */
#include "data/anmerkungen/anmerkungs_ablage.h"

#include <cmath>

namespace velmor {

namespace {

AnmerkungPtr ohneAntworten(const AnmerkungPtr& a) { return a->kopie({.antworten = QList<Antwort>{}}); }

}  // namespace

void AnmerkungsAblage::setzen(const QList<AnmerkungPtr>& anmerkungen, bool ausgeschnitten, double quellBreite,
                              double quellHoehe, const QObject* quelle, int quellSeite) {
    QList<AnmerkungPtr> kopien;
    kopien.reserve(anmerkungen.size());
    for (const AnmerkungPtr& a : anmerkungen)
        kopien << ohneAntworten(a);
    _anmerkungen = std::move(kopien);
    _quellBreite = quellBreite;
    _quellHoehe = quellHoehe;
    _quellDokument = quelle;
    _quellSeite = quellSeite;
    _ausgeschnitten = ausgeschnitten;
    _einfuegungen = 0;
}

QList<AnmerkungPtr> AnmerkungsAblage::anpassen(const QList<AnmerkungPtr>& anmerkungen, double zielBreite,
                                               double zielHoehe, double quellBreite, double quellHoehe) {
    double dx = 0, dy = 0;
    if (!anmerkungen.isEmpty() &&
        (std::abs(zielBreite - quellBreite) >= 0.5 || std::abs(zielHoehe - quellHoehe) >= 0.5)) {
        // The union starts from the first outline, which is why the list must not be empty here.
        PdfRechteck r = anmerkungen.first()->umriss();
        for (const AnmerkungPtr& a : anmerkungen)
            r = r.vereint(a->umriss());
        // Right of the middle keeps its distance to the right edge; above
        // the middle (y upwards) to the top edge.
        if (r.links - 0 > quellBreite - r.rechts)
            dx = zielBreite - quellBreite;
        // Example for x: a group from 400 to 550 on a page 600 wide has 400 on its left and 50 on
        // its right, so on a page 800 wide it moves by 200.
        if (quellHoehe - r.oben < r.unten - 0)
            dy = zielHoehe - quellHoehe;
    }
    QList<AnmerkungPtr> aus;
    aus.reserve(anmerkungen.size());
    for (const AnmerkungPtr& a : anmerkungen)
        aus << (dx != 0 || dy != 0 ? ohneAntworten(a->verschoben(dx, dy)) : ohneAntworten(a));
    return aus;
}

QList<AnmerkungPtr> AnmerkungsAblage::holen(double zielBreite, double zielHoehe, int zielSeite,
                                            const QObject* ziel) {
    if (_anmerkungen.isEmpty())
        return {};
    QList<AnmerkungPtr> aus = anpassen(_anmerkungen, zielBreite, zielHoehe, _quellBreite, _quellHoehe);
    // A closed source leaves the pointer null; the test of `ziel` keeps null from matching null.
    const bool gleicheStelle = ziel && _quellDokument == ziel && zielSeite == _quellSeite;
    // Copied: the first paste gets d = 1, the second 2. Cut: 0, then 1. Pastes elsewhere do not
    // count.
    const int d = gleicheStelle ? _einfuegungen + (_ausgeschnitten ? 0 : 1) : 0;
    if (d > 0)
        for (AnmerkungPtr& a : aus)
            a = a->verschoben(12.0 * d, -12.0 * d);
    if (gleicheStelle)
        ++_einfuegungen;
    return aus;
}

}  // namespace velmor
