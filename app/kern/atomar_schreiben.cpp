#include "kern/atomar_schreiben.h"

#include <QSaveFile>

#include <cerrno>

namespace velmor {

bool ganzeDateiSchreiben(const QString& pfad, QByteArrayView daten) {
    QSaveFile f(pfad);
    // Unbuffered: a buffered write only fills memory, and when the flush
    // inside commit() then fails (a full disk, a size limit) the save file
    // does not notice and puts the empty or cut temporary file in place of
    // the old one, reporting success.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (f.write(daten.data(), daten.size()) != daten.size()) {
        const int grund = errno;
        f.cancelWriting();
        errno = grund;
        return false;
    }
    return f.commit();
}

}  // namespace velmor
