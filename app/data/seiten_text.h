#pragma once
// A block of new content placed on a page (filled rectangles, straight
// lines and a text of one or more lines), kept per page by the document
// model and drawn into the page content by the save pipeline.

#include "data/pdf_geometrie.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace velmor {

// The record lives in its own namespace for now: plattform/ansicht_typen.h
// already declares a velmor::SeitenText of its own (a page's text with its
// character boxes), and two classes of one name in one namespace would
// break the build or, worse, share one destructor at link time.
namespace seiten_text {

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
};

}  // namespace seiten_text

using SeitenTextPtr = std::shared_ptr<const seiten_text::SeitenText>;

}  // namespace velmor
