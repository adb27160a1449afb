/*
 * Writes the picture to a temporary file, runs the matching command-line reader on it and turns
 * its standard output into text; a failed write or a reader that does not finish in time gives the
 * empty text.
 */
#include "gemeinsam/code_lesen.h"
#include "gemeinsam/frist.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace velmor::test {

std::optional<QString> codeLesen(const QByteArray& bild, bool dataMatrix) {
    const QString programm = QStandardPaths::findExecutable(dataMatrix ? "dmtxread" : "zbarimg");
    if (programm.isEmpty())
        return std::nullopt;
    QTemporaryDir ordner;
    QFile datei(ordner.filePath("code.png"));
    if (!datei.open(QIODevice::WriteOnly) || datei.write(bild) != bild.size())
        return QString();
    // Closing flushes the buffered bytes, so the reader process finds the whole picture.
    datei.close();
    QProcess prozess;
    prozess.start(programm, dataMatrix ? QStringList{datei.fileName()}
                                      : QStringList{"-q", "--raw", "-Sbinary", datei.fileName()});
    if (!prozess.waitForFinished(test::haengtNachMs))
        return QString();
    QByteArray ausgabe = prozess.readAllStandardOutput();
    // zbarimg ends every symbol with a line feed of its own.
    if (!dataMatrix && ausgabe.endsWith('\n'))
        ausgabe.chop(1);
    return QString::fromUtf8(ausgabe);
}

}  // namespace velmor::test
