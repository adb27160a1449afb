/*
 * Checks what is stamped onto pages, and the page labels, against values worked out by hand.
 * Tables drive the text, placement and picture tests: each row gets a fresh SeitenZusatz or a
 * plain function call, so no state passes between rows. Placement takes the page size, quarter
 * turns and text width as plain numbers, so no document is opened and no font measured.
 */
#include "data/dokument/seiten_zusatz.h"
#include "data/struktur/seitenbeschriftung.h"

#include <cmath>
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
    // Every row is asked for page 3 of 12, so {nr} is startnummer plus 2. stellen pads the digits
    // with zeros and leaves the sign out of the count: -10 gives -8, at four digits -0008.
    const Fall faelle[] = {
        {"Seite {seite} von {seiten}", 1, 0, "a.pdf", "Seite 3 von 12"},
        {"{nr}", 1000, 6, "a.pdf", "001002"},
        {"{nr}", 1000, 0, "a.pdf", "1002"},
        {"{nr}", 1, 2, "a.pdf", "03"},
        {"{nr}", -10, 4, "a.pdf", "-0008"},
        {"{nr}", -1, 0, "a.pdf", "1"},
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
    // Comparing the whole string also pins the key order and the number form: 48 is written as
    // 48.0, the colour as an unsigned decimal, and the margin of 10 as 28.0.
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
    // Holds only while keys keep their insertion order; sorted, bildHoehe would not be last.
    EXPECT_EQ(std::prev(j.end()).key(), "bildHoehe");

    EXPECT_EQ(ZusatzLage(ZusatzLage::untenMitte).textform(), "ZusatzLage.untenMitte");
    EXPECT_EQ(ZusatzLage(ZusatzLage::obenRechts).bezeichnung(), "Oben rechts");
}

TEST(Seitenbeschriftung, NummernTexte) {
    using seitenbeschriftung::nummerText;
    // Past z the same letter is repeated: for 28, 27 / 26 + 1 = 2 letters, and 27 % 26 = 1 picks
    // B.
    EXPECT_EQ(nummerText(NummernStil::buchstabeGross, 28), "BB");
    EXPECT_EQ(nummerText(NummernStil::buchstabeKlein, 1), "a");
    EXPECT_EQ(nummerText(NummernStil::buchstabeKlein, 53), "aaa");
    EXPECT_EQ(nummerText(NummernStil::roemischKlein, 1994), "mcmxciv");
    EXPECT_EQ(nummerText(NummernStil::roemischGross, 4000), "MMMM");
    EXPECT_EQ(nummerText(NummernStil::roemischGross, 0), "");
    EXPECT_EQ(nummerText(NummernStil::dezimal, 12), "12");
    EXPECT_EQ(nummerText(NummernStil::keiner, 5), "");
    // Both ends of the range count, so 2 to 4 gives three entries. A prefix without a number style
    // is still a label; without either the entry is nullopt.
    EXPECT_EQ(seitenbeschriftung::beschriftungenFuer(2, 4, NummernStil::keiner, "", 1),
              (QList<std::optional<QString>>{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(seitenbeschriftung::beschriftungenFuer(2, 3, NummernStil::keiner, "Titel", 1),
              (QList<std::optional<QString>>{"Titel", "Titel"}));
}

TEST(SeitenZusatz, PlatzDerTexteAufGedrehtenUndUngedrehtenSeiten) {
    struct Fall {
        ZusatzLage lage;
        double groesse, winkel;
        int viertel;
        double breite, hoehe, text;
        ZusatzPlatz erwartet;
    };
    // Expected values are angle, x and y on the unrotated page. At the top, y leaves room for 0.7
    // of the font size: 800 - 28 - 7 = 765. One quarter turn maps a shown point (x, y) to (width -
    // y, x), so the footer's (371, 28) becomes (567, 371), and the turn's 90° is added to the
    // text's own angle.
    const Fall faelle[] = {
        {ZusatzLage::untenMitte, 10, 0, 0, 595.28, 841.89, 100, {0, 247.64, 28}},
        {ZusatzLage::obenRechts, 10, 0, 0, 600, 800, 100, {0, 600 - 28 - 100, 765}},
        {ZusatzLage::obenLinks, 10, 0, 0, 600, 800, 100, {0, 28, 765}},
        // Seen on the turned page 842 wide and 595 high the footer stands as
        // on an upright page: centred, 28 pt above the shown bottom edge.
        {ZusatzLage::untenMitte, 10, 0, 1, 595, 842, 100, {90, 595 - 28, 371}},
        {ZusatzLage::untenLinks, 10, 0, 2, 595, 842, 100, {180, 595 - 28, 842 - 28}},
        {ZusatzLage::untenRechts, 10, 0, 3, 595, 842, 100, {270, 28, 842 - (28 + 842 - 56 - 100)}},
        // A watermark's rotated box is centred on the page.
        {ZusatzLage::mitte, 72, 0, 0, 600, 800, 200, {0, 200, 400 - 0.35 * 72}},
        {ZusatzLage::mitte, 72, 90, 0, 600, 800, 200, {90, 300 + 0.35 * 72, 300}},
        {ZusatzLage::mitte, 72, 45, 1, 600, 800, 0, {135, 600 - (300 - 0.35 * 72 * std::cos(M_PI / 4)),
                                                     400 + 0.35 * 72 * std::sin(M_PI / 4)}},
    };
    for (const Fall& f : faelle) {
        SeitenZusatz z;
        z.lage = f.lage;
        z.groesse = f.groesse;
        z.winkel = f.winkel;
        const ZusatzPlatz p = seiten_zusatz::zusatzPlatz(z, f.viertel, f.breite, f.hoehe, f.text);
        EXPECT_NEAR(p.winkel, f.erwartet.winkel, 1e-9) << z.lage.name().toStdString() << " " << f.viertel;
        EXPECT_NEAR(p.x, f.erwartet.x, 1e-6) << z.lage.name().toStdString() << " " << f.viertel;
        EXPECT_NEAR(p.y, f.erwartet.y, 1e-6) << z.lage.name().toStdString() << " " << f.viertel;
    }
}

TEST(SeitenZusatz, HintergrundBildEingepasstMittigUndAufrecht) {
    using M = std::array<double, 6>;
    struct Fall {
        int breite, hoehe, viertel;
        double x0, y0, w, h;
        M erwartet;
    };
    // The matrix maps the unit square onto the page. In the first row the scale is the smaller of
    // 600 / 1000 and 800 / 500, so the picture is 600 × 300 and starts at (800 - 300) / 2 = 250.
    // The origin x0, y0 is added last, giving 10 and 270 in the second row.
    const Fall faelle[] = {
        {1000, 500, 0, 0, 0, 600, 800, {600, 0, 0, 300, 0, 250}},
        {1000, 500, 0, 10, 20, 600, 800, {600, 0, 0, 300, 10, 270}},
        // Shown 800 wide and 600 high: the picture fills 800 × 400 and its
        // bottom edge runs up the unrotated page's right side.
        {1000, 500, 1, 0, 0, 600, 800, {0, 800, -400, 0, 500, 0}},
        {1000, 500, 2, 0, 0, 600, 800, {-600, 0, 0, -300, 600, 550}},
        {1000, 500, 3, 0, 0, 600, 800, {0, -800, 400, 0, 100, 800}},
        // A picture without size never divides by zero.
        {0, 0, 0, 0, 0, 600, 800, {0, 0, 0, 0, 300, 400}},
    };
    for (const Fall& f : faelle) {
        const M m = seiten_zusatz::hintergrundMatrix(f.breite, f.hoehe, f.viertel, f.x0, f.y0, f.w, f.h);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(m[i], f.erwartet[i], 1e-9) << f.breite << "x" << f.hoehe << " q" << f.viertel << " [" << i << "]";
    }
}
