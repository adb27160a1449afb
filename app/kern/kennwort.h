#pragma once
// How a typed password becomes the bytes a PDF's security handler reads.

#include <QByteArray>
#include <QString>

namespace velmor::kennwort {

// Its UTF-8 form, of which the handler reads the first 127 bytes, even when
// that cuts a character in half. The writer of encrypted files and every
// open of a file with a password go through this, so a longer password
// saves and opens again with what the user typed.
inline QByteArray wirksameBytes(const QByteArray& utf8) { return utf8.left(127); }
inline QByteArray wirksameBytes(const QString& kennwort) { return wirksameBytes(kennwort.toUtf8()); }

}  // namespace velmor::kennwort
