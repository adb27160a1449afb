// Every path that sets new text takes a font that has its characters: a
// table cell, a placed text, a header, a watermark, a stamp and a replaced
// line in Japanese come out in an installed font with the glyphs (here the
// Droid fallback font), never as empty boxes in a font without them; what
// no installed font has is left out and named by the save.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/seitentext/schrift_stil.h"
#include "data/seitentext/tabelle.h"
#include "data/seitentext/text_objekt_pdfium.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <functional>

using namespace velmor;

TEST(NeueTexteSchriften, JapanischInJedemWegInEinerSchriftMitDenZeichen) {
    ASSERT_TRUE(SchriftDateien::system().mitZeichen({U'日', U'本'}))
        << "an installed TrueType font with Japanese characters (fonts-droid-fallback)";
    const std::optional<QString> sprache = Sprache::gewaehlt();
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    // U+0378 is no character at all: no font has it.
    const QString unbekannt = QString::fromUcs4(U"\u0378");
    const struct Fall {
        const char* name;
        // Puts `text` onto page 1 of the model the way the command does.
        std::function<void(PdfBearbeitung&, const QString&)> setzen;
        bool flach = false;
    } faelle[] = {
        {"Tabelle",
         [](PdfBearbeitung& m, const QString& t) {
             anmerkungs_bearbeitung::seitenTexteHinzufuegen(
                 m, 0, tabelle::tabelleAlsSeitenTexte({60, 500, 360, 560}, {.zellen = {{"Kopf", t}, {t, "x"}}}));
         }},
        {"Seitentext",
         [](PdfBearbeitung& m, const QString& t) {
             anmerkungs_bearbeitung::seitenTextHinzufuegen(
                 m, 0, std::make_shared<const SeitenText>(SeitenText{.position = {60, 400}, .text = t}));
         }},
        {"Kopfzeile",
         [](PdfBearbeitung& m, const QString& t) {
             seiten_bearbeitung::zusatzSetzen(m, SeitenZusatz{.text = t, .lage = ZusatzLage::obenLinks});
         }},
        {"Wasserzeichen",
         [](PdfBearbeitung& m, const QString& t) {
             seiten_bearbeitung::zusatzSetzen(m, SeitenZusatz{.text = t, .lage = ZusatzLage::mitte, .groesse = 40});
         }},
        {"Stempel",
         [](PdfBearbeitung& m, const QString& t) {
             anmerkungs_bearbeitung::anmerkungHinzufuegen(
                 m, 0,
                 Anmerkung::neu({.art = AnmerkungsArt::stempel, .punkte = {{300, 300}, {450, 330}}, .farbe = 0xFF2E7D32,
                                 .breite = 2, .text = t, .groesse = 12, .massstab = 100}));
         },
         true},
        {"Ersetzen",
         [](PdfBearbeitung& m, const QString& t) {
             const std::optional<TextObjektInfo> info =
                 test::warteAuf(anmerkungen_schreiben::textObjektBei(m.quellen().first()->handle(), 1, {60, 703}));
             ASSERT_TRUE(info);
             anmerkungs_bearbeitung::textAendern(
                 m, 0, std::make_shared<const TextAenderung>(
                           TextAenderung{.rechteck = info->rechteck, .alt = info->text, .neu = t}));
         }},
    };
    for (const Fall& fall : faelle) {
        for (const bool mitUnbekanntem : {false, true}) {
            SCOPED_TRACE(std::string(fall.name) + (mitUnbekanntem ? " mit U+0378" : ""));
            const QString text = QStringLiteral("日本語") + (mitUnbekanntem ? unbekannt : QString());
            const auto m = test::warteAuf(dokument_laden::oeffnen(
                test::pdfAusSeiten({{.inhalt = test::textInhalt("Hallo", 50, 700)}}), "japanisch.pdf"));
            fall.setzen(*m, text);
            const SpeicherErgebnis s = test::warteAuf(fall.flach ? dokument_speichern::speichernAbgeflacht(*m, false)
                                                                 : dokument_speichern::speichern(*m, true, false));
            const QString schriften = QString::fromUtf8(test::programmAusgabe("pdffonts", {}, s.pdf));
            EXPECT_TRUE(schriften.contains("DroidSansFallback")) << schriften.toStdString();
            EXPECT_TRUE(test::pdftotext(s.pdf).first.contains(QStringLiteral("日本語")));
            // Only the character no font has is named, with its page.
            const QString genannt = s.ohneZeichen.join(" | ");
            if (mitUnbekanntem)
                EXPECT_TRUE(genannt.contains("U+0378") && genannt.contains("Seite 1")) << genannt.toStdString();
            else
                EXPECT_TRUE(s.ohneZeichen.isEmpty()) << genannt.toStdString();
            test::warteAuf(m->dispose());
        }
    }
    Sprache::setzeGewaehlt(sprache);
}

// A text no installed font sets alone, Latin beside Japanese: each part in
// a font that has it, one after the other on the line, nothing left out.
TEST(NeueTexteSchriften, LateinNebenJapanischAlsSeitentextUndTabelle) {
    if (!SchriftDateien::system().mitZeichen({U'日', U'本'}))
        GTEST_SKIP() << "no installed TrueType font with Japanese characters (fonts-droid-fallback)";
    const QString text = QStringLiteral("Geheim 日本語");
    const struct Fall {
        const char* name;
        std::function<void(PdfBearbeitung&)> setzen;
    } faelle[] = {
        {"Seitentext",
         [&](PdfBearbeitung& m) {
             anmerkungs_bearbeitung::seitenTextHinzufuegen(
                 m, 0, std::make_shared<const SeitenText>(SeitenText{.position = {60, 400}, .text = text}));
         }},
        {"Tabelle",
         [&](PdfBearbeitung& m) {
             anmerkungs_bearbeitung::seitenTexteHinzufuegen(
                 m, 0, tabelle::tabelleAlsSeitenTexte({60, 500, 360, 560}, {.zellen = {{"Kopf", text}}}));
         }},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const auto m = test::warteAuf(dokument_laden::oeffnen(
            test::pdfAusSeiten({{.inhalt = test::textInhalt("Hallo", 50, 700)}}), "gemischt.pdf"));
        fall.setzen(*m);
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_TRUE(s.ohneZeichen.isEmpty()) << s.ohneZeichen.join(" | ").toStdString();
        const QString gelesen = test::pdftotext(s.pdf).first;
        EXPECT_TRUE(gelesen.contains(text)) << gelesen.toStdString();
        test::warteAuf(m->dispose());
    }
}

// Free texts, text boxes and callouts in Cyrillic, Hungarian and with a
// symbol, saved as annotations (not flattened): their appearance sets the
// text in an embedded installed font that has the characters, so a reader
// shows them instead of the "ÿ" the standard font's encoding turns them into.
TEST(NeueTexteSchriften, FreitextKastenUndLegendeAusserhalbVonWinAnsi) {
    const QString text = QStringLiteral("Привет ő ⌘");
    const std::optional<QString> datei = SchriftDateien::system().mitZeichen({U'П', U'ő', U'⌘'});
    ASSERT_TRUE(datei) << "an installed TrueType font with Cyrillic, ő and ⌘ (fonts-dejavu-core)";
    const std::optional<QString> sprache = Sprache::gewaehlt();
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const struct Fall {
        AnmerkungsArt art;
        QList<PdfPunkt> punkte;
    } faelle[] = {
        {AnmerkungsArt::text, {{60, 500}}},
        {AnmerkungsArt::textkasten, {{60, 500}}},
        {AnmerkungsArt::legende, {{100, 500}, {50, 420}}},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.art.name().toStdString());
        const auto m = test::warteAuf(dokument_laden::oeffnen(
            test::pdfAusSeiten({{.inhalt = test::textInhalt("Hallo", 50, 700)}}), "kyrillisch.pdf"));
        anmerkungs_bearbeitung::anmerkungHinzufuegen(
            *m, 0,
            Anmerkung::neu({.art = fall.art, .punkte = fall.punkte, .farbe = 0xFF000000, .breite = 1, .text = text,
                            .groesse = 12}));
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        const QString schriften = QString::fromUtf8(test::programmAusgabe("pdffonts", {}, s.pdf));
        EXPECT_TRUE(schriften.contains(QFileInfo(*datei).completeBaseName())) << schriften.toStdString();
        // Upright text is set in an upright face, not the family's italic.
        EXPECT_FALSE(schriften.contains("Oblique") || schriften.contains("Italic")) << schriften.toStdString();
        const QString gelesen = test::pdftotext(s.pdf).first;
        EXPECT_TRUE(gelesen.contains(QStringLiteral("Привет")) && gelesen.contains(u'ő') && gelesen.contains(u'⌘'))
            << gelesen.toStdString();
        EXPECT_FALSE(gelesen.contains(u'ÿ')) << gelesen.toStdString();
        EXPECT_TRUE(s.ohneZeichen.isEmpty()) << s.ohneZeichen.join(" | ").toStdString();
        test::warteAuf(m->dispose());
    }
    Sprache::setzeGewaehlt(sprache);
}

// A footer whose character no font has is named once for all the pages it
// is missing on, not once per page: pages 1, 2 and 4 read "1–2, 4".
TEST(NeueTexteSchriften, FehlendesZeichenEinerFusszeileEinmalFuerAlleSeiten) {
    const std::optional<QString> sprache = Sprache::gewaehlt();
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    QList<test::TestSeite> seiten(4, test::TestSeite{.inhalt = test::textInhalt("Hallo", 50, 700)});
    const auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfAusSeiten(seiten), "fusszeile.pdf"));
    SeitenZusatz z;
    z.text = QStringLiteral("Akte ") + QString::fromUcs4(U"\u0378") + QStringLiteral(" {seite}");
    seiten_bearbeitung::zusatzSetzen(*m, z, QSet<int>{0, 1, 3});
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    ASSERT_EQ(s.ohneZeichen.size(), 1) << s.ohneZeichen.join(" | ").toStdString();
    EXPECT_TRUE(s.ohneZeichen.first().startsWith(QStringLiteral("Zeichen U+0378 auf den Seiten 1–2, 4 (Schrift ")))
        << s.ohneZeichen.first().toStdString();
    test::warteAuf(m->dispose());
    Sprache::setzeGewaehlt(sprache);
}
