/*
 * Finds services on the local network by asking and listening with multicast DNS over IPv4. Free
 * functions read and write packets; MdnsKlient owns the socket and the open questions. A question
 * is first answered from the records heard so far, then sent on every joined interface, and
 * lesen() passes arriving records through annehmen() to the questions they fit. schliessen() is
 * the one place where a question ends and its future completes, whether by a first match, its time
 * limit or stoppen(). Without a successful starten(), questions get just what is remembered.
 */
#include "data/drucken/mdns.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPromise>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmor::mdns {

namespace {

const QHostAddress gruppe(QStringLiteral("224.0.0.251"));
constexpr qsizetype hoechsteNamenLaenge = 255;
// A querier keeps what it heard for its own lifetime only; a flood of
// records must not grow it without end.
constexpr qsizetype hoechstensGemerkt = 1024;
constexpr qint64 hoechstePaketGroesse = 9000;
constexpr qsizetype hoechstensJeFrage = 256;
// Datagrams read in one go; more wait for the next turn of the event loop
// so that a flood cannot hold the interface.
constexpr int hoechstensJeLesen = 64;

QString labelText(QByteArrayView roh) {
    QString t = QString::fromUtf8(roh);
    // Backslashes are doubled first; the other way round, the ones added before dots would be
    // doubled too. A label "a.b" becomes "a\.b", which labels() reads back as one part.
    t.replace(u'\\', QStringLiteral("\\\\"));
    t.replace(u'.', QStringLiteral("\\."));
    return t;
}

QStringList labels(const QString& name) {
    QStringList aus;
    QString aktuell;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'\\' && i + 1 < name.size()) {
            aktuell.append(name[++i]);
        } else if (c == u'.') {
            aus.append(aktuell);
            aktuell.clear();
        } else {
            aktuell.append(c);
        }
    }
    if (!aktuell.isEmpty())
        aus.append(aktuell);
    return aus;
}

// Reads the name at `pos` and moves `pos` behind it (behind its first
// pointer when it is compressed). Each pointer must point before the start
// of the run of labels that contains it; the targets then fall strictly,
// so no chain of pointers can loop.
std::optional<QString> nameLesen(QByteArrayView p, qsizetype& pos) {
    qsizetype i = pos;
    // Start of the current run of labels. A pointer from a run begun at 40 may go to 12, and from
    // there only to offsets below 12.
    qsizetype lauf = pos;
    qsizetype laenge = 0;
    bool gesprungen = false;
    QStringList teile;
    for (;;) {
        if (i >= p.size())
            return std::nullopt;
        const auto l = quint8(p[i]);
        if (l == 0) {
            if (!gesprungen)
                pos = i + 1;
            break;
        }
        if ((l & 0xC0) == 0xC0) {
            if (i + 1 >= p.size())
                return std::nullopt;
            // The lower 14 bits are an offset from the packet's start: C0 0C gives 12, the first
            // byte behind the header.
            const qsizetype ziel = ((l & 0x3F) << 8) | quint8(p[i + 1]);
            if (ziel >= lauf)
                return std::nullopt;
            if (!gesprungen)
                pos = i + 2;
            gesprungen = true;
            lauf = i = ziel;
            continue;
        }
        // The two remaining prefixes are refused, so l is at most 63 from here on.
        if (l & 0xC0)
            return std::nullopt;
        laenge += l + 1;
        if (i + 1 + l > p.size() || laenge > hoechsteNamenLaenge)
            return std::nullopt;
        teile.append(labelText(p.sliced(i + 1, l)));
        i += 1 + l;
    }
    return teile.join(u'.');
}

quint16 zahl16(QByteArrayView p, qsizetype i) { return qFromBigEndian<quint16>(p.data() + i); }

}  // namespace

std::optional<Paket> paketLesen(QByteArrayView p) {
    if (p.size() < 12)
        return std::nullopt;
    Paket paket;
    paket.antwort = (quint8(p[2]) & 0x80) != 0;
    const int fragen = zahl16(p, 4);
    // Answer, authority and additional records are read as one run, since responders often send
    // port and address along in the additional section.
    const int eintraege = zahl16(p, 6) + zahl16(p, 8) + zahl16(p, 10);
    qsizetype pos = 12;
    for (int i = 0; i < fragen; ++i) {
        if (!nameLesen(p, pos) || pos + 4 > p.size())
            return std::nullopt;
        pos += 4;
    }
    for (int i = 0; i < eintraege; ++i) {
        Eintrag e;
        const std::optional<QString> name = nameLesen(p, pos);
        if (!name || pos + 10 > p.size())
            return std::nullopt;
        e.name = *name;
        e.typ = zahl16(p, pos);
        e.ttl = qFromBigEndian<quint32>(p.data() + pos + 4);
        const qsizetype laenge = zahl16(p, pos + 8);
        const qsizetype start = pos + 10, ende = start + laenge;
        if (ende > p.size())
            return std::nullopt;
        // Set before the data are decoded, so the next record is found even when this type is
        // skipped by the continue below.
        pos = ende;
        // Names inside the data may point anywhere before them, but the
        // data themselves end at the record's length.
        const QByteArrayView bis = p.first(ende);
        qsizetype d = start;
        switch (e.typ) {
        case PTR: {
            const std::optional<QString> ziel = nameLesen(bis, d);
            if (!ziel)
                return std::nullopt;
            e.ziel = *ziel;
            break;
        }
        case SRV: {
            if (laenge < 7)
                return std::nullopt;
            e.port = zahl16(p, start + 4);
            d = start + 6;
            const std::optional<QString> ziel = nameLesen(bis, d);
            if (!ziel)
                return std::nullopt;
            e.ziel = *ziel;
            break;
        }
        case TXT:
            while (d < ende) {
                const qsizetype n = quint8(p[d]);
                if (d + 1 + n > ende)
                    return std::nullopt;
                // An empty string is left out but still moves d on by its length byte, so the loop
                // ends.
                if (n > 0)
                    e.texte.append(QString::fromUtf8(p.sliced(d + 1, n)));
                d += 1 + n;
            }
            break;
        case A:
            if (laenge != 4)
                return std::nullopt;
            e.adresse = QHostAddress(qFromBigEndian<quint32>(p.data() + start));
            break;
        default:
            continue;
        }
        paket.eintraege.append(e);
    }
    return paket;
}

QByteArray frageSchreiben(const QString& name, quint16 typ) {
    QByteArray aus(12, '\0');
    aus[5] = 1;  // one question
    for (const QString& teil : labels(name)) {
        // A length byte has six usable bits, hence at most 63 bytes. The name "_ipp._tcp.local" is
        // written as 04 _ipp 04 _tcp 05 local and a closing 00.
        const QByteArray roh = teil.toUtf8().left(63);
        aus.append(char(roh.size()));
        aus.append(roh);
    }
    aus.append('\0');
    aus.append(char(typ >> 8));
    aus.append(char(typ & 0xFF));
    aus.append("\x00\x01", 2);  // class IN, answer by multicast
    return aus;
}

QString ersterTeil(const QString& name) {
    const QStringList l = labels(name);
    return l.isEmpty() ? QString() : l.first();
}

// Milliseconds of a steady clock, not of the wall clock: good for differences, not for dates.
qint64 Abfrager::uhrMs() const { return QDeadlineTimer::current().deadline(); }

// One open question. Both promises are started and finished together, though a caller holds the
// future of just one. The timers belong to _kontext, so schliessen() must stop them.
struct MdnsKlient::Offen {
    quint16 typ = 0;
    QString name;
    bool nurErstes = false;
    QList<Eintrag> gefunden;
    QPromise<QList<Eintrag>> alle;
    QPromise<std::optional<Eintrag>> eins;
    QTimer* uhr = nullptr;
    QTimer* nochmal = nullptr;
};

MdnsKlient::MdnsKlient(quint16 port) : _port(port), _kontext(std::make_unique<QObject>()) {}

MdnsKlient::~MdnsKlient() { stoppen(); }

bool MdnsKlient::starten() {
    // Bound by hand: address reuse on and port reuse off, so that a system
    // responder keeps its port and both of us hear the group.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int ja = 1;
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(_port);
    adresse.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0) {
        ::close(fd);
        return false;
    }
    _socket = new QUdpSocket(_kontext.get());
    // The descriptor is ours until this succeeds, so the failure path closes it by hand;
    // afterwards the socket closes it.
    if (!_socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        ::close(fd);
        delete _socket;
        _socket = nullptr;
        return false;
    }
    _socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 255);
    // Lets services on this same machine hear the questions. Our own packets can come back as
    // well, and lesen() drops them because they are no answers.
    _socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    // Every interface that is up and carries an IPv4 address; the loopback
    // too, where local services announce themselves.
    for (const QNetworkInterface& s : QNetworkInterface::allInterfaces()) {
        const auto f = s.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & (QNetworkInterface::CanMulticast | QNetworkInterface::IsLoopBack)))
            continue;
        const QList<QNetworkAddressEntry> eintraege = s.addressEntries();
        const bool ipv4 = std::any_of(eintraege.begin(), eintraege.end(), [](const QNetworkAddressEntry& e) {
            return e.ip().protocol() == QAbstractSocket::IPv4Protocol;
        });
        if (ipv4 && _socket->joinMulticastGroup(gruppe, s))
            _schnittstellen.append(s);
    }
    if (_schnittstellen.isEmpty()) {
        stoppen();
        return false;
    }
    QObject::connect(_socket, &QUdpSocket::readyRead, _kontext.get(), [this] { lesen(); });
    return true;
}

void MdnsKlient::stoppen() {
    // Open questions complete with what they found before the socket goes. schliessen() takes its
    // pointer by value, as it erases the very element front() refers to.
    while (!_offen.empty())
        schliessen(_offen.front());
    if (_socket) {
        _socket->close();
        // Deleted later because stoppen() may run inside a call from the socket's own readyRead.
        _socket->deleteLater();
        _socket = nullptr;
    }
    _schnittstellen.clear();
}

void MdnsKlient::fragen(quint16 typ, const QString& name) {
    if (!_socket)
        return;
    const QByteArray frage = frageSchreiben(name, typ);
    for (const QNetworkInterface& s : std::as_const(_schnittstellen)) {
        // The outgoing interface is a setting of the socket, so it is switched before each
        // datagram.
        _socket->setMulticastInterface(s);
        _socket->writeDatagram(frage, gruppe, _port);
    }
}

bool MdnsKlient::passt(const Offen& o, const Eintrag& e) const {
    // DNS names ignore case. A PTR with lifetime 0 takes a service back and is no find.
    return e.typ == o.typ && e.name.compare(o.name, Qt::CaseInsensitive) == 0 && !(e.typ == PTR && e.ttl == 0);
}

std::shared_ptr<MdnsKlient::Offen> MdnsKlient::oeffnen(quint16 typ, const QString& name, int zeitMs, bool nurErstes) {
    auto o = std::make_shared<Offen>();
    o->typ = typ;
    o->name = name;
    o->nurErstes = nurErstes;
    o->alle.start();
    o->eins.start();
    // Listed before the memory is searched, because schliessen() ignores a question that is not in
    // _offen.
    _offen.push_back(o);
    for (const Eintrag& e : std::as_const(_gesehen))
        if (passt(*o, e)) {
            o->gefunden.append(e);
            if (nurErstes) {
                schliessen(o);
                return o;
            }
        }
    if (!_socket || zeitMs <= 0) {
        schliessen(o);
        return o;
    }
    o->uhr = new QTimer(_kontext.get());
    o->uhr->setSingleShot(true);
    QObject::connect(o->uhr, &QTimer::timeout, o->uhr, [this, w = std::weak_ptr<Offen>(o)] {
        if (auto o = w.lock())
            schliessen(o);
    });
    o->uhr->start(zeitMs);
    fragen(typ, name);
    // One repeat for a long question: a single datagram may be lost.
    if (zeitMs > 1500) {
        // The repeat comes at 1000 ms, so a question of more than 1500 ms leaves over 500 ms for
        // an answer to it.
        o->nochmal = new QTimer(_kontext.get());
        o->nochmal->setSingleShot(true);
        QObject::connect(o->nochmal, &QTimer::timeout, o->nochmal, [this, typ, name] { fragen(typ, name); });
        o->nochmal->start(1000);
    }
    return o;
}

void MdnsKlient::schliessen(std::shared_ptr<Offen> o) {
    const auto it = std::find(_offen.begin(), _offen.end(), o);
    // A second call for the same question ends here, so each promise gets one result.
    if (it == _offen.end())
        return;
    _offen.erase(it);
    for (QTimer* t : {o->uhr, o->nochmal})
        if (t) {
            t->stop();
            t->deleteLater();
        }
    o->uhr = o->nochmal = nullptr;
    // Completed last: a continuation may run inside finish() and call this client again, and the
    // question must be off the list by then.
    o->alle.addResult(o->gefunden);
    o->alle.finish();
    o->eins.addResult(o->gefunden.isEmpty() ? std::nullopt : std::optional<Eintrag>(o->gefunden.first()));
    o->eins.finish();
}

QFuture<QList<Eintrag>> MdnsKlient::alle(quint16 typ, const QString& name, int zeitMs) {
    // The question may already be closed here; the finished promise still gives a future that
    // holds its result.
    return oeffnen(typ, name, zeitMs, false)->alle.future();
}

QFuture<std::optional<Eintrag>> MdnsKlient::erstes(quint16 typ, const QString& name, int zeitMs) {
    return oeffnen(typ, name, zeitMs, true)->eins.future();
}

void MdnsKlient::annehmen(const Eintrag& e) {
    // The lifetime is not compared, so a record announced again with another one counts as known.
    const auto gleich = [&e](const Eintrag& x) {
        return x.typ == e.typ && x.name.compare(e.name, Qt::CaseInsensitive) == 0 && x.ziel == e.ziel &&
               x.port == e.port && x.texte == e.texte && x.adresse == e.adresse;
    };
    if (std::any_of(_gesehen.begin(), _gesehen.end(), gleich))
        return;
    if (_gesehen.size() >= hoechstensGemerkt)
        _gesehen.removeFirst();
    _gesehen.append(e);
    for (auto it = _offen.begin(); it != _offen.end();) {
        // The iterator steps on before schliessen() can erase this entry, and o keeps the question
        // alive meanwhile. _offen must be a container whose other iterators survive an erase.
        const std::shared_ptr<Offen> o = *it++;
        if (!passt(*o, e) || o->gefunden.size() >= hoechstensJeFrage ||
            std::any_of(o->gefunden.begin(), o->gefunden.end(), gleich))
            continue;
        o->gefunden.append(e);
        if (o->nurErstes)
            schliessen(o);
    }
}

void MdnsKlient::lesen() {
    // _socket is tested on each turn, as a continuation run from annehmen() may have called
    // stoppen().
    for (int i = 0; i < hoechstensJeLesen && _socket && _socket->hasPendingDatagrams(); ++i) {
        // The pending size can be -1, which the bound turns into 0; a datagram of 20000 bytes is
        // cut to 9000.
        QByteArray puffer(qBound<qint64>(0, _socket->pendingDatagramSize(), hoechstePaketGroesse), '\0');
        const qint64 n = _socket->readDatagram(puffer.data(), puffer.size());
        if (n < 0)
            break;
        const std::optional<Paket> p = paketLesen(QByteArrayView(puffer).first(n));
        if (!p || !p->antwort)
            continue;
        for (const Eintrag& e : p->eintraege)
            annehmen(e);
    }
}

}  // namespace velmor::mdns
