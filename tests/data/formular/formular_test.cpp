/*
 * Pins down the form field record and the free functions around it. Fields are built as shared,
 * constant objects, so a change goes through a copy that leaves the source as it was, and the
 * state queries are derived from the stored values. The later tests cover the JSON text, the
 * defaults of newly created fields, the length limit, the choice of a free name and the tab order
 * computed from rectangles. Labels and default options depend on the chosen language, which is
 * shared by the whole process, so each test that sets it resets it at its end.
 */
#include "data/formular/formular.h"

#include "l10n/sprache.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmor;


namespace {

// Takes the record by value and moves it into a shared constant object. Designated initializers
// must follow declaration order, which is why the calls below put beschriftung and aktion before
// name.
FormFeldZeiger feld(FormFeld f) { return std::make_shared<const FormFeld>(std::move(f)); }

FormFeldZeiger feldBei(const QString& name, PdfRechteck r) {
    return feld({.name = name, .rechteck = r});
}

// Keeps the order of the list, so a tab order can be compared as plain names and a failure prints
// them.
QStringList namen(const QList<FormFeldZeiger>& felder) {
    QStringList l;
    for (const auto& f : felder)
        l << f->name;
    return l;
}

}  // namespace

TEST(FormFeld, TypenNamenBeschriftungenUndVorgabegroessen) {
    struct Fall {
        FeldTyp typ;
        const char* name;
        const char* de;
        const char* en;
        double breite, hoehe;
    };
    const Fall faelle[] = {
        {FeldTyp::text, "text", "Textfeld", "Text field", 160, 18},
        {FeldTyp::kontrollkaestchen, "kontrollkaestchen", "Kontrollkästchen", "Check box", 14, 14},
        {FeldTyp::optionsfeld, "optionsfeld", "Optionsfeld", "Radio button", 14, 14},
        {FeldTyp::menue, "menue", "Menü", "Drop-down menu", 160, 18},
        {FeldTyp::liste, "liste", "Liste", "List box", 160, 18},
        {FeldTyp::datum, "datum", "Datum", "Date", 90, 18},
        {FeldTyp::unterschrift, "unterschrift", "Unterschriftsfeld", "Signature field", 180, 40},
        {FeldTyp::bild, "bild", "Bildfeld", "Image field", 120, 90},
        {FeldTyp::barcode, "barcode", "Barcodefeld", "Barcode field", 90, 90},
        {FeldTyp::schaltflaeche, "schaltflaeche", "Schaltfläche", "Button", 110, 24},
        {FeldTyp::unbekannt, "unbekannt", "Unbekanntes Feld", "Unknown field", 160, 18},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(formular::feldTypName(f.typ), f.name);
        EXPECT_EQ(formular::vorgabeGroesse(f.typ), std::make_pair(f.breite, f.hoehe)) << f.name;
        // The choice has to come before the label is asked for, since anzeigeName takes only the
        // type and finds the language in shared state.
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        EXPECT_EQ(formular::anzeigeName(f.typ), QString::fromUtf8(f.de));
        Sprache::setzeGewaehlt(QStringLiteral("en"));
        EXPECT_EQ(formular::anzeigeName(f.typ), f.en);
    }
    // Drops the explicit choice again; otherwise tests that run later in the same process would
    // inherit English.
    Sprache::setzeGewaehlt(std::nullopt);

    EXPECT_EQ(formular::codeArtName(CodeArt::dataMatrix), "dataMatrix");
    EXPECT_EQ(formular::codeArtAusName("code128"), CodeArt::code128);
    // The lookup is case-sensitive, and a name it does not know gives qr instead of an error, just
    // as the empty name does.
    EXPECT_EQ(formular::codeArtAusName("Code128"), CodeArt::qr);
    EXPECT_EQ(formular::codeArtAusName(""), CodeArt::qr);
}

TEST(FormFeld, KopieErsetztNurGegebenesUndIstEinNeuesObjekt) {
    const auto alt = feld({.beschriftung = "B",
                           .aktion = "drucken",
                           .name = "Summe",
                           .typ = FeldTyp::datum,
                           .rechteck = {1, 2, 3, 4},
                           .wert = "5",
                           .ausgangswert = "4",
                           .exportwert = "Ja",
                           .optionen = {"x"},
                           .pflicht = true,
                           .berechnung = Berechnung{"SUM", {"a", "b"}},
                           .nurLesen = true,
                           .schriftgroesse = 9,
                           .maxLaenge = 12});

    // Even a copy that changes nothing is a separate object, so comparing pointers tells the two
    // apart while their contents agree.
    const auto gleich = alt->kopie({});
    EXPECT_NE(gleich.get(), alt.get());
    EXPECT_EQ(gleich->toJson(), alt->toJson());
    // The JSON form leaves out ausgangswert and nurLesen, so equal JSON does not prove that they
    // were carried over; they are checked one by one.
    EXPECT_EQ(gleich->ausgangswert, "4");
    EXPECT_TRUE(gleich->nurLesen);

    // An empty string counts as given: aktion turns from "drucken" into "", while beschriftung,
    // which is not named here, stays "B".
    const auto neu = alt->kopie({.name = "Gesamt", .wert = "7", .mehrzeilig = true, .aktion = ""});
    EXPECT_EQ(neu->name, "Gesamt");
    EXPECT_EQ(neu->wert, "7");
    EXPECT_TRUE(neu->mehrzeilig);
    EXPECT_EQ(neu->aktion, "");
    EXPECT_EQ(neu->beschriftung, "B");
    EXPECT_EQ(neu->typ, FeldTyp::datum);
    EXPECT_EQ(neu->rechteck, PdfRechteck({1, 2, 3, 4}));
    EXPECT_EQ(neu->ausgangswert, "4");
    EXPECT_EQ(neu->schriftgroesse, 9);
    EXPECT_EQ(neu->maxLaenge, 12);
    EXPECT_EQ(neu->berechnung, (Berechnung{"SUM", {"a", "b"}}));
    EXPECT_EQ(alt->wert, "5");

    EXPECT_EQ(alt->kopie({.berechnung = Berechnung{"MAX", {"c"}}})->berechnung, (Berechnung{"MAX", {"c"}}));
    // An absent berechnung means "keep the old one", so removing it takes a flag of its own. The
    // flag wins when both are given.
    EXPECT_FALSE(alt->kopie({.berechnung = Berechnung{"MAX", {"c"}}, .ohneBerechnung = true})->berechnung);
    EXPECT_FALSE(alt->kopie({.ohneBerechnung = true})->berechnung);
}

TEST(FormFeld, ZustandsabfragenNachTyp) {
    struct Fall {
        FeldTyp typ;
        QString wert, ausgangswert, exportwert;
        bool pflicht, neuAngelegt;
        bool geaendert, an, pflichtLeer;
    };
    // Columns: type, value, value at load, export value, required, newly created; then the
    // expected geaendert, an and pflichtLeer. "Off" counts as empty for a required field, for text
    // as well as for a check box. Whitespace alone is empty too, yet it differs from a loaded ""
    // and so is a change. The option field with value "A" and export value "B" is off, because
    // being on means that the two are equal.
    const Fall faelle[] = {
        {FeldTyp::kontrollkaestchen, "Off", "Off", "Ja", true, false, false, false, true},
        {FeldTyp::kontrollkaestchen, "Ja", "Off", "Ja", true, false, true, true, false},
        {FeldTyp::optionsfeld, "B", "A", "B", false, false, true, true, false},
        {FeldTyp::optionsfeld, "A", "A", "B", false, false, false, false, false},
        // A text field is never "on", even when its value equals its export value.
        {FeldTyp::text, "Ja", "Ja", "Ja", false, false, false, false, false},
        {FeldTyp::text, "  \t", "", "Ja", true, false, true, false, true},
        {FeldTyp::text, "Off", "Off", "Ja", true, false, false, false, true},
        {FeldTyp::text, "", "", "Ja", false, false, false, false, false},
        // Set back to its value at load: unchanged; new fields always count.
        {FeldTyp::text, "alt", "alt", "Ja", false, false, false, false, false},
        {FeldTyp::text, "", "", "Ja", false, true, true, false, false},
    };
    for (const Fall& f : faelle) {
        const auto x = feld({.typ = f.typ,
                             .wert = f.wert,
                             .ausgangswert = f.ausgangswert,
                             .exportwert = f.exportwert,
                             .pflicht = f.pflicht,
                             .neuAngelegt = f.neuAngelegt});
        const std::string ort = (formular::feldTypName(f.typ) + " " + f.wert).toStdString();
        EXPECT_EQ(x->geaendert(), f.geaendert) << ort;
        EXPECT_EQ(x->an(), f.an) << ort;
        EXPECT_EQ(x->pflichtLeer(), f.pflichtLeer) << ort;
    }
}

TEST(FormFeld, JsonForm) {
    const auto f = feld({.beschriftung = "qr",
                         .aktion = "",
                         .name = "Kunde.Name",
                         .typ = FeldTyp::liste,
                         .rechteck = {10, 20.5, 170, 38.5},
                         .wert = "Äpfel",
                         .ausgangswert = "nicht im JSON",
                         .optionen = {"Äpfel", "Birnen"},
                         .mehrzeilig = true,
                         .berechnung = Berechnung{"AVG", {"a"}},
                         .nurLesen = true,
                         .schriftgroesse = 11.5});
    // Compared as text, so the order of the keys and the number format are fixed too: 10 is stored
    // as a double and prints as 10.0. The export value was not set above and shows its default
    // "Ja"; an empty aktion is written out rather than dropped.
    EXPECT_EQ(f->toJson().dump(),
              R"({"name":"Kunde.Name","typ":"liste","rechteck":[10.0,20.5,170.0,38.5],"wert":"Äpfel",)"
              R"("exportwert":"Ja","optionen":["Äpfel","Birnen"],"mehrzeilig":true,"pflicht":false,)"
              R"("berechnung":{"art":"AVG","felder":["a"]},"schriftgroesse":11.5,"beschriftung":"qr","aktion":""})");
    EXPECT_TRUE(feld({})->toJson()["berechnung"].is_null());
}

TEST(FormFeld, NeueFelderDesEditors) {
    Sprache::setzeGewaehlt(QStringLiteral("fr"));
    const auto menue = formular::neuesFeld(FeldTyp::menue, "Menü1", {0, 0, 160, 18});
    EXPECT_EQ(menue->optionen, QStringList({"Option 1", "Option 2"}));
    Sprache::setzeGewaehlt(QStringLiteral("es"));
    // The option texts are taken from the language in force when the field is created; they are
    // ordinary field data from then on.
    EXPECT_EQ(formular::neuesFeld(FeldTyp::liste, "L", {})->optionen, QStringList({"Opción 1", "Opción 2"}));
    Sprache::setzeGewaehlt(std::nullopt);
    EXPECT_TRUE(menue->neuAngelegt);
    EXPECT_TRUE(menue->ausgangswert.isEmpty());
    EXPECT_TRUE(menue->geaendert());

    // The fourth argument becomes the export value. The field starts at "Off", which differs from
    // "Wahl2", so it is not on.
    const auto kk = formular::neuesFeld(FeldTyp::optionsfeld, "Gruppe", {0, 0, 14, 14}, "Wahl2");
    EXPECT_EQ(kk->wert, "Off");
    EXPECT_EQ(kk->exportwert, "Wahl2");
    EXPECT_TRUE(kk->optionen.isEmpty());
    EXPECT_FALSE(kk->an());
    EXPECT_EQ(formular::neuesFeld(FeldTyp::text, "T", {})->wert, "");
}

TEST(Formular, WertBegrenztAufDieHoechstlaenge) {
    const auto text = [](FeldTyp typ, int maxLaenge) { return feld({.typ = typ, .maxLaenge = maxLaenge}); };
    struct Fall {
        FormFeldZeiger feld;
        QString wert;
        QString erwartet;
    };
    // A limit of 0 means no limit. A date is cut like text: the eleven characters of "01.02.20245"
    // become ten.
    const QList<Fall> faelle{
        {text(FeldTyp::text, 2), "Korpus 42", "Ko"},
        {text(FeldTyp::text, 2), "Ko", "Ko"},
        {text(FeldTyp::datum, 10), "01.02.20245", "01.02.2024"},
        {text(FeldTyp::text, 0), "Korpus 42", "Korpus 42"},
        // A character outside the basic plane counts once and stays whole.
        {text(FeldTyp::text, 2), QStringLiteral("a\U0001F600b"), QStringLiteral("a\U0001F600")},
        {text(FeldTyp::text, 1), QStringLiteral("\U0001F600b"), QStringLiteral("\U0001F600")},
        // Only text takes a limit.
        {text(FeldTyp::menue, 2), "Option 1", "Option 1"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(formular::wertBegrenzt(*f.feld, f.wert), f.erwartet) << f.wert.toStdString();
}

TEST(Formular, FreierFeldname) {
    EXPECT_EQ(formular::freierFeldname("Textfeld", {}), "Textfeld1");
    // Counts up from 1 and takes the first number whose combined name is not in use.
    EXPECT_EQ(formular::freierFeldname("Textfeld", {"Textfeld1", "Textfeld2"}), "Textfeld3");
    // Names are compared with case, so "textfeld1" does not block "Textfeld1".
    EXPECT_EQ(formular::freierFeldname("Textfeld", {"textfeld1"}), "Textfeld1");
    // Gaps are filled whatever the order of the list: 1 and 2 are taken, 3 is free, and the 4
    // beyond it does not matter.
    EXPECT_EQ(formular::freierFeldname("Wahl", {"Wahl2", "Wahl1", "Wahl4"}), "Wahl3");
    EXPECT_EQ(formular::freierFeldname("", {"1"}), "2");
}

TEST(Formular, TabFolgeNachZeilenUndSpalten) {
    // Two fields whose heights overlap by exactly half of the smaller height
    // are not in one row: the higher top edge comes first, although it is
    // further right.
    const auto rechts = feldBei("rechts", {200, 100, 300, 120});
    // Heights 90 to 110 and 100 to 120 share 10 units, exactly half of 20, and the test for one
    // row needs more than half.
    const auto links = feldBei("links", {0, 90, 100, 110});
    EXPECT_EQ(namen(formular::tabFolge({links, rechts})), QStringList({"rechts", "links"}));
    // A little more overlap puts them in one row: left before right.
    const auto linksHoeher = feldBei("links", {0, 90.5, 100, 110.5});
    // Now 100 to 110.5 is shared; 10.5 exceeds 10, so the left edge decides.
    EXPECT_EQ(namen(formular::tabFolge({rechts, linksHoeher})), QStringList({"links", "rechts"}));

    // A tall field beside two stacked short ones shares a row with each.
    const auto gross = feldBei("gross", {200, 0, 300, 100});
    const auto oben = feldBei("oben", {0, 60, 100, 90});
    const auto unten = feldBei("unten", {0, 10, 100, 40});
    const QList<FormFeldZeiger> eingabe{gross, unten, oben};
    // The short fields do not overlap each other, so the upper one leads. Each lies wholly within
    // the height of the tall field and stands left of it, which puts that field last although its
    // top edge is the highest.
    EXPECT_EQ(namen(formular::tabFolge(eingabe)), QStringList({"oben", "unten", "gross"}));
    EXPECT_EQ(namen(eingabe), QStringList({"gross", "unten", "oben"}));
    // The result holds the same objects as the input, not copies.
    EXPECT_EQ(formular::tabFolge(eingabe).first().get(), oben.get());

    // By columns: one column top to bottom, then the next column.
    const auto a1 = feldBei("a1", {0, 700, 100, 720});
    const auto a2 = feldBei("a2", {10, 600, 90, 620});
    const auto b1 = feldBei("b1", {200, 750, 300, 770});
    const auto b2 = feldBei("b2", {200, 500, 300, 520});
    // b1 has the highest top edge, 770, but its column lies further right, so the whole left
    // column comes first.
    EXPECT_EQ(namen(formular::tabFolge({b2, a2, b1, a1}, true)), QStringList({"a1", "a2", "b1", "b2"}));
    // No two of these share a row, so the top edges alone decide: 770, 720, 620, 520.
    EXPECT_EQ(namen(formular::tabFolge({b2, a2, b1, a1}, false)), QStringList({"b1", "a1", "a2", "b2"}));
    EXPECT_TRUE(formular::tabFolge({}).isEmpty());
}

// A standard sort has undefined behaviour when its comparison is no strict weak order, and could
// lose or double entries. The fixed seed gives the same fields on each run.
TEST(Formular, TabFolgeBleibtBeiWiderspruechlichenVergleichenHeil) {
    // "Same row" is not transitive; with many overlapping fields (NaN edges
    // among them) the comparison is no strict weak order. The result must
    // still hold every field exactly once.
    QRandomGenerator zufall(7);
    QList<FormFeldZeiger> felder;
    for (int i = 0; i < 600; ++i) {
        const double x = zufall.bounded(500), y = zufall.bounded(200);
        const double h = 5 + zufall.bounded(40);
        // Every 97th field, starting with 0, gets NaN as its top edge, seven of the 600. Any
        // ordered comparison with NaN is false.
        felder << feldBei(QString::number(i), {x, y, x + 30, i % 97 == 0 ? NAN : y + h});
    }
    for (bool spalten : {false, true}) {
        const QList<FormFeldZeiger> folge = formular::tabFolge(felder, spalten);
        ASSERT_EQ(folge.size(), felder.size());
        // Distinct addresses are counted because the size alone would not show one field lost and
        // another held twice.
        QSet<const FormFeld*> gesehen;
        for (const auto& f : folge)
            gesehen.insert(f.get());
        EXPECT_EQ(gesehen.size(), felder.size());
    }
}
