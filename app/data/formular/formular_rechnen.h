#pragma once
// Calculated form fields. A PDF form states a calculation as a calculate
// script that calls AFSimple_Calculate; the system never runs scripts, it
// recognises exactly this form, evaluates SUM, PRD, AVG, MIN and MAX itself
// with its own number rules and writes the same form back.

#include "data/formular/formular.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace velmor::formular_rechnen {

// Field values by field name. An empty optional means "keep the field's
// value" (the document model passes such entries through unchanged).
using FeldWerte = QMap<QString, std::optional<QString>>;

// The five operations in their fixed order, each with its translated
// display name ("Summe", "Produkt", "Mittelwert", "Minimum", "Maximum").
QList<QPair<QString, QString>> operationen();

// The calculation of a calculate script, or none when the script holds no
// AFSimple_Calculate call of the five kinds that names a field.
std::optional<Berechnung> berechnungLesen(const QString& skript);

// AFSimple_Calculate("SUM", new Array("a", "b"));
QString berechnungJs(const Berechnung& berechnung);

// The values to apply after `werte` were set: every given entry plus each
// calculated field whose new value differs from its current one (a number
// it already holds in another form, "3.00" for 3, is no new value).
// Calculated fields run once, first those named in `reihenfolge` (in that
// order), then the others in the order they first appear; a field that
// depends on a field evaluated later sees that field's previous value, so a
// cycle cannot loop. Only calculations that are given a value or have an
// operand that was given one or was calculated anew in this pass run; with
// an empty `werte` every calculation runs. Without any calculation the
// given map comes back unchanged.
FeldWerte neuBerechnen(const QList<FormFeldZeiger>& felder, const FeldWerte& werte,
                       const QStringList& reihenfolge);

// Reads German and English number forms ("1.234,56", "1,234.56", "12,5",
// "€ 3", "5 %"); none when the text is no number.
std::optional<double> zahlLesen(const QString& text);

// At most two decimals, trailing zeros dropped, with "," or "."; the empty
// text for NaN and infinities.
QString zahlSchreiben(bool dezimalKomma, double wert);

}  // namespace velmor::formular_rechnen
