// The program itself ended by a signal, as the session ends it at logout:
// it leaves like a window that is closed (exit status 0, its cleanup done),
// and its start removes the mail copies a killed run left behind.

#include "einzelinstanz.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/testhilfe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmor;

TEST(Programmende, SigtermEndetSauberUndDerStartRaeumtMailResteAuf) {
    QTemporaryDir wurzel;
    for (const char* n : {"heim", "daten", "lauf", "tmp"})
        ASSERT_TRUE(QDir().mkpath(wurzel.filePath(QString::fromUtf8(n))));
    QFile::setPermissions(wurzel.filePath("lauf"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir tmp(wurzel.filePath("tmp"));
    // A run that was killed left its copies; another that still runs holds
    // its folder.
    ASSERT_TRUE(tmp.mkpath("velmor-mail-Ab12Cd/0"));
    test::dateiSchreiben(tmp.filePath("velmor-mail-Ab12Cd/0"), "Bericht.pdf", "%PDF-alt");
    ASSERT_TRUE(tmp.mkpath("velmor-mail-Laeuft/0"));
    const int gesperrt = ::open(QFile::encodeName(tmp.filePath("velmor-mail-Laeuft")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(gesperrt, 0);
    ASSERT_EQ(::flock(gesperrt, LOCK_EX | LOCK_NB), 0);

    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("QT_QPA_PLATFORM", "offscreen");
    umgebung.insert("HOME", wurzel.filePath("heim"));
    umgebung.insert("XDG_DATA_HOME", wurzel.filePath("daten"));
    umgebung.insert("XDG_CONFIG_HOME", wurzel.filePath("heim/.config"));
    umgebung.insert("XDG_CACHE_HOME", wurzel.filePath("heim/.cache"));
    umgebung.insert("XDG_RUNTIME_DIR", wurzel.filePath("lauf"));
    umgebung.insert("TMPDIR", tmp.path());
    QProcess programm;
    programm.setProgram(QCoreApplication::applicationDirPath() + "/velmor_pdf");
    programm.setProcessEnvironment(umgebung);
    programm.setWorkingDirectory(wurzel.filePath("heim"));
    programm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    programm.start();
    ASSERT_TRUE(programm.waitForStarted(test::haengtNachMs));

    // Up once it answers a record on its socket (an empty path, which it
    // passes over).
    ASSERT_TRUE(test::warteBis([&] {
        if (programm.state() != QProcess::Running)
            return false;
        QLocalSocket s;
        s.connectToServer(wurzel.filePath("lauf/VelmorPDF.Einzelinstanz"));
        if (!s.waitForConnected(200))
            return false;
        QByteArray satz(8, '\0');
        qToBigEndian(Einzelinstanz::tagOeffnen, satz.data());
        s.write(satz);
        s.flush();
        return s.waitForReadyRead(2000) && s.read(1) == "\x01";
    }));

    programm.terminate();
    ASSERT_TRUE(programm.waitForFinished(test::haengtNachMs));
    EXPECT_EQ(programm.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programm.exitCode(), 0);
    // The clean-up begun at the start has finished by the end.
    EXPECT_FALSE(tmp.exists("velmor-mail-Ab12Cd"));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("velmor-mail-Laeuft/0")));
    ::close(gesperrt);
}
