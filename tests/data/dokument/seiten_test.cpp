// Page structure: the list operations with their undo steps, inserting,
// replacing, merging and extracting on files of other programs, what a
// failure leaves, and the one-operation rule.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "gemeinsam/frist.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/umschreiben/neu_schreiben.h"
#include "kern/fehler.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <tuple>

using namespace velmor;

namespace {

// ---- A model of five made-up pages A … E, each with one form field ----

// A load result of made-up pages (handle 0 names no engine document).
LadeErgebnis erfunden(int seiten, QList<EbenenEintrag> ebenen = {}) {
    // All pages are upright and unturned. With no engine document behind them, such a result suits
    // only work on the lists, not loading or saving.
    const QuellDokumentPtr dokument = QuellDokument::neu(0, "1:erfunden.pdf", QList<QuellDokument::Mass>(seiten, {595, 842, 0}));
    LadeErgebnis ergebnis;
    ergebnis.dokument = dokument;
    ergebnis.ebenen = std::move(ebenen);
    for (const QuellSeitePtr& seite : QuellDokument::seiten(dokument))
        ergebnis.eintraege.append(SeitenEintrag::neu({.seite = seite}));
    return ergebnis;
}

// Each page has one field named by its page number. Copies made by duplicating lose their fields,
// so `folge` can tell a copy from its original.
std::shared_ptr<PdfBearbeitung> fuenfSeiten() {
    const QuellDokumentPtr dokument = QuellDokument::neu(0, "1:fuenf.pdf", QList<QuellDokument::Mass>(5, {595, 842, 0}));
    LadeErgebnis ergebnis;
    ergebnis.dokument = dokument;
    for (const QuellSeitePtr& seite : QuellDokument::seiten(dokument)) {
        const auto feld = std::make_shared<const FormFeld>(
            FormFeld{.name = QString::number(seite->nummer()), .typ = FeldTyp::text, .rechteck = {0, 0, 100, 20}});
        ergebnis.eintraege.append(SeitenEintrag::neu({.seite = seite, .felder = {feld}}));
    }
    return PdfBearbeitung::erstellen("fuenf.pdf", ergebnis);
}

// "A B90 C' …": the page's letter, its turn in degrees, a prime for a page
// without its form field.
QString folge(const QList<SeitenEintragPtr>& liste) {
    QStringList teile;
    for (const SeitenEintragPtr& e : liste) {
        // Page numbers start at 1, so page 1 becomes A. The letter belongs to the source page and
        // stays with it wherever it moves.
        QString t(QChar(u'A' + e->seite->nummer() - 1));
        // The rotation is kept in quarter turns: 1 gives 90 and 3 gives 270.
        if (e->seite->drehung() != 0)
            t += QString::number(e->seite->drehung() * 90);
        if (e->felder.isEmpty())
            t += u'\'';
        teile << t;
    }
    return teile.join(u' ');
}

// ---- Files ----

// Pages showing their texts, an outline entry titled by each text leading
// to its page, and `katalog` added to the catalog (objects from
// ersteFreieNummer on are `extra`).
QByteArray mitUmriss(const QStringList& texte, const QByteArray& katalog = {}, QList<QByteArray> extra = {}) {
    // The objects are numbered by their place in the list `o`, starting at 1. For two texts: 1
    // catalog, 2 page tree, 3 outline, 4 font, 5 to 8 pages and contents in turn, 9 padding, 10
    // and 11 outline items, extras from 12 on. At least one text is needed, since the first and
    // last outline item are named in any case.
    const int n = static_cast<int>(texte.size());
    QList<QByteArray> o{"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R " + katalog + " >>", {},
                        "<< /Type /Outlines /First " + QByteArray::number(4 + 3 * n) + " 0 R /Last " +
                            QByteArray::number(4 + 3 * n + n - 1) + " 0 R /Count " + QByteArray::number(n) + " >>",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kinder;
    for (int i = 0; i < n; ++i) {
        // Each page takes two numbers, its own and the next one for its contents.
        const int seite = 5 + 2 * i;
        kinder += QByteArray::number(seite) + " 0 R ";
        const QByteArray inhalt = test::textInhalt(texte[i], 50, 700);
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents " +
                 QByteArray::number(seite + 1) + " 0 R >>";
        o << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    }
    // The page tree was put in empty to hold number 2. Its list of children is only known after
    // the loop.
    o[1] = "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(n) + " >>";
    // Padding so that the outline items start at 4 + 3n.
    while (o.size() < 3 + 3 * n)
        o << "null";
    // The items form one flat chain. The first has no /Prev and the last no /Next. The titles are
    // written unescaped, so texts must be Latin-1 without backslashes or unpaired parentheses.
    for (int i = 0; i < n; ++i) {
        const int nr = 4 + 3 * n + i;
        QByteArray z = "<< /Title (" + texte[i].toLatin1() + ") /Parent 3 0 R /Dest [" + QByteArray::number(5 + 2 * i) +
                       " 0 R /Fit]";
        if (i > 0)
            z += " /Prev " + QByteArray::number(nr - 1) + " 0 R";
        if (i < n - 1)
            z += " /Next " + QByteArray::number(nr + 1) + " 0 R";
        o << z + " >>";
    }
    o << extra;
    return test::pdfAusObjekten(o);
}

// The outline items end at 3 + 4n, so two pages give 12 as the first free number. This must change
// together with the numbering in `mitUmriss`.
int ersteExtraNummer(int seiten) { return 4 + 4 * seiten; }

// A file that cannot be read gives empty data and no error here, so a caller that depends on it
// has to check for that.
QByteArray fixture(const QString& name) {
    QFile datei(test::fixturesOrdner() + u'/' + name);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// A manual of the TeX distribution; empty when not installed.
QByteArray handbuch(const char* pfad) {
    QFile datei(QString::fromUtf8(pfad));
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf, const QString& name = "test.pdf") {
    return test::warteAuf(dokument_laden::oeffnen(pdf, name));
}

// Waits longer than warteAuf, for work on files of hundreds of pages.
template <typename T>
T lange(QFuture<T> f) {
    // Events are processed while waiting, since steps that continue on this thread could not run
    // otherwise. After the deadline `warteAuf` still takes over, which also hands on the result or
    // the exception.
    QDeadlineTimer frist(test::haengtNachMs);
    while (!f.isFinished() && !frist.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return test::warteAuf(f);
}

// The position of every bookmark of the model in the current page list,
// 1-based as an outline reader reports it (0: no page), with its title.
QList<test::UmrissEintrag> zeichenImModell(const PdfBearbeitung& m) {
    // Bookmarks that are not loaded yet count as an empty list, so a caller must load them first
    // to compare anything.
    QList<test::UmrissEintrag> liste;
    for (const LesezeichenPtr& z : m.daten().lesezeichen.value_or(QList<LesezeichenPtr>{})) {
        const std::optional<int> s = lesezeichen_bearbeitung::seiteVon(*z, m.eintraege());
        liste.append({z->titel(), s ? *s + 1 : 0, z->ebene()});
    }
    return liste;
}

// The text of each page of a source as pdftotext reads it, once as the
// file shows it and once with its hidden layers shown.
struct QuellTexte {
    // The list constructor uses the same texts for both readings, which fits sources without
    // hidden layers. `aus` reads a file twice.
    QStringList sichtbar, alle;
    QuellTexte() = default;
    QuellTexte(std::initializer_list<QString> texte) : sichtbar(texte), alle(texte) {}
    static QuellTexte aus(const QByteArray& pdf) {
        QuellTexte t;
        t.sichtbar = test::seitenTexte(pdf);
        t.alle = test::seitenTexteAllerEbenen(pdf);
        return t;
    }
    // Page `nummer` (1-based) read from a copy: as the file shows it, or,
    // when the copy has no layer settings, with every layer shown.
    bool passt(int nummer, const QString& text, bool mitEbenen) const {
        // A source missing from the map has no texts, so its pages fail here and do not pass
        // unnoticed.
        if (nummer < 1 || nummer > sichtbar.size())
            return false;
        // The reading with all layers shown counts only when the copy has no layer settings.
        // Otherwise a layer that lost its hidden state would go unnoticed.
        return text == sichtbar[nummer - 1] || (!mitEbenen && nummer <= alle.size() && text == alle[nummer - 1]);
    }
};

// What the saved file must show: qpdf finds no fault, it has the pages of
// the model in its order (each page's text as pdftotext reads it from the
// file the page came from) and its outline leads where the model's
// bookmarks lead. A build that cannot yet write form fields, layers or the
// outline checks the pages of a save without them and leaves the outline.
void gespeichertPruefen(PdfBearbeitung& m, const QMap<const QuellDokument*, QuellTexte>& quellTexte) {
    SpeicherErgebnis gespeichert;
    QString fehlt;
    // The full save is tried first. Only a missing service leads to the reduced one, any other
    // error still ends the test.
    try {
        gespeichert = lange(dokument_speichern::speichern(m));
    } catch (const DienstFehlt& e) {
        fehlt = e.meldung();
        gespeichert = lange(dokument_speichern::speichern(m, false));
    }
    const auto [code, meldung] = test::qpdfPruefen(gespeichert.pdf);
    EXPECT_EQ(code, 0) << meldung.toStdString();
    const QStringList texte = test::seitenTexte(gespeichert.pdf);
    // Layer settings are written only for the layers the model knows.
    const bool mitEbenen =
        fehlt.isEmpty() && !m.daten().ebenen.isEmpty() && !gespeichert.uebersprungen.contains(sprache::tr("Ebenen"));
    // The counts must agree before the loop, which uses the same index for the texts and for the
    // entries.
    ASSERT_EQ(texte.size(), m.seitenzahl());
    for (int i = 0; i < m.seitenzahl(); ++i) {
        const QuellSeitePtr& s = m.eintraege()[i]->seite;
        EXPECT_TRUE(quellTexte.value(s->dokument().get()).passt(s->nummer(), texte[i], mitEbenen))
            << "Seite " << i + 1 << ": " << texte[i].left(200).toStdString()
            << "\nsaved without: " << gespeichert.uebersprungen.join(", ").toStdString();
    }
    // The save reports what it left out by its translated name, so the comparison uses the
    // translation as well. A left-out outline is treated like a missing service.
    if (gespeichert.uebersprungen.contains(sprache::tr("Lesezeichen")))
        fehlt = gespeichert.uebersprungen.join(", ");
    if (!fehlt.isEmpty()) {
        // The outline cannot be checked against a save that left it out.
        std::cout << "[   NOTE   ] outline not checked, saved without: " << fehlt.toStdString() << std::endl;
        return;
    }
    // Bookmarks of pages no longer in the document are left out of the file.
    QList<test::UmrissEintrag> erwartet = zeichenImModell(m);
    erwartet.removeIf([](const test::UmrissEintrag& z) { return z.seite == 0; });
    // Two empty lists would be equal and prove nothing. The model must therefore have its
    // bookmarks loaded when this function is called.
    EXPECT_FALSE(erwartet.isEmpty());
    const QList<test::UmrissEintrag> gelesen = test::qpdfUmriss(gespeichert.pdf);
    const auto zeigen = [](const QList<test::UmrissEintrag>& l) {
        QStringList t;
        for (const test::UmrissEintrag& z : l)
            t << QStringLiteral("%1 %2 → %3").arg(QString(z.ebene, u'>'), z.titel).arg(z.seite);
        return t.join(u'\n').toStdString();
    };
    // Title, page and level are compared together, in order. Both lists are printed, since a shift
    // by one page is hard to see in the default output.
    EXPECT_EQ(gelesen, erwartet) << "gelesen:\n" << zeigen(gelesen) << "\nerwartet:\n" << zeigen(erwartet);
}

// A model keeps the state a failed operation must not touch.
struct Stand {
    // The list is held through a pointer. Comparing it asks for the very same list, so an equal
    // one built anew also counts as a change.
    Seitenliste liste;
    QList<QuellDokumentPtr> quellen;
    qsizetype rueckgaengig;
    qsizetype wiederholen;
    bool ungespeichert;
    // These are the change counters of the model for the four kinds. Comparing them finds a change
    // even where the contents look alike.
    int anhaenge, ebenen, skripte, zeichen;
    QList<EbenenEintrag> ebenenListe;
    // -1 means that the bookmarks are not loaded, which differs from a loaded but empty list. A
    // failed operation must not load them on the side either.
    qsizetype zeichenAnzahl;

    explicit Stand(const PdfBearbeitung& m)
        : liste(m.seitenliste()),
          quellen(m.quellen()),
          rueckgaengig(m.rueckgaengigStapel().size()),
          wiederholen(m.wiederholenStapel().size()),
          ungespeichert(m.ungespeichert()),
          anhaenge(m.stand(AenderungsArt::anhaenge)),
          ebenen(m.stand(AenderungsArt::ebenen)),
          skripte(m.stand(AenderungsArt::skripte)),
          zeichen(m.stand(AenderungsArt::lesezeichen)),
          ebenenListe(m.daten().ebenen),
          zeichenAnzahl(m.daten().lesezeichen ? m.daten().lesezeichen->size() : -1) {}

    // A second snapshot is taken and compared field by field, without stopping at the first
    // difference. `fall` names the case in each message.
    void gleich(const PdfBearbeitung& m, const char* fall) const {
        const Stand jetzt(m);
        EXPECT_EQ(jetzt.liste, liste) << fall;
        EXPECT_EQ(jetzt.quellen, quellen) << fall;
        EXPECT_EQ(jetzt.rueckgaengig, rueckgaengig) << fall;
        EXPECT_EQ(jetzt.wiederholen, wiederholen) << fall;
        EXPECT_EQ(jetzt.ungespeichert, ungespeichert) << fall;
        EXPECT_EQ(std::tie(jetzt.anhaenge, jetzt.ebenen, jetzt.skripte, jetzt.zeichen),
                  std::tie(anhaenge, ebenen, skripte, zeichen))
            << fall;
        EXPECT_EQ(jetzt.ebenenListe, ebenenListe) << fall;
        EXPECT_EQ(jetzt.zeichenAnzahl, zeichenAnzahl) << fall;
    }
};

}  // namespace

// ---- The list operations on five pages ----------------------------------------------------

TEST(Seitenliste, OperationenMitIhrenSchritten) {
    struct Fall {
        const char* name;
        std::function<void(PdfBearbeitung&)> tun;
        QString erwartet;
        // The number of undo steps the operation must leave. 0 means that it changed nothing and
        // recorded nothing.
        int schritte;
    };
    // The expected text for operations that have no effect, or whose effects cancel out as with
    // four quarter turns.
    const QString gleich = "A B C D E";
    // Turning, deleting and duplicating skip indices that name no page, and moving clamps its
    // target to the list. For `umordnen` the numbers are old indices in their new order: {4, 0, 3,
    // 1, 2} gives E A D B C. Reversing touches only the chosen places, so {1, 3} swaps B and D,
    // while a single chosen page reverses the whole list.
    const QList<Fall> faelle{
        {"drehen", [](auto& m) { seiten_bearbeitung::drehen(m, {1, 3}); }, "A B90 C D90 E", 1},
        {"drehen gegen den Uhrzeigersinn", [](auto& m) { seiten_bearbeitung::drehen(m, {0}, false); }, "A270 B C D E", 1},
        {"halb gewinnt", [](auto& m) { seiten_bearbeitung::drehen(m, {4}, false, true); }, "A B C D E180", 1},
        {"viermal drehen", [](auto& m) { for (int i = 0; i < 4; ++i) seiten_bearbeitung::drehen(m, {2}); }, gleich, 4},
        {"drehen ohne Auswahl", [](auto& m) { seiten_bearbeitung::drehen(m, {}); }, gleich, 0},
        {"drehen keiner Seite", [](auto& m) { seiten_bearbeitung::drehen(m, {-1, 5}); }, gleich, 0},
        {"loeschen", [](auto& m) { seiten_bearbeitung::loeschen(m, {0, 2, 4, 9}); }, "B D", 1},
        {"alle bis eine loeschen", [](auto& m) { seiten_bearbeitung::loeschen(m, {0, 1, 2, 3}); }, "E", 1},
        {"loeschen ohne Auswahl", [](auto& m) { seiten_bearbeitung::loeschen(m, {}); }, gleich, 0},
        {"umordnen", [](auto& m) { seiten_bearbeitung::umordnen(m, {4, 0, 3, 1, 2}); }, "E A D B C", 1},
        {"umordnen in derselben Folge", [](auto& m) { seiten_bearbeitung::umordnen(m, {0, 1, 2, 3, 4}); }, gleich, 0},
        {"tauschen", [](auto& m) { seiten_bearbeitung::tauschen(m, 0, 4); }, "E B C D A", 1},
        {"mit sich tauschen", [](auto& m) { seiten_bearbeitung::tauschen(m, 2, 2); }, gleich, 0},
        {"umkehren auf den Plaetzen", [](auto& m) { seiten_bearbeitung::umkehren(m, QSet<int>{1, 3}); }, "A D C B E", 1},
        {"umkehren von vier", [](auto& m) { seiten_bearbeitung::umkehren(m, QSet<int>{1, 2, 3, 4}); }, "A E D C B", 1},
        {"eine Seite kehrt alle um", [](auto& m) { seiten_bearbeitung::umkehren(m, QSet<int>{2}); }, "E D C B A", 1},
        {"umkehren ohne Auswahl", [](auto& m) { seiten_bearbeitung::umkehren(m); }, "E D C B A", 1},
        {"ans Ende verschieben", [](auto& m) { seiten_bearbeitung::verschieben(m, 0, 99); }, "B C D E A", 1},
        {"nach vorn verschieben", [](auto& m) { seiten_bearbeitung::verschieben(m, 3, 1); }, "A D B C E", 1},
        {"vor den Anfang verschieben", [](auto& m) { seiten_bearbeitung::verschieben(m, 2, -3); }, "C A B D E", 1},
        {"auf sich verschieben", [](auto& m) { seiten_bearbeitung::verschieben(m, 1, 1); }, gleich, 0},
        {"die letzte hinter das Ende", [](auto& m) { seiten_bearbeitung::verschieben(m, 4, 10); }, gleich, 0},
        {"duplizieren", [](auto& m) { seiten_bearbeitung::duplizieren(m, {0, 2}); }, "A A' B C C' D E", 1},
        {"nichts duplizieren", [](auto& m) { seiten_bearbeitung::duplizieren(m, {7}); }, gleich, 0},
    };
    for (const Fall& f : faelle) {
        // Each case starts from a new model, so its steps and its unsaved mark come from that case
        // alone.
        auto m = fuenfSeiten();
        const Seitenliste vorher = m->seitenliste();
        f.tun(*m);
        EXPECT_EQ(folge(m->eintraege()), f.erwartet) << f.name;
        // Pages that one step did not change are the very entries of the
        // old list.
        for (const SeitenEintragPtr& e : m->eintraege())
            if (f.schritte == 1 && e->seite->drehung() == 0 && !e->felder.isEmpty())
                EXPECT_EQ(e, vorher->at(e->seite->nummer() - 1)) << f.name;
        // The undo loop below relies on this number, so a wrong one ends the test here.
        ASSERT_EQ(m->rueckgaengigStapel().size(), f.schritte) << f.name;
        // Without an effect the model keeps the very list it had and does not become unsaved.
        if (f.schritte == 0) {
            EXPECT_EQ(m->seitenliste(), vorher) << f.name;
            EXPECT_FALSE(m->ungespeichert()) << f.name;
            continue;
        }
        const Seitenliste nachher = m->seitenliste();
        EXPECT_TRUE(m->ungespeichert()) << f.name;
        // Undoing all steps brings back the first list itself, and with it the saved state, so the
        // unsaved mark goes away.
        for (int i = 0; i < f.schritte; ++i)
            m->rueckgaengig();
        EXPECT_EQ(m->seitenliste(), vorher) << f.name;
        EXPECT_FALSE(m->ungespeichert()) << f.name;
        for (int i = 0; i < f.schritte; ++i)
            m->wiederholen();
        // Redoing puts back the list that was stored and does not work it out again.
        EXPECT_EQ(m->seitenliste(), nachher) << f.name;
        EXPECT_FALSE(m->kannWiederholen()) << f.name;
    }
}

TEST(Seitenliste, FehlerAendernNichts) {
    struct Fall {
        const char* name;
        std::function<void(PdfBearbeitung&)> tun;
        QString meldung;
    };
    // The messages count pages from 1: index 5 is page 6 and index -1 is page 0. Index 7 next to
    // all five pages does not help, since it names nothing that would remain.
    const QList<Fall> faelle{
        {"alle loeschen", [](auto& m) { seiten_bearbeitung::loeschen(m, {0, 1, 2, 3, 4}); }, "Ein PDF braucht mindestens eine Seite"},
        {"mehr als alle loeschen", [](auto& m) { seiten_bearbeitung::loeschen(m, {0, 1, 2, 3, 4, 7}); }, "Ein PDF braucht mindestens eine Seite"},
        {"Folge zu kurz", [](auto& m) { seiten_bearbeitung::umordnen(m, {0, 1, 2, 3}); }, "Seitenfolge unvollständig"},
        {"Folge mit doppelter Seite", [](auto& m) { seiten_bearbeitung::umordnen(m, {0, 1, 2, 3, 3}); }, "Seitenfolge unvollständig"},
        {"Folge mit fremder Seite", [](auto& m) { seiten_bearbeitung::umordnen(m, {0, 1, 2, 3, 5}); }, "Seitenfolge unvollständig"},
        {"mit keiner Seite tauschen", [](auto& m) { seiten_bearbeitung::tauschen(m, 0, 5); }, "Seite 6 gibt es nicht"},
        {"keine Seite verschieben", [](auto& m) { seiten_bearbeitung::verschieben(m, -1, 2); }, "Seite 0 gibt es nicht"},
    };
    for (const Fall& f : faelle) {
        auto m = fuenfSeiten();
        const Stand vorher(*m);
        // If nothing is thrown, this text fails the comparison and says why.
        QString meldung = "(kein Fehler)";
        try {
            f.tun(*m);
        } catch (const Fehler& e) {
            meldung = e.meldung();
        }
        EXPECT_EQ(meldung, f.meldung) << f.name;
        // The check runs after the exception, so it would show an operation that had changed part
        // of the model before it failed.
        vorher.gleich(*m, f.name);
    }
}

TEST(Seitenliste, DuplikateZeigenDieselbeSeiteOhneFelder) {
    auto m = fuenfSeiten();
    // The annotation makes it visible that a copy takes over annotations but not form fields.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 2, Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{1, 1}, {9, 9}}}));
    const SeitenEintragPtr c = m->eintraege()[2];
    // The return value holds the places of the copies in the new list. A A' B C C' D E has them at
    // 1 and 4, whatever the order of the selection.
    EXPECT_EQ(seiten_bearbeitung::duplizieren(*m, {2, 0}), (QSet<int>{1, 4}));
    const SeitenEintragPtr kopie = m->eintraege()[4];
    // The source page is shared and not copied.
    EXPECT_EQ(kopie->seite, c->seite);
    EXPECT_EQ(kopie->anmerkungen, c->anmerkungen);
    EXPECT_TRUE(kopie->felder.isEmpty());
    EXPECT_EQ(m->eintraege()[3], c);
}

// ---- Inserting ---------------------------------------------------------------------------------

TEST(Einfuegen, EbenenSkripteRechenfolgeAnhaengeUndLesezeichenKommenDazu) {
    // This form has three pages. The checks below find in it a field "Summe", a script "zwei", an
    // attachment and an outline of three entries.
    const QByteArray formular = fixture("formular_mupdf.pdf");
    ASSERT_FALSE(formular.isEmpty());
    // Two pages with a script "start", a field "Name" in the calculation
    // order and an attachment.
    const int x = ersteExtraNummer(2);
    // `nr` turns a place in the list of extras into an object number. With two pages the extras
    // start at 12, so nr(2) is 14, the file specification, nr(3) the embedded file and nr(4) the
    // field. The two "null" entries only keep these places.
    const auto nr = [x](int i) { return QByteArray::number(x + i); };
    const QByteArray katalog =
        "/Names << /JavaScript << /Names [(start) << /S /JavaScript /JS (var basis = 1;) >>] >> "
        "/EmbeddedFiles << /Names [(basis.txt) " + nr(2) + " 0 R] >> >> "
        "/AcroForm << /Fields [" + nr(4) + " 0 R] /CO [" + nr(4) + " 0 R] >>";
    const QByteArray basis = mitUmriss(
        {"Basis eins", "Basis zwei"}, katalog,
        {"null", "null",
         "<< /Type /Filespec /F (basis.txt) /UF (basis.txt) /EF << /F " + nr(3) + " 0 R >> >>",
         "<< /Type /EmbeddedFile /Length 5 >>\nstream\nBasis\nendstream",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [50 100 150 120] /P 5 0 R >>"});
    auto m = oeffnen(basis);
    ASSERT_EQ(m->daten().feldRechenfolge, QStringList{"Name"});
    // Loaded bookmarks let the insertion add the new file's outline to the list at once. The case
    // without loading is a test of its own.
    test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    const Stand vorher(*m);

    test::warteAuf(seiten_bearbeitung::einfuegen(*m, formular, "formular.pdf", 1));
    EXPECT_EQ(m->seitenzahl(), 5);
    ASSERT_EQ(m->quellen().size(), 2);
    // The new source goes to the end of the list of sources, wherever its pages are put.
    EXPECT_EQ(m->eintraege()[1]->seite->dokument(), m->quellen()[1]);
    EXPECT_EQ(m->eintraege()[4], vorher.liste->at(1));
    EXPECT_EQ(m->eintraege()[1]->felder.size(), 1) << "fields come with their pages";
    // The calculation order of the inserted file is appended behind the existing one.
    EXPECT_EQ(m->daten().feldRechenfolge, (QStringList{"Name", "Summe"}));
    EXPECT_EQ(m->daten().skripte.value("start"), "var basis = 1;");
    EXPECT_EQ(m->daten().skripte.value("zwei"), "var zwei = 2;");
    ASSERT_EQ(m->daten().anhaenge.size(), 2);
    EXPECT_EQ(m->daten().anhaenge[1]->name, "formular.txt");
    // Only the attachments count as changed. Bookmarks, layers and scripts are merged without
    // moving their counters.
    EXPECT_EQ(m->stand(AenderungsArt::anhaenge), vorher.anhaenge + 1);
    EXPECT_EQ(m->stand(AenderungsArt::lesezeichen), vorher.zeichen);
    EXPECT_EQ(m->stand(AenderungsArt::ebenen), vorher.ebenen);
    EXPECT_EQ(m->stand(AenderungsArt::skripte), vorher.skripte);
    // The list keeps its own bookmarks first and adds the new ones behind them. The pages follow
    // the page list: the second own page moves from 2 to 2 + 3 = 5.
    EXPECT_EQ(zeichenImModell(*m), (QList<test::UmrissEintrag>{
                                       {"Basis eins", 1}, {"Basis zwei", 5}, {"Anfang", 2}, {"Mitte", 3}, {"Ende", 4}}));
    EXPECT_EQ(m->rueckgaengigStapel().size(), 1);
    EXPECT_TRUE(m->ungespeichert());

    // Undo takes the pages away; what was merged beside them stays.
    m->rueckgaengig();
    // The page list is the old one again, yet the model stays unsaved because attachments are no
    // part of the undo step.
    EXPECT_EQ(m->seitenliste(), vorher.liste);
    EXPECT_EQ(m->daten().anhaenge.size(), 2);
    EXPECT_EQ(m->daten().skripte.size(), 2);
    EXPECT_TRUE(m->ungespeichert()) << "the attachments changed";
    m->wiederholen();
    test::warteAuf(m->dispose());
}

TEST(Einfuegen, EbenenDieDasDokumentKenntBehaltenIhreSichtbarkeit) {
    LadeErgebnis eigen = erfunden(2, {{"Plan", true}, {"Alt", false}});
    auto m = PdfBearbeitung::erstellen("plan.pdf", eigen);
    const int stand = m->stand(AenderungsArt::ebenen);
    // The load result is merged directly, without the engine, so the layers can be chosen freely.
    seiten_bearbeitung::dazunehmen(*m, erfunden(1, {{"Plan", false}, {"Neu", false}, {"Neu", true}}), 1, std::nullopt);
    // "Plan" stays visible though the new file hides it. Of the two layers called "Neu" in that
    // file the first one counts, and its name is added once.
    EXPECT_EQ(m->daten().ebenen, (QList<EbenenEintrag>{{"Plan", true}, {"Alt", false}, {"Neu", false}}));
    EXPECT_EQ(m->stand(AenderungsArt::ebenen), stand);
    EXPECT_EQ(m->seitenzahl(), 3);
    EXPECT_EQ(m->rueckgaengigStapel().size(), 1);
}

TEST(Einfuegen, UngeladeneLesezeichenLiestErstDasErsteLaden) {
    auto m = oeffnen(mitUmriss({"Eins", "Zwei"}));
    test::warteAuf(seiten_bearbeitung::einfuegen(*m, mitUmriss({"Drei"}), "drei.pdf"));
    // Inserting does not load the outline. The first load then reads it from all sources, so the
    // pages of the second file are found as well.
    EXPECT_FALSE(m->daten().lesezeichen);
    test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    EXPECT_EQ(zeichenImModell(*m), (QList<test::UmrissEintrag>{{"Eins", 1}, {"Zwei", 2}, {"Drei", 3}}));
    test::warteAuf(m->dispose());
}

TEST(Einfuegen, FehlschlaegeAendernNichtsUndLassenNichtsOffen) {
    auto m = oeffnen(mitUmriss({"Eins", "Zwei"}));
    // The bookmarks are loaded beforehand, so the snapshots also cover their number.
    test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"geheim"}), "benutzer", "eigner");
    ASSERT_TRUE(geschuetzt);
    const QByteArray gut = test::pdfMitSeiten({"gut"});
    struct Fall {
        const char* name;
        QByteArray daten;
        std::optional<int> position;
        QString meldung;
        // How many documents the engine has opened during the case. All of them must be closed
        // again.
        qint64 geoeffnet;
    };
    const QList<Fall> faelle{
        // The position is checked before anything is loaded.
        {"Position davor", gut, -1, "Einfügeposition -1 liegt nicht zwischen 0 und 2", 0},
        {"Position dahinter", gut, 3, "Einfügeposition 3 liegt nicht zwischen 0 und 2", 0},
        {"geschützt", *geschuetzt, std::nullopt, EngineArbeiter::passwortMeldung(), 0},
        {"kein PDF", "Kein PDF, nur Text.", 0, EngineArbeiter::ladeMeldung(), 0},
    };
    for (const Fall& f : faelle) {
        const Stand vorher(*m);
        // `nichtsBleibtOffen` checks for documents left open and returns how many were opened. A
        // wrong position, a missing password and data that is no PDF all end before one is open.
        EXPECT_EQ(
            test::nichtsBleibtOffen([&] {
                EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::einfuegen(*m, f.daten, "x.pdf", f.position)), f.meldung)
                    << f.name;
            }),
            f.geoeffnet)
            << f.name;
        vorher.gleich(*m, f.name);
    }

    // A load that fails after the engine opened the file: the document it
    // opened is closed behind the load's back.
    const Stand vorher(*m);
    // The handle is worked out before the load starts, so the test can watch for the document the
    // load is about to open.
    const qint64 handle = test::naechsterHandle() + 1;
    QFuture<void> einfuegen = seiten_bearbeitung::einfuegen(*m, gut, "gut.pdf");
    QDeadlineTimer frist(test::haengtNachMs);
    // This loop sleeps and processes no events. The engine can open the file meanwhile, but the
    // load cannot go on to its end on this thread, which leaves time to close the document.
    while (!EngineArbeiter::instanz().istOffen(handle) && !frist.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(EngineArbeiter::instanz().istOffen(handle));
    EngineArbeiter::instanz().dokumentSchliessen(handle).waitForFinished();
    // The load then finds its document closed and fails with that message. The half-loaded file
    // must leave no trace in the model.
    EXPECT_EQ(test::fehlerVon(einfuegen), EngineArbeiter::geschlossenMeldung());
    vorher.gleich(*m, "halb geladen");

    // After all that the model works as before.
    test::warteAuf(seiten_bearbeitung::einfuegen(*m, gut, "gut.pdf", 0));
    // The failures above must also have released the lock for page operations, or this insertion
    // would be refused.
    EXPECT_EQ(m->seitenzahl(), 3);
    test::warteAuf(m->dispose());
}

TEST(Einfuegen, EinModellDasWaehrendDesLadensGehtSchliesstDasGeladene) {
    // Two documents are opened, the one of the model and the one being inserted. The load finds
    // the model gone, reports it through the future and closes what it opened.
    EXPECT_EQ(test::nichtsBleibtOffen([] {
                  auto m = oeffnen(test::pdfMitSeiten({"a"}));
                  test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
                  QFuture<void> einfuegen = seiten_bearbeitung::einfuegen(*m, test::pdfMitSeiten({"b"}), "b.pdf");
                  // Gone before the load has ended (no event loop ran).
                  m.reset();
                  EXPECT_EQ(test::fehlerVon(einfuegen), "Dokument ist geschlossen");
              }),
              2);
}

TEST(Einfuegen, WaehrendEinesLadensRuhtJedeAndereSeitenoperation) {
    auto m = oeffnen(mitUmriss({"Eins", "Zwei"}));
    // The turn gives the model a step that could be undone, which the checks on undo below need.
    seiten_bearbeitung::drehen(*m, {1});
    QFuture<void> einfuegen = seiten_bearbeitung::einfuegen(*m, test::pdfMitSeiten({"neu"}), "neu.pdf", 1);
    // If the load were already finished, the refusals below would test nothing.
    ASSERT_FALSE(einfuegen.isFinished());
    const QString besetzt = "Eine andere Seitenoperation läuft noch";
    // These operations work at once and throw. The ones further down return a future and report
    // the same message through it.
    const QList<std::pair<const char*, std::function<void()>>> andere{
        {"drehen", [&] { seiten_bearbeitung::drehen(*m, {0}); }},
        {"loeschen", [&] { seiten_bearbeitung::loeschen(*m, {0}); }},
        {"umordnen", [&] { seiten_bearbeitung::umordnen(*m, {1, 0}); }},
        {"tauschen", [&] { seiten_bearbeitung::tauschen(*m, 0, 1); }},
        {"umkehren", [&] { seiten_bearbeitung::umkehren(*m); }},
        {"verschieben", [&] { seiten_bearbeitung::verschieben(*m, 0, 1); }},
        {"duplizieren", [&] { seiten_bearbeitung::duplizieren(*m, {0}); }},
    };
    const Seitenliste vorher = m->seitenliste();
    for (const auto& [name, tun] : andere) {
        // The text stays empty if nothing is thrown, so an operation that was let through fails
        // the comparison.
        QString meldung;
        try {
            tun();
        } catch (const ZustandsFehler& e) {
            meldung = e.meldung();
        }
        EXPECT_EQ(meldung, besetzt) << name;
    }
    // Even a second insertion is refused and not queued.
    EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::einfuegen(*m, test::pdfMitSeiten({"x"}), "x.pdf")), besetzt);
    EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::leereSeitenEinfuegen(*m)), besetzt);
    EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::seitenErsetzen(*m, 0, 1, test::pdfMitSeiten({"x"}), "x.pdf", 0, 1)),
              besetzt);
    EXPECT_EQ(test::fehlerVon(neu_schreiben::neuSchreiben(*m, {0})), besetzt);
    // Undo waits too: the insertion would land on the undone list and bury
    // the step.
    EXPECT_FALSE(m->kannRueckgaengig());
    // The call is made although undo is not offered. It must do nothing, and the list compared
    // next is the very one from before.
    m->rueckgaengig();
    EXPECT_EQ(m->seitenliste(), vorher);

    test::warteAuf(einfuegen);
    ASSERT_EQ(m->seitenzahl(), 3);
    EXPECT_EQ(m->eintraege()[1]->seite->dokument(), m->quellen()[1]);
    // The old second page now stands at index 2 and keeps its turn, so the insertion worked on the
    // current list.
    EXPECT_EQ(m->eintraege()[2]->seite->drehung(), 1) << "inserted into the turned list";
    seiten_bearbeitung::drehen(*m, {0});
    // The three steps are the first turn, the insertion and this turn. Undoing two of them leads
    // back to the two pages.
    EXPECT_EQ(m->rueckgaengigStapel().size(), 3) << "the rule ends with the operation";
    m->rueckgaengig();
    m->rueckgaengig();
    EXPECT_EQ(m->seitenzahl(), 2);
    test::warteAuf(m->dispose());
}

TEST(Einfuegen, LeereSeiteInDerUngedrehtenGroesseIhrerNachbarin) {
    // The two pages differ in size, so the checks can tell which one a blank page was modelled on.
    auto m = oeffnen(test::pdfAusSeiten({{.breite = 595, .hoehe = 842}, {.breite = 300, .hoehe = 200}}));
    seiten_bearbeitung::drehen(*m, {0});
    // Width and height are given as shown, so a quarter turn of 595 × 842 makes the width 842.
    ASSERT_EQ(m->eintraege()[0]->seite->breite(), 842);
    const Seitenliste gedreht = m->seitenliste();

    test::warteAuf(seiten_bearbeitung::leereSeitenEinfuegen(*m, 0));
    ASSERT_EQ(m->seitenzahl(), 3);
    const QuellSeitePtr leer = m->eintraege()[1]->seite;
    // The blank page takes the size before the turn and has no turn of its own. Copying 842 × 595
    // would have made it landscape.
    EXPECT_EQ(std::tuple(leer->breite(), leer->hoehe(), leer->drehung()), std::tuple(595.0, 842.0, 0));
    // A document name starts with a prefix and a colon. Only the part behind it is compared.
    EXPECT_EQ(leer->dokument()->name().section(u':', 1), "Leere Seite");
    m->rueckgaengig();
    EXPECT_EQ(m->seitenliste(), gedreht) << "one step";

    // Without a page: after the last one, in its size; beyond the pages:
    // clamped to the last one.
    test::warteAuf(seiten_bearbeitung::leereSeitenEinfuegen(*m));
    test::warteAuf(seiten_bearbeitung::leereSeitenEinfuegen(*m, 17));
    ASSERT_EQ(m->seitenzahl(), 4);
    // Both blank pages follow the last page and take its 300 × 200 points. The second call reads
    // the size from the blank page the first one added.
    for (int i : {2, 3})
        EXPECT_EQ(std::pair(m->eintraege()[i]->seite->breite(), m->eintraege()[i]->seite->hoehe()),
                  std::pair(300.0, 200.0));
    test::warteAuf(m->dispose());
}

TEST(Einfuegen, BlaetterMitIhrenTextenUndAnmerkungenInEinemSchritt) {
    auto m = oeffnen(test::pdfMitSeiten({"Inhalt"}));
    const Seitenliste vorher = m->seitenliste();
    const auto text = std::make_shared<const SeitenText>();
    const AnmerkungPtr link = Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{1, 1}, {9, 9}}});
    // Two sheets with only one list of annotations are refused. The call further down passes three
    // lists, as many as there are pages afterwards: the two sheets and the old page.
    EXPECT_TRUE(test::fehlerVon(seiten_bearbeitung::blaetterVoranstellen(*m, {{text}, {}}, {{link}},
                                                                         "Inhaltsverzeichnis", 595, 842))
                    .contains("Anmerkungsliste"));
    // The refusal comes before the sheets are added.
    EXPECT_EQ(m->seitenliste(), vorher);

    test::warteAuf(
        seiten_bearbeitung::blaetterVoranstellen(*m, {{text}, {}}, {{link}, {}, {}}, "Inhaltsverzeichnis", 500, 700));
    ASSERT_EQ(m->seitenzahl(), 3);
    // The sheet holds the very text object that was handed over. The second sheet had none and
    // stays empty.
    EXPECT_EQ(m->eintraege()[0]->seitenTexte, QList<SeitenTextPtr>{text});
    EXPECT_EQ(m->eintraege()[0]->anmerkungen, QList<AnmerkungPtr>{link});
    EXPECT_TRUE(m->eintraege()[1]->seitenTexte.isEmpty());
    EXPECT_EQ(m->eintraege()[1]->seite->breite(), 500);
    // The list for the old page was empty, so its entry stays the same object.
    EXPECT_EQ(m->eintraege()[2], vorher->at(0));
    // Sheets, texts and annotations form one step, so a single undo removes them together.
    ASSERT_EQ(m->rueckgaengigStapel().size(), 1);
    m->rueckgaengig();
    EXPECT_EQ(m->seitenliste(), vorher);
    test::warteAuf(m->dispose());
}

// ---- Replacing -------------------------------------------------------------------------------------

TEST(Ersetzen, LesezeichenErsetzterSeitenFuehrenAufDieNeuen) {
    auto m = oeffnen(mitUmriss({"Eins", "Zwei", "Drei", "Vier"}));
    const QByteArray neu = mitUmriss({"Neu eins", "Neu zwei", "Neu drei"});
    const Seitenliste vorher = m->seitenliste();
    // The counter is kept to show that redirecting bookmarks does not count as a change of the
    // bookmarks.
    const int stand = m->stand(AenderungsArt::lesezeichen);

    // Two pages by three: the second replaced page's bookmark leads to the
    // second new page; the new file's own outline is not taken over.
    EXPECT_EQ(test::warteAuf(seiten_bearbeitung::seitenErsetzen(*m, 1, 2, neu, "neu.pdf", 0, 5)), 3);
    // Five source pages were asked for and three exist, so three are taken. The new length is 4 -
    // 2 + 3 = 5.
    ASSERT_EQ(m->seitenzahl(), 5);
    EXPECT_EQ(m->eintraege()[1]->seite->dokument(), m->quellen()[1]);
    EXPECT_EQ(m->eintraege()[4], vorher->at(3));
    // The bookmarks were not loaded by hand, so the replacement has done it. "Vier" moves from 4
    // to 5 because one page more stands before it.
    EXPECT_EQ(zeichenImModell(*m),
              (QList<test::UmrissEintrag>{{"Eins", 1}, {"Zwei", 2}, {"Drei", 3}, {"Vier", 5}}));
    EXPECT_EQ(m->stand(AenderungsArt::lesezeichen), stand);
    EXPECT_EQ(m->daten().ebenen.size(), 0);
    // Saving here checks that the redirected bookmarks also lead to the new pages in the file, not
    // only in the model.
    gespeichertPruefen(*m, {{m->quellen()[0].get(), {"Eins", "Zwei", "Drei", "Vier"}},
                            {m->quellen()[1].get(), {"Neu eins", "Neu zwei", "Neu drei"}}});

    // Undone, the bookmarks find their old pages again.
    m->rueckgaengig();
    // The replaced pages are back in the list, so the bookmarks need no undo step of their own.
    EXPECT_EQ(zeichenImModell(*m),
              (QList<test::UmrissEintrag>{{"Eins", 1}, {"Zwei", 2}, {"Drei", 3}, {"Vier", 4}}));
    m->wiederholen();

    // Three pages by one: all three bookmarks lead to it.
    EXPECT_EQ(test::warteAuf(seiten_bearbeitung::seitenErsetzen(*m, 0, 3, neu, "neu.pdf", 2, 1)), 1);
    // "Zwei" and "Drei" already led to pages that had replaced theirs, and those are now replaced
    // in turn, so the redirection has to be followed twice. "Vier" moves from 5 to 3, since three
    // pages became one.
    EXPECT_EQ(zeichenImModell(*m),
              (QList<test::UmrissEintrag>{{"Eins", 1}, {"Zwei", 1}, {"Drei", 1}, {"Vier", 3}}));
    test::warteAuf(m->dispose());
}

TEST(Ersetzen, FalscheBereiche) {
    auto m = oeffnen(mitUmriss({"Eins", "Zwei", "Drei"}));
    test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    const QByteArray neu = test::pdfMitSeiten({"a", "b"});
    struct Fall {
        const char* name;
        // `start` and `anzahl` describe the pages to replace, `erste` and `zahl` those taken from
        // the source. All are indices from 0 or counts, while the messages number pages from 1.
        int start, anzahl, erste, zahl;
        QString meldung;
        qint64 geoeffnet;
    };
    // The range in the document is checked before anything is loaded, so no file is opened. The
    // range in the source needs its page count, so the file is opened once and must be closed
    // again. Start 2 with two pages reads as "3 bis 4".
    const QList<Fall> faelle{
        {"hinter dem Ende", 2, 2, 0, 1, "Seiten 3 bis 4 gibt es nicht", 0},
        {"vor dem Anfang", -1, 1, 0, 1, "Seiten 0 bis 0 gibt es nicht", 0},
        {"keine Seite", 0, 0, 0, 1, "Seiten 1 bis 0 gibt es nicht", 0},
        {"Quelle zu kurz", 0, 1, 2, 1, "Die gewählten Seiten fehlen in neu.pdf", 1},
        {"Quelle vor dem Anfang", 0, 1, -1, 2, "Die gewählten Seiten fehlen in neu.pdf", 1},
        {"keine Quellseite", 0, 1, 0, 0, "Die gewählten Seiten fehlen in neu.pdf", 1},
    };
    for (const Fall& f : faelle) {
        const Stand vorher(*m);
        // The expected number also shows at which point the error was found: 0 before the load, 1
        // after it.
        EXPECT_EQ(test::nichtsBleibtOffen([&] {
                      EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::seitenErsetzen(*m, f.start, f.anzahl, neu,
                                                                                   "neu.pdf", f.erste, f.zahl)),
                                f.meldung)
                          << f.name;
                  }),
                  f.geoeffnet)
            << f.name;
        vorher.gleich(*m, f.name);
    }
    const auto geschuetzt = test::verschluesselt(neu, "benutzer", "eigner");
    const Stand vorher(*m);
    EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::seitenErsetzen(*m, 0, 1, *geschuetzt, "neu.pdf", 0, 1)),
              EngineArbeiter::passwortMeldung());
    vorher.gleich(*m, "geschützt");
    test::warteAuf(m->dispose());
}

// ---- Merging and extracting ---------------------------------------------------------------

TEST(Zusammenfuehren, NeuesModellOhneSchrittUndUngespeichert) {
    // An empty list is an error and does not give a document without pages.
    EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::zusammenfuehren({}, "leer.pdf")), "Keine Dateien zum Zusammenführen");

    auto eine = test::warteAuf(
        seiten_bearbeitung::zusammenfuehren({{test::pdfMitSeiten({"a", "b"}), "a.pdf"}}, "Zusammengeführt.pdf"));
    EXPECT_EQ(eine->seitenzahl(), 2);
    EXPECT_EQ(eine->name(), "Zusammengeführt.pdf");
    // The result has a name but no path, so it is not tied to one of the merged files.
    EXPECT_FALSE(eine->pfad());
    EXPECT_FALSE(eine->daten().schutz);
    EXPECT_FALSE(eine->kannRueckgaengig());
    EXPECT_FALSE(eine->ungespeichert());
    test::warteAuf(eine->dispose());

    const QList<DateiDaten> drei{{mitUmriss({"Eins"}), "eins.pdf"},
                                 {fixture("formular_mupdf.pdf"), "formular.pdf"},
                                 {mitUmriss({"Zwei", "Drei"}), "zwei.pdf"}};
    auto m = test::warteAuf(seiten_bearbeitung::zusammenfuehren(drei, "Zusammengeführt.pdf"));
    // The files bring 1 + 3 + 2 pages, in the order of the list.
    ASSERT_EQ(m->seitenzahl(), 6);
    EXPECT_EQ(m->quellen().size(), 3);
    EXPECT_FALSE(m->kannRueckgaengig());
    EXPECT_FALSE(m->ungespeichert()) << "the merged attachments count as saved";
    // The one attachment comes from the form, which is not the first file here.
    EXPECT_EQ(m->daten().anhaenge.size(), 1);
    test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    // The outlines follow each other in file order, each moved by the pages before it: "Zwei" is
    // page 1 of its file and lands on 1 + 3 + 1 = 5.
    EXPECT_EQ(zeichenImModell(*m), (QList<test::UmrissEintrag>{
                                       {"Eins", 1}, {"Anfang", 2}, {"Mitte", 3}, {"Ende", 4}, {"Zwei", 5}, {"Drei", 6}}));
    gespeichertPruefen(*m, {{m->quellen()[0].get(), {"Eins"}},
                            {m->quellen()[1].get(), QuellTexte::aus(fixture("formular_mupdf.pdf"))},
                            {m->quellen()[2].get(), {"Zwei", "Drei"}}});
    test::warteAuf(m->dispose());

    // A file that cannot be loaded ends the merge, named, wherever it
    // stands; nothing stays open. A file protected only against changes
    // needs no password and merges.
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"c"}), "benutzer", "eigner");
    // The password for opening is empty and only the owner's is set. Reading needs no password,
    // although changing and printing are forbidden.
    const QByteArray nurEigner = test::qpdfUmschreiben(
        test::pdfMitSeiten({"e"}), {"--encrypt", "", "eigner", "256", "--modify=none", "--print=none", "--"});
    const QByteArray gut = test::pdfMitSeiten({"a"});
    const QByteArray kaputt = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog";
    const QString kennwort = "„c.pdf“ ist mit einem Kennwort geschützt und lässt sich nur mit ihm öffnen";
    // The unreadable file stands at different places, also behind files that were loaded without
    // trouble. With two bad files the message names the one that comes first in the list.
    const struct {
        QList<DateiDaten> dateien;
        QString fehler;
    } faelle[] = {
        {{{gut, "a.pdf"}, {nurEigner, "e.pdf"}, {*geschuetzt, "c.pdf"}}, kennwort},
        {{{*geschuetzt, "c.pdf"}, {gut, "a.pdf"}}, kennwort},
        {{{gut, "a.pdf"}, {kaputt, "k.pdf"}, {*geschuetzt, "c.pdf"}}, "„k.pdf“ ist beschädigt"},
        {{{kaputt, "k.pdf"}, {gut, "a.pdf"}}, "„k.pdf“ ist beschädigt"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.fehler.toStdString());
        // Only the error and the closing are checked. The number of files opened is not compared,
        // as it may differ with the place of the bad one.
        test::nichtsBleibtOffen(
            [&] { EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::zusammenfuehren(f.dateien, "x.pdf")), f.fehler); });
    }
    auto mitEigner = test::warteAuf(seiten_bearbeitung::zusammenfuehren({{gut, "a.pdf"}, {nurEigner, "e.pdf"}}, "x.pdf"));
    EXPECT_EQ(mitEigner->seitenzahl(), 2);
    test::warteAuf(mitEigner->dispose());
}

TEST(Extrahieren, GewaehlteSeitenInIhrerFolge) {
    auto m = oeffnen(mitUmriss({"Eins", "Zwei", "Drei"}));
    // The turn shows that the extract takes the page as it stands in the model, not as it is in
    // the source.
    seiten_bearbeitung::drehen(*m, {2});
    test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    const Stand vorher(*m);
    // The selection is a set, so its order says nothing: pages 3 and 1 come out in document order.
    const QByteArray pdf = test::warteAuf(seiten_bearbeitung::extrahieren(*m, {2, 0}));
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0);
    EXPECT_EQ(test::seitenTexte(pdf), (QStringList{"Eins", "Drei"}));
    auto wieder = oeffnen(pdf);
    // The turned page is the second one of the extract, and its turn must have been written to the
    // file.
    EXPECT_EQ(wieder->eintraege()[1]->seite->drehung(), 1);
    test::warteAuf(wieder->dispose());

    EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::extrahieren(*m, {})), "Keine Seiten zum Extrahieren gewählt");
    // One index outside the document refuses the whole selection. Nothing is extracted from the
    // rest.
    EXPECT_EQ(test::fehlerVon(seiten_bearbeitung::extrahieren(*m, {1, 3})), "Seite 4 gibt es nicht");
    // Extracting writes a file from the model but leaves its pages, steps and bookmarks alone.
    vorher.gleich(*m, "extrahieren");

    // `extrahieren` returns only bytes and does not say what was left out. Saving the whole model
    // shows whether this build writes bookmarks at all.
    const QStringList ohne = test::warteAuf(dokument_speichern::speichern(*m)).uebersprungen;
    test::warteAuf(m->dispose());
    if (ohne.contains(sprache::tr("Lesezeichen"))) {
        std::cout << "[   NOTE   ] outline of the extract not checked: this build writes none" << std::endl;
        return;
    }
    EXPECT_EQ(test::qpdfUmriss(pdf), (QList<test::UmrissEintrag>{{"Eins", 1}, {"Drei", 2}}))
        << "bookmarks of pages left out are dropped";
}

// ---- Manuals of the TeX distribution ----------------------------------------------------------

TEST(EchteDateien, EinfuegenErsetzenZusammenfuehrenUndExtrahieren) {
    // 197 pages with layers and an outline (pdfTeX), 48 pages with an
    // outline and file-attachment annotations (XeTeX / dvipdfmx).
    const QByteArray microtype = handbuch("/usr/share/doc/texlive-doc/latex/microtype-de/microtype-DE.pdf");
    const QByteArray dvipdfmx = handbuch("/usr/share/doc/texlive-doc/dvipdfmx/dvipdfmx.pdf");
    // Both manuals are needed, so one missing file skips the whole test.
    if (microtype.isEmpty() || dvipdfmx.isEmpty())
        GTEST_SKIP() << "TeX manuals not installed";
    // A copy of the form made by qpdf, with an attachment qpdf added.
    QTemporaryDir ordner;
    const QString anhang = ordner.filePath("liesmich.txt");
    {
        QFile d(anhang);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("Von qpdf angehängt");
    }
    const QByteArray formular =
        test::qpdfUmschreiben(fixture("formular_mupdf.pdf"), {"--object-streams=generate", "--add-attachment", anhang, "--"});
    ASSERT_FALSE(formular.isEmpty());
    // The texts are read once for each source and used for the saved file, the extract and the
    // merge.
    const QuellTexte texteMicrotype = QuellTexte::aus(microtype);
    const QuellTexte texteDvipdfmx = QuellTexte::aus(dvipdfmx);
    const QuellTexte texteFormular = QuellTexte::aus(formular);

    auto m = lange(dokument_laden::oeffnen(dvipdfmx, "dvipdfmx.pdf"));
    // With the bookmarks loaded first, the insertion adds those of the second manual to the list
    // right away.
    lange(lesezeichen_bearbeitung::lesezeichen(*m));
    lange(seiten_bearbeitung::einfuegen(*m, microtype, "microtype-DE.pdf", 10));
    EXPECT_EQ(m->seitenzahl(), 48 + 197);
    // The bookmarks as qpdf reads them from both files: the manual's own
    // behind the inserted pages, the inserted manual's from page 11 on.
    QList<test::UmrissEintrag> erwarteteZeichen;
    // The first ten pages stay in front of the insertion, so only bookmarks from page 11 on move
    // by 197. An entry without a page keeps its 0.
    for (test::UmrissEintrag z : test::qpdfUmriss(dvipdfmx)) {
        z.seite += z.seite > 10 ? 197 : 0;
        erwarteteZeichen << z;
    }
    // All pages of the inserted manual move by the ten before them, entries without a page
    // excepted.
    for (test::UmrissEintrag z : test::qpdfUmriss(microtype)) {
        z.seite += z.seite > 0 ? 10 : 0;
        erwarteteZeichen << z;
    }
    // This makes sure that the inserted manual has an outline of its own, or its part of the
    // comparison would be empty.
    EXPECT_GT(erwarteteZeichen.size(), test::qpdfUmriss(dvipdfmx).size());
    EXPECT_EQ(zeichenImModell(*m), erwarteteZeichen);
    const qsizetype anhaenge = m->daten().anhaenge.size();
    // Two pages become three, which is the + 1 in the page count below.
    EXPECT_EQ(lange(seiten_bearbeitung::seitenErsetzen(*m, 0, 2, formular, "formular.pdf", 0, 3)), 3);
    EXPECT_EQ(m->daten().anhaenge.size(), anhaenge) << "replacing pages brings no attachments";
    // The deletion takes two pages of the first manual. The move then puts the first page of the
    // form at the very end, so it becomes index 243 of 244 pages.
    seiten_bearbeitung::loeschen(*m, {5, 6});
    seiten_bearbeitung::verschieben(*m, 0, m->seitenzahl());
    ASSERT_EQ(m->seitenzahl(), 48 + 197 + 1 - 2);
    // All three sources are now mixed and out of their first order, so each page has to be matched
    // with the source it came from.
    gespeichertPruefen(*m, {{m->quellen()[0].get(), texteDvipdfmx},
                            {m->quellen()[1].get(), texteMicrotype},
                            {m->quellen()[2].get(), texteFormular}});

    // Pages across all three sources, extracted in ascending order.
    QSet<int> auszugSeiten{200, 3, 9, 10, 243};
    // The chosen pages come from each source: index 3 from the first manual, 9, 10 and 200 from
    // the inserted one, and 243 is the page of the form that was moved to the end.
    QByteArray auszug;
    try {
        auszug = lange(seiten_bearbeitung::extrahieren(*m, auszugSeiten));
    } catch (const DienstFehlt&) {
        // A build that cannot write form fields yet: the form's page stays out.
        auszugSeiten.remove(243);
        auszug = lange(seiten_bearbeitung::extrahieren(*m, auszugSeiten));
    }
    EXPECT_EQ(test::qpdfPruefen(auszug).first, 0);
    // A QSet has no order. The indices are sorted so that the k-th one belongs to the k-th page of
    // the extract.
    QList<int> folgeAuszug(auszugSeiten.begin(), auszugSeiten.end());
    std::sort(folgeAuszug.begin(), folgeAuszug.end());
    // The extract reports no skipped pass: each page may show its hidden
    // layers or not, but it must be the right page in the right place.
    const QStringList auszugTexte = test::seitenTexte(auszug);
    ASSERT_EQ(auszugTexte.size(), folgeAuszug.size());
    for (qsizetype k = 0; k < folgeAuszug.size(); ++k) {
        const QuellSeitePtr& s = m->eintraege()[folgeAuszug[k]]->seite;
        // The source is found by comparing documents, since the place in the list no longer tells
        // it.
        const QuellTexte& quelle = s->dokument() == m->quellen()[0]   ? texteDvipdfmx
                                   : s->dokument() == m->quellen()[1] ? texteMicrotype
                                                                      : texteFormular;
        EXPECT_TRUE(quelle.passt(s->nummer(), auszugTexte[k], false)) << "Auszugsseite " << k + 1;
    }
    lange(m->dispose());

    // Merged: the form with its attachment first, so that the result keeps
    // it, then both manuals.
    auto z = lange(seiten_bearbeitung::zusammenfuehren(
        {{formular, "formular.pdf"}, {dvipdfmx, "dvipdfmx.pdf"}, {microtype, "microtype-DE.pdf"}},
        "Zusammengeführt.pdf"));
    ASSERT_EQ(z->seitenzahl(), 3 + 48 + 197);
    // The form stands first here. When its pages replaced others above, its attachments were left
    // out.
    EXPECT_EQ(z->daten().anhaenge.size(), 2) << "the form's own and the one qpdf added";
    // A merged model starts without loaded bookmarks, and the check of the saved file needs them.
    lange(lesezeichen_bearbeitung::lesezeichen(*z));
    gespeichertPruefen(*z, {{z->quellen()[0].get(), texteFormular},
                            {z->quellen()[1].get(), texteDvipdfmx},
                            {z->quellen()[2].get(), texteMicrotype}});
    lange(z->dispose());
}
