#pragma once
// Calibrated measuring areas of a page and the page viewports (/VP with a
// rectilinear /Measure dictionary) they are stored as, so that other PDF
// programs measure at the same scale.

#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace velmor {

class PdfObjekte;

// One calibrated measuring area of a page. Compared by value.
struct Messbereich {
    // N of the scale 1:N.
    double massstab = 100;
    // The area in page space; none = the whole page.
    std::optional<PdfRechteck> box;
    // The viewport's /Name; empty when it has none.
    QString name;

    bool operator==(const Messbereich& o) const = default;

    // The box mapped by p ↦ p·f + (dx, dy) and the scale divided by f, so
    // that measurements keep their real values when page content is scaled.
    // Callers pass f > 0.
    Messbereich transformiert(double f, double dx, double dy) const;
    Messbereich verschoben(double dx, double dy) const;
};

size_t qHash(const Messbereich& m, size_t seed = 0);

namespace messbereich {

// The area that applies at the point: the smallest box that contains it
// (the first one on equal areas), else the first area without a box, else
// none.
std::optional<Messbereich> messbereichBei(const QList<Messbereich>& bereiche, const PdfPunkt& punkt);

// The measuring areas of every page, read from the viewports (/VP) of the
// parsed file: page index (0-based, in the order of PdfObjekte::seiten) to
// the page's readable areas; pages without one are absent. Never fails: an
// unreadable page tree gives the empty map, an unreadable viewport is
// skipped.
QMap<int, QList<Messbereich>> messbereicheAus(const PdfObjekte& objekte);

// The file with the areas written as the viewports of their pages, in one
// incremental update: each listed page loses its old /VP and gets one
// viewport per area (a page with an empty list only loses its /VP). The
// input itself when nothing changes. Pages that do not exist or are no
// plain dictionary are left alone, and so is a page whose old /VP is
// neither an array nor a reference (it cannot be cut, and a second /VP
// would make the key ambiguous). Throws FormatFehler for input the
// incremental writer cannot read and for an unclosed dictionary or array.
// `seitenzahl` as for struktur_nachtrag::lesezeichenSchreiben.
QByteArray messbereicheSchreiben(const QByteArray& daten, const QMap<int, QList<Messbereich>>& bereiche,
                                 std::optional<qsizetype> seitenzahl = std::nullopt);

// ---- Reading a viewport -----------------------------------------------------
// What one /VP entry says, taken out of the PDF objects by the reader.
struct ViewportAngaben {
    // /Measure resolves to a dictionary whose /X is a non-empty array whose
    // first entry resolves to a dictionary.
    bool messungVorhanden = false;
    // /Subtype of /Measure with its leading "/" when it is a name ("/RL").
    std::optional<QString> subtyp;
    // /C of the first /X number format when it is a number.
    std::optional<double> c;
    // /U of that number format when it is a string.
    std::optional<QString> einheit;
    // /BBox when it is an array of exactly four entries, normalised, in
    // default user space (see _boxAus).
    std::optional<PdfRechteck> bbox;
    // /Name when it is a string.
    QString name;
};

// Metres per unit of the units that /U may name (trimmed, any case).
std::optional<double> _einheitInMetern(const QString& einheit);
// The scale N from a rectilinear number format, or none when the viewport
// cannot be read.
std::optional<double> _massstabAus(const ViewportAngaben& angaben);
// A box from the entries of a PDF array: none unless there are exactly
// four; an entry that is no number (none) counts as 0; normalised.
std::optional<PdfRechteck> _boxAus(const QList<std::optional<double>>& eintraege);
// The measuring area of one viewport on a page whose normalised page box
// (crop box, else media box) is `seitenBox`; none when it is unreadable.
// A box covering at least 98 % of the page box counts as the whole page.
std::optional<Messbereich> _bereichAus(const ViewportAngaben& angaben, const std::optional<PdfRechteck>& seitenBox);

// ---- Writing viewports ------------------------------------------------------
// Exactly 3 decimals, then trailing zeros and a trailing point removed
// (12.5, 100, 0); C locale.
QString _zahl(double wert);
// The same with 10 decimals, for /C.
QString _c(double wert);
// The page box written in a page dictionary's text: the first /CropBox
// array, else the first /MediaBox array; (0, 0, 612, 792) unless that holds
// exactly four numbers. Normalised. The writer falls back on it only when
// neither the page nor its ancestors give a box the reader would see.
PdfRechteck _rohBox(const QString& seitenDict);
// The page dictionary text without its /VP entry (key, white space and
// value); none when the value is neither an array nor a reference.
std::optional<QString> _ohneVp(const QString& seitenDict);
// One viewport dictionary; its /BBox is the area's box moved by the lower
// left corner of `rohBox`, or `rohBox` itself for an area without box.
QString _viewport(const Messbereich& bereich, const PdfRechteck& rohBox);
// A page dictionary text (ending in ">>", its old /VP already removed) with
// " /VP [ … ]" appended for a non-empty list; unchanged for an empty one.
QString _vpAnhaengen(const QString& seitenDict, const QList<Messbereich>& bereiche, const PdfRechteck& rohBox);

}  // namespace messbereich
}  // namespace velmor
