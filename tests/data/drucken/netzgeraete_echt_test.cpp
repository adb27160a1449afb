// Discovery on a private network: printers and a scanner announced by a
// real multicast DNS responder, a printer and a scanner behind the address
// 10.77.0.23 for the subnet probe, the machine's own address 10.77.0.5.
// Only under tests/skripte/netzgeraete_test.sh, which builds that network
// in a namespace of its own (VELMOR_TEST_NETZ); skipped elsewhere.
#include "data/drucken/netzgeraete.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::netzgeraete;

namespace {

bool imNetz() { return qEnvironmentVariableIsSet("VELMOR_TEST_NETZ"); }

QFuture<QStringList> eigene() { return QtFuture::makeReadyFuture(QStringList{QStringLiteral("10.77.0.5")}); }

template <typename T>
QList<T> alleAus(const Quelle<T>& q) {
    QList<T> aus;
    bool ende = false;
    const std::unique_ptr<Suche> lauf = q([&](const T& t) { aus.append(t); }, [&] { ende = true; });
    EXPECT_TRUE(test::warteBis([&] { return ende; }));
    return aus;
}

// A whole search from the own address: every announced service comes once
// (not again under its secure twin), the neighbour's address is found, a
// device the probe found comes at most once for its host, and the search
// ends once.
template <typename T, typename F>
void jedesGeraetEinmal(F suchen, const QStringList& dienste) {
    QList<T> l;
    int fertig = 0;
    const auto suche = suchen([&](const T& t) { l.append(t); }, [&] { ++fertig; }, eigene);
    ASSERT_TRUE(test::warteBis([&] { return fertig > 0; }));
    QStringList angekuendigt, geprueft, alle;
    for (const T& t : l) {
        (t.dienst.isEmpty() ? geprueft : angekuendigt) << (t.dienst.isEmpty() ? t.uri.host() : t.dienst);
        alle << t.dienst + u'@' + t.uri.toString();
    }
    const std::string text = alle.join(' ').toStdString();
    angekuendigt.sort();
    QStringList erwartet = dienste;
    erwartet.sort();
    EXPECT_EQ(angekuendigt, erwartet) << text;
    EXPECT_EQ(QSet<QString>(geprueft.begin(), geprueft.end()).size(), geprueft.size()) << text;
    EXPECT_TRUE(std::any_of(l.cbegin(), l.cend(), [](const T& t) { return t.uri.host() == "10.77.0.23"; })) << text;
    EXPECT_EQ(fertig, 1);
}

}  // namespace

TEST(NetzgeraeteEcht, BonjourFindetDieDruckerMitIhrenFormaten) {
    if (!imNetz())
        GTEST_SKIP() << "nur unter tests/skripte/netzgeraete_test.sh";
    const QList<NetzDrucker> l = alleAus(druckerPerBonjour());
    QHash<QString, QStringList> formate;  // by model, the ipp ones
    int ippsVorIpp = 0;
    bool ippsGesehen = false;
    for (const NetzDrucker& d : l) {
        ippsGesehen |= d.uri.scheme() == "ipps";
        if (d.uri.scheme() == "ipp") {
            ippsVorIpp += ippsGesehen;
            formate.insert(d.modell.value_or(QString()).section(' ', -1), d.formate);
            EXPECT_EQ(d.uri.path(), "/ipp/print");
        }
    }
    EXPECT_EQ(formate.value("PDFJPEG"), QStringList({"application/pdf", "image/jpeg"}));
    EXPECT_EQ(formate.value("JPEG"), QStringList({"image/jpeg"}));
    EXPECT_EQ(formate.value("PNG"), QStringList({"image/png"}));
    EXPECT_EQ(ippsVorIpp, 0) << "every ipp printer before the ipps ones";
}

TEST(NetzgeraeteEcht, SubnetzProbeFindetNurDenDruckerBei23) {
    if (!imNetz())
        GTEST_SKIP() << "nur unter tests/skripte/netzgeraete_test.sh";
    const QStringList eigeneHier = test::warteAuf(eigeneAdressen());
    EXPECT_EQ(QSet<QString>(eigeneHier.begin(), eigeneHier.end()), QSet<QString>({"10.77.0.5", "10.77.0.23"}))
        << "without the loopback's own 127.0.0.1";
    const QList<NetzDrucker> l = alleAus(_parallel<NetzDrucker>(nachbarAdressen({"10.77.0.5"}), ippPruefen));
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].uri.toString(), "ipp://10.77.0.23:631/ipp/print");
    EXPECT_TRUE(l[0].pdf());
    EXPECT_TRUE(l[0].modell.value_or(QString()).endsWith("PDFJPEG"));
}

TEST(NetzgeraeteEcht, DruckerSucheLiefertJedesGeraetEinmal) {
    if (!imNetz())
        GTEST_SKIP() << "nur unter tests/skripte/netzgeraete_test.sh";
    jedesGeraetEinmal<NetzDrucker>(druckerImNetzSuchen, {"DruckerPDFJPEG", "DruckerJPEG", "DruckerPNG"});
}

TEST(NetzgeraeteEcht, ScannerPerBonjourUndProbe) {
    if (!imNetz())
        GTEST_SKIP() << "nur unter tests/skripte/netzgeraete_test.sh";
    const QList<NetzScanner> angekuendigt = alleAus(escl::scannerSuchen());
    ASSERT_EQ(angekuendigt.size(), 1);
    EXPECT_EQ(angekuendigt[0].name, "Velmor Testscanner");
    EXPECT_EQ(angekuendigt[0].uri.port(), 8080);
    EXPECT_EQ(angekuendigt[0].uri.path(), "/eSCL/");

    const std::optional<NetzScanner> probe = test::warteAuf(esclPruefen("10.77.0.23"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->name, "Velmor Scanner S1") << "the name from the capabilities";
    EXPECT_EQ(probe->uri.toString(), "http://10.77.0.23:80/eSCL/");
    // A plain web page on port 80 is no scanner; the same host's eSCL over
    // TLS, with a certificate no authority signed, is.
    const std::optional<NetzScanner> tls = test::warteAuf(esclPruefen("10.77.0.5"));
    ASSERT_TRUE(tls);
    EXPECT_EQ(tls->uri.toString(), "https://10.77.0.5:443/eSCL/");

    jedesGeraetEinmal<NetzScanner>(scannerImNetzSuchen, {"Velmor Scan"});
}

TEST(NetzgeraeteEcht, AbbrechenBeendetDieSuche) {
    if (!imNetz())
        GTEST_SKIP() << "nur unter tests/skripte/netzgeraete_test.sh";
    int gefunden = 0, fertig = 0;
    std::unique_ptr<Suche> suche;
    suche = druckerImNetzSuchen(
        [&](const NetzDrucker&) {
            ++gefunden;
            suche->abbrechen();
        },
        [&] { ++fertig; }, eigene);
    ASSERT_TRUE(test::warteBis([&] { return gefunden > 0; }));
    EXPECT_EQ(fertig, 1) << "cancelling ends the search at once";
    // Probes and questions still under way run out within their limits;
    // nothing of them may arrive.
    QElapsedTimer uhr;
    uhr.start();
    test::warteBis([&] { return uhr.elapsed() > 4000; });
    EXPECT_EQ(gefunden, 1);
    EXPECT_EQ(fertig, 1);
}
