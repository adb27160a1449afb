#pragma once
// The raw-data read at open: the system's own object reader runs over the
// file and hands the objects to the readers of layers, reading aid,
// measuring areas and document scripts (rohdaten_auszieher.h).

#include "data/dokument/rohdaten_auszieher.h"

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

// Files from this size on are read on a one-shot background worker.
inline constexpr qint64 hintergrundAb = 4'194'304;

// Never fails: a file that cannot be scanned gives the empty result, a
// failing reader its empty value.
RohdatenAuszug rohdatenLesen(const QByteArray& daten);

// The same read: on a background worker (with its own copy of the bytes)
// for files of hintergrundAb bytes or more, else at once on this thread.
QFuture<RohdatenAuszug> rohdatenLesenAsync(const QByteArray& daten);
bool imHintergrund(qint64 groesse);

}  // namespace rohdaten_lesen
}  // namespace velmor
