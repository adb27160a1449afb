// A redacted or text-edited document as a save writes it: every link and
// named destination still leads to the page it led to, pages nobody touched
// keep their numbers and their drawing, and what the pages share stays
// shared.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/speichern/wie_gelesen.h"
#include "data/seitentext/text_aenderung.h"
#include "data/seitentext/text_pdfium.h"
#include "data/engine/lesen_testhilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "data/pdf/pdf_nachtrag.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_api.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>

using namespace velmor;

namespace {

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf, const QString& kennwort = {}) {
    PasswortAbfrage abfrage;
    if (!kennwort.isEmpty())
        abfrage = [kennwort] { return QtFuture::makeReadyFuture(std::optional<QString>(kennwort)); };
    return test::warteAuf(dokument_laden::oeffnen(pdf, "test.pdf", abfrage));
}

QByteArray lesen(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

AnmerkungPtr marke(const PdfRechteck& r) {
    return Anmerkung::neu({.art = AnmerkungsArt::schwaerzung,
                           .punkte = {{r.links, r.oben}, {r.rechts, r.unten}},
                           .farbe = 0xFF000000,
                           .breite = 2});
}

// Redacts the area on the page (0-based) as vectors and saves.
QByteArray geschwaerztGespeichert(PdfBearbeitung& m, int seite, const PdfRechteck& flaeche) {
    anmerkungs_bearbeitung::anmerkungHinzufuegen(m, seite, marke(flaeche));
    const SchwaerzErgebnis e = test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(m, false, "schwarz"));
    EXPECT_EQ(e.seiten, QList<int>{seite});
    EXPECT_TRUE(e.alsBild.isEmpty());
    return test::warteAuf(dokument_speichern::speichern(m)).pdf;
}

// Every named destination as pdfinfo lists it: name → 1-based page (0 when
// it leads to no page).
QMap<QString, int> namensZiele(const QByteArray& pdf) {
    static const QRegularExpression zeile(R"x(^\s*(\d+)\s+\[.*\]\s+"(.*)"\s*$)x");
    QMap<QString, int> ziele;
    for (const QString& z : QString::fromUtf8(test::programmAusgabe("pdfinfo", {"-dests", "DATEI"}, pdf)).split(u'\n'))
        if (const QRegularExpressionMatch t = zeile.match(z); t.hasMatch())
            ziele.insert(t.captured(2), t.captured(1).toInt());
    return ziele;
}

// One link as the engine reads it: its page, its rectangle in whole points
// and the 0-based page it leads to (-1: none; -2: an action that does not
// jump within the document).
struct LinkZiel {
    int seite = 0;
    QRect rechteck;
    int ziel = -1;
    bool operator==(const LinkZiel&) const = default;
};

void PrintTo(const LinkZiel& l, std::ostream* os) {
    *os << "page " << l.seite << " [" << l.rechteck.left() << ' ' << l.rechteck.top() << ' ' << l.rechteck.right()
        << ' ' << l.rechteck.bottom() << "] → " << l.ziel;
}

QList<LinkZiel> linkZiele(const QByteArray& pdf) {
    return test::imEngine([pdf] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument d = EngineDokument::ausBytes(pdf);
        QList<LinkZiel> links;
        for (int s = 0; d && s < pd.FPDF_GetPageCount(d.get()); ++s) {
            EngineSeite seite(d.get(), s);
            int stelle = 0;
            FPDF_LINK link = nullptr;
            while (pd.FPDFLink_Enumerate(seite.get(), &stelle, &link)) {
                FS_RECTF r{};
                pd.FPDFLink_GetAnnotRect(link, &r);
                LinkZiel l{s, QRect(QPoint(int(std::lround(r.left)), int(std::lround(r.bottom))),
                                    QPoint(int(std::lround(r.right)), int(std::lround(r.top)))),
                           -1};
                FPDF_DEST ziel = pd.FPDFLink_GetDest(d.get(), link);
                if (!ziel)
                    if (FPDF_ACTION a = pd.FPDFLink_GetAction(link)) {
                        if (pd.FPDFAction_GetType(a) == PDFACTION_GOTO)
                            ziel = pd.FPDFAction_GetDest(d.get(), a);
                        else
                            l.ziel = -2;
                    }
                if (ziel)
                    l.ziel = pd.FPDFDest_GetDestPageIndex(d.get(), ziel);
                links.append(l);
            }
        }
        return links;
    });
}

// Every value of the file as qpdf reads it, and the pages in order.
struct Werte {
    QMap<QString, QJsonValue> objekte;  // "N 0 R" → value (a stream: its dictionary)
    QList<QString> seiten;
};

Werte werteLesen(const QByteArray& pdf) {
    Werte w;
    const QJsonObject json =
        QJsonDocument::fromJson(test::programmAusgabe("qpdf", {"--json=2", "--json-key=qpdf", "DATEI", "-"}, pdf))
            .object();
    const QJsonObject alle = json.value("qpdf").toArray().at(1).toObject();
    for (auto it = alle.begin(); it != alle.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        w.objekte.insert(it.key().mid(4), o.contains("stream") ? o.value("stream").toObject().value("dict")
                                                               : o.value("value"));
    }
    std::function<void(const QString&, int)> laufen = [&](const QString& knoten, int tiefe) {
        const QJsonObject k = w.objekte.value(knoten).toObject();
        if (tiefe > 32)
            return;
        if (k.value("/Type").toString() == "/Page") {
            w.seiten.append(knoten);
            return;
        }
        for (const QJsonValue& kind : k.value("/Kids").toArray())
            laufen(kind.toString(), tiefe + 1);
    };
    for (const QJsonValue& o : std::as_const(w.objekte))
        if (o.toObject().value("/Type").toString() == "/Catalog")
            laufen(o.toObject().value("/Pages").toString(), 0);
    return w;
}

// The objects of the file as qpdf reads them: "N 0 R" → dictionary.
QMap<QString, QJsonObject> objekte(const QByteArray& pdf) {
    QMap<QString, QJsonObject> ergebnis;
    const Werte w = werteLesen(pdf);
    for (auto it = w.objekte.cbegin(); it != w.objekte.cend(); ++it)
        ergebnis.insert(it.key(), it->toObject());
    return ergebnis;
}

// The media box of every page, inherited or its own, as qpdf reads its
// numbers (a real keeps the digits the file writes).
QStringList medienBoxen(const QByteArray& pdf) {
    const QMap<QString, QJsonObject> o = objekte(pdf);
    QList<QString> seiten;
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it->value("/Type").toString() == "/Page")
            seiten.append(it.key());
    // Page order: the tree's, through /Kids.
    QList<QString> geordnet;
    std::function<void(const QString&, int)> laufen = [&](const QString& knoten, int tiefe) {
        const QJsonObject k = o.value(knoten);
        if (tiefe > 32)
            return;
        if (k.value("/Type").toString() == "/Page") {
            geordnet.append(knoten);
            return;
        }
        for (const QJsonValue& kind : k.value("/Kids").toArray())
            laufen(kind.toString(), tiefe + 1);
    };
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it->value("/Type").toString() == "/Catalog")
            laufen(it->value("/Pages").toString(), 0);
    QStringList boxen;
    for (const QString& s : std::as_const(geordnet)) {
        QString knoten = s;
        QJsonValue box(QJsonValue::Undefined);
        for (int i = 0; i < 32 && box.isUndefined() && !knoten.isEmpty(); ++i) {
            box = o.value(knoten).value("/MediaBox");
            knoten = o.value(knoten).value("/Parent").toString();
        }
        if (box.isString())
            box = o.value(box.toString()).value("value");
        boxen.append(QString::fromUtf8(QJsonDocument(box.toArray()).toJson(QJsonDocument::Compact)));
    }
    return boxen;
}

// Font descriptors and font programs of the file.
std::pair<int, int> schriftObjekte(const QByteArray& pdf) {
    int beschreibungen = 0;
    QSet<QString> programme;
    for (const QJsonObject& o : objekte(pdf))
        if (o.value("/Type").toString() == "/FontDescriptor") {
            ++beschreibungen;
            for (const char* schluessel : {"/FontFile", "/FontFile2", "/FontFile3"})
                if (o.contains(schluessel))
                    programme.insert(o.value(schluessel).toString());
        }
    return {beschreibungen, int(programme.size())};
}

// The value with every reference read through, a page's as "page N".
QJsonValue aufgeloest(const Werte& w, const QJsonValue& v, int tiefe = 0) {
    static const QRegularExpression verweis(QStringLiteral(R"(^\d+ \d+ R$)"));
    if (tiefe > 12)
        return QStringLiteral("…");
    if (v.isString() && verweis.match(v.toString()).hasMatch()) {
        if (const qsizetype s = w.seiten.indexOf(v.toString()); s >= 0)
            return QStringLiteral("page %1").arg(s + 1);
        return aufgeloest(w, w.objekte.value(v.toString()), tiefe + 1);
    }
    if (v.isArray()) {
        QJsonArray a;
        for (const QJsonValue& e : v.toArray())
            a.append(aufgeloest(w, e, tiefe + 1));
        return a;
    }
    if (v.isObject()) {
        QJsonObject o;
        const QJsonObject alt = v.toObject();
        for (auto it = alt.begin(); it != alt.end(); ++it)
            if (it.key() != "/Parent" && it.key() != "/P")
                o.insert(it.key(), aufgeloest(w, it.value(), tiefe + 1));
        return o;
    }
    return v;
}

QString alsText(const QJsonValue& v) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// The links of every page but `ausser` (0-based) with their rectangles and
// targets, as the file writes them: names as names, numbers with their
// digits.
QStringList zieleWieGeschrieben(const QByteArray& pdf, int ausser) {
    const Werte w = werteLesen(pdf);
    QStringList ziele;
    for (qsizetype s = 0; s < w.seiten.size(); ++s) {
        if (s == ausser)
            continue;
        const QJsonValue annots = aufgeloest(w, w.objekte.value(w.seiten[s]).toObject().value("/Annots"));
        for (const QJsonValue& a : annots.toArray())
            if (a.toObject().value("/Subtype").toString() == "/Link")
                ziele.append(QStringLiteral("page %1 ").arg(s + 1) + alsText(a.toObject().value("/Rect")) + ' ' +
                             alsText(a.toObject().value("/A")) + alsText(a.toObject().value("/Dest")));
    }
    return ziele;
}

// The same lines in the same order; the first that differs is named.
void zeilenGleich(const QStringList& vorher, const QStringList& nachher) {
    EXPECT_EQ(nachher.size(), vorher.size());
    for (qsizetype i = 0; i < std::min(vorher.size(), nachher.size()); ++i)
        if (nachher[i] != vorher[i]) {
            ADD_FAILURE() << vorher[i].toStdString() << "\n became\n" << nachher[i].toStdString();
            break;
        }
}

// Every outline item as the file writes it, depth first: its title and its
// target (/Dest or /A) with references read through and pages as "page N".
QStringList umrissWieGeschrieben(const QByteArray& pdf) {
    const Werte w = werteLesen(pdf);
    QStringList punkte;
    QJsonObject katalog;
    for (const QJsonValue& o : std::as_const(w.objekte))
        if (o.toObject().value("/Type").toString() == "/Catalog")
            katalog = o.toObject();
    std::function<void(const QString&, int)> laufen = [&](const QString& knoten, int tiefe) {
        for (QString k = knoten; !k.isEmpty() && tiefe < 32 && punkte.size() < 10'000;) {
            const QJsonObject punkt = w.objekte.value(k).toObject();
            punkte.append(QString(tiefe, u' ') + alsText(aufgeloest(w, punkt.value("/Title"))) + ' ' +
                          alsText(aufgeloest(w, punkt.value("/A"))) + alsText(aufgeloest(w, punkt.value("/Dest"))));
            laufen(punkt.value("/First").toString(), tiefe + 1);
            k = punkt.value("/Next").toString();
        }
    };
    laufen(w.objekte.value(katalog.value("/Outlines").toString()).toObject().value("/First").toString(), 0);
    return punkte;
}

// Three A4 pages in one embedded TrueType font, a shading and a layer on
// the third; links between the pages, named destinations of both kinds, an
// open action and a bookmark lead to the second page, whose word "GEHEIM"
// is redacted. Its link under the word goes with it; the one beside it
// stays. A title and an author.
QByteArray dreiSeiten() {
    QFile datei(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const QByteArray ttf = datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
    EXPECT_GT(ttf.size(), 100'000) << "DejaVuSans.ttf missing";
    QByteArray breiten;
    for (int c = 32; c <= 126; ++c)
        breiten += "600 ";
    const auto text = [](const QByteArray& t, int x, int y) {
        return "BT /F1 14 Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td (" + t + ") Tj ET\n";
    };
    const auto strom = [](const QByteArray& inhalt) {
        return "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    };
    const QByteArray box = "/MediaBox [0 0 595.28 841.89] ";
    const QByteArray res =
        "/Resources << /Font << /F1 3 0 R >> /Shading << /Sh1 16 0 R >> /Properties << /L1 21 0 R >> >> ";
    return pdf_nachtrag::neueDatei({
        // 1 catalog, 2 pages, 3-5 font, 6-8 pages, 9-11 content, 12-15 and
        // 18 links, 16 shading, 17 and 19 outline, 20 information, 21 layer
        "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(ziel) [7 0 R /XYZ 10 500 null]] >> >> "
        "/Dests << /zwei [7 0 R /Fit] >> /OpenAction [7 0 R /Fit] /Outlines 17 0 R /PageMode /UseOutlines "
        "/OCProperties << /OCGs [21 0 R] /D << /Order [21 0 R] >> >> >>",
        "<< /Type /Pages /Kids [6 0 R 7 0 R 8 0 R] /Count 3 >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" + breiten +
            "] /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
        "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 5 0 R >>",
        "<< /Length " + QByteArray::number(ttf.size()) + " /Length1 " + QByteArray::number(ttf.size()) +
            " >>\nstream\n" + ttf + "\nendstream",
        "<< /Type /Page /Parent 2 0 R " + box + res + "/Contents 9 0 R /Annots [12 0 R 13 0 R] >>",
        "<< /Type /Page /Parent 2 0 R " + box + res + "/Contents 10 0 R /Annots [14 0 R 15 0 R] >>",
        "<< /Type /Page /Parent 2 0 R " + box + res + "/Contents 11 0 R /Annots [18 0 R] >>",
        strom(text("Eins zum Ziel", 100, 700) + text("Sprung auf zwei", 100, 600)),
        strom(text("Kunde GEHEIM Ort", 100, 700) + text("Weiter zu drei", 100, 400)),
        strom(text("Drei", 100, 700) + "q 50 50 200 100 re W n /Sh1 sh Q\n/OC /L1 BDC\n" + text("Ebene", 300, 700) +
              "EMC\n"),
        "<< /Type /Annot /Subtype /Link /Rect [95 695 200 715] /Border [0 0 0] /Dest (ziel) >>",
        "<< /Type /Annot /Subtype /Link /Rect [95 595 220 615] /Border [0 0 0] "
        "/A << /S /GoTo /D [7 0 R /XYZ 0 800 null] >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [150 698 200 712] /Border [0 0 0] /Dest [8 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Link /Rect [95 395 220 415] /Border [0 0 0] /Dest [8 0 R /XYZ 0 700 null] >>",
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 50 250 150] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.1 0.2 0.3] /C1 [0.9 0.8 0.7] /N 1 >> >>",
        "<< /Type /Outlines /First 19 0 R /Last 19 0 R /Count 1 >>",
        "<< /Type /Annot /Subtype /Link /Rect [95 695 160 715] /Border [0 0 0] /Dest /zwei >>",
        "<< /Title (Zweite Seite) /Parent 17 0 R /Dest [7 0 R /XYZ 0 842 null] >>",
        "<< /Title (Geheimakte) /Author (Amt) >>",
        "<< /Type /OCG /Name (Ebene A) >>",
    }, 20);
}

// Around "GEHEIM" on the second page.
const PdfRechteck geheimFlaeche{148, 695, 203, 715};

}  // namespace

// The fixture redacted and saved, plain and protected: the names, links,
// open action and bookmark lead where they led; the other pages draw as
// before and keep their media box and shading numbers as the file writes
// them; the font is written once; the protection stays.
TEST(SchwaerzenSpeichern, ZieleZahlenUndGeteilteSchriftBleiben) {
    const QByteArray offen = dreiSeiten();
    ASSERT_EQ(test::qpdfPruefen(offen).first, 0) << test::qpdfPruefen(offen).second.toStdString();
    const QByteArray geschuetzt =
        test::qpdfUmschreiben(offen, {"--encrypt", "oeffne", "eigner", "256", "--", "--object-streams=disable"});
    ASSERT_FALSE(geschuetzt.isEmpty());
    const QList<LinkZiel> linksVorher = linkZiele(offen);
    ASSERT_EQ(linksVorher.size(), 5);
    for (const auto& [original, kennwort] : {std::pair{offen, QString()}, std::pair{geschuetzt, QString("oeffne")}}) {
        SCOPED_TRACE(kennwort.isEmpty() ? "plain" : "protected");
        auto m = oeffnen(original, kennwort);
        const QByteArray pdf = geschwaerztGespeichert(*m, 1, geheimFlaeche);
        QByteArray klar = pdf;
        if (!kennwort.isEmpty()) {
            EXPECT_TRUE(test::qpdfUmschreiben(pdf, {"--decrypt"}).isEmpty()) << "the file still needs its password";
            klar = test::qpdfUmschreiben(pdf, {"--password=" + kennwort, "--decrypt"});
            ASSERT_FALSE(klar.isEmpty()) << "the password still opens the file";
        }
        const auto [code, meldung] = test::qpdfPruefen(klar);
        EXPECT_EQ(code, 0) << meldung.toStdString();

        // Links and names.
        EXPECT_EQ(namensZiele(klar), (QMap<QString, int>{{"ziel", 2}, {"zwei", 2}}));
        QList<LinkZiel> erwartet = linksVorher;
        erwartet.removeAt(2);  // under the area
        EXPECT_EQ(linkZiele(klar), erwartet);
        const QMap<QString, QJsonObject> o = objekte(klar);
        QString oeffnenZiel;
        for (const QJsonObject& x : o)
            if (x.value("/Type").toString() == "/Catalog")
                oeffnenZiel = x.value("/OpenAction").toArray().at(0).toString();
        EXPECT_EQ(o.value(oeffnenZiel).value("/Type").toString(), "/Page") << "the open action leads to a page";
        EXPECT_EQ(test::qpdfUmriss(klar), (QList<test::UmrissEintrag>{{"Zweite Seite", 2, 0}}));
        // Title and layer as they were; the layer's page names the layer the
        // catalog lists.
        const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {"DATEI"}, klar));
        EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Geheimakte"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("Author:\\s+Amt"))) << info.toStdString();
        QStringList ebenen;
        QSet<QString> ebenenVonSeiten;
        for (const QJsonObject& x : o) {
            if (x.value("/Type").toString() == "/Catalog")
                for (const QJsonValue& g : x.value("/OCProperties").toObject().value("/OCGs").toArray())
                    ebenen.append(o.value(g.toString()).value("/Name").toString());
            if (x.value("/Type").toString() == "/Page")
                if (const QJsonValue l = x.value("/Resources").toObject().value("/Properties").toObject().value("/L1");
                    l.isString())
                    ebenenVonSeiten.insert(l.toString());
        }
        EXPECT_EQ(ebenen, QStringList{"u:Ebene A"});
        EXPECT_EQ(ebenenVonSeiten.size(), 1) << "one layer object for the pages that name it";
        EXPECT_TRUE(test::seitenTexte(klar).value(2).contains("Ebene"));
        const QStringList texte = test::seitenTexte(klar);
        ASSERT_EQ(texte.size(), 3);
        EXPECT_FALSE(texte[1].contains("GEHEIM"));
        EXPECT_TRUE(texte[1].contains("Kunde"));

        // Drawing as before; numbers as written, in the protected file too.
        for (int seite : {1, 3})
            EXPECT_EQ(test::seiteGerendert(klar, seite, 100), test::seiteGerendert(offen, seite, 100)) << seite;
        EXPECT_EQ(medienBoxen(klar).join(' ').toStdString(), medienBoxen(offen).join(' ').toStdString());
        EXPECT_FALSE(test::qpdfUmschreiben(klar, {"--qdf", "--object-streams=disable"}).contains("841.89001"));
        QByteArray funktion;
        for (const QJsonObject& x : o)
            if (x.contains("/ShadingType"))
                funktion = QJsonDocument(x.value("/Function").toObject()).toJson(QJsonDocument::Compact);
        EXPECT_TRUE(funktion.contains(R"x("/C0":[0.1,0.2,0.3])x")) << funktion.toStdString();

        // One font program, and the file no larger than the font and some.
        EXPECT_EQ(schriftObjekte(klar), (std::pair{1, 1}));
        EXPECT_LT(klar.size(), offen.size() + 60'000);
        test::warteAuf(m->dispose());
    }
}

// A text change on the first page of the same file: the pages it did not
// change keep their numbers and their drawing, the font stays one.
TEST(SchwaerzenSpeichern, TextAenderungLaesstAndereSeitenWieSieWaren) {
    const QByteArray original = dreiSeiten();
    QList<TextAenderungPtr> aenderungen;
    {
        test::OffenesDokument dok(original);
        aenderungen = text_aenderung::ersetzenAenderungen(
                          test::warte(anmerkungen_schreiben::textZeilenLesen(dok.handle(), 1)), "Eins", "Ones", true,
                          true)
                          .aenderungen;
    }
    ASSERT_EQ(aenderungen.size(), 1);
    auto m = oeffnen(original);
    anmerkungs_bearbeitung::textAenderungenSetzen(*m, {{0, aenderungen}});
    const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    EXPECT_TRUE(test::seitenTexte(pdf).value(0).contains("Ones"));
    EXPECT_EQ(medienBoxen(pdf).join(' ').toStdString(), medienBoxen(original).join(' ').toStdString());
    for (int seite : {2, 3})
        EXPECT_EQ(test::seiteGerendert(pdf, seite, 100), test::seiteGerendert(original, seite, 100)) << seite;
    EXPECT_EQ(schriftObjekte(pdf), (std::pair{1, 1}));
    EXPECT_EQ(linkZiele(pdf), linkZiele(original));
    EXPECT_EQ(namensZiele(pdf), namensZiele(original));
    test::warteAuf(m->dispose());
}

// Three TeX Live manuals, a word redacted on a page that named destinations
// and links of other pages lead to: every name and every link leads to the
// page it led to, the media boxes read as before, a few pages elsewhere draw
// as before, and the file has as many font descriptors and programs.
TEST(SchwaerzenSpeichern, TexHandbuecherBehaltenZieleZahlenUndSchriften) {
    struct Fall {
        const char* pfad;
        int seite;  // 0-based
        QList<int> andere;  // 1-based pages to draw
    };
    const QList<Fall> faelle{
        {"/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf", 13, {29, 37, 45}},
        {"/usr/share/doc/texlive-doc/latex/lualatex-doc-de/lualatex-doc-DE.pdf", 3, {2, 9}},
        {"/usr/share/doc/texlive-doc/support/texdoc/texdoc.pdf", 2, {1, 8}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.pfad);
        const QByteArray original = lesen(QString::fromUtf8(f.pfad));
        ASSERT_FALSE(original.isEmpty()) << "TeX Live manual missing";
        // A word of four letters or more on the page, not a link.
        const QList<LinkZiel> linksVorher = linkZiele(original);
        const double hoehe = 841.89;
        std::optional<PdfRechteck> flaeche;
        for (const test::BoxWort& w : test::seitenWoerter(original, f.seite + 1)) {
            const PdfRechteck r{w.x0 - 0.5, hoehe - w.y1 - 0.5, w.x1 + 0.5, hoehe - w.y0 + 0.5};
            const bool unterLink = std::any_of(linksVorher.begin(), linksVorher.end(), [&](const LinkZiel& l) {
                return l.seite == f.seite && l.rechteck.left() <= r.rechts + 2 && r.links - 2 <= l.rechteck.right() &&
                       l.rechteck.top() <= r.oben + 2 && r.unten - 2 <= l.rechteck.bottom();
            });
            if (w.text.size() >= 4 && w.text.front().isLetter() && !unterLink && w.y0 > 200) {
                flaeche = r;
                break;
            }
        }
        ASSERT_TRUE(flaeche);
        const QMap<QString, int> namenVorher = namensZiele(original);
        ASSERT_GE(std::count(namenVorher.begin(), namenVorher.end(), f.seite + 1), 1);

        auto m = oeffnen(original);
        const QByteArray pdf = geschwaerztGespeichert(*m, f.seite, *flaeche);
        EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
        EXPECT_EQ(namensZiele(pdf), namenVorher);
        EXPECT_EQ(linkZiele(pdf), linksVorher);
        EXPECT_EQ(medienBoxen(pdf).join(' ').toStdString(), medienBoxen(original).join(' ').toStdString());
        for (int seite : f.andere)
            EXPECT_EQ(test::seiteGerendert(pdf, seite, 100), test::seiteGerendert(original, seite, 100)) << seite;
        EXPECT_EQ(schriftObjekte(pdf), schriftObjekte(original));
        test::warteAuf(m->dispose());
    }
}

// A TeX manual protected with AES-256 and an empty open password, its
// objects in encrypted object streams, redacted on one page: every other
// page draws as before in pdftoppm, every media box and every link
// rectangle reads as the file writes it.
TEST(SchwaerzenSpeichern, GeschuetztesHandbuchBehaeltSeineZahlen) {
    const QByteArray offen =
        lesen(QStringLiteral("/usr/share/doc/texlive-doc/latex/lualatex-doc-de/lualatex-doc-DE.pdf"));
    ASSERT_FALSE(offen.isEmpty()) << "TeX Live manual missing";
    const QByteArray geschuetzt = test::qpdfUmschreiben(offen, {"--encrypt", "", "eigner", "256", "--"});
    ASSERT_FALSE(geschuetzt.isEmpty());
    ASSERT_TRUE(geschuetzt.contains("/ObjStm"));
    constexpr int seite = 3;
    std::optional<PdfRechteck> flaeche;
    for (const test::BoxWort& w : test::seitenWoerter(offen, seite + 1))
        if (w.text.size() >= 5 && w.text.front().isLetter() && w.y0 > 300) {
            flaeche = PdfRechteck{w.x0 - 0.5, 841.89 - w.y1 - 0.5, w.x1 + 0.5, 841.89 - w.y0 + 0.5};
            break;
        }
    ASSERT_TRUE(flaeche);

    auto m = oeffnen(geschuetzt);
    const QByteArray pdf = geschwaerztGespeichert(*m, seite, *flaeche);
    test::warteAuf(m->dispose());
    const QByteArray klar = test::qpdfUmschreiben(pdf, {"--password=", "--decrypt"});
    ASSERT_FALSE(klar.isEmpty()) << "the empty password opens the file";
    EXPECT_EQ(medienBoxen(klar).join(' ').toStdString(), medienBoxen(offen).join(' ').toStdString());
    // Link rectangles with the digits of the file (a link under the area
    // may be gone).
    const auto linkRechtecke = [](const QByteArray& datei) {
        QMultiMap<QString, QString> r;
        for (const QJsonObject& o : objekte(datei))
            if (o.value("/Subtype").toString() == "/Link")
                r.insert(QString::fromUtf8(QJsonDocument(o.value("/Rect").toArray()).toJson(QJsonDocument::Compact)),
                         {});
        return QStringList(r.uniqueKeys());
    };
    const QStringList vorher = linkRechtecke(offen), nachher = linkRechtecke(klar);
    ASSERT_FALSE(nachher.isEmpty());
    for (const QString& r : nachher)
        EXPECT_TRUE(vorher.contains(r)) << r.toStdString();
    EXPECT_GE(nachher.size(), vorher.size() - 2);
    const int seiten = int(test::seitenTexte(offen).size());
    for (int s = 1; s <= seiten; ++s)
        if (s != seite + 1)
            EXPECT_EQ(test::seiteGerendert(klar, s, 72), test::seiteGerendert(offen, s, 72)) << s;
}

// l2kurz.pdf redacted on one page, on two pages that share their fonts,
// and with a text edit on one page: the file has as many font descriptors
// and programs as before and grows by less than a third (its objects
// taken out of their object streams alone make a fifth; the fonts of a
// page written again, near a half), and every other page reads and draws
// as before.
TEST(SchwaerzenSpeichern, HandbuchSchreibtGeteilteSchriftenEinmal) {
    const QByteArray original = lesen(QStringLiteral("/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf"));
    ASSERT_FALSE(original.isEmpty()) << "l2kurz.pdf missing (texlive-lang-german)";
    const std::pair<int, int> schriften = schriftObjekte(original);
    const QStringList texte = test::seitenTexte(original);
    // A word on each of the pages, as pdftotext places it.
    const auto wortFlaeche = [&](int seite, const QString& wort) -> PdfRechteck {
        for (const test::BoxWort& w : test::seitenWoerter(original, seite + 1))
            if (w.text == wort)
                return {w.x0 - 0.5, 841.89 - w.y1 - 0.5, w.x1 + 0.5, 841.89 - w.y0 + 0.5};
        ADD_FAILURE() << wort.toStdString() << " not on page " << seite + 1;
        return {};
    };
    struct Fall {
        const char* name;
        QList<int> seiten;  // 0-based
        bool text;
    };
    for (const Fall& f : {Fall{"one page redacted", {13}, false}, Fall{"two pages redacted", {13, 14}, false},
                          Fall{"text edit", {7}, true}}) {
        SCOPED_TRACE(f.name);
        auto m = oeffnen(original);
        QByteArray pdf;
        if (f.text) {
            QList<TextAenderungPtr> aenderungen;
            {
                test::OffenesDokument dok(original);
                aenderungen = text_aenderung::ersetzenAenderungen(
                                  test::warte(anmerkungen_schreiben::textZeilenLesen(dok.handle(), f.seiten[0] + 1)),
                                  "Festplatte", "Platte", true, true)
                                  .aenderungen;
            }
            ASSERT_FALSE(aenderungen.isEmpty());
            anmerkungs_bearbeitung::textAenderungenSetzen(*m, {{f.seiten[0], aenderungen}});
            pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
        } else {
            for (int seite : f.seiten) {
                const QStringList woerter = texte[seite].split(QRegularExpression("\\s+"));
                const auto wort = std::find_if(woerter.begin(), woerter.end(), [](const QString& w) {
                    return w.size() >= 6 && std::all_of(w.begin(), w.end(), [](QChar c) { return c.isLetter(); });
                });
                ASSERT_NE(wort, woerter.end());
                anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, seite, marke(wortFlaeche(seite, *wort)));
            }
            const SchwaerzErgebnis e = test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, false, "schwarz"));
            EXPECT_EQ(e.seiten, f.seiten);
            EXPECT_TRUE(e.alsBild.isEmpty());
            pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
        }
        EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
        EXPECT_EQ(schriftObjekte(pdf), schriften);
        EXPECT_LT(pdf.size(), original.size() * 13 / 10);
        const QStringList nachher = test::seitenTexte(pdf);
        ASSERT_EQ(nachher.size(), texte.size());
        for (int i = 0; i < texte.size(); ++i) {
            if (!f.seiten.contains(i)) {
                EXPECT_EQ(nachher[i], texte[i]) << "page " << i + 1;
            } else {
                EXPECT_NE(nachher[i], texte[i]) << "page " << i + 1;
            }
        }
        for (int seite : {1, 13, 16, 17, 29}) {
            if (!f.seiten.contains(seite - 1)) {
                EXPECT_EQ(test::seiteGerendert(pdf, seite, 100), test::seiteGerendert(original, seite, 100)) << seite;
            }
        }
        test::warteAuf(m->dispose());
    }
}

// Three pages share a Type 3 font and an embedded TrueType font; a glyph of
// the Type 3 font is redacted on the second, which gives that page a copy
// of the font with a blank glyph in its place. The copy stays the second
// page's own, the pages before and after it keep sharing the font as it
// was, and the TrueType font is still written once.
TEST(SchwaerzenSpeichern, UmgeschriebeneSchriftBleibtBeiIhrerSeite) {
    QFile datei(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const QByteArray ttf = datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
    ASSERT_GT(ttf.size(), 100'000) << "DejaVuSans.ttf missing";
    const auto strom = [](const QByteArray& inhalt) {
        return "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    };
    const QByteArray inhalt = "BT /T3 40 Tf 50 700 Td (abab) Tj ET BT /F1 14 Tf 50 600 Td (Kunde Ort) Tj ET\n";
    const QByteArray seite = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 842] /Resources << /Font << /T3 3 0 R "
                             "/F1 6 0 R >> >> /Contents 4 0 R >>";
    const QByteArray original = pdf_nachtrag::neueDatei({
        // 1 catalog, 2 pages, 3 Type 3 font and 5, 9 its glyphs, 4 content,
        // 6-8 TrueType font, 10-12 pages
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 5 0 R /b 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
        "/FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources << >> >>",
        strom(inhalt),
        strom("1000 0 0 0 800 800 d1 100 0 600 800 re f"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" +
            QByteArray("600 ").repeated(95) + "] /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
        "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
        "<< /Length " + QByteArray::number(ttf.size()) + " /Length1 " + QByteArray::number(ttf.size()) +
            " >>\nstream\n" + ttf + "\nendstream",
        strom("1000 0 0 0 800 800 d1 100 0 300 400 re f"),
        seite,
        seite,
        seite,
    });
    ASSERT_EQ(test::qpdfPruefen(original).first, 0) << test::qpdfPruefen(original).second.toStdString();
    auto m = oeffnen(original);
    const QByteArray pdf = geschwaerztGespeichert(*m, 1, {52, 698, 88, 736});
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    EXPECT_NE(test::seiteGerendert(pdf, 2, 72), test::seiteGerendert(original, 2, 72));
    for (int s : {1, 3})
        EXPECT_EQ(test::seiteGerendert(pdf, s, 72), test::seiteGerendert(original, s, 72)) << s;
    EXPECT_EQ(test::seitenTexte(pdf).value(1), test::seitenTexte(original).value(1).mid(1));

    // The fonts each page names, in page order.
    const QMap<QString, QJsonObject> o = objekte(pdf);
    QString wurzel;
    for (const QJsonObject& x : o)
        if (x.value("/Type").toString() == "/Catalog")
            wurzel = x.value("/Pages").toString();
    QList<std::pair<QString, QString>> schriften;
    for (const QJsonValue& kind : o.value(wurzel).value("/Kids").toArray()) {
        QJsonObject res = o.value(kind.toString()).value("/Resources").toObject();
        if (res.isEmpty())
            res = o.value(o.value(kind.toString()).value("/Resources").toString());
        QJsonObject fonts = res.value("/Font").toObject();
        if (fonts.isEmpty())
            fonts = o.value(res.value("/Font").toString());
        schriften.append({fonts.value("/T3").toString(), fonts.value("/F1").toString()});
    }
    ASSERT_EQ(schriften.size(), 3);
    EXPECT_NE(schriften[1].first, schriften[0].first) << "the redacted page's copy is its own";
    EXPECT_EQ(schriften[0].first, schriften[2].first) << "the other pages share one";
    EXPECT_EQ(schriften[0].second, schriften[1].second);
    EXPECT_EQ(schriften[1].second, schriften[2].second);
    int typ3 = 0;
    for (const QJsonObject& x : o)
        typ3 += x.value("/Subtype").toString() == "/Type3";
    EXPECT_EQ(typ3, 2);
    EXPECT_EQ(schriftObjekte(pdf), (std::pair{1, 1}));
    test::warteAuf(m->dispose());
}

// An image both pages draw, redacted on the first: the copies that came out
// alike become one again, never the redacted one and the other.
TEST(SchwaerzenSpeichern, GeteiltesBildBleibtAufDerGeschwaerztenSeiteSchwarz) {
    const QByteArray pixel(20 * 20 * 3, '\0');
    QByteArray rot;
    for (int i = 0; i < 400; ++i)
        rot += QByteArray("\xff\x00\x00", 3);
    const QByteArray inhalt = "q 100 0 0 100 100 600 cm /Im1 Do Q\n";
    const QByteArray original = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im1 6 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im1 6 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 20 /Height 20 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Length 1200 >>\nstream\n" + rot + "\nendstream",
    });
    auto m = oeffnen(original);
    const QByteArray pdf = geschwaerztGespeichert(*m, 0, {100, 600, 150, 700});
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    EXPECT_EQ(test::seiteGerendert(pdf, 2, 72), test::seiteGerendert(original, 2, 72));
    EXPECT_NE(test::seiteGerendert(pdf, 1, 72), test::seiteGerendert(original, 1, 72));
    int bilder = 0;
    for (const QJsonObject& o : objekte(pdf))
        bilder += o.value("/Subtype").toString() == "/Image";
    EXPECT_EQ(bilder, 2);
    test::warteAuf(m->dispose());
}

// The pass on a file as the engine writes it: reals it rounded get the
// source's digits where the file has them unchanged; copies of one shared
// source object that came out alike become one, and what referred to them
// refers to it; a copy that differs stays; what no page reaches stays as
// it is.
TEST(WieGelesen, ZahlenUndKopienWieInDerQuelle) {
    const QByteArray quelle = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 595.28 841.89] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 8 0 R >> >> "
        "/CropBox [10.5 20.25 500.125 800.3] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 8 0 R >> >> "
        "/CropBox [10.5 20.25 500.125 800.3] >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /A /FontDescriptor 6 0 R /Widths [0.1 250] >>",
        "<< /Type /FontDescriptor /FontName /A /ItalicAngle -12.3 /FontFile2 7 0 R >>",
        "<< /Length 4 >>\nstream\nFONT\nendstream",
        "<< /Subtype /Image /Width 1 /Height 1 /Decode [0.1 1] /Length 3 >>\nstream\nabc\nendstream",
    });
    const QByteArray ausgabe = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /Zusatz [0.30000001] >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28003 841.89001] /Resources << /Font << /F1 5 0 R >> "
            "/XObject << /Im1 8 0 R >> >> /CropBox [10.5 20.25 400 800.29999] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28003 841.89001] /Resources << /Font << /F1 9 0 R >> "
            "/XObject << /Im1 12 0 R >> >> /CropBox [10.5 20.25 500.12501 800.29999] >>"},
        {5, "<< /BaseFont /A /FontDescriptor 6 0 R /Subtype /TrueType /Type /Font /Widths [.100000001 250] >>"},
        {6, "<< /FontFile2 7 0 R /FontName /A /ItalicAngle -12.30000019 /Type /FontDescriptor >>"},
        {7, "<< /Length 4 >>\nstream\nFONT\nendstream"},
        {8, "<< /Decode [.100000001 1] /Height 1 /Length 3 /Subtype /Image /Width 1 >>\nstream\nabc\nendstream"},
        {9, "<< /BaseFont /A /FontDescriptor 10 0 R /Subtype /TrueType /Type /Font /Widths [.100000001 250] >>"},
        {10, "<< /FontFile2 11 0 R /FontName /A /ItalicAngle -12.30000019 /Type /FontDescriptor >>"},
        {11, "<< /Length 4 >>\nstream\nFONT\nendstream"},
        {12, "<< /Decode [.100000001 1] /Height 1 /Length 3 /Subtype /Image /Width 1 >>\nstream\nxyz\nendstream"},
    });
    const QByteArray pdf = wie_gelesen::wieGelesen(ausgabe, {SeitenHerkunft{0, 1}, SeitenHerkunft{0, 2}}, {{0, quelle}});
    const auto [code, meldung] = test::qpdfPruefen(pdf);
    EXPECT_EQ(code, 0) << meldung.toStdString();
    const PdfRoh roh(pdf);
    EXPECT_EQ(*roh.objekt(3), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 5 0 R "
                              ">> /XObject << /Im1 8 0 R >> >> /CropBox [10.5 20.25 400 800.3] >>");
    EXPECT_EQ(*roh.objekt(4), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 5 0 R "
                              ">> /XObject << /Im1 12 0 R >> >> /CropBox [10.5 20.25 500.125 800.3] >>");
    EXPECT_EQ(*roh.objekt(5), "<< /BaseFont /A /FontDescriptor 6 0 R /Subtype /TrueType /Type /Font /Widths [0.1 250] >>");
    EXPECT_EQ(*roh.objekt(6), "<< /FontFile2 7 0 R /FontName /A /ItalicAngle -12.3 /Type /FontDescriptor >>");
    for (const qint64 weg : {9, 10, 11})
        EXPECT_FALSE(roh.objekt(weg)) << weg;
    EXPECT_TRUE(roh.objekt(12)->startsWith("<< /Decode [0.1 1] "));
    EXPECT_EQ(*roh.objekt(1), "<< /Type /Catalog /Pages 2 0 R /Zusatz [0.30000001] >>");
    EXPECT_EQ(wie_gelesen::wieGelesen(pdf, {SeitenHerkunft{0, 1}, SeitenHerkunft{0, 2}}, {{0, quelle}}), pdf)
        << "nothing left to give back";
    EXPECT_EQ(wie_gelesen::wieGelesen(ausgabe, {std::nullopt, std::nullopt}, {{0, quelle}}), ausgabe);
    EXPECT_EQ(wie_gelesen::wieGelesen(ausgabe, {SeitenHerkunft{0, 1}}, {{0, quelle}}), ausgabe) << "pages do not match";
}

// A page and a font of many entries each, written by the engine in another
// order with every real rounded: every real gets the source's digits back,
// and four times the entries cost about four times as much, not sixteen.
TEST(WieGelesen, VieleEintraegeBleibenLinear) {
    const auto datei = [](int n, bool ausgabe) {
        QByteArray eintraege;
        for (int i = 0; i < n; ++i)
            eintraege += " /k" + QByteArray::number(ausgabe ? n - 1 - i : i) + (ausgabe ? " .100000001" : " 0.1");
        return test::pdfAusObjekten({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400]" + eintraege +
                " /Resources << /Font << /F1 4 0 R >> >> >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica" + eintraege + " >>",
        });
    };
    const int gross = 40'000;
    QHash<int, std::pair<QByteArray, QByteArray>> dateien;
    for (int n : {gross / 4, gross})
        dateien.insert(n, {datei(n, false), datei(n, true)});
    const double wachstum = test::wachstum(
        [&](int n) {
            const auto& [quelle, ausgabe] = dateien[n];
            const QByteArray pdf = wie_gelesen::wieGelesen(ausgabe, {SeitenHerkunft{0, 1}}, {{0, quelle}});
            return !pdf.contains(".100000001") && pdf.count(" 0.1") == 2 * n;
        },
        gross / 4, gross, {.cpuSekunden = 120});
    EXPECT_GT(wachstum, 0);
    EXPECT_LT(wachstum, 11) << "four times the entries";
}

// A word redacted on one page of two TeX manuals: every link of the other
// pages leads where it led, written as the file wrote it (a named
// destination stays a name, a number keeps its digits).
TEST(SchwaerzenSpeichern, LinksAndererSeitenWieGelesen) {
    struct Fall {
        const char* pfad;
        int seite;  // 0-based
    };
    for (const Fall& f : {Fall{"/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf", 13},
                          Fall{"/usr/share/doc/texlive-doc/luatex/base/luatex.pdf", 4}}) {
        SCOPED_TRACE(f.pfad);
        const QByteArray original = lesen(QString::fromUtf8(f.pfad));
        ASSERT_FALSE(original.isEmpty()) << "TeX Live manual missing";
        const QStringList vorher = zieleWieGeschrieben(original, f.seite);
        ASSERT_GT(vorher.size(), 20);
        std::optional<PdfRechteck> flaeche;
        for (const test::BoxWort& w : test::seitenWoerter(original, f.seite + 1))
            if (w.text.size() >= 5 && w.text.front().isLetter() && w.y0 > 200) {
                flaeche = PdfRechteck{w.x0 - 0.5, 841.89 - w.y1 - 0.5, w.x1 + 0.5, 841.89 - w.y0 + 0.5};
                break;
            }
        ASSERT_TRUE(flaeche);
        auto m = oeffnen(original);
        const QByteArray pdf = geschwaerztGespeichert(*m, f.seite, *flaeche);
        const QStringList nachher = zieleWieGeschrieben(pdf, f.seite);
        zeilenGleich(vorher, nachher);
        test::warteAuf(m->dispose());
    }
}

// A rewrite of the pages writes the outline anew: an item whose page stays
// keeps its target as the file wrote it (a named destination stays a name,
// an explicit one keeps its view with the digits of its numbers); one
// whose page moved leads to that page with the same view.
TEST(SchwaerzenSpeichern, UmrissZieleWieGelesen) {
    struct Fall {
        QByteArray pdf;
        const char* name;
        int seite;  // 0-based: redacted, or with `loeschen` deleted
        bool loeschen = false;
    };
    // Explicit targets with fractional numbers, one on each page.
    QByteArray eigen;
    {
        QList<std::pair<qint64, QByteArray>> objekte = {
            {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 595.276 841.89] >>"},
        };
        for (qint64 i = 3; i <= 5; ++i)
            objekte.append({i, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /Font << /F1 11 0 R >> >> >>"});
        objekte.append({6, "<< /Type /Outlines /First 7 0 R /Last 9 0 R /Count 3 >>"});
        objekte.append({7, "<< /Title (Eins) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /XYZ 56.692904 766.813065 null] >>"});
        objekte.append({8, "<< /Title (Zwei) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R "
                           "/A << /S /GoTo /D [4 0 R /XYZ 75.07672 700.1234 1.25] >> >>"});
        objekte.append({9, "<< /Title (Drei) /Parent 6 0 R /Prev 8 0 R /Dest [5 0 R /FitH 612.33333] >>"});
        const QByteArray inhalt = "BT /F1 24 Tf 72 700 Td (Geheimnis im Text) Tj ET";
        objekte.append({10, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"});
        objekte.append({11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
        eigen = test::pdfAusNummerierten(objekte);
    }
    const QByteArray l2kurz = lesen("/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf");
    const QByteArray luatex = lesen("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf");
    ASSERT_FALSE(l2kurz.isEmpty() || luatex.isEmpty()) << "TeX Live manual missing";
    for (const Fall& f : {Fall{eigen, "explicit targets, redacted", 1}, Fall{eigen, "explicit targets, page deleted", 0, true},
                          Fall{l2kurz, "l2kurz", 13}, Fall{l2kurz, "l2kurz, page deleted", 2, true},
                          Fall{luatex, "luatex", 4}}) {
        SCOPED_TRACE(f.name);
        QStringList vorher = umrissWieGeschrieben(f.pdf);
        ASSERT_GE(vorher.size(), 3);
        auto m = oeffnen(f.pdf);
        QByteArray pdf;
        if (f.loeschen) {
            seiten_bearbeitung::loeschen(*m, {f.seite});
            pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
            // Items of the deleted page go; pages behind it are one earlier.
            vorher.removeIf([&](const QString& p) { return p.contains(QStringLiteral("\"page %1\"").arg(f.seite + 1)); });
            static const QRegularExpression seite(QStringLiteral("\"page (\\d+)\""));
            for (QString& p : vorher) {
                QString neu;
                qsizetype bis = 0;
                for (auto it = seite.globalMatch(p); it.hasNext();) {
                    const QRegularExpressionMatch t = it.next();
                    neu += p.mid(bis, t.capturedStart() - bis) +
                           QStringLiteral("\"page %1\"").arg(t.captured(1).toInt() - (t.captured(1).toInt() > f.seite + 1));
                    bis = t.capturedEnd();
                }
                p = neu + p.mid(bis);
            }
        } else {
            std::optional<PdfRechteck> flaeche;
            for (const test::BoxWort& w : test::seitenWoerter(f.pdf, f.seite + 1))
                if (w.text.size() >= 5 && w.text.front().isLetter()) {
                    flaeche = PdfRechteck{w.x0 - 0.5, 841.89 - w.y1 - 0.5, w.x1 + 0.5, 841.89 - w.y0 + 0.5};
                    break;
                }
            ASSERT_TRUE(flaeche);
            pdf = geschwaerztGespeichert(*m, f.seite, *flaeche);
        }
        EXPECT_EQ(test::qpdfPruefen(pdf).first, 0);
        zeilenGleich(vorher, umrissWieGeschrieben(pdf));
        test::warteAuf(m->dispose());
    }
}

namespace {

// The origin of every character the engine reads on the first page, spaces
// and characters it made up left out, line by line from the top and left to
// right (the x of each).
QList<std::pair<QChar, double>> engineZeichen(const QByteArray& pdf) {
    return test::imEngine([pdf] {
        const PdfiumBindungen& p = pdfium::_pdfiumLaden();
        EngineDokument d = EngineDokument::ausBytes(pdf);
        EngineSeite seite(d.get(), 0);
        EngineTextSeite text(seite.get());
        QList<std::tuple<double, double, QChar>> orte;
        for (int i = 0; i < p.FPDFText_CountChars(text.get()); ++i) {
            const QChar c(char16_t(p.FPDFText_GetUnicode(text.get(), i)));
            double x = 0, y = 0;
            if (!c.isSpace() && p.FPDFText_IsGenerated(text.get(), i) != 1 &&
                p.FPDFText_GetCharOrigin(text.get(), i, &x, &y))
                orte.append({-std::round(y), x, c});
        }
        std::sort(orte.begin(), orte.end());
        QList<std::pair<QChar, double>> ergebnis;
        for (const auto& [y, x, c] : orte)
            ergebnis.append({c, x});
        return ergebnis;
    });
}

}  // namespace

// One word changed in a line whose font has widths with fractions: the
// other words of the line stay where they were, to the hundredth of a
// point, where a reader that takes the file's widths draws them; the
// engine, which takes them in whole thousandths, reads the words before
// the change where they were and those after it moved by no more than the
// fractions of the widths of the codes taken out (their advance is kept as
// written).
TEST(SchwaerzenSpeichern, TextAenderungLaesstDieAnderenWoerterDerZeileAmOrt) {
    QByteArray breiten;
    for (int c = 32; c < 128; ++c)
        breiten += (c == 32 ? "250.6 " : c % 3 ? "500.6 " : "611.9 ");
    const QByteArray inhalt = "BT /F1 10 Tf 1 0 0 1 72 700 Tm [(Wir mac)27(hen)-333(das)-333(W)80(ort)-333(an)-35(ders.)] TJ ET\n"
                              "BT /F1 10 Tf 1 0 0 1 72 686 Tm (Darunter) Tj ET";
    const QByteArray original = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 127 /Widths [" + breiten +
            "] /Encoding /WinAnsiEncoding >>",
    });
    QList<TextAenderungPtr> aenderungen;
    {
        test::OffenesDokument dok(original);
        aenderungen = text_aenderung::ersetzenAenderungen(
                          test::warte(anmerkungen_schreiben::textZeilenLesen(dok.handle(), 1)), "das", "den", true, true)
                          .aenderungen;
    }
    ASSERT_EQ(aenderungen.size(), 1);
    auto m = oeffnen(original);
    anmerkungs_bearbeitung::textAenderungenSetzen(*m, {{0, aenderungen}});
    const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    const QList<test::BoxWort> a = test::seitenWoerter(original, 1), b = test::seitenWoerter(pdf, 1);
    ASSERT_EQ(b.size(), a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].text.toStdString());
        if (a[i].text == "das") {
            EXPECT_EQ(b[i].text, "den");
            continue;
        }
        EXPECT_EQ(b[i].text, a[i].text);
        EXPECT_NEAR(b[i].x0, a[i].x0, 0.01);
        EXPECT_NEAR(b[i].x1, a[i].x1, 0.01);
    }
    // "Wirmachen" before the changed word, "Wortanders.Darunter" after it.
    const auto vorher = engineZeichen(original), nachher = engineZeichen(pdf);
    ASSERT_EQ(nachher.size(), vorher.size());
    for (qsizetype i = 0; i < vorher.size(); ++i) {
        if (i >= 9 && i < 12)
            continue;
        SCOPED_TRACE(QString(vorher[i].first).toStdString() + " at " + std::to_string(i));
        EXPECT_EQ(nachher[i].first, vorher[i].first);
        EXPECT_NEAR(nachher[i].second, vorher[i].second, i < 9 ? 0.01 : 0.01 + 3 * 0.001 * 10);
    }
}
