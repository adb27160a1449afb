#pragma once
// The annotation layer of one page as painted on screen: the system's own
// annotations of all kinds, the page's form fields, the draft being
// created, the selection frame with its handles, frames of further selected
// annotations and of highlighted page objects, and the draft of a form
// field. Everything comes from page-space geometry through the one mapping
// between a painted page and page space: zuBildschirm, and its inverse
// zuPdf for pointer positions.

#include "data/anmerkungen/anmerkung.h"
#include "data/formular/formular.h"
#include "kern/pdf_geometrie.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

class QFont;
class QPainter;

namespace velmor {

class BildSpeicher;

// A page as the viewer shows it: width and height in points after its
// display rotation, and that rotation in clockwise quarter turns.
struct AngezeigteSeite {
    double breite = 0;
    double hoehe = 0;
    int drehung = 0;

    bool operator==(const AngezeigteSeite&) const = default;
};

namespace anmerkungs_maler {

// A position inside the painted page (origin at its top-left corner as
// shown, y downwards, the page painted `gemalt` pixels) in page space.
PdfPunkt zuPdf(const QPointF& position, const AngezeigteSeite& seite, const QSizeF& gemalt);
// The exact inverse: a page point as an offset within the painted page.
QPointF zuBildschirm(const PdfPunkt& punkt, const AngezeigteSeite& seite, const QSizeF& gemalt);

}  // namespace anmerkungs_maler

// One black bar of a barcode fitted into a box: width b, height h, and its
// top-left corner (x, y) from the box's top-left, in pixels.
struct CodeBalken {
    double b = 0;
    double h = 0;
    double x = 0;
    double y = 0;
};
// The bars of a code: (content, code kind "qr", "dataMatrix" or "code128",
// box width, box height in pixels); empty when nothing fits or the content
// cannot be encoded.
using CodeBalkenQuelle =
    std::function<QList<CodeBalken>(const QString& inhalt, const QString& art, double breite, double hoehe)>;

// What a painter draws beside the page's annotations.
struct MalerEingaben {
    // Gets the selection frame and handles.
    AnmerkungPtr ausgewaehlt{};
    // The annotation being created; drawn last, in draft style.
    AnmerkungPtr entwurf{};
    // The rectangle of a form field being drawn.
    std::optional<PdfRechteck> feldEntwurf{};
    // The page's form fields.
    QList<FormFeldZeiger> felder{};
    // Field highlighting on.
    bool felderZeigen = false;
    // Bounds of highlighted page objects.
    QList<PdfRechteck> objektRahmen{};
    // Further selected annotations of a multi-selection.
    QList<AnmerkungPtr> weitere{};
    // The bars of barcode fields; without it the system's own codes
    // (barcode_bild) are drawn. A field whose content gives no bars shows
    // its hint.
    CodeBalkenQuelle codeBalken{};
};

// An immutable painter; its users build a new one on every rebuild. Image
// annotations are drawn from BildSpeicher::instanz(): every finished decode
// there must repaint every live painter (connect to its geaendert()).
class AnmerkungsMaler {
public:
    AnmerkungsMaler(QList<AnmerkungPtr> anmerkungen, AngezeigteSeite seite, MalerEingaben eingaben = {});

    // Draws into the painted page box of size `gemalt` (origin at the
    // painter's origin): fields, annotations, draft, selection frame,
    // further selections, object frames, field draft.
    void paint(QPainter& maler, const QSizeF& gemalt) const;
    // True when any input differs from the old painter's: annotations,
    // draft, selection, further selections and fields by identity, the
    // rest by value.
    bool shouldRepaint(const AnmerkungsMaler& alt) const;
    // True when paint() would draw nothing at all.
    bool leer() const;

    // Fixed colours of the painter.
    static constexpr quint32 auswahlFarbe = 0xFF1AA3D6;

private:
    struct Lauf;

    void _zeichnen(QPainter& m, const Lauf& l, const Anmerkung& a, bool entwurf = false) const;
    void _rahmen(QPainter& m, const Lauf& l, const Anmerkung& a) const;
    void _stempel(QPainter& m, const Lauf& l, const Anmerkung& a, const QColor& farbe) const;
    void _bild(QPainter& m, const Lauf& l, const Anmerkung& a) const;
    void _notiz(QPainter& m, const Lauf& l, const Anmerkung& a) const;
    // `gelesen`: the quarter turns of the page as shown when the text was
    // typed; it reads upright on a page shown so.
    void _text(QPainter& m, const Lauf& l, const QString& text, const QColor& farbe, const QPointF& anker,
               double groesse, bool hintergrund = false, int gelesen = 0) const;
    QRectF _rect(const Lauf& l, const PdfRechteck& r) const;
    void _feld(QPainter& m, const Lauf& l, const FormFeld& feld) const;
    bool _codeZeichnen(QPainter& m, const QRectF& r, const QString& inhalt, const FormFeld& feld) const;

    QList<AnmerkungPtr> _anmerkungen;
    AngezeigteSeite _seite;
    MalerEingaben _e;
};

namespace anmerkungs_maler {

// The font of annotation text: Liberation Sans standing in for Helvetica,
// then Arial, Roboto, any sans-serif; `pixel` high on the painter's device.
QFont schrift(const QPainter& maler, double pixel, bool fett = false);

}  // namespace anmerkungs_maler
}  // namespace velmor
