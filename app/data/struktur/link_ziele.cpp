// Link targets of the sources, carried into an assembled output.
#include "data/struktur/link_ziele.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/struktur/ebenen.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace velmor::link_ziele {

namespace {

using tag_struktur::_parse;
using Rechteck = std::array<double, 4>;

// Whether any key begins with "/Velmor": the system's own links.
bool vonVelmor(const PdfDict& d) {
    // One such key is enough. Links marked this way are neither read from a source nor rewritten
    // in the output.
    return std::any_of(d.begin(), d.end(), [](const PdfDict::Eintrag& e) { return e.first.startsWith("/Velmor"); });
}

// A link as its source page has it: the rectangle already in output coordinates, the target as an
// explicit array that still names the source's page object.
struct QuellLink {
    Rechteck rechteck;
    PdfListe ziel;
    // The source names its target (a name or a string).
    bool benannt = false;
};

// The counterpart in the output; nummer is the object under which a changed dictionary is written
// back.
struct ZielLink {
    PdfDict dict;
    qint64 nummer;
    Rechteck rechteck;
};

// What one source offers the run: its page objects and its names, each made
// once.
struct Quelle {
    // Borrowed from the caller's map of sources, which must outlive the run.
    const GeleseneQuelle* gelesen = nullptr;
    QList<qint64> seiten;
    // From a source page's object number to that of the output page made from it. It must be
    // filled for all output pages before any link is translated.
    QHash<qint64, qint64> seitenMap;
    // Built at the first named destination only, so a source with purely explicit links never has
    // its name tree walked.
    std::optional<_Namen> namen;
    const _Namen& namenHolen() {
        if (!namen)
            namen.emplace(*gelesen->objekte);
        return *namen;
    }
};

// A reference read and parsed from the output (through chains of
// references); other values as they are. A missing or damaged object is
// null.
PdfWert aufloesen(const PdfRoh& roh, PdfWert wert) {
    // The bound ends a chain of references that runs in a circle; such a value comes back as null.
    for (int i = 0; i < 32; ++i) {
        const std::optional<PdfVerweis> v = wert.verweis();
        if (!v)
            return wert;
        wert = tag_struktur::_lesbar(roh, v->nummer);
    }
    return PdfWert();
}

// The annotation dictionaries of a source page.
QList<std::shared_ptr<const PdfDict>> annots(const PdfDict& seite, const PdfObjekte& objekte) {
    QList<std::shared_ptr<const PdfDict>> liste;
    const PdfWert* a = seite.wert("/Annots");
    const std::shared_ptr<const PdfListe> elemente = a ? objekte.array(*a) : nullptr;
    if (!elemente)
        return liste;
    for (const PdfWert& e : *elemente)
        if (std::shared_ptr<const PdfDict> d = objekte.dict(e))
            liste.append(std::move(d));
    return liste;
}

// The link annotations of an output page, as this run has written them so
// far. Annotations written inline in /Annots are not considered.
QList<ZielLink> zielLinks(const PdfRoh& roh, qint64 seite, const QMap<qint64, QByteArray>& neu) {
    // The caller passes its pending rewrites in neu, since roh still shows the objects as they
    // were before the run.
    QList<ZielLink> links;
    const std::shared_ptr<const PdfDict> d = tag_struktur::_lesbar(roh, seite).dict();
    const PdfWert* a = d ? d->wert("/Annots") : nullptr;
    if (!a)
        return links;
    const std::shared_ptr<const PdfListe> elemente = aufloesen(roh, *a).liste();
    if (!elemente)
        return links;
    for (const PdfWert& e : *elemente) {
        const std::optional<PdfVerweis> v = e.verweis();
        if (!v)
            continue;
        // An annotation shared by two pages may have been rewritten for the first one already; the
        // pending text is then the current one.
        const std::shared_ptr<const PdfDict> link =
            (neu.contains(v->nummer) ? _parse(neu.value(v->nummer)) : tag_struktur::_lesbar(roh, v->nummer)).dict();
        if (!link)
            continue;
        const PdfWert* art = link->wert("/Subtype");
        const PdfWert* rect = link->wert("/Rect");
        const std::optional<Rechteck> r = rect ? tag_struktur::_rechteck(*rect, nullptr) : std::nullopt;
        if (art && art->istName("/Link") && r)
            links.append({*link, v->nummer, *r});
    }
    return links;
}

// The link's destination in the output, read through: its /Dest, else the
// /D of its go-to action; none without either, and none with `sprung`
// false for an action other than a go-to.
std::optional<PdfWert> ausgabeZiel(const PdfRoh& roh, const PdfDict& link, bool& sprung) {
    // Stays true when there is neither /Dest nor a readable action, so gueltig counts such a link
    // as one that needs a destination.
    sprung = true;
    // A /Dest takes precedence over an action, in the same order as quellLinks reads the source.
    if (const PdfWert* ziel = link.wert("/Dest"))
        return aufloesen(roh, *ziel);
    const PdfWert* a = link.wert("/A");
    const std::shared_ptr<const PdfDict> aktion = a ? aufloesen(roh, *a).dict() : nullptr;
    if (!aktion)
        return std::nullopt;
    const PdfWert* s = aktion->wert("/S");
    sprung = s && s->istName("/GoTo");
    const PdfWert* dd = sprung ? aktion->wert("/D") : nullptr;
    if (!dd)
        return std::nullopt;
    return aufloesen(roh, *dd);
}

// Whether the link's destination in the output is a name (or a string).
bool benanntesZiel(const PdfRoh& roh, const PdfDict& link) {
    bool sprung = true;
    const std::optional<PdfWert> wert = ausgabeZiel(roh, link, sprung);
    return wert && (wert->name() || wert->zeichenkette());
}

// Whether the link needs no new destination: it leads to an output page
// already, or it has an action other than a jump within the document.
bool gueltig(const PdfRoh& roh, const PdfDict& link, const QSet<qint64>& seiten) {
    bool sprung = true;
    std::optional<PdfWert> wert = ausgabeZiel(roh, link, sprung);
    // An action such as a web address is left alone and must not be overwritten with a page
    // target.
    if (!sprung)
        return true;
    if (!wert)
        return false;
    // A destination may be wrapped in a dictionary, with the array under /D.
    if (const auto d = wert->dict()) {
        const PdfWert* dd = d->wert("/D");
        wert = dd ? aufloesen(roh, *dd) : PdfWert();
    }
    // A name or string is no array, so a named destination counts as not valid here;
    // linkZieleUebernehmen decides later whether the name may stay.
    const std::shared_ptr<const PdfListe> l = wert->liste();
    if (!l || l->isEmpty())
        return false;
    // A target page given as a plain number, or as a reference to an object that is no output
    // page, does not count.
    const std::optional<PdfVerweis> seite = l->front().verweis();
    return seite && seiten.contains(seite->nummer);
}

// The source links of one page, in /Annots order.
QList<QuellLink> quellLinks(Quelle& q, qint64 seite, const std::optional<SeitenSkalierung>& groesse) {
    // Links without a usable rectangle or without a destination that leads to an explicit array
    // are left out. The order of the rest matters, because links with equal rectangles are paired
    // in turn.
    QList<QuellLink> links;
    const PdfObjekte& objekte = *q.gelesen->objekte;
    const std::shared_ptr<const PdfDict> d = objekte.dict(PdfVerweis{seite});
    if (!d)
        return links;
    std::optional<std::pair<double, double>> ecke;
    for (const std::shared_ptr<const PdfDict>& a : annots(*d, objekte)) {
        const PdfWert* art = a->wert("/Subtype");
        if (!art || !art->istName("/Link") || vonVelmor(*a))
            continue;
        const PdfWert* rect = a->wert("/Rect");
        std::optional<Rechteck> r = rect ? tag_struktur::_rechteck(*rect, &objekte) : std::nullopt;
        if (!r)
            continue;
        std::optional<PdfWert> ziel;
        if (const PdfWert* dest = a->wert("/Dest")) {
            ziel = *dest;
        } else if (const PdfWert* aktion = a->wert("/A")) {
            const std::shared_ptr<const PdfDict> ad = objekte.dict(*aktion);
            const PdfWert* s = ad ? ad->wert("/S") : nullptr;
            // Only jumps within the document have a page to carry over; other actions leave ziel
            // empty.
            if (s && s->istName("/GoTo"))
                if (const PdfWert* dd = ad->wert("/D"))
                    ziel = *dd;
        }
        if (!ziel)
            continue;
        std::optional<PdfListe> explizit = _explizit(objekte, *ziel, [&q]() -> const _Namen& { return q.namenHolen(); });
        if (!explizit)
            continue;
        const std::optional<PdfWert> roh = objekte.aufloesen(*ziel);
        // The explicit array no longer shows how the target was written, so the original value is
        // looked at again.
        const bool benannt = roh && (roh->name() || roh->zeichenkette());
        // The size pass moved and scaled the page's annotations: the source
        // rectangle is compared where the output has it.
        if (groesse) {
            // The corner of the page box is the same for the whole page and is fetched once, at
            // the first link that needs it.
            if (!ecke)
                ecke = tag_struktur::_boxEcke(objekte, seite);
            r = tag_struktur::_abgebildet(*r, *groesse, *ecke);
        }
        links.append({*r, std::move(*explizit), benannt});
    }
    return links;
}

}  // namespace

// Gathers both places where a catalog can define destinations: the /Dests dictionary with names as
// keys, and the /Names tree with strings as keys. A source without a catalog gives empty tables,
// and every lookup then finds nothing.
_Namen::_Namen(const PdfObjekte& objekte) {
    const std::optional<PdfVerweis> w = objekte.wurzel();
    const std::shared_ptr<const PdfDict> katalog = w ? objekte.dict(*w) : nullptr;
    if (!katalog)
        return;
    if (const PdfWert* dests = katalog->wert("/Dests"))
        if (const std::shared_ptr<const PdfDict> d = objekte.dict(*dests))
            for (const auto& [k, v] : *d)
                _dests.insert(k, v);
    const PdfWert* namen = katalog->wert("/Names");
    const std::shared_ptr<const PdfDict> nd = namen ? objekte.dict(*namen) : nullptr;
    const PdfWert* baum = nd ? nd->wert("/Dests") : nullptr;
    if (!baum)
        return;
    // The first entry of a key counts.
    tag_struktur::_baumPaare(objekte, *baum, "/Names", [&](const PdfWert& k, const PdfWert& v) {
        const std::optional<PdfWert> schluessel = objekte.aufloesen(k);
        if (schluessel && schluessel->zeichenkette() && !_baum.contains(schluessel->zeichenkette()->bytes))
            _baum.insert(schluessel->zeichenkette()->bytes, v);
    });
}

// Looks in the dictionary first, then in the tree. Dictionary keys keep their slash and tree keys
// have none, so "/Kap1" is sought in the tree as "Kap1".
std::optional<PdfWert> _Namen::name(const PdfNameWert& name) const {
    if (const auto it = _dests.constFind(name.name); it != _dests.constEnd())
        return *it;
    if (const auto it = _baum.constFind(name.name.mid(1)); it != _baum.constEnd())
        return *it;
    return std::nullopt;
}

// The mirror image of name: the tree comes first, then the dictionary with a slash put in front.
std::optional<PdfWert> _Namen::zeichenkette(const PdfZeichenkette& zeichenkette) const {
    if (const auto it = _baum.constFind(zeichenkette.bytes); it != _baum.constEnd())
        return *it;
    if (const auto it = _dests.constFind("/" + zeichenkette.bytes); it != _dests.constEnd())
        return *it;
    return std::nullopt;
}

// Follows a destination in fixed steps from string to name to dictionary to array. Each step takes
// up the result of the one before, so a string may lead to a name and that to a dictionary with
// /D. Anything that does not end in an array headed by a page reference gives none.
std::optional<PdfListe> _explizit(const PdfObjekte& objekte, const PdfWert& ziel,
                                  const std::function<const _Namen&()>& namen) {
    std::optional<PdfWert> wert = objekte.aufloesen(ziel);
    if (wert && wert->zeichenkette()) {
        const std::optional<PdfWert> n = namen().zeichenkette(*wert->zeichenkette());
        wert = n ? objekte.aufloesen(*n) : std::nullopt;
    }
    if (wert && wert->name()) {
        const std::optional<PdfWert> n = namen().name(*wert->name());
        wert = n ? objekte.aufloesen(*n) : std::nullopt;
    }
    if (wert && wert->dict()) {
        const PdfWert* d = wert->dict()->wert("/D");
        wert = d ? objekte.aufloesen(*d) : std::nullopt;
    }
    const std::shared_ptr<const PdfListe> l = wert ? wert->liste() : nullptr;
    if (!l || l->isEmpty() || !l->front().verweis())
        return std::nullopt;
    // The page reference stays unresolved because its number is the key into seitenMap. The other
    // elements are resolved, since source object numbers mean nothing in the output: with object 7
    // holding 700, [5 0 R /XYZ 0 7 0 R 0] becomes [5 0 R /XYZ 0 700 0].
    PdfListe explizit{l->front()};
    for (qsizetype i = 1; i < l->size(); ++i)
        explizit.append(objekte.aufloesen((*l)[i]).value_or(PdfWert()));
    return explizit;
}

// Works in two passes: the first maps source pages to output pages, the second pairs the links of
// each page by rectangle and gives those without a valid target a new one. Input comes back
// unchanged when there is nothing to carry over.
QByteArray linkZieleUebernehmen(const QByteArray& pdf, const QList<std::optional<SeitenHerkunft>>& herkunft,
                                const QMap<int, GeleseneQuelle>& quellen, std::optional<int> namenQuelle) {
    if (quellen.isEmpty() || std::none_of(herkunft.begin(), herkunft.end(), [](const auto& h) { return h.has_value(); }))
        return pdf;
    const PdfRoh roh(pdf);
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    // Origins belong to pages by index alone; with differing counts links would be matched to the
    // wrong pages.
    if (seiten.size() != herkunft.size())
        return pdf;
    const QSet<qint64> ausgabeSeiten(seiten.begin(), seiten.end());

    QMap<int, Quelle> lauf;
    // The source page behind output page i, when its origin passes the tests.
    const auto quelleVon = [&](qsizetype i) -> std::pair<Quelle*, qint64> {
        const std::optional<SeitenHerkunft>& h = herkunft[i];
        if (!h || !quellen.contains(h->quelle))
            return {nullptr, 0};
        auto it = lauf.find(h->quelle);
        if (it == lauf.end()) {
            Quelle q;
            q.gelesen = &quellen.find(h->quelle).value();
            // The page list is fetched once per source and kept in lauf, however many output pages
            // come from it.
            q.seiten = q.gelesen->objekte->seitenNummern();
            it = lauf.insert(h->quelle, std::move(q));
        }
        // The page number of an origin is 1-based; one outside the source gives no source page,
        // and the output page is passed over.
        if (h->seite < 1 || h->seite > it->seiten.size())
            return {nullptr, 0};
        return {&*it, it->seiten[h->seite - 1]};
    };
    // Has to finish before any link is translated, because a link on the first page may lead to
    // the last. When a source page occurs several times in the output, the first copy becomes the
    // target for all links to it.
    for (qsizetype i = 0; i < seiten.size(); ++i) {
        const auto [q, seite] = quelleVon(i);
        if (q && !q->seitenMap.contains(seite))
            q->seitenMap.insert(seite, seiten[i]);
    }

    QMap<qint64, QByteArray> neu;
    for (qsizetype i = 0; i < seiten.size(); ++i) {
        const auto [q, seite] = quelleVon(i);
        if (!q)
            continue;
        const QList<QuellLink> links = quellLinks(*q, seite, herkunft[i]->groesse);
        if (links.isEmpty())
            continue;
        const QList<ZielLink> ziele = zielLinks(roh, seiten[i], neu);
        // One flag per output link, so that two links with the same rectangle are paired one to
        // one in their order.
        QList<bool> beansprucht(ziele.size(), false);
        for (const QuellLink& link : links) {
            qsizetype k = 0;
            while (k < ziele.size() && (beansprucht[k] || !tag_struktur::_gleich(ziele[k].rechteck, link.rechteck)))
                ++k;
            if (k == ziele.size())
                continue;
            // Claimed even if the link is then left as it is; otherwise the next source link with
            // the same rectangle would be paired with it.
            beansprucht[k] = true;
            const ZielLink& ziel = ziele[k];
            if (vonVelmor(ziel.dict) || gueltig(roh, ziel.dict, ausgabeSeiten))
                continue;
            // The target page was not taken into the output, so there is nothing to point to and
            // the link keeps its present state.
            const auto zielSeite = q->seitenMap.constFind(link.ziel.front().verweis()->nummer);
            if (zielSeite == q->seitenMap.constEnd())
                continue;
            // A name the output will hold, leading to the page written for
            // its target, stays the name it was.
            if (link.benannt && namenQuelle && herkunft[i]->quelle == *namenQuelle && benanntesZiel(roh, ziel.dict))
                continue;
            // Only the page is exchanged, the view stays: if page object 12 became 40, [12 0 R
            // /XYZ 0 700 0] turns into [40 0 R /XYZ 0 700 0].
            PdfListe dest = link.ziel;
            dest[0] = PdfVerweis{*zielSeite};
            const PdfWert* a = ziel.dict.wert("/A");
            const std::shared_ptr<const PdfDict> aktion = a ? aufloesen(roh, *a).dict() : nullptr;
            PdfDict ergebnis;
            // An existing go-to action keeps its other entries and gets only a new /D. It is
            // written directly into the link, so an action object shared with other links is not
            // changed for them.
            if (aktion && aktion->wert("/S") && aktion->wert("/S")->istName("/GoTo")) {
                PdfDict sprung = *aktion;
                sprung.setzen("/D", PdfWert(std::move(dest)));
                ergebnis = ziel.dict;
                ergebnis.setzen("/A", PdfWert(std::move(sprung)));
            } else {
                // Without a go-to action the target goes into /Dest. /A is left out because PDF
                // does not allow both in one link.
                for (const auto& [schluessel, wert] : ziel.dict)
                    if (schluessel != "/A")
                        ergebnis.setzen(schluessel, wert);
                ergebnis.setzen("/Dest", PdfWert(std::move(dest)));
            }
            // Stored under the annotation's own object number, so references to it from /Annots
            // stay valid.
            neu.insert(ziel.nummer, pdf_objekte::pdfWertText(PdfWert(std::move(ergebnis))));
        }
    }
    if (neu.isEmpty())
        return pdf;
    return roh.nachtragen(neu);
}

// Runs the steps that need the sources one after the other in the background: tags, link targets,
// layer arrangement. If no page has an origin, or the sources cannot be read, the PDF comes back
// unchanged and strukturFehlt keeps the value the caller gave it.
QFuture<QByteArray> ausQuellenUebernehmenAsync(const QByteArray& pdf, const QList<std::optional<SeitenHerkunft>>& herkunft,
                                               const QMap<int, QByteArray>& quellen, std::optional<int> namenQuelle,
                                               std::shared_ptr<bool> strukturFehlt) {
    if (std::none_of(herkunft.begin(), herkunft.end(), [](const auto& h) { return h.has_value(); }))
        return QtFuture::makeReadyFuture(pdf);
    // The captures are copies because the work may run after this function has returned.
    return tag_struktur::imHintergrund(pdf, quellen, [pdf, herkunft, quellen, namenQuelle, strukturFehlt]() -> QByteArray {
        QMap<int, GeleseneQuelle> gelesen;
        try {
            gelesen = tag_struktur::quellenLesen(herkunft, quellen);
        } catch (const std::exception& e) {
            qDebug().noquote() << "Velmor Quellen: nicht gelesen (" + QString::fromUtf8(e.what()) + ")";
            return pdf;
        }
        // The result so far. Each step assigns to it only on success, so one that throws leaves
        // the outcome of the steps before it in place.
        QByteArray stand = pdf;
        // A page whose content was cut stays the target of links, but its
        // structure (alternate and replacement texts) would bring back what
        // was cut.
        QList<std::optional<SeitenHerkunft>> mitStruktur = herkunft;
        // Entries are emptied, not removed, because the position in the list is what ties an
        // origin to its output page.
        for (std::optional<SeitenHerkunft>& h : mitStruktur)
            if (h && h->nurZiel)
                h.reset();
        bool fehlt = tag_struktur::baumUnlesbar(mitStruktur, gelesen);
        try {
            stand = tag_struktur::tagStrukturAusGelesenen(pdf, mitStruktur, gelesen);
        } catch (const std::exception& e) {
            qDebug().noquote() << "Velmor Tags: nicht übernommen (" + QString::fromUtf8(e.what()) + ")";
            fehlt = true;
        }
        // Set as well when reading the structure threw, so the caller learns of either case.
        if (strukturFehlt)
            *strukturFehlt = fehlt;
        try {
            // Takes the full list of origins, not mitStruktur, and works on the bytes the tag step
            // has produced.
            stand = linkZieleUebernehmen(stand, herkunft, gelesen, namenQuelle);
        } catch (const std::exception& e) {
            qDebug().noquote() << "Velmor Links: Ziele nicht übernommen (" + QString::fromUtf8(e.what()) + ")";
        }
        // The engine takes the sources' layer groups along with the pages
        // but not how the sources arrange them.
        try {
            stand = ebenen::aufbauUebernehmen(stand, gelesen);
        } catch (const std::exception& e) {
            qDebug().noquote() << "Velmor Ebenen: Aufbau nicht übernommen (" + QString::fromUtf8(e.what()) + ")";
        }
        return stand;
    });
}

}  // namespace velmor::link_ziele
