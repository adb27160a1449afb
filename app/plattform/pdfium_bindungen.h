#pragma once
// The table of PDFium function pointers. libpdfium.so bundles its own
// FreeType and its own operator new/delete; linked normally they would
// replace Qt's for the whole process. So it is opened with RTLD_LOCAL and
// RTLD_DEEPBIND from the folder of libapp.so, and called only through this
// table.
//
// PDFium is not thread-safe: every call of the process runs on the one
// engine thread (plattform/engine_arbeiter.h). The table is handed out only
// there, so a call from any other thread fails at once instead of racing
// the engine.

#include "plattform/pdfium_api.h"

#include <QString>

namespace velmor {

struct PdfiumBindungen {
#define VELMOR_PDFIUM_ZEIGER(name) decltype(&::name) name = nullptr;
    VELMOR_PDFIUM_FUNKTIONEN(VELMOR_PDFIUM_ZEIGER)
#undef VELMOR_PDFIUM_ZEIGER
    void* bibliothek = nullptr;
    QString pfad;
};

namespace pdfium {

// The bindings, on the engine thread only: opens the library once per
// process and initialises it once on the engine thread. Throws
// ZustandsFehler on any other thread, and when the library or one of its
// functions is missing.
const PdfiumBindungen& _pdfiumLaden();

// Whether the calling thread is the engine thread.
bool imEngineThread();

// The German message of a call off the engine thread.
QString fremderThreadMeldung();

// Called by the engine thread alone: marks the calling thread as the one
// engine thread of the process (a second one is refused with
// ZustandsFehler), and at its end destroys the library (when it was
// initialised) and clears the mark.
void _engineThreadAnmelden();
void _engineThreadAbmelden();

// The folder the library is looked for in: the one of libapp.so.
QString bibliotheksOrdner();

}  // namespace pdfium
}  // namespace velmor
