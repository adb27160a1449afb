/*
 * Carries method calls between the two ends of one messenger as encoded bytes and brings each
 * reply back the same way. A call is encoded in MethodChannel::aufrufen, queued by
 * KanalBote::senden, decoded by the wrapper that setzeHandler installs on the other end, and
 * answered through a KanalRueckgabe. The answer is queued again before the caller's callback
 * decodes it. Copies of a KanalRueckgabe share one Zustand, whose atomic flag lets a single answer
 * through.
 */
#include "plattform/kanal.h"

#include "kern/fehler.h"

#include <QMetaObject>
#include <atomic>
#include <optional>

namespace velmor {

KanalBote::KanalBote(QObject* parent) : QObject(parent) {}

void KanalBote::setzeEmpfaenger(Seite seite, const QString& kanal, Empfaenger e) {
    if (e)
        empfaenger(seite).insert(kanal, std::move(e));
    else
        empfaenger(seite).remove(kanal);
}

void KanalBote::senden(Seite von, const QString& kanal, const QByteArray& nachricht, Antwort antwort) {
    QPointer<KanalBote> selbst(this);
    // The reply goes back through the event loop as well; a reply that
    // finds the messenger gone is dropped.
    Antwort zurueck = [selbst, antwort = std::move(antwort)](const QByteArray& bytes) {
        if (!selbst || !antwort)
            return;
        QMetaObject::invokeMethod(
            selbst, [antwort, bytes] { antwort(bytes); }, Qt::QueuedConnection);
    };
    // The lambda runs on this object's thread, which is where the handler tables are read; Qt
    // discards it if the messenger is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, ziel = gegenueber(von), kanal, nachricht, zurueck = std::move(zurueck)] {
            // Looked up at delivery: a handler installed meanwhile gets it.
            const Empfaenger e = empfaenger(ziel).value(kanal);
            // `e` is a copy, so a handler may replace or remove itself while it runs.
            if (e)
                e(nachricht, zurueck);
            else
                zurueck(QByteArray());
        },
        Qt::QueuedConnection);
}

// ---- KanalRueckgabe ----------------------------------------------------------

struct KanalRueckgabe::Zustand {
    KanalBote::Antwort antwort;
    std::atomic<bool> beantwortet{false};

    // Runs when the last copy goes; the exchange keeps it silent if an answer was already sent.
    ~Zustand() {
        if (!beantwortet.exchange(true) && antwort)
            antwort(kanal_codec::ergebnisKodieren(KanalErgebnis::fehler(
                {QStringLiteral("keine_antwort"), QStringLiteral("Der Aufruf wurde nicht beantwortet"), {}})));
    }
};

void KanalRueckgabe::senden(const KanalErgebnis& ergebnis) const {
    // The exchange sets the flag and tests it in one step, so two threads answering at once cannot
    // both pass.
    if (_z->beantwortet.exchange(true))
        return;
    if (_z->antwort)
        _z->antwort(kanal_codec::ergebnisKodieren(ergebnis));
}

void KanalRueckgabe::erfolg(const KanalWert& wert) const { senden(KanalErgebnis::erfolg(wert)); }

void KanalRueckgabe::fehler(const QString& code, const QString& meldung, const KanalWert& details) const {
    senden(KanalErgebnis::fehler({code, meldung, details}));
}

void KanalRueckgabe::nichtImplementiert() const { senden(KanalErgebnis::nichtImplementiert()); }

bool KanalRueckgabe::beantwortet() const { return _z->beantwortet; }

// ---- MethodChannel -----------------------------------------------------------

MethodChannel::MethodChannel(KanalBote* bote, KanalBote::Seite seite, QString name)
    : _bote(bote), _seite(seite), _name(std::move(name)) {}

MethodChannel::~MethodChannel() {
    if (_bote)
        _bote->setzeEmpfaenger(_seite, _name, {});
}

void MethodChannel::setzeHandler(Handler handler) {
    if (!_bote)
        return;
    // Tested before wrapping: the lambda below would make an empty handler look like a set one.
    if (!handler) {
        _bote->setzeEmpfaenger(_seite, _name, {});
        return;
    }
    _bote->setzeEmpfaenger(_seite, _name,
                           [handler = std::move(handler)](const QByteArray& nachricht, KanalBote::Antwort antwort) {
                               auto zustand = std::make_shared<KanalRueckgabe::Zustand>();
                               zustand->antwort = std::move(antwort);
                               const KanalRueckgabe rueckgabe(zustand);
                               MethodenAufruf aufruf;
                               try {
                                   aufruf = kanal_codec::aufrufDekodieren(nachricht);
                               } catch (const Fehler& f) {
                                   rueckgabe.fehler(QStringLiteral("format"), f.meldung());
                                   return;
                               }
                               // Outside the try, so a Fehler thrown by the handler is not
                               // reported as an unreadable message. If the handler has not
                               // answered and keeps no copy of `rueckgabe`, ~Zustand answers once
                               // this lambda returns.
                               handler(aufruf, rueckgabe);
                           });
}

void MethodChannel::aufrufen(const QString& methode, const KanalWert& argument, Ergebnis ergebnis) {
    if (!_bote)
        return;
    KanalBote::Antwort antwort;
    // Without `ergebnis` the callback stays empty and senden drops the reply undecoded.
    if (ergebnis)
        antwort = [ergebnis = std::move(ergebnis)](const QByteArray& bytes) {
            std::optional<KanalErgebnis> e;
            try {
                e = kanal_codec::ergebnisDekodieren(bytes);
            } catch (const Fehler& f) {
                e = KanalErgebnis::fehler({QStringLiteral("format"), f.meldung(), {}});
            }
            ergebnis(*e);
        };
    _bote->senden(_seite, _name, kanal_codec::aufrufKodieren({methode, argument}), std::move(antwort));
}

}  // namespace velmor
