// The incremental writer over whole files: reading either fails with one of
// the system's errors or succeeds, and an update appended to a file that was
// read is read back with its new object in force.
#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "fuzz_pruefen.h"

#include <cstdint>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray text(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    std::optional<PdfRoh> roh;
    try {
        roh.emplace(text);
    } catch (const Fehler&) {
        return 0;
    }
    try {
        (void)pdf_nachtrag::seitenObjekte(*roh);
    } catch (const Fehler&) {
    }
    int geprueft = 0;
    for (auto it = roh->versaetze().constBegin(); it != roh->versaetze().constEnd() && ++geprueft <= 50; ++it) {
        try {
            if (const std::optional<QByteArray> objekt = roh->objekt(it.key())) {
                (void)pdf_nachtrag::pdfTextLesen(*objekt);
                (void)pdf_nachtrag::pdfDatumLesen(QString::fromLatin1(*objekt));
            }
            (void)roh->objektRoh(it.key());
            (void)roh->dict(it.key());
        } catch (const Fehler&) {
        }
    }
    (void)roh->mitSchluessel("/Type");

    const qint64 nummer = std::max<qint64>(roh->groesse(), 1);
    QByteArray neu;
    try {
        neu = roh->nachtragen({{nummer, "<< /Neu true >>"}});
    } catch (const Fehler&) {
        return 0;
    }
    FUZZ_PRUEFEN(neu.startsWith(text));
    const PdfRoh wieder(neu);
    FUZZ_PRUEFEN(wieder.objekt(nummer) == QByteArray("<< /Neu true >>"));
    FUZZ_PRUEFEN(wieder.groesse() == std::max(roh->groesse(), nummer + 1));
    return 0;
}
