#include "data/seitentext/seiten_text.h"

namespace velmor {

Blickrichtung blickrichtung(int drehung) {
    // Exact values: a page turned clockwise by q quarter turns is seen with
    // page space turned so; right as seen is (cos, sin) of q × 90°, down as
    // seen (sin, −cos).
    static constexpr double c[4] = {1, 0, -1, 0};
    static constexpr double s[4] = {0, 1, 0, -1};
    const int q = ((drehung % 4) + 4) % 4;
    return {PdfPunkt{c[q], s[q]}, PdfPunkt{s[q], -c[q]}};
}

}  // namespace velmor
