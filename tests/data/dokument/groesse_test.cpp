// The size and crop passes on engine documents, markup of other programs
// that must follow the scaled content with all its points, and pages as
// pictures inside the save pipeline.

#include "data/anmerkungen/anmerkungen_nachtrag.h"
#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speicher_dienste.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// The bytes after `durchgang` ran on them as an engine document.
QByteArray nachDurchgang(const QByteArray& pdf, const std::function<void(qint64)>& durchgang) {
    // The engine document lives from open to close inside this call. The pass gets only the handle
    // and has to wait for its own work before it returns, as the callers do with warteAuf, because
    // the very next step saves the document as it then stands.
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const qint64 handle = engine.dokumentOeffnen(pdf).result().handle;
    durchgang(handle);
    const QByteArray aus = engine.mitDokument(handle, [](FPDF_DOCUMENT d) { return as::_speichern(d); }).result();
    engine.dokumentSchliessen(handle).waitForFinished();
    return aus;
}

// Flattens nested arrays in order, so an /InkList of two strokes with 6 and 4 numbers comes back
// as one list of 10. A value that is no array gives an empty list, and an element that is no
// number counts as 0.
QList<double> zahlen(const QJsonValue& wert) {
    QList<double> r;
    for (const QJsonValue& v : wert.toArray())
        r << (v.isArray() ? zahlen(v) : QList<double>{v.toDouble()});
    return r;
}

// The annotation dictionaries of page `seite` in qpdf's JSON form, by subtype.
QMap<QString, QJsonObject> annotationen(const QByteArray& pdf, int seite = 0) {
    const QJsonObject json = test::qpdfJson(pdf, {"pages", "qpdf"});
    // The "qpdf" entry is an array with a header first and the object table second. The table's
    // keys have the form "obj:4 0 R".
    const QJsonObject objekte = json["qpdf"].toArray()[1].toObject();
    // An indirect reference appears in this JSON as a string such as "4 0 R", so a string is
    // looked up in the object table and anything else is taken as the value itself. Both /Annots
    // and its entries may come in either form. Use it only where a string has to be a reference.
    const auto wert = [&](const QJsonValue& v) {
        return v.isString() ? objekte["obj:" + v.toString()].toObject()["value"] : v;
    };
    const QString seitenObjekt = json["pages"].toArray()[seite].toObject()["object"].toString();
    QMap<QString, QJsonObject> r;
    for (const QJsonValue& a : wert(objekte["obj:" + seitenObjekt].toObject()["value"].toObject()["/Annots"]).toArray()) {
        const QJsonObject dict = wert(a).toObject();
        // A second annotation of the same subtype would replace the first, so a page read this way
        // should hold each subtype once, as fremdeMarkup does.
        r.insert(dict["/Subtype"].toString(), dict);
    }
    return r;
}

// Annotations of another program with points of their own beside /Rect.
const QByteArray fremdeMarkup =
    "/Annots ["
    "<< /Type /Annot /Subtype /Highlight /Rect [100 700 200 720] /C [1 1 0] /F 4 /NM (h1) "
    "/QuadPoints [100 720 200 720 100 700 200 700] >> "
    "<< /Type /Annot /Subtype /Ink /Rect [50 50 150 150] /C [0 0 1] /F 4 /NM (i1) "
    "/InkList [[60 60 100 140 140 60] [70 70 80 80]] >> "
    "<< /Type /Annot /Subtype /Line /Rect [290 390 410 510] /C [1 0 0] /F 4 /NM (l1) /L [300 400 400 500] >> "
    "<< /Type /Annot /Subtype /Polygon /Rect [300 100 400 200] /C [1 0 0] /F 4 /NM (p1) "
    "/Vertices [300 100 400 100 350 200] >> "
    "<< /Type /Annot /Subtype /FreeText /Rect [400 600 500 650] /DA (/Helv 12 Tf 0 g) /F 4 /NM (f1) "
    "/Contents (Hinweis) /CL [350 550 380 600 400 620] >>]";

TEST(Groesse, MarkupAndererProgrammeFolgtDemSkaliertenInhalt) {
    const QByteArray pdf = test::pdfAusSeiten({{.inhalt = "0 g 100 700 100 20 re f", .zusatz = fremdeMarkup}});
    const auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "markup.pdf"));
    // A4 to A3 with the content scaled: everything doubles about (0, 0).
    test::warteAuf(geometrie_bearbeitung::groesseAendern(*m, {0}, 2 * 595, 2 * 842, true, 0, 0));
    // The resize goes through the editing layer and the result is read from the saved file, so
    // this covers the whole way through the save and not one pass alone, as nachDurchgang does.
    const QByteArray aus = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    EXPECT_EQ(test::qpdfPruefen(aus).first, 0) << test::qpdfPruefen(aus).second.toStdString();
    EXPECT_FALSE(aus.contains("/VelmorGroesse"));

    const QMap<QString, QJsonObject> a = annotationen(aus);
    ASSERT_EQ(a.size(), 5) << a.keys().join(' ').toStdString();
    // With factor 2 about the origin each coordinate simply doubles: the highlight's /Rect 100 700
    // 200 720 has to become 200 1400 400 1440.
    const auto doppelt = [](QList<double> l) {
        for (double& v : l)
            v *= 2;
        return l;
    };
    struct Fall {
        QString typ, schluessel;
        QList<double> vorher;
    };
    for (const Fall& f : {Fall{"/Highlight", "/Rect", {100, 700, 200, 720}},
                          Fall{"/Highlight", "/QuadPoints", {100, 720, 200, 720, 100, 700, 200, 700}},
                          Fall{"/Ink", "/Rect", {50, 50, 150, 150}},
                          Fall{"/Ink", "/InkList", {60, 60, 100, 140, 140, 60, 70, 70, 80, 80}},
                          Fall{"/Line", "/L", {300, 400, 400, 500}},
                          Fall{"/Polygon", "/Vertices", {300, 100, 400, 100, 350, 200}},
                          Fall{"/FreeText", "/CL", {350, 550, 380, 600, 400, 620}}}) {
        const QList<double> ist = zahlen(a[f.typ][f.schluessel]);
        const QList<double> soll = doppelt(f.vorher);
        // The lengths have to agree before the loop below indexes both lists; a missing key gives
        // an empty list and stops the test here.
        ASSERT_EQ(ist.size(), soll.size()) << f.typ.toStdString() << f.schluessel.toStdString();
        for (qsizetype k = 0; k < ist.size(); ++k)
            EXPECT_NEAR(ist[k], soll[k], 0.01) << f.typ.toStdString() << f.schluessel.toStdString() << k;
    }
    // The comparison above works on flattened numbers and could not tell two strokes from one
    // merged stroke. The second entry must still be an array of its own, with two points or 4
    // numbers.
    EXPECT_EQ(zahlen(a["/Ink"]["/InkList"].toArray()[1]).size(), 4) << "the strokes stay apart";
}

TEST(Groesse, MarkeMitKaputtenWertenBleibtStehen) {
    // Values that are no arrays of numbers are left; the mark goes.
    const QByteArray pdf = test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>",
         "<< /Type /Annot /Subtype /Line /Rect [0 0 1 1] /L [1 2 (x) 4] /Vertices 5 0 R /CL [] "
         "/VelmorGroesse (2 10 20) >>",
         "[1 2]"});
    const QByteArray aus = anmerkungen_nachtrag::markupGeometrie(pdf).angehaengt(pdf);
    const QMap<QString, QJsonObject> a = annotationen(aus);
    // /Rect is a sound array of four numbers and the mark is present, yet this step has to leave
    // it as it was.
    EXPECT_EQ(zahlen(a["/Line"]["/Rect"]), (QList<double>{0, 0, 1, 1}));
    EXPECT_FALSE(a["/Line"].contains("/VelmorGroesse"));
    // The JSON shows a reference as a string, so this checks that /Vertices still points to object
    // 5 and was not replaced by an array written in place.
    EXPECT_EQ(a["/Line"]["/Vertices"].toString(), "5 0 R");
    // Where no annotation carries the mark, there is nothing to append.
    EXPECT_TRUE(anmerkungen_nachtrag::markupGeometrie(test::pdfMitSeiten({"a"})).leer());
}

// The boxes of page 1 after the passes, as pdfinfo reports them.
QString boxen(const QByteArray& pdf) {
    return QString::fromUtf8(test::programmAusgabe("pdfinfo", {"-box"}, pdf));
}

TEST(Groesse, KastenAusserhalbDerAltenBoxBleibtVerborgen) {
    // A crop box from (100, 100); a red box inside it, a blue one outside.
    const QByteArray pdf = test::pdfAusSeiten(
        {{.inhalt = "1 0 0 rg 150 150 50 50 re f 0 0 1 rg 20 20 50 50 re f", .zusatz = "/CropBox [100 100 400 500]"}});
    struct Fall {
        GroessenAnpassung g;
        // Where the red box must land, in points from the lower left of the new page. Each edge is
        // (old − 100) · faktor + dx or dy: at factor 2 the left edge is (150 − 100) · 2 + 10 = 110
        // and the top is (200 − 100) · 2 + 20 = 220.
        PdfRechteck rot;
    };
    // Doubled with the old box's corner at (10, 20); at size 1 only moved
    // by (dx − 100, dy − 100).
    for (const Fall& f : {Fall{{.breite = 700, .hoehe = 900, .dx = 10, .dy = 20, .faktor = 2}, {110, 120, 210, 220}},
                          Fall{{.breite = 120, .hoehe = 100, .dx = 0, .dy = 0, .faktor = 1}, {50, 50, 100, 100}}}) {
        const QByteArray aus = nachDurchgang(
            pdf, [&](qint64 h) { test::warteAuf(as::groesseInDokument(h, {{0, f.g}})); });
        const QString info = boxen(aus);
        // All five boxes have to start at (0, 0) and span the new size. The pattern appends ".00"
        // to the number, so the sizes in the cases above must be whole.
        for (const char* box : {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"})
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("%1: +0.00 +0.00 +%2.00 +%3.00")
                                                             .arg(box)
                                                             .arg(f.g.breite)
                                                             .arg(f.g.hoehe))))
                << box << info.toStdString();
        const QImage bild = test::imEngine([aus, f] {
            // The page is declared after the document and so is destroyed before it; keep this
            // order, since a page must not outlive its document.
            EngineDokument d = as::_dokumentLaden(aus);
            EngineSeite s(d.get(), 0);
            // One pixel per point, so that pixel positions can be compared with f.rot without
            // scaling.
            return engine_objekte::seiteRendern(s.get(), int(f.g.breite), int(f.g.hoehe), 0xFFFFFFFF, 0);
        });
        int rot = 0, blau = 0, rotAussen = 0;
        for (int y = 0; y < bild.height(); ++y)
            for (int x = 0; x < bild.width(); ++x) {
                const QRgb p = bild.pixel(x, y);
                // Image rows run downwards and PDF coordinates upwards. The 0.5 takes the pixel's
                // centre: row 0 of a 900 high image lies at y = 899.5.
                const bool innen = f.rot.enthaelt({x + 0.5, bild.height() - y - 0.5});
                rot += innen && qRed(p) > 200 && qBlue(p) < 50;
                rotAussen += !innen && qRed(p) > 200 && qBlue(p) < 50 && qGreen(p) < 50;
                // White also has a high blue value; the limit on red keeps the background out of
                // the count.
                blau += qBlue(p) > 200 && qRed(p) < 50;
            }
        // A fifth of the area may be missing: the first case expects 100 × 100 points and needs
        // more than 8000 red pixels, the second 50 × 50 and more than 2000.
        EXPECT_GT(rot, int(0.8 * (f.rot.rechts - f.rot.links) * (f.rot.oben - f.rot.unten))) << f.g.faktor;
        EXPECT_EQ(rotAussen, 0) << f.g.faktor;
        EXPECT_EQ(blau, 0) << "the clip hides what lay outside the old box";
    }
}

TEST(Zuschnitt, VonDerVorhandenenBoxAus) {
    const QByteArray pdf = test::pdfAusSeiten({{.zusatz = "/CropBox [36 36 559 806]"}});
    const QByteArray aus = nachDurchgang(pdf, [](qint64 h) {
        test::warteAuf(as::zuschnittInDokument(h, {{0, PdfRechteck{0, 0, 200, 300}}}));
    });
    const QString info = boxen(aus);
    // The rectangle counts from the corner of the present crop box, not from the media box: 36 +
    // 200 = 236 and 36 + 300 = 336. The media box stays as it is.
    EXPECT_TRUE(info.contains(QRegularExpression("CropBox: +36.00 +36.00 +236.00 +336.00"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("MediaBox: +0.00 +0.00 +595.00 +842.00"))) << info.toStdString();
}

// A page the document does not have, or one the engine cannot load (the
// page tree counts two pages and holds one), is passed over by both
// passes; the page that is there still changes.
TEST(GroesseUndZuschnitt, SeiteAusserhalbOderNichtLadbarWirdUebersprungen) {
    const QByteArray pdf = test::pdfAusObjekten({"<< /Type /Catalog /Pages 2 0 R >>",
                                                 "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
                                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"});
    const GroessenAnpassung a5{.breite = 420, .hoehe = 595, .dx = 0, .dy = 0, .faktor = 1};
    const QByteArray groesser = nachDurchgang(pdf, [&](qint64 h) {
        // Index 0 is the one real page. Index 1 lies within the stated count but has no page
        // behind it, while −1 and 7 lie outside the count. None of the three may end the pass or
        // keep page 0 from changing.
        test::warteAuf(as::groesseInDokument(h, {{-1, a5}, {0, a5}, {1, a5}, {7, a5}}));
    });
    EXPECT_TRUE(boxen(groesser).contains(QRegularExpression("MediaBox: +0.00 +0.00 +420.00 +595.00")))
        << boxen(groesser).toStdString();
    const PdfRechteck r{0, 0, 200, 300};
    const QByteArray zugeschnitten = nachDurchgang(pdf, [&](qint64 h) {
        test::warteAuf(as::zuschnittInDokument(h, {{-1, r}, {0, r}, {1, r}, {7, r}}));
    });
    // This page has no crop box of its own, so the rectangle counts from the media box's corner at
    // (0, 0) and its numbers come out unchanged.
    EXPECT_TRUE(boxen(zugeschnitten).contains(QRegularExpression("CropBox: +0.00 +0.00 +200.00 +300.00")))
        << boxen(zugeschnitten).toStdString();
}

TEST(SeitenAlsBild, ImSpeicherlaufGezaehlt) {
    const auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfMitSeiten({"eins", "zwei"}), "bild.pdf"));
    // Starts at −1 so that a callback that never ran differs from one that reported 0 pages. The
    // callback holds a reference to this local, so the save has to be waited for before the value
    // is read.
    int gezaehlt = -1;
    const SchreibAuftrag o{
        .umschreibungen = {umschreibung::AlsBild{.dpi = 72, .gezaehlt = [&](int n) { gezaehlt = n; }}}};
    const QByteArray aus = test::warteAuf(dokument_speichern::schreiben(*m, m->eintraege(), o)).pdf;
    EXPECT_EQ(gezaehlt, 2);
    // As pictures the pages have no text left to extract, but both are still there: two empty
    // strings, not an empty list.
    EXPECT_EQ(test::seitenTexte(aus), (QStringList{"", ""}));
    EXPECT_EQ(test::qpdfPruefen(aus).first, 0);
}

}  // namespace
