/*
 * Defines the alignment modes as an enum and repeats them in an array for looping over them.
 */
#pragma once
// Alignment and distribution of several selected annotations, in menu order.

#include <QtGlobal>

namespace velmor {

enum class Ausrichtung : quint8 {
    links,
    mitteWaagrecht,
    rechts,
    oben,
    mitteSenkrecht,
    unten,
    waagrechtVerteilen,
    senkrechtVerteilen,
    gleicheBreite,
    gleicheHoehe,
    gleicheGroesse,
};

// Same order as the enum; a new mode needs an entry here and a case in imSeitenraum().
inline constexpr Ausrichtung alleAusrichtungen[] = {
    Ausrichtung::links,          Ausrichtung::mitteWaagrecht,     Ausrichtung::rechts,
    Ausrichtung::oben,           Ausrichtung::mitteSenkrecht,     Ausrichtung::unten,
    Ausrichtung::waagrechtVerteilen, Ausrichtung::senkrechtVerteilen, Ausrichtung::gleicheBreite,
    Ausrichtung::gleicheHoehe,   Ausrichtung::gleicheGroesse,
};

}  // namespace velmor
