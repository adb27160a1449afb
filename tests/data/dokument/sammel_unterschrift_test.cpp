// Batch signing: target pages, output names, the placement on pages of
// another size, and whole runs over real files (a protected one, a signed
// one, burnt in).

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/stapel/sammel_unterschrift.h"
#include "data/signieren/signatur_vorbereiten.h"

#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// A handwritten signature spanning (x0, y0)–(x1, y1) in page space.
AnmerkungPtr unterschrift(double x0, double y0, double x1, double y1) {
    return Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                           .punkte = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}},
                           .striche = {{{0.1, 0.5}, {0.9, 0.5}}},
                           .farbe = 0xFF12304A,
                           .breite = 1});
}

PdfRechteck umriss(const QList<AnmerkungPtr>& liste) {
    PdfRechteck r = liste.first()->umriss();
    for (const AnmerkungPtr& a : liste)
        r = r.vereint(a->umriss());
    return r;
}

std::shared_ptr<PdfBearbeitung> geoeffnet(const QByteArray& pdf) {
    return warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("x.pdf")));
}

}  // namespace

TEST(SammelUnterschrift, ZielseitenUndNamen) {
    struct Fall {
        SammelSeite wo;
        int seite, anzahl;
        QList<int> erwartet;
    };
    const Fall faelle[] = {
        {SammelSeite::gleicheNummer, 4, 3, {2}},  {SammelSeite::gleicheNummer, 1, 3, {1}},
        {SammelSeite::ersteSeite, 4, 3, {0}},     {SammelSeite::letzteSeite, 0, 3, {2}},
        {SammelSeite::alleSeiten, 0, 3, {0, 1, 2}}, {SammelSeite::alleSeiten, 0, 0, {}},
        {SammelSeite::gleicheNummer, 0, 0, {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(sammel_unterschrift::sammelZielseiten(f.wo, f.seite, f.anzahl), f.erwartet)
            << int(f.wo) << " " << f.seite << " " << f.anzahl;
    const QString z = QStringLiteral("_unterschrieben");
    EXPECT_EQ(sammel_unterschrift::ausgabeName("Vertrag.PDF", z), "Vertrag_unterschrieben.pdf");
    EXPECT_EQ(sammel_unterschrift::ausgabeName("scan", z), "scan_unterschrieben.pdf");
    EXPECT_EQ(sammel_unterschrift::ausgabeName("a.pdf.pdf", z), "a.pdf_unterschrieben.pdf");
}

TEST(SammelUnterschrift, AnpassenHaeltAbstandZurNaechstenEcke) {
    struct Fall {
        const char* name;
        AnmerkungPtr a;
        double zielB, zielH, dx, dy;
    };
    const Fall faelle[] = {
        {"A4 auf A4", unterschrift(400, 50, 560, 100), 595.2, 842.3, 0, 0},
        {"unten rechts auf Letter", unterschrift(400, 50, 560, 100), 612, 792, 17, 0},
        {"oben links auf Letter", unterschrift(40, 700, 200, 760), 612, 792, 0, -50},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const AnmerkungPtr mitAntwort = f.a->kopie({.antworten = QList<Antwort>{{.autor = "A", .text = "t"}}});
        const QList<AnmerkungPtr> aus = sammel_unterschrift::sammelAnpassen({mitAntwort}, f.zielB, f.zielH, 595, 842);
        ASSERT_EQ(aus.size(), 1);
        EXPECT_NEAR(aus[0]->umriss().links - f.a->umriss().links, f.dx, 1e-9);
        EXPECT_NEAR(aus[0]->umriss().unten - f.a->umriss().unten, f.dy, 1e-9);
        // Replies stay with the source document.
        EXPECT_TRUE(aus[0]->antworten.isEmpty());
    }
    EXPECT_TRUE(sammel_unterschrift::sammelAnpassen({}, 612, 792, 595, 842).isEmpty());
}

// Placed on the pages as they are shown: a signature at the foot on the
// right of an upright page goes to the foot on the right of a turned page,
// upright there (it lay on its side along the left edge), and one taken
// from a turned page goes upright onto an upright one. A page whose media
// box does not start at 0 0 gets it at the same distance to its edges.
TEST(SammelUnterschrift, GedrehteSeitenUndVerschobeneUrsprunge) {
    const QByteArray gedreht = test::pdfAusSeiten({{.drehung = 90}});
    QByteArray verschoben = test::pdfAusSeiten({{}});
    const qsizetype i = verschoben.indexOf("/MediaBox [0 0 ");
    ASSERT_GE(i, 0);
    verschoben.replace(i, 15, "/MediaBox [9 9 ");
    const SammelVorlage aufrecht{.anmerkungen = {unterschrift(400, 50, 560, 100)}, .breite = 595, .hoehe = 842};
    // The same signature as placed on a page turned by 90 degrees: its box
    // in page space lies on its side near the right edge, the box's
    // content turned once.
    const AnmerkungPtr quer = Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                                              .punkte = Anmerkung::rahmenUm({595 - 75, 480}, 1, 160, 50),
                                              .striche = {{{0.1, 0.5}, {0.9, 0.5}}},
                                              .drehung = 1,
                                              .farbe = 0xFF12304A,
                                              .breite = 1});
    const SammelVorlage vonGedreht{.anmerkungen = {quer}, .breite = 595, .hoehe = 842, .drehung = 1};
    struct Fall {
        const char* name;
        const QByteArray& datei;
        const SammelVorlage& vorlage;
        PdfRechteck erwartet;
        int drehung;
    };
    const QByteArray aufrechtA4 = test::pdfMitSeiten({"A4"});
    const Fall faelle[] = {
        // Shown 842 x 595: right of the middle keeps its distance to the
        // right edge (647 ... 807 across, 50 ... 100 up), which the
        // quarter turn puts at x = 595 - 100 ... 595 - 50, y = 647 ... 807.
        {"aufrecht auf gedreht", gedreht, aufrecht, {495, 647, 545, 807}, 1},
        // Counted from the media box's corner, on a page 9 pt narrower:
        // 35 pt from its right edge, 50 pt above its foot.
        {"verschoben", verschoben, aufrecht, {391, 50, 551, 100}, 0},
        // Shown 842 x 595 with the signature at 400 ... 560 across,
        // 50 ... 100 up; onto the upright A4 page it keeps its distance to
        // the right edge: 153 ... 313.
        {"gedreht auf aufrecht", aufrechtA4, vonGedreht, {153, 50, 313, 100}, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QList<SammelErgebnis> e = warteAuf(sammel_unterschrift::sammelUnterschreiben(
            {{f.datei, "x.pdf"}}, f.vorlage, false, {}, SammelSeite::ersteSeite, QStringLiteral("_u")));
        ASSERT_EQ(e.size(), 1);
        ASSERT_TRUE(e[0].daten) << e[0].fehler.value_or("").toStdString();
        const QList<AnmerkungPtr> a = geoeffnet(*e[0].daten)->eintraege()[0]->anmerkungen;
        ASSERT_EQ(a.size(), 1);
        // The box read back holds half the line width and a margin more.
        EXPECT_NEAR(a[0]->umriss().links, f.erwartet.links, 2);
        EXPECT_NEAR(a[0]->umriss().unten, f.erwartet.unten, 2);
        EXPECT_NEAR(a[0]->umriss().rechts, f.erwartet.rechts, 2);
        EXPECT_NEAR(a[0]->umriss().oben, f.erwartet.oben, 2);
        EXPECT_EQ(a[0]->drehung, f.drehung);
    }
}

TEST(SammelUnterschrift, MehrereDateienMitGeschuetzterUndSignierter) {
    const QByteArray a4 = test::pdfMitSeiten({"A4"}, 595, 842);
    const QByteArray letter = test::pdfMitSeiten({"Letter"}, 612, 792);
    const QByteArray geschuetzt =
        test::qpdfUmschreiben(a4, {"--encrypt", "nutzer", "eigner", "256", "--"});
    ASSERT_FALSE(geschuetzt.isEmpty());
    // A certificate signature over the whole file: an update keeps it, a
    // rewrite would not.
    const int sig = test::ersteFreieNummer(1);
    const QByteArray signiert = test::pdfAusSeiten(
        {{.zusatz = "/Annots [" + QByteArray::number(sig + 1) + " 0 R]"}},
        {"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 100 200 300] "
         "/Contents <00> >>",
         "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signatur1) /Rect [0 0 0 0] /V " + QByteArray::number(sig) +
             " 0 R >>"});
    const SammelVorlage vorlage{.anmerkungen = {unterschrift(400, 50, 560, 100)}, .breite = 595, .hoehe = 842, .seite = 0};

    for (const bool abflachen : {false, true}) {
        SCOPED_TRACE(abflachen);
        QStringList gemeldet;
        const QList<SammelErgebnis> e = warteAuf(sammel_unterschrift::sammelUnterschreiben(
            {{a4, "a4.pdf"}, {letter, "Brief.PDF"}, {geschuetzt, "geheim.pdf"}, {signiert, "signiert.pdf"}}, vorlage,
            abflachen, [&](int n, int von, const QString& name) { gemeldet << QStringLiteral("%1/%2 %3").arg(n).arg(von).arg(name); },
            SammelSeite::ersteSeite, QStringLiteral("_unterschrieben")));
        EXPECT_EQ(gemeldet, QStringList({"1/4 a4.pdf", "2/4 Brief.PDF", "3/4 geheim.pdf", "4/4 signiert.pdf"}));
        ASSERT_EQ(e.size(), 4);
        ASSERT_TRUE(e[0].daten && e[1].daten);
        EXPECT_EQ(e[0].name, "a4_unterschrieben.pdf");
        EXPECT_EQ(e[1].name, "Brief_unterschrieben.pdf");
        EXPECT_FALSE(e[2].daten);
        EXPECT_EQ(e[2].name, "geheim.pdf");
        EXPECT_TRUE(e[2].fehler && !e[2].fehler->isEmpty());
        for (int i : {0, 1})
            EXPECT_EQ(test::qpdfPruefen(*e[i].daten).first, 0) << test::qpdfPruefen(*e[i].daten).second.toStdString();
        if (!abflachen) {
            // A4 keeps the coordinates, Letter moves by (+17, 0).
            const auto b4 = geoeffnet(*e[0].daten);
            const auto bl = geoeffnet(*e[1].daten);
            ASSERT_EQ(b4->eintraege()[0]->anmerkungen.size(), 1);
            ASSERT_EQ(bl->eintraege()[0]->anmerkungen.size(), 1);
            const PdfRechteck quelle = vorlage.anmerkungen[0]->umriss();
            EXPECT_NEAR(umriss(b4->eintraege()[0]->anmerkungen).rechts, quelle.rechts, 0.5);
            EXPECT_NEAR(umriss(b4->eintraege()[0]->anmerkungen).unten, quelle.unten, 0.5);
            EXPECT_NEAR(umriss(bl->eintraege()[0]->anmerkungen).rechts, quelle.rechts + 17, 0.5);
            EXPECT_NEAR(umriss(bl->eintraege()[0]->anmerkungen).unten, quelle.unten, 0.5);
            // The signed file gets an update after its signed bytes.
            ASSERT_TRUE(e[3].daten) << e[3].fehler.value_or("").toStdString();
            EXPECT_TRUE(e[3].daten->startsWith(signiert));
        } else {
            // Burnt in: page content, no annotation left.
            for (int i : {0, 1}) {
                const QJsonObject j = test::qpdfJson(*e[i].daten, {"qpdf"});
                ASSERT_FALSE(j.isEmpty());
                EXPECT_FALSE(QJsonDocument(j).toJson().contains("\"/Annots\""));
                EXPECT_TRUE(geoeffnet(*e[i].daten)->eintraege()[0]->anmerkungen.isEmpty());
            }
            // Flattening would break the signature: the file stays as it was.
            EXPECT_FALSE(e[3].daten);
            EXPECT_EQ(e[3].name, "signiert.pdf");
            ASSERT_TRUE(e[3].fehler);
            EXPECT_EQ(*e[3].fehler, sprache::tr("Mit Zertifikat signiert; die Signatur würde ungültig"));
        }
    }
}

// A file certified for filling in and signing: the handwritten signature,
// an annotation, is more than the certification allows, and the file is
// left as it was.
TEST(SammelUnterschrift, ZertifizierteDateiBleibt) {
    signatur::SignaturAngaben angaben;
    angaben.name = "Erika Mustermann";
    angaben.zertifizieren = true;
    // The check of what follows the signature does not look at its value.
    const QByteArray zertifiziert = signatur::signaturVorbereiten(test::pdfMitSeiten({"A4"}), angaben).datei();
    const SammelVorlage vorlage{.anmerkungen = {unterschrift(400, 50, 560, 100)}, .breite = 595, .hoehe = 842, .seite = 0};
    const QList<SammelErgebnis> e = warteAuf(sammel_unterschrift::sammelUnterschreiben(
        {{zertifiziert, "zertifiziert.pdf"}}, vorlage, false, {}, SammelSeite::ersteSeite, QStringLiteral("_u")));
    ASSERT_EQ(e.size(), 1);
    EXPECT_FALSE(e[0].daten);
    ASSERT_TRUE(e[0].fehler);
    EXPECT_EQ(*e[0].fehler, sprache::tr("Zertifiziert; die Zertifizierung würde ungültig"));
}
