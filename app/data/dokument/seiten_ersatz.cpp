/*
 * Swaps new pages into a page list and collects old and new page as pairs, the form in which
 * alsZielMerken takes them to record each new page's origin.
 */
#include "data/dokument/seiten_ersatz.h"

namespace velmor::seiten_ersatz {

Ersatz einsetzen(QList<SeitenEintragPtr> liste, const QList<SeitenEintragPtr>& vorher, const QList<int>& indizes,
                 const QList<SeitenEintragPtr>& neu,
                 const std::function<void(int j, const SeitenEintrag& alt, SeitenEintragsFelder& f)>& uebernehmen) {
    Ersatz e;
    for (int j = 0; j < indizes.size(); ++j) {
        const SeitenEintragPtr& alt = vorher[indizes[j]];
        QuellSeitePtr seite = neu[j]->seite;
        // Turned before the pair is stored, so the list and the pair hold the same page object.
        if (seite->drehung() != alt->seite->drehung())
            seite = seite->mitDrehung(alt->seite->drehung());
        // Starts from empty fields: an annotation or text edit that `uebernehmen` does not set is
        // missing from the new entry.
        SeitenEintragsFelder f;
        f.seite = seite;
        f.beschriftung = alt->beschriftung;
        f.messbereiche = alt->messbereiche;
        uebernehmen(j, *alt, f);
        e.paare.append({alt->seite, seite});
        liste[indizes[j]] = SeitenEintrag::neu(std::move(f));
    }
    e.liste = std::move(liste);
    return e;
}

void alsZielMerken(PdfBearbeitung& m, const QList<QPair<QuellSeitePtr, QuellSeitePtr>>& paare) {
    for (const auto& [alt, neu] : paare) {
        QuellUrsprung u = m.ursprung(*alt);
        u.nurZiel = true;
        m.ursprungMerken(*neu, std::move(u));
    }
}

}  // namespace velmor::seiten_ersatz
