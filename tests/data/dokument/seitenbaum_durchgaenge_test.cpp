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
    };
    const QList<Datei> dateien{
        {"Baum im Katalog", katalogMitBaum(), false},
        {"/Kids in den Ressourcen", kidsInDenRessourcen(), true},
        {"abgebrochener Katalog", abgebrochenerKatalog(), false},
    };
    for (const Datei& d : dateien) {
        for (const Fall& f : faelle) {
            for (const bool anhaengen : {true, false}) {
                SCOPED_TRACE(std::string(d.name) + ", " + f.name + (anhaengen ? ", update" : ", rewrite"));
                auto m = test::warteAuf(dokument_laden::oeffnen(d.pdf, "katalog.pdf", {}));
                ASSERT_EQ(m->seitenzahl(), 1);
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
