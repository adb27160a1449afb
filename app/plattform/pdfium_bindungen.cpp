#include "plattform/pdfium_bindungen.h"

#include "kern/fehler.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace velmor::pdfium {

namespace {

std::once_flag g_einmal;
PdfiumBindungen g_bindungen;
// Why loading failed: a message template and its values.
QString g_fehler;
QStringList g_fehlerWerte;

// Set on the engine thread only; a plain thread_local read is the whole
// cost of the check on every access to the table.
thread_local bool t_engineThread = false;
std::atomic<bool> g_engineThreadVergeben{false};
// Touched only on the engine thread.
bool g_initialisiert = false;

void oeffnen() {
    const QString pfad = QDir(bibliotheksOrdner()).filePath(QStringLiteral("libpdfium.so"));
    // The thread and address sanitizers refuse RTLD_DEEPBIND; under them
    // the library's allocations go to the sanitizer's allocator, which is
    // what they need to follow it anyway.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int eigeneBindung = 0;
#else
    constexpr int eigeneBindung = RTLD_DEEPBIND;
#endif
    void* h = dlopen(QFile::encodeName(pfad).constData(), RTLD_NOW | RTLD_LOCAL | eigeneBindung);
    if (!h) {
        g_fehler = QStringLiteral("PDFium ließ sich nicht laden: {0}");
        g_fehlerWerte = {QString::fromLocal8Bit(dlerror())};
        return;
    }
    PdfiumBindungen b;
    b.bibliothek = h;
    b.pfad = pfad;
#define VELMOR_PDFIUM_SUCHEN(name)                                                         \
    b.name = reinterpret_cast<decltype(&::name)>(dlsym(h, #name));                         \
    if (!b.name) {                                                                         \
        g_fehler = QStringLiteral("PDFium-Funktion fehlt: {0}");                          \
        g_fehlerWerte = {QLatin1String(#name)};                                            \
        dlclose(h);                                                                        \
        return;                                                                            \
    }
    VELMOR_PDFIUM_FUNKTIONEN(VELMOR_PDFIUM_SUCHEN)
#undef VELMOR_PDFIUM_SUCHEN
    g_bindungen = b;
}

}  // namespace

QString fremderThreadMeldung() { return QStringLiteral("PDFium-Aufruf außerhalb des Engine-Threads"); }

bool imEngineThread() { return t_engineThread; }

void _engineThreadAnmelden() {
    if (t_engineThread)
        return;
    bool erwartet = false;
    if (!g_engineThreadVergeben.compare_exchange_strong(erwartet, true))
        throw ZustandsFehler(QStringLiteral("Es gibt schon einen Engine-Thread"));
    t_engineThread = true;
}

void _engineThreadAbmelden() {
    if (!t_engineThread)
        return;
    if (g_initialisiert) {
        g_bindungen.FPDF_DestroyLibrary();
        g_initialisiert = false;
    }
    t_engineThread = false;
    g_engineThreadVergeben = false;
}

QString bibliotheksOrdner() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bibliotheksOrdner), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

const PdfiumBindungen& _pdfiumLaden() {
    if (!t_engineThread)
        throw ZustandsFehler(fremderThreadMeldung());
    std::call_once(g_einmal, oeffnen);
    if (!g_bindungen.bibliothek)
        throw ZustandsFehler(g_fehler, g_fehlerWerte);
    if (!g_initialisiert) {
        FPDF_LIBRARY_CONFIG konfiguration{};
        konfiguration.version = 2;
        g_bindungen.FPDF_InitLibraryWithConfig(&konfiguration);
        g_initialisiert = true;
    }
    return g_bindungen;
}

}  // namespace velmor::pdfium
