#pragma once
// Text recognition: the recognised line as the document model stores it,
// and whether the recognition data are installed.

#include "kern/pdf_geometrie.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velmor {

// One recognised line of one page.
struct OcrZeile {
    // Trimmed, never empty.
    QString text;
    // In the page's unrotated user space (points, y up, from the page origin).
    PdfRechteck rechteck;
    // The page's rotation when the line was recognised, clockwise quarter turns.
    int drehung = 0;

    bool operator==(const OcrZeile&) const = default;
};

namespace ocr {

// The languages text recognition reads, by the names of their data files.
inline const QStringList sprachen{QStringLiteral("deu"), QStringLiteral("eng")};

// The folders where the recognition data may lie: the one named by
// TESSDATA_PREFIX first, then the system's.
QStringList datenOrdner();

// The languages of `gesucht` that have no data file
// ("<language>.traineddata") in any of `ordner`, in the order asked.
QStringList fehlendeSprachen(const QStringList& ordner, const QStringList& gesucht = sprachen);

// Whether text recognition can run here: the data of every language are
// installed. Asked at every build of the menu; tests replace it.
extern std::function<bool()> texterkennungVorhanden;

}  // namespace ocr
}  // namespace velmor
