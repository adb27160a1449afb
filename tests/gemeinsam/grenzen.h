#pragma once
// Runs work in a child process under a CPU and a memory limit, so that a
// test of hostile input fails (instead of hanging the suite or exhausting
// the machine) when a change makes the work superlinear again.

#include <QString>
#include <functional>

namespace velmor::test {

struct Grenzen {
    int cpuSekunden = 10;
    // Growth of the resident set over what the child started with.
    qint64 speicherMiB = 256;
};

// The outcome in the child: empty when the work returned true within the
// limits, else what went wrong ("CPU-Grenze", "Speicher", "Prüfung", …).
QString unterGrenzen(const std::function<bool()>& arbeit, Grenzen grenzen = {});

}  // namespace velmor::test
