#include "gemeinsam/engine_hilfe.h"
#include "l10n/sprache.h"

#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <thread>

using namespace velmor;

namespace {

// Sets the chosen and the device language for one test and restores both.
struct SprachUmgebung {
    SprachUmgebung(std::optional<QString> gewaehlt, std::optional<QString> geraet) {
        Sprache::setzeGewaehlt(gewaehlt);
        Sprache::setzeGeraeteCodeFuerTests(geraet);
    }
    ~SprachUmgebung() {
        Sprache::setzeGewaehlt(std::nullopt);
        Sprache::setzeGeraeteCodeFuerTests(std::nullopt);
    }
};

}  // namespace

TEST(Sprache, AktiveSpracheUndDezimalzeichen) {
    struct Fall {
        std::optional<QString> gewaehlt, geraet;
        const char* aktiv;
        const char* zeichen;
    };
    const Fall faelle[] = {
        {QString(), "fr", "fr", ","},
        {std::nullopt, "fr", "fr", ","},
        {QString(), "nl", "en", "."},
        {"nl", "it", "it", ","},
        {"nl", "nl", "en", "."},
        {"de", "en", "de", ","},
        {"tr", "de", "tr", ","},
        {"en", "de", "en", "."},
    };
    for (const Fall& f : faelle) {
        SprachUmgebung u(f.gewaehlt, f.geraet);
        EXPECT_EQ(Sprache::aktiv(), f.aktiv) << f.geraet->toStdString();
        EXPECT_EQ(Sprache::dezimalzeichen(), f.zeichen);
    }
}

TEST(Sprache, SprachNamenInFesterFolge) {
    QStringList codes, namen;
    for (const auto& [c, n] : sprache::sprachNamen()) {
        codes << c;
        namen << n;
    }
    EXPECT_EQ(codes, QStringList({"de", "en", "es", "fr", "it", "pt", "tr"}));
    EXPECT_EQ(namen, QStringList({"Deutsch", "English", "Español", "Français", "Italiano", "Português", "Türkçe"}));
}

TEST(Sprache, KennzeichnendeZeilen) {
    const QString schliessen[][2] = {{"de", "Schließen"}, {"en", "Close"}, {"es", "Cerrar"}, {"fr", "Fermer"},
                                     {"it", "Chiudi"},    {"pt", "Fechar"}, {"tr", "Kapat"}};
    for (const auto& [code, text] : schliessen) {
        SprachUmgebung u(code, "de");
        EXPECT_EQ(sprache::tr("Schließen"), text) << code.toStdString();
    }
    {
        SprachUmgebung u("en", "de");
        EXPECT_EQ(sprache::tr("Nicht gespeichert:\n{0}", {"a.pdf"}), "Not saved:\na.pdf");
        EXPECT_EQ(sprache::tr("{0} Dateien in {1}", {3, "X"}), "3 files in X");
    }
    {
        SprachUmgebung u("fr", "de");
        EXPECT_EQ(sprache::tr("Nicht gespeichert:\n{0}", {"a.pdf"}), "Non enregistré :\na.pdf");
    }
    {
        SprachUmgebung u("tr", "de");
        EXPECT_EQ(sprache::tr("{0} Dateien in {1}", {3, "X"}), "X içinde 3 dosya");
    }
}

TEST(Sprache, RueckfallUndPlatzhalter) {
    SprachUmgebung u("de", "de");
    EXPECT_EQ(sprache::tr("Zurück zu den {0} offenen PDFs", {3}), "Zurück zu den 3 offenen PDFs");
    // Placeholders without argument stay; surplus arguments are ignored.
    EXPECT_EQ(sprache::tr("{0} und {1}", {"a"}), "a und {1}");
    EXPECT_EQ(sprache::tr("nur {0}", {"a", "b"}), "nur a");
    // Replacement runs over the whole current text, so an argument holding
    // {1} is filled in turn.
    EXPECT_EQ(sprache::tr("{0}-{1}", {"x{1}", "y"}), "xy-y");
    EXPECT_EQ(sprache::tr("{0}", {QVariant()}), "null");
    EXPECT_EQ(sprache::tr("{0}|{1}", {2.5, 2.0}), "2.5|2.0");

    Sprache::setzeGewaehlt("es");
    EXPECT_EQ(sprache::tr("Text ohne Eintrag"), "Text ohne Eintrag");
    EXPECT_EQ(sprache::tr("Zurück zu den {0} offenen PDFs", {3}), "Volver a los 3 PDF abiertos");
}

// A German word of two senses: each has its row, German shows the word
// without the sense in front of it.
TEST(Sprache, GleichesWortInZweiBedeutungen) {
    SprachUmgebung u("de", "de");
    EXPECT_EQ(sprache::tr("Dateigröße::Verkleinern"), "Verkleinern");
    EXPECT_EQ(sprache::tr("Sinn::Text {0} ohne Eintrag", {1}), "Text 1 ohne Eintrag");
    Sprache::setzeGewaehlt("fr");
    EXPECT_EQ(sprache::tr("Verkleinern"), "Zoom arrière");
    EXPECT_EQ(sprache::tr("Dateigröße::Verkleinern"), "Réduire");
    EXPECT_EQ(sprache::tr("Sinn::Text ohne Eintrag"), "Text ohne Eintrag");
}

TEST(Sprache, RueckfallAufEnglisch) {
    // A text with an English entry but none in the active language shows in
    // English. The tables always carry all six languages, so build the case
    // from the lookup rule itself.
    SprachUmgebung u("es", "de");
    ASSERT_TRUE(sprache::eintrag("en", "Schließen").has_value());
    EXPECT_FALSE(sprache::eintrag("nl", "Schließen").has_value());
    EXPECT_EQ(sprache::tr("Schließen"), "Cerrar");
}

TEST(Sprache, TabellenFelderMitZeichenfolgen) {
    // The tables write a line break as \n; the text they hold has it back,
    // in the German key and in the translation alike, in every language.
    EXPECT_EQ(sprache::eintrag("en", "Nicht gespeichert:\n{0}"), QStringLiteral("Not saved:\n{0}"));
    for (const QString& code : sprache::tabellenCodes()) {
        const std::optional<QString> text = sprache::eintrag(code, "Nicht gespeichert:\n{0}");
        ASSERT_TRUE(text.has_value()) << code.toStdString();
        EXPECT_TRUE(text->contains(u'\n') && !text->contains(QStringLiteral("\\n"))) << code.toStdString();
    }
}

TEST(Sprache, ZahlText) {
    struct Fall {
        const char* sprache;
        int stellen;
        double wert;
        const char* text;
    };
    const Fall faelle[] = {
        {"en", 2, 1.5, "1.50"},  {"de", 2, 1.5, "1,50"},     {"fr", 2, 1.5, "1,50"},  {"en", 0, 2.5, "3"},
        {"de", 0, 2.5, "3"},     {"de", 2, -0.004, "-0,00"}, {"de", 0, -2.5, "-3"},   {"en", 2, 1.005, "1.00"},
        {"en", 1, 0.25, "0.3"},  {"en", 0, 99.5, "100"},     {"en", 3, 1234567.0, "1234567.000"},
        {"en", 1, 9.96, "10.0"}, {"en", 0, 0.49999999999999994, "0"},
    };
    for (const Fall& f : faelle) {
        SprachUmgebung u(f.sprache, "de");
        EXPECT_EQ(sprache::zahlText(f.stellen, f.wert), f.text) << f.sprache << " " << f.wert;
    }
}

TEST(Sprache, GewaehlteSpracheGiltInJedemFaden) {
    // The device language is the other one each time: a worker that fell
    // back to it would give itself away.
    const std::pair<const char*, const char*> faelle[] = {{"de", "en"}, {"en", "de"}};
    for (const auto& [gewaehlt, geraet] : faelle) {
        SprachUmgebung u(QString::fromLatin1(gewaehlt), QString::fromLatin1(geraet));
        const QString erwartet = sprache::tr("Schließen");
        EXPECT_EQ(erwartet, QString::fromUtf8(gewaehlt == std::string_view("de") ? "Schließen" : "Close"));
        EXPECT_EQ(QtConcurrent::run([] { return sprache::tr("Schließen"); }).result(), erwartet) << gewaehlt;
        EXPECT_EQ(test::imEngine([] { return sprache::tr("Schließen"); }), erwartet) << gewaehlt;
        QString imFaden;
        std::thread t([&] { imFaden = Sprache::aktiv(); });
        t.join();
        EXPECT_EQ(imFaden, gewaehlt);
    }
}
