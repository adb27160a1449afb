// The version check: the version file read, versions compared, and the
// check against a loopback HTTPS server with a test CA.

#include "data/update/version.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "tls_server.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

struct HostZuruecksetzen {
    ~HostZuruecksetzen() {
        version::hostSetzen({});
        version::fristSetzen(std::chrono::milliseconds(0));
    }
};

}  // namespace

TEST(Version, VersionenVergleichen) {
    const QList<std::pair<QString, int>> faelle = {
        {"0.56.0", 0}, {"0.56", 0},   {"0.56.0+80", 0}, {"0.56.0.9", 0}, {"0.57", 1},
        {"1.0", 1},    {"0.55.9", -1}, {"0.56.1+2", 1}, {"x.56.0", 0},  {"", -1},
    };
    for (const auto& [v, vorzeichen] : faelle) {
        const qint64 r = version::versionVergleichen(v);
        EXPECT_EQ((r > 0) - (r < 0), vorzeichen) << v.toStdString();
    }
}

TEST(Version, VersionsdateiLesen) {
    const QString summe(64, u'a');
    EXPECT_EQ(version::updateLesen(R"({"version":"0.56.0"})").stand, UpdateStand::aktuell);
    EXPECT_EQ(version::updateLesen(R"({"version":"0.56.1+2","hinweis":"Neu",
        "linux":{"url":"https://h/v.exe","sha256":")" + summe.toUpper() + R"(","groesse":1234.9}})"),
              (UpdatePruefung{UpdateInfo{"https://h/v.exe", 1234, "Neu", summe, "0.56.1+2"}, UpdateStand::neu}));
    // A plain address: no checksum, no size.
    EXPECT_EQ(version::updateLesen(R"({"version":"0.57","download":"https://h/v.exe"})"),
              (UpdatePruefung{UpdateInfo{"https://h/v.exe", 0, "", "", "0.57"}, UpdateStand::neu}));
    // The platform's entry wins over the general one; without either, no address.
    EXPECT_EQ(version::updateLesen(R"({"version":"0.57","download":"https://a","linux":"https://b"})").info->download,
              "https://b");
    EXPECT_EQ(version::updateLesen(R"({"version":"0.57"})").info->download, "");
    for (const char* kaputt : {R"({"version":0.57})", R"({"hinweis":"x"})", "[]", "{", "",
                               R"({"version":"0.57","hinweis":3})", R"({"version":"0.57","linux":5})",
                               R"({"version":"0.57","linux":{"url":7}})",
                               R"({"version":"0.57","linux":{"groesse":"12"}})"})
        EXPECT_EQ(version::updateLesen(kaputt), UpdatePruefung{}) << kaputt;
}

TEST(Version, SelbstUpdateNurMitPruefsummeUndAdresseAufDemServer) {
    HostZuruecksetzen zurueck;
    const QString summe(64, u'a');
    // The default build has no server: never.
    EXPECT_FALSE(version::selbstUpdate({"https://update.example/v.exe", 0, "", summe, "1.0"}));
    version::hostSetzen("update.example");
    EXPECT_TRUE(version::selbstUpdate({"https://update.example/v.exe", 0, "", summe, "1.0"}));
    EXPECT_TRUE(version::selbstUpdate({"https://www.update.example/v.exe", 0, "", summe, "1.0"}));
    EXPECT_FALSE(version::selbstUpdate({"https://update.example.evil/v.exe", 0, "", summe, "1.0"}));
    EXPECT_FALSE(version::selbstUpdate({"http://update.example/v.exe", 0, "", summe, "1.0"}));
    EXPECT_FALSE(version::selbstUpdate({"https://update.example/v.exe", 0, "", summe.toUpper(), "1.0"}));
    EXPECT_FALSE(version::selbstUpdate({"https://update.example/v.exe", 0, "", summe.left(63), "1.0"}));
}

TEST(Version, OhneServerGehtNichtsHinaus) {
    // A default build: the check answers at once, without a request.
    ASSERT_TRUE(version::host().isEmpty());
    const QFuture<UpdatePruefung> f = version::updatePruefen();
    EXPECT_TRUE(f.isFinished());
    EXPECT_EQ(test::warteAuf(f), UpdatePruefung{});
}

TEST(Version, PruefenGegenDenServer) {
    HostZuruecksetzen zurueck;
    test::TlsServer server;
    ASSERT_TRUE(server.laeuft());
    version::hostSetzen(server.host());
    const auto pruefen = [&](const QByteArray& antwort, int status = 200, bool mitLaenge = true) {
        server.ablegen("velmor/version.json", antwort, status, mitLaenge);
        return test::warteAuf(version::updatePruefen());
    };
    EXPECT_EQ(pruefen(R"({"version":"0.56.0"})").stand, UpdateStand::aktuell);
    const UpdatePruefung neu = pruefen(R"({"version":"0.56.1+2","hinweis":"Schneller"})");
    EXPECT_EQ(neu.stand, UpdateStand::neu);
    EXPECT_EQ(neu.info->version, "0.56.1+2");
    EXPECT_EQ(pruefen(R"({"version":0.57})").stand, UpdateStand::fehler);
    EXPECT_EQ(pruefen(R"({"version":"0.57"})", 404), UpdatePruefung{});
    // A body past the limit, announced or not, is cut off there.
    const QByteArray gross = R"({"version":"0.57","hinweis":")" + QByteArray(2 << 20, 'x') + "\"}";
    EXPECT_EQ(pruefen(gross), UpdatePruefung{});
    EXPECT_EQ(pruefen(gross, 200, false), UpdatePruefung{});
}

TEST(Version, EinSchweigenderServerIstEinFehlerNachDerFrist) {
    HostZuruecksetzen zurueck;
    QTcpServer stumm;
    ASSERT_TRUE(stumm.listen(QHostAddress::LocalHost, 0));
    version::hostSetzen(QStringLiteral("127.0.0.1:%1").arg(stumm.serverPort()));
    version::fristSetzen(std::chrono::milliseconds(300));
    EXPECT_EQ(test::warteAuf(version::updatePruefen()), UpdatePruefung{});
}
