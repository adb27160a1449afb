#pragma once
// What the plain reference programs read about themselves: a field of
// /proc/self/status in kB, and the reset of the kernel's high-water mark of
// the resident set, so that a peak measures only what follows.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace roh {

inline long long statusFeld(const char* name) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char zeile[256];
    const size_t laenge = std::strlen(name);
    long long wert = -1;
    while (std::fgets(zeile, sizeof zeile, f))
        if (std::strncmp(zeile, name, laenge) == 0 && zeile[laenge] == ':') {
            wert = std::atoll(zeile + laenge + 1);
            break;
        }
    std::fclose(f);
    return wert;
}

inline void spitzeZuruecksetzen() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

}  // namespace roh
