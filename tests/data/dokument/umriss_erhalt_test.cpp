// What a document's outline and page labels hold survives opening and
// saving: positions on the page, titles as stored, items that lead to no
// page, and empty page labels.
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/struktur/struktur_nachtrag.h"
#include "data/struktur/umriss.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray fixture(const QString& name) {
    QFile datei(test::fixturesOrdner() + u'/' + name);
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly)) << name.toStdString();
    return datei.readAll();
}

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "umriss.pdf"));
}

// The qpdf outline item of that title, searched at every depth.
QJsonObject qpdfEintrag(const QJsonArray& eintraege, const QString& titel) {
    for (const QJsonValue& w : eintraege) {
        const QJsonObject o = w.toObject();
        if (o.value("title").toString() == titel)
            return o;
        if (QJsonObject kind = qpdfEintrag(o.value("kids").toArray(), titel); !kind.isEmpty())
            return kind;
    }
    return {};
}

// Two pages; the second has a crop box whose lower edge is 100.
QByteArray mitTiteln(const QList<QByteArray>& eintraege) {
    QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 800] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 900] /CropBox [0 100 300 900] >>",
    };
    const qsizetype erster = o.size() + 2;
    const qsizetype letzter = erster + eintraege.size() - 1;
    o << "<< /Type /Outlines /First " + QByteArray::number(erster) + " 0 R /Last " + QByteArray::number(letzter) +
             " 0 R >>";
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        QByteArray d = "<< /Parent 5 0 R " + eintraege[i];
        if (i > 0)
            d += " /Prev " + QByteArray::number(erster + i - 1) + " 0 R";
        if (i + 1 < eintraege.size())
            d += " /Next " + QByteArray::number(erster + i + 1) + " 0 R";
        o << d + " >>";
    }
    return test::pdfAusObjekten(o);
}

}  // namespace

TEST(UmrissErhalt, LageAufDerSeiteWirdGelesenUndGespeichert) {
    const QByteArray pdf = mitTiteln({
        "/Title (Mitte) /Dest [3 0 R /XYZ 72 400 0]",
        "/Title (Versetzt) /Dest [4 0 R /XYZ null 700 null]",
        "/Title (Ganz) /Dest [4 0 R /Fit]",
    });
    auto m = oeffnen(pdf);
    const QList<LesezeichenPtr> liste = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    ASSERT_EQ(liste.size(), 3);
    // Above the lower edge of the page's box, as the viewer places it.
    EXPECT_EQ(liste[0]->oben(), 400.0);
    EXPECT_EQ(liste[1]->oben(), 600.0);
    EXPECT_FALSE(liste[2]->oben());

    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    const QJsonArray umriss = test::qpdfJson(gespeichert, {"outlines"}).value("outlines").toArray();
    const QJsonArray mitte = qpdfEintrag(umriss, "Mitte").value("dest").toArray();
    ASSERT_EQ(mitte.size(), 5);
    EXPECT_EQ(mitte[1].toString(), "/XYZ");
    EXPECT_EQ(mitte[3].toDouble(), 400);
    EXPECT_EQ(qpdfEintrag(umriss, "Versetzt").value("dest").toArray()[3].toDouble(), 700);
    EXPECT_EQ(qpdfEintrag(umriss, "Ganz").value("dest").toArray()[1].toString(), "/Fit");
    test::warteAuf(m->dispose());
}

// The left edge and the zoom of a position are written back as read (a
// zoom of 0 means the same as none).
TEST(UmrissErhalt, LinkeKanteUndZoomBleiben) {
    const QByteArray pdf = mitTiteln({
        "/Title (Mitte) /Dest [3 0 R /XYZ 72 400 0]",
        "/Title (Genau) /Dest [4 0 R /XYZ 111.614 700.5 1.25]",
        "/Title (Versetzt) /Dest [4 0 R /XYZ null 700 null]",
    });
    auto m = oeffnen(pdf);
    // A changed title: the save writes the whole outline anew.
    QList<LesezeichenPtr> liste = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    ASSERT_EQ(liste.size(), 3);
    liste[2] = liste[2]->kopie({.titel = QStringLiteral("Verschoben")});
    lesezeichen_bearbeitung::lesezeichenSetzen(*m, liste);
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());
    const QJsonArray umriss = test::qpdfJson(gespeichert, {"outlines"}).value("outlines").toArray();
    const auto ziel = [&](const QString& titel) {
        QStringList teile;
        const QJsonArray d = qpdfEintrag(umriss, titel).value("dest").toArray();
        for (qsizetype i = 1; i < d.size(); ++i)
            teile << (d[i].isDouble() ? QString::number(d[i].toDouble()) : d[i].isNull() ? "null" : d[i].toString());
        return teile.join(' ').toStdString();
    };
    EXPECT_EQ(ziel("Mitte"), "/XYZ 72 400 null");
    EXPECT_EQ(ziel("Genau"), "/XYZ 111.614 700.5 1.25");
    EXPECT_EQ(ziel("Verschoben"), "/XYZ null 700 null");
}

TEST(UmrissErhalt, TitelMitSteuerzeichenKommenWieGespeichertZurueck) {
    // A tab in a literal string, a vertical tab and a bell in UTF-16, a
    // line break and blanks at the ends.
    const QByteArray pdf = mitTiteln({
        "/Title (Kapitel\\t1) /Dest [3 0 R /Fit]",
        "/Title <FEFF0041000B004200070043> /Dest [4 0 R /Fit]",
        "/Title ( Anhang\\r) /Dest [4 0 R /Fit]",
    });
    const QStringList erwartet{QStringLiteral("Kapitel\t1"), QStringLiteral("A\vB\aC"), QStringLiteral(" Anhang\r")};
    const auto titelVon = [](const QList<LesezeichenPtr>& l) {
        QStringList t;
        for (const LesezeichenPtr& z : l)
            t << z->titel();
        return t;
    };
    auto m = oeffnen(pdf);
    EXPECT_EQ(titelVon(test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m))), erwartet);
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());

    auto wieder = oeffnen(gespeichert);
    EXPECT_EQ(titelVon(test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*wieder))), erwartet);
    test::warteAuf(wieder->dispose());
}

TEST(UmrissErhalt, EintraegeOhneSeitenzielBleibenMitIhremZielUndIhrenKindern) {
    // Six items: "A Good Beginning" and the closed ending with its two
    // children name targets the file does not define, "Open Middle" is a
    // web address, and only its child leads to a page (page 1, top 200).
    auto m = oeffnen(fixture("bookmarks.pdf"));
    const QList<LesezeichenPtr> liste = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    ASSERT_EQ(liste.size(), 6);
    QStringList titel;
    QList<int> ebenen;
    for (const LesezeichenPtr& z : liste) {
        titel << z->titel();
        ebenen << z->ebene();
    }
    EXPECT_EQ(titel, QStringList({"A Good Beginning", "Open Middle", "Open Middle Descendant", "A Good Closed Ending",
                                  "A Good Closed Ending Descendant", "A Good Closed Ending Descendant 2"}));
    EXPECT_EQ(ebenen, QList<int>({0, 0, 1, 0, 1, 1}));
    EXPECT_FALSE(liste[2]->aktion());
    EXPECT_EQ(liste[2]->oben(), 200.0);
    EXPECT_TRUE(liste[3]->geschlossen());
    EXPECT_FALSE(liste[1]->geschlossen());
    // The table of contents jumps to that height.
    const Inhalt inhalt = test::warteAuf(lesezeichen_bearbeitung::inhalt(*m));
    ASSERT_EQ(inhalt.eintraege.size(), 1);
    EXPECT_EQ(inhalt.eintraege[0].oben, 200.0);
    EXPECT_EQ(liste[0]->aktion(), QByteArray("/Dest <666f6f>"));
    ASSERT_TRUE(liste[1]->aktion());
    EXPECT_TRUE(liste[1]->aktion()->startsWith("/A <<")) << liste[1]->aktion()->toStdString();
    EXPECT_TRUE(liste[1]->aktion()->contains("/URI")) << liste[1]->aktion()->toStdString();
    // A new target page makes it a bookmark of that page.
    EXPECT_FALSE(liste[1]->kopie({.seite = LesezeichenZiel{m->quellen()[0], 2}})->aktion());

    // What the save's outline pass receives and writes.
    const QList<LesezeichenEintrag> eintraege = lesezeichen_bearbeitung::zeichenEintraege(liste, m->eintraege());
    ASSERT_EQ(eintraege.size(), 6);
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    const QByteArray neu = test::mitNachtrag(gespeichert, struktur_nachtrag::lesezeichenSchreiben(gespeichert, eintraege));
    EXPECT_EQ(test::qpdfUmriss(neu), (QList<test::UmrissEintrag>{{"A Good Beginning", 0, 0},
                                                                 {"Open Middle", 0, 0},
                                                                 {"Open Middle Descendant", 1, 1},
                                                                 {"A Good Closed Ending", 0, 0},
                                                                 {"A Good Closed Ending Descendant", 0, 1},
                                                                 {"A Good Closed Ending Descendant 2", 0, 1}}));
    const QJsonArray umriss = test::qpdfJson(neu, {"outlines"}).value("outlines").toArray();
    EXPECT_EQ(qpdfEintrag(umriss, "Open Middle Descendant").value("dest").toArray()[3].toDouble(), 200);
    EXPECT_FALSE(qpdfEintrag(umriss, "A Good Closed Ending").value("open").toBool(true));
    EXPECT_TRUE(qpdfEintrag(umriss, "Open Middle").value("open").toBool(false));
    // Read back, each item has its target again.
    const std::optional<QList<LesezeichenEintrag>> wieder = umriss::lesen(neu, 2);
    ASSERT_TRUE(wieder);
    ASSERT_EQ(wieder->size(), 6);
    for (qsizetype i = 0; i < 6; ++i)
        EXPECT_EQ((*wieder)[i].aktion, eintraege[i].aktion) << i;

    // Without any page of their document left, they go with it.
    EXPECT_TRUE(lesezeichen_bearbeitung::zeichenEintraege(liste, {}).isEmpty());
    test::warteAuf(m->dispose());
}

TEST(UmrissErhalt, LeereSeitenbeschriftungBleibtLeer) {
    // i, ii, 1, 2, zzA, zzB and an empty label on the last page.
    const QByteArray pdf = fixture("page_labels.pdf");
    const QStringList erwartet{"i", "ii", "1", "2", "zzA", "zzB", ""};
    auto m = oeffnen(pdf);
    QStringList gelesen;
    for (int i = 0; i < m->seitenzahl(); ++i)
        gelesen << struktur_bearbeitung::beschriftungVon(*m, i).value_or("(keine)");
    EXPECT_EQ(gelesen, erwartet);

    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());
    auto wieder = oeffnen(gespeichert);
    gelesen.clear();
    for (int i = 0; i < wieder->seitenzahl(); ++i)
        gelesen << struktur_bearbeitung::beschriftungVon(*wieder, i).value_or("(keine)");
    EXPECT_EQ(gelesen, erwartet);
    test::warteAuf(wieder->dispose());
}
