// Finding signatures in whatever bytes: never an exception, and every entry
// found names ranges inside the file whose signed bytes can be taken.
#include "data/signieren/signaturen_finden.h"
#include "fuzz_pruefen.h"

#include <cstdint>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray text(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    for (const GefundeneSignatur& s : signatur::signaturenFinden(text)) {
        const auto [a, b, c, d] = s.bytebereich;
        FUZZ_PRUEFEN(a == 0 && b >= 0 && c - b >= 2 && d >= 0 && c + d <= text.size());
        FUZZ_PRUEFEN(s.signierteBytes(text).size() == b + d);
        FUZZ_PRUEFEN(s.ganzeDatei == (c + d == text.size()));
        if (s.luckeIstContents)
            FUZZ_PRUEFEN(text[b] == '<' && text[c - 1] == '>' && s.cms.size() <= (c - b) / 2);
    }
    return 0;
}
