/*
 * Scans once under a once-flag and keeps the result or the caught exception, so a failed scan is
 * not repeated.
 */
#include "data/pdf/geteilter_scan.h"

namespace velmor {

PdfObjekte GeteilterScan::objekte() const {
    std::call_once(_einmal, [this] {
        try {
            _objekte.emplace(PdfObjekte::text(_daten));
        } catch (...) {
            _fehler = std::current_exception();
        }
    });
    if (_fehler)
        std::rethrow_exception(_fehler);
    return *_objekte;
}

}  // namespace velmor
