#pragma once
// qpdf run beside a benchmark on the same work, for the ratio of our time
// to its time.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace velmor::bench {

// qpdf's time in seconds for the arguments; 0 when it is missing or fails.
inline double qpdfSekunden(const QStringList& argumente) {
    const QString programm = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (programm.isEmpty())
        return 0;
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    p.start(programm, argumente);
    p.waitForFinished(600000);
    // Exit code 3 means warnings; the file is written.
    if (p.exitStatus() != QProcess::NormalExit || (p.exitCode() != 0 && p.exitCode() != 3))
        return 0;
    return uhr.nsecsElapsed() / 1e9;
}

}  // namespace velmor::bench
