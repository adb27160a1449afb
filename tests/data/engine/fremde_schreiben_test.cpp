// Writing changes to annotations of other programs and the document's
// attachments into a document being saved.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/schreiben_testhilfe.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// One page (origin (10, 20)) with comments of another program: a highlight
// with its pop-up and a thread of two replies (the first with a pop-up of
// its own), a note with a name, two squares without names lying within half
// a point of each other, and a circle.
QByteArray kommentarPdf() {
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 410 420] "
        "/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] >>",
        "<< /Type /Annot /Subtype /Highlight /NM (h1) /Rect [60 320 160 340] /T (Anna) /Contents (Wichtig) "
        "/QuadPoints [60 340 160 340 60 320 160 320] /C [1 1 0] /Popup 5 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Parent 4 0 R /Rect [200 300 300 380] >>",
        "<< /Type /Annot /Subtype /Text /IRT 4 0 R /T (Bert) /Contents (Gesehen) /M (D:20240101120000Z) "
        "/Rect [60 340 80 360] /Popup 7 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Parent 6 0 R /Rect [200 200 300 280] >>",
        "<< /Type /Annot /Subtype /Text /IRT 6 0 R /T (Anna) /Contents (Danke) /M (D:20240102120000Z) "
        "/Rect [60 340 80 360] >>",
        "<< /Type /Annot /Subtype /Text /NM (n1) /Rect [20 370 40 390] /T (Carla) /Contents (Alt) >>",
        "<< /Type /Annot /Subtype /Square /Rect [110 120 210 170] /T (Dora) /Contents (Eckig) /C [0 0 1] >>",
        "<< /Type /Annot /Subtype /Square /Rect [110.2 120.3 210.1 170.2] /Contents (Zweites) /C [0 0 1] >>",
        "<< /Type /Annot /Subtype /Circle /NM (k1) /Rect [300 50 350 100] /Contents (Rund) >>",
    });
}

QDateTime zeit(int tag) { return QDateTime(QDate(2024, 3, tag), QTime(8, 0), Qt::UTC); }

struct Gelesen {
    QList<FremdeAnmerkungPtr> fremde;
    QList<int> subtypen;
};

Gelesen lesen(const QByteArray& pdf) {
    test::OffenesDokument dokument(pdf);
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    return {e.fremde.value(0), dokument.subtypen(0)};
}

QByteArray schreiben(const QByteArray& pdf, const QList<FremdeAnmerkungPtr>& fremde, bool mitAntworten = true) {
    test::OffenesDokument dokument(pdf);
    test::warte(as::fremdeInDokument(dokument.handle(), {{0, fremde}}, mitAntworten));
    return test::gespeichert(dokument);
}

AnhangPtr anhang(const QString& name, const QByteArray& daten, const QString& beschreibung = {},
                 std::optional<int> seite = std::nullopt) {
    return std::make_shared<const Anhang>(Anhang{name, daten, beschreibung, seite});
}

}  // namespace

TEST(FremdeSchreiben, EntfernenAendernUndAntworten) {
    const Gelesen vorher = lesen(kommentarPdf());
    ASSERT_EQ(vorher.fremde.size(), 5);
    ASSERT_EQ(vorher.fremde[0]->antworten.size(), 2);

    QList<FremdeAnmerkungPtr> fremde = vorher.fremde;
    fremde[0] = fremde[0]->kopie({.entfernt = true});
    fremde[1] = fremde[1]->kopie({.text = QStringLiteral("Neu")});
    fremde[2] = fremde[2]->kopie({.eigeneAntworten = QList<Antwort>{{"Erik", "Erledigt so", zeit(5)}},
                                  .status = KommentarStatus::angenommen});
    fremde[3] = fremde[3]->kopie({.text = QStringLiteral("Zweites geändert")});
    const QByteArray gespeichert = schreiben(kommentarPdf(), fremde);

    // The highlight goes with its pop-up and its whole thread: left behind,
    // the replies would come back as comments of their own.
    QList<int> subtypen;
    for (const test::AnnotDaten& a : test::annotationen(gespeichert, 0, {}))
        subtypen << a.typ;
    EXPECT_EQ(subtypen, (QList<int>{1, 5, 5, 6, 1, 1}));
    const Gelesen nachher = lesen(test::antwortenVerknuepfen(gespeichert));
    ASSERT_EQ(nachher.fremde.size(), 4);
    EXPECT_EQ(nachher.fremde[0]->name, "n1");
    EXPECT_EQ(nachher.fremde[0]->text, "Neu");
    // The first square of the two look-alikes takes the replies, the second
    // the changed text.
    EXPECT_EQ(nachher.fremde[1]->text, "Eckig");
    EXPECT_EQ(nachher.fremde[1]->eigeneAntworten, (QList<Antwort>{{"Erik", "Erledigt so", zeit(5)}}));
    EXPECT_EQ(nachher.fremde[1]->status, KommentarStatus::angenommen);
    EXPECT_EQ(nachher.fremde[2]->text, "Zweites geändert");
    EXPECT_EQ(nachher.fremde[3]->text, "Rund");

    const QList<test::AnnotDaten> seite =
        test::annotationen(gespeichert, 0, {"VelmorID", "VelmorIRT", "T", "State", "Contents"});
    EXPECT_EQ(seite[1].werte["VelmorID"], "f0x2");
    EXPECT_FALSE(seite[2].werte["VelmorID"]);
    EXPECT_EQ(seite[4].werte["VelmorIRT"], "f0x2");
    // The status note names the author of the last own reply, at the
    // square's top-left corner.
    EXPECT_EQ(seite[5].werte["State"], "Accepted");
    EXPECT_EQ(seite[5].werte["T"], "Erik");
    EXPECT_EQ(seite[5].werte["Contents"], "Erik hat den Status auf \"Angenommen\" gesetzt");
    EXPECT_NEAR(seite[5].rechteck.links, 110, 1e-3);
    EXPECT_NEAR(seite[5].rechteck.oben, 170, 1e-3);
}

TEST(FremdeSchreiben, NameVorRechteckUndNichtsOhneAntworten) {
    const Gelesen vorher = lesen(kommentarPdf());
    // Found by its name although its rectangle moved.
    FremdeAnmerkungsFelder verschoben = *vorher.fremde[1];
    verschoben.rechteck = {200, 200, 220, 220};
    const FremdeAnmerkungPtr notiz = FremdeAnmerkung::neu(verschoben)->kopie({.text = QStringLiteral("Per Name")});
    // Without /NM the rectangle decides: this one matches nothing.
    FremdeAnmerkungsFelder daneben = *vorher.fremde[2];
    daneben.rechteck.links += 1;
    const FremdeAnmerkungPtr weg = FremdeAnmerkung::neu(daneben)->kopie({.entfernt = true});
    // A new reply alone is no change when replies are not written.
    const FremdeAnmerkungPtr nurAntwort =
        vorher.fremde[4]->kopie({.eigeneAntworten = QList<Antwort>{{"Erik", "Hm", zeit(6)}}});

    const QByteArray gespeichert =
        schreiben(kommentarPdf(), {vorher.fremde[0], notiz, weg, vorher.fremde[3], nurAntwort}, false);
    const Gelesen nachher = lesen(gespeichert);
    EXPECT_EQ(nachher.subtypen, lesen(kommentarPdf()).subtypen);
    EXPECT_EQ(nachher.fremde[1]->text, "Per Name");
    EXPECT_EQ(nachher.fremde[4]->eigeneAntworten, QList<Antwort>());
    EXPECT_FALSE(gespeichert.contains("/VelmorID"));
}

TEST(FremdeSchreiben, EigeneAntwortenImDokumentWeichenDerListe) {
    // A note of another program as an update finds it after an earlier
    // save: an own reply (with its pop-up) and a reply of the other program.
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>",
        "<< /Type /Annot /Subtype /Text /NM (e) /Rect [10 200 30 220] /T (Anna) /Contents (Frage) >>",
        "<< /Type /Annot /Subtype /Text /IRT 4 0 R /T (Ich) /Contents (Alt) /F 32 /VelmorAntwort (1) "
        "/M (D:20240301080000Z) /Rect [10 200 30 220] /Popup 6 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Parent 5 0 R /Rect [100 100 200 150] >>",
        "<< /Type /Annot /Subtype /Text /IRT 4 0 R /T (Bert) /Contents (Auch) /M (D:20240302080000Z) "
        "/Rect [10 200 30 220] >>",
    });
    const FremdeAnmerkungsFelder gelesen{.name = "e",
                                         .antworten = {{"Bert", "Auch", zeit(2)}},
                                         .eigeneAntworten = {{"Ich", "Alt", zeit(1)}},
                                         .typ = 1,
                                         .rechteck = {10, 200, 30, 220},
                                         .text = "Frage"};
    const FremdeAnmerkungPtr e = FremdeAnmerkung::neu(gelesen);
    const Antwort neu{"Ich", "Neu", zeit(3)};
    struct Fall {
        const char* name;
        FremdeAnmerkungPtr f;
        QStringList texte;  // of the page's annotations after the pass
    };
    const Fall faelle[] = {
        {"reply changed", e->kopie({.eigeneAntworten = QList<Antwort>{neu}}), {"Frage", "Auch", "Neu"}},
        {"reply deleted", e->kopie({.eigeneAntworten = QList<Antwort>{}}), {"Frage", "Auch"}},
        {"state changed", e->kopie({.status = KommentarStatus::erledigt}),
         {"Frage", "Auch", "Alt", "Ich hat den Status auf \"Erledigt\" gesetzt"}},
        // Written again unchanged: still one copy of it.
        {"unchanged", e, {"Frage", "Auch", "Alt"}},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const QByteArray gespeichert = test::antwortenVerknuepfen(schreiben(pdf, {fall.f}));
        QStringList texte;
        for (const test::AnnotDaten& a : test::annotationen(gespeichert, 0, {"Contents"}))
            texte << a.werte["Contents"].value_or(QString());
        EXPECT_EQ(texte, fall.texte);
        // Read back, the thread is whole and the own replies are the list.
        const Gelesen nachher = lesen(gespeichert);
        ASSERT_EQ(nachher.fremde.size(), 1);
        EXPECT_EQ(nachher.fremde[0]->antworten, gelesen.antworten);
        EXPECT_EQ(nachher.fremde[0]->eigeneAntworten, fall.f->eigeneAntworten);
    }
}

TEST(Anhaenge, GleicheNamenBekommenEineNummer) {
    const std::pair<const char*, const char*> faelle[] = {
        {"bericht", "bericht (2)"}, {".profil", ".profil (2)"}, {"a.b.pdf", "a.b (2).pdf"}};
    for (const auto& [name, zweiter] : faelle) {
        QSet<QString> belegt;
        EXPECT_EQ(as::_freierName(name, belegt), name);
        EXPECT_EQ(as::_freierName(name, belegt), zweiter);
    }
}

TEST(Anhaenge, SchreibenUndWiederLesen) {
    const QByteArray pdf = test::pdfMitSeiten({"A"});
    test::OffenesDokument dokument(pdf);
    test::warte(as::anhaengeInDokument(
        dokument.handle(), {anhang("Plan.pdf", "erster", "Entwurf"), anhang("plan.PDF", "zweiter"),
                            anhang("", "ohne Namen"), anhang("Plan.pdf", QByteArray()),
                            anhang("Foto.jpg", "zur Anmerkung", {}, 0)}));
    const QByteArray gespeichert = test::gespeichert(dokument);

    test::OffenesDokument wieder(gespeichert);
    const QList<AnhangPtr> gelesen = test::warte(as::anhaengeLesen(wieder.quelle(), {}));
    // The engine keeps embedded files sorted by name.
    QMap<QString, AnhangPtr> nachName;
    for (const AnhangPtr& a : gelesen)
        nachName.insert(a->name, a);
    ASSERT_EQ(nachName.keys(), (QStringList{"Plan (3).pdf", "Plan.pdf", "plan (2).PDF"}));
    EXPECT_EQ(nachName["Plan.pdf"]->daten, "erster");
    EXPECT_EQ(nachName["Plan.pdf"]->beschreibung, "Entwurf");
    EXPECT_EQ(nachName["plan (2).PDF"]->daten, "zweiter");
    EXPECT_EQ(nachName["plan (2).PDF"]->beschreibung, QString());
    EXPECT_TRUE(nachName["Plan (3).pdf"]->daten.isEmpty());
    EXPECT_EQ(test::qpdfPruefen(gespeichert).first, 0);

    // Nothing of the document's own to write: no engine call at all, so
    // even a closed document does not fail.
    EXPECT_EQ(test::engineFehlerText([] {
                  test::warte(as::anhaengeInDokument(-1, {anhang("a.txt", "x", {}, 2)}));
                  test::warte(as::anhaengeInDokument(-1, {}));
              }),
              "(kein EngineFehler)");
}
