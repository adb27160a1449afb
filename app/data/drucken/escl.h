#pragma once
// Network scanners and printers in the local network share one test of
// which hosts count as local: their self-made TLS certificates are taken
// from those hosts only.

#include <QString>

namespace velmor::escl {

// "localhost", names under ".local", loopback and link-local addresses,
// the private IPv4 ranges (10/8, 172.16/12, 192.168/16) and unique local
// IPv6 addresses (fc00::/7); an address in brackets is read without them.
bool istLokaleAdresse(const QString& host);

}  // namespace velmor::escl
