#include "data/dokument/rohdaten_lesen.h"

#include <QtConcurrent/QtConcurrentRun>

namespace velmor::rohdaten_lesen {

namespace {

// A reader's result, or its empty value when it fails in any way.
template <typename Leser>
auto sicher(Leser leser) -> decltype(leser()) {
    try {
        return leser();
    } catch (...) {
        return {};
    }
}

}  // namespace

RohdatenAuszug rohdatenLesen(const QByteArray& daten) {
    RohdatenAuszug auszug;
    std::optional<PdfObjekte> objekte;
    try {
        objekte = PdfObjekte::text(daten);
    } catch (...) {
        return auszug;
    }
    auszug.massstaebe = sicher([&] { return messbereich::messbereicheAus(*objekte); });
    auszug.ebenen = sicher([&] { return ebenen::ebenenAus(*objekte); });
    auszug.skripte = sicher([&] { return formular_skripte::formularSkripteAus(*objekte); });
    auszug.lesehilfe = sicher([&] { return barrierefreiheit::lesehilfeAus(*objekte); });
    return auszug;
}

QFuture<RohdatenAuszug> rohdatenLesenAsync(const QByteArray& daten) {
    return QtConcurrent::run([daten] { return rohdatenLesen(daten); });
}

}  // namespace velmor::rohdaten_lesen
