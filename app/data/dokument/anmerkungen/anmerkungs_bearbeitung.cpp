// Annotation and text edits: each builds a new page list in which only the
// touched entries are copies, and hands it to seitenSetzen as one undo step.
// Objects on a page are found by identity. Attachments are document-level
// data and raise their counter instead.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"

#include "data/anmerkungen/massstab_grenze.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace velmor::anmerkungs_bearbeitung {

namespace {

// Whether every list of the map is empty (also for an empty map).
template <typename T>
bool alleLeer(const QMap<int, QList<T>>& karte) {
    // An empty range satisfies all_of, so a map such as {3: []} counts as nothing to add just like
    // {}; both bulk functions then return before a step is made.
    return std::all_of(karte.begin(), karte.end(), [](const QList<T>& liste) { return liste.isEmpty(); });
}


}  // namespace

// The shared last step of the edits of one page's own annotations. It does not compare the new
// list with the old one, so callers check first whether anything changed and skip the call if not.
void anmerkungenAendern(PdfBearbeitung& m, int seite, const QList<AnmerkungPtr>& anmerkungen) {
    m.seitenSetzen(mitEintrag(m.eintraege(), seite, m.eintrag(seite)->mit({.anmerkungen = anmerkungen})));
}

// ---- Own annotations -----------------------------------------------------------

void anmerkungHinzufuegen(PdfBearbeitung& m, int seite, AnmerkungPtr anmerkung) {
    // The list is a copy: the entry it comes from stays as it was, which the earlier page list
    // relies on after an undo.
    QList<AnmerkungPtr> liste = m.eintrag(seite)->anmerkungen;
    liste.append(std::move(anmerkung));
    anmerkungenAendern(m, seite, liste);
}

void anmerkungenHinzufuegen(PdfBearbeitung& m, const QMap<int, QList<AnmerkungPtr>>& anmerkungen) {
    if (alleLeer(anmerkungen))
        return;
    // All pages of the map go into one new page list, so a single undo takes back the whole batch.
    m.seitenSetzen(seiten_eintrag::angehaengt(m.eintraege(), anmerkungen,
                                              [](const SeitenEintrag& e, const QList<AnmerkungPtr>& neu) {
        // New annotations go behind the existing ones, which keep their order and positions.
        return e.mit({.anmerkungen = e.anmerkungen + neu});
    }));
}

void anmerkungErsetzen(PdfBearbeitung& m, int seite, const AnmerkungPtr& alt, AnmerkungPtr neu) {
    QList<AnmerkungPtr> liste = m.eintrag(seite)->anmerkungen;
    // The search compares identity, not content. If `alt` is no longer on the page, for example
    // because another edit has already replaced it, nothing happens and no step is made.
    const qsizetype i = seiten_eintrag::stelle(liste, alt);
    if (i < 0)
        return;
    liste[i] = std::move(neu);
    anmerkungenAendern(m, seite, liste);
}

void anmerkungenErsetzen(PdfBearbeitung& m, int seite, const QList<QPair<AnmerkungPtr, AnmerkungPtr>>& paare) {
    QList<AnmerkungPtr> liste = m.eintrag(seite)->anmerkungen;
    bool geaendert = false;
    // The pairs work on the same list one after the other, so a later pair may name the result of
    // an earlier one: (A, B) then (B, C) turns [A] into [C].
    for (const auto& [alt, neu] : paare) {
        const qsizetype i = seiten_eintrag::stelle(liste, alt);
        // A pair naming the same object twice is no change; a call with only such pairs, or with
        // unknown old objects, makes no step.
        if (i >= 0 && alt != neu) {
            liste[i] = neu;
            geaendert = true;
        }
    }
    if (geaendert)
        anmerkungenAendern(m, seite, liste);
}

void anmerkungEntfernen(PdfBearbeitung& m, int seite, const AnmerkungPtr& anmerkung) {
    QList<AnmerkungPtr> liste = m.eintrag(seite)->anmerkungen;
    const qsizetype i = seiten_eintrag::stelle(liste, anmerkung);
    if (i < 0)
        return;
    liste.removeAt(i);
    anmerkungenAendern(m, seite, liste);
}

void anmerkungenEntfernen(PdfBearbeitung& m, int seite, const QList<AnmerkungPtr>& anmerkungen) {
    const QList<AnmerkungPtr>& vorher = m.eintrag(seite)->anmerkungen;
    QList<AnmerkungPtr> liste;
    for (const AnmerkungPtr& a : vorher)
        if (seiten_eintrag::stelle(anmerkungen, a) < 0)
            liste.append(a);
    // The loop can only leave entries out, so a shorter list is the whole test for a change.
    if (liste.size() < vorher.size())
        anmerkungenAendern(m, seite, liste);
}

// Example: from page 2 of a six-page document with targets {2, 5, 5, -1, 3}, the source page, the
// duplicate and the invalid index drop out; pages 5 and 3 get a copy and the result is 2.
int anmerkungWiederholen(PdfBearbeitung& m, int seite, const AnmerkungPtr& vorlage, const QList<int>& ziele) {
    // A set beside the ordered list keeps a long target list linear.
    QList<int> seiten;
    QSet<int> gesehen;
    for (const int ziel : ziele)
        if (ziel != seite && ziel >= 0 && ziel < m.seitenzahl() && !gesehen.contains(ziel)) {
            gesehen.insert(ziel);
            seiten.append(ziel);
        }
    if (seiten.isEmpty())
        return 0;
    QList<SeitenEintragPtr> liste = m.eintraege();
    for (const int ziel : std::as_const(seiten)) {
        // This refers to the slot itself, so everything needed from the old entry is read before
        // the slot is overwritten below.
        const SeitenEintragPtr& alt = liste[ziel];
        QList<AnmerkungPtr> anmerkungen = alt->anmerkungen;
        // Each page gets an object of its own, because edits find annotations by identity. The
        // empty list is passed explicitly so that the copy does not take over the replies.
        anmerkungen.append(vorlage->kopie({.antworten = QList<Antwort>{}}));
        liste[ziel] = alt->mit({.anmerkungen = anmerkungen});
    }
    m.seitenSetzen(liste);
    return static_cast<int>(seiten.size());
}

// ---- Foreign annotations --------------------------------------------------------

void fremdeErsetzen(PdfBearbeitung& m, int seite, const FremdeAnmerkungPtr& alt, FremdeAnmerkungPtr neu) {
    const SeitenEintragPtr& eintrag = m.eintrag(seite);
    QList<FremdeAnmerkungPtr> liste = eintrag->fremde;
    const qsizetype i = seiten_eintrag::stelle(liste, alt);
    if (i < 0)
        return;
    liste[i] = std::move(neu);
    m.seitenSetzen(mitEintrag(m.eintraege(), seite, eintrag->mitFremden(liste)));
}

int kommentareLoeschen(PdfBearbeitung& m, bool fremde, const std::optional<QSet<int>>& seiten) {
    QList<SeitenEintragPtr> liste = m.eintraege();
    int entfernt = 0;
    for (int i = 0; i < liste.size(); ++i) {
        // The loop walks existing pages and only asks the set, so indices in `seiten` that name no
        // page have no effect and raise no error.
        if (seiten && !seiten->contains(i))
            continue;
        const SeitenEintragPtr& e = liste[i];
        QList<AnmerkungPtr> bleiben;
        for (const AnmerkungPtr& a : e->anmerkungen)
            if (a->art == AnmerkungsArt::schwaerzung)
                bleiben.append(a);
        // Example: three own annotations, one of them a redaction mark, give 2 here; with two
        // foreign ones, one already marked removed, the page's total becomes 3.
        int hier = static_cast<int>(e->anmerkungen.size() - bleiben.size());
        QList<FremdeAnmerkungPtr> andere = e->fremde;
        if (fremde)
            for (FremdeAnmerkungPtr& f : andere)
                if (!f->entfernt) {
                    // Foreign annotations stay in the list and only carry a mark. The mark is set
                    // on a copy, since the earlier entry still holds the old object; those already
                    // marked are not counted again, so a repeated call finds nothing to do.
                    f = f->kopie({.entfernt = true});
                    ++hier;
                }
        // An untouched page keeps its very entry instead of getting an equal copy.
        if (hier == 0)
            continue;
        entfernt += hier;
        liste[i] = e->mit({.anmerkungen = bleiben})->mitFremden(andere);
    }
    if (entfernt > 0)
        m.seitenSetzen(liste);
    return entfernt;
}

// ---- Page text ----------------------------------------------------------------------------

void textAendern(PdfBearbeitung& m, int seite, TextAenderungPtr aenderung) {
    const SeitenEintragPtr& eintrag = m.eintrag(seite);
    QList<TextAenderungPtr> texte = eintrag->texte;
    // Edits accumulate in the order they were made; an earlier one is not replaced.
    texte.append(std::move(aenderung));
    m.seitenSetzen(mitEintrag(m.eintraege(), seite, eintrag->mit({.texte = texte})));
}

void textAenderungenSetzen(PdfBearbeitung& m, const QMap<int, QList<TextAenderungPtr>>& aenderungen) {
    if (alleLeer(aenderungen))
        return;
    m.seitenSetzen(seiten_eintrag::angehaengt(m.eintraege(), aenderungen,
                                              [](const SeitenEintrag& e, const QList<TextAenderungPtr>& neu) {
        return e.mit({.texte = e.texte + neu});
    }));
}

void seitenTextHinzufuegen(PdfBearbeitung& m, int seite, SeitenTextPtr text) {
    seitenTexteHinzufuegen(m, seite, {std::move(text)});
}

void seitenTexteHinzufuegen(PdfBearbeitung& m, int seite, const QList<SeitenTextPtr>& texte) {
    // The page is looked up before the empty check, so an index that names no page is reported
    // even when there is nothing to add.
    const SeitenEintragPtr& eintrag = m.eintrag(seite);
    if (texte.isEmpty())
        return;
    m.seitenSetzen(mitEintrag(m.eintraege(), seite, eintrag->mit({.seitenTexte = eintrag->seitenTexte + texte})));
}

// ---- Measuring scales ---------------------------------------------------------------------

namespace {

// Rectangle areas kept in order, the page-wide ones replaced by one new
// page-wide area at the end.
QList<Messbereich> seitenweit(const QList<Messbereich>& bereiche, double massstab) {
    // Example: [rectangle at 50, page-wide 100] with a new scale of 200 becomes [rectangle at 50,
    // page-wide 200]. Afterwards the list holds exactly one area without a box.
    QList<Messbereich> neu;
    for (const Messbereich& b : bereiche)
        if (b.box)
            neu.append(b);
    neu.append(Messbereich{massstab, std::nullopt, QString()});
    return neu;
}

}  // namespace

void massstabSetzen(PdfBearbeitung& m, int seite, double massstab, bool alle, std::optional<PdfPunkt> bei) {
    // Checked before anything is read or built, so a refused scale leaves the document unchanged.
    if (!messbereich::massstabGueltig(massstab))
        throw ArgumentFehler(QStringLiteral("Kein gültiger Maßstab"));
    const SeitenEintragPtr& eintrag = m.eintrag(seite);
    QList<Messbereich> bereiche = eintrag->messbereiche;
    std::optional<Messbereich> gefunden;
    if (bei)
        gefunden = messbereich::messbereichBei(bereiche, *bei);
    // A hit without a box is the page-wide area itself and takes the other branch, as does a point
    // that hits nothing.
    if (gefunden && gefunden->box) {
        // messbereichBei picks the first of equal areas, so the first equal
        // element is the very area it chose.
        const qsizetype i = bereiche.indexOf(*gefunden);
        // Only the scale changes; box, name and place in the list stay, so the order in which
        // areas are searched does not shift.
        bereiche[i] = Messbereich{massstab, gefunden->box, gefunden->name};
    } else {
        bereiche = seitenweit(bereiche, massstab);
    }
    QList<SeitenEintragPtr> liste = m.eintraege();
    liste[seite] = eintrag->mit({.messbereiche = bereiche});
    // The other pages get the page-wide scale even if only a rectangle was changed on `seite`.
    // That page is left out so its result from above is not overwritten.
    if (alle)
        for (int i = 0; i < liste.size(); ++i)
            if (i != seite)
                liste[i] = liste[i]->mit({.messbereiche = seitenweit(liste[i]->messbereiche, massstab)});
    m.seitenSetzen(liste);
}

// ---- Recognised text ----------------------------------------------------------------------

void ocrSetzen(PdfBearbeitung& m, const QuellSeitePtr& seite, const QList<OcrZeile>& zeilen) {
    const auto abbilden = [&](const SeitenEintragPtr& eintrag) {
        // Several entries can show the same source page, and each of them gets the lines. Other
        // entries are returned as the same pointer.
        return eintrag->seite == seite ? eintrag->mit({.ocr = zeilen}) : eintrag;
    };
    m.ohneSchrittEintragen(abbilden, false);
    // The lines live in the page entries, so the document data need no change; the empty function
    // is there only to report a change of this kind.
    m.datenAendern(AenderungsArt::ocr, [](DokumentDaten&) {});
}

// ---- Attachments -----------------------------------------------------------------------

void anhangHinzufuegen(PdfBearbeitung& m, AnhangPtr anhang) {
    // The function moves from the captured parameter, so it can deliver the attachment only once.
    m.datenAendern(AenderungsArt::anhaenge, [&](DokumentDaten& d) { d.anhaenge.append(std::move(anhang)); });
}

void anhangEntfernen(PdfBearbeitung& m, const AnhangPtr& anhang) {
    // The file of a file-attachment annotation goes with its annotation.
    if (anhang && anhang->seite)
        return;
    QList<AnhangPtr> neu;
    // Compared by pointer: another attachment with the same name and content stays.
    for (const AnhangPtr& a : std::as_const(m.daten().anhaenge))
        if (a != anhang)
            neu.append(a);
    m.datenAendern(AenderungsArt::anhaenge, [&](DokumentDaten& d) { d.anhaenge = neu; });
}

}  // namespace velmor::anmerkungs_bearbeitung
