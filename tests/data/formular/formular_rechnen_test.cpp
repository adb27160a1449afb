#include "data/formular/formular_rechnen.h"

#include "l10n/sprache.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace velmor;

namespace velmor {
static void PrintTo(const Berechnung& b, std::ostream* os) {
    *os << b.art.toStdString() << "(" << b.felder.join("|").toStdString() << ")";
}
}  // namespace velmor
using formular_rechnen::FeldWerte;

namespace {

FormFeldZeiger textfeld(const QString& name, const QString& wert, std::optional<Berechnung> b = {}) {
    return std::make_shared<const FormFeld>(FormFeld{
        .name = name, .typ = FeldTyp::text, .wert = wert, .ausgangswert = wert, .berechnung = std::move(b)});
}

Berechnung rechnung(const QString& art, const QStringList& felder) { return {art, felder}; }

// The calculated value of "erg" over operands a, b, … holding `werte`.
QString ergebnis(const QString& art, const QStringList& werte, const QStringList& operanden = {}) {
    QList<FormFeldZeiger> felder;
    QStringList namen = operanden;
    for (int i = 0; i < werte.size(); ++i) {
        const QString name = QString(QChar(u'a' + i));
        felder << textfeld(name, werte[i]);
        if (operanden.isEmpty())
            namen << name;
    }
    felder << textfeld("erg", "alt", rechnung(art, namen));
    const FeldWerte neu = formular_rechnen::neuBerechnen(felder, {}, {});
    return neu.contains("erg") ? neu.value("erg").value_or("<null>") : "alt";
}

}  // namespace

TEST(FormularRechnen, ZahlLesenDeutschUndEnglisch) {
    struct Fall {
        const char* text;
        std::optional<double> zahl;
    };
    const Fall faelle[] = {
        {"12,5", 12.5},
        {"12.5", 12.5},
        {"1.234,56", 1234.56},
        {"1,234.56", 1234.56},
        {"1.234", 1234},
        {"1.234.567", 1234567},
        {"-1.234", -1234},
        {"1.2345", 1.2345},
        {"1,234", 1.234},
        {"€ 1.234,50", 1234.5},
        {"1 234,5 EUR", 1234.5},
        {"12\u00A0345,5\u202F€", 12345.5},
        {"$3.50", 3.5},
        {"15 %", 15},
        {"15eur", 15},
        {"-0,001", -0.001},
        {"+7", 7},
        {".5", 0.5},
        {"1e3", 1000},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"EUR", std::nullopt},
        {"abc", std::nullopt},
        {"1,2,3", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Fall& f : faelle) {
        const auto z = formular_rechnen::zahlLesen(QString::fromUtf8(f.text));
        EXPECT_EQ(z.has_value(), f.zahl.has_value()) << f.text;
        if (z && f.zahl) {
            EXPECT_DOUBLE_EQ(*z, *f.zahl) << f.text;
        }
    }
    EXPECT_TRUE(std::isnan(*formular_rechnen::zahlLesen("NaN")));
    EXPECT_EQ(*formular_rechnen::zahlLesen("-Infinity"), -INFINITY);
    EXPECT_EQ(*formular_rechnen::zahlLesen("1e999"), INFINITY);
}

TEST(FormularRechnen, ZahlSchreiben) {
    struct Fall {
        bool komma;
        double wert;
        const char* text;
    };
    const Fall faelle[] = {
        {true, 12.5, "12,5"},   {false, 12.5, "12.5"},   {false, 12.0, "12"},     {true, 0.0, "0"},
        {false, -0.001, "0"},   {false, -0.0, "0"},      {true, 1.0 / 3, "0,33"}, {false, 2.675, "2.67"},
        {false, 100, "100"},    {true, 1234567.891, "1234567,89"}, {false, -2.5, "-2.5"},
        {false, NAN, ""},       {true, INFINITY, ""},    {false, -INFINITY, ""},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(formular_rechnen::zahlSchreiben(f.komma, f.wert), f.text) << f.wert;
}

TEST(FormularRechnen, OperationenUndDezimalzeichen) {
    struct Fall {
        const char* art;
        QStringList werte;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"SUM", {"10,5", "2"}, "12,5"},
        {"SUM", {"10.5", "2"}, "12.5"},
        {"SUM", {"3", "4"}, "7"},
        {"SUM", {"1.234,50", "0,5"}, "1235"},
        {"SUM", {"1,234.50", "0.5"}, "1235"},
        // German and English forms mixed: a comma anywhere chooses the comma.
        {"SUM", {"1.5", "2,5"}, "4"},
        {"SUM", {"1.5", "2,25"}, "3,75"},
        {"AVG", {"1", "2", "2"}, "1,67"},
        {"AVG", {"1.0", "2", "2"}, "1.67"},
        {"PRD", {"0,5", "4"}, "2"},
        {"MIN", {"-0,001", "5"}, "0"},
        {"MAX", {"-3", "-7,5"}, "-3"},
        {"XYZ", {"1", "2"}, "3"},
        // Empty and non-numeric fields are left out; none left gives "".
        {"SUM", {"", "abc", "4"}, "4"},
        {"AVG", {"", "Off", "4", "8"}, "6"},
        {"PRD", {"", "x"}, ""},
        {"MIN", {"", ""}, ""},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ergebnis(f.art, f.werte), f.erwartet) << f.art << " " << f.werte.join('|').toStdString();

    // A field that does not exist and a field holding "abc": empty.
    EXPECT_EQ(ergebnis("SUM", {"abc"}, {"fehlt", "a"}), "");
    // Missing operands count as empty for the decimal sign as well.
    EXPECT_EQ(ergebnis("SUM", {"1.5"}, {"fehlt", "a"}), "1.5");

    QStringList codes, namen;
    Sprache::setzeGewaehlt(QStringLiteral("it"));
    for (const auto& [code, name] : formular_rechnen::operationen()) {
        codes << code;
        namen << name;
    }
    Sprache::setzeGewaehlt(std::nullopt);
    EXPECT_EQ(codes, QStringList({"SUM", "PRD", "AVG", "MIN", "MAX"}));
    EXPECT_EQ(namen, QStringList({"Somma", "Prodotto", "Media", "Minimo", "Massimo"}));
}

TEST(FormularRechnen, NeuBerechnenMitGegebenenWertenUndReihenfolge) {
    const QList<FormFeldZeiger> felder{
        textfeld("preis", "10"),
        textfeld("menge", "2"),
        textfeld("netto", "20", rechnung("PRD", {"preis", "menge"})),
        textfeld("versand", "5"),
        textfeld("gesamt", "25", rechnung("SUM", {"netto", "versand"})),
    };
    // Without an order the table order is used: netto first, then gesamt
    // sees the new netto.
    FeldWerte neu = formular_rechnen::neuBerechnen(felder, {{"menge", "3"}}, {});
    EXPECT_EQ(neu, (FeldWerte{{"menge", "3"}, {"netto", "30"}, {"gesamt", "35"}}));

    // A total listed before its subtotal uses the subtotal's old value.
    neu = formular_rechnen::neuBerechnen(felder, {{"menge", "3"}}, {"gesamt", "netto"});
    EXPECT_EQ(neu, (FeldWerte{{"menge", "3"}, {"netto", "30"}}));
    // Putting the subtotal first fixes it; names without calculation in the
    // order are ignored.
    neu = formular_rechnen::neuBerechnen(felder, {{"menge", "3"}}, {"preis", "netto", "gesamt"});
    EXPECT_EQ(neu.value("gesamt"), "35");

    // A given value for a calculated field is replaced when it differs.
    neu = formular_rechnen::neuBerechnen(felder, {{"gesamt", "999"}}, {});
    EXPECT_EQ(neu.value("gesamt"), "25");
    // An unchanged result adds no entry.
    neu = formular_rechnen::neuBerechnen(felder, {{"versand", "5"}}, {});
    EXPECT_EQ(neu, (FeldWerte{{"versand", "5"}}));
    // A null value keeps the field's own value and stays in the result.
    neu = formular_rechnen::neuBerechnen(felder, {{"menge", std::nullopt}}, {});
    EXPECT_EQ(neu, (FeldWerte{{"menge", std::nullopt}}));

    // Without any calculation the given map comes back as it is.
    const FeldWerte werte{{"x", "1"}, {"y", std::nullopt}};
    EXPECT_EQ(formular_rechnen::neuBerechnen({textfeld("x", "0")}, werte, {"x"}), werte);
}

TEST(FormularRechnen, NeuBerechnenNurWasVomGesetztenAbhaengt) {
    // A file's totals in its own number form, one of them no longer adding
    // up: a value set elsewhere changes neither.
    const QList<FormFeldZeiger> felder{
        textfeld("a", "1.00"),
        textfeld("b", "2.00"),
        textfeld("summe", "3.00", rechnung("SUM", {"a", "b"})),
        textfeld("alt", "232,324.00", rechnung("SUM", {"a", "b"})),
        textfeld("c", "x"),
        textfeld("produkt", "0", rechnung("PRD", {"c", "d"})),
        textfeld("doppelt", "6.00", rechnung("SUM", {"summe", "summe"})),
    };
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {{"c", "y"}}, {}), (FeldWerte{{"c", "y"}, {"produkt", ""}}));
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {{"x", "1"}}, {}), (FeldWerte{{"x", "1"}}));
    // An operand set: its totals are calculated, and so is what adds them.
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {{"a", "2.00"}}, {}),
              (FeldWerte{{"a", "2.00"}, {"summe", "4"}, {"alt", "4"}, {"doppelt", "8"}}));
    // The same number as before, in the field's own form, stays.
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {{"a", "1"}}, {}), (FeldWerte{{"a", "1"}, {"alt", "3"}}));
}

TEST(FormularRechnen, NeuBerechnenNamenUndSelbstbezug) {
    // A calculated field among its own operands is not added, but its comma
    // still decides the decimal sign.
    QList<FormFeldZeiger> felder{textfeld("a", "1.5"), textfeld("s", "0,0", rechnung("SUM", {"s", "a"}))};
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {}, {}).value("s"), "1,5");

    // Radio buttons of one group count once, with the first button's value;
    // a later field of a calculated name replaces the calculation.
    felder = {
        textfeld("wahl", "2"),
        textfeld("wahl", "Off"),
        textfeld("r", "", rechnung("SUM", {"wahl", "wahl"})),
        textfeld("r", "", rechnung("MAX", {"wahl"})),
    };
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {}, {}).value("r"), "2");

    // Only itself as operand: no numbers, the empty text.
    felder = {textfeld("s", "5", rechnung("SUM", {"s"}))};
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {}, {}), (FeldWerte{{"s", ""}}));
}

TEST(FormularRechnen, ZyklenLaufenGenauEinmal) {
    // a = b + 1 and b = a + 1: every call is one finite pass; a field that
    // depends on one evaluated later sees its previous value.
    const QList<FormFeldZeiger> felder{
        textfeld("eins", "1"),
        textfeld("a", "0", rechnung("SUM", {"b", "eins"})),
        textfeld("b", "0", rechnung("SUM", {"a", "eins"})),
    };
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {}, {}), (FeldWerte{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {}, {"b"}), (FeldWerte{{"a", "2"}, {"b", "1"}}));
    // A name listed twice is evaluated twice.
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {}, {"a", "b", "a"}), (FeldWerte{{"a", "3"}, {"b", "2"}}));
    // Applying the results and calculating again goes one step further, never
    // into a loop.
    EXPECT_EQ(formular_rechnen::neuBerechnen(felder, {{"a", "1"}, {"b", "2"}}, {}),
              (FeldWerte{{"a", "3"}, {"b", "4"}}));
}

TEST(FormularRechnen, BerechnungAusSkriptLesen) {
    struct Fall {
        const char* skript;
        std::optional<Berechnung> erwartet;
    };
    const Fall faelle[] = {
        {R"(AFSimple_Calculate("sum", new Array("a", "b"));)", rechnung("SUM", {"a", "b"})},
        {R"(AFSimple_Calculate("SUM", new Array(a, b));)", std::nullopt},
        {R"(AFSimple_Calculate("AVG", " a , b ,");)", rechnung("AVG", {"a", "b"})},
        {R"(AFSimple_Calculate('Max', ['x', "y.z"]))", rechnung("MAX", {"x", "y.z"})},
        {"var s = 1;\n/* total */ AFSimple_Calculate (\n 'PRD' ,\n new  Array ( 'a' ) ) ;", rechnung("PRD", {"a"})},
        {"AFSimple_Calculate(\u00A0\"MIN\",\u2003new Array(\"a\"));", rechnung("MIN", {"a"})},
        {R"(AFSimple_Calculate("SUM", new Array("a\"b", 'c\'d', "", "e\\f", "g\n")))",
         rechnung("SUM", {"a\"b", "c'd", "e\\f", "g\\n"})},
        // A name ends at the quote that opened it.
        {R"(AFSimple_Calculate("SUM", new Array("a', 'b", 'c"d'));)", rechnung("SUM", {"a', 'b", "c\"d"})},
        {R"(AFSimple_Calculate("MEDIAN", new Array("a"));)", std::nullopt},
        {R"(AFSimple_Calculate("SUMME", new Array("a"));)", std::nullopt},
        {R"(AFSimple_Calculate("SUM", new Array());)", std::nullopt},
        {R"(AFSimple_Calculate("SUM", " , ");)", std::nullopt},
        {R"(afsimple_calculate("SUM", new Array("a"));)", std::nullopt},
        {R"(event.value = this.getField("a").value * 2;)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(formular_rechnen::berechnungLesen(QString::fromUtf8(f.skript)), f.erwartet) << f.skript;
}

TEST(FormularRechnen, BerechnungSchreibenUndZurueckLesen) {
    EXPECT_EQ(formular_rechnen::berechnungJs(rechnung("SUM", {"a", "b\"c", "d\\e"})),
              R"(AFSimple_Calculate("SUM", new Array("a", "b\"c", "d\\e"));)");
    EXPECT_EQ(formular_rechnen::berechnungJs(rechnung("AVG", {"Posten.1"})),
              R"(AFSimple_Calculate("AVG", new Array("Posten.1"));)");

    // Whatever names a field has, the script the system writes reads back to
    // the same calculation: quotes, backslashes, brackets and parentheses
    // included.
    const QStringList namen{"Betrag (netto)", "Posten[1].Preis", "Ä\"Ö'Ü", "C:\\Summe", "a)b]c", "\\", "x\\\"y"};
    for (const char* art : {"SUM", "PRD", "AVG", "MIN", "MAX"}) {
        const Berechnung b = rechnung(art, namen);
        EXPECT_EQ(formular_rechnen::berechnungLesen(formular_rechnen::berechnungJs(b)), b) << art;
    }
    // Array literals written by other programs may hold brackets inside names.
    EXPECT_EQ(formular_rechnen::berechnungLesen(R"(AFSimple_Calculate("SUM", ["Posten[0]", "Posten[1]"]);)"),
              rechnung("SUM", {"Posten[0]", "Posten[1]"}));
}

TEST(FormularRechnen, LangeOperandenlistenLesenSichZurueck) {
    // A total over thousands of fields must keep being calculated.
    QStringList namen;
    for (int i = 0; i < 20'000; ++i)
        namen << QStringLiteral("Posten %1 (\"netto\")").arg(i);
    const Berechnung b = rechnung("SUM", namen);
    EXPECT_EQ(formular_rechnen::berechnungLesen(formular_rechnen::berechnungJs(b)), b);
    QString liste;
    for (int i = 0; i < 20'000; ++i)
        liste += QStringLiteral("'f%1', ").arg(i);
    const std::optional<Berechnung> eckig =
        formular_rechnen::berechnungLesen("AFSimple_Calculate('AVG', [" + liste + "]);");
    ASSERT_TRUE(eckig);
    EXPECT_EQ(eckig->felder.size(), 20'000);
    // An unclosed name gives no calculation, however long the script.
    EXPECT_FALSE(formular_rechnen::berechnungLesen("AFSimple_Calculate('SUM', new Array(" + liste + "'offen));"));
}
