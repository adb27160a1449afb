#pragma once
// The table of PDFium function pointers. libpdfium.so bundles its own
// FreeType and its own operator new/delete; linked normally they would
// replace Qt's for the whole process. So it is opened with RTLD_LOCAL and
// RTLD_DEEPBIND from the folder of libapp.so, and called only through this
// table.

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

// Opens the library and initialises it, once per process; throws
// ZustandsFehler when the library or one of its functions is missing.
const PdfiumBindungen& _pdfiumLaden();

// The folder the library is looked for in: the one of libapp.so.
QString bibliotheksOrdner();

}  // namespace pdfium
}  // namespace velmor
