// What a document's outline and page labels hold survives opening and
// saving: positions on the page, titles as stored, items that lead to no
// page, and empty page labels.
#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/struktur/struktur_nachtrag.h"
#include "data/struktur/umriss.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <functional>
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

// The left edge and the zoom of a position are written back as read, a
// zoom of 0 (keep the viewer's zoom) too.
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
    EXPECT_EQ(ziel("Mitte"), "/XYZ 72 400 0");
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

// ---- Every kind of outline item through every save that writes the outline anew ----

namespace {

// Three pages (objects 3, 5, 7); the second's crop box starts at 20, 100.
// The outline holds a position with zoom 0, a /FitH line, a web address,
// a named target defined in the name tree, a closed parent with two
// children (one a /FitR area), a red bold item, a remote file, a script, a
// named action, a program to start and a /FitV column.
QByteArray alleArten() {
    QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R "
        "/Names << /Dests << /Names [(kap1) [7 0 R /XYZ null 300 null]] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
    };
    const QByteArray inhalt = "0 0 1 rg 30 130 100 100 re f";
    const QByteArray strom = "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 800] /Contents 4 0 R >>" << strom;
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 900] /CropBox [20 100 300 900] /Contents 6 0 R >>"
      << strom;
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 800] /Contents 8 0 R >>" << strom;
    // Object 9 is the root; items from 10 on, top level in this order.
    const QList<std::pair<qint64, QByteArray>> oben{
        {10, "/Title (Position) /Dest [3 0 R /XYZ 100 200 0]"},
        {11, "/Title (Breite) /Dest [5 0 R /FitH 500]"},
        {12, "/Title (Netz) /A << /S /URI /URI (https://example.org/) >>"},
        {13, "/Title (Benannt) /Dest (kap1)"},
        {14, "/Title (Gruppe) /Dest [3 0 R /Fit] /Count -2 /First 15 0 R /Last 16 0 R"},
        {17, "/Title (Farbig) /C [1 0 0] /F 2 /Dest [5 0 R /Fit]"},
        {18, "/Title (Fern) /A << /S /GoToR /F (anderes.pdf) /D [0 /Fit] >>"},
        {19, "/Title (Skript) /A << /S /JavaScript /JS (app.alert\\(1\\)) >>"},
        {20, "/Title (Weiter) /A << /S /Named /N /NextPage >>"},
        {21, "/Title (Starten) /A << /S /Launch /F (programm.sh) >>"},
        {22, "/Title (Spalte) /Dest [7 0 R /FitV 50]"},
    };
    o << "<< /Type /Outlines /First 10 0 R /Last 22 0 R /Count 11 >>";
    QMap<qint64, QByteArray> items;
    for (qsizetype i = 0; i < oben.size(); ++i) {
        QByteArray d = "<< /Parent 9 0 R " + oben[i].second;
        if (i > 0)
            d += " /Prev " + QByteArray::number(oben[i - 1].first) + " 0 R";
        if (i + 1 < oben.size())
            d += " /Next " + QByteArray::number(oben[i + 1].first) + " 0 R";
        items.insert(oben[i].first, d + " >>");
    }
    items.insert(15, "<< /Title (Kind eins) /Parent 14 0 R /Next 16 0 R /Dest [3 0 R /Fit] >>");
    items.insert(16, "<< /Title (Kind zwei) /Parent 14 0 R /Prev 15 0 R /Dest [7 0 R /FitR 10 20 200 400] >>");
    for (const QByteArray& d : std::as_const(items))
        o << d;
    return test::pdfAusObjekten(o);
}

// One outline item as qpdf reads it, its target resolved.
struct Punkt {
    int ebene = 0;
    QString titel;
    bool offen = true;
    // "S<page from 1> <view and its numbers>", else the action as qpdf
    // gives it with every reference resolved.
    QString ziel;
    // /C and /F as qpdf gives them; empty when absent.
    QString farbe;
    QString stil;

    bool operator==(const Punkt&) const = default;
};

void PrintTo(const Punkt& p, std::ostream* os) {
    *os << p.ebene << ' ' << p.titel.toStdString() << (p.offen ? "" : " (zu)") << " -> " << p.ziel.toStdString()
        << (p.farbe.isEmpty() ? "" : " C=" + p.farbe.toStdString())
        << (p.stil.isEmpty() ? "" : " F=" + p.stil.toStdString());
}

// A value with its references resolved (but pages), as compact JSON.
QString aufgeloest(const test::QpdfObjekte& objekte, const QJsonValue& wert, int tiefe = 0) {
    QJsonValue w = objekte.wert(wert);
    const auto ganz = [&](const QJsonValue& v) -> QJsonValue {
        const QString text = aufgeloest(objekte, v, tiefe + 1);
        return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
    };
    if (tiefe < 8 && w.isObject() && w.toObject().value("/Type").toString() != "/Page") {
        QJsonObject neu;
        const QJsonObject alt = w.toObject();
        for (auto it = alt.begin(); it != alt.end(); ++it)
            neu.insert(it.key(), ganz(it.value()));
        w = neu;
    }
    else if (tiefe < 8 && w.isArray()) {
        QJsonArray neu;
        for (const QJsonValue& v : w.toArray())
            neu.append(ganz(v));
        w = neu;
    }
    const QByteArray text = QJsonDocument(QJsonArray{w}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

void punkteSammeln(const test::QpdfObjekte& objekte, const QJsonArray& eintraege, int ebene, QList<Punkt>& liste) {
    for (const QJsonValue& w : eintraege) {
        const QJsonObject o = w.toObject();
        const QJsonObject dict = objekte.dict(o.value("object"));
        Punkt p{ebene, o.value("title").toString(), o.value("open").toBool()};
        if (const int seite = o.value("destpageposfrom1").toInt(); seite > 0) {
            QStringList teile{"S" + QString::number(seite)};
            const QJsonArray d = o.value("dest").toArray();
            for (qsizetype i = 1; i < d.size(); ++i)
                teile << (d[i].isDouble() ? QString::number(d[i].toDouble()) : d[i].isNull() ? "null" : d[i].toString());
            p.ziel = teile.join(' ');
        }
        else
            p.ziel = aufgeloest(objekte, dict.value("/A"));
        if (dict.contains("/C"))
            p.farbe = aufgeloest(objekte, dict.value("/C"));
        if (dict.contains("/F"))
            p.stil = aufgeloest(objekte, dict.value("/F"));
        // Only an item with children is shown open or closed.
        if (o.value("kids").toArray().isEmpty())
            p.offen = true;
        liste.append(p);
        punkteSammeln(objekte, o.value("kids").toArray(), ebene + 1, liste);
    }
}

QList<Punkt> punkte(const QByteArray& pdf) {
    QList<Punkt> liste;
    punkteSammeln(test::qpdfObjekte(pdf), test::qpdfJson(pdf, {"outlines"}).value("outlines").toArray(), 0, liste);
    return liste;
}

// The items with their pages moved as `karte` says (old page from 1 to new
// page from 1; 0: the page is gone, and the items that led to it too).
QList<Punkt> umgezogen(QList<Punkt> liste, const QMap<int, int>& karte) {
    static const QRegularExpression seite(QStringLiteral("^S(\\d+)"));
    QList<Punkt> ergebnis;
    for (Punkt& p : liste) {
        const QRegularExpressionMatch m = seite.match(p.ziel);
        if (m.hasMatch()) {
            const int neu = karte.value(m.captured(1).toInt(), m.captured(1).toInt());
            if (neu == 0)
                continue;
            p.ziel.replace(0, m.capturedLength(), "S" + QString::number(neu));
        }
        ergebnis.append(p);
    }
    return ergebnis;
}

struct UmrissWeg {
    const char* name;
    // Changes the model; gives what the saved outline must then be, from
    // the outline as opened.
    std::function<QList<Punkt>(PdfBearbeitung&, const QList<Punkt>&)> anwenden;
};

QList<Punkt> titelGeaendert(QList<Punkt> liste, const QString& alt, const QString& neu) {
    for (Punkt& p : liste)
        if (p.titel == alt)
            p.titel = neu;
    return liste;
}

QList<UmrissWeg> umrissWege() {
    return {
        {"nichts", [](PdfBearbeitung&, const QList<Punkt>& vorher) { return vorher; }},
        {"umbenannt",
         [](PdfBearbeitung& m, const QList<Punkt>& vorher) {
             QList<LesezeichenPtr> liste = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(m));
             for (LesezeichenPtr& z : liste)
                 if (z->titel() == "Kind eins")
                     z = z->kopie({.titel = QStringLiteral("Kind 1")});
             lesezeichen_bearbeitung::lesezeichenSetzen(m, liste);
             return titelGeaendert(vorher, "Kind eins", "Kind 1");
         }},
        {"dazu",
         [](PdfBearbeitung& m, const QList<Punkt>& vorher) {
             const QList<LesezeichenPtr> liste = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(m));
             lesezeichen_bearbeitung::lesezeichenSetzen(
                 m, liste + QList<LesezeichenPtr>{Lesezeichen::neu("Neu", 0, {m.quellen()[0], 2})});
             return vorher + QList<Punkt>{{0, "Neu", true, "S2 /Fit"}};
         }},
        {"verschoben",
         [](PdfBearbeitung& m, const QList<Punkt>& vorher) {
             seiten_bearbeitung::verschieben(m, 0, 2);
             return umgezogen(vorher, {{1, 3}, {2, 1}, {3, 2}});
         }},
        {"geloescht",
         [](PdfBearbeitung& m, const QList<Punkt>& vorher) {
             seiten_bearbeitung::loeschen(m, {1});
             return umgezogen(vorher, {{2, 0}, {3, 2}});
         }},
        {"eingefuegt",
         [](PdfBearbeitung& m, const QList<Punkt>& vorher) {
             test::warteAuf(seiten_bearbeitung::leereSeitenEinfuegen(m, 0));
             return umgezogen(vorher, {{2, 3}, {3, 4}});
         }},
        {"grau",
         [](PdfBearbeitung& m, const QList<Punkt>& vorher) {
             test::warteAuf(umschreiben::inGraustufen(m));
             return vorher;
         }},
        {"zugeschnitten",
         [](PdfBearbeitung& m, const QList<Punkt>& vorher) {
             test::warteAuf(geometrie_bearbeitung::zuschneiden(m, {0}, QMap<int, PdfRechteck>{{0, {20, 100, 300, 800}}}));
             return vorher;
         }},
        {"zugeschnitten, dann zurueck",
         [](PdfBearbeitung& m, const QList<Punkt>& vorher) {
             test::warteAuf(geometrie_bearbeitung::zuschneiden(m, {0}, QMap<int, PdfRechteck>{{0, {20, 100, 300, 800}}}));
             m.rueckgaengig();
             return vorher;
         }},
        {"rueckgaengig",
         [](PdfBearbeitung& m, const QList<Punkt>& vorher) {
             seiten_bearbeitung::loeschen(m, {0});
             m.rueckgaengig();
             return vorher;
         }},
    };
}

}  // namespace

// Whatever makes a save write the outline anew, as an update or as a whole
// new file: the items the user did not touch come back as they were, their
// targets with their pages (on a cropped page at the same place of its
// content), and the items of a deleted page go.
TEST(UmrissErhalt, JederWegBehaeltWasDerUmrissHaelt) {
    const QByteArray pdf = alleArten();
    const QList<Punkt> vorher = punkte(pdf);
    ASSERT_EQ(vorher.size(), 13);
    EXPECT_EQ(vorher[3].ziel, "S3 /XYZ null 300 null");
    for (const UmrissWeg& weg : umrissWege())
        for (const bool ganzNeu : {false, true}) {
            SCOPED_TRACE(std::string(weg.name) + (ganzNeu ? " (neu geschrieben)" : " (Nachtrag)"));
            auto m = oeffnen(pdf);
            const QList<Punkt> erwartet = weg.anwenden(*m, vorher);
            const QByteArray gespeichert =
                ganzNeu ? test::warteAuf(dokument_speichern::schreiben(
                                             *m, m->eintraege(),
                                             {.anhaengen = false, .mitAnmerkungen = true, .mitAnhaengen = true}))
                              .pdf
                        : test::warteAuf(dokument_speichern::speichern(*m)).pdf;
            test::warteAuf(m->dispose());
            EXPECT_EQ(test::qpdfPruefen(gespeichert).first, 0);
            EXPECT_EQ(punkte(gespeichert), erwartet);
        }
}

// The check for bookmarks of deleted pages names only those: items that
// lead to no page by design are no such bookmarks while their document is
// there.
TEST(UmrissErhalt, VerwaistSindNurZeichenGeloeschterSeiten) {
    auto m = oeffnen(alleArten());
    const QList<LesezeichenPtr> liste = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    ASSERT_EQ(liste.size(), 13);
    EXPECT_EQ(lesezeichen_bearbeitung::verwaiste(liste, m->eintraege()), QList<int>());
    seiten_bearbeitung::loeschen(*m, {1});
    const QList<int> weg = lesezeichen_bearbeitung::verwaiste(liste, m->eintraege());
    QStringList titel;
    for (const int i : weg)
        titel << liste[i]->titel();
    EXPECT_EQ(titel, QStringList({"Breite", "Farbig"}));
    // Without any page of their document, the others go too.
    EXPECT_EQ(lesezeichen_bearbeitung::verwaiste(liste, {}).size(), 13);
    test::warteAuf(m->dispose());
}
