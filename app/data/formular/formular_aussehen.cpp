// Appearance streams of the form fields the form-field pass writes, so that
// they show in any viewer without the viewer building appearances itself.
#include "data/formular/formular_nachtrag.h"
#include "data/pdf/nachtrag_schrift.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"

#include <algorithm>

namespace velmor::formular_nachtrag {

using pdf_nachtrag::_z;

namespace {

// Wraps a dictionary and its content as a PDF stream object body. The caller must already have put
// the byte count of inhalt into /Length; the line feed before endstream is not part of that count.
QByteArray strom(const QByteArray& dict, const QByteArray& inhalt) {
    return dict + "\nstream\n" + inhalt + "\nendstream";
}

QByteArray box(double breite, double hoehe) { return "[0 0 " + _z(breite) + ' ' + _z(hoehe) + ']'; }

// The box and the matrix that turn a form of the given size by quarter
// turns counter-clockwise, its turned box again starting at 0 0.
QByteArray boxGedreht(double breite, double hoehe, int drehung) {
    // Only the lowest two bits of drehung count, so 5 turns like 1 and -1 like 3. With a 100 by 20
    // box and one turn, the point (x, y) lands on (20 - y, x): the corner (100, 20) goes to (0,
    // 100), and the turned box spans 20 by 100 from 0 0. Without the two offsets it would slide
    // out of the positive quadrant.
    QByteArray matrix;
    switch (drehung & 3) {
    case 1:
        matrix = "0 1 -1 0 " + _z(hoehe) + " 0";
        break;
    case 2:
        matrix = "-1 0 0 -1 " + _z(breite) + ' ' + _z(hoehe);
        break;
    case 3:
        matrix = "0 -1 1 0 0 " + _z(breite);
        break;
    default:
        return box(breite, hoehe);
    }
    // Callers write this text right after "/BBox ", so the matrix follows as a further entry of
    // the same dictionary.
    return box(breite, hoehe) + " /Matrix [" + matrix + ']';
}

}  // namespace

// A closed circle path of four Bézier curves, running counter-clockwise from the rightmost point.
// It carries no paint operator, so the caller chooses between filling and stroking.
QByteArray _kreis(double cx, double cy, double r) {
    const double k = 0.5523 * r;
    const auto p = [](double x, double y) { return _z(x) + ' ' + _z(y); };
    return p(cx + r, cy) + " m " +                                                   //
           p(cx + r, cy + k) + ' ' + p(cx + k, cy + r) + ' ' + p(cx, cy + r) + " c " +  //
           p(cx - k, cy + r) + ' ' + p(cx - r, cy + k) + ' ' + p(cx - r, cy) + " c " +  //
           p(cx - r, cy - k) + ' ' + p(cx - k, cy - r) + ' ' + p(cx, cy - r) + " c " +  //
           p(cx + k, cy - r) + ' ' + p(cx + r, cy - k) + ' ' + p(cx + r, cy) + " c h";
}

// A size of 0 or less is automatic: 55 % of the height, at most 12 points. A height of 20 gives
// 11, a height of 30 would give 16.5 and is held at 12.
double schaltflaechenGroesse(const FormFeld& feld, double hoehe) {
    return feld.schriftgroesse > 0 ? feld.schriftgroesse : std::min(0.55 * hoehe, 12.0);
}

// The rectangle is inset by half the line width, so the stroke's outer edge meets the box exactly
// instead of being clipped by /BBox.
QByteArray FeldAussehen::rand(double breite, double hoehe) {
    return "0.45 0.45 0.45 RG 0.75 w 0.375 0.375 " + _z(breite - 0.75) + ' ' + _z(hoehe - 0.75) + " re S";
}

QByteArray FeldAussehen::weissesFeld(double breite, double hoehe) {
    return "1 1 1 rg 0 0 " + _z(breite) + ' ' + _z(hoehe) + " re f " + rand(breite, hoehe);
}

QByteArray FeldAussehen::grauesFeld(double breite, double hoehe) {
    return "0.85 0.85 0.85 rg 0 0 " + _z(breite) + ' ' + _z(hoehe) + " re f " + rand(breite, hoehe);
}

// The tick scales with the box: at 20 by 20 it is set at size 16, starting at 3 4. Its font is
// named /ZaDb, so the resources of the form that holds this content must define that name.
QByteArray FeldAussehen::haekchen(double breite, double hoehe, bool an) {
    QByteArray inhalt = weissesFeld(breite, hoehe);
    // "4" is the check mark of ZapfDingbats.
    if (an)
        inhalt += " q BT 0 g /ZaDb " + _z(0.8 * hoehe) + " Tf " + _z(0.15 * breite) + ' ' + _z(0.2 * hoehe) +
                  " Td (4) Tj ET Q";
    return inhalt;
}

QByteArray FeldAussehen::optionsKreis(double breite, double hoehe, bool an) {
    // This is the diameter of the largest circle that fits. At 20 by 20 the ring gets radius 9.5,
    // which leaves room for half its line width, and the dot 4.5.
    const double r = std::min(breite, hoehe);
    const QByteArray ring = _kreis(breite / 2, hoehe / 2, r / 2 - 0.5);
    // The ring path is written twice because filling uses up the current path.
    QByteArray inhalt = "1 1 1 rg " + ring + " f 0.45 0.45 0.45 RG 0.75 w " + ring + " S";
    if (an)
        inhalt += " 0 g " + _kreis(breite / 2, hoehe / 2, r / 2 * 0.45) + " f";
    return inhalt;
}

qint64 FeldAussehen::schaltflaeche(double breite, double hoehe, const QString& beschriftung, double groesse,
                                  int drehung) {
    // Centres a band of 0.7 times the font size: at height 20 and size 11 the baseline sits at
    // 6.15.
    const double y = (hoehe - 0.7 * groesse) / 2;
    if (!pdf_nachtrag::inWinAnsi(beschriftung)) {
        // Captions outside WinAnsi need fonts of their own. If none results, control falls through
        // to the /Helv branch below.
        NachtragSchriften schriften({beschriftung}, false, "/Ein");
        if (!schriften.leer()) {
            QByteArray eintraege;
            // This call must come before the dictionary is put together, because eintraege
            // supplies its /Font entries.
            const QByteArray text = schriften.zeigen(beschriftung, groesse, _aenderungen, eintraege);
            const double x = std::max(2.0, (breite - schriften.breite(beschriftung) * groesse) / 2);
            const QByteArray inhalt =
                grauesFeld(breite, hoehe) + " BT 0 g " + _z(x) + ' ' + _z(y) + " Td " + text + " ET";
            return _aenderungen.neu(strom("<< /Type /XObject /Subtype /Form /BBox " +
                                              boxGedreht(breite, hoehe, drehung) + " /Resources << /Font <<" +
                                              eintraege + " >> >> /Length " + QByteArray::number(inhalt.size()) +
                                              " >>",
                                          inhalt));
        }
    }
    // Here the width is estimated at half the font size per character: seven characters at size 11
    // count as 38.5 points, so a 100 point button starts them at 30.75. A caption too wide for the
    // button starts 2 points from the left edge.
    const double x = std::max(2.0, (breite - beschriftung.size() * groesse * 0.5) / 2);
    return ap(breite, hoehe,
              grauesFeld(breite, hoehe) + " BT 0 g /Helv " + _z(groesse) + " Tf " + _z(x) + ' ' + _z(y) + " Td " +
                  pdf_nachtrag::winAnsiText(beschriftung) + " Tj ET",
              drehung);
}

// Registers content as a new form object with the shared resources and returns its number. Content
// using any other resource name has to build its own dictionary, as the image and embedded-font
// cases do.
qint64 FeldAussehen::ap(double breite, double hoehe, const QByteArray& inhalt, int drehung) {
    return _aenderungen.neu(strom("<< /Type /XObject /Subtype /Form /BBox " + boxGedreht(breite, hoehe, drehung) +
                                      " /Resources " +
                                      _ressourcen + " /Length " + QByteArray::number(inhalt.size()) + " >>",
                                  inhalt));
}

qint64 FeldAussehen::bildAussehen(double breite, double hoehe, const QString& wert, int drehung) {
    const std::optional<JpegBild> bild = formular::bildfeldLesen(wert);
    // An image without pixels or without data cannot be drawn into the field.
    if (!bild || bild->breite <= 0 || bild->hoehe <= 0 || bild->jpeg.isEmpty())
        return ap(breite, hoehe, {}, drehung);
    // The JPEG bytes go in unchanged, as DCTDecode is the JPEG filter. The image object comes
    // first because the form below refers to its number.
    const qint64 bildObjekt = _aenderungen.neu(
        strom("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(bild->breite) + " /Height " +
                  QByteArray::number(bild->hoehe) +
                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                  QByteArray::number(bild->jpeg.size()) + " >>",
              bild->jpeg));
    // The smaller ratio keeps the proportions and fits the whole picture: 400 by 400 pixels in a
    // 200 by 100 field scale by 0.25 to 100 by 100, centred at 50 0.
    const double s = std::min(breite / bild->breite, hoehe / bild->hoehe);
    const double w = bild->breite * s;
    const double h = bild->hoehe * s;
    // PDF draws an image into a unit square, so the matrix carries the full drawn size as well as
    // the offset.
    const QByteArray inhalt = "q " + _z(w) + " 0 0 " + _z(h) + ' ' + _z((breite - w) / 2) + ' ' +
                              _z((hoehe - h) / 2) + " cm /Bild Do Q";
    return _aenderungen.neu(strom("<< /Type /XObject /Subtype /Form /BBox " + boxGedreht(breite, hoehe, drehung) +
                                      " /Resources << /XObject << /Bild " + QByteArray::number(bildObjekt) +
                                      " 0 R >> >> /Length " + QByteArray::number(inhalt.size()) + " >>",
                                  inhalt));
}

}  // namespace velmor::formular_nachtrag
