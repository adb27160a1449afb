#pragma once
// Network scanners and printers in the local network share one test of
// which hosts count as local: their self-made TLS certificates are taken
// from those hosts only.

#include <QHash>
#include <QString>
#include <QUrl>

namespace velmor {

// A scanner on the network; equal by its address alone. `uri` is the
// absolute http(s) base of its eSCL service, its path ending in "/".
struct NetzScanner {
    QString name;
    QUrl uri;

    friend bool operator==(const NetzScanner& a, const NetzScanner& b) { return a.uri == b.uri; }
};
inline size_t qHash(const NetzScanner& s, size_t seed = 0) { return qHash(s.uri, seed); }

}  // namespace velmor

namespace velmor::escl {

// "localhost", names under ".local", loopback and link-local addresses,
// the private IPv4 ranges (10/8, 172.16/12, 192.168/16) and unique local
// IPv6 addresses (fc00::/7); an address in brackets is read without them.
bool istLokaleAdresse(const QString& host);

}  // namespace velmor::escl
