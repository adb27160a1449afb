#pragma once
// A loopback HTTPS server for the update tests: `openssl s_server -WWW`
// serving the files of a folder, with a certificate of a test CA made here
// and trusted by this process only.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace velmor::test {

class TlsServer {
public:
    TlsServer();
    ~TlsServer();
    bool laeuft() const { return _laeuft; }
    // "127.0.0.1:port", the host the update code is given.
    QString host() const;
    // Places an answer the server gives for "/" + pfad: the status, the
    // body's length when asked, and the body.
    void ablegen(const QString& pfad, const QByteArray& daten, int status = 200, bool mitLaenge = true);
    // The whole answer, head included, as written.
    void ablegenRoh(const QString& pfad, const QByteArray& daten);

private:
    QTemporaryDir _ordner;
    QDir _wurzel;
    std::unique_ptr<QProcess> _prozess;
    int _port = 0;
    bool _laeuft = false;
};

}  // namespace velmor::test
