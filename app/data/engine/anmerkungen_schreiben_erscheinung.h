#pragma once
// How the system's own annotations look in a saved PDF, as plain geometry
// without the engine: the content streams of the drawn kinds (lines,
// shapes, freehand, signatures, clouds, polygons, carets and the note,
// attachment and sound icons) and the drawing of the kinds built from page
// objects (free text, stamps, text boxes, callouts, measurements, images).
//
// The writers of anmerkungen_schreiben turn these into the annotations'
// appearances; the screen painter can draw the same descriptions to compare
// what it shows with what other programs will show. Every coordinate is in
// page space, so an annotation passed in must already be moved by its page
// origin.

#include "data/anmerkungen/anmerkung.h"
#include "kern/pdf_geometrie.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <variant>

namespace velmor {

// [a b c d e f]: x' = a x + c y + e, y' = b x + d y + f.
using ErscheinungsMatrix = std::array<double, 6>;

// One step of a path.
struct PfadSchritt {
    enum Art : quint8 { bewegen, linie, kurve, schliessen };
    Art art = bewegen;
    // bewegen, linie: the point in `a`; kurve: controls `a`, `b`, end `c`.
    PdfPunkt a{};
    PdfPunkt b{};
    PdfPunkt c{};
    bool operator==(const PfadSchritt&) const = default;
};

// A path object: created at `start`, then the steps; or, with `rechteck`,
// a rectangle object (x, y, width, height of the rectangle).
struct ErscheinungsPfad {
    PdfPunkt start{};
    QList<PfadSchritt> schritte;
    std::optional<PdfRechteck> rechteck;
    // Fill colour (ARGB) and rule: 1 even-odd, 2 non-zero winding.
    std::optional<quint32> fuellung;
    int fuellRegel = 0;
    // Stroke colour (ARGB), width and line join (1 round; none: default).
    std::optional<quint32> kontur;
    double breite = 1;
    std::optional<int> verbindung;
};

// A text object of one line, its baseline origin at `position`.
struct ErscheinungsText {
    QString text;
    double groesse = 12;
    bool fett = false;
    quint32 farbe = 0xFF000000;
    PdfPunkt position{};
};

// The image of an image annotation: the unit square mapped by `matrix`;
// `alpha` the image's fill alpha when the annotation is translucent.
struct ErscheinungsBild {
    ErscheinungsMatrix matrix{};
    std::optional<int> alpha;
};

// One page object of an appearance, in painting order; `drehung` is applied
// after the object is placed (a stamp's turn about its centre).
struct ErscheinungsObjekt {
    std::variant<ErscheinungsPfad, ErscheinungsText, ErscheinungsBild> inhalt;
    std::optional<ErscheinungsMatrix> drehung;
};

namespace anmerkungen_schreiben {

// A number of an appearance stream: two decimals, ties away from zero on
// the exact double value, trailing zeros and a trailing point dropped
// (1.50 → "1.5", 2.00 → "2", −0.001 → "-0").
QString _z(double wert);

// `farbe` with its alpha byte replaced by the nearest integer to
// deckkraft × 255 (halves away from zero), clamped to 0 … 255.
quint32 _mitDeckkraft(quint32 farbe, double deckkraft);
// The alpha of an opacity: round(deckkraft × 255) clamped to 0 … 255.
int _alphaAus(double deckkraft);

// The normal appearance of an annotation of the content-stream kinds as one
// line of PDF content-stream text, from "q" to "Q". Kinds without such a
// drawing (markup, the page-object kinds) give the prefix and "Q".
QString erscheinungsbild(const Anmerkung& anmerkung);

// The page objects of the page-object kinds: `text`, `stempel`,
// `textkasten`, `legende`, the six measurement kinds and `bild`; empty for
// every other kind. Text sizes and widths of stamps and boxes are fitted by
// fixed character-width factors, not by measuring a font.
QList<ErscheinungsObjekt> erscheinungsObjekte(const Anmerkung& anmerkung);

// A circle of radius r around (x, y) as four Bézier curves.
ErscheinungsPfad _kreisPfad(double x, double y, double r);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
