// The painter and the saved appearance agree: an annotation painted over
// the page on screen and the same annotation written into a file and
// rendered by the engine differ only along the edges of what they draw
// (antialiasing, glyph rasterising, rounding by a pixel or two).

#include "data/engine/schreiben_testhilfe.h"
#include "widgets/anmerkungs_maler.h"
#include "widgets/maler_hilfe.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::test;

namespace {

constexpr double seitenBreite = 240, seitenHoehe = 180;
constexpr double zoom = 2;
const AngezeigteSeite seite{seitenBreite, seitenHoehe, 0};

// The annotation written into a blank page with the standard fonts, saved,
// and rendered by the engine with its annotations at the painter's size.
QImage geschriebenUndGerendert(const AnmerkungPtr& a) {
    const QByteArray leer = pdfAusSeiten({TestSeite{seitenBreite, seitenHoehe}});
    QByteArray bytes;
    {
        OffenesDokument dokument(leer);
        warte(anmerkungen_schreiben::anmerkungenInDokument(dokument.handle(), {{0, {a}}}));
        bytes = gespeichert(dokument);
    }
    return imEngine([bytes] {
               EngineDokument d = anmerkungen_schreiben::_dokumentLaden(bytes);
               EngineSeite s(d.get(), 0);
               return engine_objekte::seiteRendern(s.get(), int(seitenBreite * zoom), int(seitenHoehe * zoom),
                                                   0xFFFFFFFF, FPDF_ANNOT);
           })
        .convertToFormat(QImage::Format_ARGB32);
}

// Pixels on an edge: within two pixels of a clearly lighter or darker one.
QImage kanten(const QImage& bild) {
    QImage k(bild.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x) {
            int hell = 255, dunkel = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (bild.valid(x + dx, y + dy)) {
                        const int g = qGray(bild.pixel(x + dx, y + dy));
                        hell = std::min(hell, g);
                        dunkel = std::max(dunkel, g);
                    }
            k.setPixel(x, y, dunkel - hell > 40 ? 255 : 0);
        }
    return k;
}

int abstand(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Pixels that differ clearly away from the edges of both pictures, outside
// `ausser`.
int abseitsVerschieden(const QImage& maler, const QImage& engine, const QRectF& ausser) {
    const QImage km = kanten(maler), ke = kanten(engine);
    int n = 0;
    for (int y = 0; y < maler.height(); ++y)
        for (int x = 0; x < maler.width(); ++x)
            if (!ausser.contains(x + 0.5, y + 0.5) && abstand(maler.pixel(x, y), engine.pixel(x, y)) > 48 &&
                !(qGray(km.pixel(x, y)) && qGray(ke.pixel(x, y))))
                ++n;
    return n;
}

struct Fall {
    AnmerkungPtr a;
    // Stamp lines are fitted by measured widths on screen and by fixed
    // character widths in the file, so within the frame only their extent
    // and amount of ink are compared.
    bool stempel = false;
};

AnmerkungPtr neu(AnmerkungsFelder f) {
    if (f.farbe == 0)
        f.farbe = 0xFFD32F2F;
    if (f.breite == 0)
        f.breite = 3;
    return Anmerkung::neu(std::move(f));
}

}  // namespace

TEST(AnmerkungsMaler, GleichtDemGespeichertenErscheinungsbild) {
    using A = AnmerkungsArt;
    const QList<Fall> faelle = {
        {neu({.art = A::linie, .punkte = {{30, 30}, {200, 140}}})},
        {neu({.art = A::linie, .punkte = {{30, 30}, {200, 140}}, .deckkraft = 0.5, .breite = 8})},
        {neu({.art = A::rechteck, .punkte = {{30, 40}, {200, 140}}})},
        {neu({.art = A::rechteck, .punkte = {{30, 40}, {200, 140}}, .gefuellt = true, .farbe = 0xFF1565C0})},
        {neu({.art = A::ellipse, .punkte = {{30, 40}, {200, 140}}})},
        {neu({.art = A::pfeil, .punkte = {{30, 30}, {200, 140}}})},
        {neu({.art = A::hervorheben, .punkte = {{30, 100}, {200, 118}, {30, 70}, {150, 88}}, .farbe = 0xFFFFEB3B})},
        {neu({.art = A::stempel, .punkte = {{40, 60}, {200, 120}}, .farbe = 0xFF2E7D32, .text = "FREIGEGEBEN"}), true},
        {neu({.art = A::stempel, .punkte = {{40, 60}, {200, 120}}, .farbe = 0xFF1565C0,
              .text = "ENTWURF\n07.03.2025 · Anna"}),
         true},
        {neu({.art = A::text, .punkte = {{30, 150}}, .text = "Velmor prüft\nzwei Zeilen", .groesse = 18})},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.a->art.name().toStdString() + " " + f.a->text.toStdString());
        const QImage maler = malen(AnmerkungsMaler({f.a}, seite), seite, zoom);
        const QImage engine = geschriebenUndGerendert(f.a);
        ASSERT_EQ(engine.size(), maler.size());
        const int tinte = tinteZaehlen(maler, QRectF(QPointF(0, 0), maler.size()), true);
        ASSERT_GT(tinte, 200);
        EXPECT_NEAR(double(tinteZaehlen(engine, QRectF(QPointF(0, 0), engine.size()), true)) / tinte, 1.0, 0.2);

        QRectF innen;
        if (f.stempel) {
            const PdfRechteck box = PdfRechteck::ausPunkten(f.a->punkte);
            const auto [a, b] = box.erweitert(-(0.06 * (box.oben - box.unten) + 1)).ecken();
            innen = QRectF(anmerkungs_maler::zuBildschirm(a, seite, maler.size()),
                           anmerkungs_maler::zuBildschirm(b, seite, maler.size()))
                        .normalized();
            const QRect zeilenM = tintenRahmen(maler.copy(innen.toRect()));
            const QRect zeilenE = tintenRahmen(engine.copy(innen.toRect()));
            for (const auto& [m, e] : {std::pair{zeilenM.left(), zeilenE.left()}, {zeilenM.right(), zeilenE.right()},
                                       {zeilenM.top(), zeilenE.top()}, {zeilenM.bottom(), zeilenE.bottom()}})
                EXPECT_NEAR(m, e, 4 * zoom) << "the stamp's lines, within 4 points";
            EXPECT_NEAR(double(tinteZaehlen(engine, innen, true)) / tinteZaehlen(maler, innen, true), 1.0, 0.25);
        }
        EXPECT_LE(abseitsVerschieden(maler, engine, innen), tinte / 200);
    }
}
