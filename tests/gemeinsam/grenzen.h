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
// `cpuSekunden`, when given, hears the processor time the child took.
QString unterGrenzen(const std::function<bool()>& arbeit, Grenzen grenzen = {}, double* cpuSekunden = nullptr);

// How the cost of work grows: the processor time of `arbeit(gross)` over
// that of `arbeit(klein)`, each run in a child under `grenzen` (whose
// processor bound then only ends a runaway). Work that is linear in the
// size gives about gross / klein, whatever else the machine is doing;
// quadratic work its square. A failed run fails the current test and
// gives 0. A small case under a twentieth of a second counts as taking
// that long, so that the start of a child is not what is measured.
double wachstum(const std::function<bool(int)>& arbeit, int klein, int gross, Grenzen grenzen = {});

}  // namespace velmor::test
