#pragma once
// A loopback HTTP responder for clients of network services: each request's
// head and body go to `antworten`, which gives the status and the body to
// send back; status 0 sends a body that never ends (for the size limits).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <utility>

namespace velmor::test {

class HttpAntwortgeber : public QObject {
public:
    HttpAntwortgeber();
    QString adresse(const QString& pfad = QStringLiteral("/")) const;
    quint16 port() const { return _server.serverPort(); }

    std::function<std::pair<int, QByteArray>(const QByteArray& koerper)> antworten;
    QByteArray letzterKopf;
    int anfragen = 0;

private:
    QTcpServer _server;
};

}  // namespace velmor::test
