// The reference of the opening benchmark: a plain program on the engine's
// public API and nothing else (no Qt, no engine thread, no bindings table),
// as someone would write it who only wants the page on screen. It maps the
// file, opens it, and renders either the first page at a given width or a
// run of pages at 150 dpi into one reused buffer, and prints its times and
// what the work added to its memory on one line for the benchmark that
// started it:
//
//   bench_roh_oeffnen <file> <from> <count> <width>
//
//   width > 0: page `from` + 1 at that width; offen_ms when the engine has
//              opened the file, ende_ms when the page is rendered.
//   width 0:   pages from+1 … from+count at 150 dpi; offen_ms when the
//              first of them is rendered, ende_ms after the last.
//
// ende_ns is the moment the work ended (CLOCK_MONOTONIC), for a benchmark
// that times the whole process from its start.
//
// Memory in kB over what was resident before the file was opened, taken
// while the document is still open: spitze_kb (the kernel's high-water
// mark, reset at the start), jetzt_kb (resident now), anon_kb, datei_kb.
#include "plattform/pdfium_api.h"
#include "prozess_status.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using roh::spitzeZuruecksetzen;
using roh::statusFeld;

namespace {

constexpr double dpi = 150;

long long msSeit(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "bench_roh_oeffnen <datei> <von> <anzahl> <breite>\n");
        return 1;
    }
    const char* pfad = argv[1];
    const int von = std::atoi(argv[2]);
    const int anzahl = std::max(1, std::atoi(argv[3]));
    const int breite = std::atoi(argv[4]);

    FPDF_LIBRARY_CONFIG konfiguration{};
    konfiguration.version = 2;
    FPDF_InitLibraryWithConfig(&konfiguration);

    const long long basis = statusFeld("VmRSS");
    const long long basisAnon = statusFeld("RssAnon");
    spitzeZuruecksetzen();
    const auto start = std::chrono::steady_clock::now();

    const int fd = open(pfad, O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0)
        return 2;
    void* abbild = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (abbild == MAP_FAILED)
        return 2;
    FPDF_DOCUMENT dokument = FPDF_LoadMemDocument64(abbild, size_t(info.st_size), nullptr);
    if (!dokument)
        return 3;
    long long offen = msSeit(start);
    std::vector<unsigned char> puffer;
    for (int i = von; i < von + (breite > 0 ? 1 : anzahl); ++i) {
        // Paging is timed from the first page on screen.
        if (breite <= 0 && i == von + 1)
            offen = msSeit(start);
        FPDF_PAGE seite = FPDF_LoadPage(dokument, i);
        if (!seite)
            return 4;
        const double w = FPDF_GetPageWidthF(seite), h = FPDF_GetPageHeightF(seite);
        const int bw = breite > 0 ? breite : int(std::lround(w * dpi / 72));
        const int bh = int(std::lround(h * bw / w));
        puffer.resize(size_t(bw) * size_t(bh) * 4);
        FPDF_BITMAP bild = FPDFBitmap_CreateEx(bw, bh, FPDFBitmap_BGRA, puffer.data(), bw * 4);
        FPDFBitmap_FillRect(bild, 0, 0, bw, bh, 0xFFFFFFFF);
        FPDF_RenderPageBitmap(bild, seite, 0, 0, bw, bh, 0, FPDF_ANNOT);
        FPDFBitmap_Destroy(bild);
        FPDF_ClosePage(seite);
    }
    const long long ende = msSeit(start);
    timespec uhr{};
    clock_gettime(CLOCK_MONOTONIC, &uhr);
    std::printf("ERGEBNIS ende_ns=%lld offen_ms=%lld ende_ms=%lld seiten=%d spitze_kb=%lld jetzt_kb=%lld anon_kb=%lld datei_kb=%lld\n",
                static_cast<long long>(uhr.tv_sec) * 1000000000LL + uhr.tv_nsec, offen, ende, breite > 0 ? 1 : anzahl, statusFeld("VmHWM") - basis, statusFeld("VmRSS") - basis,
                statusFeld("RssAnon") - basisAnon, statusFeld("RssFile"));
    std::fflush(stdout);
    FPDF_CloseDocument(dokument);
    munmap(abbild, size_t(info.st_size));
    FPDF_DestroyLibrary();
    return 0;
}
