#pragma once
// The program started as a user of its own would start it: home, data and
// runtime folder below a folder of the test, and the wait until it is up.

#include "einzelinstanz.h"
#include "gemeinsam/engine_hilfe.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtEndian>

namespace velmor::test {

// The environment of a user whose home ("heim"), data ("daten") and
// runtime folder ("lauf", private) lie in `wurzel`; the folders are made.
inline QProcessEnvironment eigeneUmgebung(const QString& wurzel) {
    const QDir w(wurzel);
    for (const char* n : {"heim", "daten", "lauf"})
        w.mkpath(QString::fromUtf8(n));
    QFile::setPermissions(w.filePath("lauf"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("QT_QPA_PLATFORM", "offscreen");
    umgebung.insert("HOME", w.filePath("heim"));
    umgebung.insert("XDG_DATA_HOME", w.filePath("daten"));
    umgebung.insert("XDG_CONFIG_HOME", w.filePath("heim/.config"));
    umgebung.insert("XDG_CACHE_HOME", w.filePath("heim/.cache"));
    umgebung.insert("XDG_RUNTIME_DIR", w.filePath("lauf"));
    return umgebung;
}

// True once the program started with eigeneUmgebung(wurzel) answers a
// record on its socket (an empty path, which it passes over); false when
// it ended or never answered.
inline bool programmBereit(const QProcess& programm, const QString& wurzel) {
    const QString socket = QDir(wurzel).filePath("lauf/VelmorPDF.Einzelinstanz");
    return warteBis([&] {
        if (programm.state() != QProcess::Running)
            return false;
        QLocalSocket s;
        s.connectToServer(socket);
        if (!s.waitForConnected(200))
            return false;
        QByteArray satz(8, '\0');
        qToBigEndian(Einzelinstanz::tagOeffnen, satz.data());
        s.write(satz);
        s.flush();
        return s.waitForReadyRead(2000) && s.read(1) == "\x01";
    });
}

}  // namespace velmor::test
