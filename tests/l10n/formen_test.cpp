// The forms beyond the words: plural forms per language, sizes and dates in
// the language's forms, names shown on one line.

#include "l10n/formen.h"
#include "l10n/sprache.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

struct Gewaehlt {
    explicit Gewaehlt(const char* code) { Sprache::setzeGewaehlt(QString::fromLatin1(code)); }
    ~Gewaehlt() { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

TEST(Formen, MehrzahlNachDerRegelDerSprache) {
    const QString formen = QStringLiteral("eins|viele");
    struct Fall {
        const char* code;
        qint64 n;
        const char* form;
    };
    const Fall faelle[] = {
        {"de", 0, "viele"}, {"de", 1, "eins"}, {"de", 2, "viele"}, {"en", 0, "viele"}, {"en", 1, "eins"},
        {"es", 0, "viele"}, {"it", 1, "eins"}, {"it", 21, "viele"},
        // French and Brazilian Portuguese count 0 with the singular.
        {"fr", 0, "eins"}, {"fr", 1, "eins"}, {"fr", 2, "viele"}, {"pt", 0, "eins"}, {"pt", 2, "viele"},
        // Turkish has one form: the first.
        {"tr", 1, "eins"}, {"tr", 5, "eins"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(sprache::mehrzahlForm(QString::fromLatin1(f.code), formen, f.n), f.form) << f.code << " " << f.n;
    EXPECT_EQ(sprache::mehrzahlForm("tr", "tek", 7), "tek");
}

TEST(Formen, GezaehlterTextAusDenTabellen) {
    const QString text = QStringLiteral("{0} Seite gelöscht|{0} Seiten gelöscht");
    const std::pair<const char*, QStringList> faelle[] = {
        {"de", {"1 Seite gelöscht", "3 Seiten gelöscht", "0 Seiten gelöscht"}},
        {"en", {"1 page deleted", "3 pages deleted", "0 pages deleted"}},
        {"fr", {"1 page supprimée", "3 pages supprimées", "0 page supprimée"}},
        {"tr", {"1 sayfa silindi", "3 sayfa silindi", "0 sayfa silindi"}},
    };
    for (const auto& [code, erwartet] : faelle) {
        Gewaehlt g(code);
        EXPECT_EQ((QStringList{sprache::trn(text, 1, {1}), sprache::trn(text, 3, {3}), sprache::trn(text, 0, {0})}),
                  erwartet)
            << code;
    }
    Gewaehlt g("en");
    EXPECT_EQ(sprache::trn(QStringLiteral("{0} Drucker gefunden|{0} Drucker gefunden"), 1, {1}), "1 printer found");
    // Counted texts inside counted texts: the pages of a redaction.
    EXPECT_EQ(sprache::trn(QStringLiteral("{0} Bereich auf {1} geschwärzt|{0} Bereiche auf {1} geschwärzt"), 1,
                           {1, sprache::trn(QStringLiteral("{0} Seite|{0} Seiten"), 2, {2})}),
              "1 area redacted on 2 pages");
    // A text missing from the tables keeps its German forms.
    EXPECT_EQ(sprache::trn(QStringLiteral("%n Apfel|%n Äpfel für {0}"), 2, {"Anna"}), "2 Äpfel für Anna");
}

TEST(Formen, GroessenInKbUndMbMitDemDezimalzeichen) {
    const std::tuple<const char*, qint64, const char*> faelle[] = {
        {"de", 0, "0 B"},          {"de", 1023, "1023 B"},        {"de", 1434, "1,4 KB"},
        {"en", 1434, "1.4 KB"},    {"de", 200 * 1024, "200 KB"},  {"de", 1024 * 1024, "1,0 MB"},
        {"en", 5 * 1048576 + 524288, "5.5 MB"}, {"fr", 1434, "1,4 KB"},
    };
    for (const auto& [code, bytes, erwartet] : faelle) {
        Gewaehlt g(code);
        EXPECT_EQ(sprache::groesseText(bytes), erwartet) << code << " " << bytes;
    }
}

TEST(Formen, DatumInDerFormDerSprache) {
    const QDateTime zeit(QDate(2026, 12, 16), QTime(14, 5), QTimeZone::systemTimeZone());
    const std::tuple<const char*, const char*, const char*> faelle[] = {
        {"de", "16.12.2026 14:05", "16.12.2026"},
        {"en", "12/16/2026 2:05\u202FPM", "12/16/2026"},
        {"fr", "16/12/2026 14:05", "16/12/2026"},
        {"pt", "16/12/2026 14:05", "16/12/2026"},
    };
    for (const auto& [code, mitZeit, ohne] : faelle) {
        Gewaehlt g(code);
        EXPECT_EQ(sprache::datumText(zeit).replace(u' ', u'\u202F'), QString::fromUtf8(mitZeit).replace(u' ', u'\u202F'))
            << code;
        EXPECT_EQ(sprache::datumText(zeit, false), QString::fromUtf8(ohne)) << code;
    }
}

TEST(Formen, EinzeiligZeigtSteuerzeichen) {
    EXPECT_EQ(sprache::einzeilig("Plan\tA\nneu\r.pdf"), "Plan\\tA\\nneu\\r.pdf");
    EXPECT_EQ(sprache::einzeilig(QStringLiteral("a\u0001b\u2028c")), "a\\x01b\\x2028c");
    EXPECT_EQ(sprache::einzeilig(QStringLiteral("Größe – ok")), QStringLiteral("Größe – ok"));
}
