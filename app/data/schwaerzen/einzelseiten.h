#pragma once
// Pages of a file taken out one at a time as files of their own, changed
// there by the engine, and put back as one incremental update. The engine,
// writing a page's content anew, looks through the whole document that
// holds the page for objects with several references; a page written in a
// file of its own costs the same in a document of ten pages or of a
// thousand.
//
// The file of one page holds the page and what it references, numbered
// anew from 1, with a page tree and a catalog of its own; references to
// other pages, to the page tree and to the catalog stay as numbers without
// an object. Putting the page back keeps every object the engine left as it
// was under its old number. An object the engine changed or made, and one
// that references such, comes back under a new number, so that a font or a
// resource dictionary shared with another page never changes there; the
// page keeps its number and its place in the page tree.

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <optional>

namespace velmor {

class EinzelSeiten {
public:
    // A FormatFehler when the file's cross-reference data cannot be read.
    explicit EinzelSeiten(const QByteArray& pdf);

    int seitenzahl() const { return int(_seiten.size()); }

    // The file of page `index` (0-based) alone; none when there is no such
    // page or an object it references cannot be read.
    std::optional<QByteArray> herausloesen(int index);

    // Page `index` as the engine wrote it into `bearbeitet`, the file of
    // herausloesen() changed and saved. A ZustandsFehler when the page was
    // not taken out or cannot be read in `bearbeitet`.
    void einsetzen(int index, const QByteArray& bearbeitet);

    // The file with every page put back in one incremental update; the
    // bytes as given when none was.
    QByteArray zusammengesetzt() const;

private:
    // One page taken out: per new number (from 1) the old number, the
    // value as written (none for a reference kept without its object) and
    // the stream data.
    struct Auszug {
        QList<qint64> herkunft;
        QList<std::optional<PdfWert>> werte;
        QList<std::optional<QByteArray>> daten;
        PdfWert eltern;
    };

    PdfRoh _roh;
    PdfObjekte _o;
    QList<qint64> _seiten;
    QSet<qint64> _seitenMenge;
    // The catalog and the page tree's nodes: never taken along.
    QSet<qint64> _baum;
    std::optional<PdfVerweis> _wurzel;
    qint64 _naechste = 1;
    QHash<int, Auszug> _auszuege;
    QMap<qint64, QByteArray> _nachtrag;
};

}  // namespace velmor
