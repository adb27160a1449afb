/*
 * Tests writing and reading page transitions and laying a paper colour under page content, on
 * small PDFs built in memory. Each test passes PDF bytes to a tool in dokument_werkzeuge and looks
 * up the resulting page objects through PdfRoh, comparing their dictionary text, often down to the
 * exact ending. Most results also go through qpdf, so that a well-placed entry in a broken file
 * still fails. The paper test additionally renders a page, and the reading test feeds written
 * output back into the reader. The tests share no state; only the transition tests share the
 * helpers below.
 */
#include "data/dokument/uebergang_lesen.h"
#include "data/pdf/pdf_nachtrag.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Catalog, page tree, and two pages: the second already with an inline
// transition.
QByteArray zweiSeiten() {
    // Objects are numbered from 1 in list order, so the pages are 3 and 4. The string (a>>b) holds
    // a dictionary end that is only text: code that merely counts brackets would close /PieceInfo
    // too early and misplace the new entry.
    return test::pdfAusObjekten({"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Trans << /S /Wipe /D 2 >> "
                                 "/PieceInfo << /V (a>>b) >> >>"});
}

// Returns the page dictionaries as text in page order. An object that cannot be read gives an
// empty text, which fails the endsWith checks but would pass a check that something is absent.
QList<QByteArray> seitenTexte(const QByteArray& pdf) {
    const PdfRoh roh(pdf);
    QList<QByteArray> texte;
    for (const qint64 n : pdf_nachtrag::seitenObjekte(roh))
        texte << roh.objekt(n).value_or("");
    return texte;
}

}  // namespace

TEST(Seitenuebergang, JedeSeiteBekommtGenauEinenUebergang) {
    const QByteArray neu = dokument_werkzeuge::seitenuebergangSchreiben(zweiSeiten(), {"Fade", 1});
    EXPECT_TRUE(neu.startsWith(zweiSeiten())) << "one incremental update";
    for (const QByteArray& seite : seitenTexte(neu)) {
        EXPECT_TRUE(seite.endsWith("/Trans << /Type /Trans /S /Fade /D 1.0 >> >>")) << seite.toStdString();
        // The new entry itself holds the name twice, as key and as the value of /Type, so 2 means
        // one transition. A leftover /Wipe entry would make it 3.
        EXPECT_EQ(seite.count("/Trans"), 2) << "key and /Type: " << seite.toStdString();
        EXPECT_FALSE(seite.contains("Wipe"));
    }
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();

    // Written again, the old entries go: still one per page.
    const QByteArray nochmal = dokument_werkzeuge::seitenuebergangSchreiben(neu, {"Push", 0.25});
    for (const QByteArray& seite : seitenTexte(nochmal)) {
        EXPECT_EQ(seite.count("/Trans <<"), 1);
        // 0.25 lies exactly between two values with one decimal, so either rounding is accepted.
        EXPECT_TRUE(seite.endsWith("/S /Push /D 0.2 >> >>") || seite.endsWith("/S /Push /D 0.3 >> >>"));
    }
}

TEST(Seitenuebergang, OhneUebergangEntferntNurUndFremdeSeitenBleiben) {
    const QByteArray ohne = dokument_werkzeuge::seitenuebergangSchreiben(zweiSeiten(), {"R", 1});
    for (const QByteArray& seite : seitenTexte(ohne))
        EXPECT_FALSE(seite.contains("/Trans")) << seite.toStdString();

    // A style name cannot break out of the page dictionary.
    const QByteArray boese = dokument_werkzeuge::seitenuebergangSchreiben(zweiSeiten(), {"Fade >> /X (", 1});
    // Copied unescaped, this name would close the dictionary early and open a string that never
    // ends.
    EXPECT_EQ(test::qpdfPruefen(boese).first, 0) << test::qpdfPruefen(boese).second.toStdString();

    // Page objects that are missing or no dictionaries: the very input.
    const QByteArray leer = test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>", "[1 2 3]"});
    const QByteArray ergebnis = dokument_werkzeuge::seitenuebergangSchreiben(leer, {"Fade", 1});
    // Both sides are const char pointers, so this compares addresses, not text: the result must
    // share the input's buffer, not merely equal it.
    EXPECT_EQ(ergebnis.constData(), leer.constData());
}

TEST(Seitenuebergang, JedeFormDesAltenEintragsWirdErsetzt) {
    // Indirect, with a nested dictionary, or with a comment after the key:
    // whatever its form, the old entry goes, and "R" leaves none.
    const QByteArray pdf = test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Trans 6 0 R >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Trans << /S /Split /X << /Y 1 >> >> >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Trans%alt\n6 0 R /TransX 1 >>",
         "<< /Type /Trans /S /Wipe /D 2 >>"});
    const QByteArray neu = dokument_werkzeuge::seitenuebergangSchreiben(pdf, {"Fade", 1});
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();
    for (const QByteArray& seite : seitenTexte(neu)) {
        // The trailing space keeps /TransX on the third page out of the count.
        EXPECT_EQ(seite.count("/Trans "), 2) << "key and /Type: " << seite.toStdString();
        EXPECT_FALSE(seite.contains("6 0 R")) << seite.toStdString();
        EXPECT_FALSE(seite.contains("Split")) << seite.toStdString();
    }
    // A key that only begins with /Trans is a different key and must survive the removal of its
    // neighbour.
    EXPECT_TRUE(seitenTexte(neu)[2].contains("/TransX 1"));

    const QByteArray ohne = dokument_werkzeuge::seitenuebergangSchreiben(pdf, {"R", 1});
    EXPECT_EQ(test::qpdfPruefen(ohne).first, 0) << test::qpdfPruefen(ohne).second.toStdString();
    for (const QByteArray& seite : seitenTexte(ohne))
        EXPECT_FALSE(seite.contains("/Trans ") || seite.contains("/Trans%") || seite.contains("/Trans<<"))
            << seite.toStdString();
}

TEST(Papier, UnterlageVorAllemInhaltGeteiltJeFarbe) {
    // Three pages share content stream 7, so the colour cannot go into that stream: the last page
    // would be coloured too.
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
        // Content as one reference (behind an inline annotation with its
        // own /Contents), as an array, none, and the last page stays white.
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [<< /Subtype /Text /Contents (x) >>] "
        "/Contents 7 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [7 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
    });
    // Keys are page indexes from 0; index 3 is left out on purpose. Each colour byte is divided by
    // 255: 0x33 is 51, giving 0.200, and 0x66 is 102, giving 0.400.
    const QMap<int, quint32> farben{{0, 0x336699}, {1, 0x336699}, {2, 0xFFFFFF}};
    const PdfNachtrag nachtrag = dokument_werkzeuge::papierUnterlegen(pdf, farben);
    const QByteArray neu = nachtrag.angehaengt(pdf);
    ASSERT_TRUE(neu.startsWith(pdf));
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();
    const PdfRoh roh(neu);
    const QByteArray blau = "q 0.200 0.400 0.600 rg -50000 -50000 100000 100000 re f Q\n";
    // The file ends at object 7, so new objects start at 8. The first two pages have the same
    // colour and share object 8; white becomes object 9.
    EXPECT_EQ(roh.objektRoh(8), "<< /Length " + QByteArray::number(blau.size()) + " >>\nstream\n" + blau + "endstream");
    EXPECT_EQ(roh.objektRoh(9), "<< /Length 58 >>\nstream\nq 1.000 1.000 1.000 rg -50000 -50000 100000 100000 re f "
                                "Q\nendstream");
    const QList<QByteArray> seiten{roh.objekt(3).value_or(""), roh.objekt(4).value_or(""),
                                   roh.objekt(5).value_or(""), roh.objekt(6).value_or("")};
    // Content streams are painted in array order, so the colour must come first or it would cover
    // the page.
    EXPECT_TRUE(seiten[0].endsWith("/Contents [8 0 R 7 0 R] >>")) << seiten[0].toStdString();
    EXPECT_TRUE(seiten[0].contains("/Contents (x)"));
    EXPECT_TRUE(seiten[1].endsWith("/Contents [ 8 0 R 7 0 R] >>")) << seiten[1].toStdString();
    EXPECT_TRUE(seiten[2].endsWith("/Contents 9 0 R >>")) << seiten[2].toStdString();
    // A page without a colour must not be rewritten at all.
    EXPECT_FALSE(nachtrag.bytes().contains("6 0 obj"));

    // Another renderer shows the paper colour where the page has no content.
    const QImage bild = QImage::fromData(test::programmAusgabe("pdftoppm", {"-r", "9", "-f", "2", "-l", "2"}, neu));
    ASSERT_FALSE(bild.isNull());
    // At 9 dpi the 200 pt page is about 25 pixels wide, and its middle is clear of the edges.
    EXPECT_EQ(bild.pixelColor(bild.width() / 2, bild.height() / 2), QColor(0x33, 0x66, 0x99));
    EXPECT_TRUE(dokument_werkzeuge::papierUnterlegen(pdf, {}).leer());
}

TEST(Seitenuebergang, LesenDerErstenSeite) {
    struct Fall {
        const char* trans;
        std::optional<Seitenuebergang> erwartet;
    };
    const QList<Fall> faelle = {
        {"/Trans << /S /Push /D 0.5 >>", Seitenuebergang{"Push", 0.5}},
        {"/Trans << /S /Dissolve >>", Seitenuebergang{"Dissolve", 1}},
        {"/Trans<</D 9/S/Wipe>>", Seitenuebergang{"Wipe", 9}},
        {"/Trans << /D 2 >>", std::nullopt},  // style R: none
        {"/Trans << /S /R /D 2 >>", std::nullopt},
        {"/Trans 5 0 R", std::nullopt},  // by reference: not read
        {"/Trans << /S /Split /X << /Y 1 >> >>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Fall& f : faelle) {
        // The second page always has a Fade, so a case expecting none also shows that the reader
        // does not move on to later pages. Object 5 is a valid transition, the target of the
        // by-reference case.
        const QByteArray pdf = test::pdfAusObjekten(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + QByteArray(f.trans) + " >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Trans << /S /Fade >> >>",
             "<< /Type /Trans /S /Push /D 3 >>"});
        EXPECT_EQ(dokument_werkzeuge::seitenuebergangLesen(pdf), f.erwartet) << f.trans;
    }
    // Written and read back, also from object streams; a file the raw
    // reader refuses has none.
    const QByteArray geschrieben = dokument_werkzeuge::seitenuebergangSchreiben(zweiSeiten(), {"Box", 0.3});
    // 0.3 fits the single decimal that is written, so it comes back unchanged; 0.25 would not.
    EXPECT_EQ(dokument_werkzeuge::seitenuebergangLesen(geschrieben), (Seitenuebergang{"Box", 0.3}));
    EXPECT_EQ(dokument_werkzeuge::seitenuebergangLesen("kein PDF"), std::nullopt);
    // Here qpdf packs the page dictionaries into compressed object streams, where a plain search
    // of the file's bytes would not find /Trans.
    const QByteArray strom = test::qpdfUmschreiben(geschrieben, {"--object-streams=generate"});
    EXPECT_EQ(dokument_werkzeuge::seitenuebergangLesen(strom), (Seitenuebergang{"Box", 0.3}));
}
