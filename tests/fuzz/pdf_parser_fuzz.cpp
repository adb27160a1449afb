// The value parser on any text: it either fails with a FormatFehler or gives
// a value whose written text reads back to a value written the same way.
#include "kern/fehler.h"
#include "data/pdf/pdf_objekte.h"
#include "fuzz_pruefen.h"
#include "parser_oben_vergleich.h"

#include <algorithm>
#include <cstdint>

using namespace velmor;

namespace {

// Bare keywords (anything but true, false and null) are no PDF values; the
// parser keeps them, but written out they may join their neighbours
// ("1.0 0 R" reads as 1.0, 0, R and is written "1 0 R").
bool mitSchluesselwort(const PdfWert& wert) {
    if (const PdfNameWert* name = wert.name())
        return !name->name.startsWith('/');
    if (const auto liste = wert.liste())
        return std::any_of(liste->cbegin(), liste->cend(), mitSchluesselwort);
    if (const auto dict = wert.dict())
        return std::any_of(dict->begin(), dict->end(), [](const auto& e) { return mitSchluesselwort(e.second); });
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray text(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    // The top-level read of the first value agrees with the whole read.
    FUZZ_PRUEFEN(parser_vergleich::obenWieGanz(text).isEmpty());
    PdfParser parser(text);
    // Successive values, as a caller reading an object stream would.
    for (int i = 0; i < 64; ++i) {
        const qsizetype vorher = parser.pos();
        PdfWert wert;
        try {
            wert = parser.wert();
        } catch (const FormatFehler&) {
            FUZZ_PRUEFEN(parser.tiefe() == 0);
            return 0;
        }
        FUZZ_PRUEFEN(parser.pos() > vorher && parser.pos() <= text.size());
        FUZZ_PRUEFEN(parser.tiefe() == 0);

        if (const PdfZeichenkette* kette = wert.zeichenkette())
            (void)kette->text();
        if (mitSchluesselwort(wert))
            continue;
        // Writing is a fixed point after one round (doubles are rounded to
        // six decimals, "-0" reads back as the integer 0).
        const QByteArray einmal = pdf_objekte::pdfWertText(PdfParser(pdf_objekte::pdfWertText(wert)).wert());
        const PdfWert wieder = PdfParser(einmal).wert();
        FUZZ_PRUEFEN(pdf_objekte::pdfWertText(wieder) == einmal);
    }
    return 0;
}
