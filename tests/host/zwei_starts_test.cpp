// The program itself, started twice as a user would: the second start
// hands its file to the first and ends; the first opens it.

#include "einzelinstanz.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

class ZweiStartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A user of its own: home, data, runtime folder.
        for (const char* n : {"heim", "daten", "lauf", "dokumente"})
            ASSERT_TRUE(QDir().mkpath(wurzel.filePath(QString::fromUtf8(n))));
        QFile::setPermissions(wurzel.filePath("lauf"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        umgebung.insert("QT_QPA_PLATFORM", "offscreen");
        umgebung.insert("HOME", wurzel.filePath("heim"));
        umgebung.insert("XDG_DATA_HOME", wurzel.filePath("daten"));
        umgebung.insert("XDG_CONFIG_HOME", wurzel.filePath("heim/.config"));
        umgebung.insert("XDG_CACHE_HOME", wurzel.filePath("heim/.cache"));
        umgebung.insert("XDG_RUNTIME_DIR", wurzel.filePath("lauf"));
        programm = QCoreApplication::applicationDirPath() + "/velmor_pdf";
        ASSERT_TRUE(QFileInfo(programm).isExecutable()) << programm.toStdString();
    }
    void TearDown() override {
        if (erste.state() != QProcess::NotRunning) {
            erste.terminate();
            if (!erste.waitForFinished(test::haengtNachMs))
                erste.kill();
            erste.waitForFinished(test::haengtNachMs);
        }
    }
    void vorbereiten(QProcess& p, const QString& ordner) {
        p.setProgram(programm);
        p.setProcessEnvironment(umgebung);
        p.setWorkingDirectory(ordner);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // The first instance is up when it answers a record (an empty path,
    // which the application passes over).
    bool ersteBereit() {
        const QString socket = wurzel.filePath("lauf/VelmorPDF.Einzelinstanz");
        return test::warteBis([&] {
            if (erste.state() != QProcess::Running)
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
    QStringList zuletzt() {
        QFile f(wurzel.filePath("daten/Velmor/VelmorPDF/einstellungen.json"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList l;
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).object().value("zuletzt").toArray())
            l << v.toString();
        return l;
    }

    QTemporaryDir wurzel;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    QString programm;
    QProcess erste;
};

TEST_F(ZweiStartsTest, ZweiterStartUebergibtSeineDateiUndEndet) {
    const QString pdf = test::pdfDateiAnlegen(wurzel.filePath("dokumente"), QStringLiteral("zwei.pdf"));

    vorbereiten(erste, wurzel.filePath("heim"));
    erste.start();
    ASSERT_TRUE(erste.waitForStarted(test::haengtNachMs));
    ASSERT_TRUE(ersteBereit());

    // Named relative to its own folder, which is not the first's.
    QProcess zweite;
    vorbereiten(zweite, wurzel.filePath("dokumente"));
    zweite.setArguments({QStringLiteral("zwei.pdf")});
    zweite.start();
    ASSERT_TRUE(zweite.waitForFinished(test::haengtNachMs));
    EXPECT_EQ(zweite.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zweite.exitCode(), 0);

    // The first opened it: it heads the recent files.
    EXPECT_TRUE(test::warteBis([&] { return zuletzt().value(0) == pdf; })) << zuletzt().join(", ").toStdString();
    EXPECT_EQ(erste.state(), QProcess::Running);
}

}  // namespace
