#pragma once
// Stroked lines cut at redaction areas. What the stroke draws wholly under
// an area goes from the path; what it draws beside an area stays, so that
// every pixel beside the area looks as before. A line that crosses an edge
// at a right angle ends exactly on that edge; one that crosses it at a
// slant keeps the stretch whose stroke still shows beside the area (half
// the line width times the cotangent of the angle), and no more. A curve
// goes whole when its stroke lies under an area and stays a curve when it
// misses them all; one that crosses an area's edge becomes lines that
// stray from it by far less than a device pixel (abflachen), cut like any
// other line. A dash pattern goes on where it stood: each part that begins
// within a subpath gets the phase the pattern had there.
//
// Coordinates are user space; the areas are in the space the matrix `ctm`
// maps user space to.

#include "data/schwaerzen/bild_proben.h"
#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QList>
#include <optional>
#include <utility>

namespace velmor::linien_schneiden {

// One segment: a straight line, or a cubic curve with two control points,
// from the end of the segment before (or the subpath's start) to `ende`.
struct Abschnitt {
    bool kurve = false;
    PdfPunkt k1, k2;
    PdfPunkt ende;
    // A line of a flattened curve: the stroke runs on from the segment
    // before without a join.
    bool glatt = false;
};

struct Teilpfad {
    PdfPunkt start;
    QList<Abschnitt> abschnitte;
    bool geschlossen = false;
};

// The stroke's parameters in user space (width, cap, join, miter limit,
// dash array and phase).
struct Strich {
    double breite = 1;
    int kappe = 0;
    int ecke = 0;
    double gehrung = 10;
    QList<double> muster;
    double phase = 0;
};

enum class Schnitt {
    // Nothing the stroke draws lies wholly under an area.
    daneben,
    // Everything it draws does: the path goes.
    entfernt,
    // `inhalt` holds what is drawn instead.
    geschnitten,
    // A join or cap under an area reaches out beside it: cutting would
    // change what is seen there, so the path stays whole.
    unschneidbar,
};

struct Ergebnis {
    Schnitt art = Schnitt::daneben;
    // Path construction and stroke operators (each stroke ends in "S";
    // parts with a phase of their own stand in "q … Q").
    QByteArray inhalt;
    // A curve across an area's edge stayed whole (with `daneben` and
    // `geschnitten`): something stays under the cover.
    bool verblieben = false;
};

// How far the lines of a flattened curve stray from it on the page at
// most, in points: a twentieth of a device pixel at 300 dpi, so that the
// parts beside an area draw as the curve did.
inline constexpr double abflachToleranz = 0.012;
// The most lines one curve becomes.
inline constexpr int maxAbflachSchritte = 4096;

// The cubic curve from p0 over k1 and k2 to p3 as the end points of lines
// at even steps of its parameter (p0 itself not among them), so many that
// they stray from the curve by at most `toleranz`, measured after `ctm`;
// at most maxAbflachSchritte.
QList<PdfPunkt> abflachen(const PdfPunkt& p0, const PdfPunkt& k1, const PdfPunkt& k2, const PdfPunkt& p3,
                          const bild_proben::Abbildung& ctm, double toleranz = abflachToleranz);

Ergebnis schneiden(const QList<Teilpfad>& pfad, const bild_proben::Abbildung& ctm, const Strich& strich,
                   const QList<PdfRechteck>& bereiche);

// The parameter interval of the segment p0→p1 inside the closed rectangle
// (parametric clipping); none when it misses it or only touches a corner.
std::optional<std::pair<double, double>> innenBereich(const PdfPunkt& p0, const PdfPunkt& p1,
                                                      const PdfRechteck& bereich);

// The parameter intervals of the segment p0→p1 (user space) over which the
// stroke's cross-section of half width `halb` lies wholly inside `bereich`
// (in the space `ctm` maps to); none when there is no such stretch. With
// `halb` 0 the interval of the line itself inside the area.
std::optional<std::pair<double, double>> _querschnittInnen(const PdfPunkt& p0, const PdfPunkt& p1, double halb,
                                                          const bild_proben::Abbildung& ctm,
                                                          const PdfRechteck& bereich);

}  // namespace velmor::linien_schneiden
