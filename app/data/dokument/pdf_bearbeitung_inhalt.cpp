// Annotation, field and text edits: each builds a new page list in which
// only the touched entries are copies, and hands it to _setzen as one undo
// step. Objects on a page are found by identity.
#include "data/dokument/pdf_bearbeitung.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace velmor {

namespace {

// The position of the very object in the list, or -1.
template <typename Ptr>
qsizetype stelle(const QList<Ptr>& liste, const Ptr& gesucht) {
    for (qsizetype i = 0; i < liste.size(); ++i)
        if (liste[i] == gesucht)
            return i;
    return -1;
}

// Whether every list of the map is empty (also for an empty map).
template <typename T>
bool alleLeer(const QMap<int, QList<T>>& karte) {
    // Callers use this to return early, so that a map such as {2: []} does not reach _setzen as a
    // step that changes nothing.
    return std::all_of(karte.begin(), karte.end(), [](const QList<T>& liste) { return liste.isEmpty(); });
}

// The page list with the items of each key appended to that page through
// `anhaengen(entry, items)`; keys outside the list are ignored, and so are
// empty lists unless `auchLeere`.
template <typename T, typename Anhaengen>
QList<SeitenEintragPtr> angehaengt(QList<SeitenEintragPtr> liste, const QMap<int, QList<T>>& karte,
                                   Anhaengen anhaengen, bool auchLeere = false) {
    // The list came in by value, so replacing entries here leaves the caller's list as it was.
    // Each touched page gets a new entry built from its old one.
    for (auto it = karte.begin(); it != karte.end(); ++it)
        if (it.key() >= 0 && it.key() < liste.size() && (auchLeere || !it.value().isEmpty()))
            liste[it.key()] = anhaengen(*liste[it.key()], it.value());
    return liste;
}

}  // namespace

void PdfBearbeitung::_anmerkungenAendern(int seite, const QList<AnmerkungPtr>& anmerkungen) {
    // Single-page annotation edits end here: one new entry with the given list replaces the old
    // one, and the result becomes one undo step. The caller passes the complete list, not just the
    // additions.
    _setzen(_mitEintrag(seite, _eintrag(seite)->_mit({.anmerkungen = anmerkungen})));
}

void PdfBearbeitung::_felderAendern(int seite, const QList<FormFeldZeiger>& felder) {
    _setzen(_mitEintrag(seite, _eintrag(seite)->_mit({.felder = felder})));
}

// ---- Own annotations -----------------------------------------------------------

void PdfBearbeitung::anmerkungHinzufuegen(int seite, AnmerkungPtr anmerkung) {
    // This is a copy of the entry's list. Appending to it leaves the old entry, which undo may
    // still need, unchanged.
    QList<AnmerkungPtr> liste = _eintrag(seite)->anmerkungen;
    liste.append(std::move(anmerkung));
    _anmerkungenAendern(seite, liste);
}

void PdfBearbeitung::anmerkungenHinzufuegen(const QMap<int, QList<AnmerkungPtr>>& anmerkungen) {
    if (alleLeer(anmerkungen))
        return;
    _setzen(angehaengt(eintraege(), anmerkungen, [](const SeitenEintrag& e, const QList<AnmerkungPtr>& neu) {
        return e._mit({.anmerkungen = e.anmerkungen + neu});
    }));
}

void PdfBearbeitung::anmerkungErsetzen(int seite, const AnmerkungPtr& alt, AnmerkungPtr neu) {
    QList<AnmerkungPtr> liste = _eintrag(seite)->anmerkungen;
    // The old object must still be the one on the page. If an earlier edit has already replaced
    // it, the search fails and nothing happens, so callers have to hold the current pointer.
    const qsizetype i = stelle(liste, alt);
    if (i < 0)
        return;
    liste[i] = std::move(neu);
    _anmerkungenAendern(seite, liste);
}

void PdfBearbeitung::anmerkungenErsetzen(int seite, const QList<QPair<AnmerkungPtr, AnmerkungPtr>>& paare) {
    QList<AnmerkungPtr> liste = _eintrag(seite)->anmerkungen;
    bool geaendert = false;
    // The pairs run in order on the same working list, so a later pair can match the result of an
    // earlier one: (A, B) then (B, C) turns [A] into [C]. Unknown objects and pairs of the same
    // object are skipped.
    for (const auto& [alt, neu] : paare) {
        const qsizetype i = stelle(liste, alt);
        if (i >= 0 && alt != neu) {
            liste[i] = neu;
            geaendert = true;
        }
    }
    // All replacements together form one undo step, and none is made when no pair applied.
    if (geaendert)
        _anmerkungenAendern(seite, liste);
}

void PdfBearbeitung::anmerkungEntfernen(int seite, const AnmerkungPtr& anmerkung) {
    QList<AnmerkungPtr> liste = _eintrag(seite)->anmerkungen;
    const qsizetype i = stelle(liste, anmerkung);
    if (i < 0)
        return;
    liste.removeAt(i);
    _anmerkungenAendern(seite, liste);
}

void PdfBearbeitung::anmerkungenEntfernen(int seite, const QList<AnmerkungPtr>& anmerkungen) {
    const QList<AnmerkungPtr>& vorher = _eintrag(seite)->anmerkungen;
    QList<AnmerkungPtr> liste;
    // Filtering keeps the order of the remaining annotations and ignores requested ones that are
    // not on this page. The size comparison below then tells whether anything was really removed.
    for (const AnmerkungPtr& a : vorher)
        if (stelle(anmerkungen, a) < 0)
            liste.append(a);
    if (liste.size() < vorher.size())
        _anmerkungenAendern(seite, liste);
}

int PdfBearbeitung::anmerkungWiederholen(int seite, const AnmerkungPtr& vorlage, const QList<int>& ziele) {
    // Targets are reduced to distinct existing pages other than the source. With 6 pages, seite 2
    // and ziele {2, 5, 5, -1, 7}, only page 5 remains and the result is 1. Without the duplicate
    // check page 5 would get two copies.
    QList<int> seiten;
    for (const int ziel : ziele)
        if (ziel != seite && ziel >= 0 && ziel < seitenzahl() && !seiten.contains(ziel))
            seiten.append(ziel);
    if (seiten.isEmpty())
        return 0;
    QList<SeitenEintragPtr> liste = eintraege();
    for (const int ziel : std::as_const(seiten)) {
        const SeitenEintragPtr& alt = liste[ziel];
        QList<AnmerkungPtr> anmerkungen = alt->anmerkungen;
        // Each page needs an object of its own, because edits find annotations by identity. The
        // copy starts with an empty reply list, so replies stay with the original.
        anmerkungen.append(vorlage->kopie({.antworten = QList<Antwort>{}}));
        liste[ziel] = alt->_mit({.anmerkungen = anmerkungen});
    }
    _setzen(liste);
    return static_cast<int>(seiten.size());
}

// ---- Foreign annotations --------------------------------------------------------

void PdfBearbeitung::fremdeErsetzen(int seite, const FremdeAnmerkungPtr& alt, FremdeAnmerkungPtr neu) {
    const SeitenEintragPtr& eintrag = _eintrag(seite);
    QList<FremdeAnmerkungPtr> liste = eintrag->fremde;
    const qsizetype i = stelle(liste, alt);
    if (i < 0)
        return;
    liste[i] = std::move(neu);
    // The position in the list is kept, and the changed list goes in through mitFremden instead of
    // the _mit used for own annotations.
    _setzen(_mitEintrag(seite, eintrag->mitFremden(liste)));
}

int PdfBearbeitung::kommentareLoeschen(bool fremde, const std::optional<QSet<int>>& seiten) {
    QList<SeitenEintragPtr> liste = eintraege();
    int entfernt = 0;
    for (int i = 0; i < liste.size(); ++i) {
        // No set means every page, while an empty set means none.
        if (seiten && !seiten->contains(i))
            continue;
        const SeitenEintragPtr& e = liste[i];
        // Redaction marks are not comments and stay. The difference in size is therefore the
        // number of own comments removed from this page.
        QList<AnmerkungPtr> bleiben;
        for (const AnmerkungPtr& a : e->anmerkungen)
            if (a->art == AnmerkungsArt::schwaerzung)
                bleiben.append(a);
        int hier = static_cast<int>(e->anmerkungen.size() - bleiben.size());
        QList<FremdeAnmerkungPtr> andere = e->fremde;
        // Foreign annotations are not taken out of the list but replaced by a copy flagged as
        // removed; those already flagged are not counted again. With three own annotations, one of
        // them a redaction mark, and two foreign ones, one already flagged, the page counts 2 + 1
        // = 3.
        if (fremde)
            for (FremdeAnmerkungPtr& f : andere)
                if (!f->entfernt) {
                    f = f->kopie({.entfernt = true});
                    ++hier;
                }
        // Pages without a removal keep their very entry.
        if (hier == 0)
            continue;
        entfernt += hier;
        liste[i] = e->_mit({.anmerkungen = bleiben})->mitFremden(andere);
    }
    // All pages go into one undo step, and a call that found nothing makes none.
    if (entfernt > 0)
        _setzen(liste);
    return entfernt;
}

// ---- Form fields ----------------------------------------------------------------------

void PdfBearbeitung::feldHinzufuegen(int seite, FormFeldZeiger feld) {
    QList<FormFeldZeiger> liste = _eintrag(seite)->felder;
    liste.append(std::move(feld));
    _felderAendern(seite, liste);
}

void PdfBearbeitung::felderHinzufuegen(const QMap<int, QList<FormFeldZeiger>>& felder) {
    if (felder.isEmpty())
        return;
    // Any key rebuilds its page, even with an empty list.
    _setzen(angehaengt(
        eintraege(), felder,
        [](const SeitenEintrag& e, const QList<FormFeldZeiger>& neu) { return e._mit({.felder = e.felder + neu}); },
        true));
}

void PdfBearbeitung::feldErsetzen(int seite, const FormFeldZeiger& alt, FormFeldZeiger neu) {
    QList<FormFeldZeiger> liste = _eintrag(seite)->felder;
    // As with annotations, the field is found by identity and not by name, since several fields
    // may share a name.
    const qsizetype i = stelle(liste, alt);
    if (i < 0)
        return;
    liste[i] = std::move(neu);
    _felderAendern(seite, liste);
}

void PdfBearbeitung::feldEntfernen(int seite, const FormFeldZeiger& feld) {
    QList<FormFeldZeiger> liste = _eintrag(seite)->felder;
    const qsizetype i = stelle(liste, feld);
    // Fields read from the file stay: only fields made here may go.
    if (i < 0 || !feld->neuAngelegt)
        return;
    liste.removeAt(i);
    _felderAendern(seite, liste);
}

QList<SeitenFeld> PdfBearbeitung::alleFelder() const {
    // The result runs by page and then by the order within the page, each field paired with its
    // page index. Fields sharing a name appear once per occurrence. The calculation order relies
    // on this sequence for fields it does not list.
    QList<SeitenFeld> felder;
    for (int i = 0; i < seitenzahl(); ++i)
        for (const FormFeldZeiger& feld : eintraege()[i]->felder)
            felder.append({i, feld});
    return felder;
}

bool PdfBearbeitung::hatFormular() const {
    return std::any_of(eintraege().begin(), eintraege().end(),
                       [](const SeitenEintragPtr& e) { return !e->felder.isEmpty(); });
}

// ---- Page text ----------------------------------------------------------------------------

void PdfBearbeitung::textAendern(int seite, TextAenderungPtr aenderung) {
    const SeitenEintragPtr& eintrag = _eintrag(seite);
    // Changes accumulate in the order they were made; an earlier one is not replaced by a later
    // one.
    QList<TextAenderungPtr> texte = eintrag->texte;
    texte.append(std::move(aenderung));
    _setzen(_mitEintrag(seite, eintrag->_mit({.texte = texte})));
}

void PdfBearbeitung::textAenderungenSetzen(const QMap<int, QList<TextAenderungPtr>>& aenderungen) {
    if (alleLeer(aenderungen))
        return;
    _setzen(angehaengt(eintraege(), aenderungen, [](const SeitenEintrag& e, const QList<TextAenderungPtr>& neu) {
        return e._mit({.texte = e.texte + neu});
    }));
}

void PdfBearbeitung::seitenTextHinzufuegen(int seite, SeitenTextPtr text) {
    seitenTexteHinzufuegen(seite, {std::move(text)});
}

void PdfBearbeitung::seitenTexteHinzufuegen(int seite, const QList<SeitenTextPtr>& texte) {
    // The page is looked up before the empty check, so _eintrag sees the index even when there is
    // nothing to add.
    const SeitenEintragPtr& eintrag = _eintrag(seite);
    if (texte.isEmpty())
        return;
    _setzen(_mitEintrag(seite, eintrag->_mit({.seitenTexte = eintrag->seitenTexte + texte})));
}

// ---- Measuring scales ---------------------------------------------------------------------

namespace {

// Rectangle areas kept in order, the page-wide ones replaced by one new
// page-wide area at the end.
QList<Messbereich> seitenweit(const QList<Messbereich>& bereiche, double massstab) {
    // For example, [box A, page-wide 50] with a scale of 100 becomes [box A, page-wide 100]. A
    // page without a page-wide area gains one, so the result is never empty.
    QList<Messbereich> neu;
    for (const Messbereich& b : bereiche)
        if (b.box)
            neu.append(b);
    neu.append(Messbereich{massstab, std::nullopt, QString()});
    return neu;
}

}  // namespace

void PdfBearbeitung::massstabSetzen(int seite, double massstab, bool alle, std::optional<PdfPunkt> bei) {
    const SeitenEintragPtr& eintrag = _eintrag(seite);
    QList<Messbereich> bereiche = eintrag->messbereiche;
    // Without a point, or when the point hits no rectangle, the scale applies page-wide. When it
    // hits a rectangle, only that area's scale changes; its box, name and place in the list stay.
    std::optional<Messbereich> gefunden;
    if (bei)
        gefunden = messbereich::messbereichBei(bereiche, *bei);
    if (gefunden && gefunden->box) {
        // messbereichBei picks the first of equal areas, so the first equal
        // element is the very area it chose.
        const qsizetype i = bereiche.indexOf(*gefunden);
        bereiche[i] = Messbereich{massstab, gefunden->box, gefunden->name};
    } else {
        bereiche = seitenweit(bereiche, massstab);
    }
    QList<SeitenEintragPtr> liste = eintraege();
    liste[seite] = eintrag->_mit({.messbereiche = bereiche});
    // The other pages get the scale page-wide even if a rectangle was hit on this one, and their
    // own rectangles keep their scales. This page is skipped because its entry is already set
    // above.
    if (alle)
        for (int i = 0; i < liste.size(); ++i)
            if (i != seite)
                liste[i] = liste[i]->_mit({.messbereiche = seitenweit(liste[i]->messbereiche, massstab)});
    // The chosen page and all others change in one undo step.
    _setzen(liste);
}

// ---- Recognised text ----------------------------------------------------------------------

void PdfBearbeitung::ocrSetzen(const QuellSeitePtr& seite, const QList<OcrZeile>& zeilen) {
    // The match is by source page, so every entry showing that page gets the text. The lists are
    // shared as const, hence a new list is built instead of changing the old one.
    const auto abbilden = [&](const Seitenliste& liste) {
        QList<SeitenEintragPtr> neu = *liste;
        for (SeitenEintragPtr& eintrag : neu)
            if (eintrag->seite == seite)
                eintrag = eintrag->_mit({.ocr = zeilen});
        return std::make_shared<const QList<SeitenEintragPtr>>(std::move(neu));
    };
    // Recognised text is not an undo step: it bypasses _setzen and is written into the present
    // list and every undo and redo state. If those were left out, an undo would bring back entries
    // without the text.
    _eintraege = abbilden(_eintraege);
    for (Seitenliste& liste : _rueckgaengig)
        liste = abbilden(liste);
    for (Seitenliste& liste : _wiederholen)
        liste = abbilden(liste);
    ++_ocrStand;
    emit geaendert();
}

}  // namespace velmor
