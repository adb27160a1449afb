#pragma once
// The dialogs of the form work: the properties of a field created in the
// editor, the prompt for a field's value, and the set-up of a barcode
// field. Each opens modal with open(), changes nothing itself and answers
// through its future: the result, or none when cancelled or dismissed.
//
// Element keys: properties "feld_dialog" with "feld_name", "feld_export",
// "feld_optionen", "feld_beschriftung", "feld_aktion", "feld_url",
// "feld_mehrzeilig", "feld_rechnen", "rechnen_quelle_" + name,
// "feld_pflicht", "feld_loeschen", "feld_ok"; value prompt "feld_wert_dialog"
// with "feld_wert" and "feld_wert_ok", for menus and lists "option_" + index
// and "option_leeren", for dates "feld_datum" and "feld_datum_ok"; barcode
// "barcode_dialog" with "barcode_inhalt", "barcode_fehler", "barcode_hinweis",
// "barcode_art", "barcode_alle", "barcode_feld_" + name, "barcode_ok".

#include "data/formular/formular.h"

#include <QDate>
#include <QFuture>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace velmor {

// What the properties dialog answers: the changed field after "OK", or
// loeschen after "Feld löschen".
struct FeldEigenschaftenErgebnis {
    FormFeldZeiger feld;
    bool loeschen = false;
};

namespace formular_dialoge {

// The translated base name of a new field of that type ("Textfeld",
// "Optionsgruppe", …).
QString feldGrundname(FeldTyp typ);

// The field's properties as far as its type has them; `alleNamen` are the
// names of all fields of the document (the calculation sources are those
// other than the field's own, each once); `anlegen` when the field is
// being created (title "… anlegen", no delete).
QFuture<std::optional<FeldEigenschaftenErgebnis>> feldEigenschaften(QWidget* kontext, const FormFeldZeiger& feld,
                                                                     const QStringList& alleNamen, bool anlegen);

// The new value of a text, date, menu or list field: a date picker for
// dates ("TT.MM.JJJJ"), a list with "Leeren" for menus and lists, a text
// input otherwise (multi-line fields return only on "OK"). None when
// cancelled or when `kontext` is no longer shown. With `feldAufSchirm`, the
// field's box in global coordinates, a menu or list drops down from the
// field as a pop-up list instead of a dialog.
QFuture<std::optional<QString>> feldWertErfragen(QWidget* kontext, const FormFeldZeiger& feld,
                                                 const std::optional<QRect>& feldAufSchirm = std::nullopt);

// "T.M.JJJJ" (one or two digits for day and month) as a date, a day or month
// beyond its range rolling over; none for any other text.
std::optional<QDate> _datumLesen(const QString& text);

// Code kind, fixed content and source fields of a barcode field; the
// changed copy, or none. A content that cannot be encoded in the chosen
// kind keeps the dialog open with an error.
QFuture<std::optional<FormFeldZeiger>> barcodeFeldDialog(QWidget* kontext, const FormFeldZeiger& feld,
                                                         const QStringList& kandidaten);

}  // namespace formular_dialoge
}  // namespace velmor
