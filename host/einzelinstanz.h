#pragma once
// One running instance per user. The first start listens on a local
// socket in the user's private runtime folder; a later start connects,
// hands each of its paths over with a four-character tag and ends.
//
// A record is the tag (4 bytes: "VELM" open, "VELZ" merge), the length of
// the path in bytes (32-bit, big-endian) and the path (UTF-8, absolute).
// The first instance answers each record with one byte: 1 accepted, 0
// refused (its window cannot take files yet or any more). A connection
// that sends anything else, a path longer than `maxPfadBytes` or nothing
// for `ruhezeit` is dropped, and only the same user may connect.

#include "uebergabe.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>

class QLocalSocket;

namespace velmor {

class Einzelinstanz : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 tagOeffnen = uebergabe::tagOeffnen;
    static constexpr quint32 tagZusammenfuehren = uebergabe::tagZusammenfuehren;
    static constexpr qint64 maxPfadBytes = uebergabe::maxPfadBytes;
    static constexpr std::chrono::milliseconds ruhezeit{10000};

    // The socket "VelmorPDF.Einzelinstanz" in the user's runtime folder
    // (mode 0700, the user's own), so no other user can take the name.
    static QString standardName();

    explicit Einzelinstanz(QString name = standardName(), QObject* parent = nullptr);

    // Who gets the handed-over paths: true when it took the path. Until
    // one is set every record is refused.
    using Empfaenger = std::function<bool(const QString& pfad, bool zusammenfuehren)>;
    void setzeEmpfaenger(Empfaenger empfaenger) { _empfaenger = std::move(empfaenger); }

    enum class Ergebnis {
        erste,        // this process is the instance now and listens
        uebergeben,   // the running instance took the arguments; end
        eigene,       // a running instance did not answer: go on alone
    };

    // The start: hands `argumente` over to a running instance, or becomes
    // the instance. Blocks for at most about 3 s (20 s with the merge
    // switch) while a running instance is still starting.
    Ergebnis starten(const QStringList& argumente);

    // The hand-over of a later start: every argument but the merge switch
    // as an absolute path, tagged "VELZ" when the switch stands anywhere
    // among them, else "VELM". A path refused 100 times is dropped. False
    // when no instance answered within the wait.
    static bool uebergeben(const QString& name, const QStringList& argumente, const QString& arbeitsordner);

    bool hoert() const { return _server.isListening(); }

signals:
    // A later start has handed over what it had: bring the window up.
    void geweckt();

private:
    bool _hoeren();
    void _verbindung();
    void _lesen(QLocalSocket* s);

    QString _name;
    QLocalServer _server;
    Empfaenger _empfaenger;
};

}  // namespace velmor
