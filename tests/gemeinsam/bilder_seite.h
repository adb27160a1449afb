#pragma once
// A page of images, text and a shape for the tests of page-object editing.

#include "kern/pdf_geometrie.h"
#include "gemeinsam/testhilfe.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace velmor::test {

// One A4 page whose crop box starts at (ux, uy), in object order: a grey
// background image 500 × 700 pt at (40, 60), a red logo image 60 × 40 pt at
// (100, 600) drawn over it, the text run "Velmor" in Helvetica 12 at
// (300, 200) and a blue rectangle 20 × 10 pt at (400, 100). Coordinates are
// the page's user space.
inline QByteArray bilderSeite(double ux = 0, double uy = 0) {
    const QByteArray inhalt = "q 500 0 0 700 40 60 cm /Bg Do Q\nq 60 0 0 40 100 600 cm /Logo Do Q\n" +
                              textInhalt(QStringLiteral("Velmor"), 300, 200) + "0 0 1 rg 400 100 20 10 re f\n";
    const auto bild = [](int w, int h, const QByteArray& pixel) {
        return "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height " +
               QByteArray::number(h) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
               QByteArray::number(pixel.size()) + " >>\nstream\n" + pixel + "\nendstream";
    };
    return pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /CropBox [" + pdfZahl(ux) + " " + pdfZahl(uy) +
             " 595 842] /Resources << /Font << /F1 3 0 R >> /XObject << /Bg 6 0 R /Logo 7 0 R >> >> /Contents 5 0 R >>",
         "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
         bild(2, 2, QByteArray(12, char(0x80))), bild(1, 1, QByteArray("\xff\x00\x00", 3))});
}

// Every edge within 0.01 pt of the expected one.
inline void rahmenNahe(const PdfRechteck& ist, const PdfRechteck& soll, const char* was) {
    EXPECT_NEAR(ist.links, soll.links, 0.01) << was;
    EXPECT_NEAR(ist.unten, soll.unten, 0.01) << was;
    EXPECT_NEAR(ist.rechts, soll.rechts, 0.01) << was;
    EXPECT_NEAR(ist.oben, soll.oben, 0.01) << was;
}

}  // namespace velmor::test
