/*
 * Exercises the PDFium bindings against the real library. The engine tests do their PDFium calls
 * inside test::imEngine and hand back plain Qt or standard values, which the assertions then
 * examine outside it. Others look at the process after loading, to see where global symbols
 * resolve and whether Qt still draws text, or compare struct layouts without calling the engine.
 */
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/pdfium_bindungen.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QString seitenText(FPDF_DOCUMENT doc, int index) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EngineSeite seite(doc, index);
    EngineTextSeite text(seite.get());
    if (!text)
        return QStringLiteral("(keine Textseite)");
    // The count excludes the terminator that FPDFText_GetText appends, hence the extra buffer
    // element. For "Dritte", n is 6, the buffer holds 7 and 7 is returned, so 6 characters are
    // kept. The clamp matters when 0 is returned: fromUtf16 treats a negative length as a request
    // to search for a terminator.
    const int n = pd.FPDFText_CountChars(text.get());
    std::vector<unsigned short> puffer(static_cast<size_t>(n) + 1);
    const int geschrieben = pd.FPDFText_GetText(text.get(), 0, n, puffer.data());
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(puffer.data()), std::max(0, geschrieben - 1));
}

// Which shared object a symbol found in the global scope comes from.
QString herkunft(const char* symbol) {
    // RTLD_DEFAULT follows the global search order, so a library loaded with local visibility is
    // not found here.
    void* adresse = dlsym(RTLD_DEFAULT, symbol);
    if (!adresse)
        return {};
    Dl_info info{};
    if (!dladdr(adresse, &info) || !info.dli_fname)
        return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

}  // namespace

TEST(PdfiumBindungen, LaedtPdfAusBytesZaehltSeitenUndLiestText) {
    const QByteArray pdf = test::pdfMitSeiten({"Erste Seite", "Zweite Seite", "Dritte"});
    // The document lives and dies inside the lambda; only strings leave it. A failed load yields
    // one entry, so the size assertion stops the test before the indexing below.
    const auto ergebnis = test::imEngine([pdf] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument doc = EngineDokument::ausBytes(pdf);
        if (!doc)
            return QStringList{"(nicht geladen)"};
        return QStringList{pd.pfad, QString::number(pd.FPDF_GetPageCount(doc.get())), seitenText(doc.get(), 0),
                           seitenText(doc.get(), 2)};
    });
    ASSERT_EQ(ergebnis.size(), 4);
    EXPECT_TRUE(ergebnis[0].endsWith("/libpdfium.so"));
    EXPECT_EQ(ergebnis[1], "3");
    EXPECT_EQ(ergebnis[2], "Erste Seite");
    EXPECT_EQ(ergebnis[3], "Dritte");
}

TEST(PdfiumBindungen, KaputteBytesGebenFehlerStattAbsturz) {
    const auto fehler = test::imEngine([] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        const bool leer = !EngineDokument::ausBytes("%PDF-1.7\nkein pdf");
        // Read in the same lambda right after the failed load, because the engine keeps only the
        // latest error.
        return std::make_pair(leer, pd.FPDF_GetLastError());
    });
    EXPECT_TRUE(fehler.first);
    EXPECT_EQ(fehler.second, static_cast<unsigned long>(FPDF_ERR_FORMAT));
}

TEST(PdfiumBindungen, EngineUeberlagertWederFreeTypeNochAllokatorDesProzesses) {
    test::imEngine([] { pdfium::_pdfiumLaden(); });
    // Qt links the system FreeType; the engine's bundled copy must stay
    // private to the engine.
    for (const char* symbol : {"FT_Init_FreeType", "FT_New_Memory_Face", "_Znwm", "_ZdlPv"}) {
        // An unresolved symbol gives an empty path, which passes this check; the FreeType
        // expectation after the loop also demands a real origin.
        const QString quelle = herkunft(symbol);
        EXPECT_FALSE(quelle.contains("pdfium")) << symbol << " kommt aus " << quelle.toStdString();
    }
    EXPECT_TRUE(herkunft("FT_Init_FreeType").contains("freetype")) << herkunft("FT_Init_FreeType").toStdString();

    // Qt still renders text through its own FreeType after the engine loaded.
    QImage bild(200, 40, QImage::Format_ARGB32);
    bild.fill(Qt::white);
    QPainter maler(&bild);
    maler.setFont(QFont("DejaVu Sans", 14));
    maler.drawText(5, 30, "Übergröße");
    maler.end();
    int dunkel = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            dunkel += qGray(bild.pixel(x, y)) < 128;
    // An untouched white image would count 0.
    EXPECT_GT(dunkel, 50);
}

TEST(PdfiumBindungen, StrukturenHabenDieLayoutsDerEngine) {
    // LP64 sizes of the engine's public structs: a member missing or in the
    // wrong place shifts them.
    EXPECT_EQ(sizeof(FPDF_FILEWRITE), 16u);
    EXPECT_EQ(offsetof(FPDF_FILEWRITE, WriteBlock), 8u);
    EXPECT_EQ(sizeof(FPDF_FILEACCESS), 24u);
    EXPECT_EQ(offsetof(FPDF_FILEACCESS, m_Param), 16u);
    // Offsets are counted in 8-byte slots: the int version is padded to a full slot and 15
    // callback pointers follow, giving 128.
    EXPECT_EQ(offsetof(FPDF_FORMFILLINFO, m_pJsPlatform), 16u * 8u);
    EXPECT_EQ(offsetof(FPDF_FORMFILLINFO, xfa_disabled), 17u * 8u);
    EXPECT_EQ(sizeof(FPDF_FORMFILLINFO), 35u * 8u);
    EXPECT_EQ(sizeof(FS_RECTF), 16u);
    EXPECT_EQ(sizeof(FS_MATRIX), 24u);
    EXPECT_EQ(offsetof(FPDF_LIBRARY_CONFIG, m_v8EmbedderSlot), 24u);
}
