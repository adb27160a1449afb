#pragma once
// Writing a whole file in place of an existing one without ever leaving it
// half written: the bytes go into a temporary file in the same folder, are
// flushed to disk, and only then take the file's name in one rename. A
// failure at any point (disk full, file size limit, no right to write, a
// folder that is gone) leaves the original file as it was and no temporary
// behind.

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace velmor::datei_schreiben {

// Replaces or creates the file at `pfad` with `daten`. An existing file keeps
// its permissions; a symbolic link keeps pointing where it did and its
// target is replaced. DateiFehler with the path and the system's reason.
void ersetzen(const QString& pfad, const QByteArray& daten);

// The same on a one-shot background worker, for the window's thread.
QFuture<void> ersetzenImHintergrund(const QString& pfad, const QByteArray& daten);

}  // namespace velmor::datei_schreiben
