// The annotation model: kinds, states, copies and the stored JSON form.

#include "data/anmerkungen/anmerkung.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmor;
using json = nlohmann::ordered_json;

namespace {

// Expected values are compared with these raw bytes, so key order, number form and escaping all
// count, not just the parsed content.
QByteArray text(const AnmerkungPtr& a) { return a->jsonText(); }

// Goes through the throwing entry point: bad input ends in a FormatFehler here, while
// Anmerkung::ausVelmorDaten answers the same input with nullptr.
AnmerkungPtr lesen(const char* jsonText) { return Anmerkung::ausJsonText(QByteArray(jsonText)); }

// QDateTime resolves no finer than milliseconds. Tests that need microseconds pass them
// separately, as the last member of Antwort.
QDateTime utc(int jahr, int monat, int tag, int h, int m, int s, int ms) {
    return QDateTime(QDate(jahr, monat, tag), QTime(h, m, s, ms), Qt::UTC);
}

// Every field of the annotation as one text, so two annotations can be
// compared field by field (they have no value equality).
QString felderText(const Anmerkung& a) {
    // Replies and strokes enter only as counts, and image and file not at all. QString::number
    // also keeps just six significant digits for a double. That is enough for the one caller,
    // which compares an annotation that has no replies or strokes with one built from defaults.
    QStringList t;
    t << a.art.name() << a.ebene << a.autor << QString::number(a.antworten.size()) << a.status.name();
    for (const PdfPunkt& p : a.punkte)
        t << p.text();
    t << QString::number(a.gefuellt) << QString::number(a.deckkraft) << QString::number(a.striche.size())
      << QString::number(a.drehung) << QString::number(a.farbe) << QString::number(a.breite) << a.text
      << QString::number(a.groesse) << QString::number(a.massstab);
    return t.join('|');
}

}  // namespace

TEST(AnmerkungsArt, ReihenfolgeNamenUndGruppen) {
    const auto& alle = AnmerkungsArt::alle();
    // An assertion rather than an expectation, because the loop below indexes both lists up to 28
    // and must not run on a shorter one.
    ASSERT_EQ(alle.size(), 29u);
    // The position in this list is the expected index. The names are also what the JSON key "art"
    // stores, so renaming a kind would make texts already written with the old name unreadable.
    const char* namen[] = {"freihand", "linie", "pfeil", "rechteck", "ellipse", "hervorheben", "unterstreichen",
                           "durchstreichen", "text", "notiz", "messung", "unterschrift", "bild", "flaeche", "umfang",
                           "winkel", "polylinie", "zaehlen", "stempel", "wolke", "textkasten", "legende", "vieleck",
                           "einfuegen", "ersetzen", "anhang", "ton", "link", "schwaerzung"};
    for (int i = 0; i < 29; ++i) {
        EXPECT_EQ(alle[i].index(), i);
        EXPECT_EQ(alle[i].name(), namen[i]);
        EXPECT_EQ(AnmerkungsArt::ausName(namen[i]), alle[i]);
    }
    EXPECT_EQ(AnmerkungsArt(AnmerkungsArt::wolke).textform(), "AnmerkungsArt.wolke");
    // The lookup is case-sensitive: "rechteck" is a kind, "Rechteck" is not. The JSON reader
    // depends on this and refuses the capitalised form as well.
    EXPECT_FALSE(AnmerkungsArt::ausName("Rechteck"));

    // The members of each group, by index.
    auto mitglieder = [&](bool (AnmerkungsArt::*gruppe)() const) {
        // Calls the group predicate through a member pointer for each kind in the order of alle(),
        // so the result is ascending and the expected lists have to be ascending too.
        QList<int> l;
        for (const AnmerkungsArt a : alle)
            if ((a.*gruppe)())
                l << a.index();
        return l;
    };
    // This group decides whether the JSON text carries "massstab"; adding a kind here changes its
    // stored form, which the round trip test checks against the same predicate.
    EXPECT_EQ(mitglieder(&AnmerkungsArt::istMessung), QList<int>({10, 13, 14, 15, 16, 17}));
    EXPECT_EQ(mitglieder(&AnmerkungsArt::hatDeckkraft), QList<int>({0, 1, 2, 3, 4, 8, 11, 12, 18, 19, 20, 21, 22}));
    // Overlaps with the measurements but is not the same set: messung (10) is missing here, and
    // vieleck (22) is included without being a measurement.
    EXPECT_EQ(mitglieder(&AnmerkungsArt::perPunkte), QList<int>({13, 14, 15, 16, 17, 22}));
    // ersetzen (24) counts as a marking and also has text, while einfuegen (23) has text only.
    EXPECT_EQ(mitglieder(&AnmerkungsArt::istMarkierung), QList<int>({5, 6, 7, 24}));
    // The group does not limit what is stored: a legende (21) is outside it, yet the key order
    // test expects its "gefuellt":true in the JSON text.
    EXPECT_EQ(mitglieder(&AnmerkungsArt::fuellbar), QList<int>({3, 4, 22}));
    EXPECT_EQ(mitglieder(&AnmerkungsArt::perTipp), QList<int>({8, 9, 11, 12, 18, 20, 23}));
    // Having text does not imply a stored font size. notiz (9) is in this group, but its "groesse"
    // is never written.
    EXPECT_EQ(mitglieder(&AnmerkungsArt::hatText), QList<int>({8, 9, 18, 20, 21, 23, 24}));
    EXPECT_EQ(mitglieder(&AnmerkungsArt::hatEckgriffe), QList<int>({3, 4, 11, 12, 18, 19, 27}));
}

TEST(KommentarStatus, NamenUndAusPdf) {
    // The PDF name is the English word that the JSON key "status" stores, as "Rejected" shows
    // further down; bezeichnung() is the wording for display.
    EXPECT_EQ(KommentarStatus(KommentarStatus::abgebrochen).pdfName(), "Cancelled");
    EXPECT_EQ(KommentarStatus(KommentarStatus::keiner).bezeichnung(), "Kein Status");
    EXPECT_EQ(KommentarStatus(KommentarStatus::erledigt).textform(), "KommentarStatus.erledigt");
    // Surrounding whitespace and letter case are ignored, so "  ACCEPTED \t" gives angenommen.
    // Empty or unknown words such as "Marked" fall back to keiner instead of failing.
    const std::pair<const char*, KommentarStatus> faelle[] = {
        {"accepted", KommentarStatus::angenommen}, {"  ACCEPTED \t", KommentarStatus::angenommen},
        {"Accepted", KommentarStatus::angenommen}, {"completed\n", KommentarStatus::erledigt},
        {"None", KommentarStatus::keiner},         {"", KommentarStatus::keiner},
        {"Marked", KommentarStatus::keiner},       {"rejected", KommentarStatus::abgelehnt},
    };
    for (const auto& [eingabe, erwartet] : faelle)
        EXPECT_EQ(KommentarStatus::ausPdf(eingabe), erwartet) << eingabe;
}

TEST(Anmerkung, KopieErsetztNurGegebeneFelderUndBehaeltIdentitaetsfelder) {
    // Four bytes for an image of one by one pixel. The pointer is kept so that the test can later
    // check for the same image object, not an equal one.
    const BildDatenPtr bild = BildDaten::neu(QByteArray(4, '\xff'), 1, 1);
    const AnmerkungPtr a = Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                                           .punkte = {{0, 0}, {10, 5}},
                                           .striche = {{{0, 0}, {1, 1}}},
                                           .drehung = 1,
                                           .bild = bild,
                                           .datei = QByteArray("x"),
                                           .farbe = 0xFF000000,
                                           .breite = 2,
                                           .groesse = 9});
    // Only the author and the colour are given; a field left out of the argument means "keep", not
    // "reset to the default".
    const AnmerkungPtr b = a->kopie({.autor = QString("Ada"), .farbe = 0xFF00FF00u});
    // Compares the pointers, so this shows that kopie() returns a new object even though most of
    // its fields are equal.
    EXPECT_NE(a, b);
    EXPECT_EQ(b->autor, "Ada");
    EXPECT_EQ(b->farbe, 0xFF00FF00u);
    EXPECT_EQ(b->punkte, a->punkte);
    EXPECT_EQ(b->striche, a->striche);
    EXPECT_EQ(b->drehung, 1);
    EXPECT_EQ(b->groesse, 9);
    // Image and file are shared, and a copy cannot clear them.
    EXPECT_EQ(b->bild, bild);
    // A null image reads the same as an image that was not given, so the old one stays.
    const AnmerkungPtr c = b->kopie({.bild = nullptr});
    EXPECT_EQ(c->bild, bild);
    EXPECT_EQ(c->datei, QByteArray("x"));
    // The source keeps its empty author: a change always produces another annotation and leaves
    // existing holders of the old one undisturbed.
    EXPECT_EQ(a->autor, "");
}

TEST(Anmerkung, JsonBeispielRechteck) {
    const AnmerkungPtr a = Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                                           .punkte = {{72, 700.5}, {144.25, 650}},
                                           .gefuellt = true,
                                           .deckkraft = 0.5,
                                           .farbe = 0xFFD32F2F,
                                           .breite = 2});
    // The colour is written as an unsigned decimal: 0xFFD32F2F is 4292030255, which would not fit
    // a signed 32-bit integer. Whole coordinates keep their ".0", and fields at their default,
    // such as the empty text and author, are left out.
    EXPECT_EQ(text(a), R"({"v":1,"art":"rechteck","punkte":[[72.0,700.5],[144.25,650.0]],"farbe":4292030255,)"
                       R"("breite":2.0,"gefuellt":true,"deckkraft":0.5})");
}

TEST(Anmerkung, JsonAlleSchluesselInIhrerReihenfolge) {
    // One hour ahead of UTC, so 15:05:09.120 here has to appear as 14:05:09.120Z in the reply.
    const QDateTime zeit(QDate(2025, 3, 7), QTime(15, 5, 9, 120), QTimeZone(3600));
    const AnmerkungPtr a = Anmerkung::neu({.art = AnmerkungsArt::legende,
                                           .ebene = "Ebene \"1\"",
                                           .autor = "Jörg",
                                           .antworten = {{"Bea", "ok\n", zeit}},
                                           .status = KommentarStatus::abgelehnt,
                                           .punkte = {{1, 2}, {3, 4}},
                                           .gefuellt = true,
                                           .deckkraft = 0.333,
                                           .striche = {{{0.12345, 0.5}}},
                                           .drehung = 3,
                                           .farbe = 0xFF000000,
                                           .breite = 1.5,
                                           .text = "Hallo",
                                           .groesse = 14.5,
                                           .massstab = 50});
    // The written order differs from the order of the fields above. Opacity is rounded to two
    // decimals (0.333 to 0.33), stroke coordinates to four (0.12345 to 0.1235). The scale of 50 is
    // absent because a legende is no measurement. Inside the raw literal, \n is the two-character
    // JSON escape for the real line break in the reply, while "ö" stays unescaped UTF-8.
    EXPECT_EQ(text(a), R"({"v":1,"art":"legende","punkte":[[1.0,2.0],[3.0,4.0]],"farbe":4278190080,"breite":1.5,)"
                       R"("text":"Hallo","groesse":14.5,"gefuellt":true,"deckkraft":0.33,"striche":[[[0.1235,0.5]]],)"
                       R"("drehung":3,"autor":"Jörg","antworten":[{"autor":"Bea","text":"ok\n",)"
                       R"("zeit":"2025-03-07T14:05:09.120Z"}],"status":"Rejected","ebene":"Ebene \"1\""})");
}

// For every kind: a full annotation survives writing and reading, and the
// kind decides whether font size and scale are written.
TEST(Anmerkung, JsonRundreiseJederArt) {
    for (const AnmerkungsArt art : AnmerkungsArt::alle()) {
        // The values survive the rounding of the writer exactly (two decimals for points and
        // opacity, four for strokes), so a difference after reading points to a lost field. The
        // second stroke is empty on purpose, to show that it is kept.
        const AnmerkungPtr a = Anmerkung::neu({.art = art,
                                               .ebene = "Plan",
                                               .autor = "Ada",
                                               .antworten = {{"Bo", "ja", utc(2024, 1, 2, 3, 4, 5, 6)}},
                                               .status = KommentarStatus::erledigt,
                                               .punkte = {{10.25, -3.5}, {200, 300.75}, {5, 5}},
                                               .gefuellt = true,
                                               .deckkraft = 0.25,
                                               .striche = {{{0.5, 0.25}, {1, 0}}, {}},
                                               .drehung = 2,
                                               .farbe = 0x80123456,
                                               .breite = 3,
                                               .text = "Zeile 1\nZeile 2",
                                               .groesse = 14.5,
                                               .massstab = 50});
        const QByteArray geschrieben = text(a);
        const AnmerkungPtr b = Anmerkung::ausJsonText(geschrieben);
        // Writing the reread annotation again catches whatever the reader drops, but not a field
        // that was never written. The separate checks below cover those.
        EXPECT_EQ(text(b), geschrieben) << art.name().toStdString();
        EXPECT_TRUE(geschrieben.contains("\"art\":\"" + art.name().toUtf8() + "\""));
        ASSERT_EQ(b->antworten.size(), 1);
        EXPECT_EQ(b->antworten[0], a->antworten[0]);

        // Narrower than hatText(): only these three kinds store their font size.
        const bool mitGroesse =
            art == AnmerkungsArt::text || art == AnmerkungsArt::textkasten || art == AnmerkungsArt::legende;
        EXPECT_EQ(geschrieben.contains("\"groesse\":14.5"), mitGroesse) << art.name().toStdString();
        // For the other kinds 14.5 is lost on writing, and reading gives the default of 12.
        EXPECT_EQ(b->groesse, mitGroesse ? 14.5 : 12);
        EXPECT_EQ(geschrieben.contains("\"massstab\":50.0"), art.istMessung()) << art.name().toStdString();
        // The same holds for the scale: outside the measurements the 50 is not stored and comes
        // back as 100.
        EXPECT_EQ(b->massstab, art.istMessung() ? 50 : 100);
        EXPECT_EQ(b->bild, nullptr);
        EXPECT_FALSE(b->datei);
    }
}

TEST(Anmerkung, JsonZahlenformen) {
    auto mit = [](AnmerkungsFelder f) { return QString::fromUtf8(Anmerkung::neu(std::move(f))->jsonText()); };
    const AnmerkungsFelder basis{.art = AnmerkungsArt::linie, .punkte = {{0, 0}}, .farbe = 0xFF000000, .breite = 1};
    // Each case starts from a fresh copy of basis and changes it through the callback, so no case
    // sees the settings of the one before.
    auto feld = [&](auto setzen) {
        AnmerkungsFelder f = basis;
        setzen(f);
        return mit(f);
    };
    EXPECT_TRUE(feld([](auto& f) { f.deckkraft = 1; }).indexOf("deckkraft") < 0);
    // Anything from 1 upwards counts as fully opaque here, so 1.5 is omitted just like the default
    // of 1.
    EXPECT_TRUE(feld([](auto& f) { f.deckkraft = 1.5; }).indexOf("deckkraft") < 0);
    // Rounds up to 0.01; a cut after two decimals would store 0 and make the annotation invisible.
    EXPECT_TRUE(feld([](auto& f) { f.deckkraft = 0.005; }).contains("\"deckkraft\":0.01"));
    // A half is rounded away from zero: -3.125 is exact in binary and becomes -3.13, where
    // rounding to even would give -3.12.
    EXPECT_TRUE(feld([](auto& f) { f.punkte = {{10.005, -3.125}}; }).contains("\"punkte\":[[10.01,-3.13]]"));
    // A linie is no measurement, so even a scale that differs from the default is left out.
    EXPECT_TRUE(feld([](auto& f) { f.massstab = 50; }).indexOf("massstab") < 0);
    // The reverse case: a measurement writes its scale even when it is the default of 100.
    EXPECT_TRUE(feld([](auto& f) { f.art = AnmerkungsArt::messung; }).contains("\"massstab\":100.0"));
    EXPECT_TRUE(feld([](auto& f) {
                    f.art = AnmerkungsArt::notiz;
                    f.groesse = 14.5;
                }).indexOf("groesse") < 0);
    // The width is not rounded like points and opacity. It keeps every digit needed to read the
    // same double back.
    EXPECT_TRUE(feld([](auto& f) { f.breite = 0.1 + 0.2; }).contains("\"breite\":0.30000000000000004"));
    // Replies keep microseconds, and a local time is written in UTC.
    Antwort antwort{"a", "b", utc(2025, 3, 7, 14, 5, 9, 120), 456};
    // The 120 milliseconds and 456 microseconds join into six decimals. With no microseconds only
    // three are written, as in "09.120Z" above.
    EXPECT_EQ(QString::fromStdString(antwort.toJson()["zeit"].get<std::string>()), "2025-03-07T14:05:09.120456Z");
    EXPECT_EQ(Antwort::fromJson(antwort.toJson()), antwort);
}

TEST(Anmerkung, FehlendeUndUnbekannteSchluessel) {
    // Packs several tolerated oddities into one text: a third coordinate, an unknown key, a
    // foreign "v" and a negative colour. None of them may stop the reading.
    const AnmerkungPtr a = lesen(R"({"art":"linie","punkte":[[1,2,99],[3,4]],"farbe":-1,"breite":2,"neu":{"x":1},"v":7})");
    EXPECT_EQ(a->art, AnmerkungsArt::linie);
    EXPECT_EQ(a->punkte, QList<PdfPunkt>({{1, 2}, {3, 4}}));
    // The colour keeps its low 32 bits, so -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(a->farbe, 0xFFFFFFFFu);
    EXPECT_EQ(a->text, "");
    EXPECT_EQ(a->groesse, 12);
    EXPECT_EQ(a->massstab, 100);
    EXPECT_FALSE(a->gefuellt);
    EXPECT_EQ(a->deckkraft, 1);
    EXPECT_TRUE(a->striche.isEmpty());
    EXPECT_EQ(a->drehung, 0);
    EXPECT_EQ(a->autor, "");
    EXPECT_TRUE(a->antworten.isEmpty());
    EXPECT_EQ(a->status, KommentarStatus::keiner);
    EXPECT_EQ(a->ebene, "");
    // Writing normalises the text: "v" is 1 again, the unknown key and the third coordinate are
    // gone, and defaults are not spelled out.
    EXPECT_EQ(text(a), R"({"v":1,"art":"linie","punkte":[[1.0,2.0],[3.0,4.0]],"farbe":4294967295,"breite":2.0})");

    // JSON null counts as absent for the optional keys.
    const AnmerkungPtr b = lesen(R"({"art":"text","punkte":[],"farbe":1,"breite":1.5,"text":null,"groesse":null,)"
                                 R"("gefuellt":null,"striche":null,"antworten":null,"status":null,"drehung":null})");
    // The expected side sets only the required values, so each null key has to end at the same
    // default as a missing one. The empty point list is accepted by this entry point.
    EXPECT_EQ(felderText(*b), felderText(*Anmerkung::neu({.art = AnmerkungsArt::text, .farbe = 1, .breite = 1.5})));

    // A reply with missing keys and an unreadable time.
    const AnmerkungPtr c = lesen(R"({"art":"notiz","punkte":[[0,0]],"farbe":1,"breite":1,)"
                                 R"("antworten":[{},{"autor":"x","zeit":"gestern"}],"status":" rejected "})");
    ASSERT_EQ(c->antworten.size(), 2);
    // The fallback for a missing or unreadable time is midnight in local time, not UTC, so the
    // expectation has to be built the same way to hold in each time zone.
    const QDateTime jahr2000(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(c->antworten[0].zeit, jahr2000);
    EXPECT_EQ(c->antworten[1].autor, "x");
    EXPECT_EQ(c->antworten[1].zeit, jahr2000);
    EXPECT_EQ(c->status, KommentarStatus::abgelehnt);
}

TEST(Anmerkung, AntwortZeitenInIsoFormen) {
    struct Fall {
        const char* zeit;
        QDateTime erwartet;
        int mikro;
    };
    // Covers the separator as "T" or a space, the compact form, a decimal comma (",5" is 500 ms)
    // and an offset (16:05 at +02:00 is 14:05 UTC). Without a zone the time is local. 30 February
    // does not exist and ends at the fallback of the year 2000.
    const Fall faelle[] = {
        {"2025-03-07T14:05:09.120Z", utc(2025, 3, 7, 14, 5, 9, 120), 0},
        {"2025-03-07T14:05:09.120456Z", utc(2025, 3, 7, 14, 5, 9, 120), 456},
        {"2025-03-07 14:05:09Z", utc(2025, 3, 7, 14, 5, 9, 0), 0},
        {"20250307T140509,5Z", utc(2025, 3, 7, 14, 5, 9, 500), 0},
        {"2025-03-07T16:05:09+02:00", utc(2025, 3, 7, 14, 5, 9, 0), 0},
        {"2025-03-07T14:05", QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::LocalTime), 0},
        {"2025-02-30T00:00:00Z", QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime), 0},
    };
    for (const Fall& f : faelle) {
        // The nested braces hold one pair whose first element is a string, which nlohmann::json
        // turns into an object with that key, not an array.
        const Antwort a = Antwort::fromJson(json{{"zeit", f.zeit}});
        // QDateTime compares the instant, so an offset time equals its UTC counterpart.
        EXPECT_EQ(a.zeit, f.erwartet) << f.zeit;
        EXPECT_EQ(a.mikrosekunden, f.mikro) << f.zeit;
    }
    // Only an unreadable string falls back to the year 2000; a value of the wrong JSON type is an
    // error.
    EXPECT_THROW(Antwort::fromJson(json{{"zeit", 5}}), FormatFehler);
    EXPECT_THROW(Antwort::fromJson(json{{"autor", true}}), FormatFehler);
}

TEST(Anmerkung, UngueltigeFormenScheiternMitFormatfehler) {
    // Each text breaks one rule. Integers are strict, so 1.0 fails for "farbe" and "drehung",
    // while "breite" takes 1 as well as 1.5. The rotation 99999999999 is too large for a 32-bit
    // integer. A point needs at least two numbers, although surplus ones are ignored.
    const char* faelle[] = {
        // Wrong or missing required keys.
        R"({"punkte":[],"farbe":1,"breite":1})",
        R"({"art":"Rechteck","punkte":[],"farbe":1,"breite":1})",
        R"({"art":5,"punkte":[],"farbe":1,"breite":1})",
        R"({"art":"linie","farbe":1,"breite":1})",
        R"({"art":"linie","punkte":{},"farbe":1,"breite":1})",
        R"({"art":"linie","punkte":[[1]],"farbe":1,"breite":1})",
        R"({"art":"linie","punkte":[[1,"2"]],"farbe":1,"breite":1})",
        R"({"art":"linie","punkte":[null],"farbe":1,"breite":1})",
        R"({"art":"linie","punkte":[],"breite":1})",
        R"({"art":"linie","punkte":[],"farbe":1.0,"breite":1})",
        R"({"art":"linie","punkte":[],"farbe":1,"breite":"2"})",
        R"({"art":"linie","punkte":[],"farbe":1})",
        // Optional keys of the wrong type.
        R"({"art":"linie","punkte":[],"farbe":1,"breite":1,"text":3})",
        R"({"art":"linie","punkte":[],"farbe":1,"breite":1,"groesse":"12"})",
        R"({"art":"linie","punkte":[],"farbe":1,"breite":1,"gefuellt":1})",
        R"({"art":"linie","punkte":[],"farbe":1,"breite":1,"drehung":1.0})",
        R"({"art":"linie","punkte":[],"farbe":1,"breite":1,"drehung":99999999999})",
        R"({"art":"linie","punkte":[],"farbe":1,"breite":1,"striche":[[1,2]]})",
        R"({"art":"linie","punkte":[],"farbe":1,"breite":1,"antworten":["x"]})",
        R"({"art":"linie","punkte":[],"farbe":1,"breite":1,"status":1})",
        R"({"art":"linie","punkte":[],"farbe":1,"breite":1,"ebene":[]})",
        // Not an object, or no JSON at all.
        "", "{", "[1,2]", "null", "\"text\"", R"({"art":"linie",})", "\xff\xfe{}", "{\"art\":\"linie\"}}",
    };
    for (const char* f : faelle) {
        EXPECT_THROW(lesen(f), FormatFehler) << f;
        // Both entry points must agree on what is malformed; they differ only in reporting it by
        // exception or by nullptr.
        EXPECT_EQ(Anmerkung::ausVelmorDaten(f), nullptr) << f;
    }
    // Nesting far deeper than any annotation is written (a PDF can carry
    // it) is refused without exhausting the stack, also in a field that
    // further keys follow.
    const QByteArray tief = QByteArray(200000, '[') + QByteArray(200000, ']');
    EXPECT_THROW(Anmerkung::ausJsonText(tief), FormatFehler);
    // Everything around the deep value is a complete linie, and an unknown key is otherwise
    // ignored, so the depth alone must cause the refusal.
    const QByteArray tiefImFeld = R"({"x":)" + tief + R"(,"art":"linie","punkte":[],"farbe":1,"breite":1})";
    EXPECT_THROW(Anmerkung::ausJsonText(tiefImFeld), FormatFehler);
    EXPECT_EQ(Anmerkung::ausVelmorDaten(tiefImFeld), nullptr);
}

TEST(Anmerkung, VelmorDatenVerlangenEndlichePunkte) {
    EXPECT_NE(Anmerkung::ausVelmorDaten(R"({"art":"linie","punkte":[[1,2]],"farbe":1,"breite":1})"), nullptr);
    // Stricter than ausJsonText(), which accepts an empty point list: here at least one point is
    // required.
    EXPECT_EQ(Anmerkung::ausVelmorDaten(R"({"art":"linie","punkte":[],"farbe":1,"breite":1})"), nullptr);
    // 1e999 lies beyond the range of a double and so cannot become a finite coordinate.
    EXPECT_EQ(Anmerkung::ausVelmorDaten(R"({"art":"linie","punkte":[[1,1e999]],"farbe":1,"breite":1})"), nullptr);
}

// A width, size or point far beyond any page made the saved appearance a
// box of 3.4e38 points; such a text is not taken as the program's own.
TEST(Anmerkung, VelmorDatenVerlangenMasseAufDerSeite) {
    // All of these are well-formed and their numbers finite, so only a range check can refuse
    // them. It has to cover width, font size, points, stroke points and scale, including negative
    // widths and sizes.
    const char* unsinnig[] = {
        R"({"art":"rechteck","punkte":[[1,2],[30,40]],"farbe":1,"breite":1e308})",
        R"({"art":"rechteck","punkte":[[1,2],[30,40]],"farbe":1,"breite":-2})",
        R"({"art":"text","punkte":[[1,2]],"farbe":1,"breite":1,"text":"a","groesse":1e300})",
        R"({"art":"text","punkte":[[1,2]],"farbe":1,"breite":1,"text":"a","groesse":-5})",
        R"({"art":"linie","punkte":[[1,2],[3e300,4]],"farbe":1,"breite":1})",
        R"({"art":"freihand","punkte":[[1,2]],"farbe":1,"breite":1,"striche":[[[1,2],[5,-1e200]]]})",
        R"({"art":"messung","punkte":[[1,2],[30,2]],"farbe":1,"breite":1,"massstab":1e308})",
    };
    for (const char* f : unsinnig)
        EXPECT_EQ(Anmerkung::ausVelmorDaten(f), nullptr) << f;
    // Values that must stay accepted: a point slightly off the page, coordinates up to 14400, a
    // width of 0 and a font size of 300. Together with the list above they bracket the limits
    // without fixing them exactly.
    const char* moeglich[] = {
        R"({"art":"rechteck","punkte":[[-10,2],[14400,14400]],"farbe":1,"breite":0})",
        R"({"art":"text","punkte":[[1,2]],"farbe":1,"breite":72,"text":"a","groesse":300})",
        R"({"art":"freihand","punkte":[[1,2]],"farbe":1,"breite":1,"striche":[[[1,2],[5,-100]]]})",
    };
    for (const char* f : moeglich)
        EXPECT_NE(Anmerkung::ausVelmorDaten(f), nullptr) << f;
}

TEST(FremdeAnmerkung, KopieSetztAenderungsmerkerNurBeiAenderung) {
    const FremdeAnmerkungPtr f = FremdeAnmerkung::neu(
        {.name = "nm1", .status = KommentarStatus::keiner, .typ = 9, .rechteck = {0, 0, 10, 10}, .text = "alt"});
    // Both fields are given but equal the current ones. The flags follow from comparing values,
    // not from a field being passed.
    const FremdeAnmerkungPtr gleich = f->kopie({.status = KommentarStatus::keiner, .text = QString("alt")});
    EXPECT_FALSE(gleich->textGeaendert);
    EXPECT_FALSE(gleich->statusGeaendert);
    const FremdeAnmerkungPtr neuerText = gleich->kopie({.text = QString("neu")});
    EXPECT_TRUE(neuerText->textGeaendert);
    const FremdeAnmerkungPtr neuerStatus = neuerText->kopie({.status = KommentarStatus::angenommen});
    // The flag set by the earlier text change has to travel through this copy, which touches only
    // the status.
    EXPECT_TRUE(neuerStatus->textGeaendert);
    EXPECT_TRUE(neuerStatus->statusGeaendert);
    // Going back does not clear a flag.
    EXPECT_TRUE(neuerStatus->kopie({.text = QString("alt")})->textGeaendert);
    // The own replies: the same list is no change, a shorter one is.
    const Antwort antwort{"Ich", "ja", QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC)};
    // The replies are compared by value: the first copy gets a new list with an equal reply and
    // sets no flag, the second an empty list, which counts as given and as a change.
    const FremdeAnmerkungPtr mitAntwort = FremdeAnmerkung::neu({.eigeneAntworten = {antwort}});
    EXPECT_FALSE(mitAntwort->kopie({.eigeneAntworten = QList<Antwort>{antwort}})->antwortenGeaendert);
    EXPECT_TRUE(mitAntwort->kopie({.eigeneAntworten = QList<Antwort>{}})->antwortenGeaendert);
    EXPECT_EQ(neuerStatus->name, "nm1");
    EXPECT_EQ(neuerStatus->rechteck, PdfRechteck({0, 0, 10, 10}));
}

TEST(FremdeAnmerkung, TypNameUndAlleAntworten) {
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    // Asks for the name anew on each call, so the result follows the language chosen just before.
    auto mitTyp = [](int typ) { return FremdeAnmerkung::neu({.typ = typ})->typName(); };
    EXPECT_EQ(mitTyp(9), "Hervorheben");
    EXPECT_EQ(mitTyp(14), "Einfügezeichen");
    // A type without a name of its own gets the general word instead of an empty text.
    EXPECT_EQ(mitTyp(2), "Kommentar");
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    EXPECT_EQ(mitTyp(28), "Redaction");
    // The chosen language is shared state outside this test, so the choice is withdrawn here;
    // otherwise "en" would carry over into tests that run later.
    Sprache::setzeGewaehlt(std::nullopt);

    const Antwort frueh{"a", "1", utc(2020, 1, 1, 0, 0, 0, 0)};
    const Antwort mitte{"b", "2", utc(2020, 1, 1, 0, 0, 0, 0), 5};
    const Antwort spaet{"c", "3", utc(2021, 1, 1, 0, 0, 0, 0)};
    // Both lists are passed so that simply joining them gives the wrong order. frueh and mitte
    // share the same millisecond, and only the 5 microseconds of mitte put it second.
    const FremdeAnmerkungPtr f = FremdeAnmerkung::neu({.antworten = {spaet, mitte}, .eigeneAntworten = {frueh}});
    EXPECT_EQ(f->alleAntworten(), QList<Antwort>({frueh, mitte, spaet}));
}
