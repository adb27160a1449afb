// The forms beyond the words: plural forms per language, sizes and dates in
// the language's forms, names shown on one line.

#include "l10n/formen.h"
#include "l10n/sprache.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Sets the interface language for one scope. The destructor clears the choice instead of restoring
// the previous one, so an inner object nested in another would leave the outer scope with no
// chosen language. Each loop below therefore creates one object per pass.
struct Gewaehlt {
    explicit Gewaehlt(const char* code) { Sprache::setzeGewaehlt(QString::fromLatin1(code)); }
    ~Gewaehlt() { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

// mehrzahlForm gets the language code as an argument, so this test needs no chosen language. The
// forms stand in one string, split by a bar, with the singular first.
TEST(Formen, MehrzahlNachDerRegelDerSprache) {
    const QString formen = QStringLiteral("eins|viele");
    struct Fall {
        const char* code;
        qint64 n;
        const char* form;
    };
    // Italian 21 guards against a rule that looks at the last digit: it ends in 1 but still takes
    // the second form.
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
    // Without a bar there is just one form, and it is returned for every count, here 7.
    EXPECT_EQ(sprache::mehrzahlForm("tr", "tek", 7), "tek");
}

TEST(Formen, GezaehlterTextAusDenTabellen) {
    // The whole German string, both forms and the bar included, is the key for the lookup, so it
    // has to match the tables character for character.
    const QString text = QStringLiteral("{0} Seite gelöscht|{0} Seiten gelöscht");
    // The expected texts stand in the order of the calls below: 1, 3, then 0. The 0 is where
    // French parts from German and English, with "0 page supprimée".
    const std::pair<const char*, QStringList> faelle[] = {
        {"de", {"1 Seite gelöscht", "3 Seiten gelöscht", "0 Seiten gelöscht"}},
        {"en", {"1 page deleted", "3 pages deleted", "0 pages deleted"}},
        {"fr", {"1 page supprimée", "3 pages supprimées", "0 page supprimée"}},
        {"tr", {"1 sayfa silindi", "3 sayfa silindi", "0 sayfa silindi"}},
    };
    for (const auto& [code, erwartet] : faelle) {
        Gewaehlt g(code);
        // The count goes in twice: the second argument chooses the form, the list fills {0}.
        // Passing just one of them would give a wrong form or an unfilled placeholder.
        EXPECT_EQ((QStringList{sprache::trn(text, 1, {1}), sprache::trn(text, 3, {3}), sprache::trn(text, 0, {0})}),
                  erwartet)
            << code;
    }
    // The loop's objects are gone by now and have cleared the choice, so English is set anew for
    // the remaining checks.
    Gewaehlt g("en");
    // Both German forms read the same, yet the key still carries both, because a translation may
    // tell them apart: 1 gives "printer", not "printers".
    EXPECT_EQ(sprache::trn(QStringLiteral("{0} Drucker gefunden|{0} Drucker gefunden"), 1, {1}), "1 printer found");
    // Counted texts inside counted texts: the pages of a redaction.
    EXPECT_EQ(sprache::trn(QStringLiteral("{0} Bereich auf {1} geschwärzt|{0} Bereiche auf {1} geschwärzt"), 1,
                           {1, sprache::trn(QStringLiteral("{0} Seite|{0} Seiten"), 2, {2})}),
              "1 area redacted on 2 pages");
    // A text missing from the tables keeps its German forms.
    EXPECT_EQ(sprache::trn(QStringLiteral("%n Apfel|%n Äpfel für {0}"), 2, {"Anna"}), "2 Äpfel für Anna");
}

// The counted texts of the scan screen and the page analysis, looked up in
// all seven tables for one page and for several.
TEST(Formen, GezaehlteSeitenDerScanUndAnalyseTexte) {
    // One row holds the German key, a language code and the full text expected for a count of 1
    // and for a count of 10.
    struct Fall {
        const char* text;
        const char* code;
        const char* eine;
        const char* mehrere;
    };
    const char* gescannt = "{0} Seite gescannt|{0} Seiten gescannt";
    const char* markiert = "{0} doppelte Seite markiert|{0} doppelte Seiten markiert";
    // The one text of the four with a second placeholder. {1} takes the "x" that the loop passes
    // to every text; the other three ignore it as surplus.
    const char* abgebrochen = "Nach {0} Seite abgebrochen: {1}|Nach {0} Seiten abgebrochen: {1}";
    const char* dokument = "Dokument ({0} Seite)|Dokument ({0} Seiten)";
    const Fall faelle[] = {
        {gescannt, "de", "1 Seite gescannt", "10 Seiten gescannt"},
        {gescannt, "en", "1 page scanned", "10 pages scanned"},
        {gescannt, "es", "1 página escaneada", "10 páginas escaneadas"},
        {gescannt, "fr", "1 page numérisée", "10 pages numérisées"},
        {gescannt, "it", "1 pagina scansionata", "10 pagine scansionate"},
        {gescannt, "pt", "1 página digitalizada", "10 páginas digitalizadas"},
        {gescannt, "tr", "1 sayfa tarandı", "10 sayfa tarandı"},
        {markiert, "de", "1 doppelte Seite markiert", "10 doppelte Seiten markiert"},
        {markiert, "en", "1 duplicate page marked", "10 duplicate pages marked"},
        {markiert, "es", "1 página duplicada marcada", "10 páginas duplicadas marcadas"},
        {markiert, "fr", "1 page en double marquée", "10 pages en double marquées"},
        {markiert, "it", "1 pagina duplicata segnata", "10 pagine duplicate segnate"},
        {markiert, "pt", "1 página duplicada marcada", "10 páginas duplicadas marcadas"},
        {markiert, "tr", "1 yinelenen sayfa işaretlendi", "10 yinelenen sayfa işaretlendi"},
        {abgebrochen, "de", "Nach 1 Seite abgebrochen: x", "Nach 10 Seiten abgebrochen: x"},
        {abgebrochen, "en", "Stopped after 1 page: x", "Stopped after 10 pages: x"},
        {abgebrochen, "es", "Interrumpido tras 1 página: x", "Interrumpido tras 10 páginas: x"},
        {abgebrochen, "fr", "Interrompu après 1 page : x", "Interrompu après 10 pages : x"},
        {abgebrochen, "it", "Interrotto dopo 1 pagina: x", "Interrotto dopo 10 pagine: x"},
        {abgebrochen, "pt", "Interrompido após 1 página: x", "Interrompido após 10 páginas: x"},
        {abgebrochen, "tr", "1 sayfadan sonra durdu: x", "10 sayfadan sonra durdu: x"},
        {dokument, "de", "Dokument (1 Seite)", "Dokument (10 Seiten)"},
        {dokument, "en", "Document (1 page)", "Document (10 pages)"},
        {dokument, "es", "Documento (1 página)", "Documento (10 páginas)"},
        {dokument, "fr", "Document (1 page)", "Document (10 pages)"},
        {dokument, "it", "Documento (1 pagina)", "Documento (10 pagine)"},
        {dokument, "pt", "Documento (1 página)", "Documento (10 páginas)"},
        {dokument, "tr", "Belge (1 sayfa)", "Belge (10 sayfa)"},
    };
    for (const Fall& f : faelle) {
        Gewaehlt g(f.code);
        // The keys hold umlauts in places, so they are read as UTF-8; Latin-1 would garble them
        // and the lookup would miss.
        const QString text = QString::fromUtf8(f.text);
        EXPECT_EQ(sprache::trn(text, 1, {1, "x"}), QString::fromUtf8(f.eine)) << f.code << " " << f.text;
        EXPECT_EQ(sprache::trn(text, 10, {10, "x"}), QString::fromUtf8(f.mehrere)) << f.code << " " << f.text;
    }
    // The longer texts beside them: each language has its own words for one
    // and for several (Turkish one form), none falls back to German.
    const char* laengere[] = {
        "{0} Seite kommt mehrfach vor. Die erste bleibt, die Wiederholung lässt sich markieren oder löschen.|{0} "
        "Seiten kommen mehrfach vor. Die jeweils erste bleibt, die Wiederholungen lassen sich markieren oder löschen.",
        "{0} doppelte Seite markiert, das Original bleibt unmarkiert. Mit \"Löschen\" entfernen.|{0} doppelte "
        "Seiten markiert, das Original bleibt unmarkiert. Mit \"Löschen\" entfernen.",
    };
    for (const char* t : laengere)
        for (const auto& [code, name] : sprache::sprachNamen()) {
            // The temporary byte array lives until the end of this declaration, which is enough
            // because the constructor copies the characters into a QString.
            Gewaehlt g(code.toLatin1().constData());
            const QString eine = sprache::trn(QString::fromUtf8(t), 1, {1});
            const QString mehrere = sprache::trn(QString::fromUtf8(t), 2, {2});
            // Both texts must start with their count in every language. The next check relies on
            // this and on the counts having one digit, as it cuts off exactly one character.
            EXPECT_TRUE(eine.startsWith(u'1') && mehrere.startsWith(u'2')) << code.toStdString();
            // With the digit removed, the singular and plural wording may be equal in Turkish and
            // must differ everywhere else.
            EXPECT_EQ(QString(eine).remove(0, 1) == QString(mehrere).remove(0, 1), code == u"tr") << code.toStdString();
            // "Seite " with its trailing space occurs in the German singular, so finding it under
            // another code means the text fell back to German.
            EXPECT_EQ(code == u"de", eine.contains(QStringLiteral("Seite "))) << code.toStdString();
        }
}

// The units step by 1024: 1023 stays in bytes, and 1434 / 1024 is about 1.4. 200 KB shows no
// decimal, while a full megabyte shows "1,0". French also changes the unit letters to o, Ko and
// Mo.
TEST(Formen, GroessenInKbUndMbMitDemDezimalzeichen) {
    const std::tuple<const char*, qint64, const char*> faelle[] = {
        {"de", 0, "0 B"},          {"de", 1023, "1023 B"},        {"de", 1434, "1,4 KB"},
        {"en", 1434, "1.4 KB"},    {"de", 200 * 1024, "200 KB"},  {"de", 1024 * 1024, "1,0 MB"},
        {"en", 5 * 1048576 + 524288, "5.5 MB"}, {"fr", 1434, "1,4 Ko"},  {"fr", 3 * 1048576, "3,0 Mo"},
        {"fr", 12, "12 o"},        {"tr", 12, "12 B"},            {"tr", 1434, "1,4 KB"},
    };
    for (const auto& [code, bytes, erwartet] : faelle) {
        Gewaehlt g(code);
        EXPECT_EQ(sprache::groesseText(bytes), erwartet) << code << " " << bytes;
    }
}

TEST(Formen, DatumInDerFormDerSprache) {
    // Built in the system's time zone, so 14:05 is expected whatever zone the machine uses. Day 16
    // cannot be a month, which exposes a swapped order, and the afternoon hour separates 24-hour
    // from AM/PM forms.
    const QDateTime zeit(QDate(2026, 12, 16), QTime(14, 5), QTimeZone::systemTimeZone());
    const std::tuple<const char*, const char*, const char*> faelle[] = {
        {"de", "16.12.2026 14:05", "16.12.2026"},
        {"en", "12/16/2026 2:05\u202FPM", "12/16/2026"},
        {"fr", "16/12/2026 14:05", "16/12/2026"},
        {"pt", "16/12/2026 14:05", "16/12/2026"},
    };
    for (const auto& [code, mitZeit, ohne] : faelle) {
        Gewaehlt g(code);
        // Plain spaces become U+202F on both sides, so the check passes whether the formatter puts
        // a plain or a narrow no-break space before PM.
        EXPECT_EQ(sprache::datumText(zeit).replace(u' ', u'\u202F'), QString::fromUtf8(mitZeit).replace(u' ', u'\u202F'))
            << code;
        EXPECT_EQ(sprache::datumText(zeit, false), QString::fromUtf8(ohne)) << code;
    }
}

// Tab, line feed and carriage return appear as a backslash and letter, other such characters as \x
// and their hex code. Printable characters outside ASCII, such as ö or the dash, stay unchanged.
TEST(Formen, EinzeiligZeigtSteuerzeichen) {
    EXPECT_EQ(sprache::einzeilig("Plan\tA\nneu\r.pdf"), "Plan\\tA\\nneu\\r.pdf");
    // U+2028 is a line separator far above the ASCII control range, so testing for low codes alone
    // would let it break the line. It comes out with four hex digits, U+0001 with two.
    EXPECT_EQ(sprache::einzeilig(QStringLiteral("a\u0001b\u2028c")), "a\\x01b\\x2028c");
    EXPECT_EQ(sprache::einzeilig(QStringLiteral("Größe – ok")), QStringLiteral("Größe – ok"));
}
