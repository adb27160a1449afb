#pragma once
// A small multicast DNS querier for service discovery: it asks PTR, SRV,
// TXT and A questions on every multicast-capable interface and collects
// the answers. It shares port 5353 with a system responder (address reuse),
// so it works beside one. Every packet from the network is hostile: the
// reader refuses name-compression loops and lengths past the packet.

#include <QByteArray>
#include <QFuture>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>
#include <QStringList>
#include <list>
#include <memory>
#include <optional>

class QUdpSocket;
class QObject;

namespace velmor::mdns {

enum Typ : quint16 { A = 1, PTR = 12, TXT = 16, SRV = 33 };

// One resource record. Names are dotted label lists; a dot or backslash
// inside a label is escaped with a backslash, so an instance label such as
// "Drucker 2.OG" survives the way back into a question.
struct Eintrag {
    QString name;
    quint16 typ = 0;
    quint32 ttl = 0;
    QString ziel;          // PTR: the instance; SRV: the target host
    quint16 port = 0;      // SRV
    QStringList texte;     // TXT: its strings in order
    QHostAddress adresse;  // A
};

struct Paket {
    bool antwort = false;     // the QR bit
    QList<Eintrag> eintraege;  // answer, authority and additional records of the known types
};

// Nothing for a packet that is malformed anywhere: a header or record past
// the end, a label or length past its record, a compression pointer that
// does not point strictly backwards, a name longer than 255 bytes.
std::optional<Paket> paketLesen(QByteArrayView paket);
// One ordinary (multicast-answered) question.
QByteArray frageSchreiben(const QString& name, quint16 typ);
// The first label of a name, unescaped: the instance's own name.
QString ersterTeil(const QString& name);

// What browsing asks of a querier; tests put a scripted one in its place.
class Abfrager {
public:
    virtual ~Abfrager() = default;
    virtual bool starten() = 0;
    // Ends every open question (with what it has) and closes the sockets.
    virtual void stoppen() = 0;
    // Every distinct record of the type and name that arrives within the
    // time.
    virtual QFuture<QList<Eintrag>> alle(quint16 typ, const QString& name, int zeitMs) = 0;
    // The first such record, as soon as it arrives; nothing after the time.
    virtual QFuture<std::optional<Eintrag>> erstes(quint16 typ, const QString& name, int zeitMs) = 0;
    // A monotonic clock in milliseconds; browsing measures its limits on it.
    virtual qint64 uhrMs() const;
};

class MdnsKlient : public Abfrager {
public:
    explicit MdnsKlient(quint16 port = 5353);
    ~MdnsKlient() override;
    bool starten() override;
    void stoppen() override;
    QFuture<QList<Eintrag>> alle(quint16 typ, const QString& name, int zeitMs) override;
    QFuture<std::optional<Eintrag>> erstes(quint16 typ, const QString& name, int zeitMs) override;

private:
    struct Offen;
    std::shared_ptr<Offen> oeffnen(quint16 typ, const QString& name, int zeitMs, bool nurErstes);
    // By value: the list entry it removes may be the last owner.
    void schliessen(std::shared_ptr<Offen> o);
    void fragen(quint16 typ, const QString& name);
    void lesen();
    bool passt(const Offen& o, const Eintrag& e) const;
    void annehmen(const Eintrag& e);

    quint16 _port;
    std::unique_ptr<QObject> _kontext;  // parent of the socket and the timers
    QUdpSocket* _socket = nullptr;
    QList<QNetworkInterface> _schnittstellen;  // the joined ones
    QList<Eintrag> _gesehen;  // every record heard, answered from at once
    std::list<std::shared_ptr<Offen>> _offen;
};

}  // namespace velmor::mdns
