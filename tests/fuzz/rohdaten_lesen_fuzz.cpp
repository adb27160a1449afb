// The whole read at open over one file: the object reader with every reader
// it hands the objects to (measuring areas, layers, reading aid, document
// scripts), and the sound recordings read beside it. It never fails, and
// what it returns is sound.
#include "data/dokument/rohdaten_lesen.h"
#include "data/ton/ton.h"
#include "fuzz_pruefen.h"

#include <cmath>
#include <cstdint>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray bytes(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    const RohdatenAuszug auszug = rohdaten_lesen::rohdatenLesen(bytes);
    for (auto it = auszug.massstaebe.cbegin(); it != auszug.massstaebe.cend(); ++it) {
        FUZZ_PRUEFEN(it.key() >= 0 && !it.value().isEmpty());
        for (const Messbereich& m : it.value())
            FUZZ_PRUEFEN(std::isfinite(m.massstab) && m.massstab > 0);
    }
    for (const QString& name : auszug.skripte.rechenfolge)
        FUZZ_PRUEFEN(!name.isNull());

    const auto toene = ton::velmorToeneLesen(bytes);
    for (auto it = toene.cbegin(); it != toene.cend(); ++it)
        FUZZ_PRUEFEN(it.key() >= 0);
    return 0;
}
