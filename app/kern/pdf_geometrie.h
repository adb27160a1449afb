#pragma once
// Points and rectangles on a PDF page, in points from the page origin (the
// lower-left corner of the crop box, else of the media box), y upwards.
// Page space ignores the page's display rotation.

#include <QHashFunctions>
#include <QString>
#include <limits>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace velmor {

struct PdfPunkt {
    double x = 0;
    double y = 0;

    // Compares as doubles: NaN equals nothing, 0.0 equals -0.0.
    bool operator==(const PdfPunkt& o) const { return x == o.x && y == o.y; }

    // "(72.0, 700.5)"
    QString text() const;
    // [x, y], each rounded to 2 decimals.
    nlohmann::ordered_json toJson() const;
};

struct PdfRechteck {
    double links = 0;
    double unten = 0;
    double rechts = 0;
    double oben = 0;

    bool operator==(const PdfRechteck& o) const {
        return links == o.links && unten == o.unten && rechts == o.rechts && oben == o.oben;
    }

    // The bounding rectangle; no points give (+inf, +inf, -inf, -inf).
    template <typename Folge>
    static PdfRechteck ausPunkten(const Folge& punkte);

    PdfRechteck vereint(const PdfRechteck& o) const;
    PdfRechteck verschoben(double dx, double dy) const;
    // Grown by d on every side; a negative d shrinks.
    PdfRechteck erweitert(double d) const;
    PdfPunkt mitte() const;
    // Top-left, then bottom-right.
    std::pair<PdfPunkt, PdfPunkt> ecken() const;
    // Signed: no absolute values are taken.
    double flaeche() const;
    // Overlap or touch; any NaN gives false.
    bool schneidet(const PdfRechteck& o) const;
    // Edges included; NaN gives false.
    bool enthaelt(const PdfPunkt& p) const;
    // Every edge within 1.5 pt of the other's.
    bool ungefaehr(const PdfRechteck& o) const;

    // "PdfRechteck(0.0, 0.0, 100.0, 50.5)"
    QString text() const;
};

namespace pdf_geometrie {
// The shortest decimal form that reads back to the same double; integral
// values keep ".0".
QString zahlKurz(double wert);
// Rounded to `stellen` decimals, halves away from zero after scaling.
double gerundet(double wert, int stellen);
}  // namespace pdf_geometrie

inline size_t qHash(const PdfPunkt& p, size_t seed = 0) { return qHashMulti(seed, p.x, p.y); }
inline size_t qHash(const PdfRechteck& r, size_t seed = 0) {
    return qHashMulti(seed, r.links, r.unten, r.rechts, r.oben);
}

template <typename Folge>
PdfRechteck PdfRechteck::ausPunkten(const Folge& punkte) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    PdfRechteck r{inf, inf, -inf, -inf};
    for (const PdfPunkt& p : punkte) {
        // Written so that a NaN coordinate makes the edges NaN.
        r.links = (p.x < r.links || p.x != p.x) ? p.x : r.links;
        r.rechts = (p.x > r.rechts || p.x != p.x) ? p.x : r.rechts;
        r.unten = (p.y < r.unten || p.y != p.y) ? p.y : r.unten;
        r.oben = (p.y > r.oben || p.y != p.y) ? p.y : r.oben;
    }
    return r;
}

}  // namespace velmor
