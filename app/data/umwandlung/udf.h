#pragma once
// UDF documents (the word-processor format of the Turkish judiciary's
// document system): recognising them by name and converting them to PDF.

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace velmor::udf {

// True when the name ends in ".udf" in any letter case.
bool istUdf(const QString& name);

// Typesets the UDF document as PDF; content that is no UDF document fails
// with FormatFehler.
QFuture<QByteArray> udfZuPdf(const QByteArray& daten, const QString& name);

}  // namespace velmor::udf
