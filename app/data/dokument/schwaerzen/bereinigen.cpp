// The clean-up of hidden and personal data before a document is passed on.
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"

#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "kern/fehler.h"
#include "plattform/zukunft_ablauf.h"

#include <QPointer>
#include <algorithm>

namespace velmor {

namespace {

// entfernbareKommentare counts with the same test, so count and removal have to change together.
bool bleibtBeimBereinigen(const AnmerkungPtr& a) {
    return a->art == AnmerkungsArt::unterschrift || a->art == AnmerkungsArt::bild ||
           a->art == AnmerkungsArt::schwaerzung;
}

// `m` is a reference and does not keep the model alive across the wait; `selbst` is what tells
// whether it may still be used. After the bookmarks are in, no further wait follows, and each
// requested part is removed in turn.
zukunft::Ablauf<BereinigenErgebnis> bereinigenAblauf(PdfBearbeitung& m, bool kommentare, bool lesezeichen,
                                                     bool anhaenge, bool metadaten, bool skripte) {
    const QPointer<PdfBearbeitung> selbst(&m);
    BereinigenErgebnis ergebnis;
    // The bookmarks are read before anything goes: the other parts stay
    // outside undo, so a read that fails must leave them all in place.
    std::optional<QList<LesezeichenPtr>> zeichen;
    if (lesezeichen) {
        QFuture<LesezeichenZwischenstand::Ladung> zeichenF = lesezeichen_bearbeitung::zeichenHolen(m);
        const LesezeichenZwischenstand::Ladung geladen = co_await zukunft::warten(zeichenF);
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
        // Throwing here, before the first datenAendern, leaves metadata, attachments and scripts
        // untouched.
        if (!geladen.vollstaendig)
            throw ZustandsFehler(QStringLiteral("Lesezeichen ließen sich nicht lesen"));
        zeichen = geladen.liste;
    }

    if (metadaten && !m.daten().metadaten.isEmpty()) {
        // The size is taken before the change, since the list is empty afterwards.
        ergebnis.metadaten = static_cast<int>(m.daten().metadaten.size());
        // `infoBereinigt` is set in the same change that empties the list, so the two cannot be
        // seen apart.
        m.datenAendern(std::nullopt, [](DokumentDaten& d) {
            d.metadaten.clear();
            d.infoBereinigt = true;
        });
    }
    if (anhaenge) {
        QList<AnhangPtr> bleiben;
        for (const AnhangPtr& a : m.daten().anhaenge)
            if (a->seite)
                bleiben.append(a);
        // The difference has to be formed before datenAendern puts `bleiben` in place; afterwards
        // it would be zero. Four attachments with one bound to a `seite` give 3.
        ergebnis.anhaenge = static_cast<int>(m.daten().anhaenge.size() - bleiben.size());
        if (ergebnis.anhaenge > 0)
            m.datenAendern(AenderungsArt::anhaenge, [&](DokumentDaten& d) { d.anhaenge = bleiben; });
    }
    if (skripte && !m.daten().skripte.isEmpty()) {
        ergebnis.skripte = static_cast<int>(m.daten().skripte.size());
        m.datenAendern(AenderungsArt::skripte, [](DokumentDaten& d) { d.skripte.clear(); });
    }
    // An engaged but empty list means that the read succeeded and found no bookmarks; nothing is
    // set then.
    if (zeichen && !zeichen->isEmpty()) {
        ergebnis.lesezeichen = static_cast<int>(zeichen->size());
        lesezeichen_bearbeitung::lesezeichenSetzen(m, {});
    }
    if (kommentare) {
        QList<SeitenEintragPtr> liste = m.eintraege();
        for (SeitenEintragPtr& e : liste) {
            QList<AnmerkungPtr> bleiben;
            for (const AnmerkungPtr& a : e->anmerkungen)
                if (bleibtBeimBereinigen(a))
                    bleiben.append(a);
            int hier = static_cast<int>(e->anmerkungen.size() - bleiben.size());
            QList<FremdeAnmerkungPtr> fremde = e->fremde;
            for (FremdeAnmerkungPtr& f : fremde)
                if (!f->entfernt) {
                    // Foreign annotations are flagged, not dropped, and those flagged earlier are
                    // not counted a second time. The flag is put on a copy, because older entries
                    // may share the record.
                    f = f->kopie({.entfernt = true});
                    ++hier;
                }
            // A page without anything to remove keeps its entry pointer, so pages compared by
            // identity count as unchanged.
            if (hier > 0)
                e = e->mit({.anmerkungen = bleiben})->mitFremden(fremde);
            ergebnis.kommentare += hier;
        }
        // All pages are handed over in one call, and not at all when nothing was removed.
        if (ergebnis.kommentare > 0)
            m.seitenSetzen(liste);
    }
    co_return ergebnis;
}

}  // namespace

namespace schwaerzen_bearbeitung {

int entfernbareKommentare(const PdfBearbeitung& m) {
    int anzahl = 0;
    for (const SeitenEintragPtr& e : m.eintraege()) {
        anzahl += static_cast<int>(std::count_if(e->anmerkungen.begin(), e->anmerkungen.end(),
                                                 [](const AnmerkungPtr& a) { return !bleibtBeimBereinigen(a); }));
        // Only foreign annotations not yet flagged count, which is the condition under which the
        // clean-up flags them.
        anzahl += static_cast<int>(
            std::count_if(e->fremde.begin(), e->fremde.end(), [](const FremdeAnmerkungPtr& f) { return !f->entfernt; }));
    }
    return anzahl;
}

QFuture<BereinigenErgebnis> bereinigen(PdfBearbeitung& m, bool kommentare, bool lesezeichen, bool anhaenge,
                                       bool metadaten, bool skripte) {
    return bereinigenAblauf(m, kommentare, lesezeichen, anhaenge, metadaten, skripte);
}

}  // namespace schwaerzen_bearbeitung
}  // namespace velmor
