#pragma once
// Method channels between the host program and the application. The two
// sides share one messenger (KanalBote); each side opens its channels by
// name on its own end, installs a handler for the calls that arrive and
// calls the other side. Calls and replies travel as bytes of the standard
// codec (kanal_codec.h) and are delivered from the event loop, never from
// inside the sender's call, so a handler may send and a sender may be
// busy without either nesting into the other.

#include "plattform/kanal_codec.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace velmor {

class KanalBote : public QObject {
    Q_OBJECT
public:
    enum class Seite { host, app };

    // Gets the reply's bytes (empty: not implemented).
    using Antwort = std::function<void(const QByteArray&)>;
    // Handles a message that arrived on a channel; `antwort` is called once.
    using Empfaenger = std::function<void(const QByteArray& nachricht, Antwort antwort)>;

    explicit KanalBote(QObject* parent = nullptr);

    // Installs the handler of channel `kanal` on the end `seite`, replacing
    // an earlier one; an empty handler removes it.
    void setzeEmpfaenger(Seite seite, const QString& kanal, Empfaenger empfaenger);

    // Sends `nachricht` from the end `von` to the other end's handler of
    // `kanal`. Without such a handler the reply is empty (not implemented).
    // `antwort` (may be empty) runs on this object's thread once the reply
    // arrives; it is dropped when the messenger goes first.
    void senden(Seite von, const QString& kanal, const QByteArray& nachricht, Antwort antwort = {});

private:
    static Seite gegenueber(Seite s) { return s == Seite::host ? Seite::app : Seite::host; }
    QHash<QString, Empfaenger>& empfaenger(Seite s) { return s == Seite::host ? _host : _app; }

    QHash<QString, Empfaenger> _host;
    QHash<QString, Empfaenger> _app;
};

// The one answer of a call that a handler received. Copies share it; the
// first answer counts and later ones are ignored. A call whose last copy
// goes unanswered is answered with the error "keine_antwort", so a caller
// never waits for a handler that forgot it.
class KanalRueckgabe {
public:
    void erfolg(const KanalWert& wert = {}) const;
    void fehler(const QString& code, const QString& meldung, const KanalWert& details = {}) const;
    void nichtImplementiert() const;
    bool beantwortet() const;

private:
    friend class MethodChannel;
    struct Zustand;
    explicit KanalRueckgabe(std::shared_ptr<Zustand> z) : _z(std::move(z)) {}
    void senden(const KanalErgebnis& ergebnis) const;
    std::shared_ptr<Zustand> _z;
};

// A named channel on one end of a messenger.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodenAufruf& aufruf, KanalRueckgabe rueckgabe)>;
    using Ergebnis = std::function<void(const KanalErgebnis&)>;

    MethodChannel(KanalBote* bote, KanalBote::Seite seite, QString name);
    // Removes this channel's handler.
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const QString& name() const { return _name; }

    // Installs the handler of calls from the other end (replacing an
    // earlier one; empty removes it). A call whose bytes cannot be read is
    // answered with the error "format" and never reaches the handler.
    void setzeHandler(Handler handler);

    // Calls `methode` on the other end. `ergebnis` (may be empty) gets the
    // reply; a reply that cannot be read arrives as the error "format".
    void aufrufen(const QString& methode, const KanalWert& argument = {}, Ergebnis ergebnis = {});

private:
    QPointer<KanalBote> _bote;
    KanalBote::Seite _seite;
    QString _name;
};

}  // namespace velmor
