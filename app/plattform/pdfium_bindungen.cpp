#include "plattform/pdfium_bindungen.h"

#include "data/fehler.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>

namespace velmor::pdfium {

namespace {

std::once_flag g_einmal;
PdfiumBindungen g_bindungen;
QString g_fehler;

void laden() {
    const QString pfad = QDir(bibliotheksOrdner()).filePath(QStringLiteral("libpdfium.so"));
    void* h = dlopen(QFile::encodeName(pfad).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!h) {
        g_fehler = QStringLiteral("PDFium ließ sich nicht laden: %1").arg(QString::fromLocal8Bit(dlerror()));
        return;
    }
    PdfiumBindungen b;
    b.bibliothek = h;
    b.pfad = pfad;
#define VELMOR_PDFIUM_SUCHEN(name)                                                         \
    b.name = reinterpret_cast<decltype(&::name)>(dlsym(h, #name));                         \
    if (!b.name) {                                                                         \
        g_fehler = QStringLiteral("PDFium-Funktion fehlt: %1").arg(QLatin1String(#name)); \
        return;                                                                            \
    }
    VELMOR_PDFIUM_FUNKTIONEN(VELMOR_PDFIUM_SUCHEN)
#undef VELMOR_PDFIUM_SUCHEN

    FPDF_LIBRARY_CONFIG konfiguration{};
    konfiguration.version = 2;
    b.FPDF_InitLibraryWithConfig(&konfiguration);
    g_bindungen = b;
}

}  // namespace

QString bibliotheksOrdner() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bibliotheksOrdner), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

const PdfiumBindungen& _pdfiumLaden() {
    std::call_once(g_einmal, laden);
    if (!g_bindungen.bibliothek)
        throw ZustandsFehler(g_fehler);
    return g_bindungen;
}

}  // namespace velmor::pdfium
