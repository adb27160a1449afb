#pragma once
// The limits that keep the page images of the editor's viewers small
// enough: one rendered page never has more than vorschauMaxPixel pixels or
// an edge longer than vorschauMaxKante, and the main viewer keeps at most
// seitenbildSpeicher bytes of rendered pages. A 10× zoom on an A4 page
// would otherwise ask for a 500-megapixel image.

#include <QtGlobal>

namespace velmor::vorschau_aufloesung {

inline constexpr double vorschauMaxPixel = 16000000.0;
inline constexpr double vorschauMaxKante = 8192.0;
inline constexpr qint64 seitenbildSpeicher = 536870912;  // 512 MiB

// The scale to render a page of `breite` × `hoehe` points with when the
// viewer wants `skala`: the smallest of `skala` and the two limits; a page
// without a size keeps `skala`.
double vorschauSkala(double breite, double hoehe, double skala);

}  // namespace velmor::vorschau_aufloesung
