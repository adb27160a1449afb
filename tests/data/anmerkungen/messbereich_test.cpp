// Measuring areas read from and written into the viewports (/VP) of real
// files: through the object reader, the incremental writer and back.
#include "kern/fehler.h"
#include "data/anmerkungen/messbereich.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/dokument/rohdaten_lesen.h"
#include "gemeinsam/pdf_bauen.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::messbereich;

namespace {

using Bereiche = QMap<int, QList<Messbereich>>;

Bereiche lesen(const QByteArray& pdf) { return messbereicheAus(PdfObjekte::text(pdf)); }

// The newest text of an object.
QByteArray objekt(const QByteArray& pdf, qint64 nummer) { return PdfRoh(pdf).objekt(nummer).value_or("<fehlt>"); }

std::string text(const Bereiche& bereiche) {
    std::string s;
    for (auto it = bereiche.cbegin(); it != bereiche.cend(); ++it)
        for (const Messbereich& m : it.value()) {
            s += "S" + std::to_string(it.key()) + " 1:" + std::to_string(m.massstab) + " \"" + m.name.toStdString() + "\"";
            if (m.box)
                s += " [" + std::to_string(m.box->links) + " " + std::to_string(m.box->unten) + " " +
                     std::to_string(m.box->rechts) + " " + std::to_string(m.box->oben) + "]";
            s += "; ";
        }
    return s;
}

// Equal pages, names and boxes; scales equal up to the ten decimals of /C.
void erwarteGleich(const Bereiche& ist, const Bereiche& soll) {
    ASSERT_EQ(ist.keys(), soll.keys()) << text(ist);
    for (auto it = soll.cbegin(); it != soll.cend(); ++it) {
        const QList<Messbereich>& a = ist.value(it.key());
        ASSERT_EQ(a.size(), it.value().size()) << text(ist);
        for (qsizetype i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].massstab, it.value()[i].massstab, it.value()[i].massstab * 1e-8) << text(ist);
            EXPECT_EQ(a[i].name, it.value()[i].name) << text(ist);
            EXPECT_EQ(a[i].box, it.value()[i].box) << text(ist);
        }
    }
}

constexpr double mmProPunkt = 0.35277777777777775;

// Three pages under one tree that hands down a media box of 700 × 900:
// page 0 with its own crop box away from (0, 0) and viewports in millimetres,
// in feet (through an indirect /Measure) and a geographic one; page 1 with
// the inherited box and its /VP as a reference; page 2 with a media box by
// reference and only unreadable viewports.
QByteArray plan() {
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 700 900] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /CropBox [20 30 520 780] /VP ["
            "<< /Type /Viewport /BBox [120 130 220 330] /Name (Grundriss EG) /Measure << /Type /Measure /Subtype /RL "
            "/R (1:50) /X [<< /Type /NumberFormat /U (mm) /C 17.638888888888888 /D 100 >>] >> >> "
            "<< /Type /Viewport /BBox [20 30 520 780] /Name <FEFF004D006100DF> /Measure 6 0 R >> "
            "<< /Type /Viewport /BBox [0 0 10 10] /Measure << /Subtype /GEO /X [<< /U (m) /C 1 >>] >> >>] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /VP 7 0 R >>"},
        {5, "<< /Type /Page /Parent 2 0 R /MediaBox 8 0 R /VP [42 << /Type /Viewport /Measure << /Subtype /RL "
            "/X [<< /U (sq m) /C 1 >>] >> >>] >>"},
        {6, "<< /Type /Measure /X [<< /Type /NumberFormat /U ( FT ) /C 0.1 >>] >>"},
        {7, "[<< /Type /Viewport /BBox [600 800 100 50] /Measure << /Subtype /RL /X [<< /U (m) /C 0.01 >>] >> >>]"},
        {8, "[10 10 400 400]"},
    });
}

}  // namespace

TEST(Messbereiche, LesenAusSeitenUndViewports) {
    const Bereiche gelesen = rohdaten_lesen::rohdatenLesen(plan()).massstaebe;
    // Boxes in page space: less the lower-left corner of the crop box, else
    // of the media box handed down; a box over the whole crop box is the page.
    erwarteGleich(gelesen, {
        {0, {{.massstab = 50, .box = PdfRechteck{100, 100, 200, 300}, .name = "Grundriss EG"},
             {.massstab = 0.1 * 0.3048 * 1000 / mmProPunkt, .name = "Maß"}}},
        {1, {{.massstab = 0.01 * 1000 / mmProPunkt, .box = PdfRechteck{100, 50, 600, 800}}}},
    });

    // No readable page tree: nothing; no /VP arrays: nothing.
    EXPECT_TRUE(lesen(test::pdfAusNummerierten({{1, "<< /Type /Catalog /Pages 9 0 R >>"}})).isEmpty());
    EXPECT_TRUE(lesen(test::pdfAusNummerierten({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
                                                {3, "<< /Type /Page /VP [] >>"},
                                                {4, "<< /Type /Page /VP << /Type /Viewport >> >>"}}))
                    .isEmpty());
    EXPECT_TRUE(lesen("kein PDF").isEmpty());
}

TEST(Messbereiche, UeberstehenLesenUndSchreiben) {
    const QByteArray pdf = plan();
    ASSERT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    const Bereiche gelesen = rohdaten_lesen::rohdatenLesen(pdf).massstaebe;
    ASSERT_EQ(gelesen.size(), 2);

    const QByteArray neu = messbereicheSchreiben(pdf, gelesen);
    EXPECT_TRUE(neu.startsWith(pdf));
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();
    erwarteGleich(rohdaten_lesen::rohdatenLesen(neu).massstaebe, gelesen);
    // The old viewports are replaced, not kept beside the new ones; the
    // reference of page 1 goes with its key.
    const QByteArray seite0 = objekt(neu, 3);
    EXPECT_EQ(seite0.count("/VP"), 1) << seite0.toStdString();
    EXPECT_EQ(seite0.count("/Type /Viewport"), 2) << seite0.toStdString();
    EXPECT_TRUE(seite0.contains("/BBox [120 130 220 330] /Name (Grundriss EG) /Measure << /Type /Measure /Subtype /RL "
                                "/R (1:50) /X [<< /Type /NumberFormat /U (m) /C 0.0176388889 /D 100 >>]"))
        << seite0.toStdString();
    EXPECT_TRUE(seite0.contains("/BBox [20 30 520 780] /Name <FEFF004D006100DF> /Measure"));
    const QByteArray seite1 = objekt(neu, 4);
    EXPECT_FALSE(seite1.contains("7 0 R"));
    EXPECT_TRUE(seite1.startsWith("<< /Type /Page /Parent 2 0 R /VP [<< /Type /Viewport /BBox [100 50 600 800]"))
        << seite1.toStdString();
    // Page 2 was not in the map.
    EXPECT_EQ(PdfRoh(neu).versaetze().value(5), PdfRoh(pdf).versaetze().value(5));

    // Written again from what it reads, the file has nothing to change.
    const QByteArray nochmal = messbereicheSchreiben(neu, lesen(neu));
    EXPECT_EQ(nochmal.constData(), neu.constData());
}

TEST(Messbereiche, SchreibenAufGeerbteUndVerwieseneSeitenboxen) {
    // Page 1 inherits its media box (0 0 700 900), page 2 has one by
    // reference (10 10 400 400): the viewports are placed on the boxes the
    // reader sees, so that a box does not move and a whole-page area stays
    // one.
    const QByteArray pdf = plan();
    const Bereiche bereiche{
        {1, {{.massstab = 100}, {.massstab = 20, .box = PdfRechteck{50, 50, 100, 100}, .name = "Detail"}}},
        {2, {{.massstab = 100}, {.massstab = 20, .box = PdfRechteck{50, 50, 100, 100}}}},
    };
    const QByteArray neu = messbereicheSchreiben(pdf, bereiche);
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();
    EXPECT_TRUE(objekt(neu, 4).contains("/BBox [0 0 700 900]"));
    EXPECT_TRUE(objekt(neu, 5).contains("/BBox [60 60 110 110]"));
    Bereiche erwartet = bereiche;
    erwartet.insert(0, lesen(pdf).value(0));
    erwarteGleich(lesen(neu), erwartet);

    // A page without any box the reader would see gets the default letter
    // size.
    const QByteArray ohneBox = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R >>"}});
    EXPECT_TRUE(objekt(messbereicheSchreiben(ohneBox, {{0, {{.massstab = 100}}}}), 3)
                    .contains("/BBox [0 0 612 792] /Measure << /Type /Measure /Subtype /RL /R (1:100) "
                              "/X [<< /Type /NumberFormat /U (m) /C 0.0352777778 /D 100 >>]"));
}

TEST(Messbereiche, SchreibenLaesstUnpassendeSeitenStehen) {
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /VP null >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /VP [<< /Name (a]) >> (x]) <5D>] /Rotate 0 >>"},
        {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"},
    });
    const QList<Messbereich> eins{{.massstab = 100}};
    // A /VP that is neither an array nor a reference cannot be cut: the page
    // keeps it rather than getting a second one. Pages beyond the tree are
    // left alone, and a page without /VP has nothing to lose.
    for (const Bereiche& bereiche : {Bereiche{{0, eins}}, Bereiche{{-1, eins}, {3, eins}}, Bereiche{{2, {}}}}) {
        const QByteArray neu = messbereicheSchreiben(pdf, bereiche);
        EXPECT_EQ(neu.constData(), pdf.constData()) << text(bereiche);
    }
    EXPECT_EQ(messbereicheSchreiben(pdf, {}).constData(), pdf.constData());

    // An empty list only takes the old viewports away, strings and all.
    QByteArray neu = messbereicheSchreiben(pdf, {{1, {}}});
    EXPECT_EQ(objekt(neu, 4), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]  /Rotate 0 >>");
    neu = messbereicheSchreiben(pdf, {{0, eins}, {1, eins}, {2, eins}});
    EXPECT_EQ(objekt(neu, 3), objekt(pdf, 3));
    EXPECT_TRUE(objekt(neu, 4).startsWith("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]  /Rotate 0 /VP [<<"));
    EXPECT_TRUE(objekt(neu, 5).startsWith("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /VP [<<"));
    EXPECT_EQ(lesen(neu).keys(), QList<int>({1, 2}));
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();
}

TEST(Messbereiche, OhneVp) {
    struct Fall {
        const char* vorher;
        std::optional<const char*> nachher;
    };
    // Key, white space and value go; the space before the key stays.
    const Fall faelle[] = {
        {"<< /Type /Page /VP [<< /Name (a]) /BBox [1 2 3 4] >> (x]) <5D>] /Rotate 0 >>", "<< /Type /Page  /Rotate 0 >>"},
        {"<< /VP 12 0 R /Rotate 0 >>", "<<  /Rotate 0 >>"},
        {"<< /VP\n[ ] >>", "<<  >>"},
        {"<< /VPX 1 /VP [] >>", "<< /VPX 1  >>"},
        {"<< /Type /Page >>", "<< /Type /Page >>"},
        {"<< /VP null >>", std::nullopt},
        {"<< /VP << /Type /Viewport >> >>", std::nullopt},
        {"<< /VP 12 R >>", std::nullopt},
    };
    for (const Fall& f : faelle) {
        const std::optional<QString> ohne = _ohneVp(f.vorher);
        ASSERT_EQ(ohne.has_value(), f.nachher.has_value()) << f.vorher;
        if (ohne) {
            EXPECT_EQ(ohne->toStdString(), *f.nachher);
        }
    }
}

TEST(Messbereiche, SchreibenMeldetFormatfehler) {
    const QList<Messbereich> eins{{.massstab = 100}};
    struct Fall {
        QByteArray pdf;
        const char* meldung;
    };
    const auto seite = [](const QByteArray& dict) {
        return test::pdfAusNummerierten({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                         {3, dict}});
    };
    const Fall faelle[] = {
        {"kein PDF", "Kein startxref"},
        {seite("<< /Type /Page /Parent 2 0 R /VP [<< /Type /Viewport >> >>"), "Array nicht geschlossen"},
        {seite("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1]"), "Dictionary nicht geschlossen"},
    };
    for (const Fall& f : faelle) {
        try {
            messbereicheSchreiben(f.pdf, {{0, eins}});
            ADD_FAILURE() << f.meldung;
        } catch (const FormatFehler& e) {
            EXPECT_EQ(e.meldung(), f.meldung);
        }
    }
}
