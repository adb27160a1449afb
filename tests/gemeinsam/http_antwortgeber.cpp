/*
 * Answers HTTP requests on the loopback interface with replies chosen by the callback `antworten`.
 * The constructor wires the path: a connection gets its own buffer, the buffer grows until a
 * request is complete, the callback is asked, and its status picks how the socket is served. Head
 * and count are stored before the callback runs, so it can already read letzterKopf, letzterPfad
 * and anfragen.
 */
#include "gemeinsam/http_antwortgeber.h"

#include <QTcpSocket>
#include <memory>

namespace velmor::test {

HttpAntwortgeber::HttpAntwortgeber() {
    // No port is given, so the system picks a free one; adresse asks the server for it.
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = _server.nextPendingConnection()) {
            // Held by a shared pointer because the handler runs once per arriving piece and must
            // find the earlier bytes again.
            auto puffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, puffer] {
                puffer->append(s->readAll());
                const qsizetype kopfEnde = puffer->indexOf("\r\n\r\n");
                if (kopfEnde < 0)
                    return;
                const QByteArray kopf = puffer->first(kopfEnde);
                const qsizetype l = kopf.toLower().indexOf("content-length:");
                const qsizetype laenge =
                    l < 0 ? 0 : kopf.mid(l + 15, kopf.indexOf("\r\n", l) - l - 15).trimmed().toLongLong();
                // The 4 is the blank line after the head: a head of 100 bytes with a body of 20 is
                // complete at 124.
                if (puffer->size() < kopfEnde + 4 + laenge)
                    return;
                letzterKopf = kopf;
                ++anfragen;
                const auto [status, koerper] = antworten ? antworten(puffer->mid(kopfEnde + 4, laenge))
                                                         : std::pair{404, QByteArray()};
                puffer->clear();
                if (status == -1) {
                    s->disconnectFromHost();
                    return;
                }
                if (status == -2)
                    return;
                if (status == 0) {
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
                    // Refills once less than 64 KiB is waiting, so the body goes on without the
                    // unsent part piling up in memory.
                    QObject::connect(s, &QTcpSocket::bytesWritten, s, [s] {
                        if (s->bytesToWrite() < (1 << 16))
                            s->write(QByteArray(1 << 16, '\x30'));
                    });
                    s->write(QByteArray(1 << 16, '\x30'));
                    return;
                }
                s->write("HTTP/1.1 " + QByteArray::number(status) +
                         " X\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n" + zusatzKoepfe +
                         "Content-Length: " + QByteArray::number(koerper.size()) + "\r\n\r\n" + koerper);
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

QByteArray HttpAntwortgeber::letzterPfad() const {
    const QByteArray zeile = letzterKopf.left(letzterKopf.indexOf("\r\n"));
    return zeile.split(' ').value(1);
}

QString HttpAntwortgeber::adresse(const QString& pfad) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(pfad);
}

}  // namespace velmor::test
