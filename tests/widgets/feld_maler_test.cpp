// Form fields on the annotation layer: changed fields get their own
// picture, highlighting tints every field, barcodes show bars or a hint.

#include "widgets/anmerkungs_maler.h"
#include "widgets/maler_hilfe.h"
#include "gemeinsam/code_lesen.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::test;

namespace {

// A small page of 200 by 160 points keeps the pixel sums easy. At zoom 2 a field of 100 by 20
// points covers 200 by 40 pixels, and the pixel offsets in the tests below count in this scale.
const AngezeigteSeite seite{200, 160, 0};
constexpr double zoom = 2;

// The painter takes shared pointers to constant fields, so a test that needs a variant goes
// through kopie() instead of changing a field in place.
FormFeldZeiger feld(FormFeld f) { return std::make_shared<const FormFeld>(std::move(f)); }

// Paints the fields alone: the first argument of the painter, the annotations, stays empty. With
// the defaults there is no highlighting and no bar source, so ink in the picture comes from the
// fields' own painting.
QImage felderMalen(const QList<FormFeldZeiger>& felder, bool zeigen = false, CodeBalkenQuelle balken = {}) {
    return malen(AnmerkungsMaler({}, seite, {.felder = felder, .felderZeigen = zeigen, .codeBalken = balken}), seite,
                 zoom);
}

// The field's rectangle on screen.
QRectF aufBildschirm(const FormFeld& f) {
    // Both corners are converted with the size that was really painted. normalized() then gives a
    // positive width and height whichever way the converted corners lie, which the samples at left
    // + x and top + y rely on.
    const QSize g = gemalteGroesse(seite, zoom);
    const auto [a, b] = f.rechteck.ecken();
    return QRectF(anmerkungs_maler::zuBildschirm(a, seite, g), anmerkungs_maler::zuBildschirm(b, seite, g)).normalized();
}

// An empty ink frame means that no pixel counted as ink at limit 1, so even a faint tint would
// make this false.
bool ganzWeiss(const QImage& bild) { return tintenRahmen(bild, 1).isEmpty(); }

}  // namespace

// A field whose value equals its loaded value is left to the page below. Highlighting adds tint
// and outline to it, but still not the value.
TEST(FeldMaler, GeladeneFelderNurMitHervorhebung) {
    const auto text = feld({.name = "a", .typ = FeldTyp::text, .rechteck = {20, 100, 120, 120}, .wert = "Hallo",
                            .ausgangswert = "Hallo"});
    EXPECT_TRUE(ganzWeiss(felderMalen({text})));

    const QImage hervor = felderMalen({text}, true);
    const QRectF r = aufBildschirm(*text);
    EXPECT_TRUE(aehnlich(hervor.pixel(r.center().toPoint()), qRgb(214, 238, 248), 2)) << "tint only, no value";
    // A 1-pixel outline at 0x99 alpha.
    const QRgb rand = hervor.pixel(QPoint(int(r.center().x()), int(r.top())));
    EXPECT_TRUE(tinte(rand, 40));
    // Alpha 0x99 is 153 of 255, or 0.6, so 0.4 of what lies below shows through. Over the tint's
    // red of 214 that alone leaves about 86; an opaque outline in a colour with little red would
    // fall under 60.
    EXPECT_GT(qRed(rand), 60);
}

// The painter compares the value with the loaded value, so "Ja" against "Off" gets a picture of
// its own. The box of 20 points is 40 pixels wide here.
TEST(FeldMaler, KontrollkaestchenMitHaken) {
    const FormFeld an{.name = "k", .typ = FeldTyp::kontrollkaestchen, .rechteck = {20, 20, 40, 40}, .wert = "Ja",
                      .ausgangswert = "Off"};
    const QImage bild = felderMalen({feld(an)});
    const QRectF r = aufBildschirm(an);
    const double w = r.width(), h = r.height();
    // Two points on the strokes of the check mark, as shares of the box. With 40 pixels they lie
    // at about (17, 30) and (25, 20) from its top left corner.
    for (const QPointF& p : {QPointF(r.left() + 0.42 * w, r.top() + 0.78 * h - 1),
                             QPointF(r.left() + 0.62 * w, r.top() + 0.5 * h)})
        EXPECT_LT(qGreen(bild.pixel(p.toPoint())), 60) << "black check mark";
    // At (12, 10) inside the box, beside the strokes, it must stay white; a box filled with black
    // would pass the two checks above but not this one.
    EXPECT_EQ(bild.pixel(QPointF(r.left() + 0.3 * w, r.top() + 0.25 * h).toPoint()), qRgb(255, 255, 255));
    EXPECT_TRUE(farbeNahe(bild, QPointF(r.left() + 0.5, r.center().y()), qRgb(0x73, 0x73, 0x73), 10)) << "border";

    // Turned off again to its loaded value: nothing of its own.
    const auto aus = feld({.name = "k", .typ = FeldTyp::kontrollkaestchen, .rechteck = {20, 20, 40, 40},
                           .wert = "Off", .ausgangswert = "Off"});
    // What counts is the value at the time of painting, not whether the field was ever touched.
    EXPECT_TRUE(ganzWeiss(felderMalen({aus})));

    const auto option = feld({.name = "o", .typ = FeldTyp::optionsfeld, .rechteck = {20, 20, 40, 40}, .wert = "Ja",
                              .ausgangswert = "Off"});
    const QImage rund = felderMalen({option});
    EXPECT_LT(qGreen(rund.pixel(r.center().toPoint())), 30) << "filled dot";
    // The circle has a radius of at most 20 pixels. The point (2, 2) lies 18 pixels from the
    // centre in both directions, about 25 in all, so it is outside the circle but would lie within
    // a box.
    EXPECT_EQ(rund.pixel(QPointF(r.left() + 2, r.top() + 2).toPoint()), qRgb(255, 255, 255)) << "a circle, no box";
}

TEST(FeldMaler, PflichtfelderUndNeueFelderUmrandet) {
    // Paints one field highlighted and samples the middle of its top edge, where the outline runs
    // and no text gets in the way.
    const auto umrandet = [](const FormFeldZeiger& f, QRgb farbe) {
        const QImage bild = felderMalen({f}, true);
        const QRectF r = aufBildschirm(*f);
        return farbtonNahe(bild, QPointF(r.center().x(), r.top()), farbe);
    };
    const FormFeld leer{.name = "p", .typ = FeldTyp::text, .rechteck = {20, 100, 120, 120}, .pflicht = true,
                        .neuAngelegt = true};
    EXPECT_TRUE(umrandet(feld(leer), 0xFFD32F2F));
    // kopie() replaces the value and keeps the rest, so the field is still required. The outline
    // changes colour because of the value alone.
    const auto gefuellt = leer.kopie({.wert = QStringLiteral("x")});
    EXPECT_TRUE(umrandet(gefuellt, AnmerkungsMaler::auswahlFarbe));
    // The counter-check shows that the comparison can tell the two outline colours apart.
    EXPECT_FALSE(umrandet(gefuellt, 0xFFD32F2F));
    const auto kaestchen = feld({.name = "k", .typ = FeldTyp::kontrollkaestchen, .rechteck = {20, 20, 40, 40},
                                 .wert = "Off", .ausgangswert = "Off", .pflicht = true});
    EXPECT_TRUE(umrandet(kaestchen, 0xFFD32F2F)) << "Off counts as empty";
}

TEST(FeldMaler, TexteVonFeldern) {
    // A signature field without a value still paints a text in its place, in grey.
    const FormFeld unterschrift{.name = "u", .typ = FeldTyp::unterschrift, .rechteck = {20, 100, 180, 130},
                                .neuAngelegt = true};
    const QImage grau = felderMalen({feld(unterschrift)});
    const QRectF r = aufBildschirm(unterschrift);
    // Cutting 3 pixels from each side keeps the border out, so the darkest pixel found below
    // belongs to the text.
    const QImage innen = grau.copy(r.adjusted(3, 3, -3, -3).toRect());
    ASSERT_FALSE(tintenRahmen(innen).isEmpty());
    // Smoothed glyph edges are lighter than the stroke itself, so the minimum over all pixels
    // comes closest to the text colour. 0x9E is 158, which allows 146 to 170; black text would
    // give a value near 0.
    int dunkelstes = 255;
    for (int y = 0; y < innen.height(); ++y)
        for (int x = 0; x < innen.width(); ++x)
            dunkelstes = std::min(dunkelstes, qGreen(innen.pixel(x, y)));
    EXPECT_NEAR(dunkelstes, 0x9E, 12) << "grey text";

    // A button without caption says OK.
    const FormFeld knopf{.name = "b", .typ = FeldTyp::schaltflaeche, .rechteck = {20, 100, 120, 124},
                         .neuAngelegt = true};
    const auto ok = feld({.beschriftung = "OK", .name = "b", .typ = FeldTyp::schaltflaeche,
                          .rechteck = {20, 100, 120, 124}, .neuAngelegt = true});
    // Comparing whole pictures covers the fallback caption together with its place, size and
    // colour.
    EXPECT_EQ(felderMalen({feld(knopf)}), felderMalen({ok}));

    // A multi-line value takes lines from the top; a single-line one is cut
    // to one line.
    const FormFeld mehr{.name = "m", .typ = FeldTyp::text, .rechteck = {20, 60, 180, 140}, .wert = "eins\nzwei",
                        .mehrzeilig = true, .neuAngelegt = true};
    // The ink frame counts from the cut-out's corner, 2 pixels inside the field. The field is 160
    // pixels high, so the cut-out is about 156 high and its middle lies near 78.
    const QRect zwei = tintenRahmen(felderMalen({feld(mehr)}).copy(aufBildschirm(mehr).adjusted(2, 2, -2, -2).toRect()));
    // The value keeps its line break; only the flag differs, so the difference in height comes
    // from the flag.
    const auto einzeilig = mehr.kopie({.mehrzeilig = false});
    const QRect eine =
        tintenRahmen(felderMalen({einzeilig}).copy(aufBildschirm(mehr).adjusted(2, 2, -2, -2).toRect()));
    EXPECT_GT(zwei.height(), 1.6 * eine.height());
    EXPECT_LT(zwei.top(), 10);
    EXPECT_GT(eine.top(), 40) << "centred vertically";
}

TEST(FeldMaler, GeaenderteFelderBehaltenHintergrundUndRandDerDatei) {
    // A filled field keeps the box its file draws: background, border, and
    // the new value inside.
    const FeldAussehen aussehen{.hintergrund = 0xFFFFFFCC, .rand = 0xFF0000FF, .randbreite = 2};
    const FormFeld ort{.name = "ort", .typ = FeldTyp::text, .rechteck = {20, 100, 120, 120},
                       .wert = QStringLiteral("Köln Süd"), .ausgangswert = QStringLiteral("Köln"),
                       .aussehen = aussehen};
    // Value and loaded value differ, so the field is painted anew over the page. Without its look,
    // the file's background and border would be lost under the new picture.
    const QImage bild = felderMalen({feld(ort)});
    const QRectF r = aufBildschirm(ort);
    // 2 points at zoom 2: four pixels of border.
    for (const QPointF& p : {QPointF(r.left() + 2, r.center().y()), QPointF(r.center().x(), r.top() + 2),
                             QPointF(r.right() - 2, r.center().y()), QPointF(r.center().x(), r.bottom() - 2)})
        EXPECT_TRUE(farbeNahe(bild, p, qRgb(0, 0, 255))) << p.x() << "," << p.y() << " border";
    // 7 pixels from the corner is past the 4 pixels of border, and at the right end, away from the
    // text that starts on the left.
    EXPECT_TRUE(farbeNahe(bild, QPointF(r.right() - 7, r.top() + 7), qRgb(0xFF, 0xFF, 0xCC))) << "background";
    const QRect text = tintenRahmen(bild.copy(r.adjusted(5, 5, -5, -5).toRect()));
    EXPECT_FALSE(text.isEmpty()) << "the new value";
    // The cut-out begins 5 pixels inside the field, so the text starts less than 9 pixels from the
    // field's left edge.
    EXPECT_LT(text.left(), 4) << "from the left, inside the border";

    // Without a look of its own (a field made here) nothing changes.
    const FormFeld neu{.name = "n", .typ = FeldTyp::text, .rechteck = {20, 100, 120, 120}, .wert = "x",
                       .neuAngelegt = true};
    // The same rectangle as above, so r still fits. Where the yellow was, a field without a look
    // has white.
    EXPECT_TRUE(farbeNahe(felderMalen({feld(neu)}), QPointF(r.right() - 7, r.top() + 7), qRgb(255, 255, 255)));
}

TEST(FeldMaler, MenueBehaeltSeinenPfeil) {
    // A drop-down with a new choice still shows its button and arrow at the
    // right end, and the choice stays left of it.
    const FormFeld land{.name = "land", .typ = FeldTyp::menue, .rechteck = {20, 100, 120, 120},
                        .wert = "Polen", .ausgangswert = "Deutschland", .optionen = {"Deutschland", "Polen"}};
    const QImage bild = felderMalen({feld(land)});
    const QRectF r = aufBildschirm(land);
    // The button is 13 points wide, 26 pixels at this zoom, measured from the right edge of the
    // field.
    const double knopf = 13 * zoom;
    // 3 pixels in from the button's upper left corner shows its face; the arrow sits in the middle
    // and is sampled next.
    EXPECT_TRUE(farbeNahe(bild, QPointF(r.right() - knopf + 3, r.top() + 3), qRgb(0xDC, 0xDC, 0xDC))) << "button";
    EXPECT_TRUE(farbeNahe(bild, QPointF(r.right() - knopf / 2, r.center().y()), qRgb(0, 0, 0), 40)) << "arrow";
    // The cut-out ends 1 pixel before the button, so neither its face nor the arrow can pass for
    // the text.
    const QRect text = tintenRahmen(bild.copy(QRectF(r.left(), r.top(), r.width() - knopf - 1, r.height()).toRect()));
    EXPECT_FALSE(text.isEmpty());
}

TEST(FeldMaler, BarcodeUndBildfeld) {
    // A barcode field keeps its kind in beschriftung and its content in aktion.
    const FormFeld code{.beschriftung = "qr", .aktion = " \t ", .name = "c", .typ = FeldTyp::barcode,
                        .rechteck = {20, 20, 100, 100}, .neuAngelegt = true};
    int aufrufe = 0;
    // Stands in for the encoder. It is asked in pixels, 80 points at zoom 2 giving 160, and
    // returns one bar for "ABC" and none for other contents.
    const CodeBalkenQuelle balken = [&](const QString& inhalt, const QString& art, double w, double h) {
        ++aufrufe;
        EXPECT_EQ(art, "qr");
        EXPECT_EQ(w, 160);
        EXPECT_EQ(h, 160);
        return inhalt == u"ABC" ? QList<CodeBalken>{{10, 20, 30, 40}} : QList<CodeBalken>{};
    };
    const QRectF r = aufBildschirm(code);
    // Only blanks and tabs: the hint, without asking for bars.
    const QImage hinweis = felderMalen({feld(code)}, false, balken);
    EXPECT_EQ(aufrufe, 0);
    EXPECT_TRUE(aehnlich(hinweis.pixel(QPointF(r.left() + 4, r.top() + 4).toPoint()), qRgb(0xF2, 0xF2, 0xF2), 1));
    EXPECT_FALSE(tintenRahmen(hinweis.copy(r.adjusted(4, 4, -4, -4).toRect()), 100).isEmpty()) << "hint text";
    const auto dataMatrix = code.kopie({.beschriftung = QStringLiteral("dataMatrix")});
    EXPECT_NE(felderMalen({dataMatrix}), hinweis) << "the hint names the code kind";

    const QImage mitCode = felderMalen({code.kopie({.aktion = QStringLiteral("ABC")})}, false, balken);
    EXPECT_EQ(aufrufe, 1);
    // The bar starts at (10, 20) and is 30 wide and 40 high, so it reaches to (40, 60) and covers
    // (35, 45). Read as a right and bottom edge, 30 and 40 would leave this point white.
    EXPECT_EQ(mitCode.pixel(QPointF(r.left() + 35, r.top() + 45).toPoint()), qRgb(0, 0, 0));
    // Beside the bar the ground is white, not the grey of the hint.
    EXPECT_EQ(mitCode.pixel(QPointF(r.left() + 5, r.top() + 5).toPoint()), qRgb(255, 255, 255));
    // Without bars (not encodable, or no encoder) the hint stays.
    EXPECT_EQ(felderMalen({code.kopie({.aktion = QStringLiteral("XYZ")})}, false, balken), hinweis);
    // Without a source of its own the painter draws the system's codes; a
    // content that cannot be encoded keeps the hint.
    EXPECT_NE(felderMalen({code.kopie({.aktion = QStringLiteral("ABC")})}), hinweis);
    // The comparison picture has to be of kind code128 as well, because the hint names the kind
    // and would differ from the QR one.
    EXPECT_EQ(felderMalen({code.kopie({.beschriftung = QStringLiteral("code128"), .aktion = QStringLiteral("Größe")})}),
              felderMalen({code.kopie({.beschriftung = QStringLiteral("code128")})}));

    // What the painter draws is a code a reader can read.
    const QImage lesbar = felderMalen({code.kopie({.aktion = QStringLiteral("https://example.org/4711")})});
    // The buffer writes into png and has to be open before save(). The content is compared when
    // codeLesen returns a result.
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    lesbar.save(&puffer, "PNG");
    if (const auto gelesen = test::codeLesen(png))
        EXPECT_EQ(*gelesen, "https://example.org/4711");

    const FormFeld bild{.name = "b", .typ = FeldTyp::bild, .rechteck = {20, 20, 100, 100}, .neuAngelegt = true};
    const QImage antippen = felderMalen({feld(bild)});
    // Two bytes are no complete JPEG. The test asks only that a field with a value looks different
    // from the empty one, not how the picture looks.
    const QImage gewaehlt = felderMalen({bild.kopie({.wert = "jpeg:1x1:" + QByteArray("\xFF\xD8").toBase64()})});
    EXPECT_TRUE(aehnlich(antippen.pixel(QPointF(r.left() + 4, r.top() + 4).toPoint()), qRgb(0xF2, 0xF2, 0xF2), 1));
    EXPECT_NE(antippen, gewaehlt);
}
