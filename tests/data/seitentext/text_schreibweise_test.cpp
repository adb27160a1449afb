// Letter case of a text in the four styles.

#include "data/seitentext/text_schreibweise.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(TextSchreibweise, FaelleJeArt) {
    struct Fall {
        QString art;
        QString ein;
        QString aus;
    };
    const Fall faelle[] = {
        {"gross", "Straße", "STRASSE"},
        {"gross", "über größe", "ÜBER GRÖSSE"},
        {"klein", "ÄRGER Im BÜRO", "ärger im büro"},
        {"satz", "hallo WELT. wie geht's?\nneue zeile", "Hallo welt. Wie geht's?\nNeue zeile"},
        {"satz", "z. b. so", "Z. B. So"},
        {"satz", "ende!  zwei\n\n  drei", "Ende!  Zwei\n\n  Drei"},
        // Only a letter at the very start counts there; a full stop with no
        // space after it starts nothing.
        {"satz", "  leer am anfang", "  leer am anfang"},
        {"satz", "version 1.5a und mehr", "Version 1.5a und mehr"},
        // A digit after the sentence end takes the place of the letter.
        {"satz", "gut. 3 äpfel", "Gut. 3 äpfel"},
        {"woerter", "o'neil-straße 5a", "O'Neil-Straße 5a"},
        {"woerter", "ÄPFEL und BIRNEN", "Äpfel Und Birnen"},
        {"woerter", "x2y z", "X2y Z"},
        {"unbekannt", "So Bleibt ES", "So Bleibt ES"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(text_schreibweise::schreibweiseAendern(f.ein, f.art), f.aus)
            << f.art.toStdString() << ": " << f.ein.toStdString();
    for (const auto& [art, titel] : text_schreibweise::arten())
        EXPECT_EQ(text_schreibweise::schreibweiseAendern(QString(), art), QString()) << art.toStdString();
}

TEST(TextSchreibweise, ZeichenAusserhalbDerGrundebene) {
    // A letter outside the basic plane (Deseret) is changed as one letter,
    // never split into halves.
    const QString klein = QString::fromUcs4(U"\U00010428bc def");
    const QString gross = QString::fromUcs4(U"\U00010400bc Def");
    EXPECT_EQ(text_schreibweise::schreibweiseAendern(klein, "woerter"), gross);
    EXPECT_EQ(text_schreibweise::schreibweiseAendern(klein, "satz"), QString::fromUcs4(U"\U00010400bc def"));
}
