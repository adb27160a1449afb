// Field values as CSV and XFDF.

#include "kern/fehler.h"
#include "data/formular/formular_austausch.h"
#include "gemeinsam/grenzen.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The value is left empty, so what the CSV tests get back comes from the cells and not from the
// field's old content.
FormFeldZeiger feld(FeldTyp typ, const QString& name, const QString& exportwert = "Ja", bool nurLesen = false) {
    return std::make_shared<const FormFeld>(
        FormFeld{.name = name, .typ = typ, .wert = {}, .exportwert = exportwert, .nurLesen = nurLesen});
}

}  // namespace

// Each case gives a whole text and the exact rows expected from it; a row is compared as its list
// of column and cell pairs.
TEST(FormularAustausch, CsvDialekt) {
    struct Fall {
        const char* name;
        QString text;
        QList<CsvZeile> erwartet;
    };
    // The separator is the candidate that cuts the header into the most pieces. In "a,b;c" comma
    // and semicolon both give two, so the semicolon stays and "a,b" is one column; in "a\tb\tc;d"
    // the tab gives three against two, so "c;d" stays whole.
    const QList<Fall> faelle = {
        {"BOM, CR LF, trailing line end adds no row", QStringLiteral("\uFEFFName;Ort\r\nAnna;Bonn\r\n"),
         {{{"Name", "Anna"}, {"Ort", "Bonn"}}}},
        {"tie keeps the semicolon", "a,b;c\n1,2;3", {{{"a,b", "1,2"}, {"c", "3"}}}},
        {"tab wins with more pieces", "a\tb\tc;d\n1\t2\t3;4", {{{"a", "1"}, {"b", "2"}, {"c;d", "3;4"}}}},
        {"comma wins with more pieces", "a,b,c\n1,2,3", {{{"a", "1"}, {"b", "2"}, {"c", "3"}}}},
        {"quotes: doubled quote, separator and line break inside",
         "x;y\n\"a\"\"b;c\";\"zwei\r\nzeilen\"\n", {{{"x", "a\"b;c"}, {"y", "zwei\nzeilen"}}}},
        {"text after the closing quote joins the cell; inner quote is plain",
         "x;y\n\"ab\"cd;e\"f\n", {{{"x", "abcd"}, {"y", "e\"f"}}}},
        {"lone CR is a line end", "x\r1\r2", {{{"x", "1"}}, {{"x", "2"}}}},
        {"header trimmed, cells kept, short row padded, empty header ignored",
         " A ; ;B\n  1  ;z\n", {{{"A", "  1  "}, {"B", ""}}}},
        {"blank rows skipped", "A;B\n1;2\n\n ; \n3;4", {{{"A", "1"}, {"B", "2"}}, {{"A", "3"}, {"B", "4"}}}},
        {"later of two equal columns wins", "A;A\n1;2", {{{"A", "2"}}}},
        {"ending in a separator gives an empty last cell", "A;B\n1;", {{{"A", "1"}, {"B", ""}}}},
        {"header only", "A;B\r\n", {}},
        {"empty", "", {}},
        {"unbalanced quote runs to the end", "A;B\n\"1;2\n3", {{{"A", "1;2\n3"}, {"B", ""}}}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(formular::csvLesen(f.text), f.erwartet) << f.name;
}

// The three buttons named "Wahl" differ only in their export value, which is how a cell picks one
// of them.
TEST(FormularAustausch, CsvWerteFuerFelder) {
    const QList<FormFeldZeiger> felder = {
        feld(FeldTyp::kontrollkaestchen, "Ok"),
        feld(FeldTyp::kontrollkaestchen, "Gesperrt", "Ja", true),
        feld(FeldTyp::optionsfeld, "Wahl", "A"),
        feld(FeldTyp::optionsfeld, "Wahl", "B"),
        feld(FeldTyp::optionsfeld, "Wahl", "C"),
        feld(FeldTyp::text, "Name"),
        feld(FeldTyp::text, "Fehlt"),
    };
    // Builds one row in which only two cells vary. "Fremd" is a column without a field, and the
    // field "Fehlt" has no column, so both kinds of mismatch are present in every call.
    auto werte = [&](const QString& ok, const QString& wahl) {
        return formular::csvWerteFuerFelder(
            {{"Ok", ok}, {"Gesperrt", "x"}, {"Wahl", wahl}, {"Name", " Anna "}, {"Fremd", "?"}}, felder);
    };
    // A cell that means yes is matched without regard to case or outer blanks, and the result is
    // the box's export value rather than the cell's own text.
    for (const QString& an : {" X ", "on", "WAHR", "Ja", "j", "1", "yes"})
        EXPECT_EQ(werte(an, "B").value("Ok"), "Ja") << an.toStdString();
    // The whole cell has to match: "ja bitte" begins with a yes word and still switches the box
    // off. An empty cell also gives "Off" instead of leaving the field out.
    for (const QString& aus : {"nein", "", "ja bitte"})
        EXPECT_EQ(werte(aus, "B").value("Ok"), "Off") << aus.toStdString();
    // Unlike a text cell, the choice is trimmed before it is compared, so " B " finds the button
    // exporting "B".
    const auto alle = werte("x", " B ");
    EXPECT_EQ(alle.value("Wahl"), "B");
    EXPECT_EQ(alle.value("Name"), " Anna ") << "text cells stay untrimmed";
    EXPECT_FALSE(alle.contains("Gesperrt")) << "read-only fields are left out";
    EXPECT_FALSE(alle.contains("Fehlt"));
    // Ok, Wahl and Name remain. The three buttons share one entry, and the column "Fremd" adds
    // none.
    EXPECT_EQ(alle.size(), 3);
    // No button exports "D", so the whole group is switched off.
    EXPECT_EQ(werte("x", "D").value("Wahl"), "Off");
}

TEST(FormularAustausch, XfdfSchreibenUndLesen) {
    // The dotted names share the prefix "adresse", so both values must end up under a single outer
    // field element.
    const FeldWertListe werte = {
        {"adresse.ort", "Bonn"}, {"adresse.plz", "53111"}, {"name", "A & B <c> \"d\""}};
    // The quotes in the file name show the difference in escaping: inside the href attribute they
    // become &quot;, while in the text of a value they stay as they are.
    const QString xfdf = formular::xfdfSchreiben(werte, "Brief \"1\".pdf");
    EXPECT_EQ(xfdf, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
                                   "  <fields>\n"
                                   "    <field name=\"adresse\">\n"
                                   "      <field name=\"ort\">\n"
                                   "        <value>Bonn</value>\n"
                                   "      </field>\n"
                                   "      <field name=\"plz\">\n"
                                   "        <value>53111</value>\n"
                                   "      </field>\n"
                                   "    </field>\n"
                                   "    <field name=\"name\">\n"
                                   "      <value>A &amp; B &lt;c&gt; \"d\"</value>\n"
                                   "    </field>\n"
                                   "  </fields>\n"
                                   "  <f href=\"Brief &quot;1&quot;.pdf\"/>\n"
                                   "</xfdf>\n"));
    // Reading joins the nested names with dots again, which makes the result comparable with the
    // list that was written.
    const QMap<QString, QString> gelesen = formular::xfdfLesen(xfdf);
    EXPECT_EQ(gelesen, (QMap<QString, QString>{{"adresse.ort", "Bonn"}, {"adresse.plz", "53111"},
                                               {"name", "A & B <c> \"d\""}}));

    // With no values the fields element is still written, but closed in itself.
    EXPECT_EQ(formular::xfdfSchreiben({}, "x.pdf"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n  <fields/>\n  <f href=\"x.pdf\"/>\n"
              "</xfdf>\n");
}

TEST(FormularAustausch, XfdfBehaeltLeerraumUndZeilen) {
    // Multi-line values, outer blanks, tabs, CR and an empty value come back
    // exactly as they were written.
    const FeldWertListe werte = {{"Anschrift", "  Hauptstr. 1\n53111 Bonn  "},
                                           {"Notiz", "\tEins\r\nZwei\rDrei\n\n"},
                                           {"Leer", ""},
                                           {"Blank", "   "}};
    // An XML parser turns a literal CR into LF, so the CRs in "Notiz" only survive if the writer
    // does not put them out as plain characters.
    const QString xfdf = formular::xfdfSchreiben(werte, "f.pdf");
    EXPECT_TRUE(xfdf.contains("<value></value>"));
    // Indentation may stand around a value element but not inside it, where it would become part
    // of the value.
    EXPECT_TRUE(xfdf.contains("    <field name=\"Leer\">\n      <value></value>\n    </field>\n")) << "layout kept";
    const auto gelesen = formular::xfdfLesen(xfdf);
    // The default "fehlt" tells a field that was lost from one that came back empty, which matters
    // for "Leer".
    for (const auto& [name, wert] : werte)
        EXPECT_EQ(gelesen.value(name, "fehlt"), wert) << name.toStdString();
    // Characters XML cannot carry are left out rather than breaking the file.
    EXPECT_EQ(formular::xfdfLesen(formular::xfdfSchreiben({{"x", QStringLiteral("a\u0001b")}}, "f")).value("x"), "ab");
}

TEST(FormularAustausch, XfdfNamenskonflikteUndLesen) {
    // A name cannot both hold a value and be the parent of another. The later entry wins, here
    // "a.b" and in the reverse order "a".
    EXPECT_EQ(formular::xfdfLesen(formular::xfdfSchreiben({{"a", "1"}, {"a.b", "2"}}, "f")),
              (QMap<QString, QString>{{"a.b", "2"}}));
    EXPECT_EQ(formular::xfdfLesen(formular::xfdfSchreiben({{"a.b", "2"}, {"a", "1"}}, "f")),
              (QMap<QString, QString>{{"a", "1"}}));

    // Prefixed elements, a field without name, annotations and f ignored,
    // the first value child only, text of nested nodes and CDATA joined.
    const QString fremd = QStringLiteral(
        "<x:xfdf xmlns:x=\"http://ns.adobe.com/xfdf/\"><x:annots><x:text name=\"n\"/></x:annots>"
        "<x:fields><x:field><x:field name=\"k\"><x:value>ein</x:value></x:field></x:field>"
        "<x:field name=\"v\"><x:value> a<b>b</b><![CDATA[<c>]]> </x:value><x:value>zwei</x:value></x:field>"
        "</x:fields><x:f href=\"d.pdf\"/></x:xfdf>");
    // The unnamed outer field still counts as a level with an empty name, hence ".k". The value of
    // "v" is " a", "b", "<c>" and " " put together, outer blanks included.
    EXPECT_EQ(formular::xfdfLesen(fremd), (QMap<QString, QString>{{".k", "ein"}, {"v", " ab<c> "}}));
    // Well-formed XML without fields is an empty result; only text that does not parse throws.
    EXPECT_TRUE(formular::xfdfLesen("<xfdf><annots/></xfdf>").isEmpty());
    EXPECT_THROW(formular::xfdfLesen("<xfdf><fields>"), FormatFehler);
    EXPECT_THROW(formular::xfdfLesen("kein xml"), FormatFehler);

    // Deep names are written without deep recursion; on reading, field
    // names beyond 256 levels are ignored instead of growing without bound.
    auto tief = [](int ebenen) {
        // Builds a name with the given number of levels, so tief(3) is "a.a.a".
        QString name = "a";
        for (int i = 1; i < ebenen; ++i)
            name += ".a";
        return name;
    };
    // 256 levels is the last depth still read. The far deeper name below is dropped entirely,
    // neither shortened nor reported as an error.
    EXPECT_EQ(formular::xfdfLesen(formular::xfdfSchreiben({{tief(256), "x"}}, "f")).value(tief(256)), "x");
    EXPECT_TRUE(formular::xfdfLesen(formular::xfdfSchreiben({{tief(20000), "x"}}, "f")).isEmpty());
}

TEST(FormularAustausch, Bildfeldwert) {
    // The value is the format, the size in pixels and the Base64 data, parted by colons. The three
    // bytes FF D8 FF encode to "/9j/" without padding.
    const QString wert = formular::bildfeldWert(QByteArray("\xFF\xD8\xFF", 3), 2, 1);
    EXPECT_EQ(wert, "jpeg:2x1:/9j/");
    const auto bild = formular::bildfeldLesen(wert);
    ASSERT_TRUE(bild);
    EXPECT_EQ(bild->breite, 2);
    EXPECT_EQ(bild->hoehe, 1);
    EXPECT_EQ(bild->jpeg, QByteArray("\xFF\xD8\xFF", 3));
    // An unknown format or a width that is not a number gives no image instead of an exception.
    EXPECT_FALSE(formular::bildfeldLesen("png:2x1:/9j/"));
    EXPECT_FALSE(formular::bildfeldLesen("jpeg:zx1:/9j/"));
}

// A header of 100,000 columns over 100,000 rows of one cell each is 1 MB
// of text; the rows read "" for the columns they lack without holding a
// cell for each, which would be ten thousand million of them.
TEST(FormularAustausch, LangerKopfUeberVielenKurzenZeilen) {
    constexpr int n = 100'000;
    QString text;
    text.reserve(9 * n);
    text += QStringLiteral("Name");
    // Padding to five digits makes the last column "s99999", the name looked up below.
    for (int i = 0; i < n; ++i)
        text += QStringLiteral(";s%1").arg(i, 5, 10, QLatin1Char('0'));
    text += u'\n';
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("x\n");
    // The work runs under limits on processor time and memory; storing n times n cells could not
    // fit into 256 MiB.
    EXPECT_EQ(test::unterGrenzen([&] {
                  const QList<CsvZeile> zeilen = formular::csvLesen(text);
                  // A column the row is too short for reads as "", whereas a name the header does
                  // not have gives no cell at all. The column count follows the header: "Name"
                  // plus n others.
                  return zeilen.size() == n && zeilen.back().zelle("Name") == "x" &&
                         zeilen.back().zelle("s99999") == "" && !zeilen.back().zelle("fehlt") &&
                         zeilen.front().spaltenzahl() == n + 1;
              },
                                 {.cpuSekunden = 20, .speicherMiB = 256})
                  .toStdString(),
              "");
}
