#pragma once
// Field values in and out as text: the CSV tables that fill one copy of a
// form per data row, XFDF form data, and the value text of image fields.
// Pure functions of the form library.

#include "data/formular/formular.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velmor {

// One data row of a CSV table: column name → cell text.
using CsvZeile = QMap<QString, QString>;
// Field values in order: full field name → value text.
using FeldWertListe = QList<QPair<QString, QString>>;

namespace formular {

// "jpeg:" width "x" height ":" Base64 of the JPEG (with padding); the value
// an image field keeps. The inverse of bildfeldLesen.
QString bildfeldWert(const QByteArray& jpeg, int breite, int hoehe);

// The data rows of a CSV table whose first row names the columns. The
// separator (";", tab or ",") is the one that splits the first line into the
// most pieces, ";" on a tie; cells may be quoted with double quotes (two
// standing for one) and then hold separators and line breaks; CR LF and lone
// CR count as LF; a leading byte-order mark is dropped. Header cells are
// trimmed, columns without a name ignored; data cells stay as they are;
// rows of only blank cells are skipped; a short row gives "" for the missing
// columns. Linear in the text; never fails.
QList<CsvZeile> csvLesen(const QString& text);

// The values one CSV row gives the fields: for each field whose name is a
// column and which is not read-only, a check box its export value for "x",
// "ja", "j", "1", "true", "yes", "y", "an", "on", "wahr" (any case, trimmed)
// or its export value, else "Off"; a radio group the export value of the
// button that matches the trimmed cell exactly, else "Off"; every other
// field the cell as it stands.
QMap<QString, QString> csvWerteFuerFelder(const CsvZeile& zeile, const QList<FormFeldZeiger>& felder);

// Holds each value to the limit of the fields of its name
// (formular::wertBegrenzt; the smallest limit where several fields share
// the name); the names whose value was cut, in name order.
QStringList werteBegrenzen(QMap<QString, QString>& werte, const QList<FormFeldZeiger>& felder);

// Field values from an XFDF text: every `fields` element's nested `field`
// elements, names joined by "." and the text of each `value` child as it
// stands. Elements are matched by local name. FormatFehler for text that is
// not well-formed XML.
QMap<QString, QString> xfdfLesen(const QString& text);

// The XFDF document of the values (names split at "." into nested `field`
// elements, a later entry replacing a clashing earlier one) with `f href`
// naming the PDF file. Each element stands on its own line, indented by two
// spaces per level; value texts are written exactly as they are, escaped,
// so that line breaks and outer blanks come back on reading.
QString xfdfSchreiben(const FeldWertListe& werte, const QString& dateiname);

}  // namespace formular
}  // namespace velmor
