#pragma once
// A block of new content placed on a page (filled rectangles, straight
// lines and a text of one or more lines), kept per page by the document
// model and drawn into the page content by the save pipeline.

#include "kern/pdf_geometrie.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace velmor {

// Immutable; an edit replaces it. Travels as SeitenTextPtr and is compared
// by identity. All points relative to the page origin.
struct SeitenText {
    // Segments (start, end), stroked together.
    const QList<QPair<PdfPunkt, PdfPunkt>> linien{};
    // Rectangles, each filled with its ARGB colour.
    const QList<QPair<PdfRechteck, quint32>> flaechen{};
    const quint32 linienFarbe = 0xFF000000;
    const double linienBreite = 0.75;
    // Top-left corner of the text block.
    const PdfPunkt position{};
    // "\n" separates the lines.
    const QString text{};
    const double groesse = 12;
    const quint32 farbe = 0xFF000000;
    // A standard-14 font name ("Helvetica", "Helvetica-Bold").
    const QString schrift = QStringLiteral("Helvetica");
    // Quarter turns (counter-clockwise in page space) of the text: the
    // rotation of the page it was placed on as the user saw it, so that it
    // reads upright there. `position` is then the block's top-left corner
    // as seen, and its lines run to the right and follow downwards as seen.
    const int drehung = 0;
};

// The directions in page space that a user sees as right and as down on a
// page shown turned by `drehung` quarter turns (its /Rotate over 90).
struct Blickrichtung {
    PdfPunkt rechts;
    PdfPunkt unten;
};
Blickrichtung blickrichtung(int drehung);

using SeitenTextPtr = std::shared_ptr<const SeitenText>;

}  // namespace velmor
