// What a save keeps of the links between annotations and fields of real
// files: pop-ups and their annotations, check boxes switched by the user,
// and the length limit of text fields.
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Runs PDFs, stored ones and ones built in memory, through the document model and checks what
// becomes of their links and limits. A test opens the bytes, may reorder pages or change field
// values, saves, and then reads the result back with qpdf or by opening it again, so the saved
// bytes are judged and not the model in memory. The length limit tests stop after opening, since
// they check only what was read. Each document is disposed of after its last use. A stored file
// that cannot be opened yields empty bytes here, not an error.
QByteArray fixture(const QString& name) {
    QFile datei(test::fixturesOrdner() + u'/' + name);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// Loading is asynchronous; waiting here hands the test a finished document, which it must end
// itself with dispose().
std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "test.pdf", {}));
}

// The objects of the file as qpdf reads them: "N 0 R" → dictionary.
QMap<QString, QJsonObject> objekte(const QByteArray& pdf) {
    // qpdf's JSON keeps the objects in the second element of its "qpdf" array, under keys such as
    // "obj:12 0 R". Cutting four characters leaves "12 0 R", the very form in which other objects
    // refer to it, so a reference can be looked up directly. The trailer's entry ends up under
    // "ler", which no reference names. Streams carry their dictionary one level deeper, and an
    // object that is no dictionary becomes an empty one.
    QMap<QString, QJsonObject> ergebnis;
    const QJsonObject alle = test::qpdfJson(pdf, {"qpdf"}).value("qpdf").toArray().at(1).toObject();
    for (auto it = alle.begin(); it != alle.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        ergebnis.insert(it.key().mid(4), o.contains("stream") ? o.value("stream").toObject().value("dict").toObject()
                                                               : o.value("value").toObject());
    }
    return ergebnis;
}

// Every pop-up: (its annotation's /Subtype, whether that annotation names
// the pop-up back with /Popup).
QList<std::pair<QString, bool>> popups(const QByteArray& pdf) {
    // A pop-up without /Parent, or with one that leads nowhere, still counts: its lookup gives an
    // empty dictionary and so the pair ("", false). A lost link therefore shows as a wrong entry,
    // a lost pop-up as a shorter list.
    const QMap<QString, QJsonObject> o = objekte(pdf);
    QList<std::pair<QString, bool>> liste;
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it->value("/Subtype").toString() != "/Popup")
            continue;
        const QJsonObject eltern = o.value(it->value("/Parent").toString());
        liste.append({eltern.value("/Subtype").toString(), eltern.value("/Popup").toString() == it.key()});
    }
    return liste;
}

}  // namespace

TEST(SpeichernVerweise, PopupsZeigenAufIhreAnmerkung) {
    const QByteArray quelle = fixture(QStringLiteral("annots.pdf"));
    // The starting state is asserted first, as the later comparisons mean something only if the
    // source has one pop-up linked both ways.
    ASSERT_EQ(popups(quelle), (QList<std::pair<QString, bool>>{{"/Highlight", true}}));
    auto m = oeffnen(quelle);
    ASSERT_EQ(m->seitenzahl(), 2);
    const QByteArray unveraendert = test::warteAuf(dokument_speichern::speichern(*m, true, false)).pdf;
    EXPECT_EQ(popups(unveraendert), (QList<std::pair<QString, bool>>{{"/Highlight", true}}));

    // The list is changed as a copy and takes effect only through seitenSetzen. Index 1 is the
    // second of the two pages, and the pop-up is expected to outlive its removal.
    QList<SeitenEintragPtr> liste = m->eintraege();
    liste.removeAt(1);
    m->seitenSetzen(liste);
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m, true, false)).pdf;
    EXPECT_EQ(popups(gespeichert), (QList<std::pair<QString, bool>>{{"/Highlight", true}})) << "with a page deleted";
    EXPECT_EQ(test::qpdfPruefen(gespeichert).first, 0) << test::qpdfPruefen(gespeichert).second.toStdString();
    test::warteAuf(m->dispose());
}

TEST(SpeichernVerweise, PopupsEinerAnmerkungNachSeitenumstellung) {
    // Pop-ups named by their /NM. On page 1 the highlight names p1 with
    // /Popup, while p2 shares its parent without being named; the circle
    // names no pop-up at all; p4's parent lies on page 2. Page 2's comment
    // has two pop-ups as well.
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [20 0 R 21 0 R 22 0 R] >>"},
        {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"},
        {10, "<< /Type /Annot /Subtype /Highlight /NM (h1) /Rect [10 10 90 30] /QuadPoints [10 30 90 30 10 10 90 10] "
             "/Contents (eins) /Popup 11 0 R >>"},
        {11, "<< /Type /Annot /Subtype /Popup /NM (p1) /Rect [100 100 200 150] /Parent 10 0 R >>"},
        {12, "<< /Type /Annot /Subtype /Popup /NM (p2) /Rect [100 160 200 210] /Parent 10 0 R >>"},
        {13, "<< /Type /Annot /Subtype /Circle /NM (c1) /Rect [10 40 60 90] /Contents (Kreis) >>"},
        {14, "<< /Type /Annot /Subtype /Popup /NM (p3) /Rect [100 220 200 270] /Parent 13 0 R >>"},
        {15, "<< /Type /Annot /Subtype /Popup /NM (p4) /Rect [210 100 290 150] /Parent 20 0 R >>"},
        {20, "<< /Type /Annot /Subtype /Highlight /NM (h2) /Rect [10 10 90 30] /QuadPoints [10 30 90 30 10 10 90 10] "
             "/Contents (zwei) /Popup 21 0 R >>"},
        {21, "<< /Type /Annot /Subtype /Popup /NM (p5) /Rect [100 100 200 150] /Parent 20 0 R >>"},
        {22, "<< /Type /Annot /Subtype /Popup /NM (p6) /Rect [100 160 200 210] /Parent 20 0 R >>"},
    });
    // Per pop-up: the /NM of its parent, which must stand on the pop-up's
    // own page, or "—" without /Parent.
    const auto eltern = [](const QByteArray& datei) {
        // Keyed by /NM and not by object number, because a rewritten file may number its objects
        // differently while the names stay comparable.
        const test::QpdfObjekte o = test::qpdfObjekte(datei);
        QMap<QString, QString> aus;
        const QJsonArray seiten = test::qpdfJson(datei, {"pages"}).value("pages").toArray();
        for (const QJsonValue& s : seiten) {
            const QJsonArray annots = o.dict(s.toObject().value("object")).value("/Annots").toArray();
            for (const QJsonValue& a : annots) {
                const QJsonObject d = o.dict(a);
                if (d.value("/Subtype").toString() != "/Popup")
                    continue;
                // The parent is sought in the page's /Annots by its reference text. For p4 that is
                // "20 0 R", which page 1 does not list, so the entry reads "fremd 20 0 R"; p1's
                // "10 0 R" is listed and gives the name h1.
                const QJsonValue p = d.value("/Parent");
                aus.insert(d.value("/NM").toString(),
                           p.isUndefined() ? QString("—")
                           : annots.contains(p) ? o.dict(p).value("/NM").toString()
                                                : "fremd " + p.toString());
            }
        }
        return aus;
    };
    // The "u:" is how qpdf's JSON marks a text string; it is not part of the /NM in the file.
    const QMap<QString, QString> vorher{{"u:p1", "u:h1"}, {"u:p2", "u:h1"}, {"u:p3", "u:c1"},
                                        {"u:p4", "fremd 20 0 R"}, {"u:p5", "u:h2"}, {"u:p6", "u:h2"}};
    ASSERT_EQ(eltern(pdf), vorher);

    // Page 2 first, page 1 turned, page 3 deleted: the pages are written anew.
    auto m = oeffnen(pdf);
    ASSERT_EQ(m->seitenzahl(), 3);
    m->seitenSetzen({m->eintraege()[1], m->eintraege()[0]});
    // Positions count from 0 in the new order, so 1 is the former page 1. Turning before
    // seitenSetzen would hit the other page.
    seiten_bearbeitung::drehen(*m, {1});
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    // The expectations below concern copied pages; had the save merely appended to the old file,
    // the old objects would still be there and prove nothing.
    ASSERT_FALSE(s.angehaengt);
    EXPECT_TRUE(s.uebersprungen.isEmpty()) << s.uebersprungen.join(", ").toStdString();
    // A parent on another page is no reference a page copy can keep.
    QMap<QString, QString> erwartet = vorher;
    erwartet["u:p4"] = "—";
    // p2, p3 and p6 are the hard cases: no annotation names them with /Popup, so their /Parent
    // cannot be recovered from the other side of the link.
    EXPECT_EQ(eltern(s.pdf), erwartet);
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << test::qpdfPruefen(s.pdf).second.toStdString();
    test::warteAuf(m->dispose());
}

TEST(SpeichernVerweise, KontrollkaestchenGeschaltetOhneDoppeltenSchluessel) {
    auto m = oeffnen(fixture(QStringLiteral("click_form.pdf")));
    formular_rechnen::FeldWerte werte;
    // The box is set to the opposite of its state in the file, so the save has a real change to
    // write whichever way the fixture stands. The size check stops the test if no field has that
    // name.
    for (const FormFeldZeiger& f : m->eintraege()[0]->felder)
        if (f->name == "checkbox")
            werte.insert(f->name, f->an() ? formular::aus : f->exportwert);
    ASSERT_EQ(werte.size(), 1);
    formular_bearbeitung::feldWerteSetzen(*m, werte);
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m, true, false)).pdf;
    const auto [code, ausgabe] = test::qpdfPruefen(gespeichert);
    EXPECT_EQ(code, 0) << ausgabe.toStdString();
    // A key written a second time beside the old one does not keep qpdf from reading the file, so
    // its messages are searched as well as its exit code.
    EXPECT_FALSE(ausgabe.contains("duplicated key")) << ausgabe.toStdString();

    auto wieder = oeffnen(gespeichert);
    for (const FormFeldZeiger& f : wieder->eintraege()[0]->felder) {
        if (f->name == "checkbox") {
            // The "?" stands in only if the stored value is empty, and makes the comparison fail
            // visibly instead of reading an empty optional.
            EXPECT_EQ(f->wert, werte.value("checkbox").value_or("?"));
        }
    }
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

TEST(SpeichernVerweise, HoechstlaengeEinesTextfeldsAusDerDatei) {
    auto m = oeffnen(fixture(QStringLiteral("maxlen_field.pdf")));
    ASSERT_EQ(m->eintraege()[0]->felder.size(), 1);
    const FormFeldZeiger feld = m->eintraege()[0]->felder[0];
    EXPECT_EQ(feld->maxLaenge, 2);
    EXPECT_EQ(feld->wert, "11111") << "a value that is too long already stays as the file has it";
    test::warteAuf(m->dispose());
}

TEST(SpeichernVerweise, HoechstlaengeVomElternfeldGeerbt) {
    // One text widget below a field tree; /MaxLen stands on the widget, its
    // parent or the root, where the nearest one counts.
    struct Fall {
        const char* name;
        // Extra entries for the dictionaries of objects 5, 6 and 7, from the root down to the
        // widget.
        QByteArray wurzel, mitte, widget;
        // 0 means no limit, which is also what a /MaxLen of the wrong type must give.
        int erwartet;
    };
    const QList<Fall> faelle = {
        {"on the parent", "", "/MaxLen 3", "", 3},
        {"on the root, two levels up", "/MaxLen 5", "", "", 5},
        {"the nearest wins", "/MaxLen 9", "/MaxLen 4", "/MaxLen 2", 2},
        {"none anywhere", "", "", "", 0},
        {"a limit that is no number", "/MaxLen (7)", "", "", 0},
    };
    for (const Fall& f : faelle) {
        // /FT stands only on the root, so the widget is a text field by inheritance alone. Its
        // seven characters exceed each limit used here.
        const QByteArray pdf = test::pdfAusNummerierten({
            {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /NeedAppearances true >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R] >>"},
            {5, "<< /T (adresse) /FT /Tx /Kids [6 0 R] " + f.wurzel + " >>"},
            {6, "<< /T (plz) /Parent 5 0 R /Kids [7 0 R] " + f.mitte + " >>"},
            {7, "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [20 20 120 40] /V (1234567) " + f.widget +
                    " >>"},
        });
        auto m = oeffnen(pdf);
        ASSERT_EQ(m->eintraege()[0]->felder.size(), 1) << f.name;
        // The full name joins the /T of objects 5 and 6 with a dot; the widget has no /T and adds
        // no part.
        EXPECT_EQ(m->eintraege()[0]->felder[0]->name, "adresse.plz") << f.name;
        EXPECT_EQ(m->eintraege()[0]->felder[0]->maxLaenge, f.erwartet) << f.name;
        test::warteAuf(m->dispose());
    }
}

TEST(SpeichernVerweise, SeitenbaumZaehltMehrSeitenAlsErHat) {
    // /Count says 4, the tree holds 2 pages: the last two cannot be read.
    const QByteArray inhalt = "BT /F1 12 Tf 20 170 Td (Seite) Tj ET";
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 /Resources << /Font << /F1 << /Type /Font /Subtype "
            "/Type1 /BaseFont /Helvetica >> >> >> >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>"},
        {5, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"},
    });
    auto m = oeffnen(pdf);
    // The model takes over the claimed count, so it holds two entries with no page behind them.
    ASSERT_EQ(m->seitenzahl(), 4);
    const UnlesbareSeiten fehlend = test::warteAuf(dokument_speichern::unlesbareSeiten(*m));
    ASSERT_EQ(fehlend.quellen.size(), 1);
    EXPECT_EQ(fehlend.quellen[0].gezaehlt, 4);
    EXPECT_EQ(fehlend.quellen[0].vorhanden, 2);
    // Positions count from 0, while the message below counts from 1: position 2 is its "Seite 3",
    // the first page missing.
    EXPECT_EQ(fehlend.positionen(), (QList<int>{2, 3}));

    // A save that still holds them says why it fails.
    try {
        test::warteAuf(dokument_speichern::speichern(*m, true, false));
        // Reached only if the save threw nothing; an exception of another type passes the catch
        // and fails the test too.
        ADD_FAILURE() << "saved pages that cannot be read";
    } catch (const ZustandsFehler& f) {
        EXPECT_EQ(f.meldung(), "Seite 3 lässt sich nicht lesen: die Datei zählt 4 Seiten, enthält aber nur 2");
    }
    // Without them the save writes what can be read.
    seiten_bearbeitung::loeschen(*m, {2, 3});
    // With positions 2 and 3 gone the claimed count no longer matters, and the two readable pages,
    // which share one content stream, each give the text "Seite".
    EXPECT_TRUE(test::warteAuf(dokument_speichern::unlesbareSeiten(*m)).quellen.isEmpty());
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m, true, false)).pdf;
    EXPECT_EQ(test::seitenTexte(gespeichert), (QStringList{"Seite", "Seite"}));
    EXPECT_EQ(test::qpdfPruefen(gespeichert).first, 0) << test::qpdfPruefen(gespeichert).second.toStdString();
    test::warteAuf(m->dispose());
}
