// Form fields, field values and the calculation order. Adding, replacing
// and removing a field builds a new page list in which only the touched
// entry is a copy, and hands it to seitenSetzen as one undo step; objects
// on a page are found by identity. When values are set, a field is
// identified by its name: every field of that name on any page gets the
// value. Values live in the page entries and are undone with them; the
// stored calculation order, the tab order and the field-description switch
// are document-level data.
#include "data/dokument/formular/formular_bearbeitung.h"

#include "kern/fehler.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace velmor::formular_bearbeitung {

namespace {


QList<FormFeldZeiger> felderAllerSeiten(const QList<SeitenEintragPtr>& eintraege) {
    QList<FormFeldZeiger> felder;
    for (const SeitenEintragPtr& eintrag : eintraege)
        felder += eintrag->felder;
    return felder;
}

}  // namespace

void felderAendern(PdfBearbeitung& m, int seite, const QList<FormFeldZeiger>& felder) {
    m.seitenSetzen(mitEintrag(m.eintraege(), seite, m.eintrag(seite)->mit({.felder = felder})));
}

// ---- Form fields ----------------------------------------------------------------------

void feldHinzufuegen(PdfBearbeitung& m, int seite, FormFeldZeiger feld) {
    QList<FormFeldZeiger> liste = m.eintrag(seite)->felder;
    liste.append(std::move(feld));
    felderAendern(m, seite, liste);
}

void felderHinzufuegen(PdfBearbeitung& m, const QMap<int, QList<FormFeldZeiger>>& felder) {
    if (felder.isEmpty())
        return;
    // Any key rebuilds its page, even with an empty list.
    m.seitenSetzen(seiten_eintrag::angehaengt(
        m.eintraege(), felder,
        [](const SeitenEintrag& e, const QList<FormFeldZeiger>& neu) { return e.mit({.felder = e.felder + neu}); },
        true));
}

void feldErsetzen(PdfBearbeitung& m, int seite, const FormFeldZeiger& alt, FormFeldZeiger neu) {
    QList<FormFeldZeiger> liste = m.eintrag(seite)->felder;
    const qsizetype i = seiten_eintrag::stelle(liste, alt);
    if (i < 0)
        return;
    liste[i] = std::move(neu);
    felderAendern(m, seite, liste);
}

void feldEntfernen(PdfBearbeitung& m, int seite, const FormFeldZeiger& feld) {
    QList<FormFeldZeiger> liste = m.eintrag(seite)->felder;
    const qsizetype i = seiten_eintrag::stelle(liste, feld);
    // Fields read from the file stay: only fields made here may go.
    if (i < 0 || !feld->neuAngelegt)
        return;
    liste.removeAt(i);
    felderAendern(m, seite, liste);
}

QList<SeitenFeld> alleFelder(const PdfBearbeitung& m) {
    QList<SeitenFeld> felder;
    for (int i = 0; i < m.seitenzahl(); ++i)
        for (const FormFeldZeiger& feld : m.eintraege()[i]->felder)
            felder.append({i, feld});
    return felder;
}

bool hatFormular(const PdfBearbeitung& m) {
    return std::any_of(m.eintraege().begin(), m.eintraege().end(),
                       [](const SeitenEintragPtr& e) { return !e->felder.isEmpty(); });
}

// ---- Field values and calculation order -------------------------------------------------

void feldWerteSetzen(PdfBearbeitung& m, const formular_rechnen::FeldWerte& werte) {
    if (werte.isEmpty())
        return;
    m.seitenSetzen(mitFeldWerten(m.eintraege(), werte, m.daten().feldRechenfolge));
}

void formularZuruecksetzen(PdfBearbeitung& m) {
    formular_rechnen::FeldWerte leer;
    for (const SeitenFeld& sf : alleFelder(m)) {
        if (sf.feld->nurLesen)
            continue;
        const bool schalter = sf.feld->typ == FeldTyp::kontrollkaestchen || sf.feld->typ == FeldTyp::optionsfeld;
        leer.insert(sf.feld->name, schalter ? formular::aus : QString());
    }
    feldWerteSetzen(m, leer);
}

QStringList rechenfolge(const PdfBearbeitung& m) {
    // The stored order and the fields come from the file: both may be long,
    // so every look-up goes through a set.
    const QStringList& gespeichert = m.daten().feldRechenfolge;
    const QSet<QString> imGespeicherten(gespeichert.cbegin(), gespeichert.cend());
    QSet<QString> vorhanden, schonBerechnet;
    QStringList berechnet;
    for (const SeitenFeld& sf : alleFelder(m)) {
        vorhanden.insert(sf.feld->name);
        if (sf.feld->berechnung && !schonBerechnet.contains(sf.feld->name)) {
            schonBerechnet.insert(sf.feld->name);
            berechnet.append(sf.feld->name);
        }
    }
    QStringList folge;
    for (const QString& name : gespeichert)
        if (vorhanden.contains(name))
            folge.append(name);
    for (const QString& name : std::as_const(berechnet))
        if (!imGespeicherten.contains(name))
            folge.append(name);
    return folge;
}

void rechenfolgeSetzen(PdfBearbeitung& m, const QStringList& namen) {
    m.datenAendern(AenderungsArt::skripte, [&](DokumentDaten& d) { d.feldRechenfolge = namen; });
    const formular_rechnen::FeldWerte neu =
        formular_rechnen::neuBerechnen(felderAllerSeiten(m.eintraege()), {}, m.daten().feldRechenfolge);
    if (neu.isEmpty())
        return;
    feldWerteSetzen(m, neu);
}

// ---- Document-level form settings ---------------------------------------------------------

void tabReihenfolgeSetzen(PdfBearbeitung& m, const std::optional<QString>& wert) {
    if (wert && *wert != QLatin1String("R") && *wert != QLatin1String("C") && *wert != QLatin1String("S"))
        throw ArgumentFehler(QStringLiteral("Ungültige Tab-Reihenfolge: {0}"), {*wert}, QStringLiteral("wert"), *wert);
    if (wert == m.daten().tabReihenfolge)
        return;
    m.datenAendern(AenderungsArt::tabReihenfolge, [&](DokumentDaten& d) { d.tabReihenfolge = wert; });
}

void feldBeschreibungenErgaenzenSetzen(PdfBearbeitung& m, bool an) {
    m.datenAendern(std::nullopt, [&](DokumentDaten& d) { d.feldBeschreibungenErgaenzen = an; });
}

QList<SeitenEintragPtr> mitFeldWerten(const QList<SeitenEintragPtr>& eintraege, const formular_rechnen::FeldWerte& werte,
                                      const QStringList& rechenfolge) {
    const QList<FormFeldZeiger> alle = felderAllerSeiten(eintraege);
    const formular_rechnen::FeldWerte neu = formular_rechnen::neuBerechnen(alle, werte, rechenfolge);
    QList<SeitenEintragPtr> liste = eintraege;
    for (SeitenEintragPtr& eintrag : liste) {
        bool betroffen = false;
        QList<FormFeldZeiger> felder = eintrag->felder;
        for (FormFeldZeiger& feld : felder) {
            const auto wert = neu.constFind(feld->name);
            if (wert == neu.constEnd())
                continue;
            betroffen = true;
            feld = feld->kopie({.wert = wert->value_or(feld->wert)});
        }
        if (betroffen)
            eintrag = eintrag->mit({.felder = felder});
    }
    return liste;
}

}  // namespace velmor::formular_bearbeitung
