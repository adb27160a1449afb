// The scan client against a network scanner on the loopback in front of
// SANE's test backend (tests/skripte/scan_test.sh starts it and names it in
// VELMOR_TEST_ESCL); skipped without it.
#include "data/drucken/escl.h"
#include "data/umwandlung/scan_pdf.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/fehler.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
qint64 statusKiB(const QByteArray& feld) {
    QFile datei(QStringLiteral("/proc/self/status"));
    if (!datei.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& zeile : datei.readAll().split('\n'))
        if (zeile.startsWith(feld + ':'))
            return zeile.mid(feld.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

class EsclEcht : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("VELMOR_TEST_ESCL"))
            GTEST_SKIP() << "no test scanner (tests/skripte/scan_test.sh)";
        basis = qEnvironmentVariable("VELMOR_TEST_ESCL");
        const QStringList groesse = qEnvironmentVariable("VELMOR_TEST_SEITE").split('x');
        seite = QSize(groesse.value(0).toInt(), groesse.value(1).toInt());
    }

    NetzScanner scanner(const QString& art = {}) const {
        return NetzScanner::ausAdresse(basis + (art.isEmpty() ? QString() : "/" + art) + "/eSCL/");
    }

    // Capabilities, then one colour job at 75 dpi.
    QFuture<ScanErgebnis> scannen(EsclKlient& klient, const NetzScanner& s, ScanQuelle quelle) {
        const ScannerFaehigkeiten f = test::warteAuf(klient.faehigkeiten(s));
        return klient.scannen(s, f, 75, ScanFarbe::farbe, quelle);
    }

    QString basis;
    QSize seite;
};

}  // namespace

TEST_F(EsclEcht, GlasUndEinzug) {
    EsclKlient klient;
    const ScannerFaehigkeiten f = test::warteAuf(klient.faehigkeiten(scanner()));
    EXPECT_EQ(f.name, "SANE Testscanner");
    EXPECT_TRUE(f.glas && f.einzug);
    EXPECT_EQ(f.aufloesungen, (QList<int>{75, 150, 300}));

    const ScanErgebnis glas = test::warteAuf(scannen(klient, scanner(), ScanQuelle::glas));
    ASSERT_EQ(glas.seiten.size(), 1);
    EXPECT_EQ(QImage::fromData(glas.seiten[0].bytes, "JPEG").size(), seite);
    EXPECT_EQ(glas.seiten[0].dpi, 75.0);

    const ScanErgebnis einzug = test::warteAuf(scannen(klient, scanner(), ScanQuelle::einzug));
    ASSERT_EQ(einzug.seiten.size(), 10);
    EXPECT_FALSE(einzug.abbruch);
    for (const ScanBild& b : einzug.seiten)
        EXPECT_EQ(QImage::fromData(b.bytes, "JPEG").size(), seite);
    // The pages as the workspace turns them into a document.
    const QByteArray pdf = test::warteAuf(scan_pdf::bilderZuPdf(einzug.seiten));
    QFile aus(qEnvironmentVariable("VELMOR_TEST_AUSGABE") + "/einzug.pdf");
    ASSERT_TRUE(aus.open(QIODevice::WriteOnly));
    aus.write(pdf);
}

TEST_F(EsclEcht, ImmerBeschaeftigt) {
    // 30 busy answers are waited out, the 31st fails the job; the waits are
    // shortened here, their number is not.
    EsclKlient klient(EsclKlient::standardClient(), EsclGrenzen{.besetztWartenMs = 20});
    QFuture<ScanErgebnis> f = scannen(klient, scanner("besetzt"), ScanQuelle::einzug);
    EXPECT_EQ(test::fehlerVon(f), "Scan fehlgeschlagen (503)");
}

TEST_F(EsclEcht, EndloseSeiteBleibtBegrenzt) {
    const qint64 vorher = statusKiB("VmRSS");
    EsclKlient klient;
    QFuture<ScanErgebnis> f = scannen(klient, scanner("endlos"), ScanQuelle::glas);
    EXPECT_EQ(test::fehlerVon(f), "Antwort von 127.0.0.1 zu groß");
    EXPECT_THROW(test::warteAuf(f), ScanFehler);
    // The page is capped at 64 MiB: what is held stays near that, also
    // while the network thread receives faster than the page is read.
    EXPECT_LT(statusKiB("VmHWM") - vorher, 128 * 1024);
}
