// Pages taken out as files of their own and put back untouched, over whole
// files: taking out either fails quietly or gives a file whose one page the
// system's reader finds; putting it back either fails with one of the
// system's errors or gives the file with one update on top, in which every
// page is still found.
#include "data/pdf/pdf_objekte.h"
#include "data/schwaerzen/einzelseiten.h"
#include "fuzz_pruefen.h"
#include "kern/fehler.h"

#include <algorithm>
#include <cstdint>
#include <optional>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray text(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    std::optional<EinzelSeiten> einzeln;
    try {
        einzeln.emplace(text);
    } catch (const Fehler&) {
        return 0;
    }
    const int seiten = einzeln->seitenzahl();
    for (int i = 0; i < std::min(seiten, 8); ++i) {
        const std::optional<QByteArray> allein = einzeln->herausloesen(i);
        if (!allein)
            continue;
        FUZZ_PRUEFEN(PdfObjekte::text(*allein).seitenNummern() == QList<qint64>{1});
        try {
            einzeln->einsetzen(i, *allein);
        } catch (const Fehler&) {
        }
    }
    QByteArray neu;
    try {
        neu = einzeln->zusammengesetzt();
    } catch (const Fehler&) {
        return 0;
    }
    FUZZ_PRUEFEN(neu.startsWith(text));
    FUZZ_PRUEFEN(PdfObjekte::text(neu).seitenNummern().size() == seiten);
    return 0;
}
