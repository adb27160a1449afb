// A content stream of any bytes on a page with a standard font, a Type 0
// font, a Type 3 font (a picture glyph and a drawn one), an image and a
// form, redacted under one area: the content reader
// either fails with one of the system's errors or hands back pieces that
// give the stream again byte for byte; the filter either gives up on the
// page or gives a file whose one page the system's reader finds.
#include "data/pdf/inhalt_strom.h"
#include "data/pdf/pdf_objekte.h"
#include "data/schwaerzen/inhalt_schwaerzen.h"
#include "fuzz_pruefen.h"
#include "kern/fehler.h"

#include <cstdint>

using namespace velmor;

namespace {

QByteArray strom(const QByteArray& dict, const QByteArray& daten) {
    return "<< " + dict + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
}

QByteArray seite(const QByteArray& inhalt) {
    const QList<QByteArray> objekte{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 10 0 R >> "
        "/XObject << /Im1 8 0 R /Fm1 9 0 R >> >> /Contents 4 0 R >>",
        strom("", inhalt),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 500 /W [1 [600 700] 10 20 300] >>",
        strom("/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
              "ABCDEFGH"),
        strom("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 5 0 R >> >>",
              "BT /F1 12 Tf 0 10 Td (GEHEIM) Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 11 "
        "0 R /b 12 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 /Widths [527.59 611.37] >>",
        strom("", "527.59 0 0 0 500 600 d1 q 400 0 0 500 50 0 cm BI /W 1 /H 1 /IM true /BPC 1 /D [1 0] ID \x80 EI Q"),
        strom("", "611.37 0 d0 80 0 400 600 re f"),
    };
    QByteArray aus = "%PDF-1.7\n";
    QList<qsizetype> versatz;
    for (qsizetype i = 0; i < objekte.size(); ++i) {
        versatz.append(aus.size());
        aus += QByteArray::number(i + 1) + " 0 obj\n" + objekte[i] + "\nendobj\n";
    }
    const qsizetype xref = aus.size();
    aus += "xref\n0 " + QByteArray::number(objekte.size() + 1) + "\n0000000000 65535 f\r\n";
    for (qsizetype v : versatz)
        aus += QByteArray::number(v).rightJustified(10, '0') + " 00000 n\r\n";
    aus += "trailer\n<< /Size " + QByteArray::number(objekte.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return aus;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray inhalt(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    try {
        InhaltsLeser leser(inhalt);
        InhaltsAnweisung a;
        QByteArray zusammen;
        qsizetype bis = 0;
        while (leser.naechste(a)) {
            FUZZ_PRUEFEN(a.start >= bis && a.ende > a.start && a.ende <= inhalt.size());
            zusammen += inhalt.mid(bis, a.ende - bis);
            bis = a.ende;
        }
        zusammen += inhalt.mid(bis);
        FUZZ_PRUEFEN(zusammen == inhalt);
    } catch (const Fehler&) {
    }
    const std::optional<inhalt_schwaerzen::Ergebnis> e = inhalt_schwaerzen::seiteSchwaerzen(seite(inhalt), {{40, 80, 200, 130}});
    if (e)
        FUZZ_PRUEFEN(PdfObjekte::text(e->datei).seitenNummern().size() == 1);
    return 0;
}
