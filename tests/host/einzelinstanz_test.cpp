// One instance per user: a later start hands its arguments over as
// absolute, tagged paths; records that are not ours end the connection.

#include "einzelinstanz.h"
#include "gemeinsam/engine_hilfe.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velmor;

namespace {

struct Satz {
    QString pfad;
    bool zusammen;
    bool operator==(const Satz&) const = default;
};

class EinzelinstanzTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(erste.starten({}), Einzelinstanz::Ergebnis::erste);
        erste.setzeEmpfaenger([this](const QString& pfad, bool zusammen) {
            if (ablehnen > 0) {
                --ablehnen;
                return false;
            }
            angekommen << Satz{pfad, zusammen};
            return true;
        });
    }

    // A later start from the working folder `ordner`, run beside the event
    // loop the first instance needs.
    bool uebergeben(const QStringList& argumente, const QString& ordner = QStringLiteral("/arbeit")) {
        const qsizetype vorher = geweckt.size();
        auto f = QtConcurrent::run([n = name, argumente, ordner] {
            return Einzelinstanz::uebergeben(n, argumente, ordner);
        });
        EXPECT_TRUE(test::warteBis([&] { return f.isFinished(); }));
        // The end of the connection arrives after the client is done.
        EXPECT_TRUE(test::warteBis([&] { return geweckt.size() > vorher; }));
        return f.result();
    }
    // Writes raw bytes as a stranger would, waits until the first instance
    // has dropped the connection and gives what it answered.
    QByteArray roh(const QByteArray& bytes) {
        QLocalSocket s;
        s.connectToServer(name);
        EXPECT_TRUE(s.waitForConnected(1000));
        s.write(bytes);
        s.flush();
        EXPECT_TRUE(test::warteBis([&] { return s.state() == QLocalSocket::UnconnectedState; }));
        return s.readAll();
    }

    QTemporaryDir ordner;
    QString name = ordner.filePath(QStringLiteral("instanz"));
    Einzelinstanz erste{name};
    QSignalSpy geweckt{&erste, &Einzelinstanz::geweckt};
    QList<Satz> angekommen;
    int ablehnen = 0;
};

TEST_F(EinzelinstanzTest, PfadeKommenAbsolutUndMitIhremTagAn) {
    EXPECT_TRUE(uebergeben({"zwei.pdf", "/abs/x.pdf", "", "unter/ä b.pdf"}));
    const QList<Satz> erwartet = {
        {"/arbeit/zwei.pdf", false},
        {"/abs/x.pdf", false},
        {"", false},
        {"/arbeit/unter/ä b.pdf", false},
    };
    EXPECT_EQ(angekommen, erwartet);
    EXPECT_EQ(geweckt.size(), 1);

    // The merge switch anywhere tags every path "VELZ" and is never sent;
    // written otherwise it is a path like any other.
    angekommen.clear();
    EXPECT_TRUE(uebergeben({"a.pdf", "--zusammenfuehren", "b.pdf"}));
    EXPECT_EQ(angekommen, (QList<Satz>{{"/arbeit/a.pdf", true}, {"/arbeit/b.pdf", true}}));
    angekommen.clear();
    EXPECT_TRUE(uebergeben({"--Zusammenfuehren", "a.pdf"}));
    EXPECT_EQ(angekommen, (QList<Satz>{{"/arbeit/--Zusammenfuehren", false}, {"/arbeit/a.pdf", false}}));
}

TEST_F(EinzelinstanzTest, OhneArgumenteWirdNurGeweckt) {
    EXPECT_TRUE(uebergeben({}));
    EXPECT_EQ(geweckt.size(), 1);
    EXPECT_TRUE(angekommen.isEmpty());
}

TEST_F(EinzelinstanzTest, AbgelehnteSaetzeWerdenWiederholt) {
    ablehnen = 2;
    EXPECT_TRUE(uebergeben({"/a.pdf", "/b.pdf"}));
    EXPECT_EQ(angekommen, (QList<Satz>{{"/a.pdf", false}, {"/b.pdf", false}}));
}

TEST_F(EinzelinstanzTest, FremdeDatenBeendenDieVerbindung) {
    auto satz = [](quint32 tag, quint32 laenge, const QByteArray& pfad) {
        QByteArray b(8, '\0');
        qToBigEndian(tag, b.data());
        qToBigEndian(laenge, b.data() + 4);
        return b + pfad;
    };
    // Another tag; a length far beyond any path (dropped at once, the
    // body is never waited for); a good record before a bad one is taken,
    // the bad one ends the connection.
    EXPECT_EQ(roh(satz(0x41424344, 3, "/x")), "");
    EXPECT_EQ(roh(satz(Einzelinstanz::tagOeffnen, 0xFFFFFFFF, "")), "");
    EXPECT_EQ(roh(satz(Einzelinstanz::tagOeffnen, Einzelinstanz::maxPfadBytes + 1, "")), "");
    roh(satz(Einzelinstanz::tagZusammenfuehren, 6, "/a.pdf") + satz(0x56454C51, 0, ""));
    EXPECT_EQ(angekommen, (QList<Satz>{{"/a.pdf", true}}));
    EXPECT_EQ(geweckt.size(), 0);

    // The first instance still serves the next start.
    EXPECT_TRUE(uebergeben({"/b.pdf"}));
    EXPECT_EQ(angekommen.size(), 2);
}

TEST_F(EinzelinstanzTest, NurDerNutzerSelbstKommtAnDenSocket) {
    const QFile::Permissions fremd = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                     QFile::WriteOther | QFile::ExeOther;
    EXPECT_TRUE(QFileInfo::exists(name));
    EXPECT_EQ(QFileInfo(name).permissions() & fremd, QFile::Permissions());
    // The standard name lies in the user's private runtime folder.
    const QFileInfo ort(QFileInfo(Einzelinstanz::standardName()).path());
    EXPECT_EQ(ort.permissions() & fremd, QFile::Permissions());
    EXPECT_EQ(ort.ownerId(), getuid());
}

TEST_F(EinzelinstanzTest, SpaetererStartUebergibtUndVerwaistesWirdUebernommen) {
    auto f = QtConcurrent::run([n = name] {
        Einzelinstanz zweite(n);
        return zweite.starten({"/c.pdf"});
    });
    ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    EXPECT_EQ(f.result(), Einzelinstanz::Ergebnis::uebergeben);
    EXPECT_EQ(angekommen, (QList<Satz>{{"/c.pdf", false}}));

    // What an instance that ended without cleaning up leaves behind does
    // not stop the next one.
    const QString verwaist = ordner.filePath(QStringLiteral("verwaist"));
    QFile datei(verwaist);
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.close();
    Einzelinstanz neu(verwaist);
    EXPECT_EQ(neu.starten({}), Einzelinstanz::Ergebnis::erste);
    EXPECT_TRUE(neu.hoert());
}

}  // namespace
