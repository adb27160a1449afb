#pragma once
// Text recognition: the recognised line as the document model stores it.

#include "data/pdf_geometrie.h"

#include <QString>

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

}  // namespace velmor
