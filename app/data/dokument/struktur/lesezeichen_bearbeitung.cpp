// Bookmarks and the table of contents. The list is loaded from the outlines
// of the sources on first use and replaced as a whole; a bookmark targets a
// page of a source document, and its position in the edited document is
// found anew each time.
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"

#include "data/anmerkungen/text_einrasten.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QHash>
#include <QPromise>
#include <QSet>
#include <algorithm>
#include <limits>

namespace velmor::lesezeichen_bearbeitung {

namespace {

using Ladung = LesezeichenZwischenstand::Ladung;

// Page numbers count from 1 here; positions in the edited list and page indexes for the engine
// count from 0.
LesezeichenZiel zielVon(const QuellSeitePtr& seite) { return {seite->dokument(), seite->nummer()}; }

// Called after a wait when the QPointer to the model has become null. The coroutine hands the
// exception on through its future.
[[noreturn]] void geschlossen() { throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen")); }

// The first position of every page (document, page number) in the list.
QHash<QPair<const QuellDokument*, int>, int> positionen(const QList<SeitenEintragPtr>& eintraege) {
    // Keyed by the raw document pointer, so the index is good only while the list it was built
    // from keeps the documents alive and its order stays. For the pages A1, B1, A1 it holds A1 → 0
    // and B1 → 1.
    QHash<QPair<const QuellDokument*, int>, int> index;
    index.reserve(eintraege.size());
    // insert() keeps the last value: walk backwards so the first position wins.
    for (int i = static_cast<int>(eintraege.size()) - 1; i >= 0; --i)
        index.insert({eintraege[i]->seite->dokument().get(), eintraege[i]->seite->nummer()}, i);
    return index;
}

// Where a bookmark is found in the list: the earliest page that is its
// target or one of its replacement targets, through a position index, and
// how its positions move onto that page.
struct Fundort {
    // 0-based position in the list of pages.
    int position = 0;
    // Maps a position as the bookmark stores it onto the page found, which may be a replacement
    // with another layout.
    LesezeichenLage lage;
};

// The bookmark's own target has no priority over the replacements: the lowest position wins. With
// the own page at 7 and a replacement at 3 the result is 3, with the replacement's shift. On a tie
// the target tested first stays, because the comparison is strict.
std::optional<Fundort> fundortVon(const Lesezeichen& z, const QHash<QPair<const QuellDokument*, int>, int>& index) {
    std::optional<Fundort> beste;
    const auto pruefen = [&](const LesezeichenZiel& ziel) {
        const auto it = index.constFind({ziel.dokument.get(), ziel.seitenNummer});
        if (it != index.constEnd() && (!beste || *it < beste->position))
            beste = Fundort{*it, z.lageAuf(ziel)};
    };
    pruefen(z.ziel());
    for (const LesezeichenZiel& ersatz : z.ersatzZiele())
        pruefen(ersatz);
    return beste;
}

// For callers that need the place in the list but not how positions move on the page.
std::optional<int> positionVon(const Lesezeichen& z, const QHash<QPair<const QuellDokument*, int>, int>& index) {
    const std::optional<Fundort> f = fundortVon(z, index);
    return f ? std::optional<int>(f->position) : std::nullopt;
}

// `achse` picks the x or the y mapping. A missing value stays missing and does not become 0, since
// the entry would otherwise gain a position the bookmark never had.
std::optional<double> bewegt(const std::optional<double>& wert, double (LesezeichenLage::*achse)(double) const,
                             const LesezeichenLage& lage) {
    return wert ? std::optional<double>((lage.*achse)(*wert)) : std::nullopt;
}

}  // namespace

// Returns a reference to the one static reader, so assigning to it swaps the reader for the whole
// process. Outlines already cached in a model are not read again by that.
UmrissLeser& umrissLeser() {
    static UmrissLeser leser = [](const QuellDokument& quelle) {
        return velmor::inhalt::lesezeichenLaden(quelle.handle(), quelle.rohdaten(), quelle.seitenzahl());
    };
    return leser;
}

// Works like umrissLeser(): one static reader, replaced through the returned reference. Its
// results go into a cache separate from the outlines.
UeberschriftenLeser& ueberschriftenLeser() {
    static UeberschriftenLeser leser = [](const QuellDokument& quelle) {
        return velmor::inhalt::ueberschriftenErkennen(quelle.handle(), quelle.seitenzahl(), quelle.rohdaten());
    };
    return leser;
}

// ---- Loading ---------------------------------------------------------------------------

namespace {

// A source's entry of a cache of outline reads (one of the model's
// lesezeichenZwischenstand()), read with `lesen` when missing; none when the
// read fails, which is then not kept.
zukunft::Ablauf<std::optional<QList<LesezeichenEintrag>>> gemerktLesen(
    PdfBearbeitung& m, QMap<const QuellDokument*, QFuture<QList<LesezeichenEintrag>>>& gemerkt,
    QuellDokumentPtr quelle, std::function<QFuture<QList<LesezeichenEintrag>>()> lesen) {
    // `gemerkt` is a reference into the model, so after the wait it may be touched only while this
    // pointer is still set. `quelle` is taken by value to keep the source, and with it the cache
    // key, alive meanwhile.
    const QPointer<PdfBearbeitung> selbst(&m);
    auto it = gemerkt.constFind(quelle.get());
    // The future goes into the cache before it is waited for, so a second caller that comes during
    // the read finds it and starts no read of its own.
    QFuture<QList<LesezeichenEintrag>> gelesen = it != gemerkt.constEnd() ? *it : *gemerkt.insert(quelle.get(), lesen());
    std::optional<QList<LesezeichenEintrag>> eintraege;
    // A failure of whatever type ends as an empty optional. That differs from an empty list, which
    // is a successful read of a source without entries.
    try {
        eintraege = co_await zukunft::warten(gelesen);
    } catch (...) {
    }
    // One bad read must not stay for the life of the model.
    if (!eintraege && selbst)
        gemerkt.remove(quelle.get());
    co_return eintraege;
}

// Reads one source after the other, so the bookmarks stand in the order of `quellen`. `quellen` is
// a copy because the coroutine goes on after its caller has returned.
zukunft::Ablauf<Ladung> zeichenLaden(PdfBearbeitung& m, QList<QuellDokumentPtr> quellen) {
    const QPointer<PdfBearbeitung> selbst(&m);
    Ladung ladung;
    for (const QuellDokumentPtr& quelle : quellen) {
        // The lambda holds the source by shared pointer and fetches the reader when it is called,
        // so a reader put in by a test is the one used.
        QFuture<std::optional<QList<LesezeichenEintrag>>> umriss = gemerktLesen(
            m, m.lesezeichenZwischenstand().umrisse, quelle, [quelle] { return umrissLeser()(*quelle); });
        const std::optional<QList<LesezeichenEintrag>> eintraege = co_await zukunft::warten(umriss);
        if (!selbst)
            geschlossen();
        if (!eintraege) {
            // The source counts as without outline now and is read again
            // next time.
            ladung.vollstaendig = false;
            continue;
        }
        // An entry with an action is tied to page 0 of its source. Page numbers start at 1, so no
        // position is found for it, yet it still knows which document it belongs to.
        for (const LesezeichenEintrag& e : *eintraege)
            ladung.liste.append(Lesezeichen::neu(e.titel, e.ebene, {quelle, e.aktion ? 0 : e.seite}, e.oben,
                                                 e.aktion, e.geschlossen, e.sicht, e.aussehen));
    }
    co_return ladung;
}

// Three stages: the stored list, a load already running, a new load. Several callers may wait for
// the same load; the first to go on stores a complete result, and the later ones then find it as
// the stored list.
zukunft::Ablauf<Ladung> zeichenHolenAblauf(PdfBearbeitung& m) {
    if (m.daten().lesezeichen)
        co_return Ladung{*m.daten().lesezeichen, true};
    if (!m.lesezeichenZwischenstand().ladevorgang)
        m.lesezeichenZwischenstand().ladevorgang = zeichenLaden(m, m.quellen()).future();
    // A copy of the future, because another caller that goes on earlier may reset the model's
    // member while this one still waits.
    QFuture<Ladung> laden = *m.lesezeichenZwischenstand().ladevorgang;
    const QPointer<PdfBearbeitung> selbst(&m);
    Ladung geladen;
    bool gescheitert = false;
    try {
        geladen = co_await zukunft::warten(laden);
    } catch (...) {
        gescheitert = true;
    }
    if (!selbst)
        geschlossen();
    // Looked up anew after the wait. It is cleared only when finished: another caller may have
    // started a fresh load after an incomplete one, and that must stay shared.
    std::optional<QFuture<Ladung>>& ladevorgang = m.lesezeichenZwischenstand().ladevorgang;
    if (ladevorgang && ladevorgang->isFinished())
        ladevorgang.reset();
    // Rethrows the exception stored in the future, so the code below runs only with a result that
    // was really loaded.
    if (gescheitert)
        laden.waitForFinished();  // passes the load's failure on
    // A list set while the load ran wins.
    if (m.daten().lesezeichen)
        co_return Ladung{*m.daten().lesezeichen, true};
    // An incomplete load is not kept: the next call reads again.
    if (geladen.vollstaendig)
        m.datenNachtragen([&](DokumentDaten& d) { d.lesezeichen = geladen.liste; });
    // The caller gets the list even when a source is missing from it; `vollstaendig` tells the
    // difference.
    co_return geladen;
}

}  // namespace

// With a stored list the answer is a finished future and no coroutine is started.
QFuture<QList<LesezeichenPtr>> lesezeichen(PdfBearbeitung& m) {
    if (m.daten().lesezeichen)
        return QtFuture::makeReadyFuture(QList<LesezeichenPtr>(*m.daten().lesezeichen));
    // Drops the flag for completeness. A failed load skips this step and reaches the caller as the
    // exception of the future.
    return zeichenHolenAblauf(m).future().then([](const Ladung& l) { return l.liste; });
}

QFuture<Ladung> zeichenHolen(PdfBearbeitung& m) { return zeichenHolenAblauf(m); }

// Uses the outline cache but neither reads nor changes the stored list. The result does not show
// whether a source failed and was left out; zeichenHolen reports that for the model's own list.
QFuture<QList<LesezeichenPtr>> zeichenAusQuellen(PdfBearbeitung& m, const QList<QuellDokumentPtr>& quellen) {
    return zeichenLaden(m, quellen).future().then([](const Ladung& l) { return l.liste; });
}

// A plain walk through the pages, fit for a single bookmark. For whole lists an index from
// positionen() saves walking the pages once per bookmark.
std::optional<int> seiteVon(const Lesezeichen& zeichen, const QList<SeitenEintragPtr>& eintraege) {
    for (int i = 0; i < eintraege.size(); ++i)
        if (zeichen.zeigtAuf(zielVon(eintraege[i]->seite)))
            return i;
    return std::nullopt;
}

namespace {

// What the save writes of each bookmark of the list; none for one it
// drops.
QList<std::optional<LesezeichenEintrag>> geschrieben(const QList<LesezeichenPtr>& liste,
                                                     const QList<SeitenEintragPtr>& eintraege) {
    // The result has one slot for each bookmark, at the same index as in `liste`. zieleInQuelle
    // and verwaiste rely on that to get from a slot back to its bookmark.
    const auto index = positionen(eintraege);
    QSet<const QuellDokument*> dokumente;
    for (const SeitenEintragPtr& e : eintraege)
        dokumente.insert(e->seite->dokument().get());
    // A bookmark without a page goes with its document: it stays while
    // that document, or one that took the place of its pages, still has a
    // page in the list.
    const auto dokumentDa = [&](const Lesezeichen& z) {
        if (dokumente.contains(z.dokument().get()))
            return true;
        return std::any_of(z.ersatzZiele().begin(), z.ersatzZiele().end(),
                           [&](const LesezeichenZiel& ersatz) { return dokumente.contains(ersatz.dokument.get()); });
    };
    QList<std::optional<LesezeichenEintrag>> ergebnis;
    ergebnis.reserve(liste.size());
    for (const LesezeichenPtr& z : liste) {
        // These fields are written in both cases below. Page, top, view and action are set by the
        // branch that applies.
        LesezeichenEintrag e{.ebene = z->ebene(),
                             .titel = z->titel(),
                             .geschlossen = z->geschlossen(),
                             .aussehen = z->aussehen()};
        // The page comes first: a bookmark is written with its action only when none of its
        // targets is found in the list.
        if (const std::optional<Fundort> f = fundortVon(*z, index)) {
            const LesezeichenLage& l = f->lage;
            // The field changes its meaning here: in an entry read from a source it is the page
            // number from 1, in one to be written the 0-based position in the output.
            e.seite = f->position;
            e.oben = bewegt(z->oben(), &LesezeichenLage::y, l);
            // The view is copied whole and then its edges are moved. Kind and zoom are not
            // positions on the page and stay as they were.
            e.sicht = z->sicht();
            e.sicht.links = bewegt(e.sicht.links, &LesezeichenLage::x, l);
            e.sicht.rechts = bewegt(e.sicht.rechts, &LesezeichenLage::x, l);
            e.sicht.unten = bewegt(e.sicht.unten, &LesezeichenLage::y, l);
        }
        else if (z->aktion() && dokumentDa(*z)) {
            // No page: the action says where the entry leads.
            e.seite = -1;
            e.aktion = z->aktion();
        }
        else {
            // Reached without an action when the page is gone, or with one when the document is
            // gone. The empty slot keeps the indexes in step with `liste`.
            ergebnis.append(std::nullopt);
            continue;
        }
        ergebnis.append(std::move(e));
    }
    return ergebnis;
}

}  // namespace

// Closes the gaps, so an index in this result is no longer an index in `liste`. The result of
// zieleInQuelle is closed up in the same way and matches this one entry by entry.
QList<LesezeichenEintrag> zeichenEintraege(const QList<LesezeichenPtr>& liste,
                                           const QList<SeitenEintragPtr>& eintraege) {
    QList<LesezeichenEintrag> ergebnis;
    for (std::optional<LesezeichenEintrag>& e : geschrieben(liste, eintraege))
        if (e)
            ergebnis.append(std::move(*e));
    return ergebnis;
}

QList<std::optional<ZielInQuelle>> zieleInQuelle(const QList<LesezeichenPtr>& liste,
                                                 const QList<SeitenEintragPtr>& eintraege,
                                                 const QuellDokumentPtr& quelle,
                                                 const std::function<QuellUrsprung(const QuellSeite&)>& ursprung,
                                                 bool namenDa) {
    // Without a source this stays empty, and so shorter than the list of entries; zieleWieGelesen
    // allows for that.
    QList<std::optional<ZielInQuelle>> ergebnis;
    if (!quelle)
        return ergebnis;
    // The first written page of each page of the file: where its names lead.
    QHash<int, int> ersteStelle;
    // Maps a page number of the file (from 1) to the first output position (from 0) whose page
    // stems from it.
    for (int j = 0; j < eintraege.size(); ++j) {
        const QuellUrsprung u = ursprung(*eintraege[j]->seite);
        if (u.dokument == quelle && !ersteStelle.contains(u.nummer))
            ersteStelle.insert(u.nummer, j);
    }
    const QList<std::optional<LesezeichenEintrag>> g = geschrieben(liste, eintraege);
    for (qsizetype i = 0; i < g.size(); ++i) {
        // Dropped bookmarks add nothing here, which keeps the result in step with
        // zeichenEintraege.
        if (!g[i])
            continue;
        const Lesezeichen& z = *liste[i];
        const LesezeichenEintrag& e = *g[i];
        std::optional<ZielInQuelle> ort;
        // Top and view must be exactly equal, which holds only if the move onto the found page
        // changed nothing. The test for an action comes first because such an entry has page -1,
        // which must not be used as an index below.
        if (!e.aktion && z.dokument() == quelle && e.oben == z.oben() && e.sicht == z.sicht()) {
            const QuellUrsprung u = ursprung(*eintraege[e.seite]->seite);
            // The written page must be that very page of the file, with neither a new size nor an
            // offset. The name can fail even so: if a page of another document that stems from the
            // same file page stands earlier, names lead there and not to this entry.
            if (u.dokument == quelle && u.nummer == z.seitenNummer() && !u.groesse && u.versatz == PdfPunkt{})
                ort = ZielInQuelle{u.nummer, namenDa && ersteStelle.value(u.nummer, -1) == e.seite};
        }
        ergebnis.append(ort);
    }
    return ergebnis;
}

QList<std::optional<umriss::ZielWieGelesen>> zieleWieGelesen(
    const QList<QPair<LesezeichenEintrag, std::optional<umriss::ZielWieGelesen>>>& gelesen,
    const QList<LesezeichenEintrag>& eintraege, const QList<std::optional<ZielInQuelle>>& orte) {
    // Page, place and view of a target, down to the bits of its numbers.
    const auto schluessel = [](int seite, const LesezeichenEintrag& e) {
        // 17 significant digits tell any two different doubles apart. A missing value is written
        // as "-", so it cannot be taken for 0. Page 3 with a top of 700 and nothing else gives
        // "3", the kind, then "|700|-|-|-|-".
        QByteArray k = QByteArray::number(seite) + e.sicht.art;
        for (const std::optional<double>& w : {e.oben, e.sicht.links, e.sicht.zoom, e.sicht.rechts, e.sicht.unten})
            k += w ? '|' + QByteArray::number(*w, 'g', 17) : QByteArray("|-");
        return k;
    };
    // For each target the first item that names it and the first that
    // gives it explicitly.
    QHash<QByteArray, std::pair<int, int>> ziele;
    // Items without a kept target offer nothing to reuse.
    for (int i = 0; i < gelesen.size(); ++i) {
        if (!gelesen[i].second)
            continue;
        auto it = ziele.find(schluessel(gelesen[i].first.seite, gelesen[i].first));
        if (it == ziele.end())
            it = ziele.insert(schluessel(gelesen[i].first.seite, gelesen[i].first), {-1, -1});
        // The first number is for targets given by name, the second for explicit ones; -1 means
        // not seen yet, so later items with the same key change nothing.
        int& stelle = gelesen[i].second->benannt ? it->first : it->second;
        if (stelle < 0)
            stelle = i;
    }
    // One slot per entry, empty at first. An entry without a match keeps its empty slot.
    QList<std::optional<umriss::ZielWieGelesen>> ergebnis(eintraege.size());
    for (qsizetype i = 0; i < eintraege.size() && i < orte.size(); ++i) {
        if (!orte[i])
            continue;
        // The key takes the page of the source file from `orte`, as `eintraege[i].seite` is a
        // position in the output and would not match what was read.
        const auto it = ziele.constFind(schluessel(orte[i]->seite, eintraege[i]));
        if (it == ziele.constEnd())
            continue;
        // If item 4 names the target and item 7 gives it explicitly, 4 is taken where names hold,
        // else 7. Where names do not hold and only item 4 exists, the slot stays empty.
        const int stelle = orte[i]->namenGelten && it->first >= 0 ? it->first : it->second;
        if (stelle >= 0)
            ergebnis[i] = gelesen[stelle].second;
    }
    return ergebnis;
}

// Asks the same function as the save, so what is listed here is exactly what zeichenEintraege
// leaves out.
QList<int> verwaiste(const QList<LesezeichenPtr>& liste, const QList<SeitenEintragPtr>& eintraege) {
    const QList<std::optional<LesezeichenEintrag>> e = geschrieben(liste, eintraege);
    QList<int> weg;
    for (int i = 0; i < e.size(); ++i)
        if (!e[i])
            weg.append(i);
    return weg;
}

// ---- Replacing ---------------------------------------------------------------------------

void lesezeichenSetzen(PdfBearbeitung& m, const QList<LesezeichenPtr>& liste) {
    // A changed level is set on a copy, because bookmarks are shared by pointer and other holders
    // of the list must not see it change.
    m.datenAendern(AenderungsArt::lesezeichen, [&](DokumentDaten& d) {
        d.lesezeichen = velmor::lesezeichen::ebenenGlaetten(
            liste, [](const LesezeichenPtr& z) { return z->ebene(); },
            [](const LesezeichenPtr& z, int ebene) { return z->kopie({.ebene = ebene}); });
    });
}

void zeichenErsetzen(PdfBearbeitung& m, const QList<LesezeichenPtr>& liste,
                     const QList<QPair<QuellSeitePtr, QuellSeitePtr>>& ersatz, const QList<LesezeichenLage>& lagen) {
    // Storing an empty list would count as loaded, and the outlines of the sources would then not
    // be read.
    if (liste.isEmpty())
        return;
    QList<LesezeichenPtr> neu;
    neu.reserve(liste.size());
    for (const LesezeichenPtr& z : liste) {
        if (z->aktion()) {
            // A bookmark that leads to no page follows its document: the
            // document of the pages that replaced its document's stands for
            // it (page 0, which no bookmark is shown on).
            const auto vonSeinem = [&](const auto& paar) {
                // The replacement targets are checked too, so a chain holds: after A was replaced
                // by B, replacing B by C still reaches a bookmark of A.
                const QuellDokument* alt = paar.first->dokument().get();
                return alt == z->dokument().get() ||
                       std::any_of(z->ersatzZiele().begin(), z->ersatzZiele().end(),
                                   [&](const LesezeichenZiel& e) { return e.dokument.get() == alt; });
            };
            const auto treffer = std::find_if(ersatz.begin(), ersatz.end(), vonSeinem);
            // The empty target is a mere filler: without a match the line below takes the bookmark
            // as it is and does not look at it.
            const LesezeichenZiel neuesDokument =
                treffer == ersatz.end() ? LesezeichenZiel{} : LesezeichenZiel{treffer->second->dokument(), 0};
            // A bookmark that already has this document as a target gains no second one, for
            // example when several replaced pages lead to the same document.
            neu.append(treffer == ersatz.end() || z->zeigtAuf(neuesDokument) ? z : z->mitErsatz(neuesDokument));
            continue;
        }
        const auto treffer = std::find_if(ersatz.begin(), ersatz.end(), [&](const auto& paar) {
            return z->zeigtAuf({paar.first->dokument(), paar.first->nummer()});
        });
        // Untouched bookmarks stay the same objects.
        if (treffer == ersatz.end()) {
            neu.append(z);
            continue;
        }
        // The positions move on from where they stood on the replaced page.
        const LesezeichenLage bisher = z->lageAuf({treffer->first->dokument(), treffer->first->nummer()});
        // The bookmark keeps its positions as read, so the new target needs the whole way from
        // there: first onto the replaced page, then onto the new one. The index of the pair picks
        // its entry in `lagen`; value() gives a default one when the list is shorter.
        neu.append(z->mitErsatz({treffer->second->dokument(), treffer->second->nummer()},
                                bisher.dann(lagen.value(treffer - ersatz.begin()))));
    }
    // The bookmarks lead to the same places as before: the saved file does
    // not change by this, so the counter stays.
    m.datenNachtragen([&](DokumentDaten& d) { d.lesezeichen = neu; });
}

// ---- Bookmarks from highlights --------------------------------------------------------------

namespace {

zukunft::Ablauf<int> ausMarkierungen(PdfBearbeitung& m) {
    const QPointer<PdfBearbeitung> selbst(&m);
    // Held for the whole run, since `eintrag` refers into this list across the waits.
    const Seitenliste liste = m.seitenliste();
    QList<LesezeichenPtr> neue;
    for (const SeitenEintragPtr& eintrag : *liste) {
        QList<AnmerkungPtr> markierungen;
        for (const AnmerkungPtr& a : eintrag->anmerkungen)
            if (a->art == AnmerkungsArt::hervorheben)
                markierungen.append(a);
        if (markierungen.isEmpty())
            continue;
        // The engine counts pages from 0.
        const int index = eintrag->seite->nummer() - 1;
        QFuture<SeitenZeichen> textF = EngineArbeiter::instanz().mitDokument(
            eintrag->seite->dokument()->handle(),
            [index](FPDF_DOCUMENT d) { return ansicht_engine::seitenText(d, index); });
        SeitenZeichen text;
        // Only errors of type Fehler are tolerated here; another exception ends the run before
        // anything is stored.
        try {
            text = co_await zukunft::warten(textF);
        } catch (const Fehler&) {
            // Without page text the title comes from the note.
        }
        if (!selbst)
            geschlossen();
        for (const AnmerkungPtr& a : std::as_const(markierungen)) {
            const QList<PdfRechteck> rechtecke = a->markierungsRechtecke();
            // The title is the text under the highlight, else the trimmed note, else an ellipsis,
            // so a bookmark does not end up without a title.
            QString titel = text.text.isEmpty()
                                ? QString()
                                : text_einrasten::textInRechtecken(text.text, text.zeichenBoxen, rechtecke);
            if (titel.isEmpty())
                titel = a->text.trimmed();
            if (titel.isEmpty())
                titel = QString(QChar(0x2026));
            // The highest edge of the highlight. Both edges of a rectangle are compared because
            // either may be the upper one: with edges 690 and 700 in one and 680 and 668 in the
            // next, the top is 700. Without rectangles there is no top.
            std::optional<double> oben;
            for (const PdfRechteck& r : rechtecke)
                oben = std::max(oben.value_or(-std::numeric_limits<double>::infinity()), std::max(r.oben, r.unten));
            neue.append(Lesezeichen::neu(titel, 0, zielVon(eintrag->seite), oben));
        }
    }
    // Leaves before the outlines are loaded and before the counter is raised.
    if (neue.isEmpty())
        co_return 0;
    // Fetched after the page texts, so changes made to the list during those waits are kept.
    const QFuture<QList<LesezeichenPtr>> vorhandenF = lesezeichen(m);
    const QList<LesezeichenPtr> vorhanden = co_await zukunft::warten(vorhandenF);
    if (!selbst)
        geschlossen();
    lesezeichenSetzen(m, vorhanden + neue);
    co_return static_cast<int>(neue.size());
}

}  // namespace

QFuture<int> lesezeichenAusMarkierungen(PdfBearbeitung& m) { return ausMarkierungen(m); }

// ---- Sorting ------------------------------------------------------------------------------

namespace {

zukunft::Ablauf<void> sortieren(PdfBearbeitung& m, bool alphabetisch) {
    const QPointer<PdfBearbeitung> selbst(&m);
    const QFuture<QList<LesezeichenPtr>> listeF = lesezeichen(m);
    const QList<LesezeichenPtr> liste = co_await zukunft::warten(listeF);
    if (!selbst)
        geschlossen();
    // Nothing to order, so nothing is stored and the counter stays.
    if (liste.size() < 2)
        co_return;
    // Built after the wait, so it shows the pages as they are now.
    const auto index = positionen(m.eintraege());
    // One past the last position: in a document of 10 pages these are 0 to 9, and bookmarks
    // without a page get 10 and come last.
    const int ohne = m.seitenzahl();
    QHash<const Lesezeichen*, int> position;
    for (const LesezeichenPtr& z : liste)
        position.insert(z.get(), positionVon(*z, index).value_or(ohne));
    const auto vergleich = [&](const LesezeichenPtr& a, const LesezeichenPtr& b) {
        // Compares lower-case titles by character code and not by language rules, so "ä" comes
        // after "z". Equal titles go on to page and top.
        if (alphabetisch) {
            const int t = QString::compare(a->titel().toLower(), b->titel().toLower(), Qt::CaseSensitive);
            if (t != 0)
                return t;
        }
        const int pa = position.value(a.get()), pb = position.value(b.get());
        if (pa != pb)
            return pa < pb ? -1 : 1;
        // Higher on the page first; without a top the page's top.
        const double oa = a->oben().value_or(std::numeric_limits<double>::infinity());
        const double ob = b->oben().value_or(std::numeric_limits<double>::infinity());
        if (oa != ob)
            return oa > ob ? -1 : 1;
        return 0;
    };
    // Goes through lesezeichenSetzen, so the levels are smoothed and the counter rises even if the
    // order was right already.
    lesezeichenSetzen(m, velmor::lesezeichen::geschwisterSortieren(
                             liste, [](const LesezeichenPtr& z) { return z->ebene(); }, vergleich));
}

}  // namespace

QFuture<void> lesezeichenSortieren(PdfBearbeitung& m, bool alphabetisch) { return sortieren(m, alphabetisch); }

// ---- A bookmark on every n-th page ---------------------------------------------------------

namespace {

zukunft::Ablauf<int> jedeNteSeite(PdfBearbeitung& m, int abstand, bool ersetzen, QString muster) {
    QList<LesezeichenPtr> neue;
    const QList<SeitenEintragPtr> liste = m.eintraege();
    // Needs `abstand` of at least 1, or the loop would not end; lesezeichenJedeNteSeite checks
    // that. With 10 pages and a step of 4 it takes the positions 0, 4 and 8, titled with 1, 5 and
    // 9.
    for (qint64 i = 0; i < liste.size(); i += abstand) {
        QString titel = muster;
        titel.replace(QStringLiteral("{seite}"), QString::number(i + 1));
        neue.append(Lesezeichen::neu(titel, 0, zielVon(liste[static_cast<int>(i)]->seite)));
    }
    // Stays empty with `ersetzen`, which spares loading the old list and lets the new bookmarks
    // take its place.
    QList<LesezeichenPtr> vorhanden;
    if (!ersetzen) {
        const QPointer<PdfBearbeitung> selbst(&m);
        const QFuture<QList<LesezeichenPtr>> vorhandenF = lesezeichen(m);
        vorhanden = co_await zukunft::warten(vorhandenF);
        if (!selbst)
            geschlossen();
    }
    lesezeichenSetzen(m, vorhanden + neue);
    co_return static_cast<int>(neue.size());
}

}  // namespace

QFuture<int> lesezeichenJedeNteSeite(PdfBearbeitung& m, int abstand, bool ersetzen, const QString& muster) {
    // The wrong value is reported through the future and not thrown here, so callers handle it
    // like a failure of the work itself.
    if (abstand < 1) {
        QPromise<int> p;
        p.start();
        p.setException(std::make_exception_ptr(
            BereichsFehler(QStringLiteral("Ungültiger Wert für {0}: {1} (mindestens 1)"),
                           {QStringLiteral("abstand"), QString::number(abstand)})));
        p.finish();
        return p.future();
    }
    return jedeNteSeite(m, abstand, ersetzen, muster);
}

// ---- Table of contents ---------------------------------------------------------------------

namespace {

zukunft::Ablauf<Inhalt> inhaltBauen(PdfBearbeitung& m) {
    const QPointer<PdfBearbeitung> selbst(&m);
    const QFuture<QList<LesezeichenPtr>> listeF = lesezeichen(m);
    const QList<LesezeichenPtr> liste = co_await zukunft::warten(listeF);
    if (!selbst)
        geschlossen();
    // Taken after the wait and held to the end: `index` uses raw document pointers and is still
    // needed after the waits for the headings.
    const Seitenliste aktuell = m.seitenliste();
    Inhalt ergebnis;
    const auto index = positionen(*aktuell);
    // Keeps the order of the bookmarks and does not sort by page. The last field is the index in
    // the full list, which differs from the index in the result once a bookmark without a page was
    // skipped.
    for (int i = 0; i < liste.size(); ++i)
        if (const std::optional<Fundort> f = fundortVon(*liste[i], index))
            ergebnis.eintraege.append({liste[i]->titel(), liste[i]->ebene(), f->position,
                                       bewegt(liste[i]->oben(), &LesezeichenLage::y, f->lage), i});
    // One bookmark with a page is enough; headings are not mixed in.
    if (!ergebnis.eintraege.isEmpty()) {
        ergebnis.ausLesezeichen = true;
        co_return ergebnis;
    }

    // No bookmark leads to a current page: headings of the sources shown.
    QList<QuellDokumentPtr> quellen;
    // Sources are gathered in the order they first appear, one time each, and only if a page of
    // them is in the list.
    QSet<const QuellDokument*> gesehen;
    for (const SeitenEintragPtr& e : *aktuell)
        if (!gesehen.contains(e->seite->dokument().get())) {
            gesehen.insert(e->seite->dokument().get());
            quellen.append(e->seite->dokument());
        }
    for (const QuellDokumentPtr& quelle : std::as_const(quellen)) {
        QFuture<std::optional<QList<LesezeichenEintrag>>> erkannt =
            gemerktLesen(m, m.lesezeichenZwischenstand().ueberschriften, quelle,
                         [quelle] { return ueberschriftenLeser()(*quelle); });
        const std::optional<QList<LesezeichenEintrag>> ueberschriften = co_await zukunft::warten(erkannt);
        if (!selbst)
            geschlossen();
        // A source whose headings cannot be read adds none, and the others still count.
        if (!ueberschriften)
            continue;
        // A heading is listed at the first position of its page, so a page used twice does not
        // repeat it, and headings of removed pages fall away.
        for (const LesezeichenEintrag& u : *ueberschriften)
            if (const auto seite = index.constFind({quelle.get(), u.seite}); seite != index.constEnd())
                ergebnis.eintraege.append({u.titel, u.ebene, *seite, u.oben, std::nullopt});
    }
    // Headings were gathered source by source, while pages of several sources may alternate in the
    // list. The stable sort keeps the detected order where page and top are equal.
    std::stable_sort(ergebnis.eintraege.begin(), ergebnis.eintraege.end(),
                     [](const InhaltsEintrag& a, const InhaltsEintrag& b) {
                         if (a.seite != b.seite)
                             return a.seite < b.seite;
                         // Higher on the page comes first. A missing top counts as 0 and so goes
                         // below positive ones: 700, 300, none. In the sorting of bookmarks it
                         // counts as the top of the page instead.
                         return a.oben.value_or(0) > b.oben.value_or(0);
                     });
    co_return ergebnis;
}

}  // namespace

QFuture<Inhalt> inhalt(PdfBearbeitung& m) { return inhaltBauen(m); }

}  // namespace velmor::lesezeichen_bearbeitung
