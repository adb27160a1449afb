// The download of a newer version: the file name taken from the address,
// the checked download into a private folder, and its failures.

#include "data/update/selbst_update.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "tls_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velmor;

namespace {

struct Zuruecksetzen {
    ~Zuruecksetzen() {
        version::hostSetzen({});
        selbst_update::ruhefristSetzen(std::chrono::milliseconds(0));
    }
};

QString summe(const QByteArray& daten) {
    return QString::fromLatin1(QCryptographicHash::hash(daten, QCryptographicHash::Sha256).toHex());
}

}  // namespace

TEST(SelbstUpdate, AufDieserPlattformNieMoeglich) {
    EXPECT_FALSE(test::warteAuf(selbst_update::selbstUpdateMoeglich()));
}

TEST(SelbstUpdate, DateinameAusDerAdresse) {
    const QList<std::pair<QString, std::optional<QString>>> faelle = {
        {"https://h/d/Velmor-Setup-0.57.exe", "Velmor-Setup-0.57.exe"},
        {"https://h/Velmor%20Setup%20(1).EXE", "Velmor Setup (1).EXE"},
        {"https://h/app.apk?x=1", "app.apk"},
        {"https://h/velmor.zip", std::nullopt},
        {"https://h/a..exe", std::nullopt},
        {"https://h/.versteckt.exe", std::nullopt},
        {"https://h/d/", std::nullopt},
        {"https://h", std::nullopt},
        {"https://h/%2e%2e%2fx.exe", std::nullopt},
        {"https://h/" + QString(130, u'a') + ".exe", std::nullopt},
    };
    for (const auto& [adresse, name] : faelle)
        EXPECT_EQ(selbst_update::updateDateiname(adresse), name) << adresse.toStdString();
}

TEST(SelbstUpdate, LaedtGeprueftInEinenEigenenOrdner) {
    Zuruecksetzen zurueck;
    test::TlsServer server;
    ASSERT_TRUE(server.laeuft());
    version::hostSetzen(server.host());
    QByteArray daten(8 << 20, '\0');
    for (qsizetype i = 0; i < daten.size(); ++i)
        daten[i] = char(i * 7919 >> 5);
    const QString adresse = "https://" + server.host() + "/d/Velmor-0.57.exe";

    for (const bool mitLaenge : {true, false}) {
        server.ablegen("d/Velmor-0.57.exe", daten, 200, mitLaenge);
        QList<double> schritte;
        const QString pfad = test::warteAuf(selbst_update::updateLaden(
            {adresse, mitLaenge ? 0 : 0, "", summe(daten), "0.57"}, [&](double f) { schritte << f; }));
        QFile datei(pfad);
        ASSERT_TRUE(datei.open(QIODevice::ReadOnly)) << pfad.toStdString();
        EXPECT_EQ(datei.readAll(), daten);
        EXPECT_EQ(QFileInfo(pfad).fileName(), "Velmor-0.57.exe");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(pfad).path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Nothing downloaded may be run.
        EXPECT_FALSE(QFileInfo(pfad).isExecutable());
        ASSERT_FALSE(schritte.isEmpty());
        if (mitLaenge)
            EXPECT_DOUBLE_EQ(schritte.last(), 1.0);
        else
            EXPECT_EQ(schritte.last(), -1.0);
        QFile::remove(pfad);
        QDir().rmdir(QFileInfo(pfad).path());
    }
}

TEST(SelbstUpdate, FehlerDesDownloads) {
    Zuruecksetzen zurueck;
    test::TlsServer server;
    ASSERT_TRUE(server.laeuft());
    version::hostSetzen(server.host());
    const QByteArray daten(1 << 20, 'v');
    const QString adresse = "https://" + server.host() + "/v.exe";
    // A failed download leaves nothing behind.
    QTemporaryDir tmp;
    const test::UmgebungSetzen temp("TMPDIR", QFile::encodeName(tmp.path()));
    const auto fehler = [&](const UpdateInfo& info) {
        const QString meldung = test::fehlerVon(selbst_update::updateLaden(info, {}));
        EXPECT_TRUE(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << meldung.toStdString();
        return meldung;
    };

    server.ablegen("v.exe", daten);
    QByteArray falsch = daten;
    falsch[4711] = 'w';
    EXPECT_EQ(fehler({adresse, 0, "", summe(falsch), "0.57"}),
              "Die geladene Datei ist beschädigt oder verändert (Prüfsumme falsch)");
    server.ablegen("v.exe", "fehlt", 404);
    EXPECT_EQ(fehler({adresse, 0, "", summe(daten), "0.57"}),
              "Download fehlgeschlagen, die Datei fehlt auf dem Server");
    for (const UpdateInfo& info : {UpdateInfo{adresse, 0, "", "", "0.57"},
                                   UpdateInfo{"https://" + server.host() + "/v.zip", 0, "", summe(daten), "0.57"},
                                   UpdateInfo{"https://anderswo.example/v.exe", 0, "", summe(daten), "0.57"}})
        EXPECT_EQ(fehler(info), "Für diese Version gibt es kein Selbst-Update") << info.download.toStdString();

    QTcpServer stumm;
    ASSERT_TRUE(stumm.listen(QHostAddress::LocalHost, 0));
    version::hostSetzen(QStringLiteral("127.0.0.1:%1").arg(stumm.serverPort()));
    selbst_update::ruhefristSetzen(std::chrono::milliseconds(300));
    EXPECT_EQ(fehler({"https://" + version::host() + "/v.exe", 0, "", summe(daten), "0.57"}),
              "Download abgebrochen, keine Verbindung");
}
