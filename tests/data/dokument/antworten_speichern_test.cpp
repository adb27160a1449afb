// Replies through saves that write only some pages again: each reply stays
// tied (/IRT) to the comment it answers, on that comment's page, also when
// that page is not written again and when an earlier save left its private
// reply marks in the file.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray notiz(const char* name, const char* rechteck) {
    return QByteArray("<< /Type /Annot /Subtype /Text /NM (") + name + ") /Contents (" + name + ") /Rect [" + rechteck +
           "] /T (Fremd) >>";
}

// Two pages with two foreign notes each: e and f on the first, h and g on
// the second, each pair at the same two places.
QByteArray zweiSeiten() {
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Annots [7 0 R 8 0 R] >>"},
        {5, notiz("e", "10 10 30 30")},
        {6, notiz("f", "50 10 70 30")},
        {7, notiz("h", "10 10 30 30")},
        {8, notiz("g", "50 10 70 30")},
    });
}

// Each reply as "its text → what its /IRT names (/NM or /Contents), page of
// the reply = page of the parent", as qpdf reads the file.
QStringList antworten(const QByteArray& pdf) {
    const QJsonObject j = test::qpdfJson(pdf, {"qpdf", "pages"});
    const QJsonObject objekte = j.value("qpdf").toArray()[1].toObject();
    const auto dict = [&](const QString& ref) { return objekte.value("obj:" + ref).toObject().value("value").toObject(); };
    const auto text = [](const QJsonObject& d, const char* schluessel) { return d.value(schluessel).toString().mid(2); };
    QHash<QString, int> seiteVon;
    const QJsonArray seiten = j.value("pages").toArray();
    for (int s = 0; s < seiten.size(); ++s)
        for (const QJsonValue& a : dict(seiten[s].toObject().value("object").toString()).value("/Annots").toArray())
            seiteVon.insert(a.toString(), s + 1);
    QStringList zeilen;
    for (auto it = seiteVon.cbegin(); it != seiteVon.cend(); ++it) {
        const QJsonObject d = dict(it.key());
        if (!d.contains("/IRT") || d.contains("/State"))
            continue;
        const QString ziel = d.value("/IRT").toString();
        const QJsonObject eltern = dict(ziel);
        const QString name = eltern.contains("/NM") ? text(eltern, "/NM") : text(eltern, "/Contents");
        zeilen << QString("%1 → %2, S.%3 = S.%4").arg(text(d, "/Contents"), name).arg(it.value()).arg(seiteVon.value(ziel));
    }
    zeilen.sort();
    return zeilen;
}

SpeicherErgebnis speichern(PdfBearbeitung& m) { return test::warteAuf(dokument_speichern::speichern(m, true, false)); }

Antwort antwort(const QString& text) {
    return Antwort{"Ich", text, QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC)};
}

}  // namespace

TEST(AntwortenSpeichern, AntwortBleibtBeiIhremKommentar) {
    // A reply to f and an own comment with a reply on page 1.
    auto m = test::warteAuf(dokument_laden::oeffnen(zweiSeiten(), "antworten.pdf", {}));
    const FremdeAnmerkungPtr f = m->eintraege()[0]->fremde.value(1);
    ASSERT_TRUE(f && f->name == "f");
    anmerkungs_bearbeitung::fremdeErsetzen(*m, 0, f, f->kopie({.eigeneAntworten = QList<Antwort>{antwort("Zu f")}}));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0,
                                                 Anmerkung::neu({.art = AnmerkungsArt::notiz,
                                                                 .antworten = {antwort("Zu eigen")},
                                                                 .punkte = {{100, 100}},
                                                                 .farbe = 0xFFFFC107,
                                                                 .text = "eigen"}));
    const SpeicherErgebnis erste = speichern(*m);
    ASSERT_TRUE(erste.angehaengt);
    EXPECT_EQ(antworten(erste.pdf).join("; ").toStdString(), "Zu eigen → eigen, S.1 = S.1; Zu f → f, S.1 = S.1");
    test::warteAuf(m->dispose());

    // Page 2 alone changes: page 1 is not written again, and its replies
    // keep their comments.
    m = test::warteAuf(dokument_laden::oeffnen(erste.pdf, "antworten.pdf", {}));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 1, Anmerkung::neu({.art = AnmerkungsArt::notiz, .punkte = {{200, 200}}, .farbe = 0xFFFFC107, .text = "neu"}));
    const SpeicherErgebnis zweite = speichern(*m);
    ASSERT_TRUE(zweite.angehaengt);
    EXPECT_EQ(antworten(zweite.pdf).join("; ").toStdString(), "Zu eigen → eigen, S.1 = S.1; Zu f → f, S.1 = S.1");
    test::warteAuf(m->dispose());

    // The pages swapped (written anew) and a reply to g, which now has the
    // place in the lists that f had when its reply was written: the reply
    // is tied to g, on its page, not to f.
    m = test::warteAuf(dokument_laden::oeffnen(zweite.pdf, "antworten.pdf", {}));
    seiten_bearbeitung::umordnen(*m, {1, 0});
    const FremdeAnmerkungPtr g = m->eintraege()[0]->fremde.value(1);
    ASSERT_TRUE(g && g->name == "g");
    anmerkungs_bearbeitung::fremdeErsetzen(*m, 0, g, g->kopie({.eigeneAntworten = QList<Antwort>{antwort("Zu g")}}));
    const SpeicherErgebnis dritte = speichern(*m);
    ASSERT_FALSE(dritte.angehaengt);
    EXPECT_EQ(antworten(dritte.pdf).join("; ").toStdString(),
              "Zu eigen → eigen, S.2 = S.2; Zu f → f, S.2 = S.2; Zu g → g, S.1 = S.1");
    test::warteAuf(m->dispose());
}

namespace {

SpeicherErgebnis neuSchreiben(PdfBearbeitung& m) {
    return test::warteAuf(
        dokument_speichern::schreiben(m, m.eintraege(), {.mitAnmerkungen = true, .mitAnhaengen = true}));
}

// The keys beginning with /Velmor of the annotations on the first page, each
// as "its /NM or /Contents: key", and how many annotations the page has.
std::pair<QStringList, qsizetype> eigeneSchluessel(const QByteArray& pdf) {
    const QJsonObject j = test::qpdfJson(pdf, {"qpdf", "pages"});
    const QJsonObject objekte = j.value("qpdf").toArray()[1].toObject();
    const auto dict = [&](const QString& ref) { return objekte.value("obj:" + ref).toObject().value("value").toObject(); };
    const QJsonArray annots =
        dict(j.value("pages").toArray()[0].toObject().value("object").toString()).value("/Annots").toArray();
    QStringList gefunden;
    for (const QJsonValue& a : annots) {
        const QJsonObject d = dict(a.toString());
        const QString name = d.value(d.contains("/NM") ? "/NM" : "/Contents").toString().mid(2);
        for (auto k = d.constBegin(); k != d.constEnd(); ++k)
            if (k.key().startsWith("/Velmor"))
                gefunden << name + ": " + k.key();
    }
    gefunden.sort();
    return {gefunden, annots.size()};
}

}  // namespace

TEST(AntwortenSpeichern, AntwortAufFremdenKommentarOhneEigeneSchluessel) {
    // A file of another program: one note, no key of ours anywhere.
    const QByteArray fremd = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>"},
        {4, notiz("e", "10 10 30 30")},
    });
    const auto oeffnen = [](const QByteArray& pdf) { return test::warteAuf(dokument_laden::oeffnen(pdf, "fremd.pdf", {})); };
    const auto fremdeNotiz = [](PdfBearbeitung& m) { return m.eintraege()[0]->fremde.value(0); };
    const auto pruefen = [](const SpeicherErgebnis& e, const char* erwartet, const char* schritt) {
        SCOPED_TRACE(schritt);
        EXPECT_EQ(antworten(e.pdf).join("; ").toStdString(), erwartet);
        // Nothing else on the page (no earlier copy of a reply, none that
        // lost its comment), and the note keeps no key of ours: the reply
        // has only the mark that tells it is ours.
        const auto [schluessel, anzahl] = eigeneSchluessel(e.pdf);
        const QString antwort = QString(erwartet).section(" →", 0, 0);
        EXPECT_EQ(anzahl, antwort.isEmpty() ? 1 : 2);
        EXPECT_EQ(schluessel, antwort.isEmpty() ? QStringList() : QStringList{antwort + ": /VelmorAntwort"});
        // No version of the bytes holds a placeholder either: an update
        // never wrote one, a file written anew is folded into one version.
        EXPECT_FALSE(e.pdf.contains("VelmorID"));
        EXPECT_FALSE(e.pdf.contains("VelmorIRT"));
    };

    // Both ways of writing: an update of the file and every page anew.
    for (const bool anhaengen : {true, false}) {
        SCOPED_TRACE(anhaengen ? "update" : "rewrite");
        const auto sichern = [&](PdfBearbeitung& m) { return anhaengen ? speichern(m) : neuSchreiben(m); };
        auto m = oeffnen(fremd);
        FremdeAnmerkungPtr e = fremdeNotiz(*m);
        ASSERT_TRUE(e && e->name == "e");
        anmerkungs_bearbeitung::fremdeErsetzen(*m, 0, e, e->kopie({.eigeneAntworten = QList<Antwort>{antwort("Zu e")}}));
        SpeicherErgebnis stand = sichern(*m);
        EXPECT_EQ(stand.angehaengt, anhaengen);
        pruefen(stand, "Zu e → e, S.1 = S.1", "first save");
        test::warteAuf(m->dispose());

        // Opened again and saved twice without a change: the reply stays
        // one, tied to the note.
        for (const char* schritt : {"second save", "third save"}) {
            m = oeffnen(stand.pdf);
            ASSERT_EQ(fremdeNotiz(*m)->eigeneAntworten.size(), 1);
            stand = sichern(*m);
            pruefen(stand, "Zu e → e, S.1 = S.1", schritt);
            test::warteAuf(m->dispose());
        }

        // The reply's text changed after an open, then the reply deleted.
        m = oeffnen(stand.pdf);
        e = fremdeNotiz(*m);
        anmerkungs_bearbeitung::fremdeErsetzen(*m, 0, e, e->kopie({.eigeneAntworten = QList<Antwort>{antwort("Neu zu e")}}));
        stand = sichern(*m);
        pruefen(stand, "Neu zu e → e, S.1 = S.1", "reply changed");
        test::warteAuf(m->dispose());

        m = oeffnen(stand.pdf);
        e = fremdeNotiz(*m);
        ASSERT_EQ(e->eigeneAntworten.size(), 1);
        EXPECT_EQ(e->eigeneAntworten[0].text, "Neu zu e");
        anmerkungs_bearbeitung::fremdeErsetzen(*m, 0, e, e->kopie({.eigeneAntworten = QList<Antwort>{}}));
        stand = sichern(*m);
        pruefen(stand, "", "reply deleted");
        test::warteAuf(m->dispose());
        m = oeffnen(stand.pdf);
        EXPECT_TRUE(fremdeNotiz(*m)->eigeneAntworten.isEmpty());
        EXPECT_EQ(fremdeNotiz(*m)->name, "e");
        test::warteAuf(m->dispose());
    }
}

TEST(AntwortenSpeichern, FruehereMarkeGehtMitDerNaechstenAntwort) {
    // A file an earlier save left with the reply target's mark on the note
    // of another program: the next reply saved over it takes the mark off
    // and stays tied to the note, in an update and in a rewrite.
    const QByteArray frueher = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R 5 0 R] >>"},
        {4, "<< /Type /Annot /Subtype /Text /NM (e) /Contents (e) /Rect [10 10 30 30] /T (Fremd) /VelmorID (f0x0) >>"},
        {5, "<< /Type /Annot /Subtype /Text /Contents (Zu e) /Rect [10 10 30 30] /T (Ich) /F 32 /VelmorAntwort (1) "
            "/IRT 4 0 R >>"},
    });
    for (const bool anhaengen : {true, false}) {
        SCOPED_TRACE(anhaengen ? "update" : "rewrite");
        auto m = test::warteAuf(dokument_laden::oeffnen(frueher, "frueher.pdf", {}));
        const FremdeAnmerkungPtr e = m->eintraege()[0]->fremde.value(0);
        ASSERT_TRUE(e && e->eigeneAntworten.size() == 1);
        anmerkungs_bearbeitung::fremdeErsetzen(*m, 0, e, e->kopie({.eigeneAntworten = QList<Antwort>{antwort("Neu")}}));
        const SpeicherErgebnis stand = anhaengen ? speichern(*m) : neuSchreiben(*m);
        EXPECT_EQ(stand.angehaengt, anhaengen);
        EXPECT_EQ(antworten(stand.pdf).join("; ").toStdString(), "Neu → e, S.1 = S.1");
        const auto [schluessel, anzahl] = eigeneSchluessel(stand.pdf);
        EXPECT_EQ(anzahl, 2);
        EXPECT_EQ(schluessel, QStringList{"Neu: /VelmorAntwort"});
        test::warteAuf(m->dispose());
    }
}
