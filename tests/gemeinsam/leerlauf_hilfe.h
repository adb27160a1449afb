#pragma once
// The engine's idle for tests: it closes held pages and thumbnail copies
// once the engine had no job for a second, and a loaded machine can leave
// that long between two steps of a test. While an OhneLeerlauf lives, no
// idle comes by itself; leerlaufAbwarten brings one where a test waits for
// it.

#include "gemeinsam/engine_hilfe.h"
#include "plattform/engine_leerlauf.h"

#include <atomic>
#include <chrono>

namespace velmor::test {

struct OhneLeerlauf {
    OhneLeerlauf() { engine_leerlauf::setzeFrist(std::chrono::hours(1)); }
    ~OhneLeerlauf() { engine_leerlauf::setzeFrist(std::nullopt); }
    OhneLeerlauf(const OhneLeerlauf&) = delete;
    OhneLeerlauf& operator=(const OhneLeerlauf&) = delete;
};

// Lets the engine idle at once and waits until `leerlaeufe` (counted by an
// idle hook) has grown; then idles are held off again.
inline bool leerlaufAbwarten(const std::atomic<int>& leerlaeufe) {
    const int vorher = leerlaeufe;
    engine_leerlauf::setzeFrist(std::chrono::milliseconds(0));
    const bool gekommen = warteBis([&] { return leerlaeufe > vorher; });
    engine_leerlauf::setzeFrist(std::chrono::hours(1));
    return gekommen;
}

}  // namespace velmor::test
