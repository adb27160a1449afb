#include "plattform/signal_beenden.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velmor::signal_beenden {

namespace {

// Set once before any handler is installed, only read by the handler.
int schreibEnde = -1;

// Runs inside the signal: write(2) is all it may do.
void melden(int signal) {
    const int fehler = errno;
    const char zeichen = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(schreibEnde, &zeichen, 1);
    errno = fehler;
}

}  // namespace

void einrichten() {
    static bool eingerichtet = false;
    if (eingerichtet || !QCoreApplication::instance())
        return;
    int paar[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, paar) != 0)
        return;
    eingerichtet = true;
    schreibEnde = paar[1];
    auto* melder = new QSocketNotifier(paar[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(melder, &QSocketNotifier::activated, melder, [lesen = paar[0]] {
        char puffer[16];
        while (::read(lesen, puffer, sizeof puffer) > 0) {
        }
        // Every event loop returns, a dialog's too; the program then ends
        // as when its window closes.
        QCoreApplication::exit(0);
    });
    struct sigaction aktion {};
    aktion.sa_handler = melden;
    sigemptyset(&aktion.sa_mask);
    // The handler serves once: a second signal finds the default again.
    aktion.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &aktion, nullptr);
}

}  // namespace velmor::signal_beenden
