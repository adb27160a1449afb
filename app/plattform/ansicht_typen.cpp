/*
 * Maps points between a page and its displayed form, lays out pages, merges character boxes into
 * lines, recolours images and rewrites page text for copying and searching. The rotation cases
 * live only in seitenPunktZuAnteil and its inverse anteilZuSeitenPunkt, so the two switches must
 * change together; the rectangle functions merely scale their fractions to a target. The functions
 * keep no state between calls, and farbFilterAnwenden is the only one that changes its argument.
 */
#include "plattform/ansicht_typen.h"

#include <algorithm>
#include <cmath>

namespace velmor::ansicht_geometrie {

// The fraction is not clamped: a point outside the page gives values outside 0..1. A page without
// area gives (0, 0), which avoids dividing by zero.
QPointF seitenPunktZuAnteil(const AnsichtSeite& seite, const PdfPunkt& punkt) {
    const double b0 = seite.ungedrehteBreite();
    const double h0 = seite.ungedrehteHoehe();
    if (seite.breite <= 0 || seite.hoehe <= 0)
        return {};
    // u, v: page space from the origin, y up. Displayed (dx, dy): top-left
    // origin after turning the page `drehung` quarter turns clockwise.
    const double u = punkt.x;
    const double v = punkt.y;
    double dx = 0, dy = 0;
    // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
    // again: -1 becomes 3.
    switch (((seite.drehung % 4) + 4) % 4) {
    case 0:
        dx = u;
        dy = h0 - v;
        break;
    // A 600 × 800 page turned once is shown as 800 × 600: its lower-left corner (0, 0) lands at
    // the top left, its upper-left corner (0, 800) at the top right (800, 0).
    case 1:
        dx = v;
        dy = u;
        break;
    case 2:
        dx = b0 - u;
        dy = v;
        break;
    default:
        dx = h0 - v;
        dy = b0 - u;
        break;
    }
    return {dx / seite.breite, dy / seite.hoehe};
}

// Solves each case of seitenPunktZuAnteil for the page point; with three turns, dx = h0 - v and dy
// = b0 - u give v = h0 - dx and u = b0 - dy.
PdfPunkt anteilZuSeitenPunkt(const AnsichtSeite& seite, const QPointF& anteil) {
    const double b0 = seite.ungedrehteBreite();
    const double h0 = seite.ungedrehteHoehe();
    const double dx = anteil.x() * seite.breite;
    const double dy = anteil.y() * seite.hoehe;
    switch (((seite.drehung % 4) + 4) % 4) {
    case 0:
        return {dx, h0 - dy};
    case 1:
        return {dy, dx};
    case 2:
        return {b0 - dx, dy};
    default:
        return {b0 - dy, h0 - dx};
    }
}

QPointF seitenPunktInRechteck(const AnsichtSeite& seite, const PdfPunkt& punkt, const QRectF& ziel) {
    const QPointF a = seitenPunktZuAnteil(seite, punkt);
    return {ziel.left() + a.x() * ziel.width(), ziel.top() + a.y() * ziel.height()};
}

PdfPunkt rechteckZuSeitenPunkt(const AnsichtSeite& seite, const QPointF& punkt, const QRectF& ziel) {
    if (ziel.width() <= 0 || ziel.height() <= 0)
        return {};
    return anteilZuSeitenPunkt(seite,
                               {(punkt.x() - ziel.left()) / ziel.width(), (punkt.y() - ziel.top()) / ziel.height()});
}

QRectF seitenRechteckInRechteck(const AnsichtSeite& seite, const PdfRechteck& r, const QRectF& ziel) {
    const QPointF a = seitenPunktInRechteck(seite, {r.links, r.unten}, ziel);
    const QPointF b = seitenPunktInRechteck(seite, {r.rechts, r.oben}, ziel);
    // The y axis flips and rotation swaps corners, so a and b can be any two opposite corners;
    // normalizing removes the negative width or height.
    return QRectF(a, b).normalized();
}

// With a margin of 8 and pages 600 and 400 wide, the layout is 616 wide and the narrow page starts
// at x = 108. Each page adds its height and one margin, so y ends as the full height. No pages
// leave just the margins, 16 × 8.
SeitenAnordnung einspaltig(const QList<AnsichtSeite>& seiten, double rand) {
    double breitest = 0;
    for (const AnsichtSeite& s : seiten)
        breitest = std::max(breitest, s.breite);
    SeitenAnordnung a;
    a.rechtecke.reserve(seiten.size());
    double y = rand;
    for (const AnsichtSeite& s : seiten) {
        const double links = (breitest + 2 * rand - s.breite) / 2;
        a.rechtecke << QRectF(links, y, s.breite, s.hoehe);
        y += s.hoehe + rand;
    }
    a.groesse = QSizeF(breitest + 2 * rand, y);
    return a;
}

QList<PdfRechteck> zeilenRechtecke(const QString& text, const QList<PdfRechteck>& boxen, int start, int ende) {
    QList<PdfRechteck> zeilen;
    // Text and boxes may differ in length; the shorter one limits the range, so no index runs past
    // either.
    ende = std::min({ende, int(text.size()), int(boxen.size())});
    for (int i = std::max(0, start); i < ende; ++i) {
        const PdfRechteck& b = boxen[i];
        if (b.rechts - b.links <= 0 || b.oben - b.unten <= 0 || text[i].isSpace())
            continue;
        if (!zeilen.isEmpty()) {
            PdfRechteck& z = zeilen.last();
            const double ueberlapp = std::min(z.oben, b.oben) - std::max(z.unten, b.unten);
            // A character joins the last rectangle when they overlap by more than half the smaller
            // height: 0..10 and 4..16 share 6, more than 5. Horizontal distance plays no part, and
            // earlier rectangles are not looked at again.
            if (ueberlapp > 0.5 * std::min(z.oben - z.unten, b.oben - b.unten)) {
                z = z.vereint(b);
                continue;
            }
        }
        zeilen << b;
    }
    return zeilen;
}

double standardRenderSkala(double breite, double hoehe, double skala) {
    if (breite <= 0 || hoehe <= 0)
        return skala;
    // The smallest of three limits wins. A 1000 × 1000 page wanted at 5 gets 4 from the pixel
    // limit; a 100 × 4096 strip wanted at 4 gets 2 from the edge limit.
    return std::min({skala, std::sqrt(16000000.0 / (breite * hoehe)), 8192.0 / std::max(breite, hoehe)});
}

namespace {

// Clamping keeps a result from spilling into the neighbouring channel's bits when gefiltert packs
// them.
inline int kanal(double wert) { return static_cast<int>(std::clamp(std::lround(wert), 0L, 255L)); }

inline quint32 gefiltert(int r, int g, int b, int a, const FarbMatrix& m) {
    const int nr = kanal(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4]);
    const int ng = kanal(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9]);
    const int nb = kanal(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14]);
    const int na = kanal(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]);
    return (quint32(na) << 24) | (quint32(nr) << 16) | (quint32(ng) << 8) | quint32(nb);
}

}  // namespace

quint32 farbeGefiltert(quint32 argb, const FarbMatrix& matrix) {
    return gefiltert(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24), matrix);
}

void farbFilterAnwenden(QImage& bild, const FarbMatrix& matrix) {
    if (bild.isNull())
        return;
    // The matrix expects colours not multiplied by alpha, and the loop below reads each pixel as
    // one 32-bit ARGB value.
    if (bild.format() != QImage::Format_ARGB32)
        bild = bild.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < bild.height(); ++y) {
        auto* zeile = reinterpret_cast<quint32*>(bild.scanLine(y));
        // Pages are mostly runs of one colour: reuse the last result.
        quint32 letzteQuelle = ~zeile[0];
        // The inverted first pixel differs from the first pixel itself, so the first comparison
        // always computes a result and this 0 is never written.
        quint32 letztesZiel = 0;
        for (int x = 0; x < bild.width(); ++x) {
            const quint32 p = zeile[x];
            if (p != letzteQuelle) {
                letzteQuelle = p;
                letztesZiel = farbeGefiltert(p, matrix);
            }
            zeile[x] = letztesZiel;
        }
    }
}

}  // namespace velmor::ansicht_geometrie

namespace velmor::ansicht_text {

QString lesbar(const QString& seitenText) {
    QString aus;
    aus.reserve(seitenText.size());
    for (qsizetype i = 0; i < seitenText.size(); ++i) {
        const QChar c = seitenText[i];
        if (c == trennMarke) {
            aus += u'-';
        } else if (c == u'\r') {
            aus += u'\n';
            // Skips the second half of "\r\n", so the pair gives one line break.
            if (i + 1 < seitenText.size() && seitenText[i + 1] == u'\n')
                ++i;
        } else {
            aus += c;
        }
    }
    return aus;
}

// Each character added to the text gets one entry in herkunft, so a match can be traced back to
// the page. In "PDF", mark, "\r\n", "Format" with the hyphen kept, the second F is at 4 and comes
// from 6.
SuchText suchText(const QString& seitenText, bool mitTrennstrich) {
    SuchText s;
    s.text.reserve(seitenText.size());
    s.herkunft.reserve(seitenText.size());
    const qsizetype n = seitenText.size();
    // The length of a line end at i (0 for none).
    const auto zeilenEnde = [&](qsizetype i) -> qsizetype {
        // The caller asks about i + 1 after a mark, which is past the end when the mark comes
        // last.
        if (i >= n)
            return 0;
        if (seitenText[i] == u'\r')
            return i + 1 < n && seitenText[i + 1] == u'\n' ? 2 : 1;
        return seitenText[i] == u'\n' ? 1 : 0;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = seitenText[i];
        if (c == trennMarke) {
            if (mitTrennstrich) {
                s.text += u'-';
                s.herkunft << int(i);
            }
            // The line end goes together with the mark, so no blank separates the halves.
            i += 1 + zeilenEnde(i + 1);
            continue;
        }
        // Successive line ends give one blank each; runs are not collapsed.
        if (const qsizetype ende = zeilenEnde(i)) {
            s.text += u' ';
            s.herkunft << int(i);
            i += ende;
            continue;
        }
        s.text += c;
        s.herkunft << int(i);
        ++i;
    }
    return s;
}

}  // namespace velmor::ansicht_text
