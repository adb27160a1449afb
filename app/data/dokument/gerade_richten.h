#pragma once
// Pixel work on rendered scan pages: the slant of the text lines found by a
// projection profile and turned back, and the clean-up modes (inverted,
// grey, black and white, contrast stretch). Pure functions, meant to run
// off the window's thread on a copy of the page's pixels.
// Pixels: four bytes each in the order blue, green, red, alpha, rows top to
// bottom without padding.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace velmor::gerade_richten {

// What one page's pixel work gives: the new page picture as JPEG, or none
// when the page stays as it is, and the angle in degrees the content was
// turned by (0 in the clean-up modes).
struct GeradeErgebnis {
    std::optional<QByteArray> jpeg;
    double winkel = 0;
};

// One page a deskew or clean-up replaced: its 0-based index and the angle.
struct GeradeSeite {
    int seite = 0;
    double winkel = 0;
    bool operator==(const GeradeSeite&) const = default;
};

// What a deskew or clean-up run did: the pages it replaced, in ascending
// order, and how many chosen pages it left alone because they are normal
// PDF pages (text or drawings), not scans.
struct GeradeLauf {
    QList<GeradeSeite> seiten;
    int normaleSeiten = 0;
};

// Slants below this many degrees are left alone.
inline constexpr double kleinsterWinkel = 0.15;
inline constexpr int jpegQualitaet = 88;

// The grey value of a pixel, truncating: (299 R + 587 G + 114 B) / 1000.
inline int grauwert(const uchar* bgra) { return (299 * bgra[2] + 587 * bgra[1] + 114 * bgra[0]) / 1000; }

// The rotation in degrees (positive = clockwise on screen) that brings the
// text lines of a page of grey values (one byte per pixel, `breite` ×
// `hoehe`) back to horizontal; searched from −5° to +5° in steps of 0.02°.
// 0 for a page with fewer than 200 dark samples.
double schraeglageSchaetzen(const uchar* grau, int breite, int hoehe);

// The image turned by `winkel` degrees clockwise about its centre, same
// size, the corners the turn uncovers white.
QImage geradeDrehen(const QImage& bild, double winkel);

// Deskews one page: the slant is estimated on a copy at most 1200 pixels
// wide; a page turned by at least `kleinsterWinkel` comes back as JPEG.
// The pixels are the page unturned; `vierteldrehungen` (clockwise) is the
// turn it is shown with, in which its lines run level when it is read.
GeradeErgebnis seiteGeradeRechnen(const QByteArray& pixel, int breite, int hoehe, int vierteldrehungen = 0);

// Cleans one page with `pixelAufbereiten` and returns it as JPEG, angle 0.
GeradeErgebnis seiteAufbereiten(QByteArray pixel, int breite, int hoehe, const QString& modus);

// In place over the whole pixels of the buffer, alpha untouched:
// "umkehren" inverts, "grau" makes grey, "sw" black and white at the Otsu
// threshold, any other mode stretches the contrast between the 5 % and 70 %
// grey levels (left as it is when they lie less than 16 apart).
void pixelAufbereiten(QByteArray& pixel, const QString& modus);

// The Otsu threshold of a grey histogram; 127 for an empty histogram or
// one with a single occupied level.
int otsuSchwelle(const std::array<qint64, 256>& histogramm);

}  // namespace velmor::gerade_richten
