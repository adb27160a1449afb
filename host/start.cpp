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
#include <thread>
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

// The font configuration is read on a thread of its own while the window's
// libraries load: reading its XML files took the window about 18 ms before
// its first frame. The window's toolkit then finds it read (the same
// library, loaded once). Without the library nothing is started.
std::thread schriftenVorbereiten() {
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!fontconfig)
        return {};
    auto* init = reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcInit"));
    if (!init)
        return {};
    return std::thread([init] { init(); });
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
    std::thread schriften = schriftenVorbereiten();
    const std::string bibliothek = eigenerOrdner() + "/libvelmor_programm.so";
    void* programm = dlopen(bibliothek.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (schriften.joinable())
        schriften.join();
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
