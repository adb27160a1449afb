// A file with many annotations opened to be shown: the first page's
// annotations are read before the model is handed out, the other pages'
// after it, part by part, into every page list. Whatever writes the file or
// takes the page list meanwhile waits for the read or gets what it found.
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_dokument.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

constexpr int seiten = 4;
constexpr int jeSeite = 500;
constexpr int eigene = 3;

const QByteArray& datei() {
    static const QByteArray pdf = test::vieleAnmerkungen(seiten, jeSeite, eigene);
    return pdf;
}

// Per page: the own annotations' texts and the foreign ones' texts, in order.
struct SeitenInhalt {
    QStringList eigene;
    QStringList fremde;
    bool operator==(const SeitenInhalt&) const = default;
};

QList<SeitenInhalt> inhalt(const QList<SeitenEintragPtr>& eintraege) {
    QList<SeitenInhalt> aus;
    for (const SeitenEintragPtr& e : eintraege) {
        SeitenInhalt s;
        for (const AnmerkungPtr& a : e->anmerkungen)
            s.eigene << a->text;
        for (const FremdeAnmerkungPtr& f : e->fremde)
            s.fremde << f->text;
        aus << s;
    }
    return aus;
}

// What the eager open reads of the bytes, page by page.
QList<SeitenInhalt> ganzGelesen(const QByteArray& pdf) {
    const auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "voll.pdf"));
    const QList<SeitenInhalt> aus = inhalt(m->eintraege());
    test::warteAuf(m->dispose());
    return aus;
}

std::shared_ptr<PdfBearbeitung> zumZeigen() {
    return test::warteAuf(dokument_laden::oeffnenZumZeigen(datei(), "entwurf.pdf"));
}

}  // namespace

TEST(AnmerkungenNachlesen, ErsteSeiteSofortDieAnderenTeilweiseDanach) {
    const QList<SeitenInhalt> voll = ganzGelesen(datei());
    ASSERT_EQ(voll.size(), seiten);
    ASSERT_EQ(voll[1].eigene.size(), eigene);
    ASSERT_EQ(voll[1].fremde.size(), (jeSeite + 2) / 3 + (jeSeite + 1) / 3 - eigene);

    const auto m = zumZeigen();
    // Page 1 complete, the others outstanding and empty.
    ASSERT_TRUE(m->anmerkungenAusstehend());
    EXPECT_EQ(inhalt(m->eintraege())[0], voll[0]);
    for (int i = 1; i < seiten; ++i) {
        EXPECT_TRUE(m->eintraege()[i]->anmerkungenAusstehend);
        EXPECT_TRUE(m->eintraege()[i]->fremde.isEmpty());
    }
    const SeitenEintragPtr ersteVorher = m->eintraege()[0];

    // The comments fill in part by part; page 1 is neither reloaded in the
    // viewer nor replaced in the model.
    const auto ansicht = m->ansichtsDokument(datei());
    ASSERT_TRUE(ansicht);
    QList<int> neuGeladen;
    QObject::connect(ansicht.get(), &AnsichtDokument::seitenStatusGeaendert,
                     [&](const QList<int>& nummern) { neuGeladen += nummern; });
    QList<int> kommentare;
    QObject::connect(m.get(), &PdfBearbeitung::geaendert, [&] {
        int n = 0;
        for (const SeitenEintragPtr& e : m->eintraege())
            n += e->kommentare();
        kommentare << n;
    });
    test::warteAuf(m->anmerkungenLesen());
    // The viewer reloads in the order asked: one asked now ends after
    // every reload the read asked for.
    test::warteAuf(ansicht->seitenNeuLaden({}));

    EXPECT_FALSE(m->anmerkungenAusstehend());
    EXPECT_EQ(inhalt(m->eintraege()), voll);
    EXPECT_EQ(m->eintraege()[0], ersteVorher);
    EXPECT_GE(kommentare.size(), 2) << "in one part";
    EXPECT_TRUE(std::is_sorted(kommentare.begin(), kommentare.end()));
    EXPECT_FALSE(neuGeladen.contains(1));
    // The pages that held own annotations are shown without them now.
    for (int nummer = 2; nummer <= seiten; ++nummer)
        EXPECT_TRUE(neuGeladen.contains(nummer)) << nummer;
    EXPECT_FALSE(m->ungespeichert());
    EXPECT_FALSE(m->kannRueckgaengig());
    test::warteAuf(m->dispose());
}

TEST(AnmerkungenNachlesen, SpeichernVorDemEndeWartetAufAlleSeiten) {
    const QList<SeitenInhalt> voll = ganzGelesen(datei());
    const auto m = zumZeigen();
    ASSERT_TRUE(m->anmerkungenAusstehend());
    // Nobody started the read: the save starts it and waits.
    const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_FALSE(m->anmerkungenAusstehend());
    EXPECT_EQ(ganzGelesen(e.pdf), voll);
    m->alsGespeichertMerken(e.stand);
    EXPECT_FALSE(m->ungespeichert());
    test::warteAuf(m->dispose());
}

TEST(AnmerkungenNachlesen, EineAenderungVorherBehaeltDieGelesenenAnmerkungen) {
    const QList<SeitenInhalt> voll = ganzGelesen(datei());
    const auto m = zumZeigen();
    // A comment on page 3 and page 2 moved to the end, before anything of
    // them is read; then the read, and a page list taken before it.
    const AnmerkungPtr neu = Anmerkung::neu(
        {.art = AnmerkungsArt::rechteck, .punkte = {{10, 10}, {60, 40}}, .farbe = 0xFF1976D2, .breite = 2, .text = "Neu"});
    QList<SeitenEintragPtr> liste = m->eintraege();
    liste[2] = liste[2]->mit({.anmerkungen = QList<AnmerkungPtr>{neu}});
    liste.move(1, seiten - 1);
    m->seitenSetzen(liste);
    const QList<SeitenEintragPtr> vorher = m->eintraege();
    test::warteAuf(m->anmerkungenLesen());

    QList<SeitenInhalt> erwartet = voll;
    erwartet[2].eigene << "Neu";
    erwartet.move(1, seiten - 1);
    EXPECT_EQ(inhalt(m->eintraege()), erwartet);
    EXPECT_EQ(inhalt(m->vervollstaendigt(vorher)), erwartet);
    // Undo goes back to the file's pages, read as well.
    m->rueckgaengig();
    EXPECT_EQ(inhalt(m->eintraege()), voll);
    // A list taken before the read and set after it gets what was read.
    m->seitenSetzen(vorher);
    EXPECT_EQ(inhalt(m->eintraege()), erwartet);
    test::warteAuf(m->dispose());
}

TEST(AnmerkungenNachlesen, WenigeAnmerkungenWerdenGleichGelesen) {
    const auto m = test::warteAuf(
        dokument_laden::oeffnenZumZeigen(test::vieleAnmerkungen(3, 60, 1), "klein.pdf"));
    EXPECT_FALSE(m->anmerkungenAusstehend());
    for (const SeitenEintragPtr& e : m->eintraege()) {
        EXPECT_FALSE(e->anmerkungenAusstehend);
        EXPECT_EQ(e->anmerkungen.size(), 1);
    }
    test::warteAuf(m->dispose());
}

TEST(AnmerkungenNachlesen, GeschlossenVorDemLesenEndetOhneFehler) {
    const auto m = zumZeigen();
    QFuture<void> gelesen = m->anmerkungenLesen();
    test::warteAuf(m->dispose());
    test::warteAuf(gelesen);
    EXPECT_TRUE(gelesen.isFinished());
}
