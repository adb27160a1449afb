// Pages taken out as files of their own, changed by the engine and put
// back: what stays shared, what is copied, and that the other pages keep
// what they draw.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/pdf/pdf_objekte.h"
#include "data/schwaerzen/einzelseiten.h"
#include "data/schwaerzen/schwaerzen_pdfium.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_engine.h"
#include "plattform/pdfium_bindungen.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray strom(const QByteArray& dict, const QByteArray& daten) {
    return "<< " + dict + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
}

// Two pages under one tree that share their font (5) and an image of four
// RGB pixels, 20 pt each (6); an outline entry leads to the second page.
QByteArray zweiSeiten() {
    const QByteArray eins = "BT /F1 12 Tf 50 300 Td (Erste Seite) Tj ET q 80 0 0 20 100 100 cm /Im1 Do Q";
    const QByteArray zwei = "BT /F1 12 Tf 50 300 Td (Zweite Seite) Tj ET q 80 0 0 20 100 100 cm /Im1 Do Q";
    return test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 400] "
         "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
         "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>", "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         strom("/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
               "GEHEIMABCDEF"),
         strom("", eins), strom("", zwei), "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
         "<< /Title (Zwei) /Parent 9 0 R /Dest [4 0 R /Fit] >>"});
}

// The bytes of the image's pixels on page `seite` (BGR order).
QByteArray bildPixel(FPDF_DOCUMENT d, int seite) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EngineSeite s(d, seite);
    for (int i = 0; i < pd.FPDFPage_CountObjects(s.get()); ++i) {
        FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(s.get(), i);
        if (pd.FPDFPageObj_GetType(o) != FPDF_PAGEOBJ_IMAGE)
            continue;
        EngineBitmap b(pd.FPDFImageObj_GetBitmap(o));
        if (!b)
            return {};
        const int bpp = pd.FPDFBitmap_GetFormat(b.get()) == FPDFBitmap_BGR ? 3 : 4;
        const auto* px = static_cast<const char*>(pd.FPDFBitmap_GetBuffer(b.get()));
        QByteArray aus;
        for (int j = 0; j < 4; ++j)
            aus.append(px + j * bpp, 3);
        return aus;
    }
    return {};
}

}  // namespace

TEST(EinzelSeiten, UnveraendertesBleibtGeteiltGeaendertesWirdKopiert) {
    const QByteArray pdf = zweiSeiten();
    const QByteArray ergebnis = test::imEngine([pdf] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EinzelSeiten einzeln(pdf);
        EXPECT_EQ(einzeln.seitenzahl(), 2);
        EXPECT_FALSE(einzeln.herausloesen(2));
        const std::optional<QByteArray> allein = einzeln.herausloesen(0);
        EXPECT_TRUE(allein);
        if (!allein)
            return QByteArray();
        EngineDokument d = EngineDokument::ausBytes(*allein);
        EXPECT_EQ(pd.FPDF_GetPageCount(d.get()), 1);
        {
            // The engine writes the page anew with a box of its own, and
            // blackens the shared image.
            EngineSeite s(d.get(), 0);
            for (int i = 0; i < pd.FPDFPage_CountObjects(s.get()); ++i) {
                FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(s.get(), i);
                pd.FPDFPageObj_Transform(o, 1, 0, 0, 1, 0, 0);
                if (pd.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_IMAGE) {
                    EngineBitmap b(pd.FPDFBitmap_Create(4, 1, 0));
                    pd.FPDFBitmap_FillRect(b.get(), 0, 0, 4, 1, 0xFF000000);
                    FPDF_PAGE seiten[] = {s.get()};
                    EXPECT_TRUE(pd.FPDFImageObj_SetBitmap(seiten, 1, o, b.get()));
                }
            }
            FPDF_PAGEOBJECT kasten = pd.FPDFPageObj_CreateNewRect(10, 10, 20, 20);
            pd.FPDFPath_SetDrawMode(kasten, FPDF_FILLMODE_WINDING, 0);
            pd.FPDFPage_InsertObject(s.get(), kasten);
            EXPECT_TRUE(pd.FPDFPage_GenerateContent(s.get()));
        }
        einzeln.einsetzen(0, anmerkungen_schreiben::_speichern(d.get()));
        return einzeln.zusammengesetzt();
    });
    ASSERT_FALSE(ergebnis.isEmpty());
    EXPECT_TRUE(ergebnis.startsWith(pdf)) << "one incremental update";

    const PdfObjekte o = PdfObjekte::text(ergebnis);
    // The pages keep their numbers, so the outline still leads to page 2.
    EXPECT_EQ(o.seitenNummern(), (QList<qint64>{3, 4}));
    // The font went back under its number, not as a copy.
    int helvetica = 0;
    for (qint64 n : o.objektNummern())
        if (const auto d = o.dict(PdfWert(PdfVerweis{n})); d && d->wert("/BaseFont"))
            helvetica += d->wert("/BaseFont")->istName("/Helvetica");
    EXPECT_EQ(helvetica, 1);
    const auto seite = o.dict(PdfWert(PdfVerweis{3}));
    ASSERT_TRUE(seite);
    const auto ressourcen = o.dict(*seite->wert("/Resources"));
    ASSERT_TRUE(ressourcen && ressourcen->wert("/Font"));
    const auto schriften = o.dict(*ressourcen->wert("/Font"));
    ASSERT_TRUE(schriften);
    for (const auto& [name, wert] : *schriften)
        EXPECT_EQ(wert.verweis(), PdfVerweis{5}) << name.toStdString();
    EXPECT_TRUE(seite->wert("/Parent")->verweis() == PdfVerweis{2});

    // The image the engine changed is a copy of the first page's own: the
    // second page still draws the old pixels, and both pages their text.
    const auto [erste, zweite] = test::imEngine([ergebnis] {
        EngineDokument d = EngineDokument::ausBytes(ergebnis);
        return std::pair{bildPixel(d.get(), 0), bildPixel(d.get(), 1)};
    });
    EXPECT_EQ(erste, QByteArray(12, '\0'));
    EXPECT_EQ(zweite, QByteArray("HEGMIECBAFED"));
    const QStringList texte = test::seitenTexte(ergebnis);
    ASSERT_EQ(texte.size(), 2);
    EXPECT_TRUE(texte[0].contains(QStringLiteral("Erste Seite")));
    EXPECT_TRUE(texte[1].contains(QStringLiteral("Zweite Seite")));
}

// The redaction of a page blackens the pixels of an image it shares with a
// page left as it was only on its own page.
TEST(EinzelSeiten, GeteiltesBildBleibtDerAnderenSeite) {
    const QByteArray pdf = zweiSeiten();
    const auto [erste, zweite] = test::imEngine([pdf] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        SchwaerzZaehlung z;
        EngineDokument neu = anmerkungen_schreiben::_schwaerzenImHintergrund(d.get(), {{0, {{95, 95, 140, 125}}}}, z);
        return std::pair{bildPixel(neu.get(), 0), bildPixel(neu.get(), 1)};
    });
    EXPECT_EQ(erste.left(6), QByteArray(6, '\0'));
    EXPECT_EQ(erste.mid(6), QByteArray("CBAFED"));
    EXPECT_EQ(zweite, QByteArray("HEGMIECBAFED"));
}

// A page the tree names whose object cannot be read as it stands (here the
// catalog itself, its "endobj" broken) is not handed out: there was a
// dereference of nothing before.
TEST(EinzelSeiten, UnlesbareSeiteWirdNichtHerausgeloest) {
    QFile datei(test::quellOrdner() + QStringLiteral("/tests/fuzz/korpus/einzelseiten/seite_ist_knoten"));
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    EinzelSeiten einzeln(datei.readAll());
    ASSERT_GE(einzeln.seitenzahl(), 1);
    EXPECT_FALSE(einzeln.herausloesen(0));
}

// Damaged files with a stray header before their trailer (a copy of the
// catalog's header in the cross-reference table; a second page-tree node
// without its "endobj"; a stream header inside a string): a page taken out
// and put back untouched leaves the pages found as they were.
TEST(EinzelSeiten, ZurueckgesetzteSeiteLaesstJedeSeiteAuffindbar) {
    for (const char* name :
         {"querverweis_mit_fremdem_kopf", "fremder_kopf_vor_dem_trailer", "fremder_stromkopf_im_text",
          "fremder_kopf_vor_startxref", "fremde_koepfe_vor_dem_trailer"}) {
        SCOPED_TRACE(name);
        QFile datei(test::quellOrdner() + QStringLiteral("/tests/fuzz/korpus/einzelseiten/") + QLatin1String(name));
        ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
        const QByteArray text = datei.readAll();
        EinzelSeiten einzeln(text);
        const int seiten = einzeln.seitenzahl();
        ASSERT_GE(seiten, 1);
        for (int i = 0; i < seiten; ++i)
            if (const std::optional<QByteArray> allein = einzeln.herausloesen(i))
                einzeln.einsetzen(i, *allein);
        const QByteArray neu = einzeln.zusammengesetzt();
        EXPECT_TRUE(neu.startsWith(text));
        EXPECT_EQ(PdfObjekte::text(neu).seitenNummern().size(), seiten);
    }
}
