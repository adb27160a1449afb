/*
 * Passes the arguments of a start to an instance already running, over a local socket, or serves
 * that socket when this process is the instance. starten tries the hand-over first and listens
 * only when it finds no server. Each connection is then checked for its user in _verbindung, and
 * its buffered bytes go to _lesen, which cuts them into records, asks the receiver about each path
 * and replies with one byte. A property set on a socket before its abort keeps a dropped
 * connection from raising the window.
 */
#include "einzelinstanz.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velmor {

namespace {

using uebergabe::kopfBytes;

// The connecting process belongs to this user. The socket lies in a folder
// only the user can enter; this holds even where that folder is shared.
bool gleicherNutzer(QLocalSocket* s) {
#ifdef Q_OS_LINUX
    ucred wer{};
    socklen_t laenge = sizeof wer;
    // The kernel supplies these credentials, not the peer; a failed query counts as a different
    // user.
    if (getsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &wer, &laenge) != 0)
        return false;
    return wer.uid == getuid();
#else
    Q_UNUSED(s);
    return true;
#endif
}

using uebergabe::Ausgang;

Ausgang uebergabeSenden(const QString& name, const QStringList& argumente, const QString& arbeitsordner) {
    std::vector<std::string> bytes;
    bytes.reserve(size_t(argumente.size()));
    for (const QString& a : argumente)
        bytes.push_back(QFile::encodeName(a).toStdString());
    return uebergabe::senden(QFile::encodeName(name).toStdString(), bytes,
                             QFile::encodeName(arbeitsordner).toStdString());
}

}  // namespace

QString Einzelinstanz::standardName() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/VelmorPDF.Einzelinstanz");
}

Einzelinstanz::Einzelinstanz(QString name, QObject* parent) : QObject(parent), _name(std::move(name)) {
    connect(&_server, &QLocalServer::newConnection, this, &Einzelinstanz::_verbindung);
}

bool Einzelinstanz::uebergeben(const QString& name, const QStringList& argumente, const QString& arbeitsordner) {
    return uebergabeSenden(name, argumente, arbeitsordner) == Ausgang::uebergeben;
}

Einzelinstanz::Ergebnis Einzelinstanz::starten(const QStringList& argumente) {
    const QString ordner = QDir::currentPath();
    // When listening fails in round 0, round 1 tries the hand-over again; only if that also finds
    // no server and listening fails once more is the name removed, for the last attempt after the
    // loop. The break for keinServer leaves the switch, not the loop.
    for (int runde = 0; runde < 2; ++runde) {
        switch (uebergabeSenden(_name, argumente, ordner)) {
        case Ausgang::uebergeben:
            return Ergebnis::uebergeben;
        case Ausgang::keineAntwort:
            return Ergebnis::eigene;
        case Ausgang::keinServer:
            break;
        }
        if (_hoeren())
            return Ergebnis::erste;
        // The name is taken: by a start at the same moment, which the
        // next round reaches, or by an instance that ended without
        // removing it.
        if (runde == 1)
            QLocalServer::removeServer(_name);
    }
    return _hoeren() ? Ergebnis::erste : Ergebnis::eigene;
}

bool Einzelinstanz::_hoeren() {
    // Must precede listen, since the options take effect when the socket is created.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    return _server.listen(_name);
}

void Einzelinstanz::_verbindung() {
    while (QLocalSocket* s = _server.nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        if (!gleicherNutzer(s)) {
            s->abort();
            continue;
        }
        // Never more than one record waits in memory.
        s->setReadBufferSize(kopfBytes + maxPfadBytes);
        auto* ruhe = new QTimer(s);
        ruhe->setSingleShot(true);
        ruhe->setInterval(ruhezeit);
        connect(ruhe, &QTimer::timeout, s, [s] {
            // Set before abort, which can emit disconnected at once; the handler below would
            // otherwise emit geweckt.
            s->setProperty("velmor_verworfen", true);
            s->abort();
        });
        ruhe->start();
        connect(s, &QLocalSocket::readyRead, this, [this, s, ruhe] {
            ruhe->start();
            _lesen(s);
        });
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            if (!s->property("velmor_verworfen").toBool())
                emit geweckt();
        });
        // Bytes may have arrived before readyRead was connected, and they would wait for a signal
        // that need not come.
        _lesen(s);
    }
}

void Einzelinstanz::_lesen(QLocalSocket* s) {
    while (s->bytesAvailable() >= kopfBytes) {
        char kopf[kopfBytes];
        // Only peeked, so an incomplete record stays whole: with a length of 20 and 12 path bytes
        // buffered, the function returns below and the next readyRead starts again at the same
        // tag.
        s->peek(kopf, kopfBytes);
        const quint32 tag = qFromBigEndian<quint32>(kopf);
        const quint32 laenge = qFromBigEndian<quint32>(kopf + 4);
        if ((tag != tagOeffnen && tag != tagZusammenfuehren) || laenge > maxPfadBytes) {
            // Not one of ours: nothing after it can be trusted either.
            s->setProperty("velmor_verworfen", true);
            s->abort();
            return;
        }
        if (s->bytesAvailable() < kopfBytes + static_cast<qint64>(laenge))
            return;
        s->skip(kopfBytes);
        const QString pfad = QFile::decodeName(s->read(laenge));
        const bool angenommen = _empfaenger && _empfaenger(pfad, tag == tagZusammenfuehren);
        s->putChar(angenommen ? 1 : 0);
    }
}

}  // namespace velmor
