// What opening reads of a file before the engine: the cross-reference data
// followed to the page tree and the form's field tree. It never fails, never
// loops, and what it reads of pages stays within what the file can hold.
#include "data/pdf/pdf_aufbau.h"
#include "fuzz_pruefen.h"

#include <cstdint>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray text(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    if (const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(text)) {
        const DateiAufbau aufbau = pdf_aufbau::lesen(*verweise);
        for (const SeitenAufbau& s : aufbau.seiten) {
            FUZZ_PRUEFEN(s.drehung >= 0 && s.drehung <= 3);
            FUZZ_PRUEFEN(s.anmerkungen >= 0);
        }
        for (qint64 nummer = 0; nummer < 64; ++nummer)
            (void)verweise->dict(PdfVerweis{nummer});
    }
    const DateiAufbau aufbau = pdf_aufbau::lesen(text);
    FUZZ_PRUEFEN(aufbau.seitenGelesen || aufbau.seiten.isEmpty());
    // The open takes an unambiguous read's pages as they are.
    if (aufbau.eindeutig) {
        FUZZ_PRUEFEN(aufbau.seitenGelesen);
        for (const SeitenAufbau& s : aufbau.seiten)
            FUZZ_PRUEFEN(s.gelesen && s.breite >= 0 && s.hoehe >= 0);
    }
    return 0;
}
