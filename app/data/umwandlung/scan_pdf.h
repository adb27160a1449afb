#pragma once
// New PDFs from text, images and scanned pages.

#include "kern/scan_bild.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class PdfBearbeitung;
class TextErkenner;

namespace scan_pdf {

// Typesets the text on A4 pages with margins of 56.7 points, embedded
// TrueType fonts (the system's embeddable font, DejaVu Sans Bold for bold)
// and one block per line; `markdown` turns "#" headings, "-"/"*" bullets
// and "**" bold runs into formatting; `titel` becomes the document title.
QFuture<QByteArray> textZuPdf(const QString& text, bool markdown, const std::optional<QString>& titel);

// One page per image, in list order, the image filling it; an image
// without resolution gets the A4 width and its own aspect ratio. A JPEG
// goes in unchanged, turned on the page as its EXIF orientation says; other
// formats are decoded. An image that cannot be read fails the whole
// conversion with FormatFehler.
QFuture<QByteArray> bilderZuPdf(const QList<ScanBild>& bilder);

// Whether `bild` becomes a page as bilderZuPdf makes it, with the same
// FormatFehler when not (naming it as image `nummer`): a page that cannot
// be read is refused as it arrives, before it can cost the others.
void bildPruefen(const ScanBild& bild, int nummer);

// The scanned pages as a new document named `name`, each recognised with
// `erkenner` one after the other (progress: page just started, page
// count); the lines become the invisible text layer when it is saved. A
// page whose recognition fails stays without recognised text and the
// others go on: seitenOhneText names them.
QFuture<std::shared_ptr<PdfBearbeitung>> scanOeffnen(const QList<ScanBild>& bilder,
                                                     std::shared_ptr<TextErkenner> erkenner,
                                                     std::function<void(int, int)> fortschritt, const QString& name);

// The 1-based numbers of the pages no recognition ran for.
QList<int> seitenOhneText(const PdfBearbeitung& dokument);

// "Scan 2024-03-07 09-05.pdf": the name of a new scan document at `zeit`
// (local time).
QString scanName(const QDateTime& zeit = QDateTime::currentDateTime());

}  // namespace scan_pdf
}  // namespace velmor
