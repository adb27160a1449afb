#pragma once
// The raw-data read at open: the system's own object reader runs over the
// file and hands the objects to the readers of layers, reading aid,
// measuring areas and document scripts (rohdaten_auszieher.h).

#include "data/dokument/rohdaten_auszieher.h"
#include "data/pdf/pdf_aufbau.h"

#include <QByteArray>
#include <QFuture>

namespace velmor {

// What the raw-data read extracts; default-constructed it is the empty result.
struct RohdatenAuszug {
    QList<EbenenEintrag> ebenen;
    Lesehilfe lesehilfe;
    QMap<int, QList<Messbereich>> massstaebe;
    FormularSkripte skripte;
};

namespace rohdaten_lesen {

// Never fails: a file that cannot be scanned gives the empty result, a
// failing reader its empty value.
RohdatenAuszug rohdatenLesen(const QByteArray& daten);
// The same when the page tree of these very bytes was read already: a file
// that it shows to hold nothing for this read is not read again.
RohdatenAuszug rohdatenLesen(const QByteArray& daten, const DateiAufbau& aufbau);

// The same read on a one-shot background worker, whatever the file's size:
// the open starts it from the window's thread, and a small crafted file can
// cost as much as a large one. The worker shares the bytes (implicitly
// shared, never changed) and returns plain data.
QFuture<RohdatenAuszug> rohdatenLesenAsync(const QByteArray& daten);

}  // namespace rohdaten_lesen
}  // namespace velmor
