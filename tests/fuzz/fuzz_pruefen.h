#pragma once
// A check inside a fuzz target: a broken invariant must end the run the way
// a crash does, so that libFuzzer keeps the input and the seed driver fails.
#include <cstdio>
#include <cstdlib>

#define FUZZ_PRUEFEN(bedingung)                                                                 \
    do {                                                                                        \
        if (!(bedingung)) {                                                                     \
            std::fprintf(stderr, "%s:%d: Prüfung verletzt: %s\n", __FILE__, __LINE__, #bedingung); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)
