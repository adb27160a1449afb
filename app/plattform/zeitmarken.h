#pragma once
// Time marks for measuring the program from outside: with the environment
// variable VELMOR_ZEITMARKEN set (to anything), the program writes one line
// to its standard output at each of these moments, the first time it comes:
//
//   VELMOR_ZEIT leer <ns>             the window is painted after the start
//                                     and the program waits for input
//   VELMOR_ZEIT seite1 <ns> breite=<px>  the first view of a document is
//                                     painted; <px> the first page's width
//
// <ns> is CLOCK_MONOTONIC in nanoseconds, the clock another process on the
// same machine reads too, so a benchmark sets it against the moment it
// started a process or handed a file over. Unset, each mark costs one test
// of a flag read once.

class QWidget;

namespace velmor::zeitmarken {

bool aktiv();

// Writes the mark `was` once per process; `zusatz` follows it on the line.
void melden(const char* was, const char* zusatz = nullptr);

// The "leer" mark once `fenster` has been painted and the event loop is
// about to wait for the next event.
void leerMelden(QWidget* fenster);

}  // namespace velmor::zeitmarken
