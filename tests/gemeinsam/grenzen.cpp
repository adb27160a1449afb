#include "gemeinsam/grenzen.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <exception>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {

namespace {

// A field of /proc/self/status in KiB (VmRSS, VmHWM, VmSize), 0 when absent.
qint64 statusKiB(const char* feld) {
    QFile datei(QStringLiteral("/proc/self/status"));
    if (!datei.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(feld) + ':';
    for (const QByteArray& zeile : datei.readAll().split('\n'))
        if (zeile.startsWith(name))
            return zeile.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

enum Ende { gut = 0, pruefung = 2, speicher = 3, ausnahme = 4 };

}  // namespace

QString unterGrenzen(const std::function<bool()>& arbeit, Grenzen grenzen) {
    const pid_t kind = fork();
    if (kind < 0)
        return QStringLiteral("fork");
    if (kind == 0) {
        // The child never returns into the test program: _exit skips the
        // parent's atexit handlers and destructors.
        const qint64 anfang = statusKiB("VmRSS");
        const rlimit cpu{rlim_t(grenzen.cpuSekunden), rlim_t(grenzen.cpuSekunden + 1)};
        setrlimit(RLIMIT_CPU, &cpu);
        // A hard stop well above the checked growth, so that a runaway
        // allocation cannot take the machine with it.
        const rlim_t raum = rlim_t(statusKiB("VmSize") + 4 * grenzen.speicherMiB * 1024 + 512 * 1024) * 1024;
        const rlimit as{raum, raum};
        setrlimit(RLIMIT_AS, &as);
        int ende = gut;
        try {
            ende = arbeit() ? gut : pruefung;
        } catch (...) {
            ende = ausnahme;
        }
        if (ende == gut && statusKiB("VmHWM") - anfang > grenzen.speicherMiB * 1024)
            ende = speicher;
        _exit(ende);
    }
    int status = 0;
    while (waitpid(kind, &status, 0) < 0) {
        if (errno != EINTR)
            return QStringLiteral("waitpid");
    }
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL ? QStringLiteral("CPU-Grenze")
                                                                           : QStringLiteral("Signal %1").arg(WTERMSIG(status));
    switch (WEXITSTATUS(status)) {
    case gut: return {};
    case pruefung: return QStringLiteral("Prüfung");
    case speicher: return QStringLiteral("Speicher");
    case ausnahme: return QStringLiteral("Ausnahme");
    }
    return QStringLiteral("Ende %1").arg(WEXITSTATUS(status));
}

}  // namespace velmor::test
