// Document-level settings: layers, protection, reading aid, tab order, page
// transition and attachments stay outside undo and raise their counters;
// page labels live in the page entries and are undoable steps.
#include "kern/fehler.h"
#include "data/dokument/pdf_bearbeitung.h"

#include <algorithm>
#include <utility>

namespace velmor {

// ---- Layers ------------------------------------------------------------------------

bool PdfBearbeitung::ebeneSichtbar(const QString& name) const {
    // Content without a layer name counts as visible, and so does a name not in the list, so only
    // a listed layer can hide anything.
    if (name.isEmpty())
        return true;
    for (const EbenenEintrag& ebene : _ebenen)
        if (ebene.name == name)
            return ebene.sichtbar;
    return true;
}

void PdfBearbeitung::ebeneSetzen(const QString& name, bool sichtbar) {
    // Only the first entry with the name is changed, which is enough because ebeneAnlegen refuses
    // duplicates. An unknown name or an unchanged state leaves the counter and the signal alone.
    for (EbenenEintrag& ebene : _ebenen)
        if (ebene.name == name) {
            if (ebene.sichtbar == sichtbar)
                return;
            ebene.sichtbar = sichtbar;
            ++_ebenenStand;
            emit geaendert();
            return;
        }
}

void PdfBearbeitung::alleEbenenSetzen(bool sichtbar) {
    for (EbenenEintrag& ebene : _ebenen)
        ebene.sichtbar = sichtbar;
    // The whole list counts as one change: one counter step and one signal, however many layers
    // were switched.
    ++_ebenenStand;
    emit geaendert();
}

bool PdfBearbeitung::ebeneAnlegen(const QString& name) {
    // Trimming comes before the duplicate check, so " Plan " is refused when "Plan" exists. The
    // other layer methods compare without trimming and need the name as stored here.
    const QString getrimmt = name.trimmed();
    if (getrimmt.isEmpty() ||
        std::any_of(_ebenen.begin(), _ebenen.end(), [&](const EbenenEintrag& e) { return e.name == getrimmt; }))
        return false;
    _ebenen.append({getrimmt, true});
    ++_ebenenStand;
    emit geaendert();
    return true;
}

// ---- Protection, reading aid, tab order, transition --------------------------------

void PdfBearbeitung::schutzSetzen(std::optional<KennwortSchutz> schutz) {
    _schutz = std::move(schutz);
    ++_schutzStand;
    emit geaendert();
}

void PdfBearbeitung::lesehilfeSetzen(std::optional<QString> sprache, std::optional<bool> titelAnzeigen) {
    // The change is built on a copy, so a missing argument keeps its old value and the comparison
    // sees the trimmed language: " de " over "de" raises no counter. An empty string does clear
    // the language.
    Lesehilfe neu = _lesehilfe;
    if (sprache)
        neu.sprache = sprache->trimmed();
    if (titelAnzeigen)
        neu.titelAnzeigen = *titelAnzeigen;
    if (neu == _lesehilfe)
        return;
    _lesehilfe = neu;
    ++_lesehilfeStand;
    emit geaendert();
}

void PdfBearbeitung::tabReihenfolgeSetzen(const std::optional<QString>& wert) {
    // Only R, C and S (row, column and structure order in PDF) or no value pass. The check throws
    // before any member is touched.
    if (wert && *wert != QLatin1String("R") && *wert != QLatin1String("C") && *wert != QLatin1String("S"))
        throw ArgumentFehler(QStringLiteral("Ungültige Tab-Reihenfolge: {0}"), {*wert}, QStringLiteral("wert"), *wert);
    if (wert == _tabReihenfolge)
        return;
    _tabReihenfolge = wert;
    ++_tabReihenfolgeStand;
    emit geaendert();
}

void PdfBearbeitung::seitenuebergangSetzen(const std::optional<Seitenuebergang>& uebergang) {
    if (uebergang == _seitenuebergang)
        return;
    _seitenuebergang = uebergang;
    ++_seitenuebergangStand;
    emit geaendert();
}

// ---- Attachments -----------------------------------------------------------------------

void PdfBearbeitung::anhangHinzufuegen(AnhangPtr anhang) {
    _anhaenge.append(std::move(anhang));
    ++_anhaengeStand;
    emit geaendert();
}

void PdfBearbeitung::anhangEntfernen(const AnhangPtr& anhang) {
    // The file of a file-attachment annotation goes with its annotation.
    if (anhang && anhang->seite)
        return;
    // Comparison is by pointer, so an attachment with equal content but its own object stays. The
    // others keep their order.
    QList<AnhangPtr> neu;
    for (const AnhangPtr& a : std::as_const(_anhaenge))
        if (a != anhang)
            neu.append(a);
    _anhaenge = neu;
    ++_anhaengeStand;
    emit geaendert();
}

// ---- Page labels --------------------------------------------------------------------------

std::optional<QString> PdfBearbeitung::beschriftungVon(int seite) const {
    const SeitenEintragPtr& eintrag = _eintrag(seite);
    // Without a label on any page the result is nullopt. As soon as one page has a label, the
    // unlabelled ones answer with their position: index 4 gives "5".
    const bool irgendeine = std::any_of(eintraege().begin(), eintraege().end(),
                                        [](const SeitenEintragPtr& e) { return e->beschriftung.has_value(); });
    if (!irgendeine)
        return std::nullopt;
    return eintrag->beschriftung ? *eintrag->beschriftung : QString::number(seite + 1);
}

void PdfBearbeitung::beschriftungenSetzen(int von, int bis, NummernStil stil, int start, const QString& praefix) {
    // Both ends are zero-based and inclusive; the message shows them one-based. Widening to qint64
    // before adding 1 keeps the largest int from overflowing.
    if (von < 0 || bis < 0 || bis >= seitenzahl() || bis < von)
        throw BereichsFehler(QStringLiteral("Seiten {0} bis {1} gibt es nicht"),
                             {QString::number(static_cast<qint64>(von) + 1), QString::number(static_cast<qint64>(bis) + 1)});
    const QList<std::optional<QString>> texte = seitenbeschriftung::beschriftungenFuer(von, bis, stil, praefix, start);
    QList<SeitenEintragPtr> liste = eintraege();
    // The texts count from the start of the range: for pages 3 to 5, page 3 takes texte[0] and
    // page 5 takes texte[2].
    for (int i = von; i <= bis; ++i)
        liste[i] = liste[i]->mitBeschriftung(texte[i - von]);
    _setzen(liste);
}

}  // namespace velmor
