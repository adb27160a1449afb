// Page additions (headers, footers, watermarks, backgrounds) kept in the
// page entries until the document is written.
#include "data/dokument/seiten/seiten_bearbeitung.h"

#include <algorithm>
#include <functional>

namespace velmor::seiten_bearbeitung {

namespace {

// The page list with the additions that match `weg` dropped; none when no
// page has one.
std::optional<QList<SeitenEintragPtr>> ohneZusaetze(const PdfBearbeitung& m,
                                                    const std::function<bool(const SeitenZusatz&)>& weg) {
    QList<SeitenEintragPtr> liste = m.eintraege();
    bool gefunden = false;
    for (SeitenEintragPtr& e : liste) {
        if (std::none_of(e->zusaetze.begin(), e->zusaetze.end(), weg))
            continue;
        QList<SeitenZusatz> bleiben;
        for (const SeitenZusatz& z : e->zusaetze)
            if (!weg(z))
                bleiben.append(z);
        e = e->mit({.zusaetze = bleiben});
        gefunden = true;
    }
    return gefunden ? std::optional(liste) : std::nullopt;
}

}  // namespace

void zusatzSetzen(PdfBearbeitung& m, const SeitenZusatz& zusatz, const std::optional<QSet<int>>& indizes) {
    // A rewrite waiting for the engine carries the additions of its pages
    // across; a change made meanwhile would be lost.
    m.vorgangPruefen();
    QList<SeitenEintragPtr> liste = m.eintraege();
    for (int i = 0; i < liste.size(); ++i) {
        if (indizes && !indizes->contains(i))
            continue;
        QList<SeitenZusatz> neu;
        for (const SeitenZusatz& z : liste[i]->zusaetze)
            if (z.lage != zusatz.lage)
                neu.append(z);
        neu.append(zusatz);
        liste[i] = liste[i]->mit({.zusaetze = neu});
    }
    m.seitenSetzen(liste);
}

void hintergrundSetzen(PdfBearbeitung& m, quint32 farbe, const std::optional<QSet<int>>& indizes) {
    zusatzSetzen(m, {.lage = ZusatzLage::hintergrund, .groesse = 10, .farbe = farbe}, indizes);
}

void hintergrundBildSetzen(PdfBearbeitung& m, const QByteArray& jpeg, int breite, int hoehe,
                           const std::optional<QSet<int>>& indizes) {
    zusatzSetzen(m,
                 {.bild = jpeg,
                  .bildBreite = breite,
                  .bildHoehe = hoehe,
                  .lage = ZusatzLage::hintergrund,
                  .groesse = 10,
                  .farbe = 0xFF000000},
                 indizes);
}

void hintergrundEntfernen(PdfBearbeitung& m) {
    m.vorgangPruefen();
    if (const auto liste = ohneZusaetze(m, [](const SeitenZusatz& z) { return z.lage == ZusatzLage::hintergrund; }))
        m.seitenSetzen(*liste);
}

void zusaetzeEntfernen(PdfBearbeitung& m, bool wasserzeichen) {
    m.vorgangPruefen();
    const auto liste = ohneZusaetze(m, [wasserzeichen](const SeitenZusatz& z) {
        return z.lage != ZusatzLage::hintergrund && (z.lage == ZusatzLage::mitte) == wasserzeichen;
    });
    if (liste)
        m.seitenSetzen(*liste);
}

}  // namespace velmor::seiten_bearbeitung
