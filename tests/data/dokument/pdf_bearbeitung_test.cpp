// The document edit model without files: page lists, undo and redo,
// counters and the unsaved test, and the edits of page content, document
// settings and field values.
#include "kern/fehler.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/testhilfe.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// A model over a made-up engine document of `seiten` pages (no engine
// document is opened; handle 0 names none).
std::shared_ptr<PdfBearbeitung> modell(int seiten, LadeErgebnis ergebnis = {}) {
    // `ergebnis` comes in by value because the lines below fill it in. A caller can hand over just
    // the load data its test is about and keep its own copy unchanged.
    const QuellDokumentPtr dokument =
        QuellDokument::neu(0, "1:test.pdf", QList<QuellDokument::Mass>(seiten, {595, 842, 0}));
    ergebnis.dokument = dokument;
    // Entries are made up only when the caller brought none, one for each source page and in page
    // order. A test that needs other entries can pass them in `ergebnis`.
    if (ergebnis.eintraege.isEmpty())
        for (const QuellSeitePtr& seite : QuellDokument::seiten(dokument))
            ergebnis.eintraege.append(SeitenEintrag::neu({.seite = seite}));
    return PdfBearbeitung::erstellen("test.pdf", ergebnis);
}

// Each call builds a new object, so two calls with the same arguments give annotations equal in
// content but different in identity. The tests on finding by identity rely on that. `x` shifts the
// whole box: 50 gives the corners (50, 10) and (70, 30).
AnmerkungPtr rechteck(double x = 10, const QString& autor = {}) {
    return Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                           .autor = autor,
                           .punkte = {{x, 10}, {x + 20, 30}},
                           .farbe = 0xFFD32F2F,
                           .breite = 2});
}

// `wert` also goes into `ausgangswert`, so the field starts out with its value equal to its
// initial one. `neu` defaults to false, which makes the field count as read from the file, and
// feldEntfernen then refuses to remove it.
FormFeldZeiger feld(const QString& name, FeldTyp typ = FeldTyp::text, const QString& wert = {},
                    std::optional<Berechnung> berechnung = {}, bool nurLesen = false, bool neu = false) {
    return std::make_shared<const FormFeld>(FormFeld{.name = name,
                                                     .typ = typ,
                                                     .rechteck = {0, 0, 100, 20},
                                                     .wert = wert,
                                                     .ausgangswert = wert,
                                                     .berechnung = std::move(berechnung),
                                                     .nurLesen = nurLesen,
                                                     .neuAngelegt = neu});
}

// `i` is the position in the page's field list, not a name. Neither index is checked, so the test
// must know how many fields it put on the page.
QString wertVon(const PdfBearbeitung& m, int seite, int i) { return m.eintraege()[seite]->felder[i]->wert; }

// The entries of a page list are the very objects of another one, except at `anders`.
void gleicheEintraegeAusser(const QList<SeitenEintragPtr>& a, const QList<SeitenEintragPtr>& b,
                            const QList<int>& anders) {
    // ASSERT_EQ leaves just this helper, not the calling test. It has to stand before the loop,
    // which indexes both lists with the size of `a`.
    ASSERT_EQ(a.size(), b.size());
    // Pointers are compared, not contents, and the check works both ways: with `anders` = {1} on
    // three pages, entries 0 and 2 must be the same objects and entry 1 must be a different one.
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i] == b[i], !anders.contains(i)) << "Seite " << i;
}

}  // namespace

// ---- Page list, undo and redo, unsaved test ---------------------------------------

TEST(PdfBearbeitung, NeuesModellIstGespeichertUndRueckgaengigFuehrtDorthinZurueck) {
    // Walks through one edit, undo, redo, save mark and a second undo. The state is judged by the
    // identity of the page list throughout, so a rebuilt list with equal content would fail here.
    auto m = modell(3);
    QSignalSpy spy(m.get(), &PdfBearbeitung::geaendert);
    EXPECT_FALSE(m->ungespeichert());
    EXPECT_FALSE(m->kannRueckgaengig());
    EXPECT_FALSE(m->kannWiederholen());
    // A Seitenliste is a pointer to a list. Holding it keeps the loaded list alive, so later
    // comparisons ask whether the model is back at this very object.
    const Seitenliste geladen = m->seitenliste();

    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1, rechteck());
    EXPECT_TRUE(m->ungespeichert());
    EXPECT_TRUE(m->kannRueckgaengig());
    // The undo stack keeps the previous list object itself rather than a copy. The new list shares
    // the entries of pages 0 and 2 with it.
    EXPECT_EQ(m->rueckgaengigStapel().last(), geladen);
    gleicheEintraegeAusser(m->eintraege(), *geladen, {1});

    m->rueckgaengig();
    EXPECT_EQ(m->seitenliste(), geladen);
    EXPECT_FALSE(m->ungespeichert());
    EXPECT_TRUE(m->kannWiederholen());

    m->wiederholen();
    EXPECT_TRUE(m->ungespeichert());
    // The redone list becomes the saved one. From here on the list that was loaded counts as a
    // change, which the next undo shows.
    m->alsGespeichertMerken();
    EXPECT_FALSE(m->ungespeichert());
    m->rueckgaengig();
    EXPECT_TRUE(m->ungespeichert()) << "the saved state is the list object saved last";
    // One signal for each of the five calls that move the state or the save mark: add, undo, redo,
    // mark as saved, undo.
    EXPECT_EQ(spy.count(), 5);
}

// Records the page list after every step, then walks the whole way back and forward again and
// compares objects. The steps mix the kinds of page edit, so one that changed a list in place
// instead of replacing it would spoil an earlier record.
TEST(PdfBearbeitung, RueckgaengigUndWiederholenStellenGenauDieFrueherenSeitenlistenHer) {
    auto m = modell(4);
    const AnmerkungPtr a = rechteck();
    const FremdeAnmerkungPtr fremd = FremdeAnmerkung::neu({.name = "f1", .typ = 1, .text = "alt"});
    {
        // The foreign annotation as read from a file.
        QList<SeitenEintragPtr> liste = m->eintraege();
        // mitFremden returns a new entry, which takes the place of the old one in a copied list.
        // The entry held by the model's current list stays as it was.
        liste[3] = liste[3]->mitFremden({fremd});
        m->seitenSetzen(liste);
        // seitenSetzen is itself an undo step and leaves the document unsaved. Marking it here
        // makes the first recorded list the saved state, which the test for unsaved changes after
        // the walk back needs.
        m->alsGespeichertMerken();
    }
    // Index 0 is the state before the first recorded step, so listen[i] is the state after step i.
    QList<Seitenliste> listen{m->seitenliste()};
    const auto schritt = [&](const std::function<void()>& aenderung) {
        aenderung();
        listen.append(m->seitenliste());
    };
    // `a` is kept in a variable because the later anmerkungErsetzen finds its target by identity.
    // A second rechteck() would not match.
    schritt([&] { anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, a); });
    schritt([&] { formular_bearbeitung::feldHinzufuegen(*m, 2, feld("Betrag", FeldTyp::text, "1")); });
    // Pages 0 and 1 are numbered from 1 in small roman numerals, so page 1 gets "ii", as checked
    // after the redo.
    schritt([&] { struktur_bearbeitung::beschriftungenSetzen(*m, 0, 1, NummernStil::roemischKlein, 1, {}); });
    schritt([&] {
        anmerkungs_bearbeitung::textAendern(
            *m, 1, std::make_shared<const TextAenderung>(TextAenderung{.alt = "a", .neu = "b"}));
    });
    schritt([&] { anmerkungs_bearbeitung::massstabSetzen(*m, 2, 50); });
    schritt([&] { anmerkungs_bearbeitung::anmerkungErsetzen(*m, 0, a, a->kopie({.farbe = 0xFF00FF00})); });
    // A foreign annotation is removed by swapping in a copy marked `entfernt`. It stays in the
    // list, so after the undo its flag can be read at the same position.
    schritt([&] { anmerkungs_bearbeitung::fremdeErsetzen(*m, 3, fremd, fremd->kopie({.entfernt = true})); });
    // Changes the field added on page 2 from "1" to "7". The redo at the end must bring back the
    // value along with the field.
    schritt([&] { formular_bearbeitung::feldWerteSetzen(*m, {{"Betrag", QString("7")}}); });
    schritt([&] { anmerkungs_bearbeitung::seitenTextHinzufuegen(*m, 3, std::make_shared<const SeitenText>()); });
    // Nine recorded steps plus the seitenSetzen of the preparation.
    ASSERT_EQ(m->rueckgaengigStapel().size(), 10);

    // Runs from 9 down to 1 and compares before undoing, which makes nine undos. The step of the
    // preparation stays on the stack, so the walk ends at listen[0] and not at the loaded list.
    for (qsizetype i = listen.size() - 1; i > 0; --i) {
        EXPECT_EQ(m->seitenliste(), listen[i]);
        m->rueckgaengig();
    }
    EXPECT_EQ(m->seitenliste(), listen[0]);
    EXPECT_FALSE(m->ungespeichert());
    EXPECT_TRUE(m->eintraege()[0]->anmerkungen.isEmpty());
    EXPECT_FALSE(m->eintraege()[3]->fremde[0]->entfernt);

    for (qsizetype i = 1; i < listen.size(); ++i) {
        m->wiederholen();
        EXPECT_EQ(m->seitenliste(), listen[i]);
    }
    EXPECT_FALSE(m->kannWiederholen());
    EXPECT_EQ(wertVon(*m, 2, 0), "7");
    EXPECT_EQ(m->eintraege()[1]->beschriftung, "ii");

    // A new step after an undo empties the redo stack.
    m->rueckgaengig();
    // Two steps now wait for redo. The next edit has to drop both, since kannWiederholen would
    // still be true with one left.
    m->rueckgaengig();
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 2, rechteck());
    EXPECT_FALSE(m->kannWiederholen());

    // Undo on an empty stack changes nothing, not even the redo stack.
    auto leer = modell(1);
    leer->rueckgaengig();
    EXPECT_FALSE(leer->kannWiederholen());
    // Redo with nothing to redo must not put in another list object either, because that alone
    // would make the document unsaved.
    leer->wiederholen();
    EXPECT_FALSE(leer->ungespeichert());
}

// Document settings are tracked by one counter per kind instead of by page lists. One page edit is
// mixed in to show that undo moves the pages and leaves the settings alone.
TEST(PdfBearbeitung, DokumentebeneZaehltAusserhalbVonRueckgaengig) {
    auto m = modell(2, LadeErgebnis{.ebenen = {{"Maße", true}}});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, rechteck());
    struktur_bearbeitung::ebeneSetzen(*m, "Maße", false);
    dokument_speichern::schutzSetzen(*m, KennwortSchutz{std::nullopt, "geheim", {}});
    // Language and title flag are set in one call and raise the counter by one, not by two.
    struktur_bearbeitung::lesehilfeSetzen(*m, "de-DE", true);
    formular_bearbeitung::tabReihenfolgeSetzen(*m, "R");
    struktur_bearbeitung::seitenuebergangSetzen(*m, Seitenuebergang{"Fade", 1});
    formular_bearbeitung::rechenfolgeSetzen(*m, {"A"});
    anmerkungs_bearbeitung::anhangHinzufuegen(*m, std::make_shared<const Anhang>(Anhang{.name = "a.txt"}));
    EXPECT_EQ(m->stand(AenderungsArt::ebenen), 1);
    EXPECT_EQ(m->stand(AenderungsArt::schutz), 1);
    EXPECT_EQ(m->stand(AenderungsArt::lesehilfe), 1);
    EXPECT_EQ(m->stand(AenderungsArt::tabReihenfolge), 1);
    EXPECT_EQ(m->stand(AenderungsArt::seitenuebergang), 1);
    // A change of the calculation order is counted under `skripte`.
    EXPECT_EQ(m->stand(AenderungsArt::skripte), 1);
    EXPECT_EQ(m->stand(AenderungsArt::anhaenge), 1);
    // The single step is the annotation added at the start; the seven setting calls added none.
    EXPECT_EQ(m->rueckgaengigStapel().size(), 1) << "settings make no undo step";

    // Undo of the page edit leaves every setting and its counter.
    m->rueckgaengig();
    EXPECT_FALSE(struktur_bearbeitung::ebeneSichtbar(*m, "Maße"));
    EXPECT_EQ(m->daten().schutz->oeffnen, "geheim");
    EXPECT_EQ(m->daten().tabReihenfolge, "R");
    EXPECT_EQ(m->daten().feldRechenfolge, QStringList{"A"});
    EXPECT_EQ(m->stand(AenderungsArt::ebenen), 1);
    // The undo brought back the loaded page list, so the counters alone make the document unsaved
    // here.
    EXPECT_TRUE(m->ungespeichert()) << "counters are not undone";

    // The save mark covers the page list and the counters together: the saved counters below have
    // caught up with the current ones.
    m->alsGespeichertMerken();
    EXPECT_FALSE(m->ungespeichert());
    EXPECT_EQ(m->standGespeichert(AenderungsArt::ebenen), 1);
    EXPECT_EQ(m->standGespeichert(AenderungsArt::skripte), 1);

    // Each counter on its own makes the document unsaved.
    const std::vector<std::function<void()>> aenderungen{
        [&] { struktur_bearbeitung::alleEbenenSetzen(*m, true); },
        [&] { dokument_speichern::schutzSetzen(*m, std::nullopt); },
        [&] { struktur_bearbeitung::lesehilfeSetzen(*m, "en", std::nullopt); },
        [&] { formular_bearbeitung::tabReihenfolgeSetzen(*m, std::nullopt); },
        [&] { struktur_bearbeitung::seitenuebergangSetzen(*m, std::nullopt); },
        [&] { formular_bearbeitung::rechenfolgeSetzen(*m, {}); },
        [&] { anmerkungs_bearbeitung::anhangHinzufuegen(*m, std::make_shared<const Anhang>(Anhang{.name = "a.txt"})); },
    };
    // Marking as saved after each round isolates the next change, so no earlier counter can cover
    // for one that fails to move. Each call really alters something: the layer was hidden, the
    // settings were filled, and the attachment is a further one.
    for (size_t i = 0; i < aenderungen.size(); ++i) {
        aenderungen[i]();
        EXPECT_TRUE(m->ungespeichert()) << i;
        m->alsGespeichertMerken();
    }
}

// Metadata is compared by content with the saved state rather than counted. Setting the old values
// again therefore makes the document saved without an undo.
TEST(PdfBearbeitung, MetadatenZaehlenNachWert) {
    auto m = modell(1, LadeErgebnis{.metadaten = {{"Title", "Bericht"}, {"Author", "Anna"}}});
    struktur_bearbeitung::metadatenSetzen(*m, {{"Title", "Neu"}, {"Author", "Anna"}});
    EXPECT_TRUE(m->ungespeichert());
    struktur_bearbeitung::metadatenSetzen(*m, {{"Author", "Anna"}, {"Title", "Bericht"}});
    EXPECT_FALSE(m->ungespeichert()) << "same entries in another order";
    // Both sets have two entries and the value "Anna" occurs in both, so neither the size nor the
    // values alone give the difference away. The keys must be compared.
    struktur_bearbeitung::metadatenSetzen(*m, {{"Title", "Bericht"}, {"Subject", "Anna"}});
    EXPECT_TRUE(m->ungespeichert()) << "one key removed, another added";

    EXPECT_TRUE(pdf_bearbeitung::gleicheMetadaten({}, {}));
    // The first set is wholly contained in the second. A comparison that merely looked up the left
    // entries on the right would call them equal.
    EXPECT_FALSE(pdf_bearbeitung::gleicheMetadaten({{"A", "1"}}, {{"A", "1"}, {"B", "2"}}));
    EXPECT_FALSE(pdf_bearbeitung::gleicheMetadaten({{"A", "1"}}, {{"A", "2"}}));
}

// Checks how the load result is turned into the model's data, including a repeated layer name, and
// that taking it over does not count as an edit.
TEST(PdfBearbeitung, ErstellungUebernimmtDasLadeergebnis) {
    LadeErgebnis e{.ebenen = {{"A", true}, {"B", false}, {"A", false}},
                   .kennwort = QString("pw"),
                   .lesehilfe = {"de", true},
                   .rechte = {true, false, true, false},
                   .skripte = {{{"init", "app.alert(1)"}}, {"Summe"}},
                   .verschluesselt = true};
    auto m = modell(2, e);
    // The repeated name "A" is merged into one entry: it keeps its first position and takes the
    // value of the last occurrence, here false.
    EXPECT_EQ(m->daten().ebenen, (QList<EbenenEintrag>{{"A", false}, {"B", false}}));
    ASSERT_TRUE(m->daten().schutz);
    // The password used for loading becomes the open password of the protection, together with the
    // rights from the load result. The other password stays unset.
    EXPECT_EQ(*m->daten().schutz, (KennwortSchutz{std::nullopt, "pw", {true, false, true, false}}));
    // The second part of `skripte` in the load result is the calculation order. It is kept apart
    // from the named scripts.
    EXPECT_EQ(m->daten().feldRechenfolge, QStringList{"Summe"});
    EXPECT_EQ(m->daten().skripte.value("init"), "app.alert(1)");
    EXPECT_EQ(m->daten().lesehilfe, (Lesehilfe{"de", true}));
    EXPECT_EQ(m->quellen().size(), 1);
    EXPECT_EQ(m->seitenzahl(), 2);
    // Page numbers count from 1 while the list index counts from 0, so index 1 is page 2.
    EXPECT_EQ(seiten_bearbeitung::seiten(*m)[1]->nummer(), 2);
    // Merging the layers and building the protection must leave the counters at their saved
    // values, or a freshly loaded document would ask to be saved.
    EXPECT_FALSE(m->ungespeichert());
    EXPECT_FALSE(modell(1)->daten().schutz) << "no password asked, no protection";
}

// Uses documents really opened in the engine, since the made-up handle of modell() could not show
// that anything gets closed. One comes from loading and two are added later; dispose has to close
// all three.
TEST(PdfBearbeitung, DisposeSchliesstJedeQuelle) {
    QList<qint64> handles;
    // result() waits for the engine's answer, so each handle is known before the model is built.
    for (int i = 0; i < 3; ++i)
        handles << EngineArbeiter::instanz().dokumentOeffnen(test::pdfMitSeiten({"x"})).result().handle;
    LadeErgebnis e;
    e.dokument = QuellDokument::neu(handles[0], "1:a.pdf", {{595, 842, 0}});
    e.eintraege = {SeitenEintrag::neu({.seite = QuellDokument::seiten(e.dokument)[0]})};
    auto m = PdfBearbeitung::erstellen("a.pdf", e);
    m->quelleHinzufuegen(QuellDokument::neu(handles[1], "2:b.pdf", {}));
    m->quelleHinzufuegen(QuellDokument::neu(handles[2], "3:c.pdf", {}));
    // Confirms that the handles are open beforehand. Without this the check after dispose would
    // also pass if opening had failed.
    for (const qint64 h : handles)
        EXPECT_TRUE(EngineArbeiter::instanz().istOffen(h));
    // dispose returns a future. The handles may be asked about only after it has finished, because
    // the closing need not be done when the call returns.
    m->dispose().waitForFinished();
    EXPECT_TRUE(m->quellen().isEmpty());
    for (const qint64 h : handles)
        EXPECT_FALSE(EngineArbeiter::instanz().istOffen(h));
}

// ---- Annotations, fields, texts, scales, recognised text ------------------------------

TEST(PdfBearbeitung, AnmerkungenWerdenNachIdentitaetGefunden) {
    // Annotations are matched by pointer. The first half collects calls that must leave no undo
    // step, the second half counts the steps of real changes.
    auto m = modell(2);
    const AnmerkungPtr a = rechteck(10), b = rechteck(50);
    // The keys are page indices. Page 5 does not exist in this model and is skipped without an
    // error, unlike in anmerkungHinzufuegen, which throws for a wrong index.
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(*m, {{0, {a, b}}, {5, {rechteck()}}});
    EXPECT_EQ(m->eintraege()[0]->anmerkungen, (QList<AnmerkungPtr>{a, b}));
    const qsizetype schritte = m->rueckgaengigStapel().size();

    // Equal in every field but another object: nothing happens.
    anmerkungs_bearbeitung::anmerkungErsetzen(*m, 0, rechteck(10), rechteck(99));
    anmerkungs_bearbeitung::anmerkungEntfernen(*m, 0, rechteck(10));
    anmerkungs_bearbeitung::anmerkungenEntfernen(*m, 0, {rechteck(50)});
    // Replacing an object by itself is no change, so a list made up of such pairs makes no step.
    anmerkungs_bearbeitung::anmerkungenErsetzen(*m, 0, {{a, a}, {b, b}});
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(*m, {});
    // Keys with empty lists count as nothing to do here. felderHinzufuegen behaves differently and
    // records a step for such a key.
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(*m, {{0, {}}, {1, {}}});
    anmerkungs_bearbeitung::textAenderungenSetzen(*m, {{0, {}}});
    anmerkungs_bearbeitung::seitenTexteHinzufuegen(*m, 0, {});
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte);

    // One real change among the pairs is exactly one step; a later pair
    // finds what an earlier one put in.
    const AnmerkungPtr a2 = a->kopie({.text = "zwei"}), a3 = a->kopie({.text = "drei"});
    // The pairs run in order: b stays, a becomes a2, then a2 is found and becomes a3. The result
    // {a3, b} also shows that a replacement keeps its position in the list.
    anmerkungs_bearbeitung::anmerkungenErsetzen(*m, 0, {{b, b}, {a, a2}, {a2, a3}});
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
    EXPECT_EQ(m->eintraege()[0]->anmerkungen, (QList<AnmerkungPtr>{a3, b}));

    // An unknown object in the list does not stop the removal of the known one, and the call is
    // still a single step.
    anmerkungs_bearbeitung::anmerkungenEntfernen(*m, 0, {a3, rechteck()});
    EXPECT_EQ(m->eintraege()[0]->anmerkungen, QList<AnmerkungPtr>{b});
    anmerkungs_bearbeitung::anmerkungEntfernen(*m, 0, b);
    EXPECT_TRUE(m->eintraege()[0]->anmerkungen.isEmpty());
    // Three steps: the replacement, the removal by list and the single removal.
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 3);
}

// Indices run from 0 to 1 here, so 2 is the first one too high. The calls cover adding, replacing,
// setting and reading, and a failed call must leave the very same page list in place.
TEST(PdfBearbeitung, FalscherSeitenindexIstEinBereichsfehler) {
    auto m = modell(2);
    const Seitenliste vorher = m->seitenliste();
    EXPECT_THROW(anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 2, rechteck()), BereichsFehler);
    EXPECT_THROW(formular_bearbeitung::feldHinzufuegen(*m, -1, feld("x")), BereichsFehler);
    // The index is reported although both pointers are null, so the check of the page comes before
    // any use of the annotations.
    EXPECT_THROW(anmerkungs_bearbeitung::fremdeErsetzen(*m, 7, nullptr, nullptr), BereichsFehler);
    EXPECT_THROW(anmerkungs_bearbeitung::massstabSetzen(*m, 2, 10), BereichsFehler);
    EXPECT_THROW(struktur_bearbeitung::beschriftungVon(*m, 2), BereichsFehler);
    EXPECT_EQ(m->seitenliste(), vorher);
}

TEST(PdfBearbeitung, AnmerkungWiederholenAufGueltigenZielen) {
    auto m = modell(4);
    // Filled with values unlike the defaults, so that a field the copy fails to carry over shows
    // up below.
    const AnmerkungPtr vorlage = Anmerkung::neu({.art = AnmerkungsArt::notiz,
                                                 .ebene = "Prüfung",
                                                 .autor = "Eva",
                                                 .antworten = {{"Tom", "ok", QDateTime::currentDateTime()}},
                                                 .status = KommentarStatus::angenommen,
                                                 .punkte = {{5, 5}},
                                                 .farbe = 0xFF00FF00,
                                                 .breite = 1,
                                                 .text = "Hinweis"});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1, vorlage);
    // Of the five targets one is left: 1 is the page of the template, -1 and 4 lie outside the
    // four pages, and the doubled 2 counts once. The return value is the number of pages that
    // received a copy.
    EXPECT_EQ(anmerkungs_bearbeitung::anmerkungWiederholen(*m, 1, vorlage, {1, -1, 4, 2, 2}), 1);
    ASSERT_EQ(m->eintraege()[2]->anmerkungen.size(), 1);
    const AnmerkungPtr kopie = m->eintraege()[2]->anmerkungen[0];
    EXPECT_NE(kopie, vorlage);
    // Replies belong to the original comment and are not repeated, while author, status, layer,
    // points and text are.
    EXPECT_TRUE(kopie->antworten.isEmpty());
    EXPECT_EQ(kopie->autor, "Eva");
    EXPECT_EQ(kopie->status, KommentarStatus::angenommen);
    EXPECT_EQ(kopie->ebene, "Prüfung");
    EXPECT_EQ(kopie->punkte, vorlage->punkte);
    EXPECT_EQ(kopie->text, "Hinweis");
    EXPECT_TRUE(m->eintraege()[0]->anmerkungen.isEmpty());
    EXPECT_TRUE(m->eintraege()[3]->anmerkungen.isEmpty());
    EXPECT_EQ(m->rueckgaengigStapel().size(), 2);
    // The source page and a missing page leave no target, so the call returns 0 and records no
    // step.
    EXPECT_EQ(anmerkungs_bearbeitung::anmerkungWiederholen(*m, 1, vorlage, {1, 9}), 0);
    EXPECT_EQ(m->rueckgaengigStapel().size(), 2);
}

// Covers the life of fields on a page. Fields from the file and newly created ones differ in
// whether they can be removed, and replacing goes by identity as with annotations.
TEST(PdfBearbeitung, FelderHinzufuegenErsetzenEntfernen) {
    auto m = modell(2);
    const FormFeldZeiger ausDatei = feld("Name");
    const FormFeldZeiger neu = feld("Neu", FeldTyp::text, {}, {}, false, true);
    formular_bearbeitung::felderHinzufuegen(*m, {{0, {ausDatei, neu}}});
    EXPECT_TRUE(formular_bearbeitung::hatFormular(*m));

    const Seitenliste vorher = m->seitenliste();
    formular_bearbeitung::feldEntfernen(*m, 0, ausDatei);
    EXPECT_EQ(m->seitenliste(), vorher) << "a field read from the file stays";
    formular_bearbeitung::feldEntfernen(*m, 0, neu);
    EXPECT_EQ(m->eintraege()[0]->felder, QList<FormFeldZeiger>{ausDatei});

    const FormFeldZeiger anders = ausDatei->kopie({.wert = "Eva"});
    // feld("Name") equals the stored field in content but is another object, so nothing is
    // replaced. The next call passes the stored object and succeeds.
    formular_bearbeitung::feldErsetzen(*m, 0, feld("Name"), anders);
    EXPECT_EQ(m->eintraege()[0]->felder[0], ausDatei);
    formular_bearbeitung::feldErsetzen(*m, 0, ausDatei, anders);
    EXPECT_EQ(m->eintraege()[0]->felder[0], anders);

    // An empty list under a key still rebuilds that page as one step.
    const qsizetype schritte = m->rueckgaengigStapel().size();
    formular_bearbeitung::felderHinzufuegen(*m, {{1, {}}});
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
    // An empty map touches no page and makes no step, in contrast to the key with an empty list
    // above.
    formular_bearbeitung::felderHinzufuegen(*m, {});
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);

    // Each field comes with the index of its page. Page 1 adds nothing, so the one field left on
    // page 0 is the whole result.
    const QList<SeitenFeld> alle = formular_bearbeitung::alleFelder(*m);
    ASSERT_EQ(alle.size(), 1);
    EXPECT_EQ(alle[0].seite, 0);
    EXPECT_EQ(alle[0].feld, anders);
}

// Each page gets one page-wide area and two nested rectangles. The test shows which of them a new
// scale goes to, depending on the point and on `alle`.
TEST(PdfBearbeitung, MassstabSetzen) {
    const Messbereich aussen{100, PdfRechteck{0, 0, 300, 300}, "Grundriss"};
    const Messbereich innen{100, PdfRechteck{50, 50, 100, 100}, "Detail"};
    const Messbereich seitenweit{200, std::nullopt, "Alt"};
    auto m = modell(3);
    {
        QList<SeitenEintragPtr> liste = m->eintraege();
        // Entries are not changed in place: each pointer in the copied list is swapped for a new
        // entry, and seitenSetzen then makes the list current.
        for (auto& e : liste)
            e = e->mit({.messbereiche = QList<Messbereich>{seitenweit, aussen, innen}});
        m->seitenSetzen(liste);
    }
    EXPECT_EQ(m->eintraege()[0]->massstabBei({60, 60}), 100);
    // The point lies in neither rectangle, so the area without a box decides: 200.
    EXPECT_EQ(m->eintraege()[0]->massstabBei({500, 500}), 200);

    // Inside two nested rectangles: the smaller one takes the scale.
    anmerkungs_bearbeitung::massstabSetzen(*m, 0, 25, false, PdfPunkt{60, 60});
    // Box, name and position of the inner area stay; just its scale goes from 100 to 25. The two
    // other areas are untouched.
    EXPECT_EQ(m->eintraege()[0]->messbereiche,
              (QList<Messbereich>{seitenweit, aussen, {25, PdfRechteck{50, 50, 100, 100}, "Detail"}}));

    // Outside every rectangle: one page-wide area, last, with the empty name.
    anmerkungs_bearbeitung::massstabSetzen(*m, 0, 50, false, PdfPunkt{500, 500});
    // The old page-wide area "Alt" is dropped and the new one appended, so the size stays 3 and
    // `aussen` moves up to index 0.
    EXPECT_EQ(m->eintraege()[0]->messbereiche.size(), 3);
    EXPECT_EQ(m->eintraege()[0]->messbereiche.last(), (Messbereich{50, std::nullopt, QString()}));
    EXPECT_EQ(m->eintraege()[0]->messbereiche[0], aussen);

    // `alle` changes the page-wide scale of every page in one step.
    const qsizetype schritte = m->rueckgaengigStapel().size();
    anmerkungs_bearbeitung::massstabSetzen(*m, 1, 10, true, PdfPunkt{60, 60});
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
    EXPECT_EQ(m->eintraege()[1]->massstabBei({60, 60}), 10) << "the smaller rectangle at the point";
    // Pages 0 and 2 were not the page addressed, so the point does not matter for them and they
    // get the page-wide scale.
    for (const int i : {0, 2}) {
        const auto& bereiche = m->eintraege()[i]->messbereiche;
        EXPECT_EQ(bereiche.last(), (Messbereich{10, std::nullopt, QString()})) << i;
        // Exactly one area without a box may remain: the new scale has to replace the former
        // page-wide area (50 on page 0, 200 on page 2), not stand beside it.
        EXPECT_EQ(std::count_if(bereiche.begin(), bereiche.end(), [](const auto& b) { return !b.box; }), 1) << i;
    }

    // A scale beyond 1:1e9 (or none at all) changes nothing: 1:1e308 wrote a
    // viewport that other programs could not read.
    const Seitenliste vorher = m->seitenliste();
    // NaN is in the list because comparisons with it are false, so a plain test for too small or
    // too large would let it through.
    for (const double n : {1e308, 2e9, 0.0, -5.0, std::nan("")})
        EXPECT_THROW(anmerkungs_bearbeitung::massstabSetzen(*m, 0, n, true), ArgumentFehler) << n;
    EXPECT_EQ(m->seitenliste(), vorher);
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
}

// Recognised text belongs to the source page, not to a position in the list. It has to reach the
// duplicate of the page and the lists waiting on both stacks, without being an undo step itself.
TEST(PdfBearbeitung, ErkannterTextUeberlebtRueckgaengigUndDoppelteSeiten) {
    auto m = modell(2);
    // ocrSetzen is addressed with this source page instead of an index.
    const QuellSeitePtr seite0 = m->eintraege()[0]->seite;
    {
        // The first page twice, as a page duplication leaves it.
        QList<SeitenEintragPtr> liste = m->eintraege();
        liste.append(liste[0]);
        m->seitenSetzen(liste);
    }
    // Adding and undoing puts one list on the redo stack, while the duplication stays on the undo
    // stack. So there is a stored list in each direction when the text is set.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1, rechteck());
    m->rueckgaengig();
    m->alsGespeichertMerken();
    ASSERT_TRUE(m->kannWiederholen());

    const QList<OcrZeile> zeilen{{"Rechnung", {10, 700, 200, 720}, 0}};
    anmerkungs_bearbeitung::ocrSetzen(*m, seite0, zeilen);
    EXPECT_EQ(m->stand(AenderungsArt::ocr), 1);
    EXPECT_TRUE(m->ungespeichert());
    EXPECT_TRUE(m->kannWiederholen()) << "recognised text keeps the redo stack";
    EXPECT_EQ(m->rueckgaengigStapel().size(), 1);
    EXPECT_EQ(m->eintraege()[0]->ocr, zeilen);
    EXPECT_EQ(m->eintraege()[2]->ocr, zeilen);
    // Entries 0 and 2 show the same source page and got the text. Entry 1 shows another one and
    // stays without any.
    EXPECT_FALSE(m->eintraege()[1]->ocr);

    // The list fetched here was stored before the text was set. It must contain the text and still
    // hold its own annotation.
    m->wiederholen();
    EXPECT_EQ(m->eintraege()[0]->ocr, zeilen);
    EXPECT_EQ(m->eintraege()[1]->anmerkungen.size(), 1);
    // The first undo takes back the annotation, the second the duplication, which leaves the two
    // original pages.
    m->rueckgaengig();
    m->rueckgaengig();
    EXPECT_EQ(m->seitenzahl(), 2);
    EXPECT_EQ(m->eintraege()[0]->ocr, zeilen) << "also the lists on the undo stack";
}

TEST(PdfBearbeitung, KommentareZaehlenNichtEntfernteFremde) {
    auto m = modell(1);
    // Works on a copied list that is not put back, as the count is a matter of the entry alone.
    QList<SeitenEintragPtr> liste = m->eintraege();
    liste[0] = liste[0]
                   ->mitFremden({FremdeAnmerkung::neu({.entfernt = true}), FremdeAnmerkung::neu({})})
                   ->mit({.anmerkungen = QList<AnmerkungPtr>{rechteck(), rechteck()}});
    // Two own annotations plus the one foreign annotation that is not marked as removed.
    EXPECT_EQ(liste[0]->kommentare(), 3);
}

// ---- Document-level settings ------------------------------------------------------------

TEST(PdfBearbeitung, Ebenen) {
    // Checks names, visibility and counting of layers, including names that have no layer.
    auto m = modell(1, LadeErgebnis{.ebenen = {{"Maße", true}, {"Notizen", false}}});
    // The name is trimmed before the comparison, so " Maße " is the existing "Maße". A name of
    // blanks is empty after trimming and is refused too; neither call counts.
    EXPECT_FALSE(struktur_bearbeitung::ebeneAnlegen(*m, " Maße "));
    EXPECT_FALSE(struktur_bearbeitung::ebeneAnlegen(*m, "  "));
    EXPECT_EQ(m->stand(AenderungsArt::ebenen), 0);
    // Names are compared with case, so "maße" is a layer of its own. It goes to the end of the
    // list and starts visible.
    EXPECT_TRUE(struktur_bearbeitung::ebeneAnlegen(*m, "maße"));
    EXPECT_EQ(m->daten().ebenen.last(), (EbenenEintrag{"maße", true}));
    EXPECT_EQ(m->stand(AenderungsArt::ebenen), 1);

    struktur_bearbeitung::ebeneSetzen(*m, "Notizen", false);
    struktur_bearbeitung::ebeneSetzen(*m, "Fehlt", false);
    EXPECT_EQ(m->stand(AenderungsArt::ebenen), 1) << "unchanged value and unknown name";
    struktur_bearbeitung::alleEbenenSetzen(*m, false);
    EXPECT_FALSE(struktur_bearbeitung::ebeneSichtbar(*m, "Maße"));
    // A name without a layer reads as visible even after all layers were switched off.
    EXPECT_TRUE(struktur_bearbeitung::ebeneSichtbar(*m, ""));
    EXPECT_TRUE(struktur_bearbeitung::ebeneSichtbar(*m, "Fehlt"));

    auto ohne = modell(1);
    struktur_bearbeitung::alleEbenenSetzen(*ohne, true);
    // alleEbenenSetzen counts even when there is no layer to change, whereas ebeneSetzen counts
    // just real changes.
    EXPECT_EQ(ohne->stand(AenderungsArt::ebenen), 1);
}

TEST(PdfBearbeitung, LesehilfeTabReihenfolgeUebergang) {
    auto m = modell(1);
    // A missing value means "leave as it is", so two of them change nothing.
    struktur_bearbeitung::lesehilfeSetzen(*m, std::nullopt, std::nullopt);
    EXPECT_EQ(m->stand(AenderungsArt::lesehilfe), 0);
    // The language is stored trimmed, and the flag not given keeps its value false. Setting
    // "de-DE" again afterwards is therefore no change, and the counter stays at 1.
    struktur_bearbeitung::lesehilfeSetzen(*m, "de-DE ", std::nullopt);
    EXPECT_EQ(m->daten().lesehilfe, (Lesehilfe{"de-DE", false}));
    struktur_bearbeitung::lesehilfeSetzen(*m, "de-DE", false);
    EXPECT_EQ(m->stand(AenderungsArt::lesehilfe), 1);

    formular_bearbeitung::tabReihenfolgeSetzen(*m, "R");
    formular_bearbeitung::tabReihenfolgeSetzen(*m, "R");
    EXPECT_EQ(m->stand(AenderungsArt::tabReihenfolge), 1);
    // Written with try and catch because the name and the value carried by the error are checked,
    // which EXPECT_THROW cannot do. ADD_FAILURE reports the case that nothing is thrown.
    try {
        formular_bearbeitung::tabReihenfolgeSetzen(*m, "X");
        ADD_FAILURE() << "no ArgumentFehler";
    } catch (const ArgumentFehler& f) {
        EXPECT_EQ(f.argument(), "wert");
        EXPECT_EQ(f.wert(), "X");
    }
    // The value is checked before anything is stored: the old order and its counter survive the
    // error.
    EXPECT_EQ(m->daten().tabReihenfolge, "R");
    EXPECT_EQ(m->stand(AenderungsArt::tabReihenfolge), 1);

    struktur_bearbeitung::seitenuebergangSetzen(*m, Seitenuebergang{"Fade", 1.5});
    struktur_bearbeitung::seitenuebergangSetzen(*m, Seitenuebergang{"Fade", 1.5});
    struktur_bearbeitung::seitenuebergangSetzen(*m, std::nullopt);
    struktur_bearbeitung::seitenuebergangSetzen(*m, std::nullopt);
    // Two of the four calls count: setting the transition and clearing it. Their repetitions find
    // the same value.
    EXPECT_EQ(m->stand(AenderungsArt::seitenuebergang), 2);
    dokument_speichern::schutzSetzen(*m, std::nullopt);
    EXPECT_EQ(m->stand(AenderungsArt::schutz), 1) << "protection counts always";
}

// Labels are given for a range of pages, both ends included, with a style, a start number and a
// prefix.
TEST(PdfBearbeitung, Seitenbeschriftungen) {
    auto m = modell(5);
    EXPECT_EQ(struktur_bearbeitung::beschriftungVon(*m, 0), std::nullopt);
    struktur_bearbeitung::beschriftungenSetzen(*m, 2, 2, NummernStil::dezimal, 3, "A-");
    // Page 0 has no label of its own. As soon as some page has one, the others answer with their
    // page number, while a document without labels gave no value before.
    EXPECT_EQ(struktur_bearbeitung::beschriftungVon(*m, 0), "1");
    EXPECT_EQ(struktur_bearbeitung::beschriftungVon(*m, 2), "A-3");

    // Covers pages 0 to 4 and overwrites "A-3". The fifth page from 1 on is "V".
    struktur_bearbeitung::beschriftungenSetzen(*m, 0, 4, NummernStil::roemischGross, 1, {});
    EXPECT_EQ(m->eintraege()[4]->beschriftung, "V");
    const qsizetype schritte = m->rueckgaengigStapel().size();
    // The style `keiner` takes the labels off pages 1 to 3 in one step. The pages around them keep
    // theirs and are not renumbered, so page 4 is still "V".
    struktur_bearbeitung::beschriftungenSetzen(*m, 1, 3, NummernStil::keiner, 1, {});
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
    EXPECT_EQ(m->eintraege()[0]->beschriftung, "I");
    EXPECT_FALSE(m->eintraege()[2]->beschriftung);
    EXPECT_EQ(m->eintraege()[4]->beschriftung, "V");

    const Seitenliste vorher = m->seitenliste();
    try {
        // Page 4 exists, yet the range 4 to 8 is refused as a whole. The message counts pages from
        // 1, hence 5 to 9.
        struktur_bearbeitung::beschriftungenSetzen(*m, 4, 8, NummernStil::dezimal, 1, {});
        ADD_FAILURE() << "no BereichsFehler";
    } catch (const BereichsFehler& f) {
        EXPECT_EQ(f.meldung(), "Seiten 5 bis 9 gibt es nicht");
    }
    // A range whose end lies before its start is an error as well, not an empty change.
    EXPECT_THROW(struktur_bearbeitung::beschriftungenSetzen(*m, 3, 2, NummernStil::dezimal, 1, {}), BereichsFehler);
    EXPECT_THROW(struktur_bearbeitung::beschriftungenSetzen(*m, -1, 2, NummernStil::dezimal, 1, {}), BereichsFehler);
    EXPECT_EQ(m->seitenliste(), vorher);
}

// ---- Field values and calculation order -------------------------------------------------

TEST(PdfBearbeitung, FeldwerteSetzenMitNeuberechnung) {
    // The same field name stands on pages 0 and 2, and the sum on page 0 needs a value from page
    // 2. Setting a value must reach both places and then recalculate across pages.
    auto m = modell(3);
    const Berechnung summe{"SUM", {"Betrag", "Porto"}};
    formular_bearbeitung::felderHinzufuegen(
        *m, {{0, {feld("Betrag", FeldTyp::text, "1"), feld("Summe", FeldTyp::text, "", summe)}},
             {2, {feld("Betrag", FeldTyp::text, "1"), feld("Porto", FeldTyp::text, "2")}}});
    const Seitenliste vorher = m->seitenliste();

    // The comma is read as the decimal separator: 10,5 + 2 = 12,5. "Betrag" enters the sum once
    // although two pages show it; counted twice it would give 23.
    formular_bearbeitung::feldWerteSetzen(*m, {{"Betrag", QString("10,5")}});
    EXPECT_EQ(wertVon(*m, 0, 0), "10,5");
    EXPECT_EQ(wertVon(*m, 2, 0), "10,5");
    EXPECT_EQ(wertVon(*m, 0, 1), "12,5") << "recalculated";
    // Page 1 has no fields and keeps its entry object, so the call rebuilds just the pages it
    // changes.
    EXPECT_EQ(m->eintraege()[1], (*vorher)[1]);

    // A none value keeps the old one.
    formular_bearbeitung::feldWerteSetzen(*m, {{"Porto", std::nullopt}, {"Betrag", QString("1")}});
    EXPECT_EQ(wertVon(*m, 2, 1), "2");
    // 1 + 2, with the kept value of "Porto".
    EXPECT_EQ(wertVon(*m, 0, 1), "3");

    // A name without field still records one step and touches no entry.
    const Seitenliste jetzt = m->seitenliste();
    formular_bearbeitung::feldWerteSetzen(*m, {{"Fehlt", QString("x")}});
    EXPECT_NE(m->seitenliste(), jetzt);
    gleicheEintraegeAusser(m->eintraege(), *jetzt, {});
    formular_bearbeitung::feldWerteSetzen(*m, {});
    // Adding the fields and three calls with a non-empty map; the empty map recorded nothing.
    EXPECT_EQ(m->rueckgaengigStapel().size(), 4);

    // The first undo takes back the step for "Fehlt", the second the change of "Betrag" to 1, so
    // the sum from 10,5 returns.
    m->rueckgaengig();
    m->rueckgaengig();
    EXPECT_EQ(wertVon(*m, 0, 1), "12,5");
}

// Resetting does not go back to `ausgangswert`, which feld() sets to the same text as the value.
// Check boxes and option fields go to "Off", list and text fields become empty, and the read-only
// field is left alone.
TEST(PdfBearbeitung, FormularZuruecksetzen) {
    auto m = modell(1);
    formular_bearbeitung::felderHinzufuegen(
        *m, {{0,
              {feld("Fest", FeldTyp::text, "bleibt", {}, true), feld("Haken", FeldTyp::kontrollkaestchen, "Ja"),
               feld("Wahl", FeldTyp::optionsfeld, "B"), feld("Liste", FeldTyp::liste, "Eins"),
               feld("Text", FeldTyp::text, "abc")}}});
    formular_bearbeitung::formularZuruecksetzen(*m);
    EXPECT_EQ(wertVon(*m, 0, 0), "bleibt");
    EXPECT_EQ(wertVon(*m, 0, 1), "Off");
    EXPECT_EQ(wertVon(*m, 0, 2), "Off");
    EXPECT_EQ(wertVon(*m, 0, 3), "");
    EXPECT_EQ(wertVon(*m, 0, 4), "");
}

// Shows how the stored order and the calculated fields on the pages combine, and that the order
// decides which values a chain of calculations sees.
TEST(PdfBearbeitung, Rechenfolge) {
    const Berechnung b{"SUM", {"x"}};
    auto m = modell(1, LadeErgebnis{.skripte = {{}, {"B", "X", "A"}}});
    formular_bearbeitung::felderHinzufuegen(
        *m, {{0, {feld("x", FeldTyp::text, "1"), feld("A", FeldTyp::text, "", b), feld("B", FeldTyp::text, "", b)}}});
    // "X" names no field and drops out. "B" and "A" keep their stored order although the page
    // lists A first.
    EXPECT_EQ(formular_bearbeitung::rechenfolge(*m), (QStringList{"B", "A"}));

    auto nurX = modell(1, LadeErgebnis{.skripte = {{}, {"X"}}});
    formular_bearbeitung::felderHinzufuegen(*nurX,
                                            {{0, {feld("A", FeldTyp::text, "", b), feld("B", FeldTyp::text, "", b)}}});
    // No stored name fits a field here, so the calculated fields follow in the order of the page.
    EXPECT_EQ(formular_bearbeitung::rechenfolge(*nurX), (QStringList{"A", "B"}));

    // A: sum of x; B: sum of A. With B first, B still sees A's old value.
    auto kette = modell(1);
    formular_bearbeitung::felderHinzufuegen(
        *kette, {{0,
                  {feld("x", FeldTyp::text, "5"), feld("A", FeldTyp::text, "5", Berechnung{"SUM", {"x"}}),
                   feld("B", FeldTyp::text, "5", Berechnung{"SUM", {"A"}})}}});
    const qsizetype schritte = kette->rueckgaengigStapel().size();
    // B takes 5 from A and A takes 5 from x, the values they already hold. The order counts as a
    // setting all the same.
    formular_bearbeitung::rechenfolgeSetzen(*kette, {"B", "A"});
    EXPECT_EQ(kette->stand(AenderungsArt::skripte), 1);
    EXPECT_EQ(kette->rueckgaengigStapel().size(), schritte) << "no value changed: no step";

    // B runs first and reads the old 5 from A; A then becomes 7.
    formular_bearbeitung::feldWerteSetzen(*kette, {{"x", QString("7")}});
    EXPECT_EQ(wertVon(*kette, 0, 2), "5") << "B ran before A";
    // Setting the order recalculates at once: A is 7, then B reads 7. A value changed this time,
    // so there is a page step for the undo below.
    formular_bearbeitung::rechenfolgeSetzen(*kette, {"A", "B"});
    EXPECT_EQ(wertVon(*kette, 0, 2), "7");
    EXPECT_EQ(kette->stand(AenderungsArt::skripte), 2);
    kette->rueckgaengig();
    EXPECT_EQ(wertVon(*kette, 0, 2), "5");
    EXPECT_EQ(kette->daten().feldRechenfolge, (QStringList{"A", "B"})) << "the stored order is not undone";
}

// Guards against a search through the fields for each stored name. With 400,000 names and about
// 200,000 fields that would be some 80 billion comparisons, far beyond the time limit set below.
TEST(PdfBearbeitung, LangeRechenfolgeInLinearerZeit) {
    // A file's order of 200,000 names beside 200,000 calculated fields, one
    // name repeated 200,000 times: each is looked at once.
    constexpr int n = 200'000;
    const QString fehler = test::unterGrenzen(
        [] {
            // The lambda captures nothing; `n` can be used in it because it is a compile-time
            // constant.
            QStringList gespeichert;
            QList<FormFeldZeiger> felder;
            for (int i = 0; i < n; ++i) {
                // The names "g…" match no field and must be dropped, while the "x" after each of
                // them does match one.
                gespeichert << QStringLiteral("g%1").arg(i) << QStringLiteral("x");
                felder << feld(QStringLiteral("f%1").arg(i), FeldTyp::text, {}, Berechnung{"SUM", {"x"}});
            }
            felder << feld("x", FeldTyp::text, "1", Berechnung{"SUM", {"x"}});
            auto m = modell(1, LadeErgebnis{.skripte = {{}, gespeichert}});
            formular_bearbeitung::felderHinzufuegen(*m, {{0, felder}});
            // The repeated "x" is kept each time, 200,000 entries, and the n calculated fields
            // missing from the stored order follow after them. That gives the size checked below.
            const QStringList folge = formular_bearbeitung::rechenfolge(*m);
            // Setting one value runs the whole order, so the recalculation has to stay within the
            // limits as well.
            formular_bearbeitung::feldWerteSetzen(*m, {{"f1", QString("2")}});
            return folge.size() == n + 200'000 && folge.first() == "x";
        },
        {.cpuSekunden = 20, .speicherMiB = 1024});
    EXPECT_EQ(fehler.toStdString(), "");
}

TEST(PdfBearbeitung, AnhaengeNachIdentitaet) {
    // Returns a new object on every call, so equal attachments can be told apart by identity. With
    // `seite` set, the attachment belongs to an annotation on that page.
    const auto anhang = [](const QString& name, std::optional<int> seite = {}) {
        return std::make_shared<const Anhang>(Anhang{.name = name, .daten = "x", .seite = seite});
    };
    const AnhangPtr eingebettet = anhang("a.txt"), anAnmerkung = anhang("b.txt", 0);
    auto m = modell(1, LadeErgebnis{.anhaenge = {eingebettet, anAnmerkung}});
    const AnhangPtr neu = anhang("c.txt");
    anmerkungs_bearbeitung::anhangHinzufuegen(*m, neu);
    EXPECT_EQ(m->daten().anhaenge, (QList<AnhangPtr>{eingebettet, anAnmerkung, neu}));
    EXPECT_EQ(m->stand(AenderungsArt::anhaenge), 1);

    // Refused before anything is counted, unlike the call with an unknown object below.
    anmerkungs_bearbeitung::anhangEntfernen(*m, anAnmerkung);
    EXPECT_EQ(m->daten().anhaenge.size(), 3) << "the file of an annotation goes with its annotation";
    EXPECT_EQ(m->stand(AenderungsArt::anhaenge), 1);
    anmerkungs_bearbeitung::anhangEntfernen(*m, anhang("a.txt"));
    EXPECT_EQ(m->daten().anhaenge.size(), 3) << "an equal attachment is another one";
    EXPECT_EQ(m->stand(AenderungsArt::anhaenge), 2) << "counted although nothing was removed";
    anmerkungs_bearbeitung::anhangEntfernen(*m, eingebettet);
    EXPECT_EQ(m->daten().anhaenge, (QList<AnhangPtr>{anAnmerkung, neu}));
    EXPECT_EQ(m->stand(AenderungsArt::anhaenge), 3);
    // Attachments are a document setting: adding and removing them leaves the undo stack empty.
    EXPECT_FALSE(m->kannRueckgaengig());
}
