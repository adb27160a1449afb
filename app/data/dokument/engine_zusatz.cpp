/*
 * Resolves two further PDFium functions by name in the already loaded engine library and keeps the
 * pointers for later calls.
 */
#include "data/dokument/engine_zusatz.h"

#include "data/engine/anmerkungen_schreiben.h"
#include "kern/fehler.h"

#include <dlfcn.h>

namespace velmor::anmerkungen_schreiben {

const ZusatzBindungen& _zusatzBindungen() {
    static ZusatzBindungen b;
    static bool geladen = false;
    if (!geladen) {
        void* bibliothek = _pdfiumLaden().bibliothek;
        const auto suchen = [bibliothek](auto& ziel, const char* name) {
            // `ziel` is a reference, so decltype yields a reference type; the cast needs the bare
            // function pointer type.
            ziel = reinterpret_cast<std::remove_reference_t<decltype(ziel)>>(dlsym(bibliothek, name));
            if (!ziel)
                throw ZustandsFehler(QStringLiteral("PDFium-Funktion fehlt: {0}"), {QLatin1String(name)});
        };
        suchen(b.FPDFImageObj_GetImageMetadata, "FPDFImageObj_GetImageMetadata");
        suchen(b.FPDFPageObj_TransformClipPath, "FPDFPageObj_TransformClipPath");
        // Set only after both lookups succeed, so a throw makes the next call search again.
        geladen = true;
    }
    return b;
}

}  // namespace velmor::anmerkungen_schreiben
