#pragma once
// One scan of a file's objects for the several readers that look at the
// whole file while it opens (the colours of annotations, the raw data, the
// attached files): the scan runs once, on whichever worker asks first, and
// each reader then reads its own copy of the result.

#include "data/pdf/pdf_objekte.h"

#include <QByteArray>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace velmor {

class GeteilterScan {
public:
    explicit GeteilterScan(QByteArray daten) : _daten(std::move(daten)) {}

    const QByteArray& daten() const { return _daten; }
    // Whether the scan reads these very bytes (the same shared buffer).
    bool liest(const QByteArray& daten) const {
        return daten.size() == _daten.size() && daten.constData() == _daten.constData();
    }

    // The scanned objects. The first call scans (and the calls meanwhile
    // wait for it); the copy handed out shares the scan and keeps its own
    // parse cache and budget, so readers on different threads never touch
    // one cache, and each reads exactly as a scan of its own would. Fails
    // as the scan failed. Never on the window's thread.
    PdfObjekte objekte() const;

private:
    QByteArray _daten;
    mutable std::once_flag _einmal;
    mutable std::optional<PdfObjekte> _objekte;
    mutable std::exception_ptr _fehler;
};

using GeteilterScanPtr = std::shared_ptr<const GeteilterScan>;

}  // namespace velmor
