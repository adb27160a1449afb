// The tolerant object reader over whole files: it never fails, and every
// access gives a value or none.
#include "kern/fehler.h"
#include "data/pdf/pdf_objekte.h"
#include "fuzz_pruefen.h"

#include <QSet>
#include <cstdint>

using namespace velmor;

// Builds one PdfObjekte from the input and asks it for pages, values, dictionaries and streams,
// discarding results that have no invariant to assert, since an escaping exception or a crash
// already ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray text(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    const PdfObjekte objekte = PdfObjekte::text(text);

    const QList<qint64> seiten = objekte.seitenNummern();
    FUZZ_PRUEFEN(QSet<qint64>(seiten.cbegin(), seiten.cend()).size() == seiten.size());
    (void)objekte.seiten();

    int geprueft = 0;
    for (const qint64 nummer : objekte.objektNummern()) {
        // Objects past the 200th are skipped, which bounds the work on one input.
        if (++geprueft > 200)
            break;
        const std::optional<PdfWert> wert = objekte.objekt(nummer);
        if (wert) {
            (void)objekte.aufloesen(*wert);
            (void)objekte.zahl(*wert);
        }
        (void)objekte.dict(PdfVerweis{nummer});
        if (const auto bereich = objekte.stromBereich(nummer)) {
            // A reported range is never empty, and its end may equal the file size.
            FUZZ_PRUEFEN(bereich->first < bereich->second && bereich->second <= text.size());
            if (const std::optional<QByteArray> strom = objekte.stromDaten(nummer, 1 << 20))
                FUZZ_PRUEFEN(strom->size() <= (1 << 20));
        }
    }
    return 0;
}
