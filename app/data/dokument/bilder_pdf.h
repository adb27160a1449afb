#pragma once
// Pages that replace others by a picture of themselves: the one page of a
// PDF drawn unturned, and a new PDF whose pages each show one JPEG picture
// filling the page.

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>

namespace velmor {

struct BildSeite {
    QByteArray jpeg;
    // Page size in points.
    double breite = 0;
    double hoehe = 0;
};

// The drawn page (ARGB32: BGRA bytes) and its unturned size in points.
struct GerenderteSeite {
    QImage bild;
    double breite = 0;
    double hoehe = 0;
    // The page's turn in quarter turns clockwise (0 to 3), which the
    // picture leaves out.
    int vierteldrehungen = 0;
};

namespace bilder_pdf {

// The only page of `pdf` unturned over white, with its annotations and
// fields, at `massstab` pixels per point but at most `maxPixel` pixels; on
// the engine thread. A null picture when the engine draws nothing;
// ZustandsFehler naming page `seitenNummer` when the file does not open.
GerenderteSeite einzelseiteRendern(const QByteArray& pdf, int seitenNummer, double massstab, double maxPixel);

// The PDF of the pages, in order, made on the engine thread; ZustandsFehler
// when the engine takes a picture or a page not.
QFuture<QByteArray> bilderPdf(QList<BildSeite> seiten);

}  // namespace bilder_pdf
}  // namespace velmor
