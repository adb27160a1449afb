// The program itself, started twice as a user would: the second start
// hands its file to the first and ends; the first opens it.

#include "eigener_start.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

class ZweiStartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A user of its own: home, data, runtime folder.
        umgebung = test::eigeneUmgebung(wurzel.path());
        ASSERT_TRUE(QDir().mkpath(wurzel.filePath("dokumente")));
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
    bool ersteBereit() { return test::programmBereit(erste, wurzel.path()); }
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
    QProcessEnvironment umgebung;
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
