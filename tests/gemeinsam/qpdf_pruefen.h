#pragma once
// An independent check of written PDF files.

#include <QByteArray>
#include <QString>
#include <utility>

namespace velmor::test {

// Exit code and output of `qpdf --check` on the bytes (0: no errors and no
// warnings; -1: qpdf did not run).
std::pair<int, QString> qpdfPruefen(const QByteArray& pdf);

}  // namespace velmor::test
