#pragma once
// Field values in and out as text: the CSV tables that fill one copy of a
// form per data row, XFDF form data, and the value text of image fields.
// Pure functions of the form library.

#include "data/formular/formular.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmor {

// One data row of a CSV table: column name → cell text. The rows of a table
// share its column names and hold only the cells they have: a row shorter
// than the header reads "" for the columns it lacks without storing them,
// so a header of many columns over many short rows costs what its text
// costs, not columns × rows.
class CsvZeile {
public:
    using Spalten = QHash<QString, qsizetype>;  // name → cell index

    CsvZeile() = default;
    CsvZeile(std::shared_ptr<const Spalten> spalten, QStringList zellen)
        : _spalten(std::move(spalten)), _zellen(std::move(zellen)) {}
    // A row of its own from name → cell pairs.
    CsvZeile(const QMap<QString, QString>& werte);
    CsvZeile(std::initializer_list<std::pair<QString, QString>> werte)
        : CsvZeile(QMap<QString, QString>(werte)) {}

    // The cell of the column `name` ("" where the row is short); none when
    // no column has that name.
    std::optional<QString> zelle(const QString& name) const;
    QString value(const QString& name, const QString& sonst = {}) const { return zelle(name).value_or(sonst); }
    // The names of the table's columns, in no particular order.
    QList<QString> spaltennamen() const { return _spalten ? _spalten->keys() : QList<QString>(); }
    qsizetype spaltenzahl() const { return _spalten ? _spalten->size() : 0; }
    // Every column with its cell; as large as the header.
    QMap<QString, QString> alsMap() const;

    friend bool operator==(const CsvZeile& a, const CsvZeile& b) { return a.alsMap() == b.alsMap(); }

private:
    std::shared_ptr<const Spalten> _spalten;
    QStringList _zellen;
};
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

// A value without the characters beyond 16 bits (emoji and the like): the
// engine that writes field values keeps 16 bits of each character and
// refuses such a value, so it could never be saved.
QString ohneZeichenUeber16Bit(const QString& wert);
// The same for every value; the names whose value lost characters, in
// name order.
QStringList werteOhneZeichenUeber16Bit(QMap<QString, QString>& werte);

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
