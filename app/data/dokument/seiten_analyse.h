#pragma once
// Read-only looks at pages and files: blank pages, repeated pages, word and
// character counts, a size text and where the bytes of a PDF file go.
// Pixels: four bytes each (blue, green, red, alpha), rows top to bottom
// without padding; only the first three bytes of a pixel are read.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace velmor {

class QuellSeite;
using QuellSeitePtr = std::shared_ptr<const QuellSeite>;
class SeitenEintrag;
using SeitenEintragPtr = std::shared_ptr<const SeitenEintrag>;

struct TextZaehlung {
    int woerter = 0;
    // Code points, spaces and tabs included, line breaks not.
    int zeichen = 0;
    int zeichenOhneLeer = 0;
    // Lines with more than white space.
    int zeilen = 0;
    bool operator==(const TextZaehlung&) const = default;
};

// Groups of 0-based page indices, ascending in each; the first of a group
// stays, the others repeat it.
using SeitenGruppen = QList<QList<int>>;

namespace seiten_analyse {

// The share of dark pixels (any colour byte below 200) inside a margin of
// 4 % on every side; 0 when nothing lies inside.
double dunkelAnteil(const uchar* pixel, qsizetype laenge, int breite, int hoehe);

// A page without text whose rendering (long side 400 pixels, annotations
// and fields drawn) has at most 0.2 % dark pixels inside the margin. A page
// the engine does not draw is not blank.
QFuture<bool> seiteLeer(QuellSeitePtr seite);

// 576 lower-case hex digits: the mean grey of the cells of a 24 × 24 grid
// in 16 levels, row by row.
QString bildFingerabdruck(const uchar* pixel, qsizetype laenge, int breite, int hoehe);

// The indices grouped by equal key, groups of two or more, ordered by
// their first member.
SeitenGruppen gleicheSeiten(const QStringList& schluessel);

// The key under which a page repeats another: its shown size in whole
// points ("595x842"), the number of its own annotations, its trimmed text
// and the fingerprint of a rendering with the long side at 96 pixels
// (annotations and fields drawn, on white), joined by "|". Text and
// picture are read in one job, so a page costs one trip to the engine.
QFuture<QString> doppelSchluessel(SeitenEintragPtr eintrag);

// The pages of the list grouped by equal doppelSchluessel, as gleicheSeiten
// groups them; one page at a time, each rendering released before the next.
QFuture<SeitenGruppen> gleicheSeitenNachSchluessel(QList<SeitenEintragPtr> eintraege);

// Repeated pages of a page list: pages whose size, turn, text, own
// annotations, additions, text edits and 24 × 24 thumbnail agree, each
// group then confirmed on a finer rendering, so that pages that differ in
// detail only (two filled copies of one form without text) stay apart.
QFuture<SeitenGruppen> doppelteSeitenFinden(const QList<SeitenEintragPtr>& eintraege);

// Words, characters with and without white space, and non-blank lines;
// carriage returns are ignored.
TextZaehlung textZaehlen(const QString& text);

// "1023 Bytes", "2 KB", "1,5 MB".
QString groesseText(qint64 bytes);

// Where the bytes of a PDF file go, by eight categories in a fixed order
// ("Bilder", "Schriften", "Seiteninhalt", "Kommentare und Formular",
// "Dateianhänge", "Lesezeichen und Struktur", "Metadaten", "Sonstiges");
// what no object claims counts as "Sonstiges". Objects inside object
// streams are not seen one by one. Linear in the length of any input.
QList<std::pair<QString, qint64>> platzbedarf(const QByteArray& pdf);

}  // namespace seiten_analyse
}  // namespace velmor
