// Text set glyph by glyph, each character its own text object at its own
// place, as browsers' PDF printers write it: a table of two rows and two
// columns in a monospaced font, with its rules. Its lines are read one row
// of one column at a time, without spaces between the letters of a word,
// and a word changed in one cell leaves every other cell as it was.
#include "data/seitentext/text_aendern_pdfium.h"
#include "data/seitentext/text_objekt_pdfium.h"
#include "data/seitentext/text_pdfium.h"
#include "data/seitentext/schriften_pdfium.h"
#include "l10n/sprache.h"

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/lesen_testhilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "seitentext_hilfe.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

constexpr double k_zeichen = 6;  // advance of every glyph at 10 pt

// One cell: a text object per glyph, each moved to its place by Td.
QByteArray zelle(const QByteArray& text, double x, double y) {
    QByteArray s = "BT /F1 10 Tf " + test::pdfZahl(x) + " " + test::pdfZahl(y) + " Td";
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0)
            s += " " + test::pdfZahl(k_zeichen) + " 0 Td";
        if (text[i] != ' ')
            s += " (" + text.mid(i, 1) + ") Tj";
    }
    return s + " ET\n";
}

// Rows at 700 and 686, columns at 72 and 160, the rules between them.
QByteArray tabellePdf(const QByteArray& schrift = "SkiaMono") {
    const QByteArray inhalt = "0.5 w 70 711 m 300 711 l S 70 697 m 300 697 l S 70 683 m 300 683 l S "
                              "150 683 m 150 711 l S\n" +
                              zelle("Enable", 72, 700) + zelle("to_iso15924_tag", 160, 700) +
                              zelle("Umhuellt", 72, 686) + zelle("nice output", 160, 686);
    return test::seiteMitSchrift(
        inhalt,
        "/Subtype /TrueType /BaseFont /" + schrift + " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths [" +
            QByteArray(" 600").repeated(95) + "] /FontDescriptor 6 0 R",
        "<< /Type /FontDescriptor /FontName /" + schrift +
            " /Flags 33 /FontBBox [-20 -230 620 800] /ItalicAngle 0 /Ascent 800 /Descent -230 /CapHeight 650"
            " /StemV 80 >>");
}

QString seitenText(const QByteArray& pdf) {
    return QString::fromUtf8(test::programmAusgabe("pdftotext", {"-layout", "DATEI", "-"}, pdf));
}

QStringList pdfSchriften(const QByteArray& pdf) {
    QStringList namen;
    const QStringList zeilen = QString::fromUtf8(test::programmAusgabe("pdffonts", {"DATEI"}, pdf)).split(u'\n');
    for (qsizetype i = 2; i < zeilen.size(); ++i)
        if (!zeilen[i].trimmed().isEmpty())
            namen << zeilen[i].section(u' ', 0, 0);
    return namen;
}

}  // namespace

TEST(Einzelglyphen, ZeilenSindEineZeileEinerSpalte) {
    test::OffenesDokument dok(tabellePdf());
    EXPECT_EQ(test::zeigen(test::zeilenTexte(test::warte(as::textZeilenLesen(dok.handle(), 1)))),
              test::zeigen({"Enable", "to_iso15924_tag", "Umhuellt", "nice output"}));
    // Tapped in each cell: that cell's row alone, read as it stands, and no
    // paragraph of two rows.
    const struct {
        double x, y;
        const char* text;
    } faelle[] = {{75, 703, "Enable"}, {170, 703, "to_iso15924_tag"}, {80, 689, "Umhuellt"}, {200, 689, "nice output"}};
    for (const auto& f : faelle) {
        const std::optional<TextObjektInfo> info = test::warte(as::textObjektBei(dok.handle(), 1, {f.x, f.y}));
        ASSERT_TRUE(info) << f.text;
        EXPECT_EQ(info->text.trimmed(), QString::fromLatin1(f.text));
        EXPECT_FALSE(info->absatzZeilen) << f.text;
    }
}

TEST(Einzelglyphen, EinWortGeaendertAndereZellenBleiben) {
    // The own font writes the new word; a character it cannot encode is set
    // in an installed monospaced font, never a serif or sans one.
    const struct {
        const char* neu;
        const char* schrift;  // the font the pass reports
    } faelle[] = {{"Disable", "SkiaMono"}, {"Enağle", "LiberationMono-Regular.ttf (System)"}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.neu);
        const QByteArray pdf = tabellePdf();
        test::OffenesDokument dok(pdf);
        const std::optional<TextObjektInfo> info = test::warte(as::textObjektBei(dok.handle(), 1, {75, 703}));
        ASSERT_TRUE(info);
        auto a = std::make_shared<const TextAenderung>(
            TextAenderung{.rechteck = info->rechteck, .alt = info->text, .neu = QString::fromUtf8(f.neu)});
        const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(dok.handle(), {{0, {a}}}, false));
        ASSERT_EQ(e.size(), 1);
        EXPECT_EQ(e[0].schrift, QString::fromUtf8(f.schrift));
        const qint64 h = dok.handle();
        const QByteArray nachher = test::imEngine([h] { return as::_speichern(EngineArbeiter::dokument(h)); });
        const QString text = seitenText(nachher);
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b") + QString::fromUtf8(f.neu) +
                                                     QStringLiteral("\\s+to_iso15924_tag\\n"))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Umhuellt\\s+nice output"))))
            << text.toStdString();
        for (const QString& s : pdfSchriften(nachher))
            EXPECT_TRUE(s.contains(QStringLiteral("Mono"))) << s.toStdString();
    }
}

namespace {

// Helvetica advances at 10 pt of the letters the cell cases use.
double breite(char c) {
    switch (c) {
    case 'M': return 8.33;
    case 'o': case 'a': case 'e': return 5.56;
    case 'z': return 5.0;
    case 'i': case 'l': return 2.22;
    default: return 5.56;
    }
}

// The cell "Mozilla" at (100, 700) in Helvetica 10 pt as producers draw it,
// between the cells "Entwickler" and "Weiter".
QByteArray zellenInhalt(const char* form) {
    const QByteArray w = "Mozilla";
    QByteArray s;
    if (qstrcmp(form, "Tj je Glyphe, Td") == 0) {
        // One show per glyph, the pen moved by Td (a browser's printer).
        s = "BT /F1 10 Tf 1 0 0 1 100 700 Tm";
        for (qsizetype i = 0; i < w.size(); ++i)
            s += (i ? " " + test::pdfZahl(breite(w[i - 1])) + " 0 Td" : QByteArray()) + " (" + w.mid(i, 1) + ") Tj";
        s += " ET\n";
    } else if (qstrcmp(form, "BT je Glyphe") == 0) {
        double x = 100;
        for (char c : w) {
            s += "BT /F1 10 Tf 1 0 0 1 " + test::pdfZahl(x) + " 700 Tm (" + QByteArray(1, c) + ") Tj ET\n";
            x += breite(c);
        }
    } else if (qstrcmp(form, "TJ mit Unterschneidung") == 0) {
        s = "BT /F1 10 Tf 100 700 Td [(Mo)20(zil)15(la)] TJ ET\n";
    } else {
        s = "BT /F1 10 Tf 100 700 Td (Mozilla) Tj ET\n";
    }
    return "BT /F1 10 Tf 20 700 Td (Entwickler) Tj ET\n" + s + "BT /F1 10 Tf 200 700 Td (Weiter) Tj ET\n";
}

}  // namespace

// A word typed over in a cell takes the width of the whole old word,
// however the producer drew it; a word that would fit only squeezed to a
// needle is refused, by the preview and by the pass, and the page stays.
TEST(Einzelglyphen, NeuesWortNimmtDieBreiteDesGanzenWortes) {
    const char* formen[] = {"Tj je Glyphe, Td", "BT je Glyphe", "TJ mit Unterschneidung", "ein Tj"};
    const struct {
        const char* neu;
        bool gesetzt;
    } faelle[] = {{"Team", true}, {"Mozillas", true}, {"Mozilla Corporation", false}};
    for (const char* form : formen)
        for (const auto& f : faelle) {
            SCOPED_TRACE(std::string(form) + " → " + f.neu);
            QList<test::TestSeite> seiten(1);
            seiten[0].inhalt = zellenInhalt(form);
            test::OffenesDokument dok(test::pdfAusSeiten(seiten));
            const std::optional<TextObjektInfo> info = test::warte(as::textObjektBei(dok.handle(), 1, {103, 703}));
            ASSERT_TRUE(info);
            ASSERT_EQ(info->text.trimmed(), "Mozilla");
            ASSERT_FALSE(info->absatzZeilen);
            auto a = std::make_shared<const TextAenderung>(
                TextAenderung{.rechteck = info->rechteck, .alt = info->text, .neu = QString::fromUtf8(f.neu)});

            Sprache::setzeGewaehlt(QStringLiteral("de"));
            const SchriftVorschau v = test::warte(as::schriftFuerAenderung(dok.handle(), 1, a));
            Sprache::setzeGewaehlt(std::nullopt);
            EXPECT_EQ(v.schrift.isEmpty(), !f.gesetzt) << v.schrift.toStdString() << v.fehler.toStdString();
            if (!f.gesetzt)
                EXPECT_TRUE(v.fehler.startsWith("Der neue Text passt nur stark gestaucht")) << v.fehler.toStdString();

            const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(dok.handle(), {{0, {a}}}));
            ASSERT_EQ(e.size(), 1);
            EXPECT_EQ(e[0].gefunden(), f.gesetzt);
            const QStringList zeilen = test::zeilenTexte(test::warte(as::textZeilenLesen(dok.handle(), 1)));
            EXPECT_EQ(test::zeigen(zeilen),
                      test::zeigen({"Entwickler", f.gesetzt ? QString::fromUtf8(f.neu) : "Mozilla", "Weiter"}));
            // No text on the page is squeezed below 0.7 of its width, and
            // the new word starts where the old one did.
            const qint64 h = dok.handle();
            const auto [kleinster, links] = test::imEngine([h] {
                const PdfiumBindungen& p = pdfium::_pdfiumLaden();
                EngineSeite seite(EngineArbeiter::dokument(h), 0);
                double k = 1, l = 1e9;
                for (int i = 0; i < p.FPDFPage_CountObjects(seite.get()); ++i) {
                    FPDF_PAGEOBJECT o = p.FPDFPage_GetObject(seite.get(), i);
                    FS_MATRIX m{};
                    float ol = 0, u = 0, r = 0, t = 0;
                    if (p.FPDFPageObj_GetType(o) != FPDF_PAGEOBJ_TEXT || !p.FPDFPageObj_GetMatrix(o, &m) ||
                        !p.FPDFPageObj_GetBounds(o, &ol, &u, &r, &t))
                        continue;
                    k = std::min(k, double(m.a));
                    if (ol > 90 && ol < 190)
                        l = std::min(l, double(ol));
                }
                return std::pair{k, l};
            });
            EXPECT_GE(kleinster, 0.7);
            EXPECT_NEAR(links, info->rechteck.links, 0.6);
        }
}
