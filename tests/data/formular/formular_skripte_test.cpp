// Document scripts and the calculation order: read through the object reader,
// written through the incremental writer, and kept unchanged across saves.
#include "data/formular/formular_skripte.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/dokument/rohdaten_lesen.h"
#include "gemeinsam/pdf_bauen.h"

#include <gtest/gtest.h>

using namespace velmor;

using namespace velmor::formular_skripte;

namespace {

using Objekte = QList<std::pair<qint64, QByteArray>>;

// Texts compared as UTF-8 so that a failure shows them.
std::string u8(const QString& s) { return s.toStdString(); }

FormularSkripte lesen(const QByteArray& pdf) { return formularSkripteAus(PdfObjekte::text(pdf)); }

// A stream object holding `daten`, packed with /FlateDecode when asked.
QByteArray strom(const QByteArray& daten, bool packen = false) {
    const QByteArray inhalt = packen ? test::zlibPacken(daten) : daten;
    return "<< /Length " + QByteArray::number(inhalt.size()) + (packen ? " /Filter /FlateDecode" : "") +
           " >>\nstream\n" + inhalt + "\nendstream";
}

// The newest text of an object.
QByteArray objekt(const QByteArray& pdf, qint64 nummer) { return PdfRoh(pdf).objekt(nummer).value_or("<fehlt>"); }

QByteArray utf16(const QString& s) {
    QByteArray b("\xFE\xFF");
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

// Scripts the system cannot understand: it must keep them byte for byte.
const QString fremdesSkript = QStringLiteral(
    "function pruefen(x) {\r\n  if (x.value < 0) { app.alert(\"Nein (\\\\n)\"); }\n\treturn x; }\n"
    "AFSimple_Calculate(\"SUM\", new Array(\"a\"  \u00e4\u00f6\u00fc \u20ac \U0001F600 )\\");

}  // namespace

TEST(FormularSkripte, LesenRechenfolgeUndNamensbaum) {
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /AcroForm << /Fields [5 0 R] /CO [5 0 R 7 0 R 8 0 R 5 0 R] >> "
            "/Names << /JavaScript 10 0 R >> >>"},
        {4, "<< /T (Kunde) >>"},
        {5, "<< /T (Summe) /Parent 6 0 R >>"},
        {6, "<< /T <FEFF00C4> /Parent 4 0 R >>"},
        {7, "<< /Subtype /Widget >>"},
        {8, "<< /Parent 4 0 R /T (Netto\\051) >>"},
        {10, "<< /Kids [11 0 R 12 0 R] >>"},
        {11, "<< /Names [(B) 20 0 R (A) << /S /JavaScript /JS (eins) >> 15 (kein Name)] >>"},
        {12, "<< /Names [(A) 21 0 R (C) 22 0 R (D) 99 0 R (E) << /JS 5 >> (F) 23 0 R (G) 24 0 R (H) 25 0 R "
             "(ungerade)] >>"},
        {20, "<< /S /JavaScript /JS 30 0 R >>"},
        {21, "<< /S /JavaScript /JS 31 0 R >>"},
        {22, "<< /S /JavaScript /JS 32 0 R >>"},
        {23, "<< /S /JavaScript /JS <EFBBBF4772C3BC6E> >>"},
        {24, "<< /S /JavaScript /JS 33 0 R >>"},
        {25, "<< /S /JavaScript /JS 34 0 R >>"},
        {30, strom(utf16("zwei\nü"))},
        {31, strom("drei \xC3\xA4", true)},
        {32, strom("\xFF\xFE\x41")},
        // The line end before "endstream" is no part of the data, with
        // /Length or without.
        {33, "<< /Length 12 >>\nstream\n" + utf16("CR LF") + "\r\nendstream"},
        {34, "<< >>\nstream\r\n" + utf16("ohne") + "\r\nendstream"},
    });
    const FormularSkripte s = lesen(pdf);
    EXPECT_EQ(s.rechenfolge, QStringList({"Kunde.Ä.Summe", "Kunde.Netto)", "Kunde.Ä.Summe"}));
    // A later pair with the same name replaces an earlier one; keys that are
    // no strings, actions without code and an odd last entry give nothing.
    const QMap<QString, QString> erwartet{{"A", "drei ä"},
                                          {"B", "zwei\nü"},
                                          {"C", QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD" "A")},
                                          {"F", "Grün"},
                                          {"G", "CR LF"},
                                          {"H", "ohne"}};
    for (auto it = erwartet.cbegin(); it != erwartet.cend(); ++it)
        EXPECT_EQ(u8(s.js.value(it.key())), u8(it.value())) << u8(it.key());
    EXPECT_EQ(s.js.keys(), erwartet.keys());
}

TEST(FormularSkripte, LesenKenntGrenzenUndFehler) {
    // Name-tree nodes below depth 16 are not read; 16 levels of a field name.
    Objekte objekte{{1, "<< /AcroForm << /CO [100 0 R] >> /Names << /JavaScript 200 0 R >> >>"}};
    for (int i = 0; i < 20; ++i) {
        objekte.append({100 + i, QString("<< /T (f%1) /Parent %2 0 R >>").arg(i).arg(101 + i).toLatin1()});
        objekte.append({200 + i, QString("<< /Names [(s%1) << /JS (code) >>] /Kids [%2 0 R] >>").arg(i).arg(201 + i).toLatin1()});
    }
    FormularSkripte s = lesen(test::pdfAusNummerierten(objekte));
    QStringList teile;
    for (int i = 15; i >= 0; --i)
        teile << QString("f%1").arg(i);
    EXPECT_EQ(s.rechenfolge, QStringList({teile.join('.')}));
    EXPECT_EQ(s.js.size(), 17);
    EXPECT_TRUE(s.js.contains("s16"));
    EXPECT_FALSE(s.js.contains("s17"));

    // /Kids that point back up end the walk instead of branching on and on.
    const QByteArray kreis = test::pdfAusNummerierten({
        {1, "<< /Names << /JavaScript 200 0 R >> >>"},
        {200, "<< /Names [(a) << /JS (x) >>] /Kids [200 0 R 201 0 R 200 0 R 201 0 R 200 0 R] >>"},
        {201, "<< /Names [(b) << /JS (y) >>] /Kids [200 0 R 201 0 R 200 0 R 201 0 R 200 0 R 201 0 R] >>"},
    });
    EXPECT_EQ(lesen(kreis).js, (QMap<QString, QString>{{"a", "x"}, {"b", "y"}}));

    // A node that does not parse, a stream with a filter the reader does not
    // decode and one that inflates beyond 4 MiB give no scripts; the rest is
    // read.
    const QByteArray kaputt = test::pdfAusNummerierten({
        {1, "<< /Names << /JavaScript << /Kids [2 0 R 3 0 R] >> >> >>"},
        {2, "<< /Names [(kaputt) "},
        {3, "<< /Names [(gut) (ja) (riesig) << /JS 4 0 R >> (fremd) << /JS 5 0 R >> (klein) << /JS 6 0 R >>] >>"},
        {4, strom(QByteArray(maxSkriptBytes + 1, ' '), true)},
        {5, "<< /Length 2 /Filter /ASCIIHexDecode >>\nstream\n41\nendstream"},
        {6, strom(QByteArray(maxSkriptBytes, ' '), true)},
    });
    s = lesen(kaputt);
    EXPECT_EQ(s.js.keys(), QStringList({"klein"}));
    EXPECT_EQ(s.js.value("klein").size(), maxSkriptBytes);

    // No catalog, or a catalog that is no dictionary: the empty record.
    EXPECT_TRUE(lesen(test::pdfAusNummerierten({{1, "<< /Names << /JavaScript << /Names [(a) << /JS (x) >>] >> >> >>"}},
                                               7))
                    .leer());
    EXPECT_TRUE(lesen(test::pdfAusNummerierten({{1, "[1 2 3]"}})).leer());
    EXPECT_TRUE(lesen("kein PDF").leer());
}

TEST(FormularSkripte, SchreibenNurSkripte) {
    const QByteArray pdf = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>"}, {2, "<< /Type /Pages >>"}});
    const QByteArray neu = formularSkripteSchreiben(pdf, {.js = {{"B", "zweites();"}, {"A", "Zeile 1\nZeile 2"}}});
    // Names in code-unit order with consecutive numbers from /Size on, then
    // the tree; a line break makes the code a hexadecimal UTF-16 string.
    EXPECT_EQ(objekt(neu, 1),
              "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >>  /Names << /JavaScript 5 0 R >> >>");
    EXPECT_EQ(objekt(neu, 3), "<< /S /JavaScript /JS <FEFF005A00650069006C006500200031000A005A00650069006C00650020"
                              "0032> >>");
    EXPECT_EQ(objekt(neu, 4), "<< /S /JavaScript /JS (zweites\\(\\);) >>");
    EXPECT_EQ(objekt(neu, 5), "<< /Names [(A) 3 0 R (B) 4 0 R] >>");
    EXPECT_EQ(PdfRoh(neu).versaetze().size(), 5);
    EXPECT_EQ(lesen(neu).js.value("A"), "Zeile 1\nZeile 2");

    // New numbers beyond 32 bits, as the writer's ten-digit /Size allows.
    const QByteArray gross = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog /AcroForm << /Fields [2999999999 0 R] >> >>"}, {2999999999, "<< /T (f) >>"}});
    const QByteArray grossNeu = formularSkripteSchreiben(gross, {.js = {{"a", "b"}}, .rechenfolge = {"f"}});
    EXPECT_EQ(objekt(grossNeu, 3000000001), "<< /Names [(a) 3000000000 0 R] >>");
    EXPECT_EQ(lesen(grossNeu), (FormularSkripte{.js = {{"a", "b"}}, .rechenfolge = {"f"}}));

    // Nothing to write: the input itself.
    const QByteArray gleich = formularSkripteSchreiben(pdf, {});
    EXPECT_EQ(gleich.constData(), pdf.constData());
}

TEST(FormularSkripte, SchreibenNurRechenfolge) {
    const QByteArray katalog =
        "<< /Type /Catalog /AcroForm << /Fields [3 0 R 5 0 R] /DA (/Helv 0 Tf) >> /Names << /Dests 9 0 R >> >>";
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, katalog},
        {3, "<< /FT /Tx /T (Summe) >>"},
        {4, "<< /Type /Annot /Subtype /Text /T (Netto) /Contents (Autor heißt wie das Feld) >>"},
        {5, "<< /FT /Tx /T (Netto) >>"},
        {6, "<< /FT /Tx /T (Netto) >>"},
    });
    const FormularSkripte folge{.rechenfolge = {"Netto", "Fehlt", "Summe"}};
    // One section: the lowest number named "Netto" comes first in the table.
    QByteArray neu = formularSkripteSchreiben(pdf, folge);
    EXPECT_EQ(objekt(neu, 1), "<< /Type /Catalog /AcroForm << /CO [4 0 R 3 0 R] /Fields [3 0 R 5 0 R] "
                              "/DA (/Helv 0 Tf) >> /Names << /Dests 9 0 R >> >>");
    // Only the catalog is written.
    EXPECT_EQ(PdfRoh(neu).versaetze().size(), 5);
    EXPECT_EQ(neu.count(" 0 obj"), pdf.count(" 0 obj") + 1);

    // Object 5 written again by a later update: the newest section comes
    // first, so "Netto" is object 5 now.
    const QByteArray aktualisiert = PdfRoh(pdf).nachtragen({{5, "<< /FT /Tx /T (Netto) /V (1) >>"}});
    EXPECT_EQ(_tabellenFolge(PdfRoh(aktualisiert)), QList<qint64>({5, 1, 3, 4, 6}));
    neu = formularSkripteSchreiben(aktualisiert, folge);
    EXPECT_EQ(objekt(neu, 1), "<< /Type /Catalog /AcroForm << /CO [5 0 R 3 0 R] /Fields [3 0 R 5 0 R] "
                              "/DA (/Helv 0 Tf) >> /Names << /Dests 9 0 R >> >>");
    EXPECT_EQ(_tabellenFolge(PdfRoh(neu)), QList<qint64>({1, 5, 3, 4, 6}));
    EXPECT_EQ(lesen(neu).rechenfolge, QStringList({"Netto", "Summe"}));
    // Writing the order again replaces the old one.
    EXPECT_EQ(objekt(formularSkripteSchreiben(neu, {.rechenfolge = {"Summe"}}), 1),
              "<< /Type /Catalog /AcroForm << /CO [3 0 R] /Fields [3 0 R 5 0 R] "
              "/DA (/Helv 0 Tf) >> /Names << /Dests 9 0 R >> >>");

    // No name found: no /CO, yet the catalog is written anew.
    neu = formularSkripteSchreiben(pdf, {.rechenfolge = {"Fehlt"}});
    EXPECT_GT(neu.size(), pdf.size());
    EXPECT_EQ(objekt(neu, 1), katalog);
    // An /AcroForm given by reference is not touched.
    const QByteArray verwiesen =
        test::pdfAusNummerierten({{1, "<< /Type /Catalog /AcroForm 7 0 R >>"}, {3, "<< /T (Summe) >>"}});
    EXPECT_EQ(objekt(formularSkripteSchreiben(verwiesen, {.rechenfolge = {"Summe"}}), 1),
              "<< /Type /Catalog /AcroForm 7 0 R >>");
}

TEST(FormularSkripte, SchreibenHaengtDenBaumEin) {
    const FormularSkripte s{.js = {{"neu", "n();"}}};
    // The script and its tree are new objects: numbered past every object
    // the file names, held or not (8 and 9 are names only).
    struct Fall {
        const char* katalog;
        const char* namen;  // object 2
        const char* katalogDanach;
        const char* namenDanach;
        qint64 skript;
        const char* baum;
    };
    const Fall faelle[] = {
        // /Names by reference: that dictionary is replaced, its old script
        // tree dropped, its other trees kept.
        {"<< /Type /Catalog /Names 2 0 R >>", "<< /Dests 8 0 R /JavaScript 9 0 R /EmbeddedFiles << /Names [] >> >>",
         "<< /Type /Catalog /Names 2 0 R >>",
         "<< /Dests 8 0 R  /EmbeddedFiles << /Names [] >>  /JavaScript 11 0 R >>", 10, "<< /Names [(neu) 10 0 R] >>"},
        {"<< /Type /Catalog /Names 2 0 R >>", "[]", "<< /Type /Catalog /Names 2 0 R >>", "<<  /JavaScript 5 0 R >>", 4,
         "<< /Names [(neu) 4 0 R] >>"},
        // A direct /Names dictionary is changed in place.
        {"<< /Names << /JavaScript << /Names [(alt) 9 0 R] >> /Dests 8 0 R >> /Type /Catalog >>", "<< >>",
         "<< /Names <<  /Dests 8 0 R  /JavaScript 11 0 R >> /Type /Catalog >>", nullptr, 10,
         "<< /Names [(neu) 10 0 R] >>"},
        {"<< /Type /Catalog >>", "<< >>", "<< /Type /Catalog  /Names << /JavaScript 5 0 R >> >>", nullptr, 4,
         "<< /Names [(neu) 4 0 R] >>"},
    };
    for (const Fall& f : faelle) {
        const QByteArray pdf = test::pdfAusNummerierten({{1, f.katalog}, {2, f.namen}, {3, "<< >>"}});
        const QByteArray neu = formularSkripteSchreiben(pdf, s);
        EXPECT_EQ(objekt(neu, 1), f.katalogDanach);
        EXPECT_EQ(objekt(neu, f.skript), "<< /S /JavaScript /JS (n\\(\\);) >>");
        EXPECT_EQ(objekt(neu, f.skript + 1), f.baum);
        if (f.namenDanach)
            EXPECT_EQ(objekt(neu, 2), f.namenDanach);
        else
            EXPECT_EQ(PdfRoh(neu).versaetze().value(2), PdfRoh(pdf).versaetze().value(2)) << f.katalog;
        EXPECT_EQ(lesen(neu).js, s.js) << f.katalog;
    }
}

TEST(FormularSkripte, SchreibenMeldetFormatfehler) {
    const FormularSkripte s{.js = {{"a", "b"}}};
    QByteArray ohneWurzel = test::pdfAusNummerierten({{1, "<< /Type /Catalog >>"}});
    ohneWurzel.replace(" /Root 1 0 R", "");
    struct Fall {
        QByteArray pdf;
        const char* meldung;
    };
    const Fall faelle[] = {
        {"kein PDF", "Kein startxref"},
        {ohneWurzel, "Trailer ohne /Root"},
        {test::pdfAusNummerierten({{1, "[1 0 R]"}}), "Katalog ist kein Dictionary"},
        {test::pdfAusNummerierten({{1, "<< /Type /Catalog /Pages 2 0 R"}}), "Dictionary nicht geschlossen"},
        {test::pdfAusNummerierten({{1, "<< /Type /Catalog /Names null >>"}}), "/Names des Katalogs ist kein Dictionary"},
    };
    for (const Fall& f : faelle) {
        try {
            formularSkripteSchreiben(f.pdf, s);
            ADD_FAILURE() << f.meldung;
        } catch (const FormatFehler& e) {
            EXPECT_EQ(e.meldung(), f.meldung);
        }
    }
}

TEST(FormularSkripte, OhneEintrag) {
    struct Fall {
        const char* vorher;
        const char* nachher;
    };
    const Fall faelle[] = {
        {"<< /JavaScript 12 0 R /Dests 3 0 R >>", "<<  /Dests 3 0 R >>"},
        {"<< /Dests 3 0 R /JavaScript<< /Kids [4 0 R] /X (>>) >> >>", "<< /Dests 3 0 R  >>"},
        {"<< /JavaScript >>", "<< >>"},
        // Values of other forms go with their key, so the dictionary stays whole.
        {"<< /JavaScript [(a) 5 0 R (]) 6 0 R] /Dests 3 0 R >>", "<<  /Dests 3 0 R >>"},
        {"<< /JavaScript null /Dests 3 0 R >>", "<<  /Dests 3 0 R >>"},
        {"<< /Dests 3 0 R >>", "<< /Dests 3 0 R >>"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(_ohneEintrag(f.vorher), f.nachher);
}

TEST(FormularSkripte, NameAusObjekttexten) {
    const QMap<qint64, QByteArray> objekte{
        {1, "<< /Type /Annot /T (Bet\\(r\\)ag\\\\) /Parent 2 0 R >>"},
        {2, "<< /Kids [1 0 R] /T <FEFF00DC> /Parent 3 0 R /AA << /T (innen) >> >>"},
        {3, "<< /Kids [2 0 R] >>"},
        {4, "<< /Type /Annot /TU (Tooltip) >>"},
        {5, "<< /T (selbst) /Parent 5 0 R >>"},
        {6, "<< /T (offen) /Parent 7 0 R"},
        {7, "7 0 R"},
        {8, "<< /T (a) /Parent 6 0 R >>"},
        {9, "<< /T (Zeile\\\nweiter) >>"},
        // Decoded as the object reader decodes them at load: balanced
        // parentheses need no backslash, UTF-8 carries its mark.
        {10, "<< /T (Betrag (EUR)) /Parent 11 0 R >>"},
        {11, "<< /T <EFBBBF4772C3BC6E> >>"},
        {12, "<< /T << /X (y) >> /T (zweites) >>"},
        // Names in PDFDocEncoding read as the engine reads them.
        {13, "<< /T (Preis \\240) >>"},
        {14, "<< /T (Summe \\205 netto) /Parent 13 0 R >>"},
        {15, "<< /T (innen) /Parent 16 0 R >>"},
        {16, "<< /T (aussen) /Parent 15 0 R >>"},
    };
    const auto objekt = [&](qint64 n) -> std::optional<QByteArray> {
        if (!objekte.contains(n))
            return std::nullopt;
        return objekte.value(n);
    };
    EXPECT_EQ(u8(_nameIn(1, objekt)), "Ü.Bet(r)ag\\");
    EXPECT_EQ(u8(_nameIn(3, objekt)), "");
    EXPECT_EQ(u8(_nameIn(4, objekt)), "");
    EXPECT_EQ(u8(_nameIn(42, objekt)), "");
    // A /Parent chain that leads back ends where it closes.
    EXPECT_EQ(u8(_nameIn(5, objekt)), "selbst");
    EXPECT_EQ(u8(_nameIn(15, objekt)), "aussen.innen");
    // An unclosed dictionary names nothing and does not throw.
    EXPECT_EQ(u8(_nameIn(6, objekt)), "");
    EXPECT_EQ(u8(_nameIn(8, objekt)), "a");
    EXPECT_EQ(u8(_nameIn(9, objekt)), "Zeileweiter");
    EXPECT_EQ(u8(_nameIn(10, objekt)), "Grün.Betrag (EUR)");
    EXPECT_EQ(u8(_nameIn(12, objekt)), "zweites");
    EXPECT_EQ(u8(_nameIn(14, objekt)), u8(QString::fromUtf8("Preis €.Summe – netto")));
}

TEST(FormularSkripte, RechenfolgeMitPdfDocNamenUeberstehtSpeichern) {
    // Field names as other programs write them: one byte per character in
    // PDFDocEncoding. The order reads with the engine's names and keeps
    // every field when written again.
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /AcroForm << /Fields [3 0 R 4 0 R] /CO [3 0 R 4 0 R] >> >>"},
        {3, "<< /FT /Tx /T (Preis \\240) >>"},
        {4, "<< /FT /Tx /T (Summe \\205 netto) >>"},
    });
    const QStringList namen{QString::fromUtf8("Preis €"), QString::fromUtf8("Summe – netto")};
    EXPECT_EQ(lesen(pdf).rechenfolge, namen);
    const QByteArray neu = formularSkripteSchreiben(pdf, {.rechenfolge = {namen[1], namen[0]}});
    EXPECT_EQ(lesen(neu).rechenfolge, QStringList({namen[1], namen[0]}));
}

TEST(FormularSkripte, AlsText) {
    EXPECT_EQ(_alsText(utf16("Grüße")), "Grüße");
    EXPECT_EQ(_alsText(QByteArray("\xFE\xFF\x00\x41\x00", 5)), "A");
    EXPECT_EQ(_alsText("Gr\xC3\xBC\xC3"), QString::fromUtf8("Grü\xEF\xBF\xBD"));
    EXPECT_EQ(_alsText(""), "");
}

TEST(FormularSkripte, UnverstandeneSkripteUeberstehenLesenUndSchreiben) {
    // A form with one page: a plain field, a field calculated by
    // AFSimple_Calculate, fields whose names need the reader's decoding, a
    // calculation order, and document scripts stored three ways (packed
    // UTF-16, UTF-8, a literal string) that the system does not understand.
    const QByteArray rechnen = "<< /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", new Array\\(\"a\"\\)\\);) >>";
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R] /CO [5 0 R 7 0 R 6 0 R] "
            "/DA (/Helv 0 Tf) >> /Names 8 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>"},
        {4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (1) /Rect [10 10 100 30] /P 3 0 R >>"},
        {5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [10 40 100 60] /P 3 0 R /AA << /C 9 0 R >> >>"},
        {6, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Betrag (EUR)) /Rect [10 70 100 90] /P 3 0 R >>"},
        {7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T <EFBBBF4772C3BC6E> /Rect [10 100 100 120] /P 3 0 R >>"},
        {8, "<< /JavaScript << /Names [(utf16) 10 0 R (utf8) 11 0 R (literal) 12 0 R "
            "(leer) << /S /JavaScript /JS () >>] >> >>"},
        {9, rechnen},
        {10, "<< /S /JavaScript /JS 13 0 R >>"},
        {11, "<< /S /JavaScript /JS 14 0 R >>"},
        {12, "<< /S /JavaScript /JS (function f\\(\\) { return \"\\\\\\(\"; }\\r\\n) >>"},
        {13, strom(utf16(fremdesSkript), true)},
        {14, strom(fremdesSkript.toUtf8())},
    });
    ASSERT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();

    const FormularSkripte gelesen = rohdaten_lesen::rohdatenLesen(pdf).skripte;
    EXPECT_EQ(gelesen.js.value("utf16"), fremdesSkript);
    EXPECT_EQ(gelesen.js.value("utf8"), fremdesSkript);
    EXPECT_EQ(gelesen.js.value("literal"), "function f() { return \"\\(\"; }\r\n");
    EXPECT_EQ(gelesen.js.value("leer"), "");
    EXPECT_EQ(gelesen.js.size(), 4);
    EXPECT_EQ(gelesen.rechenfolge, QStringList({"b", "Grün", "Betrag (EUR)"}));

    // Written back: a file other readers accept, read again the same record,
    // character for character; the field's own calculation is untouched.
    const QByteArray neu = formularSkripteSchreiben(pdf, gelesen);
    EXPECT_TRUE(neu.startsWith(pdf));
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();
    EXPECT_EQ(rohdaten_lesen::rohdatenLesen(neu).skripte, gelesen);
    EXPECT_EQ(objekt(neu, 9), rechnen);

    // A second save replaces the tree and the order rather than adding to
    // them; a script removed from the model is gone, the old objects merely
    // stay unreferenced.
    FormularSkripte weniger = gelesen;
    weniger.js.remove("utf8");
    weniger.rechenfolge.removeFirst();
    const QByteArray zwei = formularSkripteSchreiben(neu, weniger);
    EXPECT_EQ(test::qpdfPruefen(zwei).first, 0) << test::qpdfPruefen(zwei).second.toStdString();
    EXPECT_EQ(rohdaten_lesen::rohdatenLesen(zwei).skripte, weniger);
    const QByteArray katalog = objekt(zwei, 1);
    EXPECT_EQ(katalog.count("/CO"), 1) << katalog.toStdString();
    EXPECT_EQ(objekt(zwei, 8).count("/JavaScript"), 1);
    const PdfObjekte objekte = PdfObjekte::text(zwei);
    const auto namen = objekte.dict(*objekte.dict(*objekte.wurzel())->wert("/Names"));
    EXPECT_EQ(objekte.array(*objekte.dict(*namen->wert("/JavaScript"))->wert("/Names"))->size(), 2 * 3);
}
