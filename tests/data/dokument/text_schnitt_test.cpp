// Text that clips (render modes 4 to 7) keeps clipping when a pass has the
// engine write the page anew: moving or deleting another object, greyscale
// and recolouring, in the saved file as poppler draws it.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/engine/text_schnitt_nachtrag.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// A 300 × 200 page: black drawn through the outline of "CLIP" (clip-only
// text, ending with its q … Q), then a black band after the clip ended, and
// last a small blue square in the lower right corner.
QByteArray schnittSeite(const QByteArray& vorher = {}) {
    const QByteArray inhalt = vorher +
                              "q BT /F1 60 Tf 7 Tr 20 120 Td (CLIP) Tj ET 0 g 0 100 300 100 re f Q\n"
                              "0 g 0 40 300 20 re f\n"
                              "0 0 1 rg 250 5 20 20 re f\n";
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>"},
        {4, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"},
    });
}

// Dark pixels above the square (the upper 165 of 200 points) at 72 dpi.
int dunkel(const QByteArray& pdf) {
    const QImage bild = QImage::fromData(test::seiteGerendert(pdf, 1, 72), "PGM");
    if (bild.isNull())
        return -1;
    int n = 0;
    for (int y = 0; y < 165; ++y)
        for (int x = 0; x < bild.width(); ++x)
            n += qGray(bild.pixel(x, y)) < 128;
    return n;
}

}  // namespace

TEST(TextSchnitt, BleibtWennDieEngineDieSeiteNeuSchreibt) {
    const QByteArray pdf = schnittSeite();
    const int vorher = dunkel(pdf);
    // The letters and the band, far from the whole upper half.
    ASSERT_GT(vorher, 300 * 20);
    ASSERT_LT(vorher, 300 * 20 + 300 * 100 / 2);
    struct Fall {
        const char* name;
        std::function<void(PdfBearbeitung&)> schritt;
        int dazu = 0;  // objects the step adds to the page
    };
    const QByteArray leer = test::pdfAusSeiten({{.inhalt = ""}});
    const QList<Fall> faelle{
        {"move the square", [](PdfBearbeitung& m) { test::warteAuf(umschreiben::objekteAendern(m, 0, {{.dx = -20, .index = 3}})); }},
        // The second edit reads the copy of the clip the first one wrote.
        {"move twice", [](PdfBearbeitung& m) {
             test::warteAuf(umschreiben::objekteAendern(m, 0, {{.dx = -20, .index = 3}}));
             const QList<SeitenObjekt> liste = test::warteAuf(umschreiben::objekteLesen(m, 0));
             test::warteAuf(umschreiben::objekteAendern(m, 0, {{.dx = -20, .index = int(liste.size()) - 1}}));
         }},
        {"delete the square", [](PdfBearbeitung& m) { test::warteAuf(umschreiben::objekteAendern(m, 0, {{.index = 3, .loeschen = true}})); }},
        {"greyscale", [](PdfBearbeitung& m) { test::warteAuf(umschreiben::inGraustufen(m)); }},
        {"recolour", [](PdfBearbeitung& m) {
             test::warteAuf(umschreiben::einfaerben(m, Einfaerbung{.textFarbe = 0x000040, .hintergrund = 0xFFFFFF}, std::nullopt, false));
         }},
        // Both put something under the page's content, which the engine
        // then writes again.
        {"underlay", [&](PdfBearbeitung& m) { test::warteAuf(umschreiben::ueberlagern(m, leer, false, QSet<int>{0}, false, "erste")); }, 1},
        {"background", [](PdfBearbeitung& m) { seiten_bearbeitung::hintergrundSetzen(m, 0xFFFFFFFF, QSet<int>{0}); }, 1},
    };
    for (const Fall& f : faelle) {
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("schnitt.pdf")));
        f.schritt(*m);
        const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
        EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0) << f.name;
        EXPECT_NEAR(dunkel(gespeichert.pdf), vorher, vorher / 50) << f.name;
        EXPECT_FALSE(test::seitenInhalt(gespeichert.pdf, 1).contains("Velmor")) << f.name << ": marks left";
        // The clip is copied once, in front of the path it clips.
        auto wieder = test::warteAuf(dokument_laden::oeffnen(gespeichert.pdf, QStringLiteral("wieder.pdf")));
        EXPECT_LE(test::warteAuf(umschreiben::objekteLesen(*wieder, 0)).size(), 5 + f.dazu) << f.name;
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}

TEST(TextSchnitt, EineAenderungOhneGueltigesObjektLaesstDenInhalt) {
    const QByteArray pdf = schnittSeite();
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("schnitt.pdf")));
    test::warteAuf(umschreiben::objekteAendern(*m, 0, {{.dx = 5, .index = 99}}));
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_EQ(test::seitenInhalt(gespeichert.pdf, 1), test::seitenInhalt(pdf, 1));
    test::warteAuf(m->dispose());
}

TEST(TextSchnitt, GruppenSchneidenNacheinanderUndFolgendeObjekteTeilenIhrenSchnitt) {
    // As the engine writes marked objects: group 1 (its text twice, as a
    // page saved before holds it) clips the text of group 2 (one without a
    // matrix), both clip the path after them, and two paths in a row share
    // the clip of group 1; a stream without marks stays as it is.
    const QByteArray text1 = "BT 1 0 0 1 20 120 Tm /F1 60 Tf 7 Tr <41> Tj ET";
    const QByteArray marken =
        "q\n/VelmorTextSchnitt <</G (1)>> BDC\nq 0 0 0 rg " + text1 + " Q\nEMC\n"
        "/VelmorTextSchnitt <</G (1)>> BDC\nq " + text1 + " Q\nEMC\n"
        "/VelmorImTextSchnitt <</G (1)>> BDC\n/VelmorTextSchnitt <</G (2)>> BDC\n"
        "q BT /F1 10 Tf 4 Tr <42> Tj ET Q\nEMC\nEMC\n"
        "/Span <</ActualText (x)>> BDC\n/VelmorImTextSchnitt <</G (1 2)>> BDC\nq 0 g 0 0 300 200 re f Q\nEMC\nEMC\n"
        "/VelmorImTextSchnitt <</G (1)>> BDC\nq 1 0 0 rg 0 0 9 9 re f Q\nEMC\n"
        "/VelmorImTextSchnitt <</G (1)>> BDC\nq 0 1 0 rg 5 5 9 9 re f Q\nEMC\nQ\n";
    const QList<QByteArray> neu = text_schnitt::schnitteSetzen({marken, "q 1 0 0 rg 0 0 5 5 re f Q"});
    ASSERT_EQ(neu.size(), 2);
    EXPECT_EQ(neu[1], "q 1 0 0 rg 0 0 5 5 re f Q");
    const QByteArray klip1 = "BT 7 Tr 1 0 0 1 20 120 Tm /F1 60 Tf 7 Tr <41> Tj ET";
    const QByteArray klip2 = "BT 7 Tr 1 0 0 1 0 0 Tm /F1 10 Tf 7 Tr <42> Tj ET";
    const QByteArray aus = neu[0].simplified();
    // The repeated invisible text goes: the clip copies stand for it.
    EXPECT_EQ(aus, "q q 0 0 0 rg " + text1 + " Q q " + klip1 +
                       " q BT /F1 10 Tf 4 Tr <42> Tj ET Q Q /Span <</ActualText (x)>> BDC q " + klip1 + " " + klip2 +
                       " q 0 g 0 0 300 200 re f Q Q EMC q " + klip1 +
                       " q 1 0 0 rg 0 0 9 9 re f Q q 0 1 0 rg 5 5 9 9 re f Q Q Q");
}
