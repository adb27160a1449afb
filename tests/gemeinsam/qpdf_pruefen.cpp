/*
 * Writes the bytes to a file in a temporary folder, runs the external qpdf program on it and
 * returns its exit code with both output streams joined.
 */
#include "gemeinsam/qpdf_pruefen.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace velmor::test {

std::pair<int, QString> qpdfPruefen(const QByteArray& pdf) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath("pruefen.pdf");
    QFile datei(pfad);
    if (!datei.open(QIODevice::WriteOnly) || datei.write(pdf) != pdf.size())
        return {-1, "nicht geschrieben"};
    // Closing flushes the buffered bytes, so that qpdf, a separate process, reads the whole file.
    datei.close();
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", pfad});
    if (!qpdf.waitForFinished(60'000) || qpdf.exitStatus() != QProcess::NormalExit)
        return {-1, "qpdf lief nicht: " + qpdf.errorString()};
    return {qpdf.exitCode(), QString::fromUtf8(qpdf.readAllStandardOutput() + qpdf.readAllStandardError())};
}

}  // namespace velmor::test
