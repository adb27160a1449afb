#include "data/dokument/rohdaten_lesen.h"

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
        const std::optional<PdfVerweis> wurzel = verweise ? verweise->wurzel() : std::nullopt;
        const std::shared_ptr<const PdfDict> katalog = wurzel ? verweise->dict(PdfWert(*wurzel)) : nullptr;
        if (!katalog)
            return false;
        const auto hat = [&](QByteArrayView schluessel, QByteArrayView eintrag) {
            const PdfWert* w = katalog->wert(schluessel);
            const std::shared_ptr<const PdfDict> unter = w ? verweise->dict(*w) : nullptr;
            return unter && unter->enthaelt(eintrag);
        };
        if (katalog->enthaelt("/OCProperties") || katalog->enthaelt("/StructTreeRoot") || hat("/AcroForm", "/CO") ||
            hat("/Names", "/JavaScript"))
            return false;
        const DateiAufbau aufbau = pdf_aufbau::lesen(*verweise);
        if (!aufbau.seitenGelesen || verweise->fehlerhaft())
            return false;
        return std::none_of(aufbau.seiten.cbegin(), aufbau.seiten.cend(),
                            [](const SeitenAufbau& s) { return s.messbereiche; });
    } catch (...) {
        return false;
    }
}

}  // namespace

RohdatenAuszug rohdatenLesen(const QByteArray& daten) {
    RohdatenAuszug auszug;
    if (nichtsZuLesen(daten))
        return auszug;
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
