// The form-field pass with its appearance streams, and the tab order.
#include "kern/fehler.h"
#include "data/formular/formular_nachtrag.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace velmor;
namespace fn = velmor::formular_nachtrag;

namespace {

// Runs the form pass over small PDFs built in memory and checks the bytes of the objects it
// writes. A test builds a file, passes it to acroFormSchreiben or tabReihenfolgeSchreiben, appends
// the returned update with mitNachtrag, and then reads single objects back by number through
// objekt and strom. Many expectations name object numbers, so they depend on how many objects the
// input has and on the order in which the pass hands out new ones. For some results qpdf or the
// pdftotext and pdffonts tools serve as a second reader, independent of the program's own parser.
FormFeldZeiger feld(FormFeld f) { return std::make_shared<const FormFeld>(std::move(f)); }

// Builds a field value of the form "jpeg:200x100:" followed by the Base64 data. The size in the
// prefix is that of the encoded image, so a test can compare it with /Width and /Height of the
// image object. The buffer must be open before save, which writes through it into the byte array.
QString jpegWert(int breite, int hoehe) {
    QImage bild(breite, hoehe, QImage::Format_RGB32);
    bild.fill(Qt::red);
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPEG");
    return QStringLiteral("jpeg:%1x%2:").arg(breite).arg(hoehe) + QString::fromLatin1(jpeg.toBase64());
}

// A page (3) whose existing form has a text field below a parent, a check
// box, a radio group of two, an image field, a barcode field and a
// signature, all marked by the engine save, and an old /AcroForm (15).
QByteArray bestehendesFormular(const QByteArray& katalog = "/AcroForm 15 0 R") {
    // The name /Ja is the on-state of check box 5: a test that switches the box on must pass "Ja",
    // and the result carries that name in both /V and /AS.
    const QByteArray an = "/AP << /N << /Ja 8 0 R /Off 9 0 R >> >>";
    // An entry's place in this list is its object number, starting at 1. Adding or removing one
    // shifts the references inside the fixture and also the first free number, 19, on which the
    // tests rely. The text in katalog goes into the catalog dictionary, so a caller can write the
    // form there directly; object 15 then stays in the file without a reference from the catalog.
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R " + katalog + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [4 0 R 5 0 R 6 0 R 11 0 R 12 0 R 14 0 R 18 0 R] "
        ">>",
        /* 4 */ "<< /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /Parent 7 0 R /T (Name) /FT /Tx "
                "/VelmorWidget (1) >>",
        /* 5 */ "<< /Type /Annot /Subtype /Widget /Rect [10 40 22 52] /FT /Btn /T (Ok) /V /Off /AS /Off " + an +
            " /VelmorWidget (1) >>",
        /* 6 */
        "<< /Type /Annot /Subtype /Widget /Rect [10 60 22 72] /Parent 10 0 R /AS /Off /AP << /N << /Off 9 0 R "
        "/A#201 8 0 R >> >> /VelmorWidget (1) >>",
        /* 7 */ "<< /T (Kunde) /Kids [4 0 R] >>",
        /* 8 */ "<< /Length 0 >>\nstream\n\nendstream",
        /* 9 */ "<< /Length 0 >>\nstream\n\nendstream",
        /* 10 */ "<< /FT /Btn /Ff 49152 /T (Wahl) /V /A#201 /Kids [6 0 R 11 0 R] >>",
        /* 11 */
        "<< /Type /Annot /Subtype /Widget /Rect [30 60 42 72] /Parent 10 0 R /AS /A#201 /AP << /N << /B 8 0 R /Off 9 "
        "0 R >> >> /VelmorWidget (1) >>",
        /* 12 */
        "<< /Type /Annot /Subtype /Widget /Rect [100 100 150 150] /FT /Btn /Ff 65536 /T (Foto) /VelmorBildfeld (1) "
        "/AP << /N 13 0 R >> /VelmorWidget (1) >>",
        /* 13 */ "<< /Length 0 >>\nstream\n\nendstream",
        /* 14 */
        "<< /Type /Annot /Subtype /Widget /Rect [200 100 240 140] /FT /Btn /Ff 65537 /T (Code) /VelmorBarcode (qr) "
        "/AP << /N 13 0 R >> /VelmorWidget (1) >>",
        /* 15 */
        "<< /Fields [7 0 R 5 0 R 10 0 R 12 0 R 14 0 R 18 0 R] /DA (/Helv 9 Tf 0 g) /DR << /Font << /Helv 16 0 R "
        "/TiRo 17 0 R >> >> /SigFlags 3 /NeedAppearances true /CO [4 0 R] >>",
        /* 16 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        /* 17 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        /* 18 */ "<< /Type /Annot /Subtype /Widget /Rect [300 10 400 40] /FT /Sig /T (Unterschrift) /VelmorWidget (1) >>",
    });
}


// A number that is not found reads as empty text. A check that something is absent would therefore
// also pass on a missing object, so pair it with one that expects content from the same object.
QByteArray objekt(const QByteArray& pdf, qint64 nummer) { return PdfRoh(pdf).objekt(nummer).value_or(""); }
// Unlike objekt, the result includes the stream data, which the checks on drawing operators need.
QByteArray strom(const QByteArray& pdf, qint64 nummer) { return PdfRoh(pdf).objektRoh(nummer).value_or(""); }

// The full names of the fields another reader finds.
QStringList feldNamen(const QByteArray& pdf) {
    // qpdf reports one entry per widget, not per field, so a radio group of two appears twice
    // under the same name. The full name joins the names of the parents with a dot: widget 4
    // "Name" below 7 "Kunde" gives "Kunde.Name". A missing key in the JSON yields an empty list.
    QStringList namen;
    for (const QJsonValue& f : test::qpdfJson(pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray())
        namen << f.toObject().value("fullname").toString();
    return namen;
}

// Turns the outcome of a call into text, so that one comparison checks both the kind of error and
// its message. Handlers are tried in order, so FormatFehler stands first to get its own prefix
// even where Fehler would match too. "keiner" means that nothing was thrown; an exception of
// another type passes through to the test framework.
template <typename F>
QString fehlerArt(F f) {
    try {
        f();
    } catch (const FormatFehler& e) {
        return "Format: " + e.meldung();
    } catch (const Fehler& e) {
        return "Fehler: " + e.meldung();
    }
    return "keiner";
}

}  // namespace

// A file with nothing to do must give an empty update rather than one with an empty form. In the
// second file the marker sits in a string with nested parentheses, so a plain search of the bytes
// would find it; only reading the dictionary structure tells it from a key.
TEST(FormularNachtrag, OhneMarkeKeinNachtrag) {
    EXPECT_TRUE(fn::acroFormSchreiben(test::pdfMitSeiten({"x"}), {}, {}, {}, {}).leer());
    // A marker that only stands in a text marks nothing.
    const QByteArray nurText = test::pdfAusObjekten({"<< /Type /Catalog /Pages 2 0 R >>",
                                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                     "<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Text "
                                                     "/Contents (/VelmorWidget (1)) >>] >>"});
    EXPECT_TRUE(fn::acroFormSchreiben(nurText, {}, {}, {}, {}).leer());
}

TEST(FormularNachtrag, BestehendeFelderUndDasAlteFormular) {
    const QByteArray pdf = bestehendesFormular();
    const QString bild = jpegWert(200, 100);
    // After the file come four maps: new fields by placeholder key, barcode settings, images, and
    // button states, the last three by field name. "Code" stands in two of them, so its marker and
    // its picture change in the same run.
    const PdfNachtrag nachtrag =
        fn::acroFormSchreiben(pdf, {}, {{"Code", "qr\nName"}}, {{"Foto", bild}, {"Code", ""}},
                              {{"Ok", "Ja"}, {"Wahl", "A 1"}});
    // The fixture ends at object 18, so new objects start at 19. Changed objects keep their
    // number, and reading the joined file gives their new content.
    const QByteArray neu = test::mitNachtrag(pdf, nachtrag);
    // Fonts 19 and 20, then the image of "Foto" (21, 22), the empty form of
    // "Code" (23).
    EXPECT_EQ(objekt(neu, 19), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(objekt(neu, 20), "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");

    // The new form: root fields once each (the text field through its
    // parent), and what the old form said that still applies.
    const QByteArray katalog = objekt(neu, 1);
    // The old entry has to be replaced, not joined by a second one, because a dictionary may hold
    // a key only once. The old /Helv stays object 16 in /DR; of the new fonts only /ZaDb is added,
    // since that name was not taken.
    EXPECT_EQ(katalog.count("/AcroForm"), 1);
    EXPECT_TRUE(katalog.contains("/AcroForm << /Fields [7 0 R 5 0 R 10 0 R 12 0 R 14 0 R 18 0 R] /DA (/Helv 9 Tf 0 g) "
                                 "/DR <<   /Font << /Helv 16 0 R /TiRo 17 0 R  /ZaDb 20 0 R >> >> "
                                 "/NeedAppearances true /CO [4 0 R] /SigFlags 3 >>"))
        << katalog.toStdString();
    EXPECT_EQ(feldNamen(neu), (QStringList{"Kunde.Name", "Ok", "Wahl", "Wahl", "Foto", "Code", "Unterschrift"}));

    // Check box on with its on state; the radio value "A 1" names the first
    // kid's state /A#201.
    EXPECT_TRUE(objekt(neu, 5).contains("/V /Ja /AS /Ja")) << objekt(neu, 5).toStdString();
    // In a PDF name #20 stands for a space, so /A#201 reads as "A 1". Button 6 has that state and
    // is switched on. Button 11 only knows /B and /Off, so it goes to /Off although its /AS named
    // /A#201 before.
    EXPECT_TRUE(objekt(neu, 6).contains("/AS /A#201"));
    EXPECT_TRUE(objekt(neu, 11).contains("/AS /Off"));
    EXPECT_TRUE(objekt(neu, 10).contains("/V /A#201"));

    // Image field: one new appearance, the old /AP gone; barcode: empty
    // image and the new marker.
    const QByteArray foto = objekt(neu, 12);
    EXPECT_EQ(foto.count("/AP"), 1);
    EXPECT_TRUE(foto.endsWith("/AP << /N 22 0 R >> >>")) << foto.toStdString();
    EXPECT_TRUE(objekt(neu, 21).startsWith("<< /Type /XObject /Subtype /Image /Width 200 /Height 100 "));
    // The image keeps its proportions and is centred in the 50 by 50 field: the scale is
    // min(50/200, 50/100) = 0.25, which gives 50 by 25, and the offset from below is (50 - 25) / 2
    // = 12.5.
    EXPECT_TRUE(strom(neu, 22).endsWith("stream\nq 50 0 0 25 0 12.5 cm /Bild Do Q\nendstream"));
    const QByteArray code = objekt(neu, 14);
    // The value "qr\nName" contains a line break and is written as a UTF-16 hex string: after the
    // byte order mark FEFF come 0071 0072 for "qr", 000A for the break, then the four letters of
    // "Name".
    EXPECT_TRUE(code.contains("/VelmorBarcode <FEFF00710072000A004E0061006D0065>")) << code.toStdString();
    EXPECT_TRUE(code.endsWith("/AP << /N 23 0 R >> >>"));
    EXPECT_TRUE(strom(neu, 23).contains("/Length 0 >>\nstream\n\nendstream"));

    // Unchanged fields are not written again.
    EXPECT_FALSE(nachtrag.bytes().contains("\n4 0 obj"));
    EXPECT_FALSE(nachtrag.bytes().contains("\n18 0 obj"));
}

TEST(FormularNachtrag, AltesFormularDirektImKatalogOhneSignaturUndOhneAlteFelder) {
    // Check box "Off" switches off; the form had no signature left, so its
    // flags go; with no existing field the old fonts do not apply either.
    const QByteArray direkt = bestehendesFormular(
        "/AcroForm << /Fields [5 0 R] /DR << /Font << /TiRo 17 0 R >> >> /SigFlags 3 >>");
    const QByteArray neu = test::mitNachtrag(direkt, fn::acroFormSchreiben(direkt, {}, {}, {}, {{"Ok", "Off"}}));
    EXPECT_TRUE(objekt(neu, 5).contains("/V /Off /AS /Off"));
    const QByteArray katalog = objekt(neu, 1);
    EXPECT_EQ(katalog.count("/AcroForm"), 1) << katalog.toStdString();
    // The old form listed only field 5, yet the page still carries signature widget 18. The flags
    // depend on the signature fields found, not on the old field list.
    EXPECT_TRUE(katalog.contains("/SigFlags 3")) << "a signature field remains";

    const QByteArray ohneAlte = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /TiRo 5 0 R >> >> /SigFlags 3 "
        "/NeedAppearances true >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [10 10 110 30] /P 3 0 R /VelmorFeld (f0x0) >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
    });
    // The input has five objects, so the two fonts become 6 and 7. The expected text includes the
    // closing brackets of the form: after /DR nothing else follows, so /SigFlags, /NeedAppearances
    // and the old /TiRo are gone, and /DA takes its default with font size 0.
    const QByteArray nurNeu = test::mitNachtrag(
        ohneAlte, fn::acroFormSchreiben(ohneAlte, {{"f0x0", feld({.name = "Neu", .typ = FeldTyp::text})}}, {}, {}, {}));
    EXPECT_TRUE(objekt(nurNeu, 1).contains("/AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv "
                                           "6 0 R /ZaDb 7 0 R >> >> >>"))
        << objekt(nurNeu, 1).toStdString();
}

TEST(FormularNachtrag, KaestchenZustandAusDemAussehenGelesen) {
    // Where a check box keeps its on-state: behind a referenced /AP, behind
    // a referenced /N, next to a tooltip naming /AP, beside /MK, with a
    // state name in #-escapes. Each box is switched on with its own state.
    const QByteArray ja = "/N << /Off 9 0 R /Ja#20bitte 8 0 R >>";
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [4 0 R 5 0 R 6 0 R] >>",
        /* 4 */ "<< /Type /Annot /Subtype /Widget /Rect [10 10 22 22] /FT /Btn /T (A) /V /Off /AS /Off /AP 10 0 R "
                "/MK << /CA (4) >> >>",
        /* 5 */ "<< /Type /Annot /Subtype /Widget /Rect [10 30 22 42] /FT /Btn /T (B) /V /Off /AS /Off "
                "/AP << /N 11 0 R >> >>",
        /* 6 */ "<< /Type /Annot /Subtype /Widget /Rect [10 50 22 62] /FT /Btn /T (C) /TU (Haken /AP << /N << /Falsch "
                "1 0 R >> >>) /V /Off /AS /Off /MK << /CA (4) >> /AP << " + ja + " >> >>",
        /* 7 */ "<< >>",
        /* 8 */ "<< /Length 0 >>\nstream\n\nendstream",
        /* 9 */ "<< /Length 0 >>\nstream\n\nendstream",
        /* 10 */ "<< " + ja + " >>",
        /* 11 */ "<< /Off 9 0 R /Ja#20bitte 8 0 R >>",
    });
    // None of the three widgets carries /VelmorWidget, yet their values are expected in the
    // result, so a box can be set by name without that mark. In box C the tooltip stands ahead of
    // the real /AP; a text search would pick up /Falsch from it.
    const QByteArray neu =
        test::mitNachtrag(pdf, fn::acroFormSchreiben(pdf, {}, {}, {}, {{"A", "Ja bitte"}, {"B", "Ja bitte"}, {"C", "Ja bitte"}}));
    for (const qint64 n : {4, 5, 6}) {
        const QByteArray w = objekt(neu, n);
        EXPECT_TRUE(w.contains("/V /Ja#20bitte") && w.contains("/AS /Ja#20bitte")) << n << ": " << w.toStdString();
    }
    // qpdf exits with 0 only when it found neither errors nor warnings, so this also covers the
    // structure of the appended update.
    const auto [code, ausgabe] = test::qpdfPruefen(neu);
    EXPECT_EQ(code, 0) << ausgabe.toStdString();
}

TEST(FormularNachtrag, LangeOptionsgruppeInLinearerZeit) {
    // A radio group of 60,000 buttons with /Opt: each button's place among
    // the kids is found once, not searched for in the list.
    constexpr int n = 60'000;
    QByteArray kids, annots, opt;
    // Five fixed objects come first, so button i is object 6 + i. The two empty entries keep the
    // places of page 3 and group 4, whose text needs the complete list of kids and is filled in
    // after the loop. All buttons share stream 5 to keep the file small.
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", "", "<< /Length 0 >>\nstream\n\nendstream"};
    // Button i has the on-state /i, and entry i of /Opt is "w" followed by i. The readable value
    // and the state name thus differ, and only the position among the kids connects them.
    for (int i = 0; i < n; ++i) {
        const QByteArray nr = QByteArray::number(6 + i) + " 0 R ";
        kids += nr;
        opt += "(w" + QByteArray::number(i) + ") ";
        objekte << "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 4 0 R /AS /Off /AP << /N << /" +
                       QByteArray::number(i) + " 5 0 R /Off 5 0 R >> >> >>";
    }
    objekte[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + kids + "] >>";
    objekte[3] = "<< /FT /Btn /Ff 49152 /T (Wahl) /V /Off /Opt [" + opt + "] /Kids [" + kids + "] >>";
    const QByteArray pdf = test::pdfAusObjekten(objekte);
    // Searching the list of kids for each button would take about 60,000 × 30,000 = 1.8 billion
    // comparisons, which the limit on processor time is there to catch. Only the pass runs inside
    // the lambda; the file is built before. An empty text means that the lambda returned true
    // within the limits.
    const QString fehler = test::unterGrenzen(
        [&] {
            // "w59999" is the last entry of /Opt, at index 59999, so the button with the state
            // /59999 must be switched on and the group must take the same name as its value.
            const PdfNachtrag nachtrag = fn::acroFormSchreiben(pdf, {}, {}, {}, {{"Wahl", "w59999"}});
            return nachtrag.bytes().contains("/AS /59999") && nachtrag.bytes().contains("/V /59999");
        },
        {.cpuSekunden = 20, .speicherMiB = 1024});
    EXPECT_EQ(fehler.toStdString(), "");
}

TEST(FormularNachtrag, WurzelfelderDesAltenFormularsBleibenGelistet) {
    // On the file's own bytes with an update appended: a field without a
    // widget stays in the form, ahead of the marked ones; a stream listed
    // there is no field.
    const QByteArray pdf = bestehendesFormular("/AcroForm << /Fields [13 0 R 19 0 R 5 0 R] >>");
    // The form already lists object 19, but the fixture ends at 18 and only this update supplies
    // it. The pass therefore has to read the file in its state after an earlier update.
    const QByteArray mitVersteckt = test::mitNachtrag(pdf, PdfRoh(pdf).nachtrag({{19, "<< /T (Versteckt) /FT /Tx /V (x) >>"}}));
    const QByteArray neu = test::mitNachtrag(mitVersteckt, fn::acroFormSchreiben(mitVersteckt, {}, {}, {}, {}));
    // Old entries keep their order: 19, then 5, with stream 13 dropped. The remaining roots follow
    // in page order, 7 standing for widget 4 and 10 for both radio buttons. Field 5 is not listed
    // a second time.
    EXPECT_TRUE(objekt(neu, 1).contains("/Fields [19 0 R 5 0 R 7 0 R 10 0 R 12 0 R 14 0 R 18 0 R]"))
        << objekt(neu, 1).toStdString();
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();
}

TEST(FormularNachtrag, NeueFelderJederArtMitAussehen) {
    // Placeholders: objects 4-12 with /P, and one written inline in the page.
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [4 0 R 5 0 R 6 0 R 7 0 R "
                              "8 0 R 9 0 R 10 0 R 11 0 R 12 0 R << /Subtype /Square /Rect [0 0 100 20] /VelmorFeld "
                              "(f0x9) >>] >>"};
    const QList<QByteArray> rechtecke{"[10 10 110 30]", "[10 40 22 52]", "[10 60 30 70]", "[40 60 60 70]",
                                      "[10 80 110 100]", "[10 110 90 130]", "[10 140 60 190]", "[10 200 110 230]",
                                      "[10 240 110 260]"};
    // Rectangle i becomes object 4 + i with the key "f0x" and i. The key in /VelmorFeld is the
    // only link to the field description in the map below, so both sides must be changed together.
    for (int i = 0; i < rechtecke.size(); ++i)
        objekte << "<< /Type /Annot /Subtype /Square /Rect " + rechtecke[i] + " /P 3 0 R /VelmorFeld (f0x" +
                       QByteArray::number(i) + ") >>";
    const QByteArray pdf = test::pdfAusObjekten(objekte);
    const QMap<QString, FormFeldZeiger> felder{
        {"f0x0", feld({.name = "Betrag", .typ = FeldTyp::text, .mehrzeilig = true, .pflicht = true,
                       .berechnung = Berechnung{"SUM", {"a", "b\"c"}}, .schriftgroesse = 10.5})},
        {"f0x1", feld({.name = "Ja?", .typ = FeldTyp::kontrollkaestchen, .wert = "Ja", .exportwert = "Ja"})},
        {"f0x2", feld({.name = "Farbe", .typ = FeldTyp::optionsfeld, .wert = "Rot", .exportwert = "Rot"})},
        {"f0x3", feld({.name = "Farbe", .typ = FeldTyp::optionsfeld, .wert = "Rot", .exportwert = "Auswahl 1",
                       .pflicht = true})},
        {"f0x4", feld({.name = "Stadt", .typ = FeldTyp::menue, .optionen = {"Köln", "Bonn"}, .pflicht = true})},
        {"f0x5", feld({.aktion = "url:https://example.org/(a)", .name = "Los", .typ = FeldTyp::schaltflaeche})},
        {"f0x6", feld({.name = "Bild", .typ = FeldTyp::bild, .wert = "kein Bild"})},
        {"f0x7", feld({.name = "Datum", .typ = FeldTyp::datum})},
        {"f0x8", feld({.name = "Signatur", .typ = FeldTyp::unterschrift, .pflicht = true})},
        {"f0x9", feld({.name = "Liste", .typ = FeldTyp::liste, .optionen = {"x"}})},
    };
    const QByteArray neu = test::mitNachtrag(pdf, fn::acroFormSchreiben(pdf, felder, {}, {}, {}));
    // The inline placeholder became object 13 (its page named as /P); fonts
    // 14 and 15; then the appearances in the order the placeholders stand in
    // the file: the inline one first (16), then 4 to 12.
    EXPECT_TRUE(objekt(neu, 3).contains("12 0 R  13 0 R ]")) << objekt(neu, 3).toStdString();
    const QByteArray text = objekt(neu, 4);
    // The flags are 4096 for several lines plus 2 for required. The script is escaped twice: the
    // name b"c first gets a backslash as a JavaScript string, then the PDF string doubles that
    // backslash and escapes the parentheses of the calls.
    EXPECT_EQ(text, "<< /Type /Annot /Subtype /Widget /F 4 /Rect [10 10 110 30] /P 3 0 R /FT /Tx /T (Betrag) /V () "
                    "/Ff 4098 /AA << /C << /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", new Array\\(\"a\", "
                    "\"b\\\\\"c\"\\)\\);) >> >> /DA (/Helv 10.5 Tf 0 g) /MK << /BC [0.45 0.45 0.45] /BG [1 1 1] >> "
                    "/AP << /N 17 0 R >> >>");
    EXPECT_TRUE(strom(neu, 17).contains("/BBox [0 0 100 20] /Resources << /Font << /Helv 14 0 R /ZaDb 15 0 R >> >>"));
    // The stroke is 0.75 wide and half of it falls outside its path, so the frame is inset by
    // 0.375. The width is then 100 - 0.75 = 99.25 and the height 20 - 0.75 = 19.25, which keeps
    // the whole line inside the /BBox.
    EXPECT_TRUE(strom(neu, 17).contains(
        "\nstream\n1 1 1 rg 0 0 100 20 re f 0.45 0.45 0.45 RG 0.75 w 0.375 0.375 99.25 19.25 re S\nendstream"));

    EXPECT_TRUE(objekt(neu, 5).contains("/FT /Btn /T (Ja?) /V /Ja /AS /Ja /DA (/ZaDb 0 Tf 0 g) /MK << /BC [0.45 0.45 "
                                        "0.45] /BG [1 1 1] /CA (4) >> /AP << /N << /Ja 18 0 R /Off 19 0 R >> >>"));
    // For the box of 12 by 12 the font size is 0.8 × 12 = 9.6 and the start point 0.15 × 12 = 1.8
    // and 0.2 × 12 = 2.4. The character drawn is the one named by /CA in /MK.
    EXPECT_TRUE(strom(neu, 18).contains("re S q BT 0 g /ZaDb 9.6 Tf 1.8 2.4 Td (4) Tj ET Q\nendstream"));
    EXPECT_FALSE(strom(neu, 19).contains("Tj"));

    // Two radio buttons of one name: one group (22, after the first kid's
    // appearances 20 and 21), required because one kid is.
    EXPECT_TRUE(objekt(neu, 6).contains("/Parent 22 0 R /AS /Rot /MK << /BC [0.45 0.45 0.45] /BG [1 1 1] /CA (l) >> "
                                        "/AP << /N << /Rot 20 0 R /Off 21 0 R >> >>"));
    // The name belongs to the group alone. A /T on the button as well would make its full name
    // "Farbe.Farbe" for other readers.
    EXPECT_FALSE(objekt(neu, 6).contains("/T "));
    // Both descriptions hold the value "Rot", but the second button exports "Auswahl 1", so it
    // stays off. A button is on only where value and export value agree.
    EXPECT_TRUE(objekt(neu, 7).contains("/Parent 22 0 R /AS /Off"));
    EXPECT_TRUE(objekt(neu, 7).contains("/N << /Auswahl#201 23 0 R /Off 24 0 R >>"));
    // 49154 is 49152, the flags of a radio group as in the fixture above, plus 2 for required. The
    // group also holds the shared value and the /DA, which the buttons inherit.
    EXPECT_EQ(objekt(neu, 22), "<< /FT /Btn /Ff 49154 /T (Farbe) /V /Rot /DA (/ZaDb 0 Tf 0 g) /Kids [6 0 R 7 0 R] >>");
    // The field is 20 by 10, so the circle is centred at 10, 5 with radius 4.5. The control points
    // of the curve lie 0.5523 × 4.5 = 2.49 from the axis points, hence 7.49 and 12.49.
    EXPECT_TRUE(strom(neu, 20).contains("\nstream\n1 1 1 rg 14.5 5 m 14.5 7.49 12.49 9.5 10 9.5 c"));
    // The dot has half the radius of the ring, 2.25, and its control points lie 1.24 away: 5 +
    // 1.24 = 6.24 and 10 + 1.24 = 11.24. It belongs to the on-state.
    EXPECT_TRUE(strom(neu, 20).contains(" S 0 g 12.25 5 m 12.25 6.24 11.24 7.25 10 7.25 c"));

    // "Köln" is written as UTF-16 because of the ö, while "Bonn" stays a plain string. The flags
    // are 131072 for a drop-down menu plus 2 for required.
    EXPECT_TRUE(objekt(neu, 8).contains("/FT /Ch /Ff 131074 /T (Stadt) /Opt [<FEFF004B00F6006C006E> (Bonn)] /V () "
                                        "/DA (/Helv 0 Tf 0 g)"));
    const QByteArray knopf = objekt(neu, 9);
    // Without a caption the button gets "OK". The "url:" action becomes a standard /URI action
    // without the prefix, and the full text is kept in /VelmorAktion. The parentheses in the
    // address are escaped in both places, since these are PDF strings.
    EXPECT_TRUE(knopf.contains("/FT /Btn /Ff 65536 /T (Los) /DA (/Helv 11 Tf 0 g) /MK << /BC [0.45 0.45 0.45] /BG "
                               "[0.85 0.85 0.85] /CA (OK) >> /A << /S /URI /URI (https://example.org/\\(a\\)) >> "
                               "/VelmorAktion (url:https://example.org/\\(a\\)) /VelmorBeschriftung (OK)"))
        << knopf.toStdString();
    // The text is centred with half the font size counted per character: (80 - 2 × 5.5) / 2 =
    // 34.5. The baseline lies 0.35 × 11 = 3.85 below the middle: 10 - 3.85 = 6.15.
    EXPECT_TRUE(strom(neu, 26).contains(" BT 0 g /Helv 11 Tf 34.5 6.15 Td (OK) Tj ET\nendstream"));
    EXPECT_TRUE(objekt(neu, 10).contains("/FT /Btn /Ff 65536 /T (Bild) /MK << /BC [0.45 0.45 0.45] >> "
                                         "/VelmorBildfeld (1) /AP << /N 27 0 R >>"));
    EXPECT_TRUE(strom(neu, 27).contains("/Length 0 >>\nstream\n\nendstream"));
    // A date is an ordinary text field to other readers; only /VelmorTyp tells it apart.
    EXPECT_TRUE(objekt(neu, 11).contains("/FT /Tx /T (Datum) /V () /VelmorTyp (Datum) /DA"));
    EXPECT_TRUE(objekt(neu, 12).contains("/FT /Sig /Ff 2 /T (Signatur) /MK << /BC [0.45 0.45 0.45] >> /AP"));
    EXPECT_TRUE(objekt(neu, 13).contains("/Rect [0 0 100 20] /P 3 0 R /FT /Ch /T (Liste) /Opt [(x)]"));

    // Another reader lists every widget in page order.
    EXPECT_EQ(feldNamen(neu), (QStringList{"Betrag", "Ja?", "Farbe", "Farbe", "Stadt", "Los", "Bild", "Datum",
                                           "Signatur", "Liste"}));
    // Roots follow the order of the placeholders in the file, so the inline one, 13, comes first.
    // Buttons 6 and 7 are reachable only through their group 22, which stands at the end.
    EXPECT_TRUE(objekt(neu, 1).contains("/Fields [13 0 R 4 0 R 5 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 22 0 R]"));
}

// A caption in Cyrillic and Greek is drawn in an embedded font with its
// characters, and other readers read it back, not as question marks.
TEST(FormularNachtrag, SchaltflaecheMitZeichenOhneWinAnsi) {
    const QByteArray pdf = test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [4 0 R] >>",
         "<< /Type /Annot /Subtype /Square /Rect [10 700 210 730] /P 3 0 R /VelmorFeld (f0x0) >>"});
    const QString beschriftung = QString::fromUtf8("Отправить Ω");
    const QByteArray neu = test::mitNachtrag(
        pdf, fn::acroFormSchreiben(pdf,
                                   {{"f0x0", feld({.beschriftung = beschriftung, .name = "Los",
                                                   .typ = FeldTyp::schaltflaeche})}},
                                   {}, {}, {}));
    // pdftotext can give the characters back only if the font maps its glyphs to Unicode. Finding
    // the caption therefore checks more than its look on the page.
    EXPECT_TRUE(test::programmAusgabe("pdftotext", {"DATEI", "-"}, neu).contains(beschriftung.toUtf8()));
    EXPECT_TRUE(test::programmAusgabe("pdffonts", {}, neu).contains("CID TrueType"));
}

TEST(FormularNachtrag, FeldAufGedrehterSeiteStehtAufrecht) {
    // The turn is inherited from the page tree; the second page is upright.
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Rotate -270 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [5 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate 0 /Annots [6 0 R] >>",
        "<< /Subtype /Square /Rect [10 10 30 110] /P 3 0 R /VelmorFeld (f0x0) >>",
        "<< /Subtype /Square /Rect [10 10 110 30] /P 4 0 R /VelmorFeld (f1x0) >>",
    });
    // Both buttons measure 100 by 20 as seen on the screen. On the turned page the rectangle has
    // its sides swapped, 20 by 100, because /Rect is given in unturned page coordinates.
    const QMap<QString, FormFeldZeiger> felder{
        {"f0x0", feld({.name = "Los", .typ = FeldTyp::schaltflaeche})},
        {"f1x0", feld({.name = "Weiter", .typ = FeldTyp::schaltflaeche})},
    };
    const QByteArray neu = test::mitNachtrag(pdf, fn::acroFormSchreiben(pdf, felder, {}, {}, {}));
    const QByteArray gedreht = objekt(neu, 5);
    // The inherited -270 is the same turn as 90 and is written in that form.
    EXPECT_TRUE(gedreht.contains("/MK << /BC [0.45 0.45 0.45] /R 90 /BG")) << gedreht.toStdString();
    // The appearance number is read from the widget rather than fixed here. Both lookups are
    // dereferenced unchecked, so the widget must have an /AP whose /N is a direct reference.
    const qint64 ap = *PdfRoh::verweis(*pdf_nachtrag::eintragWert(gedreht, "/AP"), "/N");
    // The drawing is made upright in 100 by 20 and the matrix turns it, sending x, y to 20 - y, x.
    // The corner 0, 0 lands at 20, 0 and the corner 100, 20 at 0, 100, so it fills the 20 by 100
    // rectangle exactly.
    EXPECT_TRUE(strom(neu, ap).contains("/BBox [0 0 100 20] /Matrix [0 1 -1 0 20 0]")) << strom(neu, ap).toStdString();
    // The caption is laid out along the long side, as on the screen.
    EXPECT_TRUE(strom(neu, ap).contains(" 44.5 6.15 Td (OK) Tj")) << strom(neu, ap).toStdString();
    const QByteArray aufrecht = objekt(neu, 6);
    EXPECT_FALSE(aufrecht.contains("/R ")) << aufrecht.toStdString();
    const qint64 ap2 = *PdfRoh::verweis(*pdf_nachtrag::eintragWert(aufrecht, "/AP"), "/N");
    EXPECT_FALSE(strom(neu, ap2).contains("/Matrix"));
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0);
}

TEST(FormularNachtrag, PlatzhalterOhneFeldBleibtUndFehlerBeendenDenLauf) {
    const auto mitPlatzhalter = [](const QByteArray& rechteck,
                                   const QByteArray& katalog = "<< /Type /Catalog /Pages 2 0 R >>") {
        return test::pdfAusObjekten({katalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>",
                                     "<< /Subtype /Square /Rect " + rechteck + " /VelmorFeld (f0x0) >>"});
    };
    const QMap<QString, FormFeldZeiger> felder{{"f0x0", feld({.name = "a"})}};
    const QByteArray ohneFeld = mitPlatzhalter("[0 0 1 1]");
    // A placeholder without a matching field is no error: it stays as it was, and the file still
    // receives a form, here with an empty field list.
    const QByteArray neu = test::mitNachtrag(ohneFeld, fn::acroFormSchreiben(ohneFeld, {}, {}, {}, {}));
    EXPECT_TRUE(objekt(neu, 4).contains("/VelmorFeld (f0x0)"));
    EXPECT_TRUE(objekt(neu, 1).contains("/AcroForm << /Fields [] "));

    // The message depends on what is wrong: four entries of which one is not a number give the
    // number error, while three entries count as having no /Rect at all.
    EXPECT_EQ(fehlerArt([&] { fn::acroFormSchreiben(mitPlatzhalter("[0 0 x 1]"), felder, {}, {}, {}); }),
              "Format: Ungültige Zahl im /Rect eines Formularfelds");
    EXPECT_EQ(fehlerArt([&] { fn::acroFormSchreiben(mitPlatzhalter("[0 0 1]"), felder, {}, {}, {}); }),
              "Format: Formularfeld ohne /Rect");
    EXPECT_EQ(fehlerArt([&] { fn::acroFormSchreiben(mitPlatzhalter("[0 0 1 1]", "[1 2]"), felder, {}, {}, {}); }),
              "Format: Kein Katalog für das Formular");
}

TEST(TabReihenfolge, JedeSeiteBekommtGenauEineReihenfolge) {
    // The pages cover the places an old entry can have: ahead of other keys, at the end already
    // with the wanted value, and as a reference, where all of "6 0 R" has to go with the key.
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Tabs /R /Parent 2 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Tabs /S >>",
        "<< /Type /Page /Parent 2 0 R /Tabs 6 0 R >>",
        "/R",
    });
    const QByteArray neu = test::mitNachtrag(pdf, fn::tabReihenfolgeSchreiben(pdf, "S"));
    // The exact text matters here: the old entry is cut out, leaving the blanks around it, and the
    // new one is added at the end of the dictionary.
    EXPECT_EQ(objekt(neu, 3), "<< /Type /Page  /Parent 2 0 R  /Tabs /S >>");
    EXPECT_EQ(objekt(neu, 4), "<< /Type /Page /Parent 2 0 R   /Tabs /S >>");
    EXPECT_EQ(objekt(neu, 5), "<< /Type /Page /Parent 2 0 R   /Tabs /S >>");
    // A name that is no name cannot break out of the page.
    const QByteArray boese = test::mitNachtrag(pdf, fn::tabReihenfolgeSchreiben(pdf, "R >> /X ("));
    EXPECT_TRUE(objekt(boese, 3).endsWith("/Tabs /R#20#3E#3E#20#2FX#20#28 >>"));
    // No order: the pages that held one lose it, the others stay as they are.
    const QByteArray ohne = test::mitNachtrag(pdf, fn::tabReihenfolgeSchreiben(pdf, ""));
    // Only the appended part is searched, because the original bytes still contain the old /Tabs
    // entries.
    EXPECT_FALSE(ohne.sliced(pdf.size()).contains("/Tabs"));
    EXPECT_EQ(objekt(ohne, 3), "<< /Type /Page  /Parent 2 0 R >>");
    const QByteArray leer = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R >>",
    });
    // With no order wanted and no page holding one, there is nothing to rewrite and the update
    // must be empty.
    EXPECT_TRUE(fn::tabReihenfolgeSchreiben(leer, "").leer());
}
