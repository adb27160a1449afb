#pragma once
// A system library that only one feature needs (text recognition, printing
// to CUPS, speech), opened on that feature's first use rather than by the
// loader at every start: linked, such libraries and theirs (Tesseract alone
// brings curl, libarchive and their TLS stacks) took each start about 20 ms
// before the window could be built.
//
// A feature lists its functions once and gets a table of pointers typed by
// the library's own header:
//
//   #define CUPS_FUNKTIONEN(X) X(cupsPrintFile2) X(cupsLastErrorString)
//   struct Cups { CUPS_FUNKTIONEN(VELMOR_SPAET_ZEIGER) };
//   const Cups* c = spaet::laden<Cups>(VELMOR_SO_CUPS, [](spaet::Binder& b, Cups& t) {
//       CUPS_FUNKTIONEN(VELMOR_SPAET_BINDEN)
//   });
//
// The library's name (its SONAME) comes from the build, so the version the
// program was built against is the one it opens.

#include <QString>

#include <mutex>

#define VELMOR_SPAET_ZEIGER(name) decltype(&::name) name = nullptr;
#define VELMOR_SPAET_BINDEN(name) b.binden(t.name, #name);

namespace velmor::spaet {

// Resolves the functions of one opened library; remembers the first one
// missing.
class Binder {
public:
    explicit Binder(void* bibliothek) : _bibliothek(bibliothek) {}

    template <class F>
    void binden(F*& ziel, const char* name) {
        ziel = reinterpret_cast<F*>(symbol(name));
    }

    const QString& fehlt() const { return _fehlt; }

private:
    void* symbol(const char* name);

    void* _bibliothek;
    QString _fehlt;
};

// Opens the library by its SONAME (RTLD_LOCAL: its names stay out of the
// program's); nullptr, with the loader's reason in *fehler, when it cannot.
void* oeffnen(const char* soname, QString* fehler);

// The loaded table, filled once per process and kept for its life; nullptr
// when the library or one of the functions is missing, the reason then in
// *fehler ("libcups.so.2: cannot open shared object file …"). Safe from any
// thread.
template <class Tabelle, class Fuellen>
const Tabelle* laden(const char* soname, Fuellen fuellen, QString* fehler = nullptr) {
    struct Ergebnis {
        Tabelle tabelle{};
        bool ok = false;
        QString grund;
    };
    static Ergebnis e;
    static std::once_flag einmal;
    std::call_once(einmal, [&] {
        void* h = oeffnen(soname, &e.grund);
        if (!h)
            return;
        Binder b(h);
        fuellen(b, e.tabelle);
        if (!b.fehlt().isEmpty()) {
            e.grund = QStringLiteral("%1: %2").arg(QLatin1String(soname), b.fehlt());
            return;
        }
        e.ok = true;
    });
    if (!e.ok && fehler)
        *fehler = e.grund;
    return e.ok ? &e.tabelle : nullptr;
}

}  // namespace velmor::spaet
