#pragma once
// A loopback HTTP responder for clients of network services: each request's
// head and body go to `antworten`, which gives the status and the body to
// send back; status 0 sends a body that never ends (for the size limits),
// -1 closes the connection without an answer, -2 never answers.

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
    // Header lines ("Name: value\r\n") sent with every answer.
    QByteArray zusatzKoepfe;
    // The path of the last request ("/eSCL/ScanJobs").
    QByteArray letzterPfad() const;

private:
    QTcpServer _server;
};

}  // namespace velmor::test
