#pragma once
// Batch processing: one action applied to many PDFs without opening them
// in the editor, each in a model of its own, one file after the other; a
// file that fails is listed and the batch goes on.

#include "kern/datei_daten.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velmor {

class PdfBearbeitung;

enum class StapelAktion {
    verkleinern,
    graustufen,
    abflachen,
    bereinigen,
    pdfa,
    normalisierenA4,
    word,
    excel,
    powerpoint,
    ocr,
    wasserzeichen,
    seitenzahlen,
};

// What became of one input file: a success has the output's name (and its
// bytes unless they went to the storage right away), a failure the error's
// text and the input's own name.
struct StapelErgebnis {
    std::optional<QByteArray> daten;
    std::optional<QString> fehler;
    QString name;
    bool erfolg() const { return !fehler; }
};

namespace stapel {

// Every action, in menu order.
QList<StapelAktion> aktionen();
// The enum value's name ("verkleinern", …).
QString aktionsSchluessel(StapelAktion aktion);
// The translated menu text.
QString stapelName(StapelAktion aktion);
// The input name without a final ".pdf" (any case), the action's suffix
// and extension: "Bericht.PDF" → "Bericht_klein.pdf".
QString ausgabeName(const QString& eingabe, StapelAktion aktion);

// The service that recognises the text of every page without text of a
// model, set where text recognition exists; without it the recognition
// action fails each file with a message that says so.
std::function<QFuture<void>(std::shared_ptr<PdfBearbeitung>)>& texterkennung();

// Runs the action on the opened model; the output's bytes.
QFuture<QByteArray> _aktion(std::shared_ptr<PdfBearbeitung> bearbeitung, StapelAktion aktion, QString basisName,
                            QString wasserzeichen);

// Where each output goes as soon as it is made (bytes, output name); the
// batch waits for it before it opens the next file, and a failed write
// fails that file.
using StapelAblage = std::function<QFuture<void>(const QByteArray& daten, const QString& name)>;

// Processes the files in order: `fortschritt` (position from 1, count,
// input name) before each; a password-protected or damaged file fails.
// With `ablage` the outputs are handed over one by one and the results
// keep no bytes. A set `abbruch` stops before the next file; the files
// not reached have no result.
QFuture<QList<StapelErgebnis>> stapelAusfuehren(QList<DateiDaten> dateien, StapelAktion aktion,
                                                std::function<void(int, int, const QString&)> fortschritt,
                                                QString wasserzeichen, StapelAblage ablage = {},
                                                std::shared_ptr<std::atomic_bool> abbruch = {});

// The whole flow from the start page: the PDFs, the action, the watermark
// text where needed, where to save (asked before any file is worked on),
// the run under a progress dialog that can be cancelled, and a summary.
QFuture<void> stapelStarten(QWidget* kontext);

}  // namespace stapel
}  // namespace velmor
