#pragma once
// New PDFs from text, images and scanned pages.

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

namespace velmor {

// One scanned page image: the image file's bytes and its resolution in
// dots per inch when known.
struct ScanBild {
    QByteArray bytes;
    std::optional<double> dpi;

    bool operator==(const ScanBild&) const = default;
};

namespace scan_pdf {

// Typesets the text on A4 pages; `markdown` turns headings, lists and bold
// marks into formatting; `titel` becomes the document title.
QFuture<QByteArray> textZuPdf(const QString& text, bool markdown, const std::optional<QString>& titel);

// One page per image, in list order; an image without resolution gets the
// A4 width and its own aspect ratio.
QFuture<QByteArray> bilderZuPdf(const QList<ScanBild>& bilder);

// "Scan 2024-03-07 09-05.pdf": the name of a new scan document at `zeit`
// (local time).
QString scanName(const QDateTime& zeit = QDateTime::currentDateTime());

}  // namespace scan_pdf
}  // namespace velmor
