#pragma once
// A whole file written through a temporary file and a rename, so that a
// crash or a full disk leaves either the old file or the new one, never an
// empty or cut one.

#include <QByteArrayView>
#include <QString>

namespace velmor {

// Writes `daten` as the whole of `pfad`. False when any step fails, the
// file then as it was; errno tells why.
bool ganzeDateiSchreiben(const QString& pfad, QByteArrayView daten);

}  // namespace velmor
