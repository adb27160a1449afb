#pragma once
// Bookmarks: the levels of an outline list.

#include <QList>
#include <algorithm>

namespace velmor::lesezeichen {

// The items in the same order with levels an outline can show: the first at
// level 0, every further one at most one deeper than the item before it
// (levels outside are clamped to 0 … previous + 1). An item whose level
// stays is taken unchanged. `ebene(item)` gives an item's level,
// `mitEbene(item, level)` a copy with another level.
template <typename T, typename Ebene, typename MitEbene>
QList<T> ebenenGlaetten(const QList<T>& eintraege, Ebene ebene, MitEbene mitEbene) {
    QList<T> ergebnis;
    ergebnis.reserve(eintraege.size());
    int vorige = -1;
    for (const T& eintrag : eintraege) {
        const int alt = ebene(eintrag);
        const int neu = std::clamp(alt, 0, vorige + 1);
        ergebnis.append(neu == alt ? eintrag : mitEbene(eintrag, neu));
        vorige = neu;
    }
    return ergebnis;
}

}  // namespace velmor::lesezeichen
