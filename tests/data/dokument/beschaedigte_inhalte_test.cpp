// Pages whose damaged content stream the engine reads shorter than other
// readers: the open names those it shows empty.
#include "data/dokument/pdf_bearbeitung.h"
#include "data/pdf/pdf_aufbau.h"
#include "data/pdf/pdf_querverweise.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

using test::zweiteSeiteMitStrom;

const QByteArray text = "BT /F1 12 Tf 10 100 Td (Hinten) Tj ET\n";

struct Fall {
    const char* name;
    QByteArray dict;
    QByteArray inhalt;
    // Whether the open names page 2 as shown empty.
    bool leer;
};

}  // namespace

TEST(BeschaedigteInhalte, SeiteDieDieEngineLeerLiestWirdGemeldet) {
    const QList<Fall> faelle{
        // A stray end of file and "endobj" before the drawing, with a /Length
        // that cannot be followed: the engine ends the stream there.
        {"endobj vorne, Länge fehlt", "<< /Length 99 0 R >>", "%%EOF\nendobj\n" + text, true},
        {"endobj vorne, Länge zu groß", "<< /Length 9999 >>", "%%EOF\nendobj\n" + text, true},
        // The engine reads the drawing before the cut: the page is not empty.
        {"endobj hinten", "<< /Length 99 0 R >>", text + "%%EOF\nendobj\n" + text, false},
        // A /Length that holds is followed past the stray text.
        {"Länge stimmt", "<< /Length " + QByteArray::number(13 + text.size()) + " >>", "%%EOF\nendobj\n" + text,
         false},
        {"nur %%EOF", "<< /Length 99 0 R >>", "%%EOF\n" + text, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QByteArray pdf = zweiteSeiteMitStrom(f.dict, f.inhalt);
        // The peer reads the whole stream in every case.
        EXPECT_EQ(test::seitenTexte(pdf), QStringList({"Vorne", "Hinten"}));
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "kaputt.pdf", {}));
        EXPECT_EQ(m->geoeffnet().leereSeiten, f.leer ? QList<int>{1} : QList<int>{});
        test::warteAuf(m->dispose());
    }
}

// Both page-tree readers, through the cross-reference data and by
// scanning, find the stream the engine cuts, and only that one: a sound
// file's open must not look further than its stream dictionaries.
TEST(BeschaedigteInhalte, BeideLeserFindenNurDenStromDenDieEngineKuerzt) {
    const QList<Fall> faelle{
        {"Länge fehlt", "<< /Length 99 0 R >>", "endobj\n" + text, true},
        {"keine Länge", "<< >>", "%%EOF\nendobj\n" + text, true},
        {"Länge zu kurz", "<< /Length 3 >>", "%%EOF\nendobj\n" + text, true},
        {"ohne endobj", "<< /Length 99 0 R >>", "%%EOF\n" + text, false},
        {"Länge hält", "<< /Length " + QByteArray::number(7 + text.size()) + " >>", "endobj\n" + text, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QByteArray pdf = zweiteSeiteMitStrom(f.dict, f.inhalt);
        const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(pdf);
        ASSERT_TRUE(verweise);
        for (const DateiAufbau& aufbau : {pdf_aufbau::lesen(*verweise), pdf_aufbau::lesen(PdfObjekte::text(pdf))}) {
            ASSERT_EQ(aufbau.seiten.size(), 2);
            EXPECT_FALSE(aufbau.seiten[0].inhaltAbgeschnitten);
            EXPECT_EQ(aufbau.seiten[1].inhaltAbgeschnitten, f.leer);
        }
    }
}
