/*
 * Does rectangle arithmetic edge by edge on plain doubles. Edges are neither reordered nor
 * checked, so inverted, infinite or NaN rectangles pass through as values rather than errors. Text
 * and JSON differ in precision: text keeps the full double, JSON rounds.
 */
#include "kern/pdf_geometrie.h"

#include <QLocale>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace velmor {

namespace pdf_geometrie {

QString zahlKurz(double wert) {
    // NaN and infinity are handled first, as they would otherwise get ".0" appended. 72 becomes
    // "72.0", while 1e+20 keeps its exponent form.
    if (std::isnan(wert))
        return QStringLiteral("NaN");
    if (std::isinf(wert))
        return wert > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString s = QString::number(wert, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(u'.') && !s.contains(u'e'))
        s += QStringLiteral(".0");
    return s;
}

double gerundet(double wert, int stellen) {
    // For 2 decimals 0.125 becomes 12.5, then 13, then 0.13; -0.125 gives -0.13.
    const double faktor = std::pow(10.0, stellen);
    return std::round(wert * faktor) / faktor;
}

}  // namespace pdf_geometrie

QString PdfPunkt::text() const {
    return u'(' + pdf_geometrie::zahlKurz(x) + QStringLiteral(", ") + pdf_geometrie::zahlKurz(y) + u')';
}

nlohmann::ordered_json PdfPunkt::toJson() const {
    return nlohmann::ordered_json::array({pdf_geometrie::gerundet(x, 2), pdf_geometrie::gerundet(y, 2)});
}

PdfRechteck PdfRechteck::vereint(const PdfRechteck& o) const {
    // fmin and fmax pass over a NaN edge if the other one is a number, and the empty rectangle of
    // ausPunkten() changes nothing in a union.
    return {std::fmin(links, o.links), std::fmin(unten, o.unten), std::fmax(rechts, o.rechts), std::fmax(oben, o.oben)};
}

PdfRechteck PdfRechteck::verschoben(double dx, double dy) const {
    return {links + dx, unten + dy, rechts + dx, oben + dy};
}

// Shrinking a width of 10 by 6 per side puts `links` 2 to the right of `rechts`.
PdfRechteck PdfRechteck::erweitert(double d) const { return {links - d, unten - d, rechts + d, oben + d}; }

PdfPunkt PdfRechteck::mitte() const { return {(links + rechts) / 2, (unten + oben) / 2}; }

std::pair<PdfPunkt, PdfPunkt> PdfRechteck::ecken() const { return {{links, oben}, {rechts, unten}}; }

double PdfRechteck::flaeche() const { return (rechts - links) * (oben - unten); }

bool PdfRechteck::schneidet(const PdfRechteck& o) const {
    return links <= o.rechts && o.links <= rechts && unten <= o.oben && o.unten <= oben;
}

bool PdfRechteck::enthaelt(const PdfPunkt& p) const {
    return links <= p.x && p.x <= rechts && unten <= p.y && p.y <= oben;
}

bool PdfRechteck::ungefaehr(const PdfRechteck& o) const {
    return std::fabs(links - o.links) <= 1.5 && std::fabs(rechts - o.rechts) <= 1.5 &&
           std::fabs(unten - o.unten) <= 1.5 && std::fabs(oben - o.oben) <= 1.5;
}

QString PdfRechteck::text() const {
    using pdf_geometrie::zahlKurz;
    return QStringLiteral("PdfRechteck(%1, %2, %3, %4)")
        .arg(zahlKurz(links), zahlKurz(unten), zahlKurz(rechts), zahlKurz(oben));
}

}  // namespace velmor
