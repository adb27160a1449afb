// What opening reads of a file with the own reader: the page tree as the
// engine reads it, through the cross-reference data (tables, streams,
// updates, object streams) or by scanning when that data lies, and the
// check of form field trees.
#include "data/pdf/pdf_aufbau.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_engine.h"

#include <gtest/gtest.h>

#include <QMap>

#include <algorithm>

using namespace velmor;

namespace {

// Pages that use every rule the engine has for these keys: inheritance
// through /Parent, rotations negative, real and off the quarter, reversed
// and empty boxes, a crop box reaching out of the media box, a box of five
// numbers, annotations that are links, own links, popups and a reference
// to nothing, and one page listed twice.
QByteArray seitenbaum() {
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R 3 0 R] /Count 6 /Rotate 90 /MediaBox [0 0 600 400] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 10 0 R 11 0 R] >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R 7 0 R] /Count 3 /CropBox [100 50 500 390] >>"},
        {5, "<< /Type /Page /Parent 4 0 R /Rotate 180 /Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] "
            "/VelmorDaten (x) >>] >>"},
        {6, "<< /Type /Page /Parent 4 0 R /Rotate -90 /MediaBox [0 0 300 200] /Annots [99 0 R 12 0 R 13 0 R] >>"},
        {7, "<< /Type /Page /Parent 4 0 R /Rotate 45.7 /CropBox [500 390 100 50] /MediaBox [0 0 0 0] >>"},
        {9, "<< /Type /Page /Parent 2 0 R /Rotate 270 /MediaBox [0 0 200 100 5] /CropBox [10 20] >>"},
        {10, "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] >>"},
        {11, "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>"},
        // An own link and a file's link, with actions and borders whose
        // strings hold what ends a dictionary or an array.
        {12, "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (http://x/>>]\\)) >> "
             "/VelmorDaten << /Farbe [1 0 0] >> >>"},
        {13, "<< /Type /Annot /Border [0 0 1 [3 (])]] /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D [3 0 R /Fit] >> >>"},
    });
}

// Three pages in a file whose only cross-reference data is a stream with
// the TIFF predictor (some TeX tools write such files): three entries a row
// of five bytes each, every byte the difference to the entry before it.
QByteArray mitTiffQuerverweisStrom() {
    QByteArray pdf = "%PDF-1.5\n";
    const QList<QByteArray> objekte = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 500 300] >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /CropBox [10 10 210 110] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 700] >>",
    };
    QList<qsizetype> orte;
    for (qsizetype i = 0; i < objekte.size(); ++i) {
        orte << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objekte[i] + "\nendobj\n";
    }
    const qsizetype strom = pdf.size();
    orte << strom;
    // Entries 0 … 6, W [1 3 1]: type, offset, generation.
    QByteArray roh;
    const auto eintrag = [&](int art, qsizetype ort, int generation) {
        roh += char(art);
        roh += char((ort >> 16) & 0xFF);
        roh += char((ort >> 8) & 0xFF);
        roh += char(ort & 0xFF);
        roh += char(generation);
    };
    eintrag(0, 0, 255);
    for (qsizetype ort : orte)
        eintrag(1, ort, 0);
    eintrag(0, 0, 0);  // a free entry fills the last row
    constexpr int farben = 5, spalten = 2;
    QByteArray differenzen = roh;
    for (qsizetype anfang = 0; anfang < roh.size(); anfang += farben * spalten)
        for (qsizetype i = anfang + farben; i < std::min(roh.size(), anfang + farben * spalten); ++i)
            differenzen[i] = char(uchar(roh[i]) - uchar(roh[i - farben]));
    const QByteArray gepackt = qCompress(differenzen).mid(4);  // the zlib stream without Qt's length
    pdf += QByteArray::number(orte.size()) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(orte.size() + 2) +
           " /Root 1 0 R /W [1 3 1] /Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 5 /Columns 2 >> "
           "/Length " + QByteArray::number(gepackt.size()) + " >>\nstream\n" + gepackt + "\nendstream\nendobj\n";
    pdf += "startxref\n" + QByteArray::number(strom) + "\n%%EOF\n";
    return pdf;
}

// The file with the offsets of its cross-reference data one byte early, on
// the line end before each header, as some writers count them: every
// in-use entry of its classic table, or the startxref that names its
// cross-reference stream.
QByteArray versaetzeVorDemKopf(QByteArray pdf) {
    const qsizetype marke = pdf.lastIndexOf("startxref") + 9;
    const qsizetype ende = pdf.indexOf("%%EOF", marke);
    const qint64 start = pdf.mid(marke, ende - marke).trimmed().toLongLong();
    if (!pdf.sliced(start).startsWith("xref")) {
        pdf.replace(marke, ende - marke, "\n" + QByteArray::number(start - 1) + "\n");
        return pdf;
    }
    for (qsizetype i = pdf.indexOf(" 00000 n", start); i >= 0; i = pdf.indexOf(" 00000 n", i + 1))
        pdf.replace(i - 10, 10, QByteArray::number(pdf.mid(i - 10, 10).toLongLong() - 1).rightJustified(10, '0'));
    return pdf;
}

// What the engine says of every page of the bytes, as the viewer measures.
QList<ansicht_engine::SeitenMass> engineMasse(const QByteArray& pdf) {
    return test::imEngine([pdf] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        QList<ansicht_engine::SeitenMass> masse;
        const int anzahl = pdfium::_pdfiumLaden().FPDF_GetPageCount(d.get());
        for (int i = 0; i < anzahl; ++i)
            masse << ansicht_engine::seiteMessen(d.get(), i);
        return masse;
    });
}

void wieDieEngine(const DateiAufbau& aufbau, const QByteArray& pdf) {
    const QList<ansicht_engine::SeitenMass> engine = engineMasse(pdf);
    ASSERT_TRUE(aufbau.seitenGelesen);
    ASSERT_EQ(aufbau.seiten.size(), engine.size());
    for (int i = 0; i < engine.size(); ++i) {
        SCOPED_TRACE(i);
        const SeitenAufbau& s = aufbau.seiten[i];
        EXPECT_TRUE(s.gelesen);
        EXPECT_DOUBLE_EQ(s.breite, engine[i].breite);
        EXPECT_DOUBLE_EQ(s.hoehe, engine[i].hoehe);
        EXPECT_EQ(s.drehung, engine[i].drehung);
        EXPECT_EQ(s.ursprung, engine[i].ursprung);
        EXPECT_EQ(s.anmerkungen, engine[i].annots);
    }
}

// A long document whose pages take turns through the rules of
// seitenbaum() (inherited boxes and turns, own links, popups, references to
// nothing, a link the pages share), in three subtrees: read in parts on
// several threads, it must read as one walk does. `falscheAnmerkung`: the
// table names a wrong place for the annotation of that page.
QByteArray langesDokument(int seitenAnzahl, std::optional<int> falscheAnmerkung = std::nullopt) {
    QList<std::pair<qint64, QByteArray>> o{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                           {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count " +
                                                   QByteArray::number(seitenAnzahl) + " /MediaBox [0 0 600 400] >>"},
                                           {6, "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] >>"}};
    const QByteArray knoten[3] = {"/Rotate 90", "/CropBox [100 50 500 390]", "/MediaBox [0 0 300 200] /Rotate -90"};
    QByteArray kinder[3];
    const qint64 ersteSeite = 10;
    for (int i = 0; i < seitenAnzahl; ++i) {
        const int teil = i * 3 / seitenAnzahl;
        const qint64 nummer = ersteSeite + 2 * i, anmerkung = nummer + 1;
        kinder[teil] += QByteArray::number(nummer) + " 0 R ";
        QByteArray seite = "<< /Type /Page /Parent " + QByteArray::number(3 + teil) + " 0 R";
        switch (i % 5) {
        case 0: seite += " /Annots [" + QByteArray::number(anmerkung) + " 0 R 6 0 R]"; break;
        case 1: seite += " /Rotate 180 /Annots [99999 0 R " + QByteArray::number(anmerkung) + " 0 R]"; break;
        case 2: seite += " /CropBox [500 390 100 50]"; break;
        case 3: seite += " /MediaBox [0 0 200 100 5] /Annots [6 0 R]"; break;
        default: seite += " /Rotate 45.7 /Annots [" + QByteArray::number(anmerkung) + " 0 R]"; break;
        }
        o.append({nummer, seite + " >>"});
        const QByteArray art = i % 2 ? "/Popup" : "/Link";
        o.append({anmerkung, "<< /Type /Annot /Subtype " + art + " /Rect [0 0 9 9]" +
                                 (i % 4 == 0 ? " /VelmorDaten (x)" : "") + " >>"});
    }
    for (int t = 0; t < 3; ++t)
        o.append({3 + t, "<< /Type /Pages /Parent 2 0 R /Kids [" + kinder[t] + "] /Count " +
                             QByteArray::number(kinder[t].count(" R ")) + " " + knoten[t] + " >>"});
    QByteArray pdf = test::pdfAusNummerierten(o);
    if (falscheAnmerkung) {
        // The entry of that annotation points at the catalog.
        const qint64 nummer = ersteSeite + 2 * *falscheAnmerkung + 1;
        const qsizetype tabelle = pdf.lastIndexOf("\nxref\n");
        const qsizetype zeile = pdf.indexOf("\n" + QByteArray::number(nummer) + " 1\n", tabelle) +
                                QByteArray::number(nummer).size() + 4;
        const qsizetype katalog = pdf.indexOf("1 0 obj");
        pdf.replace(zeile, 10, QByteArray::number(katalog).rightJustified(10, '0'));
    }
    return pdf;
}

}  // namespace

TEST(PdfAufbau, SeitenbaumWieDieEngineIhnLiest) {
    const QByteArray pdf = seitenbaum();
    const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(pdf);
    ASSERT_TRUE(verweise);
    const DateiAufbau aufbau = pdf_aufbau::lesen(*verweise);
    EXPECT_FALSE(verweise->fehlerhaft());
    wieDieEngine(aufbau, pdf);
    // A few by hand, so that the engine's reading is pinned down as well.
    EXPECT_EQ(aufbau.seiten[0].drehung, 1);
    EXPECT_EQ(aufbau.seiten[0].anmerkungen, 1);
    // The origin comes from the page's own boxes only, as the engine's box
    // getters give them: an inherited crop box does not move it.
    EXPECT_EQ(aufbau.seiten[1].ursprung, (PdfPunkt{0, 0}));
    EXPECT_EQ(aufbau.seiten[3].ursprung, (PdfPunkt{100, 50}));
    EXPECT_EQ(aufbau.seiten[2].drehung, 3);
    EXPECT_EQ(aufbau.seiten[3].drehung, 0);
    // The scan gives the same.
    wieDieEngine(pdf_aufbau::lesen(PdfObjekte::text(pdf)), pdf);
}

TEST(PdfAufbau, QuerverweisStroemeObjektStroemeUndNachtraege) {
    // qpdf writes cross-reference streams with the PNG predictor and puts
    // the page dictionaries into object streams.
    const QByteArray gepackt = test::qpdfUmschreiben(seitenbaum(), {"--object-streams=generate"});
    ASSERT_TRUE(gepackt.contains("/ObjStm"));
    const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(gepackt);
    ASSERT_TRUE(verweise);
    wieDieEngine(pdf_aufbau::lesen(*verweise), gepackt);
    EXPECT_FALSE(verweise->fehlerhaft());

    // An update turns the first page and gives it one more annotation; the
    // newest section wins, older sections stay reachable through /Prev.
    QByteArray pdf = seitenbaum();
    const qsizetype altesXref = pdf.lastIndexOf("startxref");
    const QByteArray alterStart = pdf.mid(altesXref + 10).split('\n').first().trimmed();
    const qsizetype objekt = pdf.size();
    pdf += "3 0 obj\n<< /Type /Page /Parent 2 0 R /Rotate 0 /Annots [11 0 R 11 0 R] >>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n3 1\n" + QByteArray::number(objekt).rightJustified(10, '0') + " 00000 n \n" +
           "trailer\n<< /Size 12 /Root 1 0 R /Prev " + alterStart + " >>\nstartxref\n" + QByteArray::number(xref) +
           "\n%%EOF\n";
    const DateiAufbau nachtrag = pdf_aufbau::lesen(pdf);
    wieDieEngine(nachtrag, pdf);
    EXPECT_EQ(nachtrag.seiten[0].drehung, 0);
    EXPECT_EQ(nachtrag.seiten[0].anmerkungen, 2);
}

TEST(PdfAufbau, EindeutigNurWoDieEngineKeineAndereLesartHat) {
    // The open takes the sizes of an unambiguous read as they are, without
    // asking the engine: each such tree is checked against the engine.
    const auto baum = [](QByteArray wurzel, QList<std::pair<qint64, QByteArray>> weitere = {}) {
        QList<std::pair<qint64, QByteArray>> o{{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, wurzel}};
        o.append(weitere);
        return test::pdfAusNummerierten(o);
    };
    const QByteArray seite = "<< /Type /Page /Parent 2 0 R >>";
    // 70 levels of nodes with one kid each above a page; the media box at the top.
    QList<std::pair<qint64, QByteArray>> tief;
    for (int i = 0; i < 70; ++i)
        tief.append({3 + i, "<< /Type /Pages /Parent " + QByteArray::number(2 + i) + " 0 R /Kids [" +
                                QByteArray::number(4 + i) + " 0 R] /Count 1 >>"});
    tief.append({73, "<< /Type /Page /Parent 72 0 R >>"});
    const struct {
        const char* fall;
        QByteArray pdf;
        bool eindeutig;
    } faelle[] = {
        {"alle Regeln", seitenbaum(), true},
        {"Objektstroeme", test::qpdfUmschreiben(seitenbaum(), {"--object-streams=generate"}), true},
        {"linearisiert", test::qpdfUmschreiben(seitenbaum(), {"--linearize"}), true},
        {"Querverweisstrom mit TIFF-Praediktor", mitTiffQuerverweisStrom(), true},
        {"Tabelle zaehlt das Zeilenende vor dem Kopf mit", versaetzeVorDemKopf(seitenbaum()), true},
        {"startxref vor dem Querverweisstrom", versaetzeVorDemKopf(mitTiffQuerverweisStrom()), true},
        {"eine Seite als Wurzel", baum("<< /Type /Page /MediaBox [0 0 300 200] >>"), true},
        {"Verweis ins Leere erbt von oben",
         baum("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 600 400] /Rotate 90 >>",
              {{3, "<< /Type /Page /Parent 2 0 R /MediaBox 77 0 R /Rotate 78 0 R >>"}}),
         true},
        {"Zwischenknoten zaehlt falsch",
         baum("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 600 400] >>",
              {{3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 1 >>"},
               {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
               {5, "<< /Type /Page /Parent 3 0 R >>"},
               {6, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>"}}),
         false},
        {"Kind ohne Objekt", baum("<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>", {{3, seite}}), false},
        {"Kind, das sein Vorfahr ist",
         baum("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
              {{3, seite}, {4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 5 0 R] /Count 1 >>"},
               {5, "<< /Type /Page /Parent 4 0 R >>"}}),
         false},
        {"Kids ohne Liste", baum("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 {{3, "<< /Type /Pages /Parent 2 0 R /Kids 5 /Count 0 /MediaBox [0 0 90 90] >>"}}),
         false},
        {"Erbe ueber 64 Stufen", baum("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 600 400] >>", tief),
         false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.fall);
        const DateiAufbau a = pdf_aufbau::lesen(f.pdf);
        EXPECT_EQ(a.eindeutig, f.eindeutig);
        if (a.eindeutig)
            wieDieEngine(a, f.pdf);
        // The scan is never taken as it is.
        EXPECT_FALSE(pdf_aufbau::lesen(PdfObjekte::text(f.pdf)).eindeutig);
    }
    // What the engine reads of the reference to nothing, pinned down.
    const auto insLeere = std::find_if(std::begin(faelle), std::end(faelle), [](const auto& f) {
        return QByteArrayView(f.fall) == "Verweis ins Leere erbt von oben";
    });
    const DateiAufbau leer = pdf_aufbau::lesen(insLeere->pdf);
    ASSERT_EQ(leer.seiten.size(), 1);
    EXPECT_EQ(leer.seiten[0].drehung, 1);
    EXPECT_EQ(leer.seiten[0].breite, 400);
}

TEST(PdfAufbau, FalscheQuerverweiseFuehrenZumScannen) {
    // A line put in after the catalog moves every later object, and the
    // table, whose place startxref still finds, now points beside them.
    QByteArray pdf = seitenbaum();
    const qsizetype nachKatalog = pdf.indexOf("endobj\n") + 7;
    const QByteArray einschub = "% eine Zeile, die die Tabelle nicht kennt\n";
    pdf.insert(nachKatalog, einschub);
    const qsizetype start = pdf.lastIndexOf("startxref\n") + 10;
    const qsizetype ende = pdf.indexOf('\n', start);
    pdf.replace(start, ende - start, QByteArray::number(pdf.mid(start, ende - start).toLongLong() + einschub.size()));
    const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(pdf);
    ASSERT_TRUE(verweise);
    EXPECT_FALSE(pdf_aufbau::lesen(*verweise).eindeutig);
    EXPECT_TRUE(verweise->fehlerhaft());
    // The scan reads the pages as they are (the engine, trusting the table,
    // cannot load them; the open then measures what the engine has).
    const DateiAufbau gescannt = pdf_aufbau::lesen(pdf);
    const DateiAufbau heil = pdf_aufbau::lesen(seitenbaum());
    ASSERT_TRUE(gescannt.seitenGelesen);
    ASSERT_EQ(gescannt.seiten.size(), heil.seiten.size());
    for (qsizetype i = 0; i < heil.seiten.size(); ++i) {
        EXPECT_EQ(gescannt.seiten[i].drehung, heil.seiten[i].drehung);
        EXPECT_EQ(gescannt.seiten[i].breite, heil.seiten[i].breite);
        EXPECT_EQ(gescannt.seiten[i].anmerkungen, heil.seiten[i].anmerkungen);
    }

    // No cross-reference data at all, and no catalog: nothing is claimed.
    EXPECT_FALSE(PdfQuerverweise::lesen("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n"));
    const DateiAufbau nichts = pdf_aufbau::lesen(QByteArray("kein PDF"));
    EXPECT_FALSE(nichts.seitenGelesen);
    EXPECT_TRUE(nichts.seiten.isEmpty());
}

TEST(PdfAufbau, SeitenbaumDerSichAufDoppeltGibtNicht) {
    // Every level lists the level below twice: 2^19 pages from 22 objects.
    // The walk stops at a few visits per object and claims nothing.
    constexpr int ebenen = 19;
    QList<std::pair<qint64, QByteArray>> o{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    for (int i = 0; i < ebenen; ++i) {
        const QByteArray kind = QByteArray::number(3 + i) + " 0 R";
        o.append({2 + i, "<< /Type /Pages /Kids [" + kind + " " + kind + "] >>"});
    }
    o.append({2 + ebenen, "<< /Type /Page /MediaBox [0 0 10 10] >>"});
    const QByteArray pdf = test::pdfAusNummerierten(o);
    for (const DateiAufbau& a : {pdf_aufbau::lesen(pdf), pdf_aufbau::lesen(PdfObjekte::text(pdf))}) {
        EXPECT_FALSE(a.seitenGelesen);
        EXPECT_TRUE(a.seiten.isEmpty());
    }
}

TEST(PdfAufbau, FeldbaeumeDieDerEngineNichtGegebenWerden) {
    EXPECT_EQ(pdf_aufbau::lesen(test::pdfMitSeiten({"ohne Formular"})).formular, FormularBefund::keins);
    for (const test::FeldbaumFall& f : test::feldbaumFaelle()) {
        SCOPED_TRACE(f.name.toStdString());
        const FormularBefund befund = f.gesund ? FormularBefund::gesund : FormularBefund::fehlerhaft;
        EXPECT_EQ(pdf_aufbau::lesen(f.pdf).formular, befund);
        EXPECT_EQ(pdf_aufbau::lesen(PdfObjekte::text(f.pdf)).formular, befund);
    }
}

TEST(PdfAufbau, LangeDokumenteInTeilenWieInEinemGang) {
    // Enough pages that they are read in parts, in the plain file and with
    // every page and annotation in object streams.
    const QByteArray einfach = langesDokument(150);
    const QByteArray gepackt = test::qpdfUmschreiben(einfach, {"--object-streams=generate"});
    ASSERT_TRUE(gepackt.contains("/ObjStm"));
    for (const QByteArray& pdf : {einfach, gepackt}) {
        const DateiAufbau aufbau = pdf_aufbau::lesen(pdf);
        EXPECT_TRUE(aufbau.eindeutig);
        wieDieEngine(aufbau, pdf);
        const DateiAufbau gescannt = pdf_aufbau::lesen(PdfObjekte::text(pdf));
        ASSERT_EQ(gescannt.seiten.size(), aufbau.seiten.size());
        for (qsizetype i = 0; i < aufbau.seiten.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(gescannt.seiten[i].breite, aufbau.seiten[i].breite);
            EXPECT_EQ(gescannt.seiten[i].drehung, aufbau.seiten[i].drehung);
            EXPECT_EQ(gescannt.seiten[i].anmerkungen, aufbau.seiten[i].anmerkungen);
        }
    }
    // A table that lies about one annotation far down the document, which
    // a part on another thread reads: the reader says so as when it reads
    // in one go, and the open reads the file through a corrected section
    // that puts the object where its header stands.
    const QByteArray falsch = langesDokument(150, 140);
    const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(falsch);
    ASSERT_TRUE(verweise);
    EXPECT_FALSE(pdf_aufbau::lesen(*verweise).eindeutig);
    EXPECT_TRUE(verweise->fehlerhaft());
    const DateiAufbau berichtigt = pdf_aufbau::lesen(falsch);
    EXPECT_FALSE(berichtigt.berichtigung.isEmpty());
    EXPECT_TRUE(berichtigt.eindeutig);
}

namespace {

// A file whose catalog and page tree lie in an object stream with an
// indirect /Length, and `n` object streams more whose /Length is indirect
// too and which never end: the only "endstream" after them is the one of
// the cross-reference stream that closes the file.
QByteArray objektStroemeOhneEnde(int n) {
    const auto zahl = [](qint64 z) { return QByteArray::number(z); };
    const QByteArray katalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray seiten = "<< /Type /Pages /Kids [5 0 R] /Count 1 >>";
    const QByteArray kopf = "1 0 2 " + zahl(katalog.size() + 1) + " ";
    const QByteArray inhalt = kopf + katalog + " " + seiten;
    QByteArray pdf = "%PDF-1.5\n";
    QMap<int, qsizetype> orte;
    QMap<int, std::pair<int, int>> gepackt{{1, {3, 0}}, {2, {3, 1}}};
    orte[3] = pdf.size();
    pdf += "3 0 obj\n<< /Type /ObjStm /N 2 /First " + zahl(kopf.size()) + " /Length 4 0 R >>\nstream\n" + inhalt +
           "\nendstream\nendobj\n";
    orte[4] = pdf.size();
    pdf += "4 0 obj\n" + zahl(inhalt.size()) + "\nendobj\n";
    orte[5] = pdf.size();
    pdf += "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>\nendobj\n";
    for (int k = 0; k < n; ++k) {
        orte[6 + k] = pdf.size();
        pdf += zahl(6 + k) + " 0 obj\n<< /Type /ObjStm /N 1 /First 2 /Length 4 0 R >>\nstream\nxx\n";
        gepackt[6 + n + k] = {6 + k, 0};
    }
    const int tabelle = 6 + 2 * n;
    orte[tabelle] = pdf.size();
    QByteArray zeilen;
    const auto zeile = [&](int typ, qint64 a, int b) {
        zeilen += char(typ);
        for (int s = 24; s >= 0; s -= 8)
            zeilen += char((a >> s) & 0xFF);
        zeilen += char((b >> 8) & 0xFF);
        zeilen += char(b & 0xFF);
    };
    for (int i = 0; i <= tabelle; ++i) {
        if (orte.contains(i))
            zeile(1, orte[i], 0);
        else if (gepackt.contains(i))
            zeile(2, gepackt[i].first, gepackt[i].second);
        else
            zeile(0, 0, 65535);
    }
    const QByteArray gepackteZeilen = qCompress(zeilen).mid(4);  // the zlib stream without Qt's length
    pdf += zahl(tabelle) + " 0 obj\n<< /Type /XRef /Size " + zahl(tabelle + 1) +
           " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length " + zahl(gepackteZeilen.size()) + " >>\nstream\n" +
           gepackteZeilen + "\nendstream\nendobj\nstartxref\n" + zahl(orte[tabelle]) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

TEST(PdfAufbau, ObjektStroemeOhneLaengeFindenIhrEndeInLinearerZeit) {
    // The stream that holds the catalog is read up to the "endstream" after
    // it; the others up to the file's last one, which holds no object
    // stream.
    QMap<int, QByteArray> dateien;
    for (int n : {4'000, 32'000})
        dateien.insert(n, objektStroemeOhneEnde(n));
    const auto lesen = [&](int n) {
        const DateiAufbau aufbau = pdf_aufbau::lesen(dateien[n]);
        return aufbau.seitenGelesen && aufbau.seiten.size() == 1 && aufbau.seiten[0].breite == 300;
    };
    ASSERT_TRUE(lesen(4'000));
    const double wachstum = test::wachstum(lesen, 4'000, 32'000);
    // Linear work takes eight times as long, quadratic work sixty-four times.
    EXPECT_GT(wachstum, 0);
    EXPECT_LT(wachstum, 20) << "eight times the streams";
}

// A classic table written one subsection per object, as some writers do:
// its entries are read in time linear in their number.
TEST(PdfAufbau, TabelleMitAbschnittJeObjektInLinearerZeit) {
    QMap<int, QByteArray> dateien;
    for (int n : {10'000, 80'000}) {
        QList<std::pair<qint64, QByteArray>> objekte{
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>"}};
        for (int k = 0; k < n; ++k)
            objekte.append({4 + k, "null"});
        dateien.insert(n, test::pdfAusNummerierten(objekte));
    }
    const auto lesen = [&](int n) {
        const DateiAufbau aufbau = pdf_aufbau::lesen(dateien[n]);
        return aufbau.seitenGelesen && aufbau.eindeutig && aufbau.seiten.size() == 1;
    };
    ASSERT_TRUE(lesen(10'000));
    const double wachstum = test::wachstum(lesen, 10'000, 80'000);
    EXPECT_GT(wachstum, 0);
    EXPECT_LT(wachstum, 20) << "eight times the entries";
}
