// Sheets holding several pages each, and pages replaced by one picture of
// themselves: on the installed TeX manuals where the fault shows on real
// pages, and on small pages for the geometry.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/schreiben_testhilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// Bytes of an installed TeX manual. An empty optional tells the calling test to skip, so a machine
// without the TeX documentation reports no failure.
std::optional<QByteArray> handbuch(const QString& name) {
    // Two install layouts for each of the two manuals. Every name is tried in all four places, so
    // callers need not say which manual lives where.
    const QStringList orte{"/usr/share/doc/texlive-doc/luatex/base/" + name,
                           "/usr/share/doc/texlive-doc/texlive/texlive-en/" + name,
                           "/usr/share/texlive/texmf-dist/doc/luatex/base/" + name,
                           "/usr/share/texlive/texmf-dist/doc/texlive/texlive-en/" + name};
    if (auto datei = test::ersteLesbareDatei(orte))
        return datei->first;
    return std::nullopt;
}

// The dictionary of page `seite` (0-based) in qpdf's JSON form, with its
// /Annots array in place of a reference to it.
QJsonObject seitenDict(const QByteArray& pdf, int seite) {
    // In qpdf's JSON the "qpdf" entry is an array whose second element maps keys such as "obj:12 0
    // R" to objects, while "pages" gives each page's reference without the "obj:" prefix. The page
    // is therefore found by its place in "pages" and then looked up by that reference.
    const QJsonObject json = test::qpdfJson(pdf, {"pages", "qpdf"});
    const QJsonObject objekte = json["qpdf"].toArray()[1].toObject();
    const QString objekt = json["pages"].toArray()[seite].toObject()["object"].toString();
    QJsonObject dict = objekte["obj:" + objekt].toObject()["value"].toObject();
    // A reference appears as a JSON string and a direct array as an array, so only a string needs
    // the second lookup. Entries inside the array stay as they are; references among them compare
    // by object number.
    if (dict["/Annots"].isString())
        dict["/Annots"] = objekte["obj:" + dict["/Annots"].toString()].toObject()["value"];
    return dict;
}

// Lines of `pdfimages -list` for one page, without the two header lines.
QStringList bilderDerSeite(const QByteArray& pdf, int nummer) {
    // The poppler tools count pages from 1, unlike seitenDict: index 5 there is page 6 here.
    const QString n = QString::number(nummer);
    return QString::fromUtf8(test::programmAusgabe("pdfimages", {"-f", n, "-l", n, "-list"}, pdf))
        .split('\n', Qt::SkipEmptyParts)
        .mid(2);
}

TEST(SeitenAlsBild, HandbuchseiteWirdEinJpegUndBehaeltLinksUndDrehung) {
    const auto pdf = handbuch("luatex.pdf");
    if (!pdf)
        GTEST_SKIP() << "luatex.pdf is not installed";
    // Starts at -1 so that a pass that never ran differs from one that converted no page.
    int gezaehlt = -1;
    const QByteArray aus = test::nachDurchgang(*pdf, [&](FPDF_DOCUMENT d) { gezaehlt = as::_alsBildImHintergrund(d, {5}, 150); });
    EXPECT_EQ(gezaehlt, 1);
    EXPECT_EQ(test::qpdfPruefen(aus).first, 0);

    const QStringList bilder = bilderDerSeite(aus, 6);
    ASSERT_EQ(bilder.size(), 1) << bilder.join('\n').toStdString();
    // An A4 page at 150 dpi: 595 / 72 * 150 = 1239.6 and 842 / 72 * 150 = 1754.2, rounded to 1240
    // by 1754.
    EXPECT_TRUE(bilder[0].contains(QRegularExpression("\\b1240 +1754 +rgb +3 +8 +jpeg\\b"))) << bilder[0].toStdString();
    const QString schriften = QString::fromUtf8(test::programmAusgabe("pdffonts", {"-f", "6", "-l", "6"}, aus));
    // pdffonts prints two header lines even when it finds nothing, so two lines mean that the page
    // uses no font any more.
    EXPECT_EQ(schriften.split('\n', Qt::SkipEmptyParts).size(), 2) << schriften.toStdString();

    const QJsonObject vorher = seitenDict(*pdf, 5), nachher = seitenDict(aus, 5);
    // The fixed count keeps the comparison below from passing on two missing arrays.
    EXPECT_EQ(nachher["/Annots"].toArray().size(), 45);
    EXPECT_EQ(nachher["/Annots"], vorher["/Annots"]);
    EXPECT_EQ(nachher["/Rotate"], vorher["/Rotate"]);
    // The pages around it keep their text.
    EXPECT_EQ(test::seitenTexte(aus)[6], test::seitenTexte(*pdf)[6]);
    EXPECT_TRUE(test::seitenTexte(aus)[5].isEmpty());
}

TEST(SeitenAlsBild, EinBildDasDieEngineNichtNimmtLaesstDieSeiteWieSieWar) {
    const auto pdf = handbuch("luatex.pdf");
    if (!pdf)
        GTEST_SKIP() << "luatex.pdf is not installed";
    int gezaehlt = -1;
    const QByteArray aus = test::nachDurchgang(*pdf, [&](FPDF_DOCUMENT d) {
        // The last argument stands in for the encoder and returns bytes that are no JPEG. The page
        // must then not be counted and must keep its content.
        gezaehlt = as::_alsBildImHintergrund(d, {5}, 150, [](const QImage&) { return QByteArray("kein JPEG"); });
    });
    EXPECT_EQ(gezaehlt, 0);
    EXPECT_EQ(test::seitenTexte(aus)[5], test::seitenTexte(*pdf)[5]);
    // Without this, the equality above would also hold for two empty texts.
    EXPECT_FALSE(test::seitenTexte(aus)[5].isEmpty());
    EXPECT_TRUE(bilderDerSeite(aus, 6).isEmpty());
}

TEST(SeitenAlsBild, BildgroesseUndPixelgrenze) {
    struct Fall {
        double breite, hoehe;
        int dpi;
        QSize erwartet;
    };
    // The second case would be about 9933 by 14042 pixels, some 139 million. Both sides shrink by
    // the same factor to 5319 by 7520, just under 40 million, which keeps the proportions. The
    // last case comes to a tenth of a pixel and is raised to 1 by 1, so that an image can exist at
    // all.
    for (const Fall& f : {Fall{595, 842, 150, {1240, 1754}}, Fall{2384, 3370, 300, {5319, 7520}},
                          Fall{595, 842, 72, {595, 842}}, Fall{0.1, 0.1, 72, {1, 1}}})
        EXPECT_EQ(as::_bildGroesse(f.breite, f.hoehe, f.dpi), f.erwartet) << f.breite << " " << f.dpi;
}

// Four small pages: text in a crop box from (20, 30); the same turned by
// 90°; one with a square annotation; one without any object.
TEST(SeitenAlsBild, BoxDrehungAnmerkungenUndLeereSeiten) {
    const QByteArray text = test::textInhalt("KASTEN", 60, 100, 20);
    const QByteArray box = "/CropBox [20 30 220 330]";
    const QByteArray quadrat = "/Annots [<< /Type /Annot /Subtype /Square /Rect [100 600 200 700] /C [1 0 0] "
                               "/Border [0 0 8] /F 4 >>]";
    const QByteArray pdf = test::pdfAusSeiten({{.breite = 300, .hoehe = 400, .inhalt = text, .zusatz = box},
                                               {.breite = 300, .hoehe = 400, .drehung = 90, .inhalt = text},
                                               {.inhalt = "0 0 1 rg 50 50 100 100 re f", .zusatz = quadrat},
                                               {}});
    // An empty list of pages means no page, not all of them.
    EXPECT_EQ(test::imEngine([pdf] {
                  EngineDokument d = as::_dokumentLaden(pdf);
                  return as::_alsBildImHintergrund(d.get(), {}, 150);
              }),
              0);
    int gezaehlt = -1;
    // Indexes 9 and -1 lie outside the four pages and are passed over without an error. The page
    // without objects counts like the others.
    const QByteArray aus =
        test::nachDurchgang(pdf, [&](FPDF_DOCUMENT d) { gezaehlt = as::_alsBildImHintergrund(d, {0, 1, 2, 3, 9, -1}, 72); });
    EXPECT_EQ(gezaehlt, 4);
    EXPECT_EQ(test::qpdfPruefen(aus).first, 0);
    for (const QString& t : test::seitenTexte(aus))
        EXPECT_TRUE(t.isEmpty()) << t.toStdString();

    // Each page holds one image object, placed on its box; the turned page
    // keeps its turn and its picture shows the content unturned.
    const auto bild = [](const QByteArray& daten, int seite) {
        return test::imEngine([daten, seite] {
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            EngineDokument d = as::_dokumentLaden(daten);
            EngineSeite s(d.get(), seite);
            FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(s.get(), 0);
            float l = 0, u = 0, r = 0, ob = 0;
            // The bounds come as left, bottom, right, top, the order PdfRechteck is filled in
            // below.
            pd.FPDFPageObj_GetBounds(o, &l, &u, &r, &ob);
            return std::tuple{pd.FPDFPage_CountObjects(s.get()), pd.FPDFPageObj_GetType(o),
                              PdfRechteck{l, u, r, ob}, pd.FPDFPage_GetRotation(s.get())};
        });
    };
    // The picture covers the crop box, not the whole 300 by 400 page; drawn over the full page it
    // would be shifted and scaled.
    EXPECT_EQ(bild(aus, 0), std::tuple(1, FPDF_PAGEOBJ_IMAGE, PdfRechteck{20, 30, 220, 330}, 0));
    // Rotation is counted in quarter turns, so 1 is the 90° of the input. The bounds stay 300 by
    // 400 because the turn is applied only on display.
    EXPECT_EQ(bild(aus, 1), std::tuple(1, FPDF_PAGEOBJ_IMAGE, PdfRechteck{0, 0, 300, 400}, 1));
    EXPECT_EQ(bild(aus, 3), std::tuple(1, FPDF_PAGEOBJ_IMAGE, PdfRechteck{0, 0, 595, 842}, 0));
    const QStringList bilder = bilderDerSeite(aus, 2);
    ASSERT_EQ(bilder.size(), 1);
    // At 72 dpi a point is one pixel. A picture with the turn already drawn in would be 400 by
    // 300, and the page would then turn it a second time.
    EXPECT_TRUE(bilder[0].contains(QRegularExpression("\\b300 +400 +rgb\\b"))) << bilder[0].toStdString();

    // The square stays an annotation and is not drawn into the picture:
    // without annotations the page shows only the blue box.
    const auto annots = test::annotationen(aus, 2, {});
    ASSERT_EQ(annots.size(), 1);
    EXPECT_EQ(annots[0].typ, FPDF_ANNOT_SQUARE);
    const QImage ohne = test::imEngine([aus] {
        EngineDokument d = as::_dokumentLaden(aus);
        EngineSeite s(d.get(), 2);
        return engine_objekte::seiteRendern(s.get(), 595, 842, 0xFFFFFFFF, 0);
    });
    // One pixel per point: the inner 80 by 80 area of the blue box has 6400 pixels, and the bound
    // leaves room for losses from JPEG and scaling.
    EXPECT_GT(test::farbigeIn(ohne, {60, 60, 140, 140}), 5000);
    // The annotation's rectangle grown by 4 on each side, half its border width, so a stroke
    // centred on the edge would be noticed too.
    EXPECT_EQ(test::farbigeIn(ohne, {96, 596, 204, 704}), 0);
}

// Five pages of the TeX Live guide, four to an A4 sheet.
TEST(MehrereSeitenProBlatt, FuenfSeitenAufZweiBlaetter) {
    const auto handbuchPdf = handbuch("texlive-en.pdf");
    if (!handbuchPdf)
        GTEST_SKIP() << "texlive-en.pdf is not installed";
    const QByteArray fuenf = test::qpdfUmschreiben(*handbuchPdf, {"--pages", ".", "1-5", "--"});
    ASSERT_FALSE(fuenf.isEmpty());
    // Two by two places per sheet, so five pages need a second sheet with three places left empty.
    const QByteArray blaetter = test::warteAuf(as::mehrereSeitenProBlatt(fuenf, 2, 2, 595.28, 841.89));
    EXPECT_EQ(test::qpdfPruefen(blaetter).first, 0);
    const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {"-f", "1", "-l", "9"}, blaetter));
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +2\\n"))) << info.toStdString();
    EXPECT_EQ(info.count(QRegularExpression("Page +\\d size: +595.28 x 841.89 pts")), 2) << info.toStdString();

    // Sheet 2 holds page 5 alone, in the upper-left place.
    const QImage blatt2 = QImage::fromData(
        test::programmAusgabe("pdftoppm", {"-png", "-r", "24", "-f", "2", "-l", "2", "-singlefile"}, blaetter), "PNG");
    ASSERT_FALSE(blatt2.isNull());
    const int b = blatt2.width() / 2, h = blatt2.height() / 2;
    // Counts the dark pixels of one quarter, given its upper-left corner. Image rows run
    // downwards, so (0, 0) is the upper-left place.
    const auto tinte = [&](int x0, int y0) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + b; ++x)
                n += qGray(blatt2.pixel(x, y)) < 200;
        return n;
    };
    EXPECT_GT(tinte(0, 0), 50);
    EXPECT_EQ(tinte(b, 0), 0);
    EXPECT_EQ(tinte(0, h), 0);
    EXPECT_EQ(tinte(b, h), 0);
}

TEST(MehrereSeitenProBlatt, FehlerInDerSpracheDesNutzers) {
    // The chosen language is shared by the whole program. It is saved here and put back at the
    // end, since later tests may compare texts in another language.
    const std::optional<QString> vorher = Sprache::gewaehlt();
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    const QByteArray pdf = test::pdfMitSeiten({"a", "b"});
    // One input begins as a real PDF but is cut off, the other never was one; both must end in the
    // same error.
    for (const QByteArray& kaputt : {pdf.left(300), QByteArray("kein PDF")}) {
        try {
            test::warteAuf(as::mehrereSeitenProBlatt(kaputt, 2, 2, 595.28, 841.89));
            ADD_FAILURE() << "loaded";
        } catch (const Fehler& e) {
            // meldung() keeps the German wording whatever the language, while text() follows the
            // chosen one.
            EXPECT_EQ(e.meldung(), "PDF ließ sich nicht laden");
            EXPECT_EQ(e.text(), "The PDF could not be loaded");
        }
    }
    // The document is intact here; zero places in one direction is what fails, with a message of
    // its own.
    EXPECT_EQ(test::fehlerVon(as::mehrereSeitenProBlatt(pdf, 0, 2, 595.28, 841.89)), "Blätter ließen sich nicht anlegen");
    Sprache::setzeGewaehlt(vorher);
}

}  // namespace
