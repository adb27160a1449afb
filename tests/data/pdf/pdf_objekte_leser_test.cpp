// The tolerant object reader: headers, streams, object streams, the catalog,
// page trees, damaged files and the bounds on what a read may take.
#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray text(const PdfObjekte& o, qint64 n) { return o.objektText(n).value_or("<fehlt>"); }

PdfWert name(const char* n) { return PdfNameWert{n}; }

// A catalog, a page tree of `kinder` and the given further objects.
QByteArray mitSeitenbaum(const QByteArray& kinder, const QList<std::pair<qint64, QByteArray>>& weitere) {
    QList<std::pair<qint64, QByteArray>> objekte{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                 {2, "<< /Type /Pages /Kids [" + kinder + "] >>"}};
    objekte += weitere;
    return test::pdfAusNummerierten(objekte);
}

}  // namespace

TEST(PdfObjekte, FindetKoepfeNachIhrerForm) {
    const QByteArray t = "%PDF-1.7\n"
                         "12 0 object << /Nein 1 >> endobj\n"
                         "13 0 obj<</Ja 1>>endobj\n"
                         "12345678901 0 obj (elf Ziffern) endobj\n"
                         "14 0     obj (fuenf Leerzeichen) endobj\n"
                         "15 12345 obj (fuenf Ziffern Generation) endobj\n"
                         "16 123456 obj (sechs Ziffern Generation) endobj\n"
                         "x17\xA0" "0\tobj (NBSP und Tab) endobj\n"
                         "18 0 obj (ohne Ende)\n";
    const PdfObjekte o = PdfObjekte::text(t);
    EXPECT_EQ(o.objektNummern(), (QList<qint64>{13, 15, 17}));
    EXPECT_EQ(text(o, 13), "<</Ja 1>>");
    EXPECT_EQ(text(o, 17), "(NBSP und Tab)");
}

TEST(PdfObjekte, SpaetereFassungGewinntUndStromDatenBleibenGanz) {
    const QByteArray daten = "Daten mit endobj und 9 0 obj darin";
    QByteArray t = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog >>"},
         {5, "(alt)"},
         {6, "<< /Length " + QByteArray::number(daten.size()) + " >>\nstream\r\n" + daten + "\nendstream"},
         {7, "(nach dem Strom)"}});
    t += "5 0 obj\n(neu)\nendobj\n";
    const PdfObjekte o = PdfObjekte::text(t);
    EXPECT_EQ(text(o, 5), "(neu)");
    EXPECT_EQ(text(o, 6), "<< /Length " + QByteArray::number(daten.size()) + " >>");
    EXPECT_EQ(o.stromDaten(6), daten + "\n");
    EXPECT_FALSE(o.objektText(9));
    EXPECT_EQ(text(o, 7), "(nach dem Strom)");
    EXPECT_TRUE(o.istStrom(6));
    EXPECT_FALSE(o.istStrom(5));
}

TEST(PdfObjekte, ObjektStroemeGepacktUndRoh) {
    const QByteArray t = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {7, "(einfach vorher)"},
        {20, test::objektStrom({{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Page >>"},
                                {7, "(gepackt)"}, {8, "[1 2 3]"}})},
        {21, test::objektStrom({{8, "(zweiter Strom)"}, {9, "  42  "}, {10, "(einfach danach)"}}, false)},
        {10, "(einfach)"},
    });
    const PdfObjekte o = PdfObjekte::text(t);
    EXPECT_EQ(text(o, 3), "<< /Type /Page >>");
    // The version written last counts, whether plain or packed: the packed
    // 7 after the plain one, the second stream's 8 after the first's, the
    // plain 10 after the stream's.
    EXPECT_EQ(text(o, 7), "(gepackt)");
    EXPECT_EQ(text(o, 8), "(zweiter Strom)");
    EXPECT_EQ(text(o, 9), "42");
    EXPECT_EQ(text(o, 10), "(einfach)");
    EXPECT_EQ(o.seitenNummern(), QList<qint64>{3});
}

TEST(PdfObjekte, LiestWasQpdfMitObjektStroemenSchreibt) {
    const QByteArray quelle = test::pdfMitSeiten({"Eins", "Zwei", "Drei"});
    const QByteArray gepackt = test::qpdfUmschreiben(quelle, {"--object-streams=generate"});
    ASSERT_TRUE(gepackt.contains("/ObjStm"));
    ASSERT_FALSE(gepackt.contains("trailer"));
    const PdfObjekte o = PdfObjekte::text(gepackt);
    ASSERT_EQ(o.seitenNummern().size(), 3);
    for (const PdfDict& seite : o.seiten()) {
        EXPECT_TRUE(seite.wert("/Type")->istName("/Page"));
        EXPECT_EQ(o.array(*seite.wert("/MediaBox"))->size(), 4);
        const std::optional<QByteArray> inhalt = o.stromDaten(seite.wert("/Contents")->verweis()->nummer);
        ASSERT_TRUE(inhalt);
        EXPECT_TRUE(inhalt->contains(") Tj ET"));
    }
    // The incremental writer reads through the cross-reference stream into
    // the object streams, and its classic update reads back over them.
    const PdfRoh roh(gepackt);
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    ASSERT_EQ(seiten.size(), 3);
    EXPECT_TRUE(roh.dict(seiten[1])->contains("/Page"));
    const QByteArray nachher = roh.nachtragen({{seiten[1], "<< /Type /Page /Geaendert true >>"}});
    const PdfRoh wieder(nachher);
    EXPECT_TRUE(wieder.dict(seiten[1])->contains("/Geaendert"));
    EXPECT_EQ(wieder.dict(seiten[0]), roh.dict(seiten[0]));
    EXPECT_EQ(test::qpdfPruefen(nachher).first, 0);
}

TEST(PdfObjekte, KaputteObjektStroemeKostenNurSichSelbst) {
    const QByteArray gut = test::objektStrom({{30, "(gut)"}});
    const QByteArray t = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog >>"},
        {20, "<< /Type /ObjStm /N 1 /First 5 /Filter /FlateDecode >>\nstream\nkein zlib\nendstream"},
        {21, "<< /Type /ObjStm /N 1 /Filter /FlateDecode >>\nstream\nx\nendstream"},
        {22, "<< /Type /ObjStm /N 1 /First 4 /Filter /LZWDecode >>\nstream\n31 0 (lzw)\nendstream"},
        {23, "<< /Type /ObjStm /N 2 /First 999 >>\nstream\n32 0 33 2 (a)(b)\nendstream"},
        {24, "<< /Type /ObjStm /N 3 /First 8 >>\nstream\n34 0 35 \n(c)\nendstream"},
        {25, gut},
    });
    const PdfObjekte o = PdfObjekte::text(t);
    EXPECT_EQ(text(o, 30), "(gut)");
    EXPECT_FALSE(o.objektText(31));
    EXPECT_FALSE(o.objektText(32));
    EXPECT_EQ(text(o, 34), "(c)");
    EXPECT_FALSE(o.objektText(35));
}

TEST(PdfObjekte, KatalogAusQuerverweisStromUndSpaeteremTrailer) {
    QByteArray t = "%PDF-1.5\n1 0 obj << /Type /Catalog >> endobj\n"
                   "5 0 obj << /Type /XRef /Size 6 /Root 1 0 R /Length 3 >>\nstream\nabc\nendstream\nendobj\n"
                   "startxref\n9\n%%EOF\n";
    EXPECT_EQ(PdfObjekte::text(t).wurzel(), PdfVerweis{1});
    t += "trailer\n<< /Size 10 /Root 9 0 R >>\n%%EOF\n";
    EXPECT_EQ(PdfObjekte::text(t).wurzel(), PdfVerweis{9});
    // /Root more than 4096 characters after the trailer's "<<" is not taken.
    const QByteArray fern = "trailer\n<< /Lang " + QByteArray(4100, 'x') + " /Root 4 0 R >>\n";
    EXPECT_EQ(PdfObjekte::text(t + fern).wurzel(), PdfVerweis{9});
    EXPECT_FALSE(PdfObjekte::text("%PDF-1.4\n1 0 obj << >> endobj\n").wurzel());
}

TEST(PdfObjekte, StromDatenMitFilternUndGrenzen) {
    const QByteArray roh(PdfObjekte::standardMax + 1, 'a');
    const QByteArray entpackt(1000, 'z');
    const QByteArray gepackt = test::zlibPacken(entpackt);
    const auto strom = [](const QByteArray& dict, const QByteArray& daten) {
        return dict + "\nstream\n" + daten + "\nendstream";
    };
    const PdfObjekte o = PdfObjekte::text(test::pdfAusNummerierten({
        {1, "<< /Type /Catalog >>"},
        {2, strom("<< /Filter /DCTDecode >>", "jpeg")},
        {3, strom("<< /Length 4194305 >>", roh)},
        {4, strom("<< /Filter [/FlateDecode] >>", gepackt)},
        {5, strom("<< /Filter /FlateDecode >>", "kaputt")},
        {6, strom("<< /Filter /FlateDecode >>", gepackt.left(gepackt.size() / 2))},
    }));
    EXPECT_FALSE(o.stromDaten(2));
    EXPECT_FALSE(o.stromDaten(3));
    EXPECT_EQ(o.stromDaten(3, PdfObjekte::standardMax + 2)->size(), roh.size() + 1);
    EXPECT_EQ(o.stromDaten(4, 1000), entpackt);
    EXPECT_FALSE(o.stromDaten(4, 999));
    EXPECT_FALSE(o.stromDaten(5));
    // Cut short: what came out before the end.
    const std::optional<QByteArray> halb = o.stromDaten(6);
    ASSERT_TRUE(halb);
    EXPECT_TRUE(entpackt.startsWith(*halb));
    EXPECT_FALSE(o.stromDaten(1));
    EXPECT_FALSE(o.stromDaten(99));
}

TEST(PdfObjekte, EntpackenMeldetUeberschreitungUndBeschaedigung) {
    const QByteArray gepackt = test::zlibPacken(QByteArray(200'000, 'q'));
    EXPECT_EQ(pdf_objekte::entpacken(gepackt, 200'000).size(), 200'000);
    try {
        pdf_objekte::entpacken(gepackt, 199'999);
        ADD_FAILURE();
    } catch (const FormatFehler& f) {
        EXPECT_EQ(f.meldung(), "Objektstrom zu groß");
    }
    EXPECT_THROW(pdf_objekte::entpacken("\x78\x9c\xff\xff\xff", 100), FormatFehler);
    // A damaged byte in the checksum after the data: the data as other
    // readers inflate it. A damaged header is no zlib stream.
    QByteArray pruefsumme = test::zlibPacken("<< /K 9 0 R /Type /StructTreeRoot >>");
    pruefsumme[pruefsumme.size() - 3] = char(pruefsumme[pruefsumme.size() - 3] ^ 0x5a);
    EXPECT_EQ(pdf_objekte::entpacken(pruefsumme, 100), "<< /K 9 0 R /Type /StructTreeRoot >>");
    QByteArray kopf = test::zlibPacken("x");
    kopf[1] = char(kopf[1] ^ 0x01);
    EXPECT_THROW(pdf_objekte::entpacken(kopf, 100), FormatFehler);
}

TEST(PdfObjekte, ZugriffeLoesenVerweiseAufUndErkennenZyklen) {
    const PdfObjekte o = PdfObjekte::text(test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Zahl 2 0 R /Feld 4 0 R >>"},
        {2, "3 0 R"},
        {3, "2.5"},
        {4, "[1 2]"},
        {5, "6 0 R"},
        {6, "5 0 R"},
        {7, "<< /Offen"},
        {8, "9 0 R"},
    }));
    EXPECT_EQ(o.zahl(PdfVerweis{2}), 2.5);
    EXPECT_EQ(o.zahl(PdfWert(7)), 7.0);
    EXPECT_EQ(*o.array(PdfVerweis{4}), (PdfListe{1, 2}));
    EXPECT_FALSE(o.dict(PdfVerweis{4}));
    EXPECT_EQ(o.dict(PdfVerweis{1})->wert("/Type")->name()->name, "/Catalog");
    EXPECT_FALSE(o.aufloesen(PdfVerweis{5}));
    EXPECT_FALSE(o.objekt(7));
    EXPECT_FALSE(o.aufloesen(PdfVerweis{8}));
    EXPECT_EQ(o.aufloesen(name("/X")), name("/X"));
}

TEST(PdfObjekte, SeitenbaumMitZyklenTiefeUndVererbung) {
    const PdfObjekte o = PdfObjekte::text(mitSeitenbaum(
        "3 0 R 4 0 R 5 0 R 3 0 R 6 0 R",
        {{3, "<< /Type /Pages /Kids [2 0 R 7 0 R] /Rotate 90 /MediaBox [0 0 100 100] >>"},
         {7, "<< /Type /Page /MediaBox [0 0 50 50] >>"},
         {4, "<< /Type /Page /Kids [8 0 R] >>"},
         {5, "<< /Type /Pages >>"},
         {6, "<< /Type /Pages /Kids [<< /Type /Page /Rotate 180 >> 9 0 R] /Rotate 270 >>"},
         {9, "<< /Type /Page /Rotate 0 /Parent 6 0 R >>"}}));
    EXPECT_EQ(o.seitenNummern(), (QList<qint64>{7, 4, 5, 9}));
    const QList<PdfDict> seiten = o.seiten();
    ASSERT_EQ(seiten.size(), 5);
    EXPECT_EQ(pdf_objekte::pdfWertText(seiten[0]),
              "<< /MediaBox [0 0 50 50] /Rotate 90 /Type /Page >>");
    EXPECT_EQ(pdf_objekte::pdfWertText(seiten[3]), "<< /Rotate 180 /Type /Page >>");
    EXPECT_EQ(pdf_objekte::pdfWertText(seiten[4]), "<< /Rotate 0 /Type /Page /Parent 6 0 R >>");
}

TEST(PdfObjekte, SeitenbaumUnterTiefe64WirdNichtBegangen) {
    // Nodes 2 (depth 0) to 66 (depth 64), then a page at depth 65 and one at depth 64.
    QList<std::pair<qint64, QByteArray>> objekte{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    for (qint64 n = 2; n <= 66; ++n) {
        const QByteArray kinder = n < 66 ? QByteArray::number(n + 1) + " 0 R" : "100 0 R";
        objekte.append({n, "<< /Type /Pages /Kids [" + kinder + (n == 65 ? " 101 0 R" : "") + "] >>"});
    }
    objekte.append({100, "<< /Type /Page >>"});
    objekte.append({101, "<< /Type /Page >>"});
    const PdfObjekte o = PdfObjekte::text(test::pdfAusNummerierten(objekte));
    EXPECT_EQ(o.seitenNummern(), QList<qint64>{101});
    EXPECT_EQ(o.seiten().size(), 1);
}

TEST(PdfObjekte, BeschaedigteDateienGebenWenigerObjekte) {
    const QByteArray gut = test::pdfMitSeiten({"Eins", "Zwei"});
    EXPECT_EQ(PdfObjekte::text(gut).seitenNummern(), (QList<qint64>{4, 6}));

    // Cross-reference data gone or wrong: objects are found by scanning.
    QByteArray ohneXref = gut;
    ohneXref.replace(ohneXref.indexOf("xref"), 4, "xxxx");
    ohneXref.replace("0000000", "9999999");
    EXPECT_EQ(PdfObjekte::text(ohneXref).seitenNummern(), (QList<qint64>{4, 6}));

    // Cut in the middle: the objects before the cut remain.
    const QByteArray halb = gut.left(gut.indexOf("6 0 obj") + 10);
    const PdfObjekte o = PdfObjekte::text(halb);
    EXPECT_TRUE(o.objektText(4));
    EXPECT_FALSE(o.objektText(6));
    EXPECT_FALSE(o.wurzel());
    EXPECT_TRUE(o.seiten().isEmpty());

    for (const QByteArray& kein : {QByteArray(), QByteArray("kein PDF"), QByteArray(5000, '\0'),
                                   QByteArray("1 0 obj << /A (offen endobj")}) {
        const PdfObjekte leer = PdfObjekte::text(kein);
        EXPECT_TRUE(leer.seitenNummern().isEmpty());
    }
}

TEST(PdfObjekte, EinObjektEndetSpaetestensAmNaechstenKopf) {
    // An object without its "endobj" ends where the next header begins, so
    // that no object's text runs on into the next.
    const PdfObjekte o = PdfObjekte::text("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\n"
                                          "2 0 obj << /Type /Pages /Kids [3 0 R] >>\n"
                                          "3 0 obj << /Type /Page /X (4 0 obj) >>\nendobj\n"
                                          "5 0 obj (fuenf) endobj\n");
    EXPECT_EQ(text(o, 1), "<< /Type /Catalog /Pages 2 0 R >>");
    EXPECT_EQ(text(o, 2), "<< /Type /Pages /Kids [3 0 R] >>");
    EXPECT_EQ(text(o, 3), "<< /Type /Page /X (");
    EXPECT_EQ(text(o, 4), ") >>");
    EXPECT_EQ(text(o, 5), "(fuenf)");
    EXPECT_EQ(o.dict(PdfVerweis{1})->wert("/Pages")->verweis(), PdfVerweis{2});
}

// A stray header in a damaged cross-reference table (the catalog's number
// and half its text) is no version of the catalog: alone it has no
// "endobj"; once an update after it brings one, its text reads as no
// value, and the catalog before it stays.
TEST(PdfObjekte, FremderKopfInBeschaedigtenBytenIstKeineFassung) {
    QByteArray t = test::pdfMitSeiten({"Eins", "Zwei"});
    const qsizetype root = t.lastIndexOf("/Root ");
    ASSERT_GT(root, 0);
    const QByteArray katalog = t.mid(root + 6).split(' ').first();
    t.insert(t.lastIndexOf("trailer"),
             katalog + " 0 obj\n<< /Type /Catalog /Pages 2 0 0000000264 00000 n\r\n0000000346 00000 n\r\n");
    EXPECT_EQ(PdfObjekte::text(t).seitenNummern(), (QList<qint64>{4, 6}));
    t += "9 0 obj\n(Nachtrag)\nendobj\n";
    const PdfObjekte o = PdfObjekte::text(t);
    EXPECT_EQ(o.seitenNummern(), (QList<qint64>{4, 6}));
    EXPECT_TRUE(o.dict(PdfVerweis{katalog.toLongLong()})->wert("/Type")->istName("/Catalog"));

    // Nor is a header whose text reads but runs past the trailer into the
    // update.
    QByteArray zweiter = test::pdfMitSeiten({"Eins", "Zwei"});
    zweiter.insert(zweiter.lastIndexOf("trailer"), "2 0 obj\n<< /Type /Font /Subtype /Type1 >>\nendo0000 n\r\n");
    const QList<qint64> vorher = PdfObjekte::text(zweiter).seitenNummern();
    EXPECT_EQ(vorher, (QList<qint64>{4, 6}));
    zweiter += "9 0 obj\n(Nachtrag)\nendobj\n";
    EXPECT_EQ(PdfObjekte::text(zweiter).seitenNummern(), vorher);

    // Nor a stray stream header whose own length does not fit, while a
    // stream that holds a trailer of its own (an embedded file) stays, by
    // a direct length that fits or by an indirect one.
    QByteArray dritter = test::pdfMitSeiten({"Eins", "Zwei"});
    dritter.insert(dritter.lastIndexOf("trailer"), "2 0 obj\n<< /Length 33 >>\nstream\nBT (Zwei) Tj ET\nen0000854 n\r\n");
    const QList<qint64> vorDemNachtrag = PdfObjekte::text(dritter).seitenNummern();
    dritter += "9 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n";
    EXPECT_EQ(PdfObjekte::text(dritter).seitenNummern(), vorDemNachtrag);
    const QByteArray eingebettet = "%PDF-1.4\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    const PdfObjekte mitDatei = PdfObjekte::text(test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog >>"},
         {5, "<< /Length " + QByteArray::number(eingebettet.size()) + " >>\nstream\n" + eingebettet + "endstream"},
         {6, "<< /Length 7 0 R >>\nstream\n" + eingebettet + "endstream"},
         {7, QByteArray::number(eingebettet.size())}}));
    EXPECT_EQ(mitDatei.stromDaten(5), eingebettet);
    EXPECT_EQ(mitDatei.stromDaten(6), eingebettet);

    // A later version that reads still wins (an update that replaces it).
    QByteArray neu = test::pdfMitSeiten({"Eins", "Zwei"});
    neu += katalog + " 0 obj\n<< /Type /Catalog /Pages 2 0 R /Lang (de) >>\nendobj\n";
    EXPECT_TRUE(PdfObjekte::text(neu).dict(PdfVerweis{katalog.toLongLong()})->wert("/Lang"));
}

// The words that end a section of the file, inside the strings of an
// object, end nothing: the object reads as the file has it.
TEST(PdfObjekte, WoerterDesAufbausInTextenEndenKeinObjekt) {
    const PdfObjekte o = PdfObjekte::text(test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"},
        {4, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (See the trailer, then startxref %%EOF) >>"},
        {5, "<< /Title (Movie trailer) /Count 0 >>"},
    }));
    EXPECT_EQ(o.seitenNummern(), (QList<qint64>{3}));
    ASSERT_TRUE(o.dict(PdfVerweis{4}));
    EXPECT_TRUE(o.dict(PdfVerweis{4})->wert("/Contents"));
    ASSERT_TRUE(o.dict(PdfVerweis{5}));
    EXPECT_TRUE(o.dict(PdfVerweis{5})->wert("/Title"));
}

// The catalog is the one of the section the last "startxref" names, as
// the writer of an update takes it, even when a later trailer in the text
// names another.
TEST(PdfObjekte, KatalogDesAbschnittsDenStartxrefNennt) {
    QByteArray t = test::pdfMitSeiten({"Eins", "Zwei"});
    t.insert(t.lastIndexOf("startxref"), "trailer\n<< /Size 3 /Root 99 0 R >>\n");
    const PdfObjekte o = PdfObjekte::text(t);
    EXPECT_EQ(o.seitenNummern(), (QList<qint64>{4, 6}));
    // A startxref that names nothing readable leaves the last trailer.
    QByteArray kaputt = t;
    kaputt.replace(kaputt.lastIndexOf("startxref") + 10, 1, "9");
    EXPECT_EQ(PdfObjekte::text(kaputt).wurzel(), PdfVerweis{99});
}

TEST(PdfObjekte, BudgetBegrenztWasObjektStroemeInsgesamtNehmen) {
    const auto strom = [](qint64 erste) {
        QList<std::pair<qint64, QByteArray>> objekte;
        for (qint64 n = erste; n < erste + 10; ++n)
            objekte.append({n, "(" + QByteArray(90, 'x') + ")"});
        return test::objektStrom(objekte);
    };
    const QByteArray t = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog >>"}, {2, strom(100)}, {3, strom(200)}, {4, strom(300)}});
    EXPECT_EQ(PdfObjekte::text(t).anzahl(), 4 + 30);
    // Each stream inflates to about 1 KB, each object costs its entry as well.
    const PdfObjekte knapp = PdfObjekte::text(t, 3000);
    EXPECT_TRUE(knapp.objektText(109));
    EXPECT_TRUE(knapp.objektText(200));
    EXPECT_FALSE(knapp.objektText(300));
    EXPECT_LT(knapp.anzahl(), 4 + 30);
}

TEST(PdfObjekte, UeberlappendeEintraegeKopierenNichts) {
    // Every second entry spans the whole inflated data: the objects are held
    // as ranges of it, so memory does not grow with their count.
    const int n = 20'000;
    const QByteArray koerper = "(" + QByteArray(1 << 20, 'y') + ")";
    QByteArray kopf;
    for (int i = 0; i < n; ++i)
        kopf += QByteArray::number(1000 + i) + (i % 2 ? " " + QByteArray::number(koerper.size()) + " " : " 0 ");
    const QByteArray daten = kopf + koerper;
    const QByteArray gepackt = test::zlibPacken(daten);
    const QByteArray t = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog >>"},
         {2, "<< /Type /ObjStm /N " + QByteArray::number(n) + " /First " + QByteArray::number(kopf.size()) +
                 " /Filter /FlateDecode >>\nstream\n" + gepackt + "\nendstream"}});
    const PdfObjekte o = PdfObjekte::text(t);
    EXPECT_EQ(o.anzahl(), 2 + n / 2);
    EXPECT_EQ(o.objektText(1000 + n - 2)->size(), koerper.size());
}

TEST(PdfObjekte, ObjektStromUeberDerGrenzeWirdUebersprungen) {
    const QByteArray riesig(PdfObjekte::maxObjektStrom + 1, ' ');
    const QByteArray gepackt = test::zlibPacken("40 0 " + riesig.left(riesig.size() - 5));
    const QByteArray t = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog >>"},
         {3, test::objektStrom({{41, "(klein)"}})},
         {2, "<< /Type /ObjStm /N 1 /First 5 /Filter /FlateDecode >>\nstream\n" + gepackt + "\nendstream"},
         {4, test::objektStrom({{42, "(danach)"}})}});
    const PdfObjekte o = PdfObjekte::text(t);
    EXPECT_FALSE(o.objektText(40));
    EXPECT_EQ(text(o, 41), "(klein)");
    // What the stream inflated before it was given up counts against the
    // read's budget, which a small file with such a stream has spent then:
    // many of them cannot each cost that much again.
    EXPECT_FALSE(o.objektText(42));
    EXPECT_EQ(text(PdfObjekte::text(t + QByteArray(2 << 20, '\n')), 42), "(danach)");
}

// The engine ends an update of a file with cross-reference streams in a
// stream without /Type and without "endobj"; it becomes a classic table
// that every reader takes, with the objects where they were.
TEST(PdfRoh, DerQuerverweisStreamDerEngineWirdZurTabelle) {
    const QByteArray gepackt = test::qpdfUmschreiben(test::pdfMitSeiten({"Eins"}), {"--object-streams=generate"});
    const PdfRoh vorher(gepackt);
    const qint64 neu = vorher.groesse();
    QByteArray datei = gepackt;
    const qsizetype lage = datei.size();
    datei += QByteArray::number(neu) + " 0 obj\r\n<< /Geaendert true >>\r\nendobj\r\n";
    const qsizetype strom = datei.size();
    QByteArray eintraege;
    for (const qint64 wert : {qint64(lage)})
        for (int b = 3; b >= 0; --b)
            eintraege += char((wert >> (8 * b)) & 0xFF);
    eintraege += char(0);
    const QByteArray trailer = vorher.trailer();
    const qsizetype wurzel = trailer.indexOf("/Root");
    datei += QByteArray::number(neu + 1) + " 0 obj <</Root " + QByteArray::number(*PdfRoh::verweis(trailer, "/Root")) +
             " 0 R /Size " + QByteArray::number(neu + 2) + "/Prev " + QByteArray::number(vorher.startxref()) +
             "/W[0 4 1]/Index[" + QByteArray::number(neu) + " 1 ]/Length 5>>stream\r\n" + eintraege +
             "\r\nendstream\r\nstartxref\r\n" + QByteArray::number(strom) + "\r\n%%EOF\r\n";
    ASSERT_GE(wurzel, 0);
    ASSERT_NE(test::qpdfPruefen(datei).first, 0);

    const QByteArray tabelle = pdf_nachtrag::querverweisAlsTabelle(datei, gepackt.size());
    EXPECT_TRUE(tabelle.startsWith(datei.left(strom)));
    EXPECT_EQ(test::qpdfPruefen(tabelle).first, 0);
    const PdfRoh roh(tabelle);
    EXPECT_EQ(roh.objekt(neu), "<< /Geaendert true >>");
    EXPECT_EQ(roh.groesse(), neu + 1);
    EXPECT_EQ(pdf_nachtrag::seitenObjekte(roh).size(), 1);
    // A file whose last section is a table already stays as it is; a stream
    // with objects in object streams cannot be a table.
    EXPECT_EQ(pdf_nachtrag::querverweisAlsTabelle(tabelle, gepackt.size()), tabelle);
    EXPECT_THROW(pdf_nachtrag::querverweisAlsTabelle(gepackt, 0), FormatFehler);
}
