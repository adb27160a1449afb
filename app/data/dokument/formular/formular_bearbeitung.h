#pragma once
// Form fields: adding, replacing and removing fields, their values and the
// calculation order, and the form's document-level settings (tab order,
// field descriptions).
//
// A field is identified by its name when values are set: every field of that
// name on any page gets the value. Fields and values live in the page
// entries and are undone with them; a page index must name an existing page
// (BereichsFehler otherwise), objects are found by identity, and each call
// is at most one undo step. The stored calculation order and the tab order
// are document-level data outside undo.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/formular/formular_rechnen.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmor {

// A form field with the index of its page.
struct SeitenFeld {
    int seite = 0;
    FormFeldZeiger feld;
};

namespace formular_bearbeitung {

// ---- Fields ----

void feldHinzufuegen(PdfBearbeitung& m, int seite, FormFeldZeiger feld);
// One step whenever the map is not empty; keys outside are ignored.
void felderHinzufuegen(PdfBearbeitung& m, const QMap<int, QList<FormFeldZeiger>>& felder);
void feldErsetzen(PdfBearbeitung& m, int seite, const FormFeldZeiger& alt, FormFeldZeiger neu);
// Only a field created in this application (neuAngelegt) is removed.
void feldEntfernen(PdfBearbeitung& m, int seite, const FormFeldZeiger& feld);
// The page's fields replaced by `felder`, as one undo step.
void felderAendern(PdfBearbeitung& m, int seite, const QList<FormFeldZeiger>& felder);
// Every field with its page index, page by page.
QList<SeitenFeld> alleFelder(const PdfBearbeitung& m);
bool hatFormular(const PdfBearbeitung& m);

// ---- Field values and calculation order ----

// Sets the values of every field of each name (a none value keeps the
// old one) and recalculates; one undo step; nothing for an empty map.
void feldWerteSetzen(PdfBearbeitung& m, const formular_rechnen::FeldWerte& werte);
// Empties every field that is not read-only ("Off" for check boxes and
// radio buttons); one undo step.
void formularZuruecksetzen(PdfBearbeitung& m);
// The stored order's names that name a field, then the other
// calculated fields in page and field order.
QStringList rechenfolge(const PdfBearbeitung& m);
// Replaces the stored order (counted with the scripts) and
// recalculates; an undo step only when a value changed.
void rechenfolgeSetzen(PdfBearbeitung& m, const QStringList& namen);

// ---- Document-level form settings ----

// "R", "C", "S" or none (leave the file's tab order alone). ArgumentFehler
// for any other value.
void tabReihenfolgeSetzen(PdfBearbeitung& m, const std::optional<QString>& wert);
// Makes the reading-aid save pass give every field without a description
// its name as description. Not a counted change.
void feldBeschreibungenErgaenzenSetzen(PdfBearbeitung& m, bool an);

// The entries with the values set on every field of each name (a none
// value keeps the old one) after recalculating in `rechenfolge`; entries
// without such a field stay the same objects.
QList<SeitenEintragPtr> mitFeldWerten(const QList<SeitenEintragPtr>& eintraege, const formular_rechnen::FeldWerte& werte,
                                      const QStringList& rechenfolge);

}  // namespace formular_bearbeitung
}  // namespace velmor
