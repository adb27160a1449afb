// Flattening for print and naming the fonts that are not embedded.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/schreiben_testhilfe.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

using test::pdfStrom;

// Page 1: visible Helvetica, invisible Courier (a recognised-text layer),
// Times in a form nested in a form, a font without a base name, a link, a
// hidden square and a pop-up. Page 2: a printable square whose appearance
// sets text in Courier. Page 3: Helvetica again.
QByteArray pdf() {
    const QByteArray fonts =
        "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R >>";
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 12 0 R 15 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << " + fonts +
            " /XObject << /Fa 9 0 R >> >> /Contents 4 0 R /Annots [10 0 R 11 0 R 17 0 R] >>",
        pdfStrom("BT /F1 12 Tf 10 10 Td (Hallo) Tj ET q BT 3 Tr /F2 12 Tf 10 40 Td (unsichtbar) Tj ET Q "
              "q /Fa Do Q BT /F4 12 Tf 10 100 Td (namenlos) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        "<< /Type /Font /Subtype /Type1 >>",
        pdfStrom("q /Fb Do Q", "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /XObject << /Fb 16 0 R >> >>"),
        "<< /Type /Annot /Subtype /Link /Rect [10 200 60 220] /F 0 >>",
        "<< /Type /Annot /Subtype /Square /Rect [100 200 150 250] /F 2 /AP << /N 13 0 R >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 14 0 R "
        "/Annots [<< /Type /Annot /Subtype /Square /Rect [10 10 200 60] /F 4 /AP << /N 13 0 R >> >>] >>",
        pdfStrom("0 0 1 rg 0 0 50 50 re f BT /F2 10 Tf 2 2 Td (Kasten) Tj ET",
              "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Font << /F2 6 0 R >> >>"),
        pdfStrom(""),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 18 0 R >>",
        pdfStrom("BT /F3 12 Tf 10 70 Td (tief) Tj ET",
              "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F3 7 0 R >> >>"),
        "<< /Type /Annot /Subtype /Popup /Rect [200 200 280 280] /F 0 >>",
        pdfStrom("BT /F1 12 Tf 10 10 Td (wieder) Tj ET"),
    });
}

}  // namespace

TEST(Flach, AnmerkungenWerdenInhaltUndNichtEingebetteteSchriftenGenannt) {
    const FlachErgebnis flach = test::warte(as::flachUndPruefen(pdf()));
    // In the order met; Courier only from the flattened square, never from
    // the invisible text; Helvetica once for three pages.
    EXPECT_EQ(flach.nichtEingebettet, (QStringList{"Helvetica", "Times-Roman", "(ohne Namen)", "Courier"}));

    // Every page's annotations are gone: the square of page 2 is page
    // content now, and the engine drops what it cannot print (the link, the
    // hidden square, the pop-up).
    for (int seite : {0, 1, 2})
        EXPECT_TRUE(test::annotationen(flach.daten, seite, {}).isEmpty()) << seite;
    const QImage zwei = test::imEngine([daten = flach.daten] {
        EngineDokument d = as::_dokumentLaden(daten);
        EngineSeite s(d.get(), 1);
        return engine_objekte::seiteRendern(s.get(), 300, 300, 0xFFFFFFFF, 0);  // without annotations
    });
    EXPECT_GT(test::farbigeIn(zwei, {10, 10, 200, 60}), 1000);
    EXPECT_EQ(test::qpdfPruefen(flach.daten).first, 0);
}

TEST(Flach, OhneAnmerkungenNeuGeschriebenUndFehler) {
    const QByteArray einfach = test::pdfMitSeiten({"A"});
    const FlachErgebnis flach = test::warte(as::flachUndPruefen(einfach));
    EXPECT_NE(flach.daten, einfach);
    EXPECT_EQ(flach.nichtEingebettet, QStringList{"Helvetica"});
    EXPECT_EQ(test::engineFehlerText([] { test::warte(as::flachUndPruefen("kein PDF")); }),
              "PDF ließ sich nicht laden");
}
