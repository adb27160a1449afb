// The stamp's layout, widths and date line, and the style's copy and JSON
// form.

#include "data/signieren/signatur_stil.h"

#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmor;
using Json = nlohmann::ordered_json;

namespace {

// The tests hand fixed names, texts and this one moment to the layout, the JSON form and the
// picture code, and compare the results with numbers worked out by hand. Small helpers build a
// style's signature, a layout or an encoded picture in memory, so no test needs a file on disk.
// The moment carries its own offset of one hour, which keeps the expected date lines free of the
// machine's time zone. The interface language is state shared by the whole process, so tests that
// read labels or dates choose it first.
const QDateTime zeit(QDate(2026, 3, 5), QTime(9, 7, 2), Qt::OffsetFromUTC, 3600);

// One diagonal stroke is enough here, since the layout tests vary just the ratio of width to
// height. The object is const and held by shared pointer, so styles can share it.
std::shared_ptr<const Unterschrift> unterschrift(double verhaeltnis) {
    return std::make_shared<const Unterschrift>(
        Unterschrift{.striche = {{{0.1, 0.2}, {0.9, 0.8}}}, .verhaeltnis = verhaeltnis});
}

// Issuer, reason, name, place and time stay the same, so a difference between two layouts comes
// from the style, the box or the ratio `r`. Without a ratio the layout has no shape to fit a
// graphic to.
SignaturAufbau aufbau(const SignaturStil& stil, double w, double h, std::optional<double> r = std::nullopt) {
    return signatur_stil::signaturAufbau(stil, "Test CA", r, "Freigabe", "Erika Muster", "Köln", w, h, zeit);
}

}  // namespace

TEST(SignaturAufbau, FlaechenQuerHochUndKleinsterRand) {
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    // 200 × 60: margin 3.6, graphic area (3.6, 3.6, 84.6, 52.8), text from
    // x 91.8. A ratio of 3 fills the width and is centred vertically.
    const SignaturStil mitUnterschrift{.grafik = SignaturGrafik::unterschrift, .unterschrift = unterschrift(3)};
    // The expected numbers fit a margin of 6 % of the shorter side, 0.06 × 60 = 3.6, and a split
    // at 45 % of the width. That puts the split at 90, and half a margin on either side ends the
    // graphic at 88.2 and starts the text at 91.8.
    const SignaturAufbau quer = aufbau(mitUnterschrift, 200, 60, 3);
    ASSERT_TRUE(quer.grafik);
    EXPECT_NEAR(quer.grafik->x, 3.6, 1e-9);
    EXPECT_NEAR(quer.grafik->w, 84.6, 1e-9);
    // The width limits the graphic here: 84.6 / 3 = 28.2, well under the 52.8 available. The 24.6
    // left over is halved, so the graphic starts at y = 15.9.
    EXPECT_NEAR(quer.grafik->h, 28.2, 1e-9);
    EXPECT_NEAR(quer.grafik->y, 3.6 + (52.8 - 28.2) / 2, 1e-9);
    ASSERT_FALSE(quer.zeilen.isEmpty());
    for (const StempelZeile& z : quer.zeilen)
        EXPECT_NEAR(z.x, 91.8, 1e-9) << z.text.toStdString();

    // 100 × 150: margin 6, graphic area (6, 85.5, 88, 58.5) on top, text
    // area (6, 6, 88, 73.5) below with the block centred in it.
    const SignaturAufbau hoch = aufbau(mitUnterschrift, 100, 150, 1);
    ASSERT_TRUE(hoch.grafik);
    // With ratio 1 the height is the limit instead. The graphic becomes 58.5 × 58.5 and is centred
    // across the width of 88, which puts its left edge at 20.75.
    EXPECT_NEAR(hoch.grafik->h, 58.5, 1e-9);
    EXPECT_NEAR(hoch.grafik->y, 85.5, 1e-9);
    EXPECT_NEAR(hoch.grafik->x, 6 + (88 - 58.5) / 2, 1e-9);
    // The font size is taken from the result, so the check holds for whatever size the fitting
    // picks. The block is 1.2 × n × t high, and its first baseline lies 0.8 × t below its top.
    // Since y grows upwards, the next line has the smaller y.
    const double n = hoch.zeilen.size(), t = hoch.zeilen[0].groesse;
    EXPECT_NEAR(hoch.zeilen[0].x, 6, 1e-9);
    EXPECT_NEAR(hoch.zeilen[0].y, 6 + (73.5 + 1.2 * n * t) / 2 - 0.8 * t, 1e-9);
    EXPECT_NEAR(hoch.zeilen[0].y - hoch.zeilen[1].y, 1.2 * t, 1e-9);

    // 20 × 10 keeps a margin of 2, and the size never goes below 2.5.
    const SignaturAufbau klein = aufbau(SignaturStil{.grafik = SignaturGrafik::keine}, 20, 10);
    ASSERT_FALSE(klein.zeilen.isEmpty());
    // Six percent of 10 would be 0.6, so the lower limit of 2 decides the margin. The font size
    // likewise stops at its lower limit, even where the lines may need more height than the box
    // has.
    EXPECT_NEAR(klein.zeilen[0].x, 2, 1e-9);
    EXPECT_DOUBLE_EQ(klein.zeilen[0].groesse, 2.5);

    // A signature graphic without a signature lays the text over the whole box.
    const SignaturAufbau ohne = aufbau(SignaturStil{.grafik = SignaturGrafik::unterschrift}, 200, 60);
    // The style asks for a signature but its pointer is null. The text then starts at the margin,
    // 3.6, and not at 91.8, so no empty column is left for the missing graphic.
    EXPECT_FALSE(ohne.grafik);
    EXPECT_NEAR(ohne.zeilen[0].x, 3.6, 1e-9);
    // Never above 11, however much room.
    EXPECT_DOUBLE_EQ(aufbau(SignaturStil{.grafik = SignaturGrafik::keine, .beschriftung = false, .datum = false,
                                         .grund = false, .ort = false},
                            2000, 600)
                         .zeilen[0]
                         .groesse,
                     11);
}

TEST(SignaturAufbau, ZeilenBeschriftungNameUndZusatz) {
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    // The extra text holds a blank line and padded words on purpose: it is split at line breaks,
    // blank pieces are dropped and the rest is trimmed, which leaves two lines.
    const SignaturStil stil{.grafik = SignaturGrafik::name, .aussteller = true,
                            .zusatz = "Abteilung\n\n  Recht  "};
    const SignaturAufbau a = aufbau(stil, 200, 60);
    // In name mode the graphic is itself a text line. It comes first in `zeilen`, so the indexes
    // of the ordinary text are shifted by one, and the bold name is at 2.
    EXPECT_FALSE(a.grafik);
    QStringList texte;
    for (const StempelZeile& z : a.zeilen)
        texte << z.text;
    EXPECT_EQ(texte, (QStringList{"Erika Muster", "Digital signiert von", "Erika Muster", "Abteilung", "Recht",
                                  "Datum: 05.03.2026 09:07:02 +01:00", "Grund: Freigabe", "Ort: Köln",
                                  "Aussteller: Test CA"}));
    // The large name: regular, centred in the graphic area.
    EXPECT_FALSE(a.zeilen[0].fett);
    // `helveticaBreite` gives the width at size 1, so it is multiplied by the line's size before
    // the rest of the 84.6 is halved.
    const double s = a.zeilen[0].groesse;
    EXPECT_NEAR(a.zeilen[0].x, 3.6 + (84.6 - signatur_stil::helveticaBreite("Erika Muster") * s) / 2, 1e-9);
    EXPECT_TRUE(a.zeilen[2].fett);

    // Without labels: no opening line, no prefixes, the name still bold.
    const SignaturAufbau ohne =
        aufbau(SignaturStil{.grafik = SignaturGrafik::keine, .beschriftung = false, .nameText = " i. A. Max "}, 200, 60);
    // Name, date, reason and place make four; the issuer line is off by default. The style's own
    // name replaces the certificate's and is trimmed.
    ASSERT_EQ(ohne.zeilen.size(), 4);
    EXPECT_EQ(ohne.zeilen[0].text, "i. A. Max");
    EXPECT_TRUE(ohne.zeilen[0].fett);
    EXPECT_EQ(ohne.zeilen[1].text, "05.03.2026 09:07:02 +01:00");
    EXPECT_EQ(ohne.zeilen[2].text, "Freigabe");
}

TEST(SignaturStil, BreitenUndDatum) {
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    // Widths are sums of thousandths of the font size. Bold uses the same sum times 1.06, so 1.334
    // becomes 1.41404.
    EXPECT_DOUBLE_EQ(signatur_stil::helveticaBreite(QString::fromUtf8("Äß")), 1.334);
    EXPECT_DOUBLE_EQ(signatur_stil::helveticaBreite(QString::fromUtf8("Äß"), true), 1.334 * 1.06);
    EXPECT_DOUBLE_EQ(signatur_stil::helveticaBreite(QString::fromUtf8("€'`@")), (556 + 191 + 333 + 1015) / 1000.0);
    // A character outside the basic plane counts once.
    EXPECT_DOUBLE_EQ(signatur_stil::helveticaBreite(QString::fromUtf8("😀")), 0.556);

    EXPECT_EQ(signatur_stil::signaturDatum(zeit), "05.03.2026 09:07:02 +01:00");
    // The year 987 is not padded to four digits. The offset of -5400 seconds must become -01:30,
    // with one sign in front of hours and minutes.
    EXPECT_EQ(signatur_stil::signaturDatum(
                  QDateTime(QDate(987, 12, 24), QTime(23, 0, 9), Qt::OffsetFromUTC, -90 * 60)),
              "24.12.987 23:00:09 -01:30");
    EXPECT_EQ(signatur_stil::signaturDatum(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)),
              "01.01.2026 00:00:00 +00:00");
    // The stamp speaks the language of the one who signs.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    EXPECT_EQ(signatur_stil::signaturDatum(zeit), "3/5/2026 9:07:02 AM +01:00");
    // Turkish writes the day without a leading zero, as every other date
    // the program shows in Turkish.
    Sprache::setzeGewaehlt(QStringLiteral("tr"));
    EXPECT_EQ(signatur_stil::signaturDatum(zeit), "5.03.2026 09:07:02 +01:00");
    Sprache::setzeGewaehlt(QStringLiteral("pt"));
    EXPECT_EQ(signatur_stil::signaturDatum(zeit), "05/03/2026 09:07:02 +01:00");
    // The choice outlives this test, so it is put back to German for whatever runs next in the
    // process.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
}

TEST(SignaturStil, KopieBehaeltUnterschriftUndBild) {
    const SignaturStil s{.unterschrift = unterschrift(2), .bildDatei = QByteArray("bild")};
    // A null signature in the changes means "keep", not "remove", and so does a picture that is
    // not given. The signature is compared as a pointer: the copy shares the object.
    const SignaturStil k = s.kopie({.grafik = SignaturGrafik::keine, .unterschrift = nullptr, .nameText = "X"});
    EXPECT_EQ(k.grafik, SignaturGrafik::keine);
    EXPECT_EQ(k.unterschrift, s.unterschrift);
    EXPECT_EQ(k.bildDatei, s.bildDatei);
    EXPECT_EQ(k.nameText, "X");
    EXPECT_EQ(k.angezeigterName("Zert"), "X");
    // Without an own name the certificate's name comes back exactly as passed, spaces included.
    EXPECT_EQ(SignaturStil{}.angezeigterName(" Zert "), " Zert ");
}

TEST(SignaturStil, JsonFormUndRueckfall) {
    const SignaturStil voll{.grafik = SignaturGrafik::bild, .datum = false, .aussteller = true,
                            .unterschrift = unterschrift(2), .bildDatei = QByteArray("\x89PNG"), .nameText = "N",
                            .zusatz = "Z"};
    const Json j = voll.toJson();
    // The ordered JSON type keeps insertion order, so comparing a list of keys also pins the order
    // in which they are written.
    std::vector<std::string> schluessel;
    for (const auto& [k, v] : j.items())
        schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"grafik", "beschriftung", "datum", "grund", "ort", "aussteller",
                                                    "unterschrift", "bild", "nameText", "zusatz"}));
    EXPECT_EQ(j["bild"], "iVBORw==");
    // Reading builds a new signature object, so this equality depends on the style comparing
    // contents and not addresses.
    EXPECT_EQ(SignaturStil::fromJson(j), voll);
    // The six are the graphic and the five switches. Signature, picture, name and extra text are
    // left out when unset.
    EXPECT_EQ(SignaturStil{}.toJson().size(), 6u);

    EXPECT_EQ(SignaturStil::fromJson(Json::object()), SignaturStil{});
    // Values of the wrong kind fall back to the defaults one by one: 0 does not switch the date
    // off, the text "true" does not switch the issuer on, and 5 does not become a name.
    const SignaturStil r = SignaturStil::fromJson(
        Json::parse(R"({"grafik":"stempel","beschriftung":null,"datum":0,"aussteller":"true","nameText":5})"));
    EXPECT_EQ(r, SignaturStil{});
    EXPECT_EQ(SignaturStil::fromJson(Json::parse(R"({"grafik":"bild"})")).grafik, SignaturGrafik::bild);
    // Broken picture data is an error rather than a fallback. The caller can then tell a damaged
    // entry from one that merely lacks a picture.
    EXPECT_THROW(SignaturStil::fromJson(Json::parse(R"({"bild":"%%%"})")), FormatFehler);
    // A megabyte of text from an edited file is cut to what a stamp can show.
    Json gross = Json::object();
    gross["zusatz"] = std::string(1 << 20, 'x');
    gross["nameText"] = std::string(1 << 20, 'y');
    const SignaturStil g = SignaturStil::fromJson(gross);
    EXPECT_EQ(g.zusatz.size(), signatur_stil::hoechstensZeichen);
    EXPECT_EQ(g.nameText.size(), signatur_stil::hoechstensZeichen);
    EXPECT_THROW(SignaturStil::fromJson(Json::parse(R"({"unterschrift":{"striche":3}})")), FormatFehler);
}

namespace {

// The transformation must be set before writing, as it is stored along with the pixels. The size
// given is the stored one, before a reader turns the picture.
QByteArray bildDatei(int w, int h, const char* format, QImageIOHandler::Transformations drehung = {}) {
    QImage bild(w, h, QImage::Format_RGB32);
    bild.fill(Qt::blue);
    QByteArray bytes;
    QBuffer puffer(&bytes);
    puffer.open(QIODevice::WriteOnly);
    QImageWriter schreiber(&puffer, format);
    schreiber.setTransformation(drehung);
    schreiber.write(bild);
    return bytes;
}

}  // namespace

// The picture a PDF embeds: upright, at most 1000 pixels on its longer side,
// and none where there is nothing to decode.
TEST(SignaturStil, BildFuerDasPdf) {
    // The longer side sets the scale: 300 × 1500 is divided by 1.5 and gives 200 × 1000. The 40 ×
    // 20 picture is not enlarged.
    const struct {
        QByteArray datei;
        int breite, hoehe;
    } faelle[] = {
        {bildDatei(2000, 500, "png"), 1000, 250},
        {bildDatei(300, 1500, "png"), 200, 1000},
        {bildDatei(40, 20, "png"), 40, 20},
        // Stored across, turned upright by its EXIF orientation.
        {bildDatei(40, 20, "jpeg", QImageIOHandler::TransformationRotate90), 20, 40},
    };
    for (const auto& f : faelle) {
        const SignaturStil stil{.grafik = SignaturGrafik::bild, .bildDatei = f.datei};
        const BildDatenPtr b = signatur_stil::signaturBild(stil);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->breite, f.breite);
        EXPECT_EQ(b->hoehe, f.hoehe);
        // The result is decoded pixels at four bytes each, 1,000,000 bytes for 1000 × 250. That
        // holds for the JPEG input too, so its `jpeg` flag is false.
        EXPECT_EQ(b->pixel.size(), qsizetype(f.breite) * f.hoehe * 4);
        EXPECT_FALSE(b->jpeg);
        EXPECT_DOUBLE_EQ(*signatur_stil::grafikVerhaeltnis(stil), double(f.breite) / f.hoehe);
    }
    const SignaturStil kaputt{.grafik = SignaturGrafik::bild, .bildDatei = QByteArray("kein Bild")};
    EXPECT_FALSE(signatur_stil::signaturBild(kaputt));
    EXPECT_FALSE(signatur_stil::grafikVerhaeltnis(kaputt));
    // A drawn signature has its ratio but no picture; the name has neither.
    const SignaturStil gezeichnet{.grafik = SignaturGrafik::unterschrift, .unterschrift = unterschrift(2.5)};
    EXPECT_FALSE(signatur_stil::signaturBild(gezeichnet));
    EXPECT_EQ(signatur_stil::grafikVerhaeltnis(gezeichnet), 2.5);
    // The style's graphic is the name by default, so a signature that is present but not chosen
    // gives no ratio.
    EXPECT_FALSE(signatur_stil::grafikVerhaeltnis(SignaturStil{.unterschrift = unterschrift(2)}));
    const SignaturStil mitPng{.grafik = SignaturGrafik::unterschrift,
                              .unterschrift = std::make_shared<const Unterschrift>(
                                  Unterschrift{.verhaeltnis = 2, .png = bildDatei(30, 15, "png")})};
    // A signature that carries a PNG does give a picture, and at 30 × 15 it keeps its size.
    const BildDatenPtr u = signatur_stil::signaturBild(mitPng);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->breite, 30);
}
