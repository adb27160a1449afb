#include "data/dokument/rohdaten_lesen.h"
#include "data/dokument/rohdaten_scan.h"

#include "data/pdf/pdf_aufbau.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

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

// Whether the file's cross-reference data lead soundly to a catalog and a
// page tree in which nothing the readers extract is named: no layers, no
// structure tree, no calculation order, no document scripts, no viewports
// on any page. Then the scan over the whole file, which would find the same
// objects, is skipped: a large file is read only where its tables point.
// A reader that starts to look for something else names it here.
bool nichtsZuLesen(const QByteArray& daten) {
    try {
        const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(daten);
        if (!verweise)
            return false;
        const DateiAufbau aufbau = pdf_aufbau::lesen(*verweise);
        return !verweise->fehlerhaft() && aufbau.nichtsFuerRohdaten();
    } catch (...) {
        return false;
    }
}

// The scan over the whole file, every reader over its objects.
RohdatenAuszug alleRohdaten(const GeteilterScan& scan) {
    RohdatenAuszug auszug;
    std::optional<PdfObjekte> objekte;
    try {
        objekte = scan.objekte();
    } catch (...) {
        return auszug;
    }
    auszug.massstaebe = sicher([&] { return messbereich::messbereicheAus(*objekte); });
    auszug.ebenen = sicher([&] { return ebenen::ebenenAus(*objekte); });
    auszug.skripte = sicher([&] { return formular_skripte::formularSkripteAus(*objekte); });
    auszug.lesehilfe = sicher([&] { return barrierefreiheit::lesehilfeAus(*objekte); });
    return auszug;
}

}  // namespace

RohdatenAuszug rohdatenLesen(const QByteArray& daten) {
    if (nichtsZuLesen(daten))
        return {};
    return alleRohdaten(GeteilterScan(daten));
}

RohdatenAuszug rohdatenLesen(const QByteArray& daten, const DateiAufbau& aufbau) {
    return rohdatenLesen(GeteilterScan(daten), aufbau);
}

RohdatenAuszug rohdatenLesen(const GeteilterScan& scan, const DateiAufbau& aufbau) {
    if (aufbau.nichtsFuerRohdaten())
        return {};
    return alleRohdaten(scan);
}

QFuture<RohdatenAuszug> rohdatenLesenAsync(const QByteArray& daten) {
    return QtConcurrent::run([daten] { return rohdatenLesen(daten); });
}

QFuture<RohdatenAuszug> rohdatenLesenAsync(GeteilterScanPtr scan) {
    return QtConcurrent::run([scan = std::move(scan)] {
        if (nichtsZuLesen(scan->daten()))
            return RohdatenAuszug();
        return alleRohdaten(*scan);
    });
}

}  // namespace velmor::rohdaten_lesen
