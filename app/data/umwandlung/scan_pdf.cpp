#include "data/umwandlung/scan_pdf.h"

#include "kern/fehler.h"

namespace velmor::scan_pdf {

namespace {
// The typesetter and the image pages are not part of this build yet; the
// flows report their failure.
std::exception_ptr nochNicht() {
    return std::make_exception_ptr(
        ZustandsFehler(QStringLiteral("Text und Bilder können noch nicht in PDF umgewandelt werden")));
}
}  // namespace

QFuture<QByteArray> textZuPdf(const QString&, bool, const std::optional<QString>&) {
    return QtFuture::makeExceptionalFuture<QByteArray>(nochNicht());
}

QFuture<QByteArray> bilderZuPdf(const QList<ScanBild>&) {
    return QtFuture::makeExceptionalFuture<QByteArray>(nochNicht());
}

QString scanName(const QDateTime& zeit) {
    const QDateTime lokal = zeit.toLocalTime();
    const QDate d = lokal.date();
    const QTime t = lokal.time();
    return QStringLiteral("Scan %1-%2-%3 %4-%5.pdf")
        .arg(d.year())
        .arg(d.month(), 2, 10, QChar(u'0'))
        .arg(d.day(), 2, 10, QChar(u'0'))
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'));
}

}  // namespace velmor::scan_pdf
