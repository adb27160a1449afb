#include "gemeinsam/testhilfe.h"
#include "plattform/pdfium_bindungen.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QString seitenText(const PdfiumBindungen& pd, FPDF_DOCUMENT doc, int index) {
    FPDF_PAGE seite = pd.FPDF_LoadPage(doc, index);
    EXPECT_NE(seite, nullptr);
    FPDF_TEXTPAGE text = pd.FPDFText_LoadPage(seite);
    const int n = pd.FPDFText_CountChars(text);
    std::vector<unsigned short> puffer(static_cast<size_t>(n) + 1);
    const int geschrieben = pd.FPDFText_GetText(text, 0, n, puffer.data());
    pd.FPDFText_ClosePage(text);
    pd.FPDF_ClosePage(seite);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(puffer.data()), std::max(0, geschrieben - 1));
}

// Which shared object a symbol found in the global scope comes from.
QString herkunft(const char* symbol) {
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
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EXPECT_TRUE(pd.pfad.endsWith("/libpdfium.so"));
    const QByteArray pdf = test::pdfMitSeiten({"Erste Seite", "Zweite Seite", "Dritte"});
    FPDF_DOCUMENT doc = pd.FPDF_LoadMemDocument64(pdf.constData(), static_cast<size_t>(pdf.size()), nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pd.FPDF_GetPageCount(doc), 3);
    EXPECT_EQ(seitenText(pd, doc, 0), "Erste Seite");
    EXPECT_EQ(seitenText(pd, doc, 2), "Dritte");
    pd.FPDF_CloseDocument(doc);
}

TEST(PdfiumBindungen, KaputteBytesGebenFehlerStattAbsturz) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    const QByteArray kaputt = "%PDF-1.7\nkein pdf";
    EXPECT_EQ(pd.FPDF_LoadMemDocument64(kaputt.constData(), static_cast<size_t>(kaputt.size()), nullptr), nullptr);
    EXPECT_EQ(pd.FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_FORMAT));
}

TEST(PdfiumBindungen, EngineUeberlagertWederFreeTypeNochAllokatorDesProzesses) {
    pdfium::_pdfiumLaden();
    // Qt links the system FreeType; the engine's bundled copy must stay
    // private to the engine.
    for (const char* symbol : {"FT_Init_FreeType", "FT_New_Memory_Face", "_Znwm", "_ZdlPv"}) {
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
    EXPECT_GT(dunkel, 50);
}
