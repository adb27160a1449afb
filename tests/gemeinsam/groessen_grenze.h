#pragma once
// A file size limit while it lives: a write past it stops as it would on a
// full disk (EFBIG, the signal ignored). Restored on every path, so no later
// test inherits it. The limit is process-wide, so it also holds for the
// background workers a test waits for.

#include <csignal>
#include <sys/resource.h>

namespace velmor::test {

class GroessenGrenze {
public:
    explicit GroessenGrenze(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &_vorher);
        _signalVorher = std::signal(SIGXFSZ, SIG_IGN);
        rlimit grenze = _vorher;
        grenze.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &grenze);
    }
    ~GroessenGrenze() {
        setrlimit(RLIMIT_FSIZE, &_vorher);
        std::signal(SIGXFSZ, _signalVorher);
    }
    GroessenGrenze(const GroessenGrenze&) = delete;
    GroessenGrenze& operator=(const GroessenGrenze&) = delete;

private:
    rlimit _vorher{};
    void (*_signalVorher)(int) = nullptr;
};

}  // namespace velmor::test
