// The program velmor_pdf: the start. A later start only hands its arguments
// to the running instance and ends, so it loads nothing of the window (its
// hundred libraries took a later start about 50 ms before it could connect);
// the first start loads the window's program and runs it (programm.h).
#include "programm.h"
#include "uebergabe.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The folder this program lies in.
std::string eigenerOrdner() {
    char pfad[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", pfad, sizeof pfad - 1);
    if (n <= 0)
        return ".";
    const std::string p(pfad, size_t(n));
    const size_t schnitt = p.rfind('/');
    return schnitt == std::string::npos ? std::string(".") : p.substr(0, schnitt);
}

}  // namespace

int main(int argc, char** argv) {
    int vorher = velmor_nicht_versucht;
    if (const auto socket = velmor::uebergabe::standardSocket()) {
        char ordner[PATH_MAX];
        const std::vector<std::string> argumente(argv + 1, argv + argc);
        const std::string arbeitsordner = getcwd(ordner, sizeof ordner) ? ordner : "";
        switch (velmor::uebergabe::senden(*socket, argumente, arbeitsordner)) {
        case velmor::uebergabe::Ausgang::uebergeben:
            return 0;
        case velmor::uebergabe::Ausgang::keineAntwort:
            vorher = velmor_keine_antwort;
            break;
        case velmor::uebergabe::Ausgang::keinServer:
            break;
        }
    }
    const std::string bibliothek = eigenerOrdner() + "/libvelmor_programm.so";
    void* programm = dlopen(bibliothek.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!programm) {
        std::fprintf(stderr, "velmor_pdf: %s\n", dlerror());
        return 127;
    }
    auto* laufen = reinterpret_cast<int (*)(int, char**, int)>(dlsym(programm, "velmor_programm"));
    if (!laufen) {
        std::fprintf(stderr, "velmor_pdf: %s\n", dlerror());
        return 127;
    }
    return laufen(argc, argv, vorher);
}
