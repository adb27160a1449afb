#pragma once
// The range of a drawing scale 1:N that the program takes.

namespace velmor::messbereich {

// The largest N of a scale 1:N: a scale typed, calibrated or read beyond it
// (1:1e308) wrote a conversion factor of three hundred digits into the
// page's viewport, which made the page unreadable to other programs.
constexpr double massstabGrenze = 1e9;

// N is a number above 0 and at most massstabGrenze.
constexpr bool massstabGueltig(double n) { return n > 0 && n <= massstabGrenze; }

}  // namespace velmor::messbereich
