// The reference of the save benchmark: a plain program on the engine's
// public API and nothing else (no Qt, no engine thread, no bindings table),
// doing what the user waits for after adding one rectangle and pressing
// Ctrl+S: page 1 loaded, a square annotation with its rectangle, the
// document saved incrementally into a file beside the original, written
// the safe way (a temporary file, synced, renamed over the target). The
// document is open before the clock starts, as it is in the editor.
//
//   bench_roh_speichern <file> <target> <rounds>
//
// Each round opens the document afresh, so that no page or font the
// engine parsed in an earlier round is cached; one line per round:
//   ERGEBNIS ms=<save> groesse=<bytes written> spitze_kb=<peak added>
#include "plattform/pdfium_api.h"
#include "prozess_status.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using roh::spitzeZuruecksetzen;
using roh::statusFeld;

namespace {

struct Schreiber : FPDF_FILEWRITE {
    int fd = -1;
    long long geschrieben = 0;
    bool ok = true;
};

int blockSchreiben(FPDF_FILEWRITE* block, const void* daten, unsigned long groesse) {
    auto* s = static_cast<Schreiber*>(block);
    const char* p = static_cast<const char*>(daten);
    while (groesse > 0) {
        const ssize_t n = write(s->fd, p, groesse);
        if (n <= 0) {
            s->ok = false;
            return 0;
        }
        p += n;
        groesse -= static_cast<unsigned long>(n);
        s->geschrieben += n;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "bench_roh_speichern <datei> <ziel> <runden>\n");
        return 1;
    }
    const char* pfad = argv[1];
    const std::string ziel = argv[2];
    const int runden = std::max(1, std::atoi(argv[3]));

    FPDF_LIBRARY_CONFIG konfiguration{};
    konfiguration.version = 2;
    FPDF_InitLibraryWithConfig(&konfiguration);

    const int fd = open(pfad, O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0)
        return 2;
    void* abbild = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (abbild == MAP_FAILED)
        return 2;
    for (int runde = 0; runde < runden; ++runde) {
        FPDF_DOCUMENT dokument = FPDF_LoadMemDocument64(abbild, size_t(info.st_size), nullptr);
        if (!dokument)
            return 3;
        spitzeZuruecksetzen();
        const long long vorher = statusFeld("VmRSS");
        const auto start = std::chrono::steady_clock::now();

        FPDF_PAGE seite = FPDF_LoadPage(dokument, 0);
        if (!seite)
            return 4;
        FPDF_ANNOTATION a = FPDFPage_CreateAnnot(seite, FPDF_ANNOT_SQUARE);
        const FS_RECTF r{60, 650, 200, 600};
        FPDFAnnot_SetRect(a, &r);
        FPDFPage_CloseAnnot(a);
        FPDF_ClosePage(seite);

        const std::string temp = ziel + ".tmp";
        Schreiber s;
        s.version = 1;
        s.WriteBlock = &blockSchreiben;
        s.fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (s.fd < 0)
            return 5;
        const bool gespeichert = FPDF_SaveAsCopy(dokument, &s, FPDF_INCREMENTAL) && s.ok;
        const bool sicher = fsync(s.fd) == 0;
        close(s.fd);
        if (!gespeichert || !sicher || rename(temp.c_str(), ziel.c_str()) != 0)
            return 6;
        const long long ms =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        std::printf("ERGEBNIS ms=%.3f groesse=%lld spitze_kb=%lld\n", ms / 1000.0, s.geschrieben,
                    statusFeld("VmHWM") - vorher);
        std::fflush(stdout);
        FPDF_CloseDocument(dokument);
    }
    munmap(abbild, size_t(info.st_size));
    FPDF_DestroyLibrary();
    return 0;
}
