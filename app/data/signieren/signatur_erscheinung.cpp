/*
 * Turns the laid-out stamp into PDF form XObjects, collecting text operators, graphic operators
 * and resource entries separately and joining them once the content is complete. For a visible
 * signature, each call of apFuer lays out the box again for its rotation, while the picture object
 * and the fonts found are kept in members and shared by later calls. Object numbers come from the
 * update passed to the constructor, so a number can be reserved before its body exists. Without a
 * rectangle the form has a zero-sized box and an empty stream.
 */
#include "data/signieren/signatur_erscheinung.h"

#include "data/pdf/pdf_nachtrag.h"

#include <QStringList>

namespace velmor::signatur {

namespace {

// The stamp's ink, for strokes and text alike.
constexpr const char* farbe = "0.07 0.19 0.29";

// /Length counts the data alone; the line break before endstream is not part of it. The caller
// must already have packed `daten` to match the filter its dictionary names.
QByteArray stromObjekt(const QByteArray& dict, const QByteArray& daten) {
    return "<< " + dict + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
}

}  // namespace

QByteArray _ansiText(const QString& text) { return pdf_nachtrag::winAnsiText(text); }

// Splits four-byte pixels into three colour bytes and one alpha byte, since a PDF image takes its
// transparency from a separate soft mask. A 2 × 2 picture gives 12 and 4 bytes before packing.
std::pair<QByteArray, QByteArray> _bildStroeme(const BildDaten& bild) {
    const qsizetype n = qsizetype(bild.breite) * bild.hoehe;
    // Zeroed: pixels a short buffer lacks stay black and transparent.
    QByteArray farben(n * 3, '\0');
    QByteArray maske(n, '\0');
    const char* p = bild.pixel.constData();
    // Stops at the last whole pixel present: with 10 bytes for four pixels, only the first two are
    // copied.
    for (qsizetype i = 0; i < n && i * 4 + 3 < bild.pixel.size(); ++i) {
        farben[i * 3] = p[i * 4];
        farben[i * 3 + 1] = p[i * 4 + 1];
        farben[i * 3 + 2] = p[i * 4 + 2];
        maske[i] = p[i * 4 + 3];
    }
    // qCompress puts the length in four bytes before the zlib stream.
    return {qCompress(farben, 6).mid(4), qCompress(maske, 6).mid(4)};
}

void Erscheinung::_schriftenSuchen() {
    if (_schriftenGesucht || !_daten.rechteck)
        return;
    _schriftenGesucht = true;
    // The lines' texts do not depend on the box as long as it has room for
    // them: a large box shows every line any rotation's box can show.
    const SignaturAufbau alle = signatur_stil::signaturAufbau(
        _daten.stil, _daten.aussteller, signatur_stil::grafikVerhaeltnis(_daten.stil, _daten.bild), _daten.grund,
        _daten.name, _daten.ort, 1000, 400, _daten.zeit);
    std::array<QStringList, 2> texte;
    for (const StempelZeile& z : alle.zeilen)
        if (!pdf_nachtrag::inWinAnsi(z.text))
            texte[z.fett].append(z.text);
    // A weight whose lines all fit WinAnsi gets no entry, and apFuer then stays with the standard
    // font for it.
    for (const bool fett : {false, true})
        if (!texte[fett].isEmpty())
            _schriften[fett].emplace(texte[fett], fett, fett ? "/EiF" : "/Ein");
}

qint64 Erscheinung::apFuer(int r) {
    // Reserves the form's number with an empty body; the content is set under it at the end, after
    // the objects it refers to.
    const qint64 nummer = _objekte.neu({});
    double w = 0, h = 0;
    if (const auto& rr = _daten.rechteck) {
        w = rr->rechts - rr->links;
        h = rr->oben - rr->unten;
        // A quarter turn swaps the sides: a 200 × 50 rectangle with r = 1 is laid out 50 × 200,
        // and the matrix, sending (x, y) to (-y, x), makes it 200 wide and 50 high again.
        if (r == 1 || r == 3)
            std::swap(w, h);
    }
    QByteArray matrix;
    if (r == 1)
        matrix = " /Matrix [0 1 -1 0 0 0]";
    else if (r == 2)
        matrix = " /Matrix [-1 0 0 -1 0 0]";
    else if (r == 3)
        matrix = " /Matrix [0 -1 1 0 0 0]";
    QByteArray ressourcen;
    // Embedded fonts the text needs beside the two standard ones.
    QByteArray schriften;
    QByteArray inhalt;
    if (_daten.rechteck) {
        const SignaturStil& stil = _daten.stil;
        const SignaturAufbau aufbau = signatur_stil::signaturAufbau(
            stil, _daten.aussteller, signatur_stil::grafikVerhaeltnis(stil, _daten.bild), _daten.grund, _daten.name,
            _daten.ort, w, h, _daten.zeit);
        if (const auto& g = aufbau.grafik) {
            if (_daten.bild) {
                // Written for the first form that shows it; later rotations refer to the same
                // number.
                if (!_bild) {
                    const auto [farben, maske] = _bildStroeme(*_daten.bild);
                    const QByteArray masse = "/Width " + QByteArray::number(_daten.bild->breite) + " /Height " +
                                             QByteArray::number(_daten.bild->hoehe);
                    _bild = _objekte.neu({});
                    const qint64 maskenNummer = _objekte.neu(stromObjekt(
                        "/Type /XObject /Subtype /Image " + masse +
                            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                        maske));
                    _objekte.setzen(*_bild, stromObjekt("/Type /XObject /Subtype /Image " + masse +
                                                            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask " +
                                                            QByteArray::number(maskenNummer) +
                                                            " 0 R /Filter /FlateDecode",
                                                        farben));
                }
                ressourcen += " /XObject << /Bild " + QByteArray::number(*_bild) + " 0 R >>";
                inhalt += "q " + _z(g->w) + " 0 0 " + _z(g->h) + " " + _z(g->x) + " " + _z(g->y) + " cm /Bild Do Q\n";
            } else if (stil.unterschrift && !stil.unterschrift->striche.isEmpty()) {
                inhalt += QByteArray("q ") + farbe + " RG " + _z(g->h / 40) + " w 1 J 1 j\n";
                const auto punkt = [&](const PdfPunkt& p) {
                    // Stroke points are fractions of the graphic's box with y running down, while
                    // PDF's y runs up. With the box at (10, 20) sized 100 × 40, the point (0.25,
                    // 0.25) becomes 35 50.
                    return _z(g->x + p.x * g->w) + " " + _z(g->y + (1 - p.y) * g->h);
                };
                for (const QList<PdfPunkt>& strich : stil.unterschrift->striche) {
                    if (strich.isEmpty())
                        continue;
                    for (qsizetype i = 0; i < strich.size(); ++i)
                        inhalt += punkt(strich[i]) + (i == 0 ? " m\n" : " l\n");
                    // A dot still shows: a line a tenth of a point long.
                    if (strich.size() == 1)
                        inhalt += _z(g->x + strich[0].x * g->w + 0.1) + " " + _z(g->y + (1 - strich[0].y) * g->h) +
                                  " l\n";
                    inhalt += "S\n";
                }
                inhalt += "Q\n";
            }
        }
        _schriftenSuchen();
        inhalt += QByteArray("BT ") + farbe + " rg\n";
        for (const StempelZeile& z : aufbau.zeilen) {
            std::optional<NachtragSchriften>& eigene = _schriften[z.fett];
            const QByteArray ort = "1 0 0 1 " + _z(z.x) + " " + _z(z.y) + " Tm ";
            // A line also lands here when no font was found for it, and then shows "?" for
            // characters outside WinAnsi.
            if (!eigene || eigene->leer() || pdf_nachtrag::inWinAnsi(z.text)) {
                inhalt += QByteArray(z.fett ? "/HeBo " : "/Helv ") + _z(z.groesse) + " Tf " + ort +
                          _ansiText(z.text) + " Tj\n";
                continue;
            }
            // The layout measured the line in Helvetica; a wider font is
            // narrowed to that room rather than run out of the box.
            const double gesetzt = signatur_stil::helveticaBreite(z.text, z.fett);
            const double echt = eigene->breite(z.text);
            // With 80 points measured and 100 needed, the line is set at 80 Tz. The scale outlasts
            // the line, so it goes back to 100 afterwards. A measured width of zero is left
            // unscaled, as the text would vanish.
            const bool enger = echt > gesetzt && gesetzt > 0;
            inhalt += ort + (enger ? _z(100 * gesetzt / echt) + " Tz " : QByteArray()) +
                      eigene->zeigen(z.text, z.groesse, _objekte, schriften) + (enger ? " 100 Tz" : "") + "\n";
        }
        inhalt += "ET";
    }
    // Put together after the text loop, because `schriften` is handed to zeigen there and belongs
    // inside the /Font dictionary; the picture's entry follows outside it.
    ressourcen = "/Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
                 "/HeBo << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>" +
                 schriften + " >>" + ressourcen;
    _objekte.setzen(nummer, stromObjekt("/Type /XObject /Subtype /Form /BBox [0 0 " + _z(w) + " " + _z(h) + "]" +
                                            matrix + " /Resources << " + ressourcen + " >>",
                                        inhalt));
    return nummer;
}

}  // namespace velmor::signatur
