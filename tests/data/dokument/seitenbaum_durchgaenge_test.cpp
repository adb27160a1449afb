// The save passes that address pages by position, over a file whose page
// tree the engine reads and the passes' own reader does not: what such a
// pass cannot write is named, never reported as saved.
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The page tree written into the catalog itself, with its page an object
// of its own: the engine reads the page, the passes' reader finds none
// (and poppler refuses the file).
QByteArray katalogMitBaum() {
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R] /Count 1 >> >>"},
        {3, "<< /Type /Page /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"},
        {4, "<< /Length 35 >>\nstream\nBT /F1 12 Tf 10 100 Td (Eins) Tj ET\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    });
}

// A page whose resources carry a /Kids of their own (a damaged file's
// leftovers, which the engine writes back as it read them): the page is
// still a page, not a node of the tree.
QByteArray kidsInDenRessourcen() {
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> /ColorSpace << /Kids [3 0 R] >> >> >>"},
        {4, "<< /Length 35 >>\nstream\nBT /F1 12 Tf 10 100 Td (Eins) Tj ET\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    });
}

// A catalog that never ends, its page tree written inline and cut off in a
// stream, without cross-reference data: the engine still reads one page.
QByteArray abgebrochenerKatalog() {
    return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages << /Type /Page /MediaBox [0 0 200 200] /Contents << >>\n"
           "stream\n" + QByteArray(200, '0') + "\nendobj\ntrailer\n<< /Root 1 0 R >>\n";
}

// One page with its resources and content, in the objects 3 to 5.
QList<std::pair<qint64, QByteArray>> seiteMitText() {
    return {
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"},
        {4, "<< /Length 35 >>\nstream\nBT /F1 12 Tf 10 100 Td (Eins) Tj ET\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
}

// Every object header line carries a comment ("1 0 obj % Einstieg %"), and
// so do the lines of the dictionaries, as in hand-written test files.
QByteArray kommentareAnDenKoepfen() {
    QList<std::pair<qint64, QByteArray>> objekte{
        {1, "% Einstieg %\n<< /Type /Catalog % Katalog %\n /Pages 2 0 R % Baum (Wurzel %\n>>\n% Füller %"},
        {2, "% Baum %\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    };
    for (auto [nummer, text] : seiteMitText())
        objekte.append({nummer, "% Objekt %\n" + text});
    QByteArray pdf = test::pdfAusNummerierten(objekte);
    // Onto the header lines, every offset kept.
    pdf.replace(" 0 obj\n%", " 0 obj %");
    return pdf;
}

// The page tree lists its one page object twice: two pages for the engine.
QByteArray seiteZweimal() {
    return test::pdfAusNummerierten(QList<std::pair<qint64, QByteArray>>{
                                        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>"}} +
                                    seiteMitText());
}

// The page written into the /Kids array of its node, not an object of its
// own: the engine reads it (and makes it one when it loads it).
QByteArray seiteImKnoten() {
    QList<std::pair<qint64, QByteArray>> objekte = seiteMitText();
    const QByteArray seite = objekte.takeFirst().second;
    return test::pdfAusNummerierten(QList<std::pair<qint64, QByteArray>>{
                                        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [" + seite + "] /Count 1 >>"}} +
                                    objekte);
}

}  // namespace

TEST(SeitenbaumDurchgaenge, WasEinDurchgangNichtSchreibenKannWirdGenannt) {
    struct Fall {
        const char* name;
        std::function<void(PdfBearbeitung&)> aendern;
        // The pass's name in the save's report, and what the file then
        // must not hold.
        QString durchgang;
        QByteArray schluessel;
    };
    const QList<Fall> faelle{
        {"Lesezeichen",
         [](PdfBearbeitung& m) {
             QList<LesezeichenPtr> zeichen = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(m));
             zeichen << Lesezeichen::neu("Neu", 0, LesezeichenZiel{m.quellen()[0], 1});
             lesezeichen_bearbeitung::lesezeichenSetzen(m, zeichen);
         },
         "Lesezeichen", "/Outlines"},
        {"Tab-Reihenfolge", [](PdfBearbeitung& m) { formular_bearbeitung::tabReihenfolgeSetzen(m, "S"); },
         "Tab-Reihenfolge", "/Tabs"},
        {"Seitenübergang",
         [](PdfBearbeitung& m) { struktur_bearbeitung::seitenuebergangSetzen(m, Seitenuebergang{"Dissolve", 1}); },
         "Seitenübergänge", "/Trans"},
    };
    struct Datei {
        const char* name;
        QByteArray pdf;
        // Whether every pass must write its part: the passes' reader can
        // follow this page tree.
        bool lesbar;
        int seiten = 1;
    };
    const QList<Datei> dateien{
        {"Baum im Katalog", katalogMitBaum(), true},
        {"/Kids in den Ressourcen", kidsInDenRessourcen(), true},
        {"abgebrochener Katalog", abgebrochenerKatalog(), false},
        {"Kommentare an den Köpfen", kommentareAnDenKoepfen(), true},
        {"Seite zweimal im Baum", seiteZweimal(), true, 2},
        {"Seite im Knoten", seiteImKnoten(), true},
        // qpdf's form for reading, with the objects in object streams, each
        // after a comment of its own.
        {"kommentierte Objektströme", test::qpdfUmschreiben(seiteZweimal(), {"--qdf", "--object-streams=generate"}),
         true, 2},
    };
    for (const Datei& d : dateien) {
        for (const Fall& f : faelle) {
            for (const bool anhaengen : {true, false}) {
                SCOPED_TRACE(std::string(d.name) + ", " + f.name + (anhaengen ? ", update" : ", rewrite"));
                auto m = test::warteAuf(dokument_laden::oeffnen(d.pdf, "katalog.pdf", {}));
                ASSERT_EQ(m->seitenzahl(), d.seiten);
                f.aendern(*m);
                const SpeicherErgebnis e = test::warteAuf(dokument_speichern::schreiben(
                    *m, m->eintraege(), {.anhaengen = anhaengen, .mitAnmerkungen = true, .mitAnhaengen = true}));
                // Written, or named as not written: never neither.
                const bool geschrieben = e.pdf.contains(f.schluessel);
                const bool genannt = e.uebersprungen.contains(sprache::tr(f.durchgang));
                EXPECT_NE(geschrieben, genannt) << e.uebersprungen.join(", ").toStdString();
                if (d.lesbar)
                    EXPECT_TRUE(geschrieben) << e.uebersprungen.join(", ").toStdString();
                test::warteAuf(m->dispose());
            }
        }
    }
}

// Comments on the header lines of the catalog and the page tree change
// nothing a save may do: without page changes it appends its update, and
// neither that nor a save that writes the file anew leaves anything out.
TEST(SeitenbaumDurchgaenge, KommentareAnDenKoepfenAendernDasSpeichernNicht) {
    const QByteArray pdf = kommentareAnDenKoepfen();
    for (const bool anhaengen : {true, false}) {
        SCOPED_TRACE(anhaengen ? "update" : "rewrite");
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "kommentare.pdf", {}));
        QList<LesezeichenPtr> zeichen = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
        zeichen << Lesezeichen::neu("Neu", 0, LesezeichenZiel{m->quellen()[0], 1});
        lesezeichen_bearbeitung::lesezeichenSetzen(*m, zeichen);
        // The editor's save appends where it can; the other way writes every
        // page anew.
        const SpeicherErgebnis e = test::warteAuf(
            anhaengen ? dokument_speichern::speichern(*m, true, true)
                      : dokument_speichern::schreiben(*m, m->eintraege(), {.mitAnmerkungen = true, .mitAnhaengen = true}));
        EXPECT_TRUE(e.uebersprungen.isEmpty()) << e.uebersprungen.join(", ").toStdString();
        EXPECT_EQ(e.angehaengt, anhaengen);
        if (anhaengen)
            EXPECT_TRUE(e.pdf.startsWith(pdf));
        const QJsonArray umriss = test::qpdfJson(e.pdf, {"outlines"}).value("outlines").toArray();
        ASSERT_EQ(umriss.size(), 1);
        EXPECT_EQ(umriss[0].toObject().value("title").toString(), "Neu");
        EXPECT_EQ(test::qpdfPruefen(e.pdf).first, 0);
        test::warteAuf(m->dispose());
    }
}
