// Saves that keep the opened file's pages append an update to its bytes:
// what the user did not change stays byte for byte, a save after a save
// neither loses nor doubles what the model holds, and a change of the page
// list still writes the pages anew.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/speichern/speicher_durchgang.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/pdf/pdf_nachtrag.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

using namespace velmor;

namespace {

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "test.pdf", {}));
}

// Three pages, a form field on the first, an outline entry at a position
// on page 2, and catalog entries no pass of the program writes.
QByteArray dreiSeitenMitKatalog() {
    QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R /Outlines 11 0 R /AcroForm << /Fields [12 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 3 0 R >> >> >> /Lang (de-DE) /PageLayout /TwoColumnLeft "
        "/ViewerPreferences << /DisplayDocTitle true >> /Metadata 13 0 R "
        "/Names << /Dests << /Names [(kapitel) [6 0 R /XYZ 0 500 0]] >> >> /OpenAction [4 0 R /Fit] "
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) "
        "/DestOutputProfile 14 0 R >>] >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (const char* text : {"Eins", "Zwei", "Drei"}) {
        const QByteArray inhalt = test::textInhalt(text, 50, 700);
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> " +
                 QByteArray(o.size() == 3 ? "/Annots [12 0 R] " : "") + "/Contents " +
                 QByteArray::number(o.size() + 2) + " 0 R >>";
        o << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    }
    o << "<< /Title (Mitte\tTab) /Parent 11 0 R /Dest [6 0 R /XYZ 72 400 null] >>";
    o << "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V () /Rect [100 500 300 520] /P 4 0 R /F 4 "
         "/DA (/Helv 12 Tf 0 g) >>";
    const QByteArray xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>";
    o << "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(xmp.size()) + " >>\nstream\n" + xmp +
             "\nendstream";
    o << "<< /N 3 /Length 9 >>\nstream\nICCPROFIL\nendstream";
    return test::pdfAusObjekten(o);
}

// The objects of qpdf's JSON form, by "obj:n 0 R".
QJsonObject objekte(const QByteArray& pdf) {
    const QJsonArray teile = test::qpdfJson(pdf, {"qpdf"}).value("qpdf").toArray();
    return teile.size() < 2 ? QJsonObject() : teile[1].toObject();
}

// The page objects in order, as qpdf names them ("12 0 R").
QStringList seitenVon(const QByteArray& pdf) {
    QStringList seiten;
    for (const QJsonValue& s : test::qpdfJson(pdf, {"pages"}).value("pages").toArray())
        seiten << s.toObject().value("object").toString();
    return seiten;
}

// The catalog as qpdf reads it, keys and values.
QJsonObject katalog(const QByteArray& pdf) {
    const QJsonArray teile = test::qpdfJson(pdf, {"qpdf"}).value("qpdf").toArray();
    if (teile.size() < 2)
        return {};
    const QJsonObject objekte = teile[1].toObject();
    const QString wurzel = objekte.value("trailer").toObject().value("value").toObject().value("/Root").toString();
    return objekte.value("obj:" + wurzel).toObject().value("value").toObject();
}

// A file of the numbered objects, each at its generation ("n g obj"), with
// an exact classic table; without the table and startxref, when `ohneTabelle`,
// only a trailer after the objects.
QByteArray mitGenerationen(const QList<std::tuple<qint64, int, QByteArray>>& objekte, bool ohneTabelle = false) {
    QByteArray pdf = "%PDF-1.7\n";
    QByteArray tabelle = "xref\n0 1\n0000000000 65535 f\r\n";
    qint64 groesse = 1;
    for (const auto& [nummer, generation, text] : objekte) {
        tabelle += QByteArray::number(nummer) + " 1\n" + QByteArray::number(pdf.size()).rightJustified(10, '0') + ' ' +
                   QByteArray::number(generation).rightJustified(5, '0') + " n\r\n";
        pdf += QByteArray::number(nummer) + ' ' + QByteArray::number(generation) + " obj\n" + text + "\nendobj\n";
        groesse = std::max(groesse, nummer + 1);
    }
    const QByteArray trailer = "trailer\n<< /Size " + QByteArray::number(groesse) + " /Root 1 0 R >>\n";
    if (ohneTabelle)
        return pdf + trailer + "%%EOF\n";
    return pdf + tabelle + trailer + "startxref\n" + QByteArray::number(pdf.size()) + "\n%%EOF\n";
}

// The same file with the startxref one byte early, on the line end before
// the header of its cross-reference stream, as some writers count it.
QByteArray startxrefVorDemKopf(QByteArray pdf) {
    const qsizetype marke = pdf.lastIndexOf("startxref") + 9;
    const qsizetype ende = pdf.indexOf("%%EOF", marke);
    const qint64 start = pdf.mid(marke, ende - marke).trimmed().toLongLong();
    return pdf.replace(marke, ende - marke, "\n" + QByteArray::number(start - 1) + "\n");
}

// A value of qpdf's JSON form as its text.
std::string json(const QJsonValue& wert) {
    return QJsonDocument(QJsonArray{wert}).toJson(QJsonDocument::Compact).toStdString();
}

// The page labels as qpdf reads them, one per page.
std::string beschriftungen(const QByteArray& pdf) {
    QJsonArray labels;
    for (const QJsonValue& s : test::qpdfJson(pdf, {"pages"}).value("pages").toArray())
        labels << s.toObject().value("label");
    return json(labels);
}

AnmerkungPtr rechteck(double x = 60) {
    return Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                           .punkte = {{x, 600}, {x + 140, 650}},
                           .farbe = 0xFFD32F2F,
                           .breite = 2});
}

}  // namespace

TEST(SpeichernAnhaengen, OhneSeitenaenderungBleibtDieDateiVorneUnveraendert) {
    const QByteArray original = dreiSeitenMitKatalog();
    auto m = oeffnen(original);
    ASSERT_EQ(m->seitenzahl(), 3);
    // Annotations, a field value, a turned page, properties: none of them
    // touches the page list.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, rechteck());
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 2,
                                                 Anmerkung::neu({.art = AnmerkungsArt::text,
                                                                 .autor = "Prüferin",
                                                                 .punkte = {{300, 700}},
                                                                 .farbe = 0xFFFFC107,
                                                                 .text = "Bitte prüfen"}));
    const FormFeldZeiger name = m->eintraege()[0]->felder.value(0);
    ASSERT_TRUE(name);
    formular_bearbeitung::feldErsetzen(*m, 0, name, name->kopie({.wert = QStringLiteral("Erika Mustermann")}));
    QList<SeitenEintragPtr> liste = m->eintraege();
    liste[2] = liste[2]->mit({.seite = liste[2]->seite->mitDrehung(1)});
    m->seitenSetzen(liste);
    struktur_bearbeitung::metadatenSetzen(*m, {{"Title", "Bericht"}});

    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    EXPECT_TRUE(gespeichert.uebersprungen.isEmpty()) << gespeichert.uebersprungen.join(", ").toStdString();
    EXPECT_TRUE(gespeichert.angehaengt);
    EXPECT_TRUE(gespeichert.pdf.startsWith(original));
    const auto [code, ausgabe] = test::qpdfPruefen(gespeichert.pdf);
    EXPECT_EQ(code, 0) << ausgabe.toStdString();

    // What no pass writes stays: the catalog's entries, the outline with its
    // position and its title as stored, the named destination.
    const QJsonObject vorher = katalog(original), nachher = katalog(gespeichert.pdf);
    for (const QString& schluessel : vorher.keys())
        EXPECT_TRUE(nachher.contains(schluessel)) << schluessel.toStdString();
    for (const char* schluessel : {"/Lang", "/PageLayout", "/ViewerPreferences", "/Metadata", "/Names"})
        EXPECT_EQ(nachher.value(schluessel), vorher.value(schluessel)) << schluessel;
    EXPECT_EQ(nachher.value("/Outlines"), vorher.value("/Outlines"));

    auto wieder = oeffnen(gespeichert.pdf);
    ASSERT_EQ(wieder->seitenzahl(), 3);
    const QList<SeitenEintragPtr> w = wieder->eintraege();
    EXPECT_EQ(w[0]->anmerkungen.size(), 1);
    EXPECT_EQ(w[2]->anmerkungen.size(), 1);
    EXPECT_EQ(w[2]->seite->drehung(), 1);
    ASSERT_EQ(w[0]->felder.size(), 1);
    EXPECT_EQ(w[0]->felder[0]->wert, "Erika Mustermann");
    EXPECT_TRUE(wieder->daten().metadaten.contains(qMakePair(QStringLiteral("Title"), QStringLiteral("Bericht"))));

    // A save of the saved file with one more annotation: the annotations
    // the file holds are the model's, written once, not once more.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*wieder, 1, rechteck(300));
    const SpeicherErgebnis zweites = test::warteAuf(dokument_speichern::speichern(*wieder, true, false));
    EXPECT_TRUE(zweites.angehaengt);
    EXPECT_TRUE(zweites.pdf.startsWith(gespeichert.pdf));
    auto dritte = oeffnen(zweites.pdf);
    const QList<SeitenEintragPtr> d = dritte->eintraege();
    EXPECT_EQ(d[0]->anmerkungen.size(), 1);
    EXPECT_EQ(d[1]->anmerkungen.size(), 1);
    EXPECT_EQ(d[2]->anmerkungen.size(), 1);
    EXPECT_EQ(d[0]->felder.size(), 1);
    // Deleted in the model, gone from the file.
    anmerkungs_bearbeitung::anmerkungenEntfernen(*dritte, 0, dritte->eintraege()[0]->anmerkungen);
    const SpeicherErgebnis drittes = test::warteAuf(dokument_speichern::speichern(*dritte, true, false));
    auto vierte = oeffnen(drittes.pdf);
    EXPECT_TRUE(vierte->eintraege()[0]->anmerkungen.isEmpty());
    EXPECT_EQ(vierte->eintraege()[1]->anmerkungen.size(), 1);

    for (auto* x : {m.get(), wieder.get(), dritte.get(), vierte.get()})
        test::warteAuf(x->dispose());
}

TEST(SpeichernAnhaengen, EineAenderungDerSeitenlisteSchreibtDieSeitenNeu) {
    const QByteArray original = dreiSeitenMitKatalog();
    struct Fall {
        const char* name;
        std::function<QList<SeitenEintragPtr>(QList<SeitenEintragPtr>)> aendern;
    };
    const QList<Fall> faelle{
        {"gelöscht", [](QList<SeitenEintragPtr> l) { l.removeAt(1); return l; }},
        {"umgestellt", [](QList<SeitenEintragPtr> l) { l.swapItemsAt(0, 2); return l; }},
        {"verdoppelt", [](QList<SeitenEintragPtr> l) { l << l[0]; return l; }},
    };
    for (const Fall& fall : faelle) {
        auto m = oeffnen(original);
        m->seitenSetzen(fall.aendern(m->eintraege()));
        const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_FALSE(gespeichert.angehaengt) << fall.name;
        EXPECT_FALSE(gespeichert.pdf.startsWith(original)) << fall.name;
        test::warteAuf(m->dispose());
    }
}

// Files of other programs from the shared corpus: an added annotation is
// appended, the catalog keeps every entry, and a signature stays valid.
TEST(SpeichernAnhaengen, DateienAndererProgrammeBehaltenKatalogUndSignatur) {
    const QDir ordner(test::quellOrdner() + "/../shared/corpus");
    const QStringList dateien = ordner.entryList({"*.pdf"}, QDir::Files, QDir::Name);
    if (dateien.isEmpty())
        GTEST_SKIP() << "no corpus beside the source tree";
    const bool pdfsig = !QStandardPaths::findExecutable("pdfsig").isEmpty();
    QTemporaryDir tmp;
    for (const QString& name : dateien) {
        QFile f(ordner.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray original = f.readAll();
        auto m = oeffnen(original);
        if (!m->daten().rechte.kommentieren) {
            // The file's permissions refuse the annotation.
            EXPECT_THROW(anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, rechteck()), RechteFehler)
                << name.toStdString();
            test::warteAuf(m->dispose());
            continue;
        }
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, rechteck());
        // An encrypted file is written anew; the model says beforehand
        // which signatures that breaks.
        const bool verschluesselt = original.contains("/Encrypt");
        EXPECT_EQ(dokument_speichern::speichernHaengtAn(*m), !verschluesselt) << name.toStdString();
        if (original.contains("/ByteRange"))
            EXPECT_EQ(dokument_speichern::signaturNamen(*m), QStringList{"SignatureField1"}) << name.toStdString();
        const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_EQ(gespeichert.angehaengt, !verschluesselt) << name.toStdString();
        EXPECT_EQ(gespeichert.pdf.startsWith(original), !verschluesselt) << name.toStdString();
        if (verschluesselt) {
            test::warteAuf(m->dispose());
            continue;
        }
        const QJsonObject vorher = katalog(original), nachher = katalog(gespeichert.pdf);
        for (const QString& schluessel : vorher.keys())
            EXPECT_TRUE(nachher.contains(schluessel)) << name.toStdString() << " " << schluessel.toStdString();
        if (pdfsig && original.contains("/ByteRange")) {
            const QString pfad = test::dateiSchreiben(tmp.path(), name, gespeichert.pdf);
            const QString ausgabe = test::dateiProgrammAusgabe("pdfsig", {pfad});
            EXPECT_TRUE(ausgabe.contains("Signature is Valid")) << name.toStdString() << ausgabe.toStdString();
        }
        auto wieder = oeffnen(gespeichert.pdf);
        EXPECT_EQ(wieder->seitenzahl(), m->seitenzahl()) << name.toStdString();
        EXPECT_EQ(wieder->eintraege()[0]->anmerkungen.size(), 1) << name.toStdString();
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}

TEST(KatalogUebernahme, NeuGeschriebeneSeitenBehaltenDenKatalogDerDatei) {
    const QByteArray original = dreiSeitenMitKatalog();
    const QJsonObject vorher = katalog(original);
    struct Fall {
        const char* name;
        QList<int> reihenfolge;  // source pages, 0-based
        bool oeffnenBleibt;
    };
    for (const Fall& fall : QList<Fall>{{"erste gelöscht", {1, 2}, false}, {"umgestellt", {2, 1, 0}, true}}) {
        auto m = oeffnen(original);
        QList<SeitenEintragPtr> liste;
        for (int k : fall.reihenfolge)
            liste << m->eintraege()[k];
        m->seitenSetzen(liste);
        const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_FALSE(gespeichert.angehaengt) << fall.name;
        EXPECT_TRUE(gespeichert.uebersprungen.isEmpty()) << gespeichert.uebersprungen.join(", ").toStdString();
        const auto [code, ausgabe] = test::qpdfPruefen(gespeichert.pdf);
        EXPECT_EQ(code, 0) << fall.name << ausgabe.toStdString();

        const QJsonObject nachher = katalog(gespeichert.pdf);
        const QJsonObject alle = objekte(gespeichert.pdf);
        const QStringList seiten = seitenVon(gespeichert.pdf);
        for (const char* schluessel : {"/Lang", "/PageLayout", "/ViewerPreferences"})
            EXPECT_EQ(nachher.value(schluessel), vorher.value(schluessel)) << fall.name << " " << schluessel;
        // Streams come along with their data.
        const QString xmp = nachher.value("/Metadata").toString();
        EXPECT_TRUE(alle.value("obj:" + xmp).toObject().contains("stream")) << fall.name;
        const QJsonArray absichten = nachher.value("/OutputIntents").toArray();
        ASSERT_EQ(absichten.size(), 1) << fall.name;
        EXPECT_FALSE(absichten[0].toObject().value("/DestOutputProfile").toString().isEmpty());
        // The named destination points at the page that was page 2.
        const QJsonArray namen = nachher.value("/Names").toObject().value("/Dests").toObject().value("/Names").toArray();
        ASSERT_EQ(namen.size(), 2) << fall.name;
        const int zweite = int(fall.reihenfolge.indexOf(1));
        EXPECT_EQ(namen[1].toArray().at(0).toString(), seiten.value(zweite)) << fall.name;
        // The open action shows the first page where that page was written.
        EXPECT_EQ(nachher.contains("/OpenAction"), fall.oeffnenBleibt) << fall.name;
        if (fall.oeffnenBleibt)
            EXPECT_EQ(nachher.value("/OpenAction").toArray().at(0).toString(),
                      seiten.value(int(fall.reihenfolge.indexOf(0))));
        test::warteAuf(m->dispose());
    }
}

// An update read on the file it was appended to reads as the whole chain
// does; the check of a save that appended reads the updates and rejects
// one that does not stand where its table says or loses a page.
TEST(SpeichernAnhaengen, NachtragAufDerBasisGelesenUndGeprueft) {
    const QByteArray original = dreiSeitenMitKatalog();
    const auto basis = std::make_shared<const PdfRoh>(original);
    QByteArray datei = original;
    PdfRoh(datei).nachtrag({{5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"}}).anhaengenAn(datei);
    PdfRoh(datei).nachtrag({{20, "(neu)"}}).anhaengenAn(datei);

    const PdfRoh ganz(datei), aufBasis(datei, basis);
    EXPECT_TRUE(aufBasis.aufBasis());
    EXPECT_EQ(aufBasis.versaetze(), ganz.versaetze());
    EXPECT_EQ(aufBasis.groesse(), ganz.groesse());
    EXPECT_EQ(aufBasis.trailer(), ganz.trailer());
    EXPECT_EQ(aufBasis.objekt(5), ganz.objekt(5));
    EXPECT_EQ(aufBasis.objekt(20), QByteArray("(neu)"));
    // Keys are looked for only in what was appended.
    EXPECT_EQ(ganz.mitSchluessel("/MediaBox").size(), 4);
    EXPECT_EQ(aufBasis.mitSchluessel("/MediaBox"), QList<qint64>{5});
    EXPECT_NO_THROW(speicher_durchgang::nachtraegePruefen(datei, basis, 3));

    struct Fall {
        const char* name;
        QByteArray daten;
        int seiten;
    };
    QByteArray verschoben = datei;
    const qsizetype objekt = verschoben.lastIndexOf("20 0 obj");
    verschoben.replace(objekt, 2, "21");
    QByteArray abgeschnitten = datei;
    abgeschnitten.replace(abgeschnitten.lastIndexOf("endobj"), 6, "endobx");
    for (const Fall& fall : QList<Fall>{{"Seitenzahl", datei, 4},
                                         {"falscher Kopf", verschoben, 3},
                                         {"ohne endobj", abgeschnitten, 3},
                                         {"ohne Dateiende", datei.chopped(7), 3}})
        EXPECT_THROW(speicher_durchgang::nachtraegePruefen(fall.daten, basis, fall.seiten), ZustandsFehler)
            << fall.name;
}

// Files with ways of their own that an update must keep. Objects at
// generation 1: the engine and the own passes write references by number,
// which readers that follow generations then do not find. No cross-
// reference section at all: the engine reads the file by scanning and names
// every object in its update. A startxref on the line end before its
// header. Each gets a note, a turned page and, where it has a field, a
// value; the update is appended, what the file had reads as before, and
// the edits read back.
TEST(SpeichernAnhaengen, DateienMitEigenheitenWerdenAngehaengt) {
    const QByteArray inhalt = test::textInhalt("Alt", 50, 700);
    const QByteArray strom = "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    struct Fall {
        QString name;
        QByteArray pdf;
        // For the first field of page 1, when it has one: the value set, and
        // the value read back (a list is set by the choice shown, and
        // stores that choice's export value).
        QString wert;
        QString gelesen;
    };
    QList<Fall> faelle{
        {"Generation 1",
         mitGenerationen({
             {1, 0, "<< /Type /Catalog /Pages 2 0 R /PageLabels 6 1 R /AcroForm << /Fields [7 1 R] "
                    "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>"},
             {2, 0, "<< /Type /Pages /Kids [3 1 R] /Count 1 >>"},
             {3, 1, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
                    "/Contents 4 1 R /Annots [7 1 R] >>"},
             {4, 1, strom},
             {5, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
             {6, 1, "<< /Nums [0 << /S /r >>] >>"},
             {7, 1, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V () /Rect [100 500 300 520] /P 3 1 R "
                    "/F 4 /DA (/Helv 12 Tf 0 g) >>"},
         }),
         "Erika", "Erika"},
        {"ohne Querverweise",
         mitGenerationen({{1, 0, "<< /Type /Catalog /Pages 2 0 R /OpenAction [3 0 R /Fit] >>"},
                          {2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                          {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>"},
                          {4, 0, strom}},
                         true),
         {}, {}},
        {"startxref vor dem Querverweisstrom",
         startxrefVorDemKopf(test::qpdfUmschreiben(dreiSeitenMitKatalog(), {"--object-streams=generate"})),
         "Erika", "Erika"},
    };
    // The file this comes from in the shared corpus, with its drop-down list.
    QFile korpus(test::quellOrdner() + "/../shared/corpus/bug1770750.pdf");
    if (korpus.open(QIODevice::ReadOnly))
        faelle.append({"bug1770750.pdf", korpus.readAll(), "C", "c"});
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name.toStdString());
        auto m = oeffnen(fall.pdf);
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, rechteck());
        QList<SeitenEintragPtr> liste = m->eintraege();
        liste[0] = liste[0]->mit({.seite = liste[0]->seite->mitDrehung(1)});
        m->seitenSetzen(liste);
        if (!fall.wert.isEmpty()) {
            const FormFeldZeiger feld = m->eintraege()[0]->felder.value(0);
            ASSERT_TRUE(feld);
            formular_bearbeitung::feldErsetzen(*m, 0, feld, feld->kopie({.wert = fall.wert}));
        }
        EXPECT_TRUE(dokument_speichern::speichernHaengtAn(*m));
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_TRUE(s.angehaengt);
        EXPECT_TRUE(s.pdf.startsWith(fall.pdf));
        EXPECT_TRUE(s.uebersprungen.isEmpty()) << s.uebersprungen.join(", ").toStdString();
        const auto [code, ausgabe] = test::qpdfPruefen(s.pdf);
        EXPECT_LE(code, std::max(test::qpdfPruefen(fall.pdf).first, 0)) << ausgabe.toStdString();

        // The catalog's entries as they were (the form's may gain what a
        // value needs), the page labels as they were.
        const QJsonObject vorher = katalog(fall.pdf), nachher = katalog(s.pdf);
        for (const QString& schluessel : vorher.keys())
            if (schluessel != "/AcroForm")
                EXPECT_EQ(json(nachher.value(schluessel)), json(vorher.value(schluessel))) << schluessel.toStdString();
        EXPECT_EQ(beschriftungen(s.pdf), beschriftungen(fall.pdf));

        auto wieder = oeffnen(s.pdf);
        ASSERT_EQ(wieder->seitenzahl(), m->seitenzahl());
        const SeitenEintragPtr erste = wieder->eintraege()[0];
        EXPECT_EQ(erste->anmerkungen.size(), 1);
        EXPECT_EQ(erste->seite->drehung(), 1);
        if (!fall.wert.isEmpty()) {
            ASSERT_FALSE(erste->felder.isEmpty());
            EXPECT_EQ(erste->felder[0]->wert.toStdString(), fall.gelesen.toStdString());
        }
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}
