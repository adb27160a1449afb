// A library opened on first use: its functions through the table, and a
// clear reason instead of a table when the library or a function is absent.
#include "plattform/spaete_bibliothek.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace velmor {
namespace {

#define ZLIB_FUNKTIONEN(X) X(zlibVersion) X(crc32)
struct Zlib {
    ZLIB_FUNKTIONEN(VELMOR_SPAET_ZEIGER)
};

// A table naming a function the library does not have.
struct ZlibMitFehlendem {
    decltype(&::zlibVersion) zlibVersion = nullptr;
    void (*velmor_gibt_es_nicht)() = nullptr;
};

struct Leer {};

TEST(SpaeteBibliothek, TabelleRuftDieFunktionenDerBibliothek) {
    QString grund;
    const Zlib* z = spaet::laden<Zlib>("libz.so.1", [](spaet::Binder& b, Zlib& t) { ZLIB_FUNKTIONEN(VELMOR_SPAET_BINDEN) },
                                        &grund);
    ASSERT_NE(z, nullptr) << grund.toStdString();
    EXPECT_STREQ(z->zlibVersion(), ZLIB_VERSION);
    const char text[] = "Velmor";
    EXPECT_EQ(z->crc32(0, reinterpret_cast<const Bytef*>(text), 6),
              crc32(0, reinterpret_cast<const Bytef*>(text), 6));
    EXPECT_TRUE(grund.isEmpty());
}

TEST(SpaeteBibliothek, FehlendeBibliothekOderFunktionNenntDenGrund) {
    QString grund;
    const Leer* keine = spaet::laden<Leer>("libvelmor-gibt-es-nicht.so.7", [](spaet::Binder&, Leer&) {}, &grund);
    EXPECT_EQ(keine, nullptr);
    EXPECT_TRUE(grund.contains(u"libvelmor-gibt-es-nicht.so.7")) << grund.toStdString();

    // Asked again, the same answer with the same reason.
    QString nochmal;
    const auto fuellen = [](spaet::Binder&, Leer&) {};
    EXPECT_EQ(spaet::laden<Leer>("libvelmor-gibt-es-nicht.so.7", fuellen, &nochmal), nullptr);
    EXPECT_EQ(spaet::laden<Leer>("libvelmor-gibt-es-nicht.so.7", fuellen, &nochmal), nullptr);
    EXPECT_EQ(nochmal, grund);

    grund.clear();
    const ZlibMitFehlendem* teil = spaet::laden<ZlibMitFehlendem>(
        "libz.so.1",
        [](spaet::Binder& b, ZlibMitFehlendem& t) {
            b.binden(t.zlibVersion, "zlibVersion");
            b.binden(t.velmor_gibt_es_nicht, "velmor_gibt_es_nicht");
        },
        &grund);
    EXPECT_EQ(teil, nullptr);
    EXPECT_EQ(grund, QStringLiteral("libz.so.1: velmor_gibt_es_nicht"));
}

}  // namespace
}  // namespace velmor
