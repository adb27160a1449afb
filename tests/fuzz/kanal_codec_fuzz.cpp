// The channel codec on any bytes: every decoder either refuses them with a
// FormatFehler or gives a value whose encoding reads back to the same
// encoding.
#include "kern/fehler.h"
#include "fuzz_pruefen.h"
#include "plattform/kanal_codec.h"

#include <cstdint>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray bytes(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    try {
        const QByteArray einmal = kanal_codec::kodieren(kanal_codec::dekodieren(bytes));
        FUZZ_PRUEFEN(kanal_codec::kodieren(kanal_codec::dekodieren(einmal)) == einmal);
    } catch (const FormatFehler&) {
    }
    try {
        const QByteArray einmal = kanal_codec::aufrufKodieren(kanal_codec::aufrufDekodieren(bytes));
        FUZZ_PRUEFEN(kanal_codec::aufrufKodieren(kanal_codec::aufrufDekodieren(einmal)) == einmal);
    } catch (const FormatFehler&) {
    }
    try {
        const QByteArray einmal = kanal_codec::ergebnisKodieren(kanal_codec::ergebnisDekodieren(bytes));
        FUZZ_PRUEFEN(kanal_codec::ergebnisKodieren(kanal_codec::ergebnisDekodieren(einmal)) == einmal);
    } catch (const FormatFehler&) {
    }
    return 0;
}
