// Document-level settings: metadata, layers, reading aid and page transition
// stay outside undo (all but the metadata raise their counters); page labels
// live in the page entries and are undoable steps.
#include "data/dokument/struktur/struktur_bearbeitung.h"

#include "kern/fehler.h"

#include <algorithm>
#include <utility>

namespace velmor::struktur_bearbeitung {

// Every setter here reaches the document through one of two calls on PdfBearbeitung: datenAendern
// changes document-level data in place inside a lambda, and seitenSetzen takes a whole page list,
// which is how labels are stored. The setters for one layer, the reading aid and the transition
// first compare with the current value and return without calling datenAendern when nothing would
// change; metadata and the switch for all layers are written without that test.
void metadatenSetzen(PdfBearbeitung& m, Metadaten metadaten) {
    m.datenAendern(std::nullopt, [&](DokumentDaten& d) { d.metadaten = std::move(metadaten); });
}

// ---- Layers ------------------------------------------------------------------------

bool ebeneSichtbar(const PdfBearbeitung& m, const QString& name) { return ebenen::sichtbar(m.daten().ebenen, name); }

// Acts on the first layer with exactly this name; an unknown name changes nothing.
void ebeneSetzen(PdfBearbeitung& m, const QString& name, bool sichtbar) {
    const QList<EbenenEintrag>& ebenen = m.daten().ebenen;
    for (qsizetype i = 0; i < ebenen.size(); ++i)
        if (ebenen[i].name == name) {
            if (ebenen[i].sichtbar == sichtbar)
                return;
            // The list read above is const, so the write finds the entry again by its index.
            m.datenAendern(AenderungsArt::ebenen, [&](DokumentDaten& d) { d.ebenen[i].sichtbar = sichtbar; });
            return;
        }
}

// Runs the change even when every layer already has this state or there are no layers.
void alleEbenenSetzen(PdfBearbeitung& m, bool sichtbar) {
    m.datenAendern(AenderungsArt::ebenen, [&](DokumentDaten& d) {
        for (EbenenEintrag& ebene : d.ebenen)
            ebene.sichtbar = sichtbar;
    });
}

bool ebeneAnlegen(PdfBearbeitung& m, const QString& name) {
    const QString getrimmt = name.trimmed();
    const QList<EbenenEintrag>& ebenen = m.daten().ebenen;
    // The trimmed name is compared, with case: " Plan " is refused beside "Plan", while "plan"
    // becomes a layer of its own.
    if (getrimmt.isEmpty() ||
        std::any_of(ebenen.begin(), ebenen.end(), [&](const EbenenEintrag& e) { return e.name == getrimmt; }))
        return false;
    // A new layer goes to the end of the list and starts visible.
    m.datenAendern(AenderungsArt::ebenen, [&](DokumentDaten& d) { d.ebenen.append({getrimmt, true}); });
    return true;
}

// ---- Reading aid, transition -----------------------------------------------------------

void lesehilfeSetzen(PdfBearbeitung& m, std::optional<QString> sprache, std::optional<bool> titelAnzeigen) {
    Lesehilfe neu = m.daten().lesehilfe;
    // An empty string is a value, not a missing argument: it replaces the stored language with an
    // empty one.
    if (sprache)
        neu.sprache = sprache->trimmed();
    if (titelAnzeigen)
        neu.titelAnzeigen = *titelAnzeigen;
    // Compared after trimming, so " de " over a stored "de" counts as no change.
    if (neu == m.daten().lesehilfe)
        return;
    m.datenAendern(AenderungsArt::lesehilfe, [&](DokumentDaten& d) { d.lesehilfe = neu; });
}

void seitenuebergangSetzen(PdfBearbeitung& m, const std::optional<Seitenuebergang>& uebergang) {
    // Two empty optionals are equal, so removing a transition that is not there does nothing.
    if (uebergang == m.daten().seitenuebergang)
        return;
    m.datenAendern(AenderungsArt::seitenuebergang, [&](DokumentDaten& d) { d.seitenuebergang = uebergang; });
}

// ---- Page labels --------------------------------------------------------------------------

std::optional<QString> beschriftungVon(const PdfBearbeitung& m, int seite) {
    const SeitenEintragPtr& eintrag = m.eintrag(seite);
    // The answer for one page depends on all pages: a single label anywhere makes the others
    // report their numbers.
    const bool irgendeine = std::any_of(m.eintraege().begin(), m.eintraege().end(),
                                        [](const SeitenEintragPtr& e) { return e->beschriftung.has_value(); });
    if (!irgendeine)
        return std::nullopt;
    // With some label present, an unlabelled page at index 4 gives "5".
    return eintrag->beschriftung ? *eintrag->beschriftung : QString::number(seite + 1);
}

void beschriftungenSetzen(PdfBearbeitung& m, int von, int bis, NummernStil stil, int start, const QString& praefix) {
    // Checked before anything changes. The message widens to 64 bits before adding 1, as an int at
    // its maximum would overflow.
    if (von < 0 || bis < 0 || bis >= m.seitenzahl() || bis < von)
        throw BereichsFehler(QStringLiteral("Seiten {0} bis {1} gibt es nicht"),
                             {QString::number(static_cast<qint64>(von) + 1), QString::number(static_cast<qint64>(bis) + 1)});
    // The texts count from the start of the range: for von 3 and bis 5, texte[0] belongs to page
    // index 3.
    const QList<std::optional<QString>> texte = seitenbeschriftung::beschriftungenFuer(von, bis, stil, praefix, start);
    QList<SeitenEintragPtr> liste = m.eintraege();
    for (int i = von; i <= bis; ++i)
        liste[i] = liste[i]->mitBeschriftung(texte[i - von]);
    // The changed copy of the list is handed over once, after the loop, which keeps the whole
    // range a single step.
    m.seitenSetzen(liste);
}

}  // namespace velmor::struktur_bearbeitung
