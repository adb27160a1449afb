#pragma once
// One HTTP POST to a network service (a printer, a timestamp service),
// bounded in time and in the size of the answer: a service on the network
// is as hostile as a file.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QNetworkRequest>
#include <functional>
#include <utility>

class QNetworkAccessManager;

namespace velmor::netz {

struct Antwort {
    int status = 0;  // the HTTP status
    QByteArray koerper;
    QList<std::pair<QByteArray, QByteArray>> koepfe;  // the header lines as sent

    // The value of a header, its name compared without regard to case;
    // empty when it is missing.
    QByteArray kopf(QByteArrayView name) const;
};

struct Grenzen {
    int zeitMs = 30000;                // the whole exchange
    qint64 hoechstens = 1 << 20;       // bytes of the answer's body
    int verbindenMs = 0;               // until the request is out; 0: no own limit
    // Hosts whose TLS certificate may fail validation (devices in the local
    // network with their own certificates); empty: none.
    std::function<bool(const QString& host)> zertifikatNachsehen;
};

// Posts `koerper` through `netz` (which must outlive the exchange) on the
// calling thread's event loop and gives the status and body of the answer,
// whatever its status. Fails with ZeitueberschreitungsFehler "Keine
// Antwort von {0} innerhalb von {1} Sekunden", VerbindungsFehler "Keine
// Verbindung zu {0}" or FormatFehler "Antwort von {0} zu groß", {0} being
// the host.
QFuture<Antwort> posten(QNetworkAccessManager& netz, const QNetworkRequest& anfrage, const QByteArray& koerper,
                        const Grenzen& grenzen);
// The same for a GET.
QFuture<Antwort> holen(QNetworkAccessManager& netz, const QNetworkRequest& anfrage, const Grenzen& grenzen);

}  // namespace velmor::netz
