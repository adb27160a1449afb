#pragma once
// The dialogs of the page commands that move pages between documents and
// of the document tools: replacing pages, page labels, several pages per
// sheet, image export, splitting, size reduction, and a plain confirmation
// and list of notes. Each opens modal with open(), only asks, and answers
// through its future; cancelling (the button, Escape, closing) gives none.

#include "data/struktur/seitenbeschriftung.h"
#include "data/umwandlung/export.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace velmor {

// Which pages replace which, 1-based and inclusive; the two ranges may
// differ in length.
struct SeitenErsetzenWahl {
    int ab = 1;
    int bis = 1;
    int quelleAb = 1;
    int quelleBis = 1;

    bool operator==(const SeitenErsetzenWahl&) const = default;
};

// A numbering for the pages von … bis (0-based, inclusive).
struct BeschriftungsWahl {
    int bis = 0;
    int erste = 1;
    QString praefix;
    NummernStil stil = NummernStil::roemischKlein;
    int von = 0;

    bool operator==(const BeschriftungsWahl&) const = default;
};

// The sheet (points, landscape already applied) and its grid of pages.
struct BlattWahl {
    double breite = 0;
    double hoehe = 0;
    int spalten = 2;
    int zeilen = 1;

    bool operator==(const BlattWahl&) const = default;
};

// Pages as images: "alle", "aktuell" or "markiert".
struct BildExportWahl {
    int dpi = 150;
    BildFormat format = BildFormat::png;
    QString seiten;

    bool operator==(const BildExportWahl&) const = default;
};

// Splitting into files: "seiten" (jeTeil pages each), "bereiche" (the
// range text as typed) or "lesezeichen" (top-level bookmarks).
struct TeilenWahl {
    QString art;
    QString bereiche;
    int jeTeil = 1;

    bool operator==(const TeilenWahl&) const = default;
};

// Recompressing images for a smaller file.
struct OptimierenWahl {
    int dpi = 150;
    bool farbbilderAlsJpeg = false;
    int qualitaet = 75;

    bool operator==(const OptimierenWahl&) const = default;
};

namespace seiten_dialoge {

// "Seiten ersetzen": the range of this document (ersetzen_von,
// ersetzen_bis, from `erste` … `letzte`) and of the source file
// (ersetzen_quelle_von, ersetzen_quelle_bis, from 1 on). "Ersetzen"
// (ersetzen_ok) answers only with whole numbers inside both documents and
// each range in order; otherwise "Seitenangaben prüfen" shows
// (ersetzen_fehler) and the dialog stays.
QFuture<std::optional<SeitenErsetzenWahl>> ersetzenDialog(QWidget* kontext, int erste, int letzte,
                                                    const QString& quellName, int quellSeiten, int seitenzahl);

// "Seitenbeschriftung" for the pages von … bis (0-based) of `seitenzahl`:
// range (beschriftung_von, beschriftung_bis), style (beschriftung_stil,
// lower-case Roman at start), prefix (beschriftung_praefix), first number
// (beschriftung_erste) and a preview of three labels
// (beschriftung_vorschau). "Übernehmen" (beschriftung_ok) checks range,
// number and prefix in that order; "Auf Standard zurücksetzen"
// (beschriftung_standard) answers the range without numbering, which
// removes its labels. A failed check shows its text (beschriftung_fehler).
QFuture<std::optional<BeschriftungsWahl>> beschriftungDialog(QWidget* kontext, int von, int bis, int seitenzahl);

// "Mehrere Seiten pro Blatt": a grid chip (blatt_2x1 … blatt_4x4, 2 × 1 at
// start), the sheet (blatt_format, A3 at start) and "Querformat"
// (blatt_quer), which a grid choice sets when it has fewer rows than
// columns. "Kopie speichern" (blatt_ok).
QFuture<std::optional<BlattWahl>> seitenProBlattDialog(QWidget* kontext);

// "Als Bilder exportieren": format, resolution and pages ("Markierte
// Seiten" only when `markiert`, and then chosen at start). bilder_ok.
QFuture<std::optional<BildExportWahl>> bildExportDialog(QWidget* kontext, bool markiert);

// "Dokument teilen" of a document of `seitenzahl` pages; the bookmark
// method only when it has top-level bookmarks. teilen_je,
// teilen_bereiche, teilen_ok. A pages-per-part text that is no number
// answers 1.
QFuture<std::optional<TeilenWahl>> teilenDialog(QWidget* kontext, bool mitLesezeichen, int seitenzahl);

// "Dateigröße verkleinern": resolution (optimieren_dpi), quality and
// whether lossless colour images become JPEG. optimieren_ok.
QFuture<std::optional<OptimierenWahl>> optimierenDialog(QWidget* kontext);

// `titel` with `text`, "Abbrechen" and "OK" (bestaetigen_ok); true only for
// "OK".
QFuture<bool> bestaetigen(QWidget* kontext, const QString& text, const QString& titel);

// `titel` and one bulleted line per note; completes when "OK" closes it.
QFuture<void> hinweiseZeigen(QWidget* kontext, const QStringList& hinweise, const QString& titel);

// The three labels the page-label dialog previews.
QString beschriftungsVorschau(NummernStil stil, const QString& praefix, const QString& erste);

}  // namespace seiten_dialoge
}  // namespace velmor
