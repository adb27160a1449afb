#pragma once
// Ranges of the page text and their line rectangles: the text of pages read
// in one engine job, and the merged line boxes of a range of it.

#include "data/pdf_geometrie.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

namespace velmor {

// A half-open range of a page's text in UTF-16 code units.
struct TextSpanne {
    int start = 0;
    int ende = 0;
    bool operator==(const TextSpanne&) const = default;
};

// One page to search: an open engine document and the 0-based index of the
// page in it.
struct MusterSeite {
    qint64 handle = 0;
    int index = 0;
};

namespace schwaerzen_muster {

// The hits the search stops at: a pattern that matches nearly everything
// must not flood the document with marks.
inline constexpr int maxTreffer = 5000;

// The text of each page with one box per UTF-16 code unit (relative to the
// page origin), read in one engine job; an empty text for a page that
// cannot be read.
QFuture<QList<std::pair<QString, QList<PdfRechteck>>>> seitenTexteLesen(const QList<MusterSeite>& seiten);

// The line rectangles of a range: the boxes of its non-blank characters
// with a positive size, merged into lines.
QList<PdfRechteck> bereichRechtecke(const QString& text, const QList<PdfRechteck>& boxen, const TextSpanne& bereich);

}  // namespace schwaerzen_muster
}  // namespace velmor
