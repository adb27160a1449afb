#include "data/dokument/seiten_zusatz.h"
#include "data/struktur/seitenbeschriftung.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmor;

TEST(SeitenZusatz, PlatzhalterFuerEineSeite) {
    const QDate heute(2025, 3, 5);
    struct Fall {
        QString text;
        int startnummer;
        int stellen;
        QString datei;
        QString erwartet;
    };
    const Fall faelle[] = {
        {"Seite {seite} von {seiten}", 1, 0, "a.pdf", "Seite 3 von 12"},
        {"{nr}", 1000, 6, "a.pdf", "001002"},
        {"{nr}", 1000, 0, "a.pdf", "1002"},
        {"{nr}", 1, 2, "a.pdf", "03"},
        {"{Seite} {unbekannt} {seite}", 1, 0, "a.pdf", "{Seite} {unbekannt} 3"},
        {"{datum}", 1, 0, "a.pdf", "05.03.2025"},
        // The file name is put in before {nr} and after {seite}.
        {"{datei}", 7, 0, "{seite}-{nr}.pdf", "{seite}-9.pdf"},
    };
    for (const Fall& f : faelle) {
        SeitenZusatz z;
        z.text = f.text;
        z.startnummer = f.startnummer;
        z.stellen = f.stellen;
        EXPECT_EQ(z.fuerSeite(f.datei, 3, 12, heute), f.erwartet) << f.text.toStdString();
    }
}

TEST(SeitenZusatz, JsonFormUndLagen) {
    SeitenZusatz z;
    z.text = "Entwurf";
    z.lage = ZusatzLage::mitte;
    z.groesse = 48;
    z.farbe = 0x80FF0000;
    z.winkel = 45;
    z.rand = 10;
    EXPECT_EQ(z.toJson().dump(),
              R"({"text":"Entwurf","lage":"mitte","groesse":48.0,"farbe":2164195328,"winkel":45.0,"rand":28.0,)"
              R"("startnummer":1,"stellen":0})");
    SeitenZusatz hintergrund;
    hintergrund.lage = ZusatzLage::hintergrund;
    hintergrund.bild = QByteArray("\xFF\xD8\xFF", 3);
    hintergrund.bildBreite = 2;
    hintergrund.bildHoehe = 1;
    const auto j = hintergrund.toJson();
    EXPECT_EQ(j["bild"], "/9j/");
    EXPECT_EQ(j["bildBreite"], 2);
    EXPECT_EQ(std::prev(j.end()).key(), "bildHoehe");

    EXPECT_EQ(ZusatzLage(ZusatzLage::untenMitte).textform(), "ZusatzLage.untenMitte");
    EXPECT_EQ(ZusatzLage(ZusatzLage::obenRechts).bezeichnung(), "Oben rechts");
}

TEST(Seitenbeschriftung, NummernTexte) {
    using seitenbeschriftung::nummerText;
    EXPECT_EQ(nummerText(NummernStil::buchstabeGross, 28), "BB");
    EXPECT_EQ(nummerText(NummernStil::buchstabeKlein, 1), "a");
    EXPECT_EQ(nummerText(NummernStil::buchstabeKlein, 53), "aaa");
    EXPECT_EQ(nummerText(NummernStil::roemischKlein, 1994), "mcmxciv");
    EXPECT_EQ(nummerText(NummernStil::roemischGross, 4000), "MMMM");
    EXPECT_EQ(nummerText(NummernStil::roemischGross, 0), "");
    EXPECT_EQ(nummerText(NummernStil::dezimal, 12), "12");
    EXPECT_EQ(nummerText(NummernStil::keiner, 5), "");
    EXPECT_EQ(seitenbeschriftung::beschriftungenFuer(2, 4, NummernStil::keiner, "", 1),
              (QList<std::optional<QString>>{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(seitenbeschriftung::beschriftungenFuer(2, 3, NummernStil::keiner, "Titel", 1),
              (QList<std::optional<QString>>{"Titel", "Titel"}));
}
