// Page additions (headers, footers, watermarks, backgrounds) kept in the
// page entries until the document is written, and the clean-up of hidden
// and personal data before a document is passed on.
#include "data/dokument/pdf_bearbeitung.h"

#include "kern/fehler.h"
#include "plattform/zukunft_ablauf.h"

#include <algorithm>

namespace velmor {

namespace {

// The count in entfernbareKommentare and the removal in bereinigen both ask this one predicate, so
// the announced number of own annotations agrees with what is taken out. A new kind that has to
// survive is added here for both.
bool bleibtBeimBereinigen(const AnmerkungPtr& a) {
    return a->art == AnmerkungsArt::unterschrift || a->art == AnmerkungsArt::bild ||
           a->art == AnmerkungsArt::schwaerzung;
}

}  // namespace

// ---- Page additions ------------------------------------------------------------------

void PdfBearbeitung::zusatzSetzen(const SeitenZusatz& zusatz, const std::optional<QSet<int>>& indizes) {
    // A rewrite waiting for the engine carries the additions of its pages
    // across; a change made meanwhile would be lost.
    _vorgangPruefen();
    // This is a copy: pages outside `indizes` keep their entry pointers, and the model sees the
    // change when _setzen gets the finished list.
    QList<SeitenEintragPtr> liste = eintraege();
    for (int i = 0; i < liste.size(); ++i) {
        // No set means every page; an empty set matches no page.
        if (indizes && !indizes->contains(i))
            continue;
        // A page keeps one addition per `lage` from this call: the old one at that position is
        // left out and the new one goes to the end. A page with `mitte` and `hintergrund` that is
        // given a new `hintergrund` keeps its `mitte` entry and loses the old background.
        QList<SeitenZusatz> neu;
        for (const SeitenZusatz& z : liste[i]->zusaetze)
            if (z.lage != zusatz.lage)
                neu.append(z);
        neu.append(zusatz);
        liste[i] = liste[i]->_mit({.zusaetze = neu});
    }
    _setzen(liste);
}

void PdfBearbeitung::hintergrundSetzen(quint32 farbe, const std::optional<QSet<int>>& indizes) {
    zusatzSetzen({.lage = ZusatzLage::hintergrund, .groesse = 10, .farbe = farbe}, indizes);
}

// Picture and plain colour share the position `hintergrund`, so setting one replaces the other on
// the pages concerned.
void PdfBearbeitung::hintergrundBildSetzen(const QByteArray& jpeg, int breite, int hoehe,
                                           const std::optional<QSet<int>>& indizes) {
    zusatzSetzen({.bild = jpeg,
                  .bildBreite = breite,
                  .bildHoehe = hoehe,
                  .lage = ZusatzLage::hintergrund,
                  .groesse = 10,
                  .farbe = 0xFF000000},
                 indizes);
}

// Gives the changed page list, or nothing when `weg` matched no addition. The callers then leave
// out _setzen, so a removal without effect does not touch the page list.
std::optional<QList<SeitenEintragPtr>> PdfBearbeitung::_ohneZusaetze(
    const std::function<bool(const SeitenZusatz&)>& weg) const {
    QList<SeitenEintragPtr> liste = eintraege();
    bool gefunden = false;
    for (SeitenEintragPtr& e : liste) {
        // none_of is true for an empty list as well, so pages without additions keep their entry
        // too.
        if (std::none_of(e->zusaetze.begin(), e->zusaetze.end(), weg))
            continue;
        QList<SeitenZusatz> bleiben;
        for (const SeitenZusatz& z : e->zusaetze)
            if (!weg(z))
                bleiben.append(z);
        e = e->_mit({.zusaetze = bleiben});
        gefunden = true;
    }
    return gefunden ? std::optional(liste) : std::nullopt;
}

void PdfBearbeitung::hintergrundEntfernen() {
    _vorgangPruefen();
    if (const auto liste = _ohneZusaetze([](const SeitenZusatz& z) { return z.lage == ZusatzLage::hintergrund; }))
        _setzen(*liste);
}

void PdfBearbeitung::zusaetzeEntfernen(bool wasserzeichen) {
    _vorgangPruefen();
    const auto liste = _ohneZusaetze([wasserzeichen](const SeitenZusatz& z) {
        // Backgrounds are kept for either value of the flag. With `wasserzeichen` true the
        // additions at `mitte` go; with false the comparison turns round and those at the other
        // positions go, while `mitte` stays.
        return z.lage != ZusatzLage::hintergrund && (z.lage == ZusatzLage::mitte) == wasserzeichen;
    });
    if (liste)
        _setzen(*liste);
}

// ---- Clean-up ------------------------------------------------------------------------

int PdfBearbeitung::entfernbareKommentare() const {
    int anzahl = 0;
    for (const SeitenEintragPtr& e : eintraege()) {
        anzahl += static_cast<int>(std::count_if(e->anmerkungen.begin(), e->anmerkungen.end(),
                                                 [](const AnmerkungPtr& a) { return !bleibtBeimBereinigen(a); }));
        // A removed foreign annotation stays in the list with `entfernt` set, so it must be left
        // out here or it would be counted again after a clean-up.
        anzahl += static_cast<int>(
            std::count_if(e->fremde.begin(), e->fremde.end(), [](const FremdeAnmerkungPtr& f) { return !f->entfernt; }));
    }
    return anzahl;
}

QFuture<BereinigenErgebnis> PdfBearbeitung::bereinigen(bool kommentare, bool lesezeichen, bool anhaenge,
                                                       bool metadaten, bool skripte) {
    return _bereinigenAblauf(kommentare, lesezeichen, anhaenge, metadaten, skripte);
}

// The only wait is the one for the bookmarks. Everything after it runs in one stretch, so the
// model cannot change between the parts on its own thread. The result counts what was actually
// taken out, part by part.
zukunft::Ablauf<BereinigenErgebnis> PdfBearbeitung::_bereinigenAblauf(bool kommentare, bool lesezeichen,
                                                                      bool anhaenge, bool metadaten, bool skripte) {
    // The model may be destroyed while the coroutine waits. The pointer is then null, and it is
    // tested before any member is used again.
    const QPointer<PdfBearbeitung> selbst(this);
    BereinigenErgebnis ergebnis;
    // The bookmarks are read before anything goes: the other parts stay
    // outside undo, so a read that fails must leave them all in place.
    std::optional<QList<LesezeichenPtr>> zeichen;
    if (lesezeichen) {
        QFuture<ZeichenLadung> zeichenF = _zeichenHolen().future();
        const ZeichenLadung geladen = co_await zukunft::warten(zeichenF);
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
        if (!geladen.vollstaendig)
            throw ZustandsFehler(QStringLiteral("Lesezeichen ließen sich nicht lesen"));
        zeichen = geladen.liste;
    }

    bool geaendert = false;
    if (metadaten && !_metadaten.isEmpty()) {
        ergebnis.metadaten = static_cast<int>(_metadaten.size());
        _metadaten.clear();
        geaendert = true;
    }
    if (anhaenge) {
        QList<AnhangPtr> bleiben;
        // Attachments with `seite` set stay. Of five attachments, two of them with a `seite`,
        // three go and the result says 3.
        for (const AnhangPtr& a : std::as_const(_anhaenge))
            if (a->seite)
                bleiben.append(a);
        ergebnis.anhaenge = static_cast<int>(_anhaenge.size() - bleiben.size());
        if (ergebnis.anhaenge > 0) {
            _anhaenge = bleiben;
            ++_anhaengeStand;
            geaendert = true;
        }
    }
    if (skripte && !_skripte.isEmpty()) {
        ergebnis.skripte = static_cast<int>(_skripte.size());
        _skripte.clear();
        ++_skripteStand;
        geaendert = true;
    }
    // `zeichen` is filled only when bookmarks were asked for, so this test covers the flag as
    // well.
    if (zeichen && !zeichen->isEmpty()) {
        ergebnis.lesezeichen = static_cast<int>(zeichen->size());
        lesezeichenSetzen({});
    }
    if (kommentare) {
        QList<SeitenEintragPtr> liste = eintraege();
        for (SeitenEintragPtr& e : liste) {
            QList<AnmerkungPtr> bleiben;
            for (const AnmerkungPtr& a : e->anmerkungen)
                if (bleibtBeimBereinigen(a))
                    bleiben.append(a);
            // Own and foreign annotations are added up per page: five own ones of which two are
            // kept give 3, and two foreign ones not yet removed make it 5.
            int hier = static_cast<int>(e->anmerkungen.size() - bleiben.size());
            QList<FremdeAnmerkungPtr> fremde = e->fremde;
            for (FremdeAnmerkungPtr& f : fremde)
                if (!f->entfernt) {
                    // The mark goes on a copy, so earlier page entries that share the old record
                    // still see it as not removed.
                    f = f->kopie({.entfernt = true});
                    ++hier;
                }
            if (hier > 0)
                e = e->_mit({.anmerkungen = bleiben})->mitFremden(fremde);
            ergebnis.kommentare += hier;
        }
        if (ergebnis.kommentare > 0)
            _setzen(liste);
    }
    // `this->` is needed because the local flag hides the signal of the same name. Bookmarks and
    // comments do not set the flag; they go through lesezeichenSetzen and _setzen.
    if (geaendert)
        emit this->geaendert();
    co_return ergebnis;
}

}  // namespace velmor
