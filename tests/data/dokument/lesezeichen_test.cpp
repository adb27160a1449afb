// The bookmarks of the edit model: the shared first load, failed reads that
// are not kept, replacing, bookmarks from highlights, sorting, a bookmark on
// every n-th page, and the table of contents.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QPromise>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Three pages ("Eins" … "Drei" near their tops) and an outline of two
// entries: Anfang → page 1, Ende → page 3.
QByteArray pdfMitUmriss() {
    // Objects are numbered from 1 in list order, and the references rely on it: 9 is the outline
    // root, 10 and 12 its entries, 11 the font between them. Inserting or removing an object
    // shifts all later numbers, so the references must move along. Page 3 (object 7) has no
    // /Contents, which the test of bookmarks from highlights needs for a highlight without text
    // below it.
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 11 0 R >> >> /Contents 4 0 R >>",
        "<< /Length 45 >>\nstream\nBT /F1 20 Tf 30 250 Td (Eins Zwei) Tj ET      \nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 11 0 R >> >> /Contents 6 0 R >>",
        "<< /Length 40 >>\nstream\nBT /F1 20 Tf 30 250 Td (Zwei) Tj ET     \nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Outlines /First 10 0 R /Last 12 0 R >>",
        "<< /Title (Anfang) /Parent 9 0 R /Dest [3 0 R /Fit] /Next 12 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Title (Ende) /Parent 9 0 R /Dest [7 0 R /Fit] /Prev 10 0 R >>",
    });
}

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "umriss.pdf"));
}

QStringList titelVon(const QList<LesezeichenPtr>& l) {
    QStringList t;
    for (const LesezeichenPtr& z : l)
        t << z->titel();
    return t;
}

// Replaces the outline reader for one test and counts its calls.
class UmrissAttrappe {
public:
    // The old reader is copied into _alt before the shared function object is overwritten. The
    // installed lambda holds `this`, so the dummy must stay where it is and outlive each load it
    // serves.
    explicit UmrissAttrappe(std::function<QFuture<QList<LesezeichenEintrag>>(qint64)> leser)
        : _alt(lesezeichen_bearbeitung::umrissLeser()) {
        lesezeichen_bearbeitung::umrissLeser() = [this, leser](const QuellDokument& quelle) {
            ++aufrufe;
            return leser(quelle.handle());
        };
    }
    // Restoring in the destructor also covers a test that a failed ASSERT leaves early; otherwise
    // the next test would call a lambda whose object is gone.
    ~UmrissAttrappe() { lesezeichen_bearbeitung::umrissLeser() = _alt; }
    int aufrufe = 0;

private:
    lesezeichen_bearbeitung::UmrissLeser _alt;
};

// The tests give the rectangle as left, bottom, right, top, in page units counted from the bottom:
// {80, 245, 140, 270} later yields a bookmark with its top at 270.
AnmerkungPtr markierung(const PdfRechteck& r, const QString& notiz = {}) {
    return Anmerkung::neu({.art = AnmerkungsArt::hervorheben,
                           .punkte = {{r.links, r.oben}, {r.rechts, r.unten}},
                           .farbe = 0xFFFFEB3B,
                           .breite = 1,
                           .text = notiz});
}

}  // namespace

TEST(Lesezeichen, ErsteLadungWirdGeteiltUndJederUmrissEinmalGelesen) {
    auto m = oeffnen(pdfMitUmriss());
    // The dummy hands on to the real reader here and only counts, so the titles below come from
    // the PDF itself.
    UmrissAttrappe attrappe([](qint64 h) { return inhalt::lesezeichenLaden(h); });
    EXPECT_FALSE(m->daten().lesezeichen);
    QFuture<QList<LesezeichenPtr>> a = lesezeichen_bearbeitung::lesezeichen(*m);
    // The second request is made before the first is awaited, so it must join the load already
    // begun instead of starting its own.
    QFuture<QList<LesezeichenPtr>> b = lesezeichen_bearbeitung::lesezeichen(*m);
    const QList<LesezeichenPtr> la = test::warteAuf(a), lb = test::warteAuf(b);
    EXPECT_EQ(titelVon(la), QStringList({"Anfang", "Ende"}));
    ASSERT_EQ(la.size(), lb.size());
    EXPECT_EQ(la[0], lb[0]) << "both callers get the very same bookmarks";
    EXPECT_EQ(attrappe.aufrufe, 1);
    EXPECT_EQ(m->stand(AenderungsArt::lesezeichen), 0) << "loading is no change";
    // With both first requests done, this one has to be answered from the kept list; the counter
    // stays at 1.
    test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    EXPECT_EQ(attrappe.aufrufe, 1);
    test::warteAuf(m->dispose());
}

TEST(Lesezeichen, EinGescheiterterUmrissBleibtNichtUndWirdBeimNaechstenMalWiederGelesen) {
    auto m = oeffnen(pdfMitUmriss());
    bool scheitern = true;
    // `scheitern` is captured by reference, so clearing it further down turns the same dummy into
    // a working reader.
    UmrissAttrappe attrappe([&](qint64 h) {
        if (!scheitern)
            return inhalt::lesezeichenLaden(h);
        QPromise<QList<LesezeichenEintrag>> p;
        p.start();
        p.setException(std::make_exception_ptr(EngineFehler("Lesefehler")));
        // A QPromise destroyed before finish() cancels its future; the waiting side would then see
        // a cancellation instead of this exception.
        p.finish();
        return p.future();
    });
    // The read error does not reach the caller: it gets an empty list, while the model's optional
    // stays unset so that a later call reads again.
    EXPECT_TRUE(test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m)).isEmpty());
    EXPECT_FALSE(m->daten().lesezeichen) << "an incomplete list is not kept";

    scheitern = false;
    EXPECT_EQ(titelVon(test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m))), QStringList({"Anfang", "Ende"}));
    EXPECT_TRUE(m->daten().lesezeichen);
    EXPECT_EQ(attrappe.aufrufe, 2);
    test::warteAuf(m->dispose());
}

TEST(Lesezeichen, SetzenGlaettetEbenenUndZaehlt) {
    auto m = oeffnen(pdfMitUmriss());
    QSignalSpy spy(m.get(), &PdfBearbeitung::geaendert);
    const LesezeichenZiel ziel{m->quellen()[0], 1};
    // No level may lie more than one below the entry before it, and the first must be 0. Given 2,
    // 0, 3, 1: the 2 falls to 0, 0 stays, 3 falls to 1 (one below b), and 1 stays. The list is set
    // without loading the outline first.
    lesezeichen_bearbeitung::lesezeichenSetzen(*m, {Lesezeichen::neu("a", 2, ziel), Lesezeichen::neu("b", 0, ziel),
                                                    Lesezeichen::neu("c", 3, ziel), Lesezeichen::neu("d", 1, ziel)});
    QList<int> ebenen;
    for (const LesezeichenPtr& z : *m->daten().lesezeichen)
        ebenen << z->ebene();
    EXPECT_EQ(ebenen, QList<int>({0, 0, 1, 1}));
    EXPECT_EQ(m->stand(AenderungsArt::lesezeichen), 1);
    EXPECT_TRUE(m->ungespeichert());
    // Four bookmarks set in one call are one change: one step of the counter and one signal.
    EXPECT_EQ(spy.count(), 1);
    test::warteAuf(m->dispose());
}

TEST(Lesezeichen, AusMarkierungenMitTextNotizOderAuslassung) {
    auto m = oeffnen(pdfMitUmriss());
    EXPECT_EQ(test::warteAuf(lesezeichen_bearbeitung::lesezeichenAusMarkierungen(*m)), 0);
    EXPECT_EQ(m->stand(AenderungsArt::lesezeichen), 0) << "no highlight, no change";

    // Over "Zwei" on page 1; over white space with a note; over white space
    // without a note; and one on page 3, which has no text.
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(
        *m,
        {{0, {markierung({80, 245, 140, 270}), markierung({30, 100, 90, 120}, "Notiz"), markierung({30, 50, 90, 70})}},
         {2, {markierung({10, 10, 50, 30}, "  Leer  ")}}});
    // Text under the highlight gives the title, else the trimmed note, else an ellipsis (U+2026).
    // The new entries follow the existing two in page order, and each takes the top of its
    // highlight as its position.
    EXPECT_EQ(test::warteAuf(lesezeichen_bearbeitung::lesezeichenAusMarkierungen(*m)), 4);
    const QList<LesezeichenPtr> liste = *m->daten().lesezeichen;
    EXPECT_EQ(titelVon(liste), QStringList({"Anfang", "Ende", "Zwei", "Notiz", QString(QChar(0x2026)), "Leer"}));
    EXPECT_EQ(liste[2]->oben(), 270.0);
    EXPECT_EQ(liste[2]->seitenNummer(), 1);
    EXPECT_EQ(liste[5]->seitenNummer(), 3);
    // All four together count as a single bookmark change; adding the highlights themselves did
    // not move this counter.
    EXPECT_EQ(m->stand(AenderungsArt::lesezeichen), 1);
    test::warteAuf(m->dispose());
}

TEST(Lesezeichen, SortierenNachSeiteUndHoeheOderAlphabetischOhneElternWechsel) {
    auto m = oeffnen(pdfMitUmriss());
    const QuellDokumentPtr d = m->quellen()[0];
    // "z Kind" at level 1 belongs to "B oben", the entry before it. A target without a document
    // leads to no page.
    lesezeichen_bearbeitung::lesezeichenSetzen(*m, {
        Lesezeichen::neu("b unten", 0, {d, 1}, 100),
        Lesezeichen::neu("a ohne Seite", 0, {nullptr, 1}),
        Lesezeichen::neu("B oben", 0, {d, 1}, 200),
        Lesezeichen::neu("z Kind", 1, {d, 3}),
        Lesezeichen::neu("Ganze Seite", 0, {d, 1}),
    });
    // On page 1 the order runs from the top down: no top, then 200, then 100. The entry without a
    // page goes last. "z Kind" leads to page 3 yet moves with its parent, since only siblings are
    // compared.
    test::warteAuf(lesezeichen_bearbeitung::lesezeichenSortieren(*m, false));
    EXPECT_EQ(titelVon(*m->daten().lesezeichen),
              QStringList({"Ganze Seite", "B oben", "z Kind", "b unten", "a ohne Seite"}))
        << "the child stays under its parent; without a top the page's top comes first";
    // Case is ignored: "B oben" precedes "b unten" because o comes before u, and both precede
    // "Ganze Seite".
    test::warteAuf(lesezeichen_bearbeitung::lesezeichenSortieren(*m, true));
    EXPECT_EQ(titelVon(*m->daten().lesezeichen),
              QStringList({"a ohne Seite", "B oben", "z Kind", "b unten", "Ganze Seite"}));
    // Setting the list and each of the two sorts count one change.
    EXPECT_EQ(m->stand(AenderungsArt::lesezeichen), 3);
    test::warteAuf(m->dispose());
}

TEST(Lesezeichen, JedeNteSeiteUndInhalt) {
    auto m = oeffnen(test::pdfMitSeiten({"1", "2", "3", "4", "5", "6", "7"}));
    // A step of 0 is refused with an error that names the parameter.
    EXPECT_EQ(test::fehlerVon(lesezeichen_bearbeitung::lesezeichenJedeNteSeite(*m, 0, true, "S")).contains("abstand"),
              true);
    // Of seven pages a step of 3 takes pages 1, 4 and 7; {seite} becomes the page number counted
    // from 1.
    EXPECT_EQ(test::warteAuf(lesezeichen_bearbeitung::lesezeichenJedeNteSeite(*m, 3, true, "Teil {seite}")), 3);
    EXPECT_EQ(titelVon(*m->daten().lesezeichen), QStringList({"Teil 1", "Teil 4", "Teil 7"}));

    const Inhalt inhalt = test::warteAuf(lesezeichen_bearbeitung::inhalt(*m));
    EXPECT_TRUE(inhalt.ausLesezeichen);
    ASSERT_EQ(inhalt.eintraege.size(), 3);
    // Pages count from 0 in the table of contents, so page 4 is 3. The last value is the entry's
    // place in the bookmark list; headings have none.
    EXPECT_EQ(inhalt.eintraege[1], (InhaltsEintrag{"Teil 4", 0, 3, std::nullopt, 1}));

    // Once no bookmark leads to a page of the document, the table of
    // contents comes from detected headings.
    lesezeichen_bearbeitung::lesezeichenSetzen(*m, {Lesezeichen::neu("weg", 0, {nullptr, 9})});
    EXPECT_FALSE(test::warteAuf(lesezeichen_bearbeitung::inhalt(*m)).ausLesezeichen);
    test::warteAuf(m->dispose());
}

// A heading detection that failed is not kept: the next table of contents
// asks again and shows the headings; a detection that succeeded is kept.
TEST(Lesezeichen, FehlgeschlageneUeberschriftenWerdenNichtBehalten) {
    auto m = oeffnen(test::pdfMitSeiten({"1", "2"}));
    const auto alt = lesezeichen_bearbeitung::ueberschriftenLeser();
    int aufrufe = 0;
    // The replacement refers to the local counter, so the old reader must be put back before this
    // test ends.
    lesezeichen_bearbeitung::ueberschriftenLeser() = [&](const QuellDokument&) {
        if (++aufrufe == 1)
            return QtFuture::makeExceptionalFuture<QList<LesezeichenEintrag>>(
                std::make_exception_ptr(std::runtime_error("Lesefehler")));
        return QtFuture::makeReadyFuture(QList<LesezeichenEintrag>{{0, 700.0, 2, "Kapitel"}});
    };
    // The document has no bookmarks, so the contents depend on the headings; a failed detection
    // shows as an empty table, not as an exception.
    EXPECT_TRUE(test::warteAuf(lesezeichen_bearbeitung::inhalt(*m)).eintraege.isEmpty());
    const Inhalt zweiter = test::warteAuf(lesezeichen_bearbeitung::inhalt(*m));
    // The detected heading names page 2 counted from 1, which becomes index 1 here; its top of 700
    // is carried over.
    EXPECT_EQ(zweiter.eintraege, (QList<InhaltsEintrag>{{"Kapitel", 0, 1, 700.0, std::nullopt}}));
    test::warteAuf(lesezeichen_bearbeitung::inhalt(*m));
    // One failed call and one successful call; the third table of contents used the kept headings.
    EXPECT_EQ(aufrufe, 2);
    lesezeichen_bearbeitung::ueberschriftenLeser() = alt;
    test::warteAuf(m->dispose());
}
