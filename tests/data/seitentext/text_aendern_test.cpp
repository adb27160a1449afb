#include "data/seitentext/text_aendern_pdfium.h"

#include "data/engine/lesen_testhilfe.h"
#include "data/seitentext/text_pdfium.h"
#include "data/seitentext/schriften_pdfium.h"
#include "l10n/sprache.h"
#include "gemeinsam/pdf_bauen.h"
#include "seitentext_hilfe.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

QByteArray text(const QByteArray& zeichen, double x, double y, double groesse = 12) {
    return test::textObjekt(zeichen, x, y, groesse);
}

// Page 1: a line of two objects, a 10 pt line, a lone line. Page 2: a
// paragraph of three lines behind a grey box, its second line drawn first,
// and a line below it drawn last. Page 3: a paragraph with a crop box that
// moves the origin.
QByteArray seitenPdf() {
    QList<test::TestSeite> seiten(3);
    seiten[0].inhalt = text("Hallo ", 72, 700) + text("Welt", 106, 700) + text("Zehn Punkte", 72, 600, 10) +
                       text("Allein", 72, 500);
    seiten[1].inhalt = "0.9 g 60 560 300 150 re f 0 g\n" + text("zweite Zeile des Absatzes", 72, 686) +
                       text("Die erste Zeile des Absatzes", 72, 700) + text("und die dritte", 72, 672) +
                       text("Darunter", 72, 600);
    seiten[2].inhalt = text("Eins zwei", 100, 700) + text("drei vier", 100, 686);
    seiten[2].zusatz = "/CropBox [50 60 545 800]";
    return test::pdfAusSeiten(seiten);
}

TextAenderungPtr zeile(const TextZeile& z, const QString& neu) {
    return std::make_shared<const TextAenderung>(TextAenderung{.rechteck = z.rechteck, .alt = z.text, .neu = neu});
}

QStringList texte(const QList<TextZeile>& zeilen) { return test::zeilenTexte(zeilen); }

// One page object as the tests look at it.
struct Objekt {
    int typ = 0;
    PdfRechteck rahmen;
    FS_MATRIX matrix{};
    float schriftgroesse = 0;
    float strich = 0;
    QString text;
};

class TextAendern : public ::testing::Test {
protected:
    test::OffenesDokument dok{seitenPdf()};

    QList<TextZeile> zeilen(int nummer) { return test::warte(as::textZeilenLesen(dok.handle(), nummer)); }

    QList<TextErgebnis> aendern(const QMap<int, QList<TextAenderungPtr>>& a) {
        return test::warte(as::textAenderungenInDokument(dok.handle(), a));
    }

    QList<Objekt> objekte(int index) {
        const qint64 h = dok.handle();
        return test::imEngine([=] {
            const PdfiumBindungen& p = pdfium::_pdfiumLaden();
            EngineSeite seite(EngineArbeiter::dokument(h), index);
            EngineTextSeite textSeite(seite.get());
            QList<Objekt> liste;
            for (int i = 0; i < p.FPDFPage_CountObjects(seite.get()); ++i) {
                FPDF_PAGEOBJECT o = p.FPDFPage_GetObject(seite.get(), i);
                Objekt ob;
                ob.typ = p.FPDFPageObj_GetType(o);
                float l = 0, u = 0, r = 0, t = 0;
                p.FPDFPageObj_GetBounds(o, &l, &u, &r, &t);
                ob.rahmen = {l, u, r, t};
                p.FPDFPageObj_GetMatrix(o, &ob.matrix);
                if (ob.typ == FPDF_PAGEOBJ_TEXT) {
                    p.FPDFTextObj_GetFontSize(o, &ob.schriftgroesse);
                    ob.text = as::_objektText(o, textSeite.get());
                }
                liste << ob;
            }
            return liste;
        });
    }
};

}  // namespace

TEST_F(TextAendern, ZeileAendertNurIhreGeaendertenObjekte) {
    const QList<TextZeile> z = zeilen(1);
    ASSERT_EQ(texte(z), (QStringList{"Hallo Welt", "Zehn Punkte", "Allein"}));
    const QList<Objekt> vorher = objekte(0);
    // Each object of the line keeps its place and takes its own part of
    // the new text; an object whose part is gone goes.
    const QList<TextErgebnis> e =
        aendern({{0, {zeile(z[0], "Hallo Tal"), zeile(z[1], "Zehn"), zeile(z[2], "Allein")}}});
    EXPECT_EQ(e, (QList<TextErgebnis>{{0, "Helvetica"}, {0, "Helvetica"}, {0, "Helvetica"}}));
    EXPECT_EQ(texte(zeilen(1)), (QStringList{"Hallo Tal", "Zehn", "Allein"}));
    const QList<Objekt> nachher = objekte(0);
    ASSERT_EQ(nachher.size(), vorher.size());
    EXPECT_EQ(nachher[0].text, vorher[0].text) << "an object whose text stays is not touched";
    EXPECT_EQ(nachher[1].text, "Tal");
    EXPECT_EQ(nachher[1].schriftgroesse, 12);
    EXPECT_NEAR(nachher[1].rahmen.links, vorher[1].rahmen.links, 0.01) << "the new text starts where the old did";
    EXPECT_EQ(nachher[1].matrix.a, 1) << "a shorter text needs no squeezing";

    // A longer text stays within the old width of its object where another
    // follows it on the line (one that would have to be squeezed to a
    // sliver there is refused); a line with nothing beside it takes the
    // room there, unsqueezed.
    const struct {
        int zeile;
        const char* neu;
        bool gesetzt;
    } faelle[] = {{2, "Alleins", true}, {2, "Alleinstehend", true}, {0, "Hallodrihallodri Welt", false}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.neu);
        test::OffenesDokument d{seitenPdf()};
        const QList<TextZeile> z2 = test::warte(as::textZeilenLesen(d.handle(), 1));
        const QList<TextErgebnis> e2 =
            test::warte(as::textAenderungenInDokument(d.handle(), {{0, {zeile(z2[f.zeile], f.neu)}}}));
        ASSERT_EQ(e2.size(), 1);
        EXPECT_EQ(e2[0].gefunden(), f.gesetzt);
        const QList<TextZeile> danach = test::warte(as::textZeilenLesen(d.handle(), 1));
        ASSERT_EQ(texte(danach).value(f.zeile), f.gesetzt ? QString::fromUtf8(f.neu) : texte(z2).value(f.zeile));
        EXPECT_NEAR(danach[f.zeile].rechteck.links, z2[f.zeile].rechteck.links, 0.5);
        for (const Objekt& o : objekte(0))
            EXPECT_EQ(o.matrix.a, 1) << o.text.toStdString() << ": not squeezed";
    }
}

TEST_F(TextAendern, GroesseSetztNeuesObjektMitGleicherMatrixZuletzt) {
    const QList<TextZeile> z = zeilen(1);
    auto a = std::make_shared<const TextAenderung>(
        TextAenderung{.rechteck = z[1].rechteck, .alt = z[1].text, .neu = "Zwanzig", .groesse = 20});
    EXPECT_EQ(aendern({{0, {a}}}), (QList<TextErgebnis>{{0, "Helvetica"}}));
    const QList<Objekt> o = objekte(0);
    ASSERT_FALSE(o.isEmpty());
    EXPECT_EQ(o.last().text, "Zwanzig");
    EXPECT_FLOAT_EQ(o.last().schriftgroesse, 20);
    EXPECT_FLOAT_EQ(o.last().matrix.e, 72);
    EXPECT_FLOAT_EQ(o.last().matrix.f, 600);
}

TEST_F(TextAendern, GroesseDieKeineIstLaesstDieGroesse) {
    // Null, negative and infinite sizes must not scale the text away.
    for (double g : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        test::OffenesDokument d{seitenPdf()};
        const QList<TextZeile> z = test::warte(as::textZeilenLesen(d.handle(), 1));
        auto a = std::make_shared<const TextAenderung>(
            TextAenderung{.rechteck = z[2].rechteck, .alt = z[2].text, .neu = "Anders", .groesse = g});
        test::warte(as::textAenderungenInDokument(d.handle(), {{0, {a}}}));
        const QList<TextZeile> danach = test::warte(as::textZeilenLesen(d.handle(), 1));
        ASSERT_EQ(danach.size(), 3) << g;
        EXPECT_EQ(danach[2].text.trimmed(), "Anders") << g;
        EXPECT_NEAR(danach[2].rechteck.oben - danach[2].rechteck.unten, z[2].rechteck.oben - z[2].rechteck.unten, 1)
            << g;
    }
}

TEST_F(TextAendern, UnterUndDurchstreichenAufZehnPunkten) {
    const QList<TextZeile> z = zeilen(1);
    auto a = std::make_shared<const TextAenderung>(TextAenderung{
        .unterstrichen = true, .durchgestrichen = true, .rechteck = z[1].rechteck, .alt = z[1].text, .neu = "Zehn"});
    aendern({{0, {a}}});
    QList<Objekt> pfade;
    for (const Objekt& o : objekte(0))
        if (o.typ == FPDF_PAGEOBJ_PATH)
            pfade << o;
    ASSERT_EQ(pfade.size(), 2);
    // The bounds of a stroked line include half its width (0.6 pt) on each side.
    EXPECT_NEAR((pfade[0].rahmen.unten + pfade[0].rahmen.oben) / 2, 600 - 1.2, 0.05);
    EXPECT_NEAR((pfade[1].rahmen.unten + pfade[1].rahmen.oben) / 2, 600 + 2.8, 0.05);
}

TEST_F(TextAendern, NichtGefundenLaesstDieSeiteUndGehtWeiter) {
    const QList<TextZeile> z = zeilen(1);
    // Two changes of the same line: the second no longer finds its text;
    // a missing page gives no entry; the change after them still applies.
    const QList<TextErgebnis> e =
        aendern({{0, {zeile(z[2], "Erstens"), zeile(z[2], "Zweitens"), zeile(z[0], "Dann")}}, {40, {zeile(z[0], "x")}}});
    EXPECT_EQ(e, (QList<TextErgebnis>{{0, "Helvetica"}, {0, TextErgebnis::nichtGefunden()}, {0, "Helvetica"}}));
    EXPECT_FALSE(e[1].gefunden());
    EXPECT_EQ(texte(zeilen(1)), (QStringList{"Dann", "Zehn Punkte", "Erstens"}));
}

TEST_F(TextAendern, AbsatzNeuUmbrochenAnAlterStelleDerZeichenfolge) {
    const QList<TextZeile> z = zeilen(2);
    ASSERT_EQ(texte(z), (QStringList{"Die erste Zeile des Absatzes", "zweite Zeile des Absatzes", "und die dritte",
                                     "Darunter"}));
    const QList<TextZeile> absatz = z.mid(0, 3);
    const QString neu = "Ein neuer Absatz mit etwas mehr Wörtern, der neu umbrochen wird";
    auto a = std::make_shared<const TextAenderung>(
        TextAenderung{.absatzZeilen = absatz, .rechteck = absatz[0].rechteck, .alt = "x", .neu = neu});
    EXPECT_EQ(aendern({{1, {a}}}), (QList<TextErgebnis>{{1, "Helvetica"}}));

    const QList<Objekt> o = objekte(1);
    // The box stays first; the new lines follow it, before "Darunter",
    // although the old second line was drawn before the reference line.
    ASSERT_GE(o.size(), 4);
    EXPECT_EQ(o[0].typ, FPDF_PAGEOBJ_PATH);
    EXPECT_EQ(o.last().text, "Darunter");
    double rechts = 0;
    QStringList gesetzt;
    for (qsizetype i = 1; i + 1 < o.size(); ++i) {
        gesetzt << o[i].text.trimmed();
        rechts = std::max(rechts, o[i].rahmen.rechts);
        EXPECT_FLOAT_EQ(o[i].matrix.e, 72);
        EXPECT_FLOAT_EQ(o[i].matrix.f, 700 - 14 * (i - 1)) << "the measured line distance";
    }
    EXPECT_EQ(gesetzt.size(), 3);
    EXPECT_EQ(gesetzt.join(' '), neu);
    double altRechts = 0;
    for (const TextZeile& l : absatz)
        altRechts = std::max(altRechts, l.rechteck.rechts);
    EXPECT_LE(rechts, altRechts + 0.5) << "wrapped within the old width";
}

TEST_F(TextAendern, AbsatzDerNichtInSeinenRahmenPasstBleibtUnberuehrt) {
    const QList<TextZeile> absatz = zeilen(2).mid(0, 3);
    const QList<Objekt> vorher = objekte(1);
    // Eight lines where three were would print over the line below; a word
    // wider than the paragraph would reach past its right edge. Helvetica
    // has no Ğ: set in another font, the whole paragraph would change its
    // look for one letter.
    const QList<std::pair<QString, QString>> faelle = {
        {"Ein ganz neuer Absatz mit deutlich mehr Wörtern als vorher, damit er nicht mehr in die drei Zeilen passt "
         "und auch nicht in den Raum darunter, der bis zur nächsten Zeile reicht, denn dort steht schon etwas",
         "Unter dem Absatz ist kein Platz für 1 weitere Zeile"},
        {"Donaudampfschifffahrtsgesellschaftskapitänsmütze", "Der neue Text passt nicht"},
        {"Ğanz neu über zwei Zeilen", "Die Schrift des Absatzes hat nicht alle Zeichen"},
    };
    for (const auto& [neu, meldung] : faelle) {
        auto a = std::make_shared<const TextAenderung>(
            TextAenderung{.absatzZeilen = absatz, .rechteck = absatz[0].rechteck, .alt = "x", .neu = neu});
        EXPECT_EQ(aendern({{1, {a}}}), (QList<TextErgebnis>{{1, TextErgebnis::nichtGefunden()}}));
        const QList<Objekt> nachher = objekte(1);
        ASSERT_EQ(nachher.size(), vorher.size());
        for (qsizetype i = 0; i < nachher.size(); ++i)
            EXPECT_EQ(nachher[i].text, vorher[i].text);
        // The preview tells the editor before anything is stored.
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        const SchriftVorschau v = test::warte(as::schriftFuerAenderung(dok.handle(), 2, a));
        Sprache::setzeGewaehlt(std::nullopt);
        EXPECT_TRUE(v.schrift.isEmpty());
        EXPECT_TRUE(v.fehler.startsWith(meldung)) << v.fehler.toStdString();
    }
}

TEST_F(TextAendern, AbsatzBlocksatzZentriertUndSilbentrennung) {
    const QList<TextZeile> absatz = zeilen(2).mid(0, 3);
    double lmin = 1e9, rmax = 0;
    for (const TextZeile& l : absatz) {
        lmin = std::min(lmin, l.rechteck.links);
        rmax = std::max(rmax, l.rechteck.rechts);
    }
    const QString lang = "Donaudampfschifffahrtsgesellschaftskapitän fährt heute";
    const QString kurz = "Der Kapitän fährt heute über den Fluss und grüßt alle am Ufer";
    struct Fall {
        TextAusrichtung ausrichtung;
        bool trennen;
    };
    for (const Fall f : {Fall{TextAusrichtung::block, false}, Fall{TextAusrichtung::zentriert, false},
                         Fall{TextAusrichtung::links, true}}) {
        test::OffenesDokument d{seitenPdf()};
        auto a = std::make_shared<const TextAenderung>(TextAenderung{.silbentrennung = f.trennen,
                                                                     .ausrichtung = f.ausrichtung,
                                                                     .absatzZeilen = absatz,
                                                                     .rechteck = absatz[0].rechteck,
                                                                     .alt = "x",
                                                                     .neu = f.trennen ? lang : kurz});
        const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(d.handle(), {{1, {a}}}));
        ASSERT_EQ(e.size(), 1);
        EXPECT_TRUE(e[0].gefunden());
        const QList<TextZeile> danach = test::warte(as::textZeilenLesen(d.handle(), 2));
        ASSERT_GE(danach.size(), 3);
        const QList<TextZeile> gesetzt = danach.mid(0, danach.size() - 1);
        for (qsizetype i = 0; i < gesetzt.size(); ++i) {
            const PdfRechteck& r = gesetzt[i].rechteck;
            const bool letzte = i + 1 == gesetzt.size();
            if (f.ausrichtung == TextAusrichtung::block && !letzte)
                EXPECT_NEAR(r.rechts, rmax, 1.0) << "justified lines end at the old right edge";
            if (f.ausrichtung == TextAusrichtung::zentriert)
                EXPECT_NEAR((r.links + r.rechts) / 2, (lmin + rmax) / 2, 1.5);
            if (f.trennen) {
                EXPECT_LE(r.rechts, rmax + 0.6) << gesetzt[i].text.toStdString();
            }
        }
        if (f.trennen) {
            // Divided: the line holds a piece of the long word only.
            EXPECT_TRUE(gesetzt[0].text.startsWith("Donaudampf")) << gesetzt[0].text.toStdString();
            EXPECT_FALSE(gesetzt[0].text.contains("kapitän")) << gesetzt[0].text.toStdString();
        }
    }
}

TEST_F(TextAendern, AbsatzMitFehlenderZeileBleibtUnberuehrt) {
    QList<TextZeile> absatz = zeilen(2).mid(0, 3);
    absatz[1].text = "nicht mehr da";
    const QList<Objekt> vorher = objekte(1);
    auto a = std::make_shared<const TextAenderung>(
        TextAenderung{.absatzZeilen = absatz, .rechteck = absatz[0].rechteck, .alt = "x", .neu = "Neu"});
    EXPECT_EQ(aendern({{1, {a}}}), (QList<TextErgebnis>{{1, TextErgebnis::nichtGefunden()}}));
    EXPECT_EQ(objekte(1).size(), vorher.size());
}

TEST_F(TextAendern, AbsatzMitVerschobenemUrsprung) {
    const QList<TextZeile> z = zeilen(3);
    ASSERT_EQ(texte(z), (QStringList{"Eins zwei", "drei vier"}));
    auto a = std::make_shared<const TextAenderung>(
        TextAenderung{.absatzZeilen = z, .rechteck = z[0].rechteck, .alt = "x", .neu = "Fünf"});
    EXPECT_TRUE(aendern({{2, {a}}})[0].gefunden());
    const QList<TextZeile> danach = zeilen(3);
    ASSERT_EQ(texte(danach), (QStringList{"Fünf"}));
    EXPECT_NEAR(danach[0].rechteck.links, z[0].rechteck.links, 1);
}

// Set the way TeX sets a page: words of one line in several text objects
// with kerning inside their TJ arrays, the E of the TeX logo lowered and
// kerned under its neighbours in an object of its own, and a footnote mark
// raised above its line. Replacing a word on every line finds every line.
TEST(TextAendernTeX, ZeilenAusVielenObjektenMitTieferGestelltemE) {
    QList<test::TestSeite> seiten(1);
    seiten[0].inhalt = "BT /F1 10 Tf 72 700 Td [(Both )-20(the T)] TJ ET\n"
                       "BT /F1 10 Tf 116.67 697.85 Td (E) Tj ET\n"
                       "BT /F1 10 Tf 122.09 700 Td [(X Live and )-30(the)] TJ ET\n"
                       "BT /F1 10 Tf 72 688 Td [(the ro)15(ad to )] TJ ET\n"
                       "BT /F1 10 Tf 125 688 Td (the end) Tj ET\n"
                       "BT /F1 10 Tf 72 676 Td (Note) Tj ET\n"
                       "BT /F1 7 Tf 95 679.5 Td (1) Tj ET\n"
                       "BT /F1 10 Tf 100 676 Td (the last) Tj ET\n";
    test::OffenesDokument dok(test::pdfAusSeiten(seiten));
    auto zeilen = [&] { return test::warte(as::textZeilenLesen(dok.handle(), 1)); };
    QStringList vorher;
    for (const TextZeile& z : zeilen())
        vorher << as::_ohneLeerraum(z.text);
    EXPECT_EQ(vorher, (QStringList{"BoththeTEXLiveandthe", "theroadtotheend", "1", "Notethelast"}));

    const auto r = text_aenderung::ersetzenAenderungen(zeilen(), "the", "THE", true, false);
    EXPECT_EQ(r.treffer, 5);
    const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(dok.handle(), {{0, r.aenderungen}}));
    ASSERT_EQ(e.size(), 3);
    for (const TextErgebnis& t : e)
        EXPECT_TRUE(t.gefunden());
    QStringList nachher;
    for (const TextZeile& z : zeilen())
        nachher << as::_ohneLeerraum(z.text);
    EXPECT_EQ(nachher, (QStringList{"BothTHETEXLiveandTHE", "THEroadtoTHEend", "1", "NoteTHElast"}));
}

namespace {

// A paragraph of five lines at 10 pt in the font /F1 of `schrift` (the
// font dictionary's entries).
QByteArray absatzPdf(const QByteArray& schrift) {
    const QByteArray inhalt = "BT /F1 10 Tf 72 700 Td (Die Kapitaene der Donaudampfer) Tj ET\n"
                              "BT /F1 10 Tf 72 688 Td (fahren heute auf dem Fluss und) Tj ET\n"
                              "BT /F1 10 Tf 72 676 Td (gruessen alle Leute am Ufer, die) Tj ET\n"
                              "BT /F1 10 Tf 72 664 Td (ihnen vom Land aus winken und) Tj ET\n"
                              "BT /F1 10 Tf 72 652 Td (lachen.) Tj ET\n";
    return test::seiteMitSchrift(inhalt, schrift,
                                 "<< /Type /FontDescriptor /FontName /ABCDEF+Calibri /Flags 32 /FontBBox [-500 -250 "
                                 "1200 950] /ItalicAngle 0 /Ascent 750 /Descent -250 /CapHeight 630 /StemV 80 >>");
}

// Widths of 500 from `erstes` to 255, 0 for the hyphen.
QByteArray teilmenge(int erstes) {
    QByteArray breiten;
    for (int c = erstes; c <= 255; ++c)
        breiten += c == '-' ? " 0" : " 500";
    return "/Subtype /TrueType /BaseFont /ABCDEF+Calibri /Encoding /WinAnsiEncoding /FirstChar " +
           QByteArray::number(erstes) + " /LastChar 255 /Widths [" + breiten + "] /FontDescriptor 6 0 R";
}

}  // namespace

// A paragraph wrapped again with hyphenation draws a hyphen at a divided
// word only in a font that has one: a subset without it would show an
// empty box there. Without a hyphen words go whole to the next line.
TEST(TextAendernTrennung, StrichNurWoDieSchriftEinenHat) {
    const struct {
        const char* name;
        QByteArray schrift;
        bool strich;
    } faelle[] = {
        {"Helvetica", "/Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding", true},
        {"Teilmenge, Strich ohne Breite", teilmenge(32), false},
        {"Teilmenge ohne Strich und Leerzeichen", teilmenge(46), false},
    };
    const QString neu = QStringLiteral("Die Kapitäne der Donaudampfschiffe grüßen Schifffahrtsgesellschaften "
                                       "und Menschen am Ufer");
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        test::OffenesDokument dok(absatzPdf(f.schrift));
        const QList<TextZeile> absatz = test::warte(as::textZeilenLesen(dok.handle(), 1));
        ASSERT_EQ(absatz.size(), 5);
        auto a = std::make_shared<const TextAenderung>(TextAenderung{
            .silbentrennung = true, .absatzZeilen = absatz, .rechteck = absatz[0].rechteck, .alt = "x", .neu = neu});
        const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(dok.handle(), {{0, {a}}}));
        ASSERT_EQ(e.size(), 1);
        ASSERT_TRUE(e[0].gefunden());
        const QStringList danach = test::zeilenTexte(test::warte(as::textZeilenLesen(dok.handle(), 1)));
        const bool geteilt = std::any_of(danach.cbegin(), danach.cend(), [](const QString& z) { return z.endsWith(u'-'); });
        EXPECT_EQ(geteilt, f.strich) << test::zeigen(danach);
        EXPECT_EQ(as::_ohneLeerraum(text_aenderung::absatzVerbinden(danach)), as::_ohneLeerraum(neu))
            << test::zeigen(danach);
    }
}

namespace {

// Every character of the page that is no space, with its origin.
QList<std::pair<QChar, PdfPunkt>> zeichenOrte(qint64 h) {
    return test::imEngine([h] {
        const PdfiumBindungen& p = pdfium::_pdfiumLaden();
        EngineSeite seite(EngineArbeiter::dokument(h), 0);
        EngineTextSeite text(seite.get());
        QList<std::pair<QChar, PdfPunkt>> orte;
        for (int i = 0; i < p.FPDFText_CountChars(text.get()); ++i) {
            const QChar c(char16_t(p.FPDFText_GetUnicode(text.get(), i)));
            double x = 0, y = 0;
            if (c.isSpace() || p.FPDFText_IsGenerated(text.get(), i) == 1 ||
                !p.FPDFText_GetCharOrigin(text.get(), i, &x, &y))
                continue;
            orte.append({c, {x, y}});
        }
        return orte;
    });
}

}  // namespace

// One word changed in a line kerned by its TJ array: the other words keep
// each character where the page set it, kerns included, as the engine
// reads them and as another reader draws them, also in a line that its
// text matrix widens (TeX justifies lines so, and the engine alone reads
// such kerns unscaled).
TEST(TextAendernTeX, EinWortGeaendertAndereZeichenBleibenAmOrt) {
    for (const char* matrix : {"1 0 0 1 72 700 Tm", "1.014 0 0 1 72 700 Tm", "0.98 0 0 1 72 700 Tm"}) {
        SCOPED_TRACE(matrix);
        QList<test::TestSeite> seiten(1);
        seiten[0].inhalt = "BT /F1 10 Tf " + QByteArray(matrix) +
                           " [(Wir mac)27(hen)-333(das)-333(W)80(ort)-333(an)-35(ders.)] TJ ET\n"
                           "BT /F1 10 Tf 72 686 Td (Darunter) Tj ET\n";
        const QByteArray pdf = test::pdfAusSeiten(seiten);
        test::OffenesDokument dok(pdf);
        const QList<TextZeile> z = test::warte(as::textZeilenLesen(dok.handle(), 1));
        ASSERT_EQ(z.value(0).text.trimmed(), "Wir machen das Wort anders.");
        const auto vorher = zeichenOrte(dok.handle());
        const QList<TextErgebnis> e = test::warte(
            as::textAenderungenInDokument(dok.handle(), {{0, {zeile(z[0], "Wir machen den Wort anders.")}}}));
        ASSERT_EQ(e.size(), 1);
        ASSERT_TRUE(e[0].gefunden());
        const auto nachher = zeichenOrte(dok.handle());
        ASSERT_EQ(nachher.size(), vorher.size());
        const qint64 h = dok.handle();
        const QByteArray gespeichert = test::imEngine([h] { return as::_speichern(EngineArbeiter::dokument(h)); });
        // "Wirmachen" before the changed word, "Wortanders.Darunter" after it.
        const bool gestreckt = qstrcmp(matrix, "1 0 0 1 72 700 Tm") != 0;
        for (qsizetype i = 0; i < vorher.size() && !gestreckt; ++i) {
            if (i >= 9 && i < 12)
                continue;
            SCOPED_TRACE(QString(vorher[i].first).toStdString() + " at " + std::to_string(i));
            EXPECT_EQ(nachher[i].first, vorher[i].first);
            EXPECT_NEAR(nachher[i].second.x, vorher[i].second.x, 0.01);
            EXPECT_NEAR(nachher[i].second.y, vorher[i].second.y, 0.01);
        }
        const QList<test::BoxWort> a = test::seitenWoerter(pdf, 1), b = test::seitenWoerter(gespeichert, 1);
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].text == "das")
                continue;
            SCOPED_TRACE(a[i].text.toStdString());
            EXPECT_EQ(b[i].text, a[i].text);
            EXPECT_NEAR(b[i].x0, a[i].x0, 0.02);
            EXPECT_NEAR(b[i].x1, a[i].x1, 0.02);
        }
    }
}

// A word changed in the first of the lines a paragraph change names goes
// into that line: the other lines stay as they were, nothing is wrapped
// again or hyphenated.
TEST_F(TextAendern, AbsatzMitEinemGeaendertenWortAendertNurSeineZeile) {
    const QList<TextZeile> absatz = zeilen(2).mid(0, 3);
    ASSERT_EQ(texte(absatz), (QStringList{"Die erste Zeile des Absatzes", "zweite Zeile des Absatzes", "und die dritte"}));
    QStringList t;
    for (const TextZeile& l : absatz)
        t << l.text;
    const QString alt = text_aenderung::absatzVerbinden(t);
    QString neu = alt;
    neu.replace(QStringLiteral("erste"), QStringLiteral("eine"));
    auto a = std::make_shared<const TextAenderung>(TextAenderung{
        .silbentrennung = true, .absatzZeilen = absatz, .rechteck = absatz[0].rechteck, .alt = alt, .neu = neu});
    const QList<Objekt> vorher = objekte(1);
    const QList<TextErgebnis> e = aendern({{1, {a}}});
    ASSERT_EQ(e.size(), 1);
    ASSERT_TRUE(e[0].gefunden());
    const QList<TextZeile> danach = zeilen(2);
    EXPECT_EQ(texte(danach).mid(0, 3),
              (QStringList{"Die eine Zeile des Absatzes", "zweite Zeile des Absatzes", "und die dritte"}));
    const QList<Objekt> nachher = objekte(1);
    for (const char* stehen : {"zweite Zeile des Absatzes", "und die dritte", "Darunter"}) {
        SCOPED_TRACE(stehen);
        auto finden = [&](const QList<Objekt>& l) {
            return std::find_if(l.cbegin(), l.cend(), [&](const Objekt& o) { return o.text.trimmed() == stehen; });
        };
        ASSERT_NE(finden(vorher), vorher.cend());
        ASSERT_NE(finden(nachher), nachher.cend());
        EXPECT_EQ(finden(nachher)->matrix.e, finden(vorher)->matrix.e);
        EXPECT_EQ(finden(nachher)->matrix.f, finden(vorher)->matrix.f);
    }
}

// A paragraph edit is wrapped again over the paragraph's width with its
// line distance, never squeezed into its lines: words put before the first
// line make the paragraph longer by lines, in the free room below it (the
// box behind it holds it), hyphenated only where that is asked for.
// Nothing else of the page moves.
TEST_F(TextAendern, AbsatzWaechstUmZeilenStattGestauchtZuWerden) {
    const QList<TextZeile> absatz = zeilen(2).mid(0, 3);
    QStringList t;
    double rmax = 0;
    for (const TextZeile& l : absatz) {
        t << l.text;
        rmax = std::max(rmax, l.rechteck.rechts);
    }
    const QString alt = text_aenderung::absatzVerbinden(t);
    const struct {
        const char* vorn;
        bool trennen;
    } faelle[] = {{"Sammlungen von Floskeln und ", false}, {"Unverstaendlichkeitsfloskelnsammlungen ", true}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.vorn);
        test::OffenesDokument d{seitenPdf()};
        const QString neu = QString::fromUtf8(f.vorn) + alt;
        auto a = std::make_shared<const TextAenderung>(TextAenderung{
            .silbentrennung = f.trennen, .absatzZeilen = absatz, .rechteck = absatz[0].rechteck, .alt = alt, .neu = neu});
        const SchriftVorschau v = test::warte(as::schriftFuerAenderung(d.handle(), 2, a));
        EXPECT_EQ(v.schrift, "Helvetica") << v.fehler.toStdString();
        const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(d.handle(), {{1, {a}}}));
        ASSERT_EQ(e.size(), 1);
        EXPECT_TRUE(e[0].gefunden());

        const QList<TextZeile> danach = test::warte(as::textZeilenLesen(d.handle(), 2));
        const qsizetype n = danach.size() - 1;
        ASSERT_GE(n, 4) << test::zeigen(texte(danach));
        EXPECT_EQ(texte(danach).last(), "Darunter");
        QStringList gesetzt;
        for (qsizetype i = 0; i < n; ++i) {
            gesetzt << danach[i].text;
            EXPECT_LE(danach[i].rechteck.rechts, rmax + 0.6) << danach[i].text.toStdString();
        }
        EXPECT_EQ(text_aenderung::absatzVerbinden(gesetzt), neu);
        EXPECT_EQ(std::any_of(gesetzt.cbegin(), gesetzt.cend(), [](const QString& z) { return z.trimmed().endsWith(u'-'); }),
                  f.trennen)
            << test::zeigen(texte(danach));
        const qint64 h = d.handle();
        const QList<std::pair<double, double>> matrizen = test::imEngine([h] {
            const PdfiumBindungen& p = pdfium::_pdfiumLaden();
            EngineSeite seite(EngineArbeiter::dokument(h), 1);
            QList<std::pair<double, double>> m;
            for (int i = 0; i < p.FPDFPage_CountObjects(seite.get()); ++i) {
                FPDF_PAGEOBJECT o = p.FPDFPage_GetObject(seite.get(), i);
                FS_MATRIX x{};
                if (p.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_TEXT && p.FPDFPageObj_GetMatrix(o, &x))
                    m << std::pair{double(x.a), double(x.f)};
            }
            return m;
        });
        ASSERT_EQ(matrizen.size(), n + 1);
        for (qsizetype i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(matrizen[i].first, 1) << "not squeezed";
            EXPECT_FLOAT_EQ(matrizen[i].second, 700 - 14 * i) << "the paragraph's line distance";
        }
        EXPECT_FLOAT_EQ(matrizen[n].second, 600);
    }
}

// An edit that types over a word gap, joins two words or puts one in
// leaves the words before and after it where the page set them.
TEST(TextAendernLuecke, AenderungUeberEineWortlueckeLaesstDieWoerterDanebenStehen) {
    QList<test::TestSeite> seiten(1);
    seiten[0].inhalt = "BT /F1 12 Tf 72 700 Td (Trace Just Time Type Specialization for Dynamic) Tj ET\n"
                       "BT /F1 12 Tf 72 686 Td (Darunter) Tj ET\n";
    const QByteArray pdf = test::pdfAusSeiten(seiten);
    const QList<test::BoxWort> vorher = test::seitenWoerter(pdf, 1);
    // A word put in needs room: the words before it may close their gaps.
    const QStringList danach{"Specialization", "for", "Dynamic", "Darunter"};
    const QList<std::pair<QString, QStringList>> faelle{
        {QStringLiteral("Trace Just Time-Type Specialization for Dynamic"), QStringList{"Trace", "Just"} + danach},
        {QStringLiteral("Trace Just TimeType Specialization for Dynamic"), QStringList{"Trace", "Just"} + danach},
        {QStringLiteral("Trace Just Time Typ Set Specialization for Dynamic"), danach}};
    for (const auto& [neu, bleiben] : faelle) {
        SCOPED_TRACE(neu.toStdString());
        test::OffenesDokument dok(pdf);
        const QList<TextZeile> z = test::warte(as::textZeilenLesen(dok.handle(), 1));
        ASSERT_FALSE(z.isEmpty());
        const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(dok.handle(), {{0, {zeile(z[0], neu)}}}));
        ASSERT_EQ(e.size(), 1);
        ASSERT_TRUE(e[0].gefunden());
        const qint64 h = dok.handle();
        const QByteArray gespeichert = test::imEngine([h] { return as::_speichern(EngineArbeiter::dokument(h)); });
        QStringList gelesen;
        const QList<test::BoxWort> nachher = test::seitenWoerter(gespeichert, 1);
        for (const test::BoxWort& w : nachher)
            gelesen << w.text;
        EXPECT_EQ(gelesen.join(u' '), neu + " Darunter");
        for (const test::BoxWort& a : vorher) {
            if (!bleiben.contains(a.text))
                continue;
            const auto b = std::find_if(nachher.cbegin(), nachher.cend(),
                                        [&](const test::BoxWort& w) { return w.text == a.text; });
            ASSERT_NE(b, nachher.cend()) << a.text.toStdString();
            EXPECT_NEAR(b->x0, a.x0, 0.02) << a.text.toStdString();
            EXPECT_NEAR(b->x1, a.x1, 0.02) << a.text.toStdString();
        }
    }
}
