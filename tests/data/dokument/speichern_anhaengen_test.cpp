// Saves that keep the opened file's pages append an update to its bytes:
// what the user did not change stays byte for byte, a save after a save
// neither loses nor doubles what the model holds, and a change of the page
// list still writes the pages anew.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/signiert_hilfe.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/speichern/speicher_durchgang.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "l10n/sprache.h"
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

// The file saved with its first two pages swapped: the pages are written
// anew.
SpeicherErgebnis vertauschtGespeichert(const QByteArray& pdf) {
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "test.pdf", {}));
    QList<SeitenEintragPtr> liste = m->eintraege();
    liste.swapItemsAt(0, 1);
    m->seitenSetzen(liste);
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    test::warteAuf(m->dispose());
    return s;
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
        // An open action left out with its page is named, as the passes
        // that could not write their part are.
        EXPECT_EQ(gespeichert.uebersprungen,
                  fall.oeffnenBleibt ? QStringList() : QStringList{sprache::tr("Aktion beim Öffnen (ihre Seite fehlt)")})
            << gespeichert.uebersprungen.join(", ").toStdString();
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
        // the value read back (a list is set by the choice shown, stores
        // that choice's export value and reads back as the choice shown).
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
        faelle.append({"bug1770750.pdf", korpus.readAll(), "C", "C"});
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

// One note on a manual of another program: the update holds the note's
// objects, the page with its new /Annots and one cross-reference section,
// not the page's fonts and content again; the page keeps its text and shows
// the note. A save without a change appends nothing, also after a save.
TEST(SpeichernAnhaengen, EineNotizHaengtNurIhreObjekteAn) {
    QStringList pfade;
    for (const char* pfad : {"/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf",
                             "/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"})
        if (QFile::exists(pfad))
            pfade << pfad;
    for (const char* name : {"freetexts.pdf", "ZapfDingbats.pdf"})
        if (QFile::exists(test::quellOrdner() + "/../shared/corpus/" + name))
            pfade << test::quellOrdner() + "/../shared/corpus/" + name;
    if (pfade.isEmpty())
        GTEST_SKIP() << "no manual installed";
    for (const QString& pfad : pfade) {
        SCOPED_TRACE(pfad.toStdString());
        QFile f(pfad);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray original = f.readAll();
        {
            auto m = oeffnen(original);
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
            EXPECT_EQ(s.pdf.size(), original.size());
            test::warteAuf(m->dispose());
        }
        auto m = oeffnen(original);
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, rechteck());
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_TRUE(s.angehaengt);
        ASSERT_TRUE(s.pdf.startsWith(original));
        const QByteArray nachtrag = s.pdf.mid(original.size());
        EXPECT_LT(nachtrag.size(), 32 * 1024);
        EXPECT_EQ(nachtrag.count("startxref"), 1);
        EXPECT_LE(test::qpdfPruefen(s.pdf).first, std::max(test::qpdfPruefen(original).first, 0))
            << test::qpdfPruefen(s.pdf).second.toStdString();
        EXPECT_EQ(test::seitenTexte(s.pdf).value(0), test::seitenTexte(original).value(0));
        EXPECT_NE(test::seiteGerendert(s.pdf, 1, 72), test::seiteGerendert(original, 1, 72));

        auto wieder = oeffnen(s.pdf);
        EXPECT_EQ(wieder->eintraege()[0]->anmerkungen.size(), 1);
        const SpeicherErgebnis unveraendert = test::warteAuf(dokument_speichern::speichern(*wieder, true, false));
        EXPECT_EQ(unveraendert.pdf.size(), s.pdf.size());

        // Reopened, one more note: of the manual's own objects only the
        // page is written again, not its links read back at float
        // precision.
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*wieder, 0, rechteck(300));
        const SpeicherErgebnis zweite = test::warteAuf(dokument_speichern::speichern(*wieder, true, false));
        ASSERT_TRUE(zweite.pdf.startsWith(s.pdf));
        const PdfRoh ur(original), danach(zweite.pdf);
        QList<qint64> alte;
        for (auto it = danach.versaetze().cbegin(); it != danach.versaetze().cend(); ++it)
            if (it.value() >= s.pdf.size() && (ur.versaetze().contains(it.key()) || ur.imStrom().contains(it.key())))
                alte << it.key();
        EXPECT_EQ(alte, QList<qint64>{pdf_nachtrag::seitenObjekte(ur).value(0)});
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}

// A signed file gets one rectangle as one small update after the signed
// revision, whose signature stays valid.
TEST(SpeichernAnhaengen, SignierteDateiBleibtGueltigUndWaechstWenig) {
    if (QStandardPaths::findExecutable("pdfsig").isEmpty())
        GTEST_SKIP() << "pdfsig missing";
    const QByteArray signiert = test::signiertMitNeuerId(dreiSeitenMitKatalog());

    auto m = oeffnen(signiert);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, rechteck());
    ASSERT_TRUE(dokument_speichern::speichernHaengtAn(*m));
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    ASSERT_TRUE(s.pdf.startsWith(signiert));
    const QByteArray nachtrag = s.pdf.mid(signiert.size());
    EXPECT_LT(nachtrag.size(), 8 * 1024);
    EXPECT_EQ(nachtrag.count("startxref"), 1);
    QTemporaryDir tmp;
    const QString ausgabe = test::dateiProgrammAusgabe("pdfsig", {test::dateiSchreiben(tmp.path(), "s.pdf", s.pdf)});
    EXPECT_TRUE(ausgabe.contains("Signature is Valid")) << ausgabe.toStdString();
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << test::qpdfPruefen(s.pdf).second.toStdString();
    test::warteAuf(m->dispose());
}

// A change made while a save writes the file is not in the bytes: marking
// saved what the save started with leaves the document unsaved, and the
// next save writes the change.
TEST(SpeichernAnhaengen, AenderungWaehrendDesSpeichernsBleibtUngespeichert) {
    auto m = oeffnen(dreiSeitenMitKatalog());
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, rechteck());
    QFuture<SpeicherErgebnis> laeuft = dokument_speichern::speichern(*m, true, false);
    ASSERT_FALSE(laeuft.isFinished());
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1, rechteck(300));
    const SpeicherErgebnis erstes = test::warteAuf(laeuft);
    m->alsGespeichertMerken(erstes.stand);
    EXPECT_TRUE(m->ungespeichert());
    auto gelesen = oeffnen(erstes.pdf);
    EXPECT_EQ(gelesen->eintraege()[0]->anmerkungen.size(), 1);
    EXPECT_TRUE(gelesen->eintraege()[1]->anmerkungen.isEmpty());

    const SpeicherErgebnis zweites = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    m->alsGespeichertMerken(zweites.stand);
    EXPECT_FALSE(m->ungespeichert());
    auto wieder = oeffnen(zweites.pdf);
    EXPECT_EQ(wieder->eintraege()[0]->anmerkungen.size(), 1);
    EXPECT_EQ(wieder->eintraege()[1]->anmerkungen.size(), 1);
    for (auto* x : {m.get(), gelesen.get(), wieder.get()})
        test::warteAuf(x->dispose());
}

// A page object that the page tree names twice: turning one of the two
// pages leaves the other as it is.
TEST(SpeichernAnhaengen, ZweimalGenutztesSeitenobjektDrehtNurDieGedrehteSeite) {
    QFile korpus(test::quellOrdner() + "/../shared/corpus/duplicate-page-inherited.pdf");
    if (!korpus.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no corpus beside the source tree";
    const QByteArray original = korpus.readAll();
    auto m = oeffnen(original);
    ASSERT_EQ(m->seitenzahl(), 2);
    QList<SeitenEintragPtr> liste = m->eintraege();
    liste[1] = liste[1]->mit({.seite = liste[1]->seite->mitDrehung(1)});
    m->seitenSetzen(liste);
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    auto wieder = oeffnen(s.pdf);
    ASSERT_EQ(wieder->seitenzahl(), 2);
    EXPECT_EQ(wieder->eintraege()[0]->seite->drehung(), 0);
    EXPECT_EQ(wieder->eintraege()[1]->seite->drehung(), 1);
    EXPECT_LE(test::qpdfPruefen(s.pdf).first, 3);
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

// A damaged file the engine opens and shows (its trailer lacks /Size) is
// saved, with and without a change, rather than refused.
TEST(SpeichernAnhaengen, TrailerOhneGroesseWirdGespeichert) {
    QByteArray pdf = test::pdfMitSeiten({"Eins", "Zwei"});
    const qsizetype groesse = pdf.lastIndexOf("/Size");
    ASSERT_GT(groesse, 0);
    const qsizetype ende = pdf.indexOf(' ', groesse + 6);
    ASSERT_GT(ende, groesse);
    pdf.replace(groesse, ende - groesse, QByteArray(ende - groesse, ' '));
    ASSERT_FALSE(pdf.mid(pdf.lastIndexOf("trailer")).contains("/Size"));
    for (const bool mitNotiz : {false, true}) {
        SCOPED_TRACE(mitNotiz);
        auto m = oeffnen(pdf);
        ASSERT_EQ(m->seitenzahl(), 2);
        if (mitNotiz)
            anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, rechteck());
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_EQ(test::seitenTexte(s.pdf), QStringList({"Eins", "Zwei"}));
        auto wieder = oeffnen(s.pdf);
        EXPECT_EQ(wieder->eintraege()[0]->anmerkungen.size(), mitNotiz ? 1 : 0);
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}

// Outline items without a title are items all the same: a save that writes
// the outline anew keeps them where they stood.
TEST(SpeichernAnhaengen, LesezeichenOhneTitelBleiben) {
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Outlines /First 7 0 R /Last 9 0 R /Count 3 >>",
        "<< /Title () /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /Fit] >>",
        "<< /Title (Mitte) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /Dest [4 0 R /Fit] >>",
        "<< /Parent 6 0 R /Prev 8 0 R /Dest [4 0 R /Fit] >>",
    });
    const QList<test::UmrissEintrag> vorher = test::qpdfUmriss(pdf);
    ASSERT_EQ(vorher.size(), 3);
    const SpeicherErgebnis s = vertauschtGespeichert(pdf);
    EXPECT_FALSE(s.angehaengt);
    const QList<test::UmrissEintrag> nachher = test::qpdfUmriss(s.pdf);
    ASSERT_EQ(nachher.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nachher[i].titel, vorher[i].titel) << i;
    EXPECT_EQ(nachher[0].seite, 2);
}

// Notes of another program with their pop-ups: after the pages are written
// anew, every pop-up names as /Parent the note whose /Popup names it.
TEST(SpeichernAnhaengen, PopupsBehaltenIhreNotizBeimNeuschreiben) {
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
        "<< /Type /Annot /Subtype /Text /Rect [50 700 70 720] /Contents (Eins) /T (Fremd) /Popup 6 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [80 600 280 700] /Parent 5 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [50 500 70 520] /Contents (Zwei) /T (Fremd) /Popup 8 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [80 400 280 500] /Parent 7 0 R >>",
    });
    const SpeicherErgebnis s = vertauschtGespeichert(pdf);
    EXPECT_FALSE(s.angehaengt);
    const QJsonObject alle = objekte(s.pdf);
    int popups = 0;
    for (auto it = alle.begin(); it != alle.end(); ++it) {
        const QJsonObject wert = it.value().toObject().value("value").toObject();
        if (wert.value("/Subtype").toString() != "/Popup")
            continue;
        ++popups;
        const QString eltern = wert.value("/Parent").toString();
        const QJsonObject notiz = alle.value("obj:" + eltern).toObject().value("value").toObject();
        EXPECT_EQ(notiz.value("/Popup").toString(), it.key().mid(4)) << it.key().toStdString();
    }
    EXPECT_EQ(popups, 2);
}

// A manual saved with edits of many kinds, opened again and saved again,
// with and without one more note: qpdf finds nothing in the second file
// that it did not find in the first.
TEST(SpeichernAnhaengen, ZweitesSpeichernBleibtSoSauberWieDasErste) {
    const auto warnungen = [](const QByteArray& pdf) {
        const auto [code, ausgabe] = test::qpdfPruefen(pdf);
        return std::pair{code, ausgabe.count("WARNING")};
    };
    int gelesen = 0;
    for (const auto& [pfad, seitenliste] : {std::pair{"/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf", true},
                                            std::pair{"/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf", false}}) {
        SCOPED_TRACE(pfad);
        SCOPED_TRACE(seitenliste ? "Seiten neu geschrieben" : "angehängt");
        QFile f(pfad);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++gelesen;
        const QByteArray original = f.readAll();
        auto m = oeffnen(original);
        int k = 0;
        for (const AnmerkungsArt art :
             {AnmerkungsArt::freihand, AnmerkungsArt::linie, AnmerkungsArt::pfeil, AnmerkungsArt::rechteck,
              AnmerkungsArt::ellipse, AnmerkungsArt::hervorheben, AnmerkungsArt::unterstreichen,
              AnmerkungsArt::durchstreichen, AnmerkungsArt::wolke, AnmerkungsArt::vieleck, AnmerkungsArt::polylinie}) {
            const double y = 700 - 40 * (k % 12);
            anmerkungs_bearbeitung::anmerkungHinzufuegen(
                *m, k % 3,
                Anmerkung::neu({.art = art,
                                .punkte = {{60, y}, {200, y + 20}, {120, y + 30}},
                                .farbe = 0xFF1976D2,
                                .breite = 1.5}));
            ++k;
        }
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1,
                                                     Anmerkung::neu({.art = AnmerkungsArt::text,
                                                                     .autor = "Prüferin",
                                                                     .punkte = {{300, 700}},
                                                                     .farbe = 0xFFFFC107,
                                                                     .text = "Bitte prüfen"}));
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 2,
                                                     Anmerkung::neu({.art = AnmerkungsArt::textkasten,
                                                                     .punkte = {{300, 500}, {500, 560}},
                                                                     .farbe = 0xFF000000,
                                                                     .text = "Ein Kasten"}));
        QList<SeitenEintragPtr> liste = m->eintraege();
        liste[2] = liste[2]->mit({.seite = liste[2]->seite->mitDrehung(1)});
        if (seitenliste)
            liste.removeLast();
        m->seitenSetzen(liste);
        struktur_bearbeitung::metadatenSetzen(*m, {{"Title", "Kurz"}, {"Author", "Velmor"}});
        const SpeicherErgebnis erstes = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_EQ(erstes.angehaengt, !seitenliste);
        const auto [code1, zahl1] = warnungen(erstes.pdf);

        for (const bool nochEine : {false, true}) {
            auto wieder = oeffnen(erstes.pdf);
            if (nochEine)
                anmerkungs_bearbeitung::anmerkungHinzufuegen(*wieder, 0, rechteck(300));
            const SpeicherErgebnis zweites = test::warteAuf(dokument_speichern::speichern(*wieder, true, false));
            const auto [code2, zahl2] = warnungen(zweites.pdf);
            EXPECT_LE(code2, code1) << nochEine << test::qpdfPruefen(zweites.pdf).second.toStdString();
            EXPECT_LE(zahl2, zahl1) << nochEine << test::qpdfPruefen(zweites.pdf).second.toStdString();
            test::warteAuf(wieder->dispose());
        }
        test::warteAuf(m->dispose());
    }
    if (gelesen == 0)
        GTEST_SKIP() << "no manual installed";
}

// What the user takes away is written as a change: labels set back to the
// plain page numbers ("Standard", or decimal from 1) leave the update
// without the file's /PageLabels, rather than the pass being skipped.
TEST(SpeichernAnhaengen, EntfernteSeitenbeschriftungGehtAuchAusDemNachtrag) {
    QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >> >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
    };
    for (const char* text : {"Eins", "Zwei", "Drei"}) {
        const QByteArray inhalt = test::textInhalt(text, 50, 700);
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Tabs /R /Contents " +
                 QByteArray::number(o.size() + 2) + " 0 R >>";
        o << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    }
    const QByteArray original = test::pdfAusObjekten(o);
    const std::string vorher = beschriftungen(original);
    ASSERT_NE(vorher, "[[null,null,null]]");

    struct Fall {
        const char* name;
        std::function<void(PdfBearbeitung&)> aendern;
        bool ohneBeschriftung;
        bool ohneTabs;
    };
    const QList<Fall> faelle{
        {"Standard", [](PdfBearbeitung& m) { struktur_bearbeitung::beschriftungenSetzen(m, 0, 2, NummernStil::keiner, 1, {}); }, true, false},
        {"dezimal ab 1", [](PdfBearbeitung& m) { struktur_bearbeitung::beschriftungenSetzen(m, 0, 2, NummernStil::dezimal, 1, {}); }, true, false},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        auto m = oeffnen(original);
        fall.aendern(*m);
        EXPECT_TRUE(dokument_speichern::speichernHaengtAn(*m));
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_TRUE(s.angehaengt);
        EXPECT_TRUE(s.pdf.startsWith(original));
        EXPECT_GT(s.pdf.size(), original.size());
        EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0);
        EXPECT_EQ(katalog(s.pdf).contains("/PageLabels"), !fall.ohneBeschriftung);
        EXPECT_EQ(beschriftungen(s.pdf), fall.ohneBeschriftung ? "[[null,null,null]]" : vorher);
        for (const QString& seite : seitenVon(s.pdf))
            EXPECT_EQ(objekte(s.pdf).value("obj:" + seite).toObject().value("value").toObject().contains("/Tabs"),
                      !fall.ohneTabs);
        // Opened again, the labels are the page numbers, and a second save has
        // nothing to add.
        auto wieder = oeffnen(s.pdf);
        if (fall.ohneBeschriftung)
            EXPECT_FALSE(struktur_bearbeitung::beschriftungVon(*wieder, 0).has_value());
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}
