#include "plattform/grosse_puffer.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace velmor::grosse_puffer {

void grosseSeitenRaten(void* anfang, qsizetype laenge) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!anfang || laenge < abGroesse)
        return;
    // Only whole huge pages inside the buffer: the advice rounds nothing.
    constexpr std::uintptr_t gross = std::uintptr_t(2) << 20;
    const std::uintptr_t von = (reinterpret_cast<std::uintptr_t>(anfang) + gross - 1) & ~(gross - 1);
    const std::uintptr_t bis = (reinterpret_cast<std::uintptr_t>(anfang) + std::uintptr_t(laenge)) & ~(gross - 1);
    if (bis > von)
        madvise(reinterpret_cast<void*>(von), bis - von, MADV_HUGEPAGE);
#else
    (void)anfang;
    (void)laenge;
#endif
}

std::optional<QByteArray> ganzLesen(QFile& datei) {
    const qint64 groesse = datei.size() - datei.pos();
    if (groesse <= 0) {
        QByteArray rest = datei.readAll();
        if (datei.error() != QFileDevice::NoError)
            return std::nullopt;
        return rest;
    }
    QByteArray daten(qsizetype(groesse), Qt::Uninitialized);
    grosseSeitenRaten(daten.data(), daten.size());
    qsizetype gelesen = 0;
    while (gelesen < daten.size()) {
        const qint64 n = datei.read(daten.data() + gelesen, daten.size() - gelesen);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;  // shorter than it said
        gelesen += qsizetype(n);
    }
    daten.truncate(gelesen);
    const QByteArray mehr = datei.readAll();
    if (datei.error() != QFileDevice::NoError)
        return std::nullopt;
    if (!mehr.isEmpty())
        daten += mehr;
    return daten;
}

QImage bild(const QSize& groesse, QImage::Format format) {
    QImage neu(groesse, format);
    if (!neu.isNull())
        grosseSeitenRaten(neu.bits(), neu.sizeInBytes());
    return neu;
}

}  // namespace velmor::grosse_puffer
