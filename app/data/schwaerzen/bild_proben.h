#pragma once
// The samples of an image in a PDF: its data decoded through its filters
// (Flate with predictors, ASCII hex and base-85, run length, JPEG), the
// samples under areas of the page set to black, and the image written again
// with Flate in its own colour space. Every sample outside the areas stays
// as it was decoded.

#include "data/pdf/pdf_objekte.h"
#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace velmor::bild_proben {

// An affine map of PDF, row-vector convention: (x, y) → (a x + c y + e, b x + d y + f).
struct Abbildung {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    PdfPunkt abbilden(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    double det() const { return a * d - b * c; }
    // This map followed by `danach`.
    Abbildung dann(const Abbildung& danach) const;
};

// Decoded image samples, rows packed to whole bytes.
struct Proben {
    int breite = 0;
    int hoehe = 0;
    int bits = 8;
    int komponenten = 1;
    QByteArray daten;
    qsizetype zeilenBytes() const { return (qsizetype(breite) * komponenten * bits + 7) / 8; }
};

// The images this pass decodes at most: samples in bytes.
inline constexpr qint64 maxProbenBytes = 200'000'000;

// The data of an image decoded through the filters its dictionary names
// (also the abbreviations of inline images). `komponenten` comes from its
// colour space. A FormatFehler for a filter this pass does not decode (LZW,
// CCITT, JBIG2, JPEG 2000), a JPEG in CMYK, data that do not fit the
// dictionary or exceed the bound.
Proben lesen(const PdfDict& dict, const QByteArray& roh, int komponenten);

// Sets to black the samples of every pixel that shares a part of positive
// area with one of the areas (pixelTrifft); `einheit` maps the image's unit
// square onto the page. `schwarz` holds the
// value of each component (scaled to the maximum of its bits). The number
// of pixels changed.
int schwaerzen(Proben& p, const Abbildung& einheit, const QList<PdfRechteck>& bereiche, const QList<int>& schwarz);

// The pixels of a `breite` × `hoehe` image, rows counted from the top,
// that may lie under an area: the box around the area's four corners, given
// in the image's unit square, clamped to the image.
struct PixelFenster {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
PixelFenster pixelFenster(const PdfPunkt (&ecken)[4], int breite, int hoehe);

// Whether pixel (x, y) of a `breite` × `hoehe` image (rows counted from the
// top), drawn through `einheit`, shares a part of positive area with
// `bereich`. A pixel the area covers by a sliver shows a sliver of what lies
// under the area; one that only touches its edge shows nothing of it.
bool pixelTrifft(const Abbildung& einheit, int breite, int hoehe, int x, int y, const PdfRechteck& bereich);

// Whether the box from (u0, v0) to (u1, v1), drawn through `m`, shares a
// part of positive area with `bereich`. A box without width or height (a
// glyph that does not advance) meets it when it touches it. Any NaN misses.
bool boxTrifft(const Abbildung& m, double u0, double v0, double u1, double v1, const PdfRechteck& bereich);

// The samples packed with Flate.
QByteArray packen(const Proben& p);

// A filter of a stream, as its dictionary names it (abbreviations of
// inline images spelt out), with its parameters.
struct StromFilter {
    QByteArray name;
    PdfDict parameter;
};
// The filters a stream dictionary (or an inline image's) names, in order;
// a FormatFehler for an entry that is no name.
QList<StromFilter> filterVon(const PdfDict& dict);
// The data through one filter that needs nothing outside the stream:
// ASCII hex and base-85, run length, Flate and LZW with their predictors;
// at most `max` bytes come out. None for another filter (DCT, CCITT,
// JBIG2, JPEG 2000, Crypt); a FormatFehler for data it cannot read.
std::optional<QByteArray> filterAnwenden(const StromFilter& filter, QByteArrayView daten, qint64 max);

// The decoders of the filters, open for tests.
QByteArray _asciiHex(QByteArrayView d);
QByteArray _ascii85(QByteArrayView d);
QByteArray _lauflaenge(QByteArrayView d, qint64 max);
QByteArray _lzw(QByteArrayView d, bool frueh, qint64 max);
QByteArray _praediktor(const QByteArray& d, int praediktor, int farben, int bits, int spalten);

}  // namespace velmor::bild_proben
