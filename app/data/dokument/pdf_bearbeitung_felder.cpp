// Field values and the calculation order. A field is identified by its
// name: every field of that name on any page gets the value. Values live in
// the page entries and are undone with them; the stored calculation order
// is document-level data.
#include "data/dokument/pdf_bearbeitung.h"

#include "data/dokument/formular_kopien.h"

#include <QSet>

namespace velmor {

namespace {

QList<FormFeldZeiger> felderAllerSeiten(const QList<SeitenEintragPtr>& eintraege) {
    QList<FormFeldZeiger> felder;
    for (const SeitenEintragPtr& eintrag : eintraege)
        felder += eintrag->felder;
    return felder;
}

}  // namespace

void PdfBearbeitung::feldWerteSetzen(const formular_rechnen::FeldWerte& werte) {
    if (werte.isEmpty())
        return;
    _setzen(formular_kopien::mitFeldWerten(eintraege(), werte, _feldRechenfolge));
}

void PdfBearbeitung::formularZuruecksetzen() {
    formular_rechnen::FeldWerte leer;
    for (const SeitenFeld& sf : alleFelder()) {
        if (sf.feld->nurLesen)
            continue;
        const bool schalter = sf.feld->typ == FeldTyp::kontrollkaestchen || sf.feld->typ == FeldTyp::optionsfeld;
        leer.insert(sf.feld->name, schalter ? formular::aus : QString());
    }
    feldWerteSetzen(leer);
}

QStringList PdfBearbeitung::rechenfolge() const {
    QSet<QString> vorhanden;
    QStringList berechnet;
    for (const SeitenFeld& sf : alleFelder()) {
        vorhanden.insert(sf.feld->name);
        if (sf.feld->berechnung && !berechnet.contains(sf.feld->name))
            berechnet.append(sf.feld->name);
    }
    QStringList folge;
    for (const QString& name : _feldRechenfolge)
        if (vorhanden.contains(name))
            folge.append(name);
    for (const QString& name : std::as_const(berechnet))
        if (!_feldRechenfolge.contains(name))
            folge.append(name);
    return folge;
}

void PdfBearbeitung::rechenfolgeSetzen(const QStringList& namen) {
    _feldRechenfolge = namen;
    ++_skripteStand;
    const formular_rechnen::FeldWerte neu =
        formular_rechnen::neuBerechnen(felderAllerSeiten(eintraege()), {}, _feldRechenfolge);
    if (neu.isEmpty()) {
        emit geaendert();
        return;
    }
    feldWerteSetzen(neu);
}

}  // namespace velmor
