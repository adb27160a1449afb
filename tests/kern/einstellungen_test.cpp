/*
 * Runs the settings object against a real JSON file in a temporary directory. Tests put raw bytes
 * there with schreiben, load them into a fresh object, or save and read the file back with
 * gespeichert, so the file is judged without help from the loader. Two signals are kept apart:
 * geaendert follows the loading of a readable file, listenGeaendert a change to the recent or
 * session list. List changes are written in the background, so a test must call schreibenAbwarten
 * or let the object go before it looks at the file.
 */
#include "kern/einstellungen.h"
#include "gemeinsam/groessen_grenze.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmor;
using Json = nlohmann::ordered_json;

namespace {

// gtest builds a new fixture for each test, so no settings file leaks from one to the next.
// Objects in a test body are destroyed before ordner, so the directory still exists while they
// finish writing.
struct EinstellungenTest : ::testing::Test {
    QTemporaryDir ordner;

    // WriteOnly truncates, so a second call replaces the whole file. The data is flushed when f
    // closes on return, before a test can load it. A failed ASSERT leaves only this helper, not
    // the test that called it.
    void schreiben(const QByteArray& inhalt) {
        QFile f(QDir(ordner.path()).filePath("einstellungen.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
    }
    // EXPECT is used because ASSERT needs a function returning void. Parsing throws on an empty or
    // cut file, so a test calling this also proves that the file is complete JSON.
    Json gespeichert() {
        QFile f(QDir(ordner.path()).filePath("einstellungen.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return Json::parse(f.readAll().toStdString());
    }
};

// Shared by the tests for a missing and for a damaged file. The author is left out because its
// default depends on the environment.
void erwarteVorgaben(const Einstellungen& e) {
    // With its top byte set this is 4292030255, too large for a signed 32-bit integer. A later
    // case even expects 9223372036854775807 in this field, so it has to stay 64 bits wide.
    EXPECT_EQ(e.farbe, 0xFFD32F2F);
    EXPECT_EQ(e.markerFarbe, 0xFFFFEB3B);
    EXPECT_EQ(e.breite, 2.0);
    EXPECT_EQ(e.schriftgroesse, 12.0);
    EXPECT_TRUE(e.zuletzt.isEmpty());
    EXPECT_TRUE(e.stile.isEmpty());
    EXPECT_TRUE(e.sitzung.isEmpty());
    EXPECT_FALSE(e.updateGeprueft.has_value());
    EXPECT_EQ(e.sprache, "");
    EXPECT_EQ(e.darstellung, "system");
    EXPECT_FALSE(e.nachtmodus);
    EXPECT_FALSE(e.formularErkennenBeimOeffnen);
    EXPECT_EQ(e.vorschauStufe, 2);
    EXPECT_EQ(e.scanQuelle, "glas");
    EXPECT_EQ(e.scanFarbe, "farbe");
    EXPECT_EQ(e.scanDpi, 300);
}

}  // namespace

TEST_F(EinstellungenTest, OhneDateiBleibenDieVorgabenUndNiemandWirdBenachrichtigt) {
    Einstellungen e(ordner.path());
    // A spy counts only what is emitted after it is attached, so it has to exist before laden.
    QSignalSpy spion(&e, &Einstellungen::geaendert);
    e.laden();
    erwarteVorgaben(e);
    EXPECT_EQ(spion.count(), 0);
}

TEST_F(EinstellungenTest, AutorKommtAusDerUmgebung) {
    // The environment belongs to the whole process, so the old values are kept here and put back
    // at the end for the tests that follow.
    const QByteArray altUser = qgetenv("USER"), altName = qgetenv("USERNAME");
    // USERNAME wins over USER, as the "Ada" check below shows. Left set by the machine, it would
    // hide the "linus" expected first.
    qunsetenv("USERNAME");
    qputenv("USER", "linus");
    EXPECT_EQ(Einstellungen().autor, "linus");
    qputenv("USERNAME", "Ada");
    EXPECT_EQ(Einstellungen().autor, "Ada");
    qunsetenv("USERNAME");
    qunsetenv("USER");
    EXPECT_EQ(Einstellungen().autor, "");
    qputenv("USER", altUser);
    // A null value means that USERNAME did not exist at the start, and then it stays unset.
    if (!altName.isNull())
        qputenv("USERNAME", altName);
}

TEST_F(EinstellungenTest, RundreiseBehaeltJedenWertUndDieSchluesselfolge) {
    {
        // The block ends this object before the file is read, and a second object does the
        // loading, so the values checked below can only have come from disk.
        Einstellungen e(ordner.path());
        e.autor = "Grete Müller";
        e.farbe = 0xFF1976D2;
        e.markerFarbe = 0xFF00FF00;
        e.breite = 3.5;
        e.schriftgroesse = 9;
        e.zuletzt = {"/a/ä.pdf", "/b.pdf"};
        e.sitzung = {"/b.pdf"};
        e.stile = {KommentarStil{.name = "Prüfung", .farbe = 0x80FF0000, .breite = 1.5, .deckkraft = 0.5, .gefuellt = true}};
        // The 250 milliseconds are there to make the written time carry a fraction.
        e.updateGeprueft = QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30, 250));
        e.sprache = "fr";
        e.darstellung = "dunkel";
        e.nachtmodus = true;
        e.formularErkennenBeimOeffnen = true;
        e.vorschauStufe = 4;
        e.scanQuelle = "einzug";
        e.scanFarbe = "schwarzweiss";
        e.scanDpi = 600;
        e.speichern();
    }
    const Json j = gespeichert();
    std::vector<std::string> schluessel;
    for (auto it = j.begin(); it != j.end(); ++it)
        schluessel.push_back(it.key());
    // The order of the keys is pinned too, which works because ordered_json keeps them as they
    // stand in the file. "websuche" is never set above and still appears, so values left at their
    // default are written as well.
    EXPECT_EQ(schluessel, (std::vector<std::string>{"autor", "farbe", "markerFarbe", "breite", "schriftgroesse",
                                                    "zuletzt", "sitzung", "stile", "sprache", "darstellung",
                                                    "nachtmodus", "formularErkennenBeimOeffnen", "updateGeprueft",
                                                    "vorschauStufe", "websuche", "scanQuelle", "scanFarbe",
                                                    "scanDpi"}));
    EXPECT_EQ(j["updateGeprueft"], "2026-03-01T10:20:30.250");

    Einstellungen e(ordner.path());
    e.laden();
    EXPECT_EQ(e.autor, "Grete Müller");
    EXPECT_EQ(e.farbe, 0xFF1976D2);
    EXPECT_EQ(e.markerFarbe, 0xFF00FF00);
    EXPECT_EQ(e.breite, 3.5);
    EXPECT_EQ(e.schriftgroesse, 9.0);
    EXPECT_EQ(e.zuletzt, QStringList({"/a/ä.pdf", "/b.pdf"}));
    EXPECT_EQ(e.sitzung, QStringList({"/b.pdf"}));
    // ASSERT, because stile[0] on an empty list would read out of bounds.
    ASSERT_EQ(e.stile.size(), 1);
    // The extra parentheses keep the macro from splitting the braced initialiser at its commas.
    EXPECT_EQ(e.stile[0], (KommentarStil{.name = "Prüfung", .farbe = 0x80FF0000, .breite = 1.5, .deckkraft = 0.5, .gefuellt = true}));
    ASSERT_TRUE(e.updateGeprueft.has_value());
    EXPECT_EQ(*e.updateGeprueft, QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30, 250)));
    EXPECT_EQ(e.sprache, "fr");
    EXPECT_EQ(e.darstellung, "dunkel");
    EXPECT_TRUE(e.nachtmodus);
    EXPECT_TRUE(e.formularErkennenBeimOeffnen);
    EXPECT_EQ(e.vorschauStufe, 4);
    EXPECT_EQ(e.scanQuelle, "einzug");
    EXPECT_EQ(e.scanFarbe, "schwarzweiss");
    EXPECT_EQ(e.scanDpi, 600);
}

// Whole seconds end without a fraction: a format that always writes milliseconds would give
// 08:00:05.000 here, while the round trip above needs .250.
TEST_F(EinstellungenTest, ZeitOhneBruchteileWirdOhneSieGeschrieben) {
    Einstellungen e(ordner.path());
    e.updateGeprueft = QDateTime(QDate(2026, 12, 14), QTime(8, 0, 5));
    e.speichern();
    EXPECT_EQ(gespeichert()["updateGeprueft"], "2026-12-14T08:00:05");
}

// "farbe" stands before three good keys in the input, so they show that reading goes on after a
// bad value.
TEST_F(EinstellungenTest, EinFalschTypisierterWertKostetNurSichSelbst) {
    // Reading used to stop at the first bad value, so the next save wrote
    // defaults over every later key. Only the bad key falls back now.
    schreiben(R"({"autor":"A","farbe":"rot","sprache":"en","nachtmodus":true,"vorschauStufe":3})");
    Einstellungen e(ordner.path());
    e.laden();
    EXPECT_EQ(e.autor, "A");
    EXPECT_EQ(e.farbe, 0xFFD32F2F);
    EXPECT_EQ(e.sprache, "en");
    EXPECT_TRUE(e.nachtmodus);
    EXPECT_EQ(e.vorschauStufe, 3);
    e.speichern();
    EXPECT_EQ(gespeichert()["sprache"], "en");
    EXPECT_EQ(gespeichert()["nachtmodus"], true);
}

TEST_F(EinstellungenTest, WerteUndTypenBeimLesen) {
    // json is both the file's content and the label of a failure. It must parse to an object,
    // since the loop expects geaendert once for each case; damaged files have their own test
    // below.
    struct Fall {
        const char* json;
        std::function<void(const Einstellungen&)> pruefen;
    };
    // The rules differ by key. vorschauStufe is clamped to 0..4, so 9 becomes 4 and -3 becomes 0,
    // while breite, schriftgroesse and scanDpi return to their default when out of range. An
    // integer is accepted where a fraction is expected (breite 3), but 4.0 is not accepted as a
    // colour. Entries of zuletzt that are not text are turned into text, so 5 becomes "5" and null
    // becomes "null".
    const std::vector<Fall> faelle = {
        {R"({"autor":"A","vorschauStufe":9})", [](auto& e) { EXPECT_EQ(e.autor, "A"); EXPECT_EQ(e.vorschauStufe, 4); }},
        {R"({"vorschauStufe":-3})", [](auto& e) { EXPECT_EQ(e.vorschauStufe, 0); }},
        {R"({"breite":3})", [](auto& e) { EXPECT_EQ(e.breite, 3.0); }},
        {R"({"farbe":4.0})", [](auto& e) { EXPECT_EQ(e.farbe, 0xFFD32F2F); }},
        {R"({"farbe":4278190335})", [](auto& e) { EXPECT_EQ(e.farbe, 4278190335LL); }},
        {R"({"zuletzt":["a.pdf",5,null]})", [](auto& e) { EXPECT_EQ(e.zuletzt, QStringList({"a.pdf", "5", "null"})); }},
        {R"({"autor":null,"sprache":null})", [](auto& e) { EXPECT_EQ(e.sprache, ""); }},
        {R"({"updateGeprueft":"kein Datum"})", [](auto& e) { EXPECT_FALSE(e.updateGeprueft.has_value()); }},
        {R"({"stile":["x",{"name":"N","deckkraft":0.5}]})",
         [](auto& e) {
             // "x" is no object and is dropped. The preset N stays, and the fields it lacks take
             // defaults. A failed ASSERT leaves only this lambda, so the loop goes on to the next
             // case.
             ASSERT_EQ(e.stile.size(), 1);
             EXPECT_EQ(e.stile[0], (KommentarStil{.name = "N", .farbe = 0xFFD32F2F, .breite = 2, .deckkraft = 0.5, .gefuellt = false}));
         }},
        {R"({"stile":[{"name":3}],"darstellung":"hell"})",
         [](auto& e) { EXPECT_TRUE(e.stile.isEmpty()); EXPECT_EQ(e.darstellung, "hell"); }},
        {R"({"unbekannt":{"x":1},"autor":"B"})", [](auto& e) { EXPECT_EQ(e.autor, "B"); }},
        // One bad preset costs only itself; the next save keeps the others.
        {R"({"stile":[{"name":"A"},{"name":"B","breite":"dick"},{"name":"C","gefuellt":true}]})",
         [](auto& e) {
             ASSERT_EQ(e.stile.size(), 2);
             EXPECT_EQ(e.stile[0].name, "A");
             EXPECT_EQ(e.stile[1].name, "C");
             EXPECT_TRUE(e.stile[1].gefuellt);
         }},
        // Integers beyond the signed 64-bit range fall back to the default
        // instead of wrapping to negative numbers.
        {R"({"vorschauStufe":10000000000000000000,"farbe":18446744073709551615,"markerFarbe":9223372036854775808})",
         [](auto& e) {
             // Wrapped to signed, 10000000000000000000 would be -8446744073709551616 and be
             // clamped to 0. The expected 2 shows that the default was taken instead.
             EXPECT_EQ(e.vorschauStufe, 2);
             EXPECT_EQ(e.farbe, 0xFFD32F2F);
             EXPECT_EQ(e.markerFarbe, 0xFFFFEB3B);
         }},
        {R"({"farbe":9223372036854775807,"vorschauStufe":9223372036854775807})",
         [](auto& e) {
             // The largest signed 64-bit value is still accepted. vorschauStufe must be clamped
             // before it is narrowed: cut to 32 bits first it would be -1 and end as 0, not 4.
             EXPECT_EQ(e.farbe, 9223372036854775807LL);
             EXPECT_EQ(e.vorschauStufe, 4);
         }},
        // The scan choices: a value of the wrong type or outside its set
        // or range keeps the default, and costs nothing else.
        {R"({"scanQuelle":"einzug","scanFarbe":"grau","scanDpi":75})",
         [](auto& e) {
             EXPECT_EQ(e.scanQuelle, "einzug");
             EXPECT_EQ(e.scanFarbe, "grau");
             EXPECT_EQ(e.scanDpi, 75);
         }},
        {R"({"scanQuelle":"Einzug","scanFarbe":2,"scanDpi":"600","autor":"C"})",
         [](auto& e) {
             // The words are compared with their case, and neither the number 2 nor the text "600"
             // is converted to the expected type.
             EXPECT_EQ(e.scanQuelle, "glas");
             EXPECT_EQ(e.scanFarbe, "farbe");
             EXPECT_EQ(e.scanDpi, 300);
             EXPECT_EQ(e.autor, "C");
         }},
        {R"({"scanQuelle":["glas"],"scanFarbe":"bunt","scanDpi":0})",
         [](auto& e) {
             // A valid word inside an array is not unwrapped, and 0 dpi gives the default rather
             // than the nearest allowed value.
             EXPECT_EQ(e.scanQuelle, "glas");
             EXPECT_EQ(e.scanFarbe, "farbe");
             EXPECT_EQ(e.scanDpi, 300);
         }},
        // A width or size no tool offers keeps the default: 1e308 drew
        // boxes of 3.4e38 points into the saved file.
        {R"({"breite":1e308,"schriftgroesse":-5,"autor":"D"})",
         [](auto& e) {
             EXPECT_EQ(e.breite, 2.0);
             EXPECT_EQ(e.schriftgroesse, 12.0);
             EXPECT_EQ(e.autor, "D");
         }},
        {R"({"breite":0,"schriftgroesse":1001})",
         [](auto& e) { EXPECT_EQ(e.breite, 2.0); EXPECT_EQ(e.schriftgroesse, 12.0); }},
        {R"({"breite":0.25,"schriftgroesse":72})",
         [](auto& e) { EXPECT_EQ(e.breite, 0.25); EXPECT_EQ(e.schriftgroesse, 72.0); }},
        {R"({"stile":[{"name":"A","breite":1e300,"deckkraft":7},{"name":"B","breite":3,"deckkraft":0.5}]})",
         [](auto& e) {
             // Numbers out of range inside a preset are not replaced by defaults as the top-level
             // ones are: A goes as a whole.
             ASSERT_EQ(e.stile.size(), 1);
             EXPECT_EQ(e.stile[0].name, "B");
         }},
        {R"({"scanDpi":99999})", [](auto& e) { EXPECT_EQ(e.scanDpi, 300); }},
        {R"({"scanDpi":600.5})", [](auto& e) { EXPECT_EQ(e.scanDpi, 300); }},
        {R"({"scanDpi":18446744073709551615})", [](auto& e) { EXPECT_EQ(e.scanDpi, 300); }},
        {R"({"stile":[{"name":"N","farbe":18446744073709551615}]})",
         [](auto& e) {
             // A colour too large for 64 bits signed is milder than a bad width: it takes the
             // default and the preset stays.
             ASSERT_EQ(e.stile.size(), 1);
             EXPECT_EQ(e.stile[0].farbe, 0xFFD32F2F);
         }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.json);
        schreiben(f.json);
        Einstellungen e(ordner.path());
        QSignalSpy spion(&e, &Einstellungen::geaendert);
        e.laden();
        f.pruefen(e);
        // One signal for the whole load, however many keys fell back.
        EXPECT_EQ(spion.count(), 1);
    }
}

TEST_F(EinstellungenTest, KaputteDateiBehaeltVorgabenUndWirdBeiseiteGelegt) {
    // Every unreadable file is kept, each under its own name: a second one
    // never replaces the first.
    // Nested far deeper than any settings file is written: refused before
    // the parser walks it.
    const QByteArray tief =
        "{\"zuletzt\":[" + QByteArray(200000, '[') + QByteArray(200000, ']') + "],\"sprache\":\"en\"}";
    // An object cut short, an array where an object belongs, bytes that are not UTF-8, an empty
    // file, and one whose brackets balance and whose depth alone makes it unreadable. An empty
    // file counts as damaged; a missing one does not.
    const QList<QByteArray> kaputt{QByteArray("{\"autor\": "), QByteArray("[1,2]"), QByteArray("\xff\xfe"),
                                   QByteArray(), tief};
    QStringList beiseite;
    for (const QByteArray& inhalt : kaputt) {
        // Shortened because the deeply nested input is over 400000 bytes long.
        SCOPED_TRACE(inhalt.left(40).toStdString());
        schreiben(inhalt);
        Einstellungen e(ordner.path());
        QSignalSpy spion(&e, &Einstellungen::geaendert);
        e.laden();
        erwarteVorgaben(e);
        EXPECT_EQ(spion.count(), 0);
        ASSERT_TRUE(e.unlesbar());
        // The names of earlier rounds are collected, so a name used twice is noticed here.
        EXPECT_FALSE(beiseite.contains(e.beiseiteGelegt()));
        beiseite << e.beiseiteGelegt();
        EXPECT_TRUE(QFileInfo(e.beiseiteGelegt()).fileName().startsWith("einstellungen.json.defekt"));
        // The user is told once.
        EXPECT_TRUE(e.unlesbarMelden());
        // The first call uses up the message, while unlesbar and the path stay a matter of the
        // load.
        EXPECT_FALSE(e.unlesbarMelden());
        // The next save writes a complete, valid file again.
        e.speichern();
        EXPECT_EQ(gespeichert()["vorschauStufe"], 2);
    }
    EXPECT_EQ(QFileInfo(beiseite.first()).fileName(), "einstellungen.json.defekt");
    // Compared only after all rounds, so that a later file overwriting an earlier one would show.
    // The bytes must be those of the input, unchanged.
    for (qsizetype i = 0; i < kaputt.size(); ++i) {
        QFile f(beiseite[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << beiseite[i].toStdString();
        EXPECT_EQ(f.readAll(), kaputt[i]);
    }
    // A readable file, or none at all, is nothing to tell.
    Einstellungen gut(ordner.path());
    // This loads what the last round's save wrote.
    gut.laden();
    EXPECT_FALSE(gut.unlesbar());
    EXPECT_FALSE(gut.unlesbarMelden());
}

TEST_F(EinstellungenTest, ZuletztGeoeffnet) {
    Einstellungen e(ordner.path());
    // The list is the start page's: whoever shows a document (every open
    // editor rebuilds on geaendert) is not told of it.
    QSignalSpy listen(&e, &Einstellungen::listenGeaendert);
    QSignalSpy einstellungen(&e, &Einstellungen::geaendert);
    // Filled directly, which sends no signal, up to the 12 entries the list may hold.
    for (int i = 0; i < 12; ++i)
        e.zuletzt << QStringLiteral("C:\\%1.pdf").arg(i);
    // The new path goes to the front and "C:\\11.pdf" falls off the end, leaving 10 as the last.
    e.geoeffnet("C:\\x.pdf");
    ASSERT_EQ(e.zuletzt.size(), 12);
    EXPECT_EQ(e.zuletzt.first(), "C:\\x.pdf");
    EXPECT_EQ(e.zuletzt.last(), "C:\\10.pdf");
    // Paths differing only in case are separate entries. The call after this one finds its path
    // already listed and moves it to the front instead of adding it again.
    e.geoeffnet("C:\\X.PDF");
    EXPECT_EQ(e.zuletzt.mid(0, 2), QStringList({"C:\\X.PDF", "C:\\x.pdf"}));
    e.geoeffnet("C:\\x.pdf");
    EXPECT_EQ(e.zuletzt.mid(0, 2), QStringList({"C:\\x.pdf", "C:\\X.PDF"}));
    EXPECT_EQ(e.zuletzt.count("C:\\x.pdf"), 1);
    e.vergessen("C:\\x.pdf");
    EXPECT_FALSE(e.zuletzt.contains("C:\\x.pdf"));
    // Three calls of geoeffnet and one of vergessen.
    EXPECT_EQ(listen.count(), 4);
    EXPECT_EQ(einstellungen.count(), 0);
    e.schreibenAbwarten();
    EXPECT_EQ(gespeichert()["zuletzt"].size(), 11u);
}

TEST_F(EinstellungenTest, SitzungWirdNurBeiAenderungGespeichert) {
    Einstellungen e(ordner.path());
    QSignalSpy spion(&e, &Einstellungen::listenGeaendert);
    QSignalSpy einstellungen(&e, &Einstellungen::geaendert);
    e.sitzungMerken({"/a.pdf", "/b.pdf"});
    EXPECT_EQ(spion.count(), 1);
    // Without this wait a write still under way could put the file back after it is removed below,
    // and the test would blame the second call.
    e.schreibenAbwarten();
    QFile::remove(QDir(ordner.path()).filePath("einstellungen.json"));
    e.sitzungMerken({"/a.pdf", "/b.pdf"});
    EXPECT_EQ(spion.count(), 1);
    e.schreibenAbwarten();
    EXPECT_FALSE(QFile::exists(QDir(ordner.path()).filePath("einstellungen.json")));
    // The same two paths in another order count as a change.
    e.sitzungMerken({"/b.pdf", "/a.pdf"});
    EXPECT_EQ(spion.count(), 2);
    EXPECT_EQ(einstellungen.count(), 0);
    e.schreibenAbwarten();
    EXPECT_EQ(gespeichert()["sitzung"][0], "/b.pdf");
}

TEST_F(EinstellungenTest, ImHintergrundGeschriebenGiltDerNeuesteStand) {
    // Writes in the background end in any order, also after a write made
    // at once: the file holds the newest state all the same, and an object
    // going away first finishes what it still writes.
    {
        // No schreibenAbwarten in this test: the end of the block must do the waiting.
        Einstellungen e(ordner.path());
        for (int i = 0; i < 20; ++i) {
            e.sitzungMerken({QStringLiteral("/%1.pdf").arg(i)});
            e.geoeffnet(QStringLiteral("/z%1.pdf").arg(i));
        }
        // Set after the loop, so states queued earlier carry the old author. If one of them
        // reached the file last, "Zuletzt" would be missing.
        e.autor = QStringLiteral("Zuletzt");
        ASSERT_TRUE(e.speichern());
        e.sitzungMerken({QStringLiteral("/ende.pdf")});
    }
    const Json j = gespeichert();
    EXPECT_EQ(j["autor"], "Zuletzt");
    EXPECT_EQ(j["sitzung"], Json::array({"/ende.pdf"}));
    EXPECT_EQ(j["zuletzt"][0], "/z19.pdf");
    // Twenty files were opened and the newest twelve stay, /z19.pdf down to /z8.pdf.
    EXPECT_EQ(j["zuletzt"].size(), 12u);
}

TEST_F(EinstellungenTest, SpeichernInNichtBeschreibbarenOrdnerBleibtStill) {
    // Linux lets nobody create a directory under /proc, not even root, so the save fails whoever
    // runs the test. It must not throw, and the value in memory must remain.
    Einstellungen e("/proc/kein-ordner");
    e.autor = "X";
    e.speichern();
    EXPECT_EQ(e.autor, "X");
}

// A disk that fills during the write: the save says so and the file keeps
// what it held, never an empty or cut one in its place.
TEST_F(EinstellungenTest, VollePlatteLaesstDieDateiWieSieWar) {
    Einstellungen e(ordner.path());
    e.autor = QStringLiteral("Vorher");
    // This save must succeed first, or there would be no earlier content to keep.
    ASSERT_TRUE(e.speichern());
    e.autor = QStringLiteral("Nachher");
    {
        test::GroessenGrenze grenze(16);
        EXPECT_FALSE(e.speichern());
    }
    // Parsing succeeds and the old author is there, so the failed save left the file whole.
    EXPECT_EQ(gespeichert()["autor"], "Vorher");
}
