#pragma once
// Plain values of the PDF viewer component (plattform/pdf_ansicht.h) and
// the geometry that ties its coordinate systems together.
//
// Coordinate systems, from the screen inwards:
// - window: the top-level window's coordinates (QWidget::window());
// - viewer-local: the viewer widget's own coordinates, logical pixels;
// - document: the laid-out document, 1 unit = 1 point at zoom 1, y down;
//   the view matrix maps document to viewer-local (scale, then translate);
// - page point: PDF user space in points relative to the page origin (the
//   lower-left corner of the crop box, else of the media box), y up, not
//   rotated (PdfPunkt, PdfRechteck);
// - overlay: a page layer's own widget coordinates (the page as shown,
//   top-left origin, scaled to the layer's size).

#include "kern/pdf_geometrie.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QPainter;

namespace velmor {

// One page of a viewer document.
struct AnsichtSeite {
    int nummer = 0;       // 1-based
    double breite = 0;    // as displayed: the page's /Rotate applied, points
    double hoehe = 0;
    int drehung = 0;      // the page's /Rotate in quarter turns clockwise, 0..3
    PdfPunkt ursprung;    // page origin in user space (crop box, else media box)
    bool geladen = false; // measured from the loaded page, not only sized
    int annots = 0;       // relevant annotations (counted when measured)

    bool operator==(const AnsichtSeite& o) const {
        return nummer == o.nummer && breite == o.breite && hoehe == o.hoehe && drehung == o.drehung &&
               ursprung == o.ursprung && geladen == o.geladen && annots == o.annots;
    }
    // The page's size before its /Rotate, in page space.
    double ungedrehteBreite() const { return drehung % 2 ? hoehe : breite; }
    double ungedrehteHoehe() const { return drehung % 2 ? breite : hoehe; }
};

// Where "go to page" puts the page: its top at the top of the view, the
// whole page in view (zooming to fit), or what the viewer is configured to.
enum class SeitenAnker { Oben, Ganz, Vorgabe };

// The result of a page layout: the document size and one rectangle per page
// in page order, in document units (y down).
struct SeitenAnordnung {
    QSizeF groesse;
    QList<QRectF> rechtecke;
};
using SeitenLayoutFunktion = std::function<SeitenAnordnung(const QList<AnsichtSeite>& seiten)>;

// The characters of a page as the viewer reads them: the page's text with
// one character box per UTF-16 index of `text`, in page space (y up). Boxes of generated characters (line breaks the engine
// inserts) may be empty.
struct SeitenZeichen {
    int seite = 0;  // 1-based
    QString text;
    QList<PdfRechteck> zeichenBoxen;
};

// A range of a page's text, [start, ende) in UTF-16 indices.
struct TextBereich {
    int seite = 0;  // 1-based
    QString seitenText;
    QList<PdfRechteck> zeichenBoxen;
    int start = 0;
    int ende = 0;

    QString text() const { return seitenText.mid(start, ende - start); }
    bool operator==(const TextBereich&) const = default;
};

// A destination inside the document: a page and optionally a point on it
// (page space) and a zoom.
struct LinkZiel {
    int seite = 0;  // 1-based
    std::optional<double> links;
    std::optional<double> oben;
    std::optional<double> zoom;
    bool operator==(const LinkZiel&) const = default;
};

// A link of a page: a link annotation (with a destination or a URI), or a
// web address found in the page text (`webAdresse`, always with a URI).
struct PdfLink {
    int seite = 0;                     // 1-based page the link sits on
    QList<PdfRechteck> rechtecke;      // page space
    std::optional<LinkZiel> ziel;
    QString uri;                       // empty when the link has none
    bool webAdresse = false;
    bool operator==(const PdfLink&) const = default;
};

// A 4×5 colour matrix, rows R, G, B, A; each row gives the new channel as
// m0·R + m1·G + m2·B + m3·A + m4, channels and offset in 0..255.
using FarbMatrix = std::array<double, 20>;

// Drawn under (background painters) or over (page painters) each page
// image, in viewer-local coordinates; `seitenRechteck` is the page on screen.
using SeitenMaler = std::function<void(QPainter& maler, const QRectF& seitenRechteck, const AnsichtSeite& seite)>;

// (page width, page height in points, wanted scale) → the scale to render at.
using RenderSkalaRegel = std::function<double(double breite, double hoehe, double skala)>;

namespace ansicht_geometrie {

// Page point → the same point as a fraction (0..1, 0..1) of the page as
// displayed (top-left origin, rotation applied), and back.
QPointF seitenPunktZuAnteil(const AnsichtSeite& seite, const PdfPunkt& punkt);
PdfPunkt anteilZuSeitenPunkt(const AnsichtSeite& seite, const QPointF& anteil);

// Page point → a point in `ziel`, the rectangle the page is shown in
// (document rectangle, overlay rectangle, page on screen), and back.
QPointF seitenPunktInRechteck(const AnsichtSeite& seite, const PdfPunkt& punkt, const QRectF& ziel);
PdfPunkt rechteckZuSeitenPunkt(const AnsichtSeite& seite, const QPointF& punkt, const QRectF& ziel);
// A page rectangle shown in `ziel` (normalised).
QRectF seitenRechteckInRechteck(const AnsichtSeite& seite, const PdfRechteck& r, const QRectF& ziel);

// The default single column: pages centred on the widest page, `rand`
// around and between them, document width = widest + 2·rand.
SeitenAnordnung einspaltig(const QList<AnsichtSeite>& seiten, double rand = 8);

// The characters [start, ende) of a page text (white space and empty boxes
// left out) merged into one rectangle per line, in text order.
QList<PdfRechteck> zeilenRechtecke(const QString& text, const QList<PdfRechteck>& boxen, int start, int ende);

// The default render-scale rule: at most 16,000,000 pixels and 8192 pixels
// per edge for one page image; pages without area keep the wanted scale.
double standardRenderSkala(double breite, double hoehe, double skala);

// Applies a colour matrix to an ARGB32 (not premultiplied) image in place.
void farbFilterAnwenden(QImage& bild, const FarbMatrix& matrix);
// One ARGB colour through the matrix.
quint32 farbeGefiltert(quint32 argb, const FarbMatrix& matrix);

}  // namespace ansicht_geometrie

namespace ansicht_text {

// The engine marks a hyphen at the end of a line, which it takes for a
// word broken across the line, with this character.
inline constexpr char16_t trennMarke = 0x0002;

// Page text as a reader copies it: the marked hyphen as "-", every line end
// ("\r\n", "\r") as "\n".
QString lesbar(const QString& seitenText);

// A page text as search reads it, with the index in the page text of each
// of its characters: every line end is one blank, and a line broken after
// a marked hyphen joins its two halves, without the hyphen (`mitTrennstrich`
// false: "Doku-|mentation" is "Dokumentation") or with it ("PDF-|Format" is
// "PDF-Format").
struct SuchText {
    QString text;
    QList<int> herkunft;
};
SuchText suchText(const QString& seitenText, bool mitTrennstrich);

}  // namespace ansicht_text
}  // namespace velmor
