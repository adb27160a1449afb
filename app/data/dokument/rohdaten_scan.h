#pragma once
// The raw-data read over the scan that the other reads at open share
// (geteilter_scan.h): the file is scanned once for all of them.

#include "data/dokument/rohdaten_lesen.h"
#include "data/pdf/geteilter_scan.h"

namespace velmor::rohdaten_lesen {

// rohdatenLesen(daten, aufbau) over the scan of those bytes.
RohdatenAuszug rohdatenLesen(const GeteilterScan& scan, const DateiAufbau& aufbau);
// rohdatenLesenAsync over the scan of those bytes.
QFuture<RohdatenAuszug> rohdatenLesenAsync(GeteilterScanPtr scan);

}  // namespace velmor::rohdaten_lesen
