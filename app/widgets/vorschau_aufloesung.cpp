/*
 * Limits a page's render scale by its pixel area and its longer edge.
 */
#include "widgets/vorschau_aufloesung.h"

#include <algorithm>
#include <cmath>

namespace velmor::vorschau_aufloesung {

double vorschauSkala(double breite, double hoehe, double skala) {
    // Negated comparisons also catch NaN.
    if (!(breite > 0) || !(hoehe > 0))
        return skala;
    // Area grows with the scale squared, hence the root: 1000 × 1000 allows 4.
    return std::min({skala, std::sqrt(vorschauMaxPixel / (breite * hoehe)), vorschauMaxKante / std::max(breite, hoehe)});
}

}  // namespace velmor::vorschau_aufloesung
