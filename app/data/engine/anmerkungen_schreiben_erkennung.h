#pragma once
// Form detection: proposing fillable fields for a page made without them,
// from what its drawing and text show (fill runs of "_", "." and "…",
// check-box squares and symbols, table cells, underlines). The worker half
// (anmerkungen_schreiben_erkennung.cpp) collects the page's geometry; the
// steps here are pure geometry on PdfRechteck values in points relative to
// the page origin, y upwards, and need no engine call.

#include "data/formular/formular.h"
#include "kern/pdf_geometrie.h"
#include "plattform/pdfium_api.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace velmor {

// One character of the page text in text-page order: its text (one
// character; check-box symbols already read as "☐") and its box.
struct ErkennungsZeichen {
    QString text;
    PdfRechteck box;
};

// One proposed field: its name, rectangle and type (text or check box).
struct ErkennungsVorschlag {
    QString name;
    PdfRechteck rechteck;
    FeldTyp typ = FeldTyp::text;
};

// What the evaluation of one page gives. `zuUmfangreich`: the page holds
// more pieces, characters, squares, widgets, cells or proposals than one
// page is evaluated with (see the limits below); it then gives no
// proposals at all, so that the one engine thread every render waits for is
// never held up by a crafted page.
struct ErkennungsErgebnis {
    QList<ErkennungsVorschlag> vorschlaege;
    bool zuUmfangreich = false;
};

// The fields detected on one page, as the editor adds them.
struct ErkannteFelder {
    QList<FormFeldZeiger> felder;
    bool zuUmfangreich = false;
};

// The grid the cell finder draws into: squares of side `c` points, with a
// free border of one square on every side.
struct ZellenRaster {
    double c = 1;
    int spalten = 0;
    int zeilen = 0;
};

namespace anmerkungen_schreiben {

// The limits of one page's evaluation: beyond any of them the page gives
// no proposals (ErkennungsErgebnis::zuUmfangreich). Real forms stay far
// below them; the steps after them grow with the product of two of these
// counts.
constexpr qsizetype maxErkennungsStuecke = 5'000;   // horizontal and vertical pieces together
constexpr qsizetype maxErkennungsZeichen = 20'000;
constexpr qsizetype maxErkennungsQuadrate = 1'000;
constexpr qsizetype maxErkennungsWidgets = 5'000;
constexpr qsizetype maxErkennungsZellen = 2'000;
constexpr qsizetype maxErkennungsVorschlaege = 2'000;
// The most squares of the cell finder's grid.
constexpr double maxRasterFelder = 2'000'000;

// A 2-D affine matrix in the PDF order: x' = a·x + c·y + e,
// y' = b·x + d·y + f. Default: the identity.
struct _Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static _Matrix aus(const FS_MATRIX& m);
    // This × other: maps a point first by `other`, then by this.
    _Matrix mal(const _Matrix& other) const;
    PdfPunkt anwenden(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

// Sorts one subpath (points in page space relative to the origin) into
// the collections: a closed shape of 4 to 6 points 5 to 20 wide and about
// square is a square candidate, a thin closed bar a piece, and the other
// steps of the path give a horizontal or vertical piece each where they
// are straight and at least 3 long. A subpath with a non-finite point
// gives nothing.
void pfadEinordnen(const QList<PdfPunkt>& punkte, QList<PdfRechteck>& waagrecht, QList<PdfRechteck>& senkrecht,
                   QList<PdfRechteck>& quadrate);

// Whether the character code in the font of that name is a check-box
// symbol: o, q and ¨ in Wingdings, o, p and q in ZapfDingbats (by the low
// byte of the code, name compared in lower case).
bool symbolKaestchen(unsigned int code, const QString& schrift);

// Joins pieces whose positions differ by at most 1.5 and that overlap or
// leave a gap of at most 3 along their direction into longer lines. The
// input is not changed; pieces with a non-finite edge are left out.
QList<PdfRechteck> linienVerbinden(const QList<PdfRechteck>& stuecke, bool waagrecht);

// The cell finder's grid for a page: c ≥ 1 chosen so that the grid holds
// at most maxRasterFelder squares; none for a size that is not finite and
// positive.
std::optional<ZellenRaster> _zellenRaster(double breite, double hoehe);

// The closed rectangular areas the lines enclose (bottom row of the grid
// first). Empty for a page size that is not finite and positive.
QList<PdfRechteck> zellenFinden(const QList<PdfRechteck>& waagrecht, const QList<PdfRechteck>& senkrecht,
                                double breite, double hoehe);

// Whether the rectangles overlap by at least `anteil` of the smaller one.
bool _ueberlappt(const PdfRechteck& a, const PdfRechteck& b, double anteil = 0.2);

// The characters grouped into lines, top to bottom, each sorted by links.
QList<QList<ErkennungsZeichen>> _textzeilen(const QList<ErkennungsZeichen>& zeichen);

// The labelled fields inside one table cell: (rectangle, label).
QList<QPair<PdfRechteck, QString>> _beschriftetInZelle(const PdfRechteck& zelle,
                                                        const QList<ErkennungsZeichen>& zeichen,
                                                        const QList<PdfRechteck>& kaestchen);

// Rows shaded every other line draw only the shaded rows' cells: the gap
// between two cells of one column (the same left and right edge) that is
// as high as each of them (within a fifth and the three points the grid's
// walls may take) is the white row's cell.
QList<PdfRechteck> zwischenZeilen(const QList<PdfRechteck>& zellen);

// The label text next to a rectangle: to its right, else to its left.
// Looking right it ends before the next of `kaestchen` on the line.
QString _beschriftung(const QList<ErkennungsZeichen>& zeichen, const PdfRechteck& rechteck, bool rechts,
                      const QList<PdfRechteck>& kaestchen = {});

// The proposals of one page in the order they are made, each named after
// a nearby label, unique on the page.
ErkennungsErgebnis erkennungAuswerten(const QList<PdfRechteck>& widgets, const QList<PdfRechteck>& quadrate,
                                      QPair<double, double> seitenGroesse, const QList<PdfRechteck>& senkrecht,
                                      const QList<PdfRechteck>& waagrecht, const QList<ErkennungsZeichen>& zeichen);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
