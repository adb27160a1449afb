// New content placed on a page that is shown turned (/Rotate 90 or 270,
// also with an origin away from 0 0) reads upright as the user sees the
// page: judged by pdftotext, which gives the words' boxes on the page as
// shown.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/seitentext/tabelle.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The word of the page whose text is `text`; fails the test without it.
std::optional<test::BoxWort> wort(const QList<test::BoxWort>& woerter, const QString& text) {
    for (const test::BoxWort& w : woerter)
        if (w.text == text)
            return w;
    ADD_FAILURE() << "no word " << text.toStdString();
    return std::nullopt;
}

// A word set upright on the page as shown is wider than high.
bool aufrecht(const test::BoxWort& w) { return w.x1 - w.x0 > w.y1 - w.y0; }

}  // namespace

TEST(GedrehteSeiten, NeuerInhaltStehtAufrechtWieDieSeiteGezeigtWird) {
    const struct Fall {
        const char* name;
        test::TestSeite seite;
    } faelle[] = {
        {"/Rotate 90", {.drehung = 90}},
        {"/Rotate 270", {.drehung = 270}},
        {"/Rotate 90, Ursprung 100 150", {.drehung = 90, .zusatz = "/CropBox [100 150 595 842]"}},
        {"ungedreht", {}},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfAusSeiten({fall.seite}), "gedreht.pdf"));
        const int q = m->eintraege()[0]->seite->drehung();
        ASSERT_EQ(q, fall.seite.drehung / 90);

        // A table dragged out in page space, a text typed at a point and a
        // stamp, each as the editor places them on the page as shown.
        const TabellenVorlage vorlage{.zellen = {{"Kopf", "Rechts"}, {"Zelle", "Ende"}}};
        const PdfRechteck bereich = tabelle::tabellenBereich({60, 60, 260, 260}, false, 2, 2, q);
        anmerkungs_bearbeitung::seitenTexteHinzufuegen(*m, 0, tabelle::tabelleAlsSeitenTexte(bereich, vorlage, q));
        anmerkungs_bearbeitung::seitenTextHinzufuegen(
            *m, 0, std::make_shared<const SeitenText>(SeitenText{.position = {300, 400}, .text = "Notiz hier\nzweite Zeile",
                                                                 .groesse = 12, .drehung = q}));
        anmerkungs_bearbeitung::anmerkungHinzufuegen(
            *m, 0,
            Anmerkung::neu({.art = AnmerkungsArt::stempel,
                            .punkte = Anmerkung::rahmenUm({300, 600}, q, 150, 30.6),
                            .drehung = q,
                            .farbe = 0xFF2E7D32,
                            .breite = 2,
                            .text = "GEPRUEFT",
                            .groesse = 12,
                            .massstab = 100}));
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        const QList<test::BoxWort> woerter = test::seitenWoerter(s.pdf, 1);

        for (const char* text : {"Kopf", "Rechts", "Zelle", "Ende", "Notiz", "hier", "zweite"})
            if (const auto w = wort(woerter, text))
                EXPECT_TRUE(aufrecht(*w)) << text << " " << w->x0 << " " << w->y0 << " " << w->x1 << " " << w->y1;
        // The header row on top, the columns left to right, the lines of the
        // text one below the other, all as seen.
        const auto kopf = wort(woerter, "Kopf"), rechts = wort(woerter, "Rechts"), zelle = wort(woerter, "Zelle");
        const auto notiz = wort(woerter, "Notiz"), hier = wort(woerter, "hier"), zweite = wort(woerter, "zweite");
        if (kopf && rechts && zelle) {
            EXPECT_LT(kopf->x1, rechts->x0);
            EXPECT_LT(kopf->y1, zelle->y0);
            EXPECT_NEAR(kopf->x0, zelle->x0, 1);
        }
        if (notiz && hier && zweite) {
            EXPECT_LT(notiz->x1, hier->x0);
            EXPECT_LT(notiz->y1, zweite->y0);
        }
        // The stamp's text is part of the page once flattened.
        const SpeicherErgebnis flach = test::warteAuf(dokument_speichern::speichernAbgeflacht(*m, false));
        if (const auto w = wort(test::seitenWoerter(flach.pdf, 1), "GEPRUEFT"))
            EXPECT_TRUE(aufrecht(*w)) << w->x0 << " " << w->y0 << " " << w->x1 << " " << w->y1;
        test::warteAuf(m->dispose());
    }
}
