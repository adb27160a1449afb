#pragma once
// Filled copies of a form: field values applied to a page list (with the
// calculated fields recomputed), and one saved copy of the document per
// row of a CSV table, the document itself left as it is.

#include "kern/datei_daten.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/formular/formular_austausch.h"
#include "data/formular/formular_rechnen.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace velmor {

// The filled copies of a form, one per CSV row, and for each copy the names
// of the fields whose value was cut to the field's limit (sorted; empty
// where nothing was cut) and of the save passes it lacks.
struct CsvFormulare {
    QList<BenannteDatei> dateien;
    QList<QStringList> gekuerzt;
    // Per copy, the fields whose value lost characters the file cannot hold.
    QList<QStringList> ohneZeichen{};
    // Per copy, the save passes that could not write their part (their
    // names as shown to the user): such a copy is readable but incomplete.
    QList<QStringList> uebersprungen{};
};

namespace formular_kopien {

// The file name of the copy of row `nummer` (from 1) among `anzahl`: the
// column "Dateiname" (or "dateiname") trimmed, with \ / : * ? " < > | and
// control characters as "_"; without one, base name + "_" + the row number
// padded to the digits of `anzahl`. A trailing ".pdf" goes; a name given
// before (`belegt`, lower case) gets " (2)", " (3)", …; then ".pdf".
QString csvDateiname(const CsvZeile& zeile, const QString& basisName, int nummer, int anzahl, QSet<QString>& belegt);

// One filled copy per row, in order: reports (done, total) before each
// row, maps the row onto all fields in page order
// (formular::csvWerteFuerFelder) held to the fields' limits
// (formular::werteBegrenzen), and writes the current pages with those
// values through the save pipeline, encrypted like a save when the
// document is protected. The document's page list is never touched, so it
// stays as it was also when a save fails (the failure fails the whole).
QFuture<CsvFormulare> formulareAusCsv(std::shared_ptr<PdfBearbeitung> bearbeitung, const QList<CsvZeile>& zeilen,
                                      const QString& basisName, std::function<void(int, int)> fortschritt = {});

}  // namespace formular_kopien
}  // namespace velmor
