#pragma once
// PDF to Word: each page's positioned text lines rebuilt into paragraphs
// (headings found by their line height, hyphenated line ends joined), a
// page without text lines as a picture of the page, and a page break before
// every page after the first, written as a WordprocessingML package.

#include "data/seitentext/text_aenderung.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>

namespace velmor::word_export {

struct Absatz {
    QString text;  // trimmed, never empty
    bool ueberschrift = false;
    bool operator==(const Absatz&) const = default;
};

// One page of the export: its paragraphs in reading order and, for a page
// without text lines, its picture as JPEG with its pixel size.
struct SeitenInhalt {
    QList<Absatz> absaetze;
    QByteArray bild;
    int bildBreite = 0;
    int bildHoehe = 0;
};

// The .docx of the PDF; `fortschritt` (done, total) before each page. The
// engine reads the pages, the pictures are coded off the calling thread.
QFuture<QByteArray> pdfAlsWord(QByteArray pdf, QString titel,
                               std::function<void(int erledigt, int gesamt)> fortschritt = {});

// The paragraphs of one page's lines: top to bottom, a line continues the
// paragraph above when it is of the same kind (heading or not), of about
// the same height and close below it.
QList<Absatz> absaetzeBilden(QList<TextZeile> zeilen);

// The package of the pages.
QByteArray docxErzeugen(const QList<SeitenInhalt>& seiten, const QString& titel);

}  // namespace velmor::word_export
