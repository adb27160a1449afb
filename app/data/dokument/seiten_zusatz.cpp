/*
 * Produces what is stamped for a page addition: its text for one page, its JSON form and its place
 * on a page that may be turned. Both placement functions lay out on the page as shown, with width
 * and height swapped for odd quarter turns, then map points back into the unrotated page. The
 * caller measures the finished text first, because its width decides the place.
 */
#include "data/dokument/seiten_zusatz.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <nlohmann/json.hpp>

namespace velmor {

// These strings also form the "lage" value of toJson and the end of textform, so renaming one
// changes the written data.
QString ZusatzLage::name() const {
    switch (_wert) {
    case obenLinks: return QStringLiteral("obenLinks");
    case obenMitte: return QStringLiteral("obenMitte");
    case obenRechts: return QStringLiteral("obenRechts");
    case untenLinks: return QStringLiteral("untenLinks");
    case untenMitte: return QStringLiteral("untenMitte");
    case untenRechts: return QStringLiteral("untenRechts");
    case mitte: return QStringLiteral("mitte");
    case hintergrund: return QStringLiteral("hintergrund");
    }
    return {};
}

QString ZusatzLage::textform() const { return QStringLiteral("ZusatzLage.") + name(); }

QString ZusatzLage::bezeichnung() const {
    switch (_wert) {
    case obenLinks: return QStringLiteral("Oben links");
    case obenMitte: return QStringLiteral("Oben Mitte");
    case obenRechts: return QStringLiteral("Oben rechts");
    case untenLinks: return QStringLiteral("Unten links");
    case untenMitte: return QStringLiteral("Unten Mitte");
    case untenRechts: return QStringLiteral("Unten rechts");
    case mitte:
    case hintergrund:
        return {};
    }
    return {};
}

QString SeitenZusatz::fuerSeite(const QString& datei, int seite, int anzahl, const QDate& heute) const {
    // Page 3 with startnummer 5 gives 7; 64 bits keep the sum and the negation below from
    // overflowing.
    const qint64 zahl = static_cast<qint64>(seite) + startnummer - 1;
    // The digits are padded, not the sign: a first number below zero gives
    // "-0008", never "00-8".
    QString nr = QString::number(zahl < 0 ? -zahl : zahl);
    if (nr.size() < stellen)
        nr = QString(stellen - nr.size(), u'0') + nr;
    if (zahl < 0)
        nr.prepend(u'-');
    QString ergebnis = text;
    ergebnis.replace(QStringLiteral("{seite}"), QString::number(seite));
    ergebnis.replace(QStringLiteral("{seiten}"), QString::number(anzahl));
    ergebnis.replace(QStringLiteral("{datum}"),
                     heute.toString(QStringLiteral("dd.MM.")) + QString::number(heute.year()));
    // Later steps also see inserted text: a file name containing "{nr}" gets it filled in, one
    // containing "{seite}" keeps it.
    ergebnis.replace(QStringLiteral("{datei}"), datei);
    ergebnis.replace(QStringLiteral("{nr}"), nr);
    return ergebnis;
}

nlohmann::ordered_json SeitenZusatz::toJson() const {
    nlohmann::ordered_json j;
    j["text"] = text.toStdString();
    j["lage"] = lage.name().toStdString();
    j["groesse"] = groesse;
    j["farbe"] = farbe;
    j["winkel"] = winkel;
    j["rand"] = 28.0;
    j["startnummer"] = startnummer;
    j["stellen"] = stellen;
    if (bild) {
        j["bild"] = bild->toBase64().toStdString();
        j["bildBreite"] = bildBreite;
        j["bildHoehe"] = bildHoehe;
    }
    return j;
}

namespace seiten_zusatz {

namespace {

// zusatzPlatz uses this margin, not the field `rand`; toJson repeats the number as a literal.
constexpr double k_rand = 28;

// A point of the shown (turned) page back in the unrotated page.
QPointF zurueck(int viertel, double breite, double hoehe, double x, double y) {
    // For one clockwise quarter turn the shown corner (0, 0) is the unrotated lower-right corner
    // (breite, 0).
    switch (viertel) {
    case 1: return {breite - y, x};
    case 2: return {breite - x, hoehe - y};
    case 3: return {y, hoehe - x};
    default: return {x, y};
    }
}

// The remainder of a negative count is negative, hence the added 4: -1 becomes 3.
int viertelVon(int viertel) { return ((viertel % 4) + 4) % 4; }

}  // namespace

ZusatzPlatz zusatzPlatz(const SeitenZusatz& zusatz, int viertel, double breite, double hoehe, double textBreite) {
    const int q = viertelVon(viertel);
    const double v = q % 2 ? hoehe : breite;
    const double u = q % 2 ? breite : hoehe;
    const double w = textBreite;
    const double h = 0.7 * zusatz.groesse;
    double x = 0, y = 0;
    if (zusatz.lage == ZusatzLage::mitte) {
        const double a = zusatz.winkel * std::numbers::pi / 180;
        // Steps back from the page centre by half the text box, turned by the angle, so that the
        // box's middle stays centred.
        x = v / 2 - (w / 2) * std::cos(a) + (h / 2) * std::sin(a);
        y = u / 2 - (w / 2) * std::sin(a) - (h / 2) * std::cos(a);
    } else {
        double k = 0.5;
        if (zusatz.lage == ZusatzLage::obenLinks || zusatz.lage == ZusatzLage::untenLinks)
            k = 0;
        else if (zusatz.lage == ZusatzLage::obenRechts || zusatz.lage == ZusatzLage::untenRechts)
            k = 1;
        // k splits the free width: 0 puts all of it right of the text, 1 left, 0.5 half on each
        // side.
        x = k_rand + (v - 2 * k_rand - w) * k;
        const bool oben = zusatz.lage == ZusatzLage::obenLinks || zusatz.lage == ZusatzLage::obenMitte ||
                          zusatz.lage == ZusatzLage::obenRechts;
        y = oben ? u - k_rand - h : k_rand;
    }
    const QPointF p = zurueck(q, breite, hoehe, x, y);
    // Each clockwise page turn is offset by 90 degrees counter-clockwise.
    return {zusatz.winkel + 90.0 * q, p.x(), p.y()};
}

std::array<double, 6> hintergrundMatrix(int bildBreite, int bildHoehe, int viertel, double x0, double y0,
                                        double breite, double hoehe) {
    const int q = viertelVon(viertel);
    const double v = q % 2 ? hoehe : breite;
    const double u = q % 2 ? breite : hoehe;
    const double p = bildBreite, r = bildHoehe;
    // The smaller ratio keeps the whole picture inside: 1190 × 842 pixels on a 595 × 842 page give
    // 0.5, so 595 × 421 points with 210.5 free above and below. The lower bound of 1 avoids
    // dividing by zero.
    const double s = std::min(v / std::max(p, 1.0), u / std::max(r, 1.0));
    const double mx = (v - p * s) / 2, my = (u - r * s) / 2;
    const QPointF p0 = zurueck(q, breite, hoehe, mx, my);
    const QPointF p1 = zurueck(q, breite, hoehe, mx + p * s, my);
    const QPointF p2 = zurueck(q, breite, hoehe, mx, my + r * s);
    // The edges from the mapped lower-left corner give a to d; the box offset cancels out there
    // and enters only e and f.
    return {p1.x() - p0.x(), p1.y() - p0.y(), p2.x() - p0.x(), p2.y() - p0.y(), p0.x() + x0, p0.y() + y0};
}

}  // namespace seiten_zusatz

}  // namespace velmor
