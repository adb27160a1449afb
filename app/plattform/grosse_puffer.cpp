#include "plattform/grosse_puffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

#ifdef __GLIBC__
#include <dlfcn.h>
#include <malloc.h>
#endif
#ifdef __linux__
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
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

QByteArray feld(qsizetype groesse) {
    QByteArray bytes(std::max<qsizetype>(groesse, 0), Qt::Uninitialized);
    grosseSeitenRaten(bytes.data(), bytes.size());
    return bytes;
}

void platzSchaffen(QByteArray& bytes, qsizetype groesse) {
    if (groesse <= bytes.capacity())
        return;
    bytes.reserve(groesse);
    // The new block's unused part has never been written yet.
    grosseSeitenRaten(bytes.data() + bytes.size(), bytes.capacity() - bytes.size());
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

#ifdef __linux__
namespace {

// The mappings made so far: the bus-error handler reads this table, so it
// only ever grows, entry by entry, with atomic stores.
struct Bereich {
    std::atomic<std::uintptr_t> anfang{0};
    std::atomic<std::uintptr_t> ende{0};
};
constexpr int maxBereiche = 4096;
Bereich bereiche[maxBereiche];
std::atomic<int> bereichAnzahl{0};
std::uintptr_t seitenGroesse = 4096;
struct sigaction frueherBusfehler;

// A read past the end of a mapped file that shrank: the rest of the
// mapping from the faulting page on becomes zeros, and the read goes on.
// A bus error anywhere else goes to the handler that was there before.
void busfehler(int signal, siginfo_t* info, void* kontext) {
    const auto adresse = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const int n = std::min(bereichAnzahl.load(std::memory_order_acquire), maxBereiche);
    for (int i = 0; i < n; ++i) {
        const std::uintptr_t anfang = bereiche[i].anfang.load(std::memory_order_acquire);
        const std::uintptr_t ende = bereiche[i].ende.load(std::memory_order_acquire);
        if (adresse < anfang || adresse >= ende)
            continue;
        const std::uintptr_t seite = adresse & ~(seitenGroesse - 1);
        if (mmap(reinterpret_cast<void*>(seite), ende - seite, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                 0) != MAP_FAILED)
            return;
        break;
    }
    if ((frueherBusfehler.sa_flags & SA_SIGINFO) && frueherBusfehler.sa_sigaction) {
        frueherBusfehler.sa_sigaction(signal, info, kontext);
        return;
    }
    if (frueherBusfehler.sa_handler != SIG_DFL && frueherBusfehler.sa_handler != SIG_IGN) {
        frueherBusfehler.sa_handler(signal);
        return;
    }
    // The default action: the faulting read runs again and ends the process.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGBUS, &standard, nullptr);
}

bool wacheEinrichten() {
    static const bool eingerichtet = [] {
        const long s = sysconf(_SC_PAGESIZE);
        if (s > 0)
            seitenGroesse = std::uintptr_t(s);
        struct sigaction wache {};
        wache.sa_sigaction = busfehler;
        wache.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&wache.sa_mask);
        return sigaction(SIGBUS, &wache, &frueherBusfehler) == 0;
    }();
    return eingerichtet;
}

}  // namespace
#endif

std::optional<QByteArray> abbilden(QFile& datei) {
#ifdef __linux__
    const qint64 groesse = datei.size();
    if (groesse >= abGroesse && datei.pos() == 0 && datei.handle() >= 0 && wacheEinrichten()) {
        static std::mutex sperre;
        std::lock_guard halten(sperre);
        const int platz = bereichAnzahl.load(std::memory_order_relaxed);
        if (platz < maxBereiche) {
            // One byte more than the file: readers that expect a closing
            // zero after the bytes find it (the page past the end reads as
            // zeros through the handler, or is the zero-filled rest of the
            // last page).
            const std::size_t laenge = std::size_t(groesse) + 1;
            void* abbild = mmap(nullptr, laenge, PROT_READ, MAP_PRIVATE, datei.handle(), 0);
            if (abbild != MAP_FAILED) {
                const auto anfang = reinterpret_cast<std::uintptr_t>(abbild);
                const std::uintptr_t ende = (anfang + laenge + seitenGroesse - 1) & ~(seitenGroesse - 1);
                bereiche[platz].anfang.store(anfang, std::memory_order_release);
                bereiche[platz].ende.store(ende, std::memory_order_release);
                bereichAnzahl.store(platz + 1, std::memory_order_release);
                return QByteArray::fromRawData(static_cast<const char*>(abbild), qsizetype(groesse));
            }
        }
    }
#endif
    return ganzLesen(datei);
}

bool dauerhaft(const char* daten) {
#ifdef __linux__
    const auto adresse = reinterpret_cast<std::uintptr_t>(daten);
    const int n = std::min(bereichAnzahl.load(std::memory_order_acquire), maxBereiche);
    for (int i = 0; i < n; ++i)
        if (adresse >= bereiche[i].anfang.load(std::memory_order_acquire) &&
            adresse < bereiche[i].ende.load(std::memory_order_acquire))
            return true;
#else
    (void)daten;
#endif
    return false;
}

#ifdef __linux__
namespace {

struct BildSpeicher {
    void* anfang;
    std::size_t laenge;
};

void bildSpeicherFrei(void* info) {
    auto* speicher = static_cast<BildSpeicher*>(info);
    munmap(speicher->anfang, speicher->laenge);
    delete speicher;
}

// Memory of its own for a large image, starting on a huge-page boundary:
// a buffer that malloc places anywhere may hold few whole huge pages or
// none, and then every 4 KiB page of it faults on its own when first
// written (tens of milliseconds for one page image on a virtual machine,
// against one for huge pages), advised for huge pages when asked to. Null
// when the system refuses.
QImage eigenerSpeicher(const QSize& groesse, QImage::Format format, bool grosseSeiten) {
    if (QImage::toPixelFormat(format).bitsPerPixel() != 32 || groesse.isEmpty())
        return {};
    const std::size_t zeile = std::size_t(groesse.width()) * 4;
    const std::size_t bytes = zeile * std::size_t(groesse.height());
    if (bytes < std::size_t(abGroesse) || zeile > std::size_t(std::numeric_limits<qsizetype>::max()))
        return {};
    constexpr std::size_t gross = std::size_t(2) << 20;
    const std::size_t seite = std::size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    const std::size_t laenge = (bytes + seite - 1) & ~(seite - 1);
    void* roh = mmap(nullptr, laenge + gross, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (roh == MAP_FAILED)
        return {};
    // Keep the aligned part only.
    const auto rohAnfang = reinterpret_cast<std::uintptr_t>(roh);
    const std::uintptr_t anfang = (rohAnfang + gross - 1) & ~std::uintptr_t(gross - 1);
    const std::size_t vorne = anfang - rohAnfang;
    if (vorne)
        munmap(roh, vorne);
    if (gross - vorne)
        munmap(reinterpret_cast<void*>(anfang + laenge), gross - vorne);
#ifdef MADV_HUGEPAGE
    if (grosseSeiten)
        madvise(reinterpret_cast<void*>(anfang), laenge, MADV_HUGEPAGE);
#endif
    auto* info = new BildSpeicher{reinterpret_cast<void*>(anfang), laenge};
    QImage neu(reinterpret_cast<uchar*>(anfang), groesse.width(), groesse.height(), qsizetype(zeile), format,
               bildSpeicherFrei, info);
    if (neu.isNull())
        bildSpeicherFrei(info);
    return neu;
}

}  // namespace
#endif

QImage bild(const QSize& groesse, QImage::Format format, bool grosseSeiten) {
#ifdef __linux__
    if (QImage eigen = eigenerSpeicher(groesse, format, grosseSeiten); !eigen.isNull())
        return eigen;
#endif
    QImage neu(groesse, format);
    if (!neu.isNull() && grosseSeiten)
        grosseSeitenRaten(neu.bits(), neu.sizeInBytes());
    return neu;
}

#ifdef __GLIBC__
namespace {

// Whether glibc's allocator serves the process. A sanitizer's runtime
// replaces malloc and free with its own (and exports its allocator's
// interface): glibc's arenas then hold nothing of the program's, and are
// never set up until the first malloc_trim does it, without a lock, so that
// two first calls at once walk arenas half set up and crash. Where glibc
// does serve the process, it set them up with the first allocation, long
// before, and malloc_trim and mallopt take each arena's lock: trimming may
// run beside any other allocation.
bool glibcTeiltZu() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(hwaddress_sanitizer)
    return false;
#endif
#endif
    static const bool glibc = dlsym(RTLD_DEFAULT, "__sanitizer_get_allocated_size") == nullptr;
    return glibc;
#endif
}

// One trim at a time: the arena's trim below lowers the process-wide trim
// threshold for one block, which another trim would put back midway.
std::mutex trimmen;

void arenaKuerzen() {
    // malloc_trim hands back the free pages inside every arena but leaves
    // the free top of a thread's own arena resident (megabytes on the
    // engine thread after a render, hundreds of KiB on a worker after a
    // read). Freeing a block of 64 KiB or more trims that top down to the
    // trim threshold, so for one such block the threshold is low.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    void* block = malloc(96 * 1024);
    if (block)
        static_cast<volatile char*>(block)[0] = 0;
    free(block);
    mallopt(M_TRIM_THRESHOLD, behaltenBis);
}

}  // namespace
#endif

void speicherRegelnSetzen() {
#ifdef __GLIBC__
    if (!glibcTeiltZu())
        return;
    static std::once_flag einmal;
    std::call_once(einmal, [] {
        // glibc raises the size from which it maps blocks of their own, and
        // with it how much free memory it keeps, only as large blocks come
        // back, so the first pages of a document fault their buffers in
        // anew. Set from the start to what it settles on; the memory kept
        // goes back when the program idles (freienSpeicherZurueckgeben).
        mallopt(M_MMAP_THRESHOLD, mmapAb);
        mallopt(M_TRIM_THRESHOLD, behaltenBis);
    });
#endif
}

void freienSpeicherZurueckgeben() {
#ifdef __GLIBC__
    if (!glibcTeiltZu())
        return;
    speicherRegelnSetzen();
    std::lock_guard halten(trimmen);
    malloc_trim(0);
    arenaKuerzen();
#endif
}

void eigeneArenaKuerzen() {
#ifdef __GLIBC__
    if (!glibcTeiltZu())
        return;
    speicherRegelnSetzen();
    std::lock_guard halten(trimmen);
    arenaKuerzen();
#endif
}

}  // namespace velmor::grosse_puffer
