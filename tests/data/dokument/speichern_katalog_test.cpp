// What a file's catalog holds beside its pages survives the editor's saves:
// saved unchanged, saved with a note and a turned page (an update appended)
// and saved with a page deleted (the pages written anew). Name trees of
// destinations, embedded files and scripts, the open action, the tag
// structure of a protected file; and files whose end or cross-reference
// data is damaged, which the engine reads by scanning.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/signiert_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "katalog.pdf", {}));
}

enum class Weise { unveraendert, notiz, geloescht };

const char* name(Weise w) {
    switch (w) {
    case Weise::unveraendert: return "unverändert";
    case Weise::notiz: return "Notiz";
    case Weise::geloescht: return "Seite gelöscht";
    }
    return "";
}

// The file opened and saved as a user saves it in the way `w` says.
SpeicherErgebnis gespeichert(const QByteArray& pdf, Weise w) {
    auto m = oeffnen(pdf);
    if (w == Weise::notiz) {
        anmerkungs_bearbeitung::anmerkungHinzufuegen(
            *m, 0,
            Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{60, 600}, {200, 650}}, .farbe = 0xFFD32F2F}));
        seiten_bearbeitung::drehen(*m, {m->seitenzahl() - 1});
    } else if (w == Weise::geloescht) {
        seiten_bearbeitung::loeschen(*m, {m->seitenzahl() / 2});
    }
    SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
    test::warteAuf(m->dispose());
    return s;
}

using Objekte = test::QpdfObjekte;

Objekte objekte(const QByteArray& pdf) { return test::qpdfObjekte(pdf); }

// The keys of a name tree in order, each with the value it names as text
// (a page reference as "S.n" by its position in `seiten`), through its kids.
QStringList namensbaum(const Objekte& o, const QJsonValue& knoten, const QStringList& seiten, int tiefe = 0) {
    QStringList aus;
    const QJsonObject d = o.dict(knoten);
    if (tiefe > 16)
        return aus;
    for (const QJsonValue& kind : d.value("/Kids").toArray())
        aus += namensbaum(o, kind, seiten, tiefe + 1);
    const QJsonArray namen = d.value("/Names").toArray();
    for (qsizetype i = 0; i + 1 < namen.size(); i += 2) {
        QJsonValue wert = o.wert(namen[i + 1]);
        QString text;
        if (wert.isArray() && seiten.contains(wert.toArray().at(0).toString()))
            text = QString("S.%1").arg(seiten.indexOf(wert.toArray().at(0).toString()) + 1);
        else if (wert.isObject() && wert.toObject().contains("/S"))
            text = wert.toObject().value("/S").toString();
        else if (wert.isObject() && wert.toObject().contains("/Type"))
            text = wert.toObject().value("/Type").toString();
        else
            text = "?";
        // qpdf writes a text string as "u:" and its text.
        QString schluessel = namen[i].toString();
        if (schluessel.startsWith("u:") || schluessel.startsWith("b:"))
            schluessel.remove(0, 2);
        aus << schluessel + " " + text;
    }
    return aus;
}

QStringList seitenVon(const QByteArray& pdf) {
    QStringList seiten;
    for (const QJsonValue& s : test::qpdfJson(pdf, {"pages"}).value("pages").toArray())
        seiten << s.toObject().value("object").toString();
    return seiten;
}

// What the tests compare of the catalog: its /Names trees with their
// entries and the kind of its open action.
QStringList namenUndAktion(const QByteArray& pdf) {
    const Objekte o = objekte(pdf);
    const QStringList seiten = seitenVon(pdf);
    const QJsonObject katalog = o.katalog();
    QStringList aus;
    const QJsonObject namen = o.dict(katalog.value("/Names"));
    for (const QString& baum : namen.keys())
        for (const QString& eintrag : namensbaum(o, namen.value(baum), seiten))
            aus << baum + ": " + eintrag;
    if (katalog.contains("/OpenAction")) {
        const QJsonValue aktion = o.wert(katalog.value("/OpenAction"));
        aus << "/OpenAction " + (aktion.isObject() ? aktion.toObject().value("/S").toString() : QString("Ziel"));
    }
    return aus;
}

// A file of the objects as the test writes them; `ohneEndobj` are written
// without their "endobj" and, with `ohneSize`, the trailer has no /Size:
// files of hand-made test suites look like that, and the engine reads them.
QByteArray datei(const QList<std::pair<qint64, QByteArray>>& objekte, const QSet<qint64>& ohneEndobj = {},
                 bool ohneSize = false) {
    return test::pdfAusNummerierten(objekte, 1, {}, {.ohneEndobj = ohneEndobj, .ohneSize = ohneSize});
}

QByteArray strom(const QByteArray& daten, const QByteArray& zusatz = {}) {
    return "<< /Length " + QByteArray::number(daten.size()) + zusatz + " >>\nstream\n" + daten + "\nendstream";
}

// Three pages (objects 3, 5, 7 with their contents 4, 6, 8), a font (9),
// the catalog's further entries and further objects.
QList<std::pair<qint64, QByteArray>> dreiSeiten(const QByteArray& katalogZusatz,
                                                const QList<std::pair<qint64, QByteArray>>& weitere,
                                                const QByteArray& seitenZusatz = {}) {
    QList<std::pair<qint64, QByteArray>> o{
        {1, "<< /Type /Catalog /Pages 2 0 R " + katalogZusatz + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>"}};
    const QStringList texte{"Erste Seite", "Zweite Seite", "Dritte Seite"};
    for (int i = 0; i < 3; ++i) {
        o.append({3 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 9 0 R "
                             ">> >> /Contents " + QByteArray::number(4 + 2 * i) + " 0 R " +
                                 seitenZusatz + (seitenZusatz.isEmpty() ? "" : QByteArray::number(i)) + " >>"});
        // Pages with a structure entry show their text as marked content.
        const QByteArray text = test::textInhalt(texte[i], 72, 700);
        o.append({4 + 2 * i, strom(seitenZusatz.isEmpty() ? text : "/P << /MCID 0 >> BDC\n" + text + "EMC\n")});
    }
    o.append({9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    o += weitere;
    return o;
}

// Document scripts, destinations and an embedded file in name trees with
// kids, and an open action that runs a script.
QList<std::pair<qint64, QByteArray>> mitNamensbaeumen() {
    return dreiSeiten("/OpenAction 10 0 R /Names << /JavaScript 12 0 R /Dests 15 0 R /EmbeddedFiles 17 0 R >>",
                      {{10, "<< /Type /Action /S /JavaScript /JS 11 0 R >>"},
                       {11, strom("app.alert('Hallo');")},
                       {12, "<< /Kids [13 0 R] >>"},
                       {13, "<< /Limits [(startDelay) (startDelay)] /Names [(startDelay) 14 0 R] >>"},
                       {14, "<< /Type /Action /S /JavaScript /JS (var t = app.setTimeOut\\('1', 3000\\);) >>"},
                       {15, "<< /Kids [16 0 R] >>"},
                       {16, "<< /Limits [(ende) (ende)] /Names [(ende) [7 0 R /Fit]] >>"},
                       {17, "<< /Names [(notiz.txt) 18 0 R] >>"},
                       {18, "<< /Type /Filespec /F (notiz.txt) /UF (notiz.txt) /EF << /F 19 0 R >> >>"},
                       {19, strom("Inhalt", " /Type /EmbeddedFile")}});
}

}  // namespace

// Name trees with kids, scripts with no form beside them, an open action
// that runs a script: all of them stay through each save, also in a file
// whose trailer has no /Size and whose page objects lack their "endobj".
TEST(SpeichernKatalog, NamensbaeumeUndOeffnenAktionBleiben) {
    const QStringList erwartet{"/Dests: ende S.3", "/EmbeddedFiles: notiz.txt /Filespec",
                               "/JavaScript: startDelay /JavaScript", "/OpenAction /JavaScript"};
    struct Fall {
        const char* name;
        QByteArray pdf;
    };
    const QList<Fall> faelle{{"gesund", datei(mitNamensbaeumen())},
                             {"ohne /Size und endobj", datei(mitNamensbaeumen(), {3, 5, 7}, true)}};
    for (const Fall& fall : faelle) {
        ASSERT_EQ(namenUndAktion(fall.pdf).join('\n').toStdString(), erwartet.join('\n').toStdString()) << fall.name;
        for (const Weise w : {Weise::unveraendert, Weise::notiz, Weise::geloescht}) {
            const SpeicherErgebnis s = gespeichert(fall.pdf, w);
            QStringList nachher = erwartet;
            // The deleted middle page moves the last one up.
            if (w == Weise::geloescht)
                nachher[0] = "/Dests: ende S.2";
            EXPECT_EQ(namenUndAktion(s.pdf).join('\n').toStdString(), nachher.join('\n').toStdString())
                << fall.name << ", " << name(w);
            EXPECT_TRUE(s.uebersprungen.isEmpty()) << fall.name << ", " << name(w) << ": "
                                                   << s.uebersprungen.join(", ").toStdString();
            EXPECT_LE(test::qpdfPruefen(s.pdf).first, fall.name == faelle[0].name ? 0 : 3) << fall.name << ", " << name(w);
        }
    }
}

// What the clean-up took out does not stay readable in the saved bytes,
// as it would in front of an appended update; what it kept stays.
TEST(SpeichernKatalog, BereinigtesStehtNichtMehrInDerDatei) {
    QList<std::pair<qint64, QByteArray>> o = mitNamensbaeumen();
    o.append({20, "<< /Title (Geheimer Titel) /Author (Erika Muster) >>"});
    const QByteArray pdf = test::pdfAusNummerierten(o, 1, "/Info 20 0 R");
    const QByteArray titel = "Geheimer Titel", anhang = "(notiz.txt)";
    struct Fall {
        const char* name;
        bool anhaenge, metadaten;
        QList<QByteArray> weg, da;
    };
    const QList<Fall> faelle{{"properties", false, true, {titel, "Erika Muster"}, {anhang}},
                             {"attachments", true, false, {anhang}, {titel}},
                             {"nothing", false, false, {}, {titel, anhang}}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        auto m = oeffnen(pdf);
        anmerkungs_bearbeitung::anmerkungHinzufuegen(
            *m, 0, Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{60, 600}, {200, 650}}}));
        test::warteAuf(schwaerzen_bearbeitung::bereinigen(*m, false, false, f.anhaenge, f.metadaten, false));
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
        for (const QByteArray& t : f.weg)
            EXPECT_FALSE(s.pdf.contains(t)) << t.toStdString();
        for (const QByteArray& t : f.da)
            EXPECT_TRUE(s.pdf.contains(t)) << t.toStdString();
        EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0);
        test::warteAuf(m->dispose());
    }
}

namespace {

// Three pages whose title and author stand in the document information and
// in the catalog's XMP packet, which also claims PDF/A-2b (as attributes)
// and holds the further descriptions given.
QByteArray mitXmp(const QByteArray& titel, const QByteArray& beschreibungen, const QByteArray& infoZusatz) {
    const QByteArray xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>" + titel + "</rdf:li></rdf:Alt></dc:title>"
        "<dc:creator><rdf:Seq><rdf:li>Erika Muster</rdf:li></rdf:Seq></dc:creator></rdf:Description>"
        "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='2' "
        "pdfaid:conformance='B'/>" + beschreibungen + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    QList<std::pair<qint64, QByteArray>> o = dreiSeiten("/Metadata 21 0 R", {});
    o.append({20, "<< /Title (" + titel + ") /Author (Erika Muster)" + infoZusatz + " >>"});
    o.append({21, strom(xmp, " /Type /Metadata /Subtype /XML")});
    return test::pdfAusNummerierten(o, 1, "/Info 20 0 R");
}

}  // namespace

// The XMP packet repeats the document information; the clean-up takes it
// out there too and leaves only the file's conformance claims, written as
// attributes or as elements, whether the pages are written anew or not.
TEST(SpeichernKatalog, BereinigteEigenschaftenAuchNichtImXmp) {
    const QByteArray pdf = mitXmp("Geheimer Titel",
                                  "<rdf:Description rdf:about='' xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'>"
                                  "<pdfuaid:part>1</pdfuaid:part></rdf:Description>",
                                  "");
    for (const bool neuSchreiben : {false, true}) {
        SCOPED_TRACE(neuSchreiben ? "rewritten" : "note only");
        auto m = oeffnen(pdf);
        anmerkungs_bearbeitung::anmerkungHinzufuegen(
            *m, 0, Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{60, 600}, {200, 650}}}));
        if (neuSchreiben)
            seiten_bearbeitung::drehen(*m, {1});
        test::warteAuf(schwaerzen_bearbeitung::bereinigen(*m, false, false, false, true, false));
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
        EXPECT_FALSE(s.pdf.contains("Geheimer Titel"));
        EXPECT_FALSE(s.pdf.contains("Erika Muster"));
        EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0);
        const QByteArray packet = pdf_nachtrag::metadatenEntpackt(s.pdf);
        for (const char* kennung : {"<pdfaid:part>2</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>",
                                    "<pdfuaid:part>1</pdfuaid:part>"})
            EXPECT_TRUE(packet.contains(kennung)) << kennung;
        test::warteAuf(m->dispose());
    }
}

// Properties the user changed read the same in the XMP packet as in the
// document information; what else the packet holds stays, properties the
// user left alone too.
TEST(SpeichernKatalog, GeaenderteEigenschaftenAuchImXmp) {
    const QByteArray pdf = mitXmp("Alter Titel",
                                  "<rdf:Description rdf:about='' xmlns:pdf='http://ns.adobe.com/pdf/1.3/' "
                                  "pdf:Producer='Alter Hersteller' xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' "
                                  "xmpMM:DocumentID='uuid:4711' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                                  "xmp:CreatorTool='Setzer 1.0'/>",
                                  " /Producer (Alter Hersteller)");
    for (const bool neuSchreiben : {false, true}) {
        SCOPED_TRACE(neuSchreiben ? "rewritten" : "properties only");
        auto m = oeffnen(pdf);
        if (neuSchreiben)
            seiten_bearbeitung::drehen(*m, {1});
        struktur_bearbeitung::metadatenSetzen(*m, {{"Title", "Neuer <Titel> & mehr"}, {"Subject", "Thema"}});
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
        EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0);
        // The newest packet of the file.
        const QByteArray datei = pdf_nachtrag::metadatenEntpackt(s.pdf);
        const qsizetype anfang = datei.lastIndexOf("<?xpacket begin");
        const qsizetype ende = datei.indexOf("<?xpacket end", anfang);
        ASSERT_TRUE(anfang >= 0 && ende > anfang);
        const QByteArray packet = datei.mid(anfang, ende - anfang) + "<?xpacket end='w'?>";
        QXmlStreamReader leser(packet);
        QMap<QString, QString> werte;
        while (!leser.atEnd()) {
            leser.readNext();
            if (leser.isStartElement())
                for (const QXmlStreamAttribute& a : leser.attributes())
                    werte[a.qualifiedName().toString()] = a.value().toString();
            if (leser.isStartElement() && leser.qualifiedName() != QLatin1String("rdf:li") &&
                (leser.prefix() == QLatin1String("dc") || leser.prefix() == QLatin1String("pdf")))
                werte[leser.qualifiedName().toString()] = leser.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        }
        ASSERT_FALSE(leser.hasError()) << leser.errorString().toStdString();
        EXPECT_EQ(werte.value("dc:title"), "Neuer <Titel> & mehr");
        EXPECT_EQ(werte.value("dc:description"), "Thema");
        EXPECT_FALSE(werte.contains("dc:creator"));
        EXPECT_EQ(werte.value("pdf:Producer"), "Velmor PDF");
        EXPECT_EQ(werte.value("xmpMM:DocumentID"), "uuid:4711");
        // The document information had no creator tool: nothing changed it.
        EXPECT_EQ(werte.value("xmp:CreatorTool"), "Setzer 1.0");
        EXPECT_EQ(werte.value("pdfaid:part"), "2");
        test::warteAuf(m->dispose());
    }
}

namespace {

// Tagged pages: a document element with one paragraph per page, each over
// its page's marked text.
QByteArray getaggt() {
    return datei(dreiSeiten("/StructTreeRoot 20 0 R /MarkInfo << /Marked true >> /Lang (de-DE)",
                            {{20, "<< /Type /StructTreeRoot /K [21 0 R] /ParentTree 25 0 R /ParentTreeNextKey 3 >>"},
                             {21, "<< /Type /StructElem /S /Document /P 20 0 R /K [22 0 R 23 0 R 24 0 R] >>"},
                             {22, "<< /Type /StructElem /S /P /P 21 0 R /Pg 3 0 R /K 0 >>"},
                             {23, "<< /Type /StructElem /S /P /P 21 0 R /Pg 5 0 R /K 0 >>"},
                             {24, "<< /Type /StructElem /S /P /P 21 0 R /Pg 7 0 R /K 0 >>"},
                             {25, "<< /Nums [0 [22 0 R] 1 [23 0 R] 2 [24 0 R]] >>"}},
                            "/StructParents "));
}

// The structure elements under the catalog's tree, by their type, each
// with the position of its page ("P S.2"); the marked flag.
QStringList struktur(const QByteArray& pdf) {
    const Objekte o = objekte(pdf);
    const QStringList seiten = seitenVon(pdf);
    const QJsonObject katalog = o.katalog();
    QStringList aus;
    if (o.dict(katalog.value("/MarkInfo")).value("/Marked").toBool())
        aus << "markiert";
    std::function<void(const QJsonValue&, int)> gehen = [&](const QJsonValue& k, int tiefe) {
        const QJsonValue w = o.wert(k);
        if (tiefe > 32)
            return;
        if (w.isArray()) {
            for (const QJsonValue& kind : w.toArray())
                gehen(kind, tiefe + 1);
            return;
        }
        const QJsonObject d = w.toObject();
        if (!d.contains("/S"))
            return;
        const QString seite = d.value("/Pg").toString();
        aus << d.value("/S").toString() + (seite.isEmpty() ? QString() : QString(" S.%1").arg(seiten.indexOf(seite) + 1));
        gehen(d.value("/K"), tiefe + 1);
    };
    gehen(o.dict(katalog.value("/StructTreeRoot")).value("/K"), 0);
    return aus;
}

}  // namespace

// A protected file is written anew by every save that changes it; its tag
// structure and marked flag come along as they do for an open file, also
// where the permissions forbid copying text.
TEST(SpeichernKatalog, GeschuetzteDateiBehaeltIhreStruktur) {
    const QByteArray offen = getaggt();
    const QStringList erwartet{"markiert", "/Document", "/P S.1", "/P S.2", "/P S.3"};
    ASSERT_EQ(struktur(offen).join(", ").toStdString(), erwartet.join(", ").toStdString());
    struct Fall {
        const char* name;
        QStringList verschluesseln;
    };
    for (const Fall& fall : QList<Fall>{{"RC4, ohne Kopieren", {"--allow-weak-crypto", "--encrypt", "", "eigner", "128", "--use-aes=n", "--extract=n", "--"}},
                                         {"AES-256, ohne Drucken", {"--encrypt", "", "eigner", "256", "--print=none", "--"}},
                                         {"AES-128, Objektströme", {"--object-streams=generate", "--encrypt", "", "eigner", "128", "--use-aes=y", "--accessibility=n", "--"}}}) {
        const QByteArray geschuetzt = test::qpdfUmschreiben(offen, fall.verschluesseln);
        ASSERT_TRUE(geschuetzt.contains("/Encrypt")) << fall.name;
        for (const Weise w : {Weise::unveraendert, Weise::notiz, Weise::geloescht}) {
            const SpeicherErgebnis s = gespeichert(geschuetzt, w);
            ASSERT_TRUE(s.pdf.contains("/Encrypt")) << fall.name << ", " << name(w);
            QStringList nachher = erwartet;
            if (w == Weise::geloescht) {
                nachher.removeAt(3);
                nachher[3] = "/P S.2";
            }
            EXPECT_EQ(struktur(s.pdf).join(", ").toStdString(), nachher.join(", ").toStdString())
                << fall.name << ", " << name(w);
            EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << fall.name << ", " << name(w);
        }
    }
}

// The tag structure in an object stream: one whose checksum alone is
// damaged inflates as other readers inflate it, and the tree comes along
// when the pages are written anew; one whose data do not inflate cannot
// come along, and the save names what the file lacks.
TEST(SpeichernKatalog, StrukturAusBeschaedigtemObjektstrom) {
    const QList<std::pair<qint64, QByteArray>> baum{
        {20, "<< /Type /StructTreeRoot /K [21 0 R] /ParentTree 25 0 R /ParentTreeNextKey 3 >>"},
        {21, "<< /Type /StructElem /S /Document /P 20 0 R /K [22 0 R 23 0 R 24 0 R] >>"},
        {22, "<< /Type /StructElem /S /P /P 21 0 R /Pg 3 0 R /K 0 >>"},
        {23, "<< /Type /StructElem /S /P /P 21 0 R /Pg 5 0 R /K 0 >>"},
        {24, "<< /Type /StructElem /S /P /P 21 0 R /Pg 7 0 R /K 0 >>"},
        {25, "<< /Nums [0 [22 0 R] 1 [23 0 R] 2 [24 0 R]] >>"}};
    struct Fall {
        const char* name;
        // Where a byte of the packed data is changed, counted from its end
        // (negative) or from its start, and what it becomes.
        qsizetype stelle;
        char wert;
        QStringList struktur;
        QStringList uebersprungen;
    };
    const QList<Fall> faelle{
        {"Prüfsumme beschädigt", -2, '\x5a', {"markiert", "/Document", "/P S.1", "/P S.2"}, {}},
        {"Daten beschädigt", 2, '\xff', {}, {sprache::tr("Tag-Struktur")}},
    };
    for (const Fall& f : faelle) {
        QByteArray strom = test::objektStrom(baum);
        const qsizetype start = strom.indexOf("stream\n") + 7, ende = strom.lastIndexOf("\nendstream");
        const qsizetype i = f.stelle < 0 ? ende + f.stelle : start + f.stelle;
        strom[i] = char(strom[i] ^ f.wert);
        const QByteArray pdf = datei(
            dreiSeiten("/StructTreeRoot 20 0 R /MarkInfo << /Marked true >> /Lang (de-DE)", {{30, strom}}, "/StructParents "));
        const SpeicherErgebnis s = gespeichert(pdf, Weise::geloescht);
        ASSERT_FALSE(s.angehaengt) << f.name;
        EXPECT_EQ(struktur(s.pdf).join(", ").toStdString(), f.struktur.join(", ").toStdString()) << f.name;
        EXPECT_EQ(s.uebersprungen, f.uebersprungen) << f.name;
        // What else the catalog holds comes along either way.
        EXPECT_TRUE(objekte(s.pdf).katalog().contains("/Lang")) << f.name;
        EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << f.name << test::qpdfPruefen(s.pdf).second.toStdString();
    }
}

// A structure that names no page, a tree root without elements and the
// marked flag, stays when the pages are written anew.
TEST(SpeichernKatalog, StrukturOhneSeitenBleibt) {
    const QByteArray pdf = datei(dreiSeiten("/StructTreeRoot 20 0 R /MarkInfo << /Marked true >>",
                                            {{20, "<< /Type /StructTreeRoot >>"}}));
    const SpeicherErgebnis s = gespeichert(pdf, Weise::geloescht);
    const QJsonObject katalog = objekte(s.pdf).katalog();
    EXPECT_TRUE(katalog.contains("/StructTreeRoot"));
    EXPECT_TRUE(katalog.contains("/MarkInfo"));
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0);
}

// A protected, signed file saved without a change is the file as it was:
// nothing is written anew, its signature is untouched. After a change it is
// written anew, and the save says the signature no longer holds; undoing
// the change leaves nothing to write again.
TEST(SpeichernKatalog, GeschuetztOhneAenderungBleibtDieDatei) {
    const QByteArray signiert = test::signiertesPdf(test::pdfMitSeiten({"Vertrag", "Anlage"}),
                                                    [](const QByteArray&) { return QByteArray::fromHex("3003020101"); });
    const QByteArray geschuetzt = test::qpdfUmschreiben(signiert, {"--encrypt", "", "eigner", "256", "--"});
    ASSERT_TRUE(geschuetzt.contains("/Encrypt"));
    auto m = oeffnen(geschuetzt);
    ASSERT_TRUE(m->daten().schutz);

    const SpeicherErgebnis unveraendert = test::warteAuf(dokument_speichern::speichern(*m, true, true));
    EXPECT_TRUE(unveraendert.pdf == geschuetzt);
    EXPECT_FALSE(unveraendert.signaturenUngueltig);

    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 0, Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{60, 600}, {200, 650}}, .farbe = 0xFFD32F2F}));
    const SpeicherErgebnis geaendert = test::warteAuf(dokument_speichern::speichern(*m, true, true));
    EXPECT_FALSE(geaendert.pdf == geschuetzt);
    EXPECT_TRUE(geaendert.pdf.contains("/Encrypt"));
    EXPECT_TRUE(geaendert.signaturenUngueltig);

    m->rueckgaengig();
    const SpeicherErgebnis zurueck = test::warteAuf(dokument_speichern::speichern(*m, true, true));
    EXPECT_TRUE(zurueck.pdf == geschuetzt);
    test::warteAuf(m->dispose());
}

// A form without fields whose XFA array holds one stream with a dictionary
// that does not read: a rewrite carries the catalog's other entries and
// every other part of the form, and leaves out that stream alone, named.
TEST(SpeichernKatalog, UnlesbarerXfaStromKostetNurSichSelbst) {
    const QByteArray pdf = datei(dreiSeiten(
        "/AcroForm 10 0 R /Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >> /NeedsRendering true",
        {{10, "<< /XFA [(preamble) 11 0 R (template) 12 0 R (postamble) 13 0 R] >>"},
         {11, strom("<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">")},
         {12, "<< {{streamlen}} >>\nstream\n<template/>\nendstream"},
         {13, strom("</xdp:xdp>")}}));
    const SpeicherErgebnis s = gespeichert(pdf, Weise::geloescht);
    EXPECT_EQ(s.uebersprungen, QStringList{sprache::trn("unlesbares Objekt {0} der Datei|unlesbare Objekte {0} der "
                                                        "Datei",
                                                        1, {"12"})});
    const Objekte o = objekte(s.pdf);
    const QJsonObject katalog = o.katalog();
    EXPECT_TRUE(katalog.value("/NeedsRendering").toBool());
    EXPECT_EQ(o.dict(o.dict(katalog.value("/Extensions")).value("/ADBE")).value("/ExtensionLevel").toInt(), 8);
    // The readable parts of the form come along, the unreadable one is null.
    const QJsonArray xfa = o.wert(o.dict(katalog.value("/AcroForm")).value("/XFA")).toArray();
    ASSERT_EQ(xfa.size(), 6);
    const auto istStrom = [&](const QJsonValue& v) {
        return o.alle.value("obj:" + v.toString()).toObject().contains("stream");
    };
    EXPECT_TRUE(istStrom(xfa[1]));
    EXPECT_TRUE(o.wert(xfa[3]).isNull()) << o.wert(xfa[3]).toString().toStdString();
    EXPECT_TRUE(istStrom(xfa[5]));
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0);
}
