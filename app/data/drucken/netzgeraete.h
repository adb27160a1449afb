#pragma once
// Finding printers and scanners in the local network: multicast DNS
// service discovery and a probe of the machine's own /24 networks run side
// by side; each host is delivered once, in the order found. No search
// reports an error: what fails is simply not found.

#include "data/drucken/escl.h"
#include "data/drucken/ipp.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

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

}  // namespace velmor::netzgeraete
