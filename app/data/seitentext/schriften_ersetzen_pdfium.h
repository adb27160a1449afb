#pragma once
// The fonts a document's text is set in, and setting the text of chosen
// fonts anew in another font, typically to embed what the file does not.

#include "data/seitentext/schrift_stil.h"
#include "plattform/engine_objekte.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

namespace velmor {

// Text objects set anew in another font, and those left as they were.
struct SchriftErsetzung {
    int ersetzt = 0;
    int uebersprungen = 0;
    bool operator==(const SchriftErsetzung&) const = default;
};

// One font of the font list: its base name without a subset prefix,
// whether its program is embedded (as the last text object seen in it
// says), how many top-level text objects use it and on which pages
// (1-based, ascending, each once).
struct SchriftEintrag {
    QString name;
    bool eingebettet = false;
    int anzahl = 0;
    QList<int> seiten;
    bool operator==(const SchriftEintrag&) const = default;
};

namespace anmerkungen_schreiben {

// "ABCDEF+Arial" → "Arial": a name longer than seven characters whose
// seventh is "+" loses the first seven; any other name stays whole.
QString _ohneTeilmenge(const QString& name);

// The fonts of the top-level text objects of every page (text inside form
// objects is not counted), sorted by their names in lower case. Pages that
// do not load are passed over.
QFuture<QList<SchriftEintrag>> schriftenAuflisten(qint64 handle);
QList<SchriftEintrag> _schriftenImHintergrund(FPDF_DOCUMENT dokument);

// The replacement in the document with that handle; an empty map gives
// zero counts at once, without engine work.
QFuture<SchriftErsetzung> schriftenErsetzenInDokument(qint64 handle, const QMap<QString, QString>& ersetzen);
// Its worker half: every
// top-level text object whose font name (as the list gives it) `ersetzen`
// maps to a target key is set anew in the target font, keeping its text,
// size, matrix, colours, render mode and place among the page's objects.
// Keys "helvetica", "times" and "courier" take the standard font, and only
// for text WinAnsi can hold; any other key the installed file of the
// target family and style, and only when it has a glyph for every
// character. An object without a fitting font, with only white space or
// an unknown character (U+FFFD) as its text, or on a page with two fonts
// of one base name (which the engine cannot write again), stays as it was
// and counts as skipped; one with no text is not counted.
SchriftErsetzung _ersetzenImHintergrund(FPDF_DOCUMENT dokument, const QMap<QString, QString>& ersetzen,
                                        const SchriftDateien& dateien);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
