#include "data/umwandlung/udf.h"

#include "kern/fehler.h"

namespace velmor::udf {

bool istUdf(const QString& name) { return name.endsWith(QStringLiteral(".udf"), Qt::CaseInsensitive); }

QFuture<QByteArray> udfZuPdf(const QByteArray&, const QString&) {
    // The UDF reader and typesetter are not part of this build yet.
    return QtFuture::makeExceptionalFuture<QByteArray>(
        std::make_exception_ptr(ZustandsFehler(QStringLiteral("UDF-Dateien können noch nicht umgewandelt werden"))));
}

}  // namespace velmor::udf
