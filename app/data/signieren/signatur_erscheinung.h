#pragma once
// The appearance of a visible certificate signature as PDF objects: one
// form XObject per page rotation that the signature and its stamp copies
// need, and once per signature the picture with its soft mask. The layout
// comes from signatur_stil; here it becomes content-stream operators.
//
// The appearance takes part in the signing update: it numbers its objects
// with the update's counter and puts them into the update's table, so they
// are written with the signature dictionary in one incremental section.

#include "data/anmerkungen/anmerkung.h"
#include "data/pdf/nachtrag_schrift.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/signieren/signatur_stil.h"
#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace velmor::signatur {

// What one signature shows, fixed for all its appearances.
struct ErscheinungsDaten {
    // None for an invisible signature.
    std::optional<PdfRechteck> rechteck;
    SignaturStil stil;
    QString aussteller;
    QString grund;
    QString name;
    QString ort;
    QDateTime zeit;
    // signatur_stil::signaturBild of the style, taken once; null without.
    BildDatenPtr bild;
};

class Erscheinung {
public:
    // `objekte` is the update the appearance objects go into; it must
    // outlive this object.
    Erscheinung(PdfAenderungen& objekte, ErscheinungsDaten daten)
        : _objekte(objekte), _daten(std::move(daten)) {}

    // Writes the form XObject for pages turned by `r` quarter turns
    // clockwise (0 … 3; the box is laid out upright as the reader sees the
    // page) and, the first time the picture is drawn, the picture and its
    // mask. The form's object number.
    qint64 apFuer(int r);
    // The number of the picture object once written.
    std::optional<qint64> bildNummer() const { return _bild; }

private:
    // Finds, once, the installed fonts for lines the standard fonts cannot
    // show (regular and bold).
    void _schriftenSuchen();

    PdfAenderungen& _objekte;
    ErscheinungsDaten _daten;
    std::optional<qint64> _bild;
    bool _schriftenGesucht = false;
    // Regular and bold; none when every line has WinAnsi.
    std::array<std::optional<NachtragSchriften>, 2> _schriften;
};

// A number of content streams, boxes and rectangles: two decimals, zeros
// at the end dropped (72, 12.5, 0).
inline QByteArray _z(double zahl) { return pdf_nachtrag::_z(zahl); }
// A literal string in the WinAnsi bytes of the standard Type 1 fonts;
// characters the encoding lacks become "?" (the appearance sets lines with
// such characters in an embedded font instead).
QByteArray _ansiText(const QString& text);
// The picture's colour samples and alpha samples, each zlib-packed at
// level 6.
std::pair<QByteArray, QByteArray> _bildStroeme(const BildDaten& bild);

}  // namespace velmor::signatur
