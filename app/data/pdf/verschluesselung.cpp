/*
 * Converts the four permissions to the signed /P number and back from reported bits; writing sets
 * two bits for each permission, while reading tests one of them.
 */
#include "data/pdf/verschluesselung.h"

namespace velmor {

qint32 PdfRechte::pWert() const {
    quint32 p = 0xFFFFF0C0u;
    if (drucken)
        p += 0x804;
    if (aendern)
        p += 0x408;
    if (kopieren)
        p += 0x210;
    if (kommentieren)
        p += 0x120;
    return static_cast<qint32>(p);
}

namespace verschluesselung {

PdfRechte rechteAus(std::optional<qint64> bits) {
    if (!bits)
        return PdfRechte::alle();
    return {(*bits & 4) != 0, (*bits & 8) != 0, (*bits & 16) != 0, (*bits & 32) != 0};
}

}  // namespace verschluesselung
}  // namespace velmor
