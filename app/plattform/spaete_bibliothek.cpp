#include "plattform/spaete_bibliothek.h"

#include <dlfcn.h>

namespace velmor::spaet {

void* Binder::symbol(const char* name) {
    void* p = dlsym(_bibliothek, name);
    if (!p && _fehlt.isEmpty())
        _fehlt = QLatin1String(name);
    return p;
}

void* oeffnen(const char* soname, QString* fehler) {
    // Bound at once: a missing function shows here, not mid-feature.
    void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h && fehler)
        *fehler = QString::fromLocal8Bit(dlerror());
    return h;
}

}  // namespace velmor::spaet
