#include "tls_server.h"
#include "gemeinsam/frist.h"


#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDeadlineTimer>
#include <QThread>

namespace velmor::test {

namespace {

bool openssl(const QString& ordner, const QStringList& argumente) {
    QProcess p;
    p.setWorkingDirectory(ordner);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), argumente);
    return p.waitForFinished(test::haengtNachMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

TlsServer::TlsServer() {
    const QString o = _ordner.path();
    _wurzel = QDir(o + QStringLiteral("/www"));
    _wurzel.mkpath(QStringLiteral("velmor"));
    QFile ext(o + QStringLiteral("/ext.cnf"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    const bool ok =
        openssl(o, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                    "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test CA"}) &&
        openssl(o, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", "srv.key",
                    "-out", "srv.csr", "-subj", "/CN=127.0.0.1"}) &&
        openssl(o, {"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                    "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf"});
    if (!ok)
        return;
    QSslConfiguration konf = QSslConfiguration::defaultConfiguration();
    auto zertifikate = konf.caCertificates();
    zertifikate << QSslCertificate::fromPath(o + QStringLiteral("/ca.pem"));
    konf.setCaCertificates(zertifikate);
    QSslConfiguration::setDefaultConfiguration(konf);

    {
        QTcpServer frei;
        frei.listen(QHostAddress::LocalHost, 0);
        _port = frei.serverPort();
    }
    _prozess = std::make_unique<QProcess>();
    _prozess->setWorkingDirectory(_wurzel.path());
    _prozess->setStandardOutputFile(QProcess::nullDevice());
    _prozess->setStandardErrorFile(QProcess::nullDevice());
    _prozess->start(QStringLiteral("openssl"),
                    {"s_server", "-HTTP", "-accept", QStringLiteral("127.0.0.1:%1").arg(_port), "-cert",
                     o + "/srv.pem", "-key", o + "/srv.key"});
    if (!_prozess->waitForStarted(test::haengtNachMs))
        return;
    // Up once it takes a connection; a busy machine may take its time.
    QDeadlineTimer frist(test::haengtNachMs);
    while (!_laeuft && !frist.hasExpired() && _prozess->state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, _port);
        _laeuft = probe.waitForConnected(100);
        if (!_laeuft)
            QThread::msleep(25);
    }
}

TlsServer::~TlsServer() {
    if (_prozess && _prozess->state() != QProcess::NotRunning) {
        _prozess->kill();
        _prozess->waitForFinished(test::haengtNachMs);
    }
}

QString TlsServer::host() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }

void TlsServer::ablegen(const QString& pfad, const QByteArray& daten, int status, bool mitLaenge) {
    QByteArray kopf = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Fehler") +
                      "\r\nConnection: close\r\n";
    if (mitLaenge) {
        ablegenRoh(pfad, kopf + "Content-Length: " + QByteArray::number(daten.size()) + "\r\n\r\n" + daten);
        return;
    }
    // Without a length the body goes in chunks, as servers send it.
    QByteArray koerper;
    for (qsizetype i = 0; i < daten.size(); i += 65536) {
        const QByteArray stueck = daten.mid(i, 65536);
        koerper += QByteArray::number(stueck.size(), 16) + "\r\n" + stueck + "\r\n";
    }
    ablegenRoh(pfad, kopf + "Transfer-Encoding: chunked\r\n\r\n" + koerper + "0\r\n\r\n");
}

void TlsServer::ablegenRoh(const QString& pfad, const QByteArray& daten) {
    const QString ziel = _wurzel.filePath(pfad);
    QDir().mkpath(QFileInfo(ziel).path());
    QFile f(ziel);
    f.open(QIODevice::WriteOnly);
    f.write(daten);
}


}  // namespace velmor::test
