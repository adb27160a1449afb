#pragma once
// Finding printers and scanners in the local network: multicast DNS
// service discovery and a probe of the machine's own /24 networks run side
// by side; each device is delivered once, in the order found. No search
// reports an error: what fails is simply not found.

#include "data/drucken/escl.h"
#include "data/drucken/ipp.h"
#include "data/drucken/mdns.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velmor::netzgeraete {

// The machine's own IPv4 addresses; replaceable so that tests can name
// addresses of a private loopback network.
using AdressenQuelle = std::function<QFuture<QStringList>()>;

// A running search. Its callbacks run on the thread that started it, the
// found one for each new device, the done one exactly once when every
// source has ended or the search was cancelled. Destroying the object
// cancels the search; no callback runs afterwards.
class Suche {
public:
    virtual ~Suche() = default;
    virtual void abbrechen() = 0;
};

std::unique_ptr<Suche> druckerImNetzSuchen(std::function<void(const NetzDrucker&)> gefunden,
                                           std::function<void()> fertig, AdressenQuelle adressen = {});
std::unique_ptr<Suche> scannerImNetzSuchen(std::function<void(const NetzScanner&)> gefunden,
                                           std::function<void()> fertig, AdressenQuelle adressen = {});

// A search is built from sources of devices; each starts when it is
// given what to do with each device and with its end. Cancelling a source
// (through the handle it gives) calls neither again.
template <typename T>
using Quelle = std::function<std::unique_ptr<Suche>(std::function<void(const T&)> element, std::function<void()> ende)>;
template <typename T>
using Probe = std::function<QFuture<std::optional<T>>(const QString& host)>;

// Whether `neu` is a device already met as `gesehen`. Announced devices
// are told apart by their service name, so that two printers or scanners
// of one host both come, while the same one under a secure and a plain
// service type comes once. One found by the probe has no service name and
// stands for its host: it comes only for a host not met before, and an
// announced one is the same as it when it has its port and path.
bool dasselbeGeraet(const NetzDrucker& neu, const NetzDrucker& gesehen);
bool dasselbeGeraet(const NetzScanner& neu, const NetzScanner& gesehen);

// The sources side by side; a device that is the same as one met before
// (delivered or dropped) is dropped, errors of a source cannot reach the
// caller, the end comes after the last source's.
template <typename T>
using Gleich = std::function<bool(const T& neu, const T& gesehen)>;
template <typename T>
Quelle<T> _zusammen(QList<Quelle<T>> quellen, Gleich<T> gleich);
// The probe over the addresses, at most 96 at a time; devices in the order
// their probes finish.
template <typename T>
Quelle<T> _parallel(QStringList adressen, Probe<T> probe);
// The probe's result, or nothing when it throws, fails or is cancelled.
template <typename T>
QFuture<std::optional<T>> _geschuetzt(const std::function<QFuture<std::optional<T>>()>& aufruf);

// IPv4 addresses of the machine in the local ranges, without loopback and
// link-local ones; empty when the interfaces cannot be listed.
QFuture<QStringList> eigeneAdressen();
// a.b.c.1 … a.b.c.254 around each own address (taken as /24), without the
// own addresses and repeats. Addresses outside the local ranges are never
// probed around.
QStringList nachbarAdressen(const QStringList& eigene);
QFuture<bool> portOffen(const QString& host, int port, int zeitMs = 600);
// Get-Printer-Attributes on port 631 under /ipp/print, /ipp and /.
QFuture<std::optional<NetzDrucker>> ippPruefen(const QString& host);
// The same on a port known to be open: the first path that answers.
QFuture<std::optional<NetzDrucker>> _ippPfadePruefen(const QString& host, int port);
// The eSCL capabilities over http on port 80, then https on 443.
QFuture<std::optional<NetzScanner>> esclPruefen(const QString& host);
// GET of the capabilities under an eSCL base: a scanner when the answer is
// 200 with a capabilities document, read up to 1 MiB.
QFuture<std::optional<NetzScanner>> _faehigkeitenPruefen(QNetworkAccessManager& netz, const QUrl& basis);

// A service instance as multicast DNS announces it: `host` is its IPv4
// address, else the target host name; TXT keys in lower case.
struct Dienst {
    QString typ;  // the service type it was found under
    QString host;
    QString name;
    int port = 0;
    QHash<QString, QString> txt;
};

// How far browsing goes: a network full of announcements must not keep a
// search running for minutes.
struct Grenzen {
    int instanzenJeTyp = 32;
    int aufloesenMs = 6000;  // resolving the instances of one type, in all
};

using AbfragerFabrik = std::function<std::shared_ptr<mdns::Abfrager>()>;

QHash<QString, QString> _txtKarte(const QStringList& texte);
// Browses the types one after another with one querier: the instances
// heard within `dauerMs`, then each resolved (SRV, TXT, A). A querier that
// cannot start ends the source at once.
Quelle<Dienst> _bonjour(QStringList typen, int dauerMs, AbfragerFabrik fabrik = {}, Grenzen grenzen = {});
NetzDrucker _druckerAusDienst(const Dienst& d);
NetzScanner _scannerAusDienst(const Dienst& d);
Quelle<NetzDrucker> druckerPerBonjour(int dauerMs = 4000, AbfragerFabrik fabrik = {});

}  // namespace velmor::netzgeraete

namespace velmor::escl {

// eSCL scanners announced over multicast DNS, each host once.
netzgeraete::Quelle<NetzScanner> scannerSuchen(int dauerMs = 5000, netzgeraete::AbfragerFabrik fabrik = {});

}  // namespace velmor::escl
