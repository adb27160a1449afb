#pragma once
// Reading codes back from pictures with independent readers, for the tests
// of code pictures and barcode fields.

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmor::test {

// The text a code reader finds in a picture file (PNG, …): zbarimg for QR
// and bar codes, dmtxread for DataMatrix (`dataMatrix`). None when the
// reader is not installed; the empty text when it finds nothing.
std::optional<QString> codeLesen(const QByteArray& bild, bool dataMatrix = false);

}  // namespace velmor::test
