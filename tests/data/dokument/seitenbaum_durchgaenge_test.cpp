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
    const QByteArray pdf = katalogMitBaum();
    for (const Fall& f : faelle) {
        for (const bool anhaengen : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (anhaengen ? ", update" : ", rewrite"));
            auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "katalog.pdf", {}));
            ASSERT_EQ(m->seitenzahl(), 1);
            f.aendern(*m);
            const SpeicherErgebnis e = test::warteAuf(dokument_speichern::schreiben(
                *m, m->eintraege(), {.anhaengen = anhaengen, .mitAnmerkungen = true, .mitAnhaengen = true}));
            // Written, or named as not written: never neither.
            const bool geschrieben = e.pdf.contains(f.schluessel);
            EXPECT_NE(geschrieben, e.uebersprungen.contains(sprache::tr(f.durchgang)))
                << e.uebersprungen.join(", ").toStdString();
            test::warteAuf(m->dispose());
        }
    }
}
