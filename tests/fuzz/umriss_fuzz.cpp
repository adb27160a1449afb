// The outline read with the own reader: it never fails, never loops, stays
// within the engine walk's bounds, and every entry it gives names a page of
// the count it was given or carries its target entries instead.
#include "data/struktur/inhalt.h"
#include "data/struktur/umriss.h"
#include "fuzz_pruefen.h"

#include <cstdint>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray text(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    for (const int seiten : {1, 2, 7}) {
        const std::optional<QList<LesezeichenEintrag>> eintraege = umriss::lesen(text, seiten);
        if (!eintraege)
            continue;
        FUZZ_PRUEFEN(eintraege->size() <= inhalt::maxKnoten);
        for (const LesezeichenEintrag& e : *eintraege) {
            FUZZ_PRUEFEN(e.ebene >= 0 && e.ebene < inhalt::maxTiefe);
            FUZZ_PRUEFEN(!e.titel.trimmed().isEmpty());
            if (e.aktion)
                FUZZ_PRUEFEN(e.aktion->size() <= umriss::maxAktionText && !e.aktion->contains(" R"));
            else
                FUZZ_PRUEFEN(e.seite >= 1 && e.seite <= seiten);
        }
    }
    return 0;
}
