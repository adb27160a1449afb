// The link target made of what a user types.

#include "data/kommentare/kommentar_export.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(LinkZielAus, SeitenzahlAdresseMailUndLeer) {
    const struct {
        const char* eingabe;
        std::optional<QString> ziel;
    } faelle[] = {
        {"42", "seite:42"},
        {" 00042 ", "seite:42"},
        {"99999", "seite:99999"},
        {"123456", "https://123456"},
        {"HTTPS://Beispiel.de/x", "HTTPS://Beispiel.de/x"},
        {"mailto:a@b.de", "mailto:a@b.de"},
        {"anna@beispiel.de", "mailto:anna@beispiel.de"},
        {"anna@beispiel", "https://anna@beispiel"},
        {"beispiel.de", "https://beispiel.de"},
        {"ftp://x.de", "https://ftp://x.de"},
        {"-3", "https://-3"},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(kommentar_export::linkZielAus(QString::fromUtf8(f.eingabe)), f.ziel) << f.eingabe;
}
