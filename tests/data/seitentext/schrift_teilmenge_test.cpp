// The part of a TrueType font a text needs: the glyphs keep their numbers
// and outlines, the file shrinks to a small part of the whole, the engine
// sets the text in it as in the whole file, and a save that sets one line
// in an installed font carries that part only.
#include "data/seitentext/schrift_teilmenge.h"
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "data/seitentext/text_objekt_pdfium.h"

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/lesen_testhilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "seitentext_hilfe.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;
namespace st = velmor::schrift_teilmenge;

namespace {

QByteArray lesen(const QString& name) {
    const auto pfad = SchriftDateien::system().finden(name);
    if (!pfad)
        return {};
    QFile f(*pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bounds of the text set at 12 pt in the font bytes, in a new
// document; none when the engine refuses the font.
std::optional<PdfRechteck> rahmen(const QByteArray& schrift, const QString& text) {
    return test::imEngine([schrift, text]() -> std::optional<PdfRechteck> {
        const PdfiumBindungen& p = pdfium::_pdfiumLaden();
        EngineDokument d(p.FPDF_CreateNewDocument());
        EngineSchrift f(p.FPDFText_LoadFont(d.get(), reinterpret_cast<const uint8_t*>(schrift.constData()),
                                            uint32_t(schrift.size()), FPDF_FONT_TRUETYPE, 1));
        if (!f)
            return std::nullopt;
        EngineArena arena;
        EngineSeitenObjekt o(p.FPDFPageObj_CreateTextObj(d.get(), f.get(), 12));
        if (!o || !p.FPDFText_SetText(o.get(), engine_objekte::breitText(text, arena)))
            return std::nullopt;
        float l = 0, u = 0, r = 0, t = 0;
        if (!p.FPDFPageObj_GetBounds(o.get(), &l, &u, &r, &t))
            return std::nullopt;
        return PdfRechteck{l, u, r, t};
    });
}

}  // namespace

TEST(SchriftTeilmenge, GlyphenBleibenUndDieDateiSchrumpft) {
    // Installed files of three makers; "ğ" and "€" are composite glyphs in
    // some of them.
    const QString text = QStringLiteral("Teağ€ Ä");
    for (const char* name : {"LiberationSans-Regular.ttf", "DejaVuSans.ttf", "Carlito-Regular.ttf"}) {
        SCOPED_TRACE(name);
        const QByteArray ganz = lesen(QString::fromLatin1(name));
        ASSERT_FALSE(ganz.isEmpty()) << "not installed";
        const QByteArray teil = st::teilmenge(ganz, text_aenderung::zeichenVon(text));
        ASSERT_FALSE(teil.isEmpty());
        EXPECT_LT(teil.size(), ganz.size() / 8) << teil.size();
        for (char32_t c : text_aenderung::zeichenVon(text)) {
            EXPECT_NE(st::glyphNummer(ganz, c), 0u) << int(c);
            EXPECT_EQ(st::glyphNummer(teil, c), st::glyphNummer(ganz, c)) << int(c);
        }
        EXPECT_EQ(st::glyphNummer(teil, U'x'), 0u) << "a character not asked for is gone";
        const auto a = rahmen(ganz, text), b = rahmen(teil, text);
        ASSERT_TRUE(a && b);
        EXPECT_NEAR(b->links, a->links, 0.01);
        EXPECT_NEAR(b->rechts, a->rechts, 0.01);
        EXPECT_NEAR(b->unten, a->unten, 0.01);
        EXPECT_NEAR(b->oben, a->oben, 0.01);
    }
}

TEST(SchriftTeilmenge, WasKeineTrueTypeDateiIstBleibtGanz) {
    const QByteArray ganz = lesen(QStringLiteral("LiberationSans-Regular.ttf"));
    ASSERT_FALSE(ganz.isEmpty());
    const QList<char32_t> zeichen{U'a'};
    // Cut anywhere, bent in its directory, or no font at all: nothing, and
    // no read past the end.
    QByteArray verbogen = ganz;
    for (int i = 12; i < 12 + 16 * 8; i += 16)
        verbogen[i + 8] = char(0x7F);
    for (const QByteArray& d : {QByteArray(), ganz.left(12), ganz.left(200), ganz.left(ganz.size() / 2), verbogen,
                                QByteArray("OTTO") + ganz.mid(4), QByteArray(5000, 'x')})
        EXPECT_TRUE(st::teilmenge(d, zeichen).isEmpty()) << d.size();
}

// A line set anew in an installed font because its own lacks a character:
// the file grows by the part of the font the line needs, not by the font.
TEST(SchriftTeilmenge, ErsatzschriftGehtAlsTeilInsDokument) {
    QList<test::TestSeite> seiten(1);
    seiten[0].inhalt = test::textObjekt("Alte Zeile", 72, 700);
    const QByteArray pdf = test::pdfAusSeiten(seiten);
    test::OffenesDokument dok(pdf);
    const QList<TextZeile> z = test::warte(as::textZeilenLesen(dok.handle(), 1));
    ASSERT_EQ(z.size(), 1);
    auto a = std::make_shared<const TextAenderung>(
        TextAenderung{.rechteck = z[0].rechteck, .alt = z[0].text, .neu = QStringLiteral("Ağa")});
    const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(dok.handle(), {{0, {a}}}));
    ASSERT_EQ(e.size(), 1);
    ASSERT_TRUE(e[0].schrift.endsWith(" (System)")) << e[0].schrift.toStdString();
    const qint64 h = dok.handle();
    const QByteArray nachher = test::imEngine([h] { return as::_speichern(EngineArbeiter::dokument(h)); });
    EXPECT_LT(nachher.size() - pdf.size(), 40000) << nachher.size();
    EXPECT_EQ(test::qpdfPruefen(nachher).first, 0) << test::qpdfPruefen(nachher).second.toStdString();
    EXPECT_TRUE(QString::fromUtf8(test::programmAusgabe("pdftotext", {"DATEI", "-"}, nachher)).contains("Ağa"));
}
