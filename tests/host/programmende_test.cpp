// The program itself ended by a signal, as the session ends it at logout:
// it leaves like a window that is closed (exit status 0, its cleanup done),
// and its start removes the mail copies a killed run left behind.

#include "eigener_start.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/testhilfe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmor;

TEST(Programmende, SigtermEndetSauberUndDerStartRaeumtMailResteAuf) {
    QTemporaryDir wurzel;
    QProcessEnvironment umgebung = test::eigeneUmgebung(wurzel.path());
    ASSERT_TRUE(QDir().mkpath(wurzel.filePath("tmp")));
    const QDir tmp(wurzel.filePath("tmp"));
    // A run that was killed left its copies; another that still runs holds
    // its folder.
    ASSERT_TRUE(tmp.mkpath("velmor-mail-Ab12Cd/0"));
    test::dateiSchreiben(tmp.filePath("velmor-mail-Ab12Cd/0"), "Bericht.pdf", "%PDF-alt");
    ASSERT_TRUE(tmp.mkpath("velmor-mail-Laeuft/0"));
    const int gesperrt = ::open(QFile::encodeName(tmp.filePath("velmor-mail-Laeuft")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(gesperrt, 0);
    ASSERT_EQ(::flock(gesperrt, LOCK_EX | LOCK_NB), 0);

    umgebung.insert("TMPDIR", tmp.path());
    QProcess programm;
    programm.setProgram(QCoreApplication::applicationDirPath() + "/velmor_pdf");
    programm.setProcessEnvironment(umgebung);
    programm.setWorkingDirectory(wurzel.filePath("heim"));
    programm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    programm.start();
    ASSERT_TRUE(programm.waitForStarted(test::haengtNachMs));

    ASSERT_TRUE(test::programmBereit(programm, wurzel.path()));

    programm.terminate();
    ASSERT_TRUE(programm.waitForFinished(test::haengtNachMs));
    EXPECT_EQ(programm.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programm.exitCode(), 0);
    // The clean-up begun at the start has finished by the end.
    EXPECT_FALSE(tmp.exists("velmor-mail-Ab12Cd"));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("velmor-mail-Laeuft/0")));
    ::close(gesperrt);
}
