#pragma once
// Between the start and the window's program: the start (start.cpp) is a
// small program of its own that hands the arguments to a running instance
// without loading any library of the window; only when none took them does
// it load the window's program (libvelmor_programm.so beside it) and call
// velmor_programm with its arguments and what its own hand-over found.

// `vorher`: what the start's hand-over found.
inline constexpr int velmor_nicht_versucht = 0;  // nothing tried, or nobody listened
inline constexpr int velmor_keine_antwort = 1;   // an instance listened but did not answer

extern "C" __attribute__((visibility("default"))) int velmor_programm(int argc, char** argv, int vorher);
