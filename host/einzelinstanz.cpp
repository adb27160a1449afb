#include "einzelinstanz.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velmor {

namespace {

const QString zusammenSchalter = QStringLiteral("--zusammenfuehren");
constexpr int kopfBytes = 8;
constexpr int maxVersuche = 100;

// The connecting process belongs to this user. The socket lies in a folder
// only the user can enter; this holds even where that folder is shared.
bool gleicherNutzer(QLocalSocket* s) {
#ifdef Q_OS_LINUX
    ucred wer{};
    socklen_t laenge = sizeof wer;
    if (getsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &wer, &laenge) != 0)
        return false;
    return wer.uid == getuid();
#else
    Q_UNUSED(s);
    return true;
#endif
}

enum class Uebergabe { keinServer, uebergeben, keineAntwort };

// The answer byte of one record; none when the instance did not answer
// in time or went away.
std::optional<char> antwortLesen(QLocalSocket& s, QDeadlineTimer frist) {
    while (s.bytesAvailable() < 1) {
        if (s.state() != QLocalSocket::ConnectedState || !s.waitForReadyRead(static_cast<int>(frist.remainingTime())))
            return std::nullopt;
    }
    char a = 0;
    s.read(&a, 1);
    return a;
}

Uebergabe uebergabe(const QString& name, const QStringList& argumente, const QString& arbeitsordner) {
    QLocalSocket s;
    s.connectToServer(name);
    if (!s.waitForConnected(1000))
        return Uebergabe::keinServer;

    const bool zusammen = argumente.contains(zusammenSchalter);
    const quint32 tag = zusammen ? Einzelinstanz::tagZusammenfuehren : Einzelinstanz::tagOeffnen;
    // While the running instance is still starting, its first answer may
    // take a while; a merge waits longer, since its files would be lost.
    const int warten = zusammen ? 20000 : 3000;
    bool geantwortet = false;
    const QDir ordner(arbeitsordner);
    for (const QString& argument : argumente) {
        if (argument == zusammenSchalter)
            continue;
        // The running instance has a working folder of its own.
        const QString pfad = argument.isEmpty() ? argument : ordner.absoluteFilePath(argument);
        const QByteArray bytes = QFile::encodeName(pfad);
        if (bytes.size() > Einzelinstanz::maxPfadBytes)
            continue;
        QByteArray satz(kopfBytes, '\0');
        qToBigEndian(tag, satz.data());
        qToBigEndian(static_cast<quint32>(bytes.size()), satz.data() + 4);
        satz.append(bytes);
        for (int versuch = 1;; ++versuch) {
            s.write(satz);
            s.flush();
            const std::optional<char> a = antwortLesen(s, QDeadlineTimer(warten));
            if (!a)
                return geantwortet ? Uebergabe::uebergeben : Uebergabe::keineAntwort;
            geantwortet = true;
            if (*a == 1 || versuch >= maxVersuche)
                break;
            QThread::msleep(100);
        }
    }
    s.disconnectFromServer();
    if (s.state() != QLocalSocket::UnconnectedState)
        s.waitForDisconnected(1000);
    return Uebergabe::uebergeben;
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
    return uebergabe(name, argumente, arbeitsordner) == Uebergabe::uebergeben;
}

Einzelinstanz::Ergebnis Einzelinstanz::starten(const QStringList& argumente) {
    const QString ordner = QDir::currentPath();
    for (int runde = 0; runde < 2; ++runde) {
        switch (uebergabe(_name, argumente, ordner)) {
        case Uebergabe::uebergeben:
            return Ergebnis::uebergeben;
        case Uebergabe::keineAntwort:
            return Ergebnis::eigene;
        case Uebergabe::keinServer:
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
        _lesen(s);
    }
}

void Einzelinstanz::_lesen(QLocalSocket* s) {
    while (s->bytesAvailable() >= kopfBytes) {
        char kopf[kopfBytes];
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
