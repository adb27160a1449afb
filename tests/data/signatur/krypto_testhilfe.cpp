#include "data/signatur/krypto_testhilfe.h"
#include "gemeinsam/frist.h"

#include "l10n/sprache.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmor::test {

DeutscheSprache::DeutscheSprache() : vorher(Sprache::gewaehlt()) { Sprache::setzeGewaehlt(QStringLiteral("de")); }
DeutscheSprache::~DeutscheSprache() { Sprache::setzeGewaehlt(vorher); }

Ausgabe openssl(const QStringList& argumente, const QString& ordner) {
    return werkzeug(QStringLiteral("openssl"), argumente, ordner);
}

Ausgabe werkzeug(const QString& programm, const QStringList& argumente, const QString& ordner) {
    QProcess p;
    p.setWorkingDirectory(ordner);
    p.start(programm, argumente);
    Ausgabe a;
    if (!p.waitForStarted(test::haengtNachMs) || !p.waitForFinished(test::haengtNachMs))
        return a;
    a.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.aus = p.readAllStandardOutput();
    a.fehler = p.readAllStandardError();
    return a;
}

QByteArray lesenDatei(const QString& pfad) {
    QFile f(pfad);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << pfad.toStdString();
    return f.readAll();
}

void schreibenDatei(const QString& pfad, const QByteArray& bytes) {
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << pfad.toStdString();
    f.write(bytes);
}

QByteArray Schluesselbund::der(const QString& name) const {
    const bool zertifikat = name.endsWith(QStringLiteral(".crt"));
    const QStringList argumente = zertifikat ? QStringList{"x509", "-in", name, "-outform", "DER"}
                                             : QStringList{"pkcs8", "-topk8", "-nocrypt", "-in", name, "-outform", "DER"};
    const Ausgabe a = openssl(argumente, ordner);
    EXPECT_EQ(a.code, 0) << a.fehler.toStdString();
    return a.aus;
}

namespace {

void ausfuehren(const QStringList& argumente, const QString& ordner) {
    const Ausgabe a = openssl(argumente, ordner);
    ASSERT_EQ(a.code, 0) << argumente.join(' ').toStdString() << "\n" << a.fehler.toStdString();
}

void anlegen(const QString& ordner) {
    const QStringList rsa{"-newkey", "rsa:2048"};
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"};
    auto selbst = [&](const QString& name, const QStringList& art, const QString& subjekt,
                      const QStringList& zusatz = {}) {
        ausfuehren(QStringList{"req", "-x509"} + art +
                       QStringList{"-keyout", name + ".key", "-out", name + ".crt", "-days", "30", "-noenc", "-subj",
                                   subjekt} +
                       zusatz,
                   ordner);
    };
    auto ausgestellt = [&](const QString& name, const QString& ca, const QStringList& art, const QString& subjekt) {
        ausfuehren(QStringList{"req", "-new"} + art +
                       QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-noenc", "-subj", subjekt},
                   ordner);
        ausfuehren({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key", "-out",
                    name + ".crt", "-days", "30", "-set_serial", "4660"},
                   ordner);
    };
    selbst("rsa", rsa, "/CN=Erika Mustermann/O=Velmor Test");
    selbst("ec", ec, "/CN=EC Test");
    selbst("ca", rsa, "/CN=Test CA");
    ausgestellt("ee", "ca", rsa, "/CN=Max Muster");
    selbst("ecca", ec, "/CN=EC CA");
    ausgestellt("ecee", "ecca", ec, "/CN=EC Muster");
    selbst("tsa", rsa, "/CN=Test TSA", {"-addext", "extendedKeyUsage=critical,timeStamping"});
    schreibenDatei(ordner + "/tsa.cnf", "[ tsa ]\ndefault_tsa = tsa_config\n"
                                        "[ tsa_config ]\nserial = ./tsa_serial\nsigner_digest = sha256\n"
                                        "default_policy = 1.2.3.4.1\ndigests = sha256\ness_cert_id_alg = sha256\n");
    schreibenDatei(ordner + "/tsa_serial", "01\n");
}

}  // namespace

const Schluesselbund& schluesselbund() {
    static QTemporaryDir ordner;
    static Schluesselbund bund = [] {
        Schluesselbund b{ordner.path()};
        anlegen(b.ordner);
        return b;
    }();
    return bund;
}

}  // namespace velmor::test
