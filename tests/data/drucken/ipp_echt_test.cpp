// The IPP client against a real IPP printer (ippeveprinter keeping what it
// receives). Only under tests/skripte/drucken_test.sh, which starts the
// printer in a network namespace of its own and names it (VELMOR_TEST_IPP)
// and its folder (VELMOR_TEST_ABLAGE); skipped elsewhere.
#include "data/drucken/ipp.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

const QString adresse = qEnvironmentVariable("VELMOR_TEST_IPP");

QStringList ablage() {
    return QDir(qEnvironmentVariable("VELMOR_TEST_ABLAGE")).entryList({QStringLiteral("*.pdf")}, QDir::Files);
}

}  // namespace

TEST(IppEcht, EigenschaftenUndEinAuftragKommenAn) {
    if (adresse.isEmpty())
        GTEST_SKIP() << "nur unter tests/skripte/drucken_test.sh";
    IppKlient klient;
    const NetzDrucker drucker = test::warteAuf(klient.eigenschaften(NetzDrucker::ausAdresse(adresse)));
    EXPECT_TRUE(drucker.pdf());
    EXPECT_TRUE(drucker.modell.value_or(QString()).endsWith("Velmor Testdrucker")) << drucker.modell->toStdString();

    const QStringList vorher = ablage();
    const QByteArray pdf = test::pdfMitSeiten({"eins", "zwei"});
    test::warteAuf(klient.drucken(drucker, pdf, QStringLiteral("application/pdf"), false, 1, QStringLiteral("Bericht")));
    QByteArray erhalten;
    EXPECT_TRUE(test::warteBis([&] {
        for (const QString& name : ablage())
            if (!vorher.contains(name)) {
                QFile f(QDir(qEnvironmentVariable("VELMOR_TEST_ABLAGE")).filePath(name));
                if (f.open(QIODevice::ReadOnly))
                    erhalten = f.readAll();
                return erhalten == pdf;
            }
        QThread::msleep(20);
        return false;
    }));
    EXPECT_EQ(erhalten, pdf) << "the printer keeps the bytes as sent";

    // A format the printer does not list is refused with its status.
    EXPECT_EQ(test::fehlerVon(klient.drucken(drucker, "\x89PNG", QStringLiteral("image/png"), false, 1, "Bild")),
              "Drucker lehnt den Auftrag ab (IPP 0x040b)");
    klient.schliessen();
}
