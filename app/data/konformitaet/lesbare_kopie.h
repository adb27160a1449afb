#pragma once
// A protected file decrypted for the own reader.

#include "data/pdf/verschluesselung.h"

#include <QByteArray>

namespace velmor::verschluesselung {

// The protected file with its strings and stream data decrypted under
// `werte` (with their file key) and without its security, for the own
// reader: every other byte of an object (numbers as written, names,
// references) stays as the file has it, object streams come along as
// streams. Objects outside object streams are listed in a new table.
// Fails with the reader's format errors when the file names no catalog or
// no security.
QByteArray lesbareKopie(const QByteArray& pdf, const DateiSicherheit& werte);

}  // namespace velmor::verschluesselung
