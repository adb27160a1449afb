#pragma once
// Shared material of the signature tests: the openssl command line as an
// independent second implementation, and a set of keys and certificates
// made by it once per test program.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmor::test {

// Shows the messages in German while it lives (they are the system's own
// wording; other languages are translations of them).
struct DeutscheSprache {
    DeutscheSprache();
    ~DeutscheSprache();
    std::optional<QString> vorher;
};

struct Ausgabe {
    int code = -1;
    QByteArray aus;
    QByteArray fehler;
};

// Runs a tool with the arguments as a list (never through a shell) in
// `ordner`; openssl() runs the openssl tool so.
Ausgabe werkzeug(const QString& programm, const QStringList& argumente, const QString& ordner);
Ausgabe openssl(const QStringList& argumente, const QString& ordner);

QByteArray lesenDatei(const QString& pfad);
void schreibenDatei(const QString& pfad, const QByteArray& bytes);

// Keys (PKCS#8 PEM, unencrypted) and certificates (PEM) made by openssl in
// a private temporary folder that lives as long as the test program.
struct Schluesselbund {
    QString ordner;
    QString pfad(const QString& name) const { return ordner + u'/' + name; }
    // The DER form of a PEM certificate, or the PKCS#8 DER of a key file.
    QByteArray der(const QString& name) const;
};

// Made on first use: rsa (self-signed, "Erika Mustermann", "Velmor Test"),
// ec (self-signed P-256, "EC Test"), ca + ee (RSA end entity "Max Muster"
// issued by "Test CA"), ecca + ecee (EC end entity "EC Muster" issued by an
// EC CA on the same curve), tsa (RSA with the timeStamping key purpose) and
// tsa.cnf for `openssl ts -reply`. Files: NAME.key, NAME.crt.
const Schluesselbund& schluesselbund();

}  // namespace velmor::test
