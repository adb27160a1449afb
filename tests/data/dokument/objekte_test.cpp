// Page objects through the edit model: the object edit rewrites the page
// as one undo step, and the saved file keeps everything else of the page.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bilder_seite.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Two tests that share one path: read a page's objects, change them by index with objekteAendern,
// read them again, then save and check the bytes with qpdf. The first scales an object of a
// generated page, reopens the save and undoes the edit; the second deletes a path from an
// installed manual, or skips without it. anzahl counts the objects of one typ, so the deletion can
// be checked by kind. Each model is disposed at the end, after its last read.
int anzahl(const QList<SeitenObjekt>& liste, int typ) {
    return int(std::count_if(liste.cbegin(), liste.cend(), [typ](const SeitenObjekt& o) { return o.typ == typ; }));
}

}  // namespace

TEST(Objekte, SkalierenIstEinSchrittUndDieGespeicherteSeiteZeigtEs) {
    auto m = test::warteAuf(dokument_laden::oeffnen(test::bilderSeite(), QStringLiteral("bilder.pdf")));
    const QList<SeitenObjekt> vorher = test::warteAuf(umschreiben::objekteLesen(*m, 0));
    ASSERT_EQ(vorher.size(), 4);
    const int schritte = int(m->rueckgaengigStapel().size());
    // The anchor is the object's own centre, so scaling must leave that centre in place while the
    // frame grows: a width of 60 times 1.25 gives the 75 expected below.
    test::warteAuf(
        umschreiben::objekteAendern(*m, 0, {{.anker = vorher[1].rahmen.mitte(), .faktor = 1.25, .index = 1}}));
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
    const QList<SeitenObjekt> nachher = test::warteAuf(umschreiben::objekteLesen(*m, 0));
    ASSERT_EQ(nachher.size(), 4);
    EXPECT_NEAR(nachher[1].rahmen.rechts - nachher[1].rahmen.links, 75, 0.01);
    EXPECT_EQ(nachher[1].rahmen.mitte().x, vorher[1].rahmen.mitte().x);

    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0);
    auto wieder = test::warteAuf(dokument_laden::oeffnen(gespeichert.pdf, QStringLiteral("wieder.pdf")));
    // Compares the whole lists, so the three untouched objects must survive saving and reopening
    // too.
    EXPECT_EQ(test::warteAuf(umschreiben::objekteLesen(*wieder, 0)), nachher);
    test::warteAuf(wieder->dispose());

    m->rueckgaengig();
    EXPECT_EQ(test::warteAuf(umschreiben::objekteLesen(*m, 0)), vorher);
    test::warteAuf(m->dispose());
}

TEST(EchteDateien, EinePfadgrafikEinesHandbuchsLoeschen) {
    const auto datei = test::ersteLesbareDatei({QStringLiteral("/usr/share/doc/texlive-doc/dvipdfmx/dvipdfmx.pdf")});
    if (!datei)
        GTEST_SKIP() << "the TeX manual is not installed";
    auto m = test::warteAuf(dokument_laden::oeffnen(datei->first, QStringLiteral("dvipdfmx.pdf")));
    // The first page among the first ten that draws a path.
    int seite = -1;
    // Declared outside the loop because the list of the page found is needed afterwards; once
    // seite is set the loop ends before another page overwrites it.
    QList<SeitenObjekt> vorher;
    for (int i = 0; i < std::min(10, m->seitenzahl()) && seite < 0; ++i) {
        vorher = test::warteAuf(umschreiben::objekteLesen(*m, i));
        if (anzahl(vorher, 2) > 0)
            seite = i;
    }
    ASSERT_GE(seite, 0) << "no page with a path";
    // Cannot be the end iterator, since the loop stopped on a page with at least one path. It
    // points into vorher, which must stay unchanged while it is used.
    const auto pfad = std::find_if(vorher.cbegin(), vorher.cend(), [](const SeitenObjekt& o) { return o.typ == 2; });
    test::warteAuf(umschreiben::objekteAendern(*m, seite, {{.index = pfad->index, .loeschen = true}}));
    const QList<SeitenObjekt> nachher = test::warteAuf(umschreiben::objekteLesen(*m, seite));
    EXPECT_EQ(nachher.size(), vorher.size() - 1);
    // Together with the total, this shows that the one object gone was a path.
    EXPECT_EQ(anzahl(nachher, 2), anzahl(vorher, 2) - 1);

    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    const auto [code, meldung] = test::qpdfPruefen(gespeichert.pdf);
    EXPECT_EQ(code, 0) << meldung.toStdString();
    // Rewriting the page's content keeps its text, and every other page.
    EXPECT_EQ(test::seitenTexte(gespeichert.pdf), test::seitenTexte(datei->first));
    test::warteAuf(m->dispose());
}
