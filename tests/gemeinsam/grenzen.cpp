#include "gemeinsam/grenzen.h"

#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <algorithm>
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

QString unterGrenzen(const std::function<bool()>& arbeit, Grenzen grenzen, double* cpuSekunden) {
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
    rusage nutzung{};
    while (wait4(kind, &status, 0, &nutzung) < 0) {
        if (errno != EINTR)
            return QStringLiteral("waitpid");
    }
    if (cpuSekunden)
        *cpuSekunden = double(nutzung.ru_utime.tv_sec + nutzung.ru_stime.tv_sec) +
                       double(nutzung.ru_utime.tv_usec + nutzung.ru_stime.tv_usec) / 1e6;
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

double wachstum(const std::function<bool(int)>& arbeit, int klein, int gross, Grenzen grenzen) {
    double zeiten[2] = {0, 0};
    const int groessen[2] = {klein, gross};
    for (int i = 0; i < 2; ++i) {
        const QString fehler = unterGrenzen([&] { return arbeit(groessen[i]); }, grenzen, &zeiten[i]);
        EXPECT_EQ(fehler.toStdString(), "") << "size " << groessen[i];
        if (!fehler.isEmpty())
            return 0;
    }
    std::printf("[ figure ] growth %d -> %d: %.3f s -> %.3f s CPU\n", klein, gross, zeiten[0], zeiten[1]);
    // Below a twentieth of a second the start of the child is all there is
    // to measure: the small case counts as at least that.
    return zeiten[1] / std::max(zeiten[0], 0.05);
}

}  // namespace velmor::test
