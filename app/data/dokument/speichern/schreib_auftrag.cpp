/*
 * Tells whether a list of rewrites touches page content, and moves rewrites keyed by page index
 * onto the positions of the pages being written. Both functions branch on the variant's type at
 * compile time. Rekeying can leave a page map empty, and such a rewrite then no longer counts as a
 * change.
 */
#include "data/dokument/speichern/schreib_auftrag.h"

namespace velmor::schreib_auftrag {

namespace {

// Walks the positions, not the map, so an index listed twice gets its value at both. With indizes
// {4, 2, 4}, an entry for page 4 lands at 0 and 2, and one for page 7 is dropped.
template <typename W>
QMap<int, W> umschluesseln(const QMap<int, W>& nachIndex, const QList<int>& indizes) {
    QMap<int, W> nachPosition;
    for (int j = 0; j < indizes.size(); ++j)
        if (const auto it = nachIndex.constFind(indizes[j]); it != nachIndex.constEnd())
            nachPosition.insert(j, *it);
    return nachPosition;
}

}  // namespace

bool schreibtInhaltUm(const QList<Umschreibung>& liste) {
    using namespace umschreibung;
    for (const Umschreibung& u : liste) {
        const bool leer = std::visit(
            [](const auto& r) {
                using T = std::decay_t<decltype(r)>;
                // Kinds not named here count as a change whatever they hold.
                if constexpr (std::is_same_v<T, Objekte> || std::is_same_v<T, Groesse>)
                    return r.seiten.isEmpty();
                else if constexpr (std::is_same_v<T, Schwaerzen>)
                    return r.flaechen.isEmpty();
                else if constexpr (std::is_same_v<T, Zuschnitt>)
                    return r.boxen.isEmpty();
                else if constexpr (std::is_same_v<T, Schriften>)
                    return r.ziele.isEmpty();
                else
                    return false;
            },
            u);
        if (!leer)
            return true;
    }
    return false;
}

Umschreibung aufPositionen(const Umschreibung& umschreibung, const QList<int>& indizes) {
    using namespace velmor::umschreibung;
    return std::visit(
        [&](const auto& r) -> Umschreibung {
            using T = std::decay_t<decltype(r)>;
            // Copying first keeps flags, options and callbacks; only page keys are replaced.
            // Schriften is keyed by font name, so it passes through unchanged.
            T neu = r;
            if constexpr (std::is_same_v<T, Objekte> || std::is_same_v<T, Groesse>)
                neu.seiten = umschluesseln(r.seiten, indizes);
            else if constexpr (std::is_same_v<T, Schwaerzen>)
                neu.flaechen = umschluesseln(r.flaechen, indizes);
            else if constexpr (std::is_same_v<T, Zuschnitt>)
                neu.boxen = umschluesseln(r.boxen, indizes);
            else if constexpr (std::is_same_v<T, Ueberlagern>)
                neu.ueberlagerung.seiten = umschluesseln(r.ueberlagerung.seiten, indizes);
            return neu;
        },
        umschreibung);
}

}  // namespace velmor::schreib_auftrag
