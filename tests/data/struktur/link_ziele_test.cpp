// Link targets carried into assembled outputs: the matching of output links
// to source links, the named destinations of the sources, what stays as it
// is, and whole saves of real and generated files read back by qpdf.
#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "gemeinsam/frist.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speicher_dienste.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/struktur/link_ziele.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/ansicht_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

using namespace velmor;

namespace {

using HerkunftListe = QList<std::optional<SeitenHerkunft>>;

// Both parts go in as raw text. A rectangle may therefore hold a reference such as "24 0 R", and
// an empty `ziel` gives a link without a destination.
QByteArray linkDict(const QByteArray& rect, const QByteArray& ziel) {
    return "<< /Type /Annot /Subtype /Link /Rect [" + rect + "] " + ziel + " >>";
}

// A source of four pages (objects 3-6). Its first page holds the links
// 10-21; the catalog names destinations both ways: "kapitel" and "anhang"
// lead to page 3 in the name tree and to page 2 in /Dests.
QByteArray quelle(const QByteArray& seiteEins = {}) {
    // A string destination is looked up in the name tree and a name in /Dests, so link 10 leads to
    // object 5 (page 3) and link 11 to object 4 (page 2). Links 14 and 15 share one rectangle but
    // differ in target. Numbers hide behind references in 15 (object 23) and 16 (object 24).
    // `seiteEins` adds entries such as a crop box to the first page.
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /Dests 30 0 R /Names << /Dests 31 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R " + seiteEins + " /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R "
            "19 0 R 20 0 R 21 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R >>"},
        {5, "<< /Type /Page /Parent 2 0 R >>"},
        {6, "<< /Type /Page /Parent 2 0 R >>"},
        {10, linkDict("10 10 20 20", "/A << /S /GoTo /D (kapitel) >>")},
        {11, linkDict("30 10 40 20", "/Dest /anhang")},
        {12, linkDict("50 10 60 20", "/Dest 22 0 R")},
        {13, linkDict("70 10 80 20", "/A << /S /URI /URI (https://example.org/) >>")},
        {14, linkDict("90 10 100 20", "/Dest [5 0 R /Fit]")},
        {15, linkDict("90 10 100 20", "/Dest [4 0 R /FitH 23 0 R]")},
        {16, linkDict("110 10 120 24 0 R", "/Dest [4 0 R /Fit]")},
        {17, linkDict("130 10 140 20", "/Dest [4 0 R /Fit]")},
        {18, linkDict("150 10 160 20", "/Dest [6 0 R /Fit]")},
        {19, linkDict("170 10 180 20", "/VelmorLinkSeite (3) /Dest [5 0 R /Fit]")},
        {20, linkDict("190 10 200 20", "/Dest [4 0 R /Fit]")},
        {21, linkDict("210 10 220 20", "/A 25 0 R")},
        {22, "<< /D [4 0 R /Fit] >>"},
        {23, "144"},
        {24, "20"},
        {25, "<< /S /GoTo /D (anhang) >>"},
        {30, "<< /kapitel [4 0 R /Fit] /anhang [4 0 R /XYZ 0 200 0] >>"},
        {31, "<< /Kids [32 0 R] >>"},
        {32, "<< /Names [(anhang) [5 0 R /Fit] (kapitel) [5 0 R /XYZ 0 100 0]] >>"},
    });
}

// The output the engine would assemble from source pages 1, 3, 2 and 1
// again (pages 3-6): links copied with destinations that lead nowhere.
// `ersatz` replaces objects of that number or adds them.
QByteArray ausgabe(const QHash<qint64, QByteArray>& ersatz = {}) {
    // Page objects 3, 4, 5 and 6 stand for source pages 1, 3, 2 and 1. Links 14 to 18 have lost
    // their destinations. Link 16 is shifted by exactly 1 and the left edge of 17 by 1.01, to test
    // both sides of the matching tolerance. Link 20 already leads to an output page.
    QList<std::pair<qint64, QByteArray>> objekte{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R "
            "19 0 R 20 0 R 21 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R >>"},
        {5, "<< /Type /Page /Parent 2 0 R >>"},
        {6, "<< /Type /Page /Parent 2 0 R /Annots 40 0 R >>"},
        {10, linkDict("10 10 20 20", "/A << /S /GoTo /D (kapitel) >>")},
        {11, linkDict("30 10 40 20", "/Dest /anhang")},
        {12, linkDict("50 10 60 20", "/Dest 22 0 R")},
        {13, linkDict("70 10 80 20", "/A << /S /URI /URI (https://example.org/) >>")},
        {14, linkDict("90 10 100 20", "")},
        {15, linkDict("90 10 100 20", "")},
        {16, linkDict("111 10 121 21", "")},
        {17, linkDict("131.01 10 141 20", "")},
        {18, linkDict("150 10 160 20", "")},
        {19, linkDict("170 10 180 20", "/VelmorLinkSeite (3)")},
        {20, linkDict("190 10 200 20", "/Dest [6 0 R /Fit]")},
        {21, linkDict("210 10 220 20", "/A 26 0 R")},
        {22, "<< /D (nirgends) >>"},
        {26, "<< /S /GoTo /D (anhang) >>"},
        {40, "[41 0 R]"},
        {41, linkDict("10 10 20 20", "/A << /S /GoTo /D (kapitel) >>")},
    };
    // `text` is a reference into the list, so the assignment replaces the object in place; numbers
    // without a replacement keep their text.
    for (auto& [nummer, text] : objekte)
        text = ersatz.value(nummer, text);
    // Numbers already in the list were replaced above. Without this check they would be appended
    // again and the file would hold two objects of one number.
    for (auto it = ersatz.cbegin(); it != ersatz.cend(); ++it)
        if (std::none_of(objekte.cbegin(), objekte.cend(), [&](const auto& o) { return o.first == it.key(); }))
            objekte.append({it.key(), it.value()});
    return test::pdfAusNummerierten(objekte);
}

// Entry i describes output page i + 1: first the key of the source, then its page counted from 1.
// Source page 4 is absent, which leaves link 18 without a target.
const HerkunftListe herkunft{SeitenHerkunft{0, 1}, SeitenHerkunft{0, 3}, SeitenHerkunft{0, 2}, SeitenHerkunft{0, 1}};

// The sources are read first, guided by the origins, and the result goes to the step that carries
// the targets over. The tests use this direct path where they need no future.
QByteArray linkZiele(const QByteArray& pdf, const HerkunftListe& h, const QMap<int, QByteArray>& quellen) {
    return link_ziele::linkZieleUebernehmen(pdf, h, tag_struktur::quellenLesen(h, quellen));
}

// The destination of a link object as written: "/Dest …" or "/A …".
QByteArray zielVon(const QByteArray& pdf, qint64 nummer) {
    // A missing object is parsed as "null" and reported as "kein Dict", which keeps it apart from
    // a link that exists but has neither /Dest nor /A ("keins").
    const PdfWert w = PdfParser(PdfRoh(pdf).objekt(nummer).value_or("null")).wert();
    const auto d = w.dict();
    if (!d)
        return "kein Dict";
    if (const PdfWert* dest = d->wert("/Dest"))
        return "/Dest " + pdf_objekte::pdfWertText(*dest);
    if (const PdfWert* a = d->wert("/A"))
        return "/A " + pdf_objekte::pdfWertText(*a);
    return "keins";
}

// ---- Reading links back with qpdf ----

// The links of a file as qpdf reads them: per link "S3" for the third
// page, "URI …", or "tot".
struct QpdfLinks {
    QJsonObject objekte;
    QHash<QString, int> seiten;  // "n 0 R" → 1-based page
    // References to the page objects in page order: page s is at index s - 1, and the size is the
    // page count.
    QList<QString> seitenObjekte;
    // Entries of the name tree, keyed as qpdf writes strings, with the prefix "u:". The values may
    // still be references.
    QHash<QString, QJsonValue> namen;
    // The catalog's /Dests dictionary, whose keys are PDF names with their slash. It stays empty
    // if the catalog has none.
    QJsonObject dests;

    // Follows at most 8 references, so a circle ends. A missing object gives an undefined value,
    // which turns into an empty object or array, and so the callers need no checks of their own.
    QJsonValue wert(const QJsonValue& v) const {
        QJsonValue aktuell = v;
        for (int i = 0; i < 8 && aktuell.isString() && aktuell.toString().endsWith(" R"); ++i)
            aktuell = objekte.value("obj:" + aktuell.toString()).toObject().value("value");
        return aktuell;
    }
    // Walks a name tree depth first and collects its leaves into `namen`. The depth limit of 32
    // stops a tree whose /Kids lead back to a parent.
    void baum(const QJsonValue& knoten, int tiefe) {
        const QJsonObject k = wert(knoten).toObject();
        if (tiefe > 32)
            return;
        const QJsonArray n = wert(k.value("/Names")).toArray();
        // /Names alternates key and value, so the loop goes in pairs and ignores a last key
        // without a value. The first entry of a name wins over later ones.
        for (qsizetype i = 0; i + 1 < n.size(); i += 2)
            if (!namen.contains(n[i].toString()))
                namen.insert(n[i].toString(), n[i + 1]);
        for (const QJsonValue& kind : wert(k.value("/Kids")).toArray())
            baum(kind, tiefe + 1);
    }
    // The order matters: `wert` looks into `objekte`, so that map must be filled before the
    // catalog and the name tree are resolved.
    explicit QpdfLinks(const QByteArray& pdf) {
        const QJsonObject j = test::qpdfJson(pdf, {"pages", "qpdf"});
        objekte = j.value("qpdf").toArray().at(1).toObject();
        for (const QJsonValue& s : j.value("pages").toArray()) {
            seitenObjekte.append(s.toObject().value("object").toString());
            // The reference was appended just before, so the size is already the page number
            // counted from 1.
            seiten.insert(seitenObjekte.last(), int(seitenObjekte.size()));
        }
        const QJsonObject trailer = objekte.value("trailer").toObject().value("value").toObject();
        const QJsonObject katalog = wert(trailer.value("/Root")).toObject();
        dests = wert(katalog.value("/Dests")).toObject();
        baum(wert(katalog.value("/Names")).toObject().value("/Dests"), 0);
    }
    // Resolves a destination down to a page. "u:kapitel" in the source leads through the name tree
    // to [5 0 R /XYZ 0 100 0]; object 5 is the third page, so the result is "S3".
    QString ziel(QJsonValue d) const {
        d = wert(d);
        if (d.isString() && d.toString().startsWith("u:"))
            d = wert(namen.value(d.toString()));
        else if (d.isString() && d.toString().startsWith("/"))
            d = wert(dests.value(d.toString()));
        // A name may lead to a dictionary that wraps the array in /D, and a direct destination may
        // have the same form, so this comes after the name lookup.
        if (d.isObject())
            d = wert(d.toObject().value("/D"));
        const QJsonArray a = d.toArray();
        // An empty or missing array counts as dead, and so does one whose first element isn't in
        // the page list, such as a reference to a page that was not taken over.
        if (a.isEmpty() || !seiten.contains(a[0].toString()))
            return "tot";
        return "S" + QString::number(seiten.value(a[0].toString()));
    }
    // `seite` counts from 1. The results keep the order of /Annots, so two files compare link by
    // link; annotations of other kinds are left out.
    QStringList links(int seite) const {
        QStringList ergebnis;
        const QJsonObject s = wert(seitenObjekte[seite - 1]).toObject();
        for (const QJsonValue& a : wert(s.value("/Annots")).toArray()) {
            const QJsonObject annot = wert(a).toObject();
            if (annot.value("/Subtype").toString() != "/Link")
                continue;
            // /Dest is read before /A, so a link that has both counts by its /Dest.
            if (annot.contains("/Dest")) {
                ergebnis << ziel(annot.value("/Dest"));
                continue;
            }
            const QJsonObject aktion = wert(annot.value("/A")).toObject();
            // The address keeps qpdf's string prefix, which is why expected values read "URI u:…".
            if (aktion.value("/S").toString() == "/URI")
                ergebnis << "URI " + wert(aktion.value("/URI")).toString();
            else if (aktion.value("/S").toString() == "/GoTo")
                ergebnis << ziel(aktion.value("/D"));
            else
                ergebnis << "tot";
        }
        return ergebnis;
    }
};

QByteArray handbuch(const char* pfad) {
    QFile datei(QString::fromUtf8(pfad));
    // A file that can't be opened gives empty bytes, which the tests take as "not installed" and
    // skip.
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// Seconds `qpdf --empty --pages in.pdf -- out.pdf` takes: the reference for
// an assembled save (printed, never asserted).
double qpdfSeitenZeit(const QByteArray& pdf) {
    QTemporaryDir ordner;
    QFile f(ordner.filePath("ein.pdf"));
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return 0;
    // Closing flushes the buffered bytes to disk; otherwise qpdf could read an incomplete file.
    f.close();
    QElapsedTimer uhr;
    // The clock starts before the process does, so the time includes launching qpdf. If the input
    // can't be written, the function has already returned 0.
    uhr.start();
    QProcess p;
    p.start("qpdf", {"--empty", "--pages", f.fileName(), "--", ordner.filePath("aus.pdf")});
    p.waitForFinished(test::haengtNachMs);
    return uhr.nsecsElapsed() / 1e9;
}

template <typename T>
T lange(QFuture<T> f) {
    // Events are processed while waiting, so work queued to this thread can go on; blocking
    // straight away would hold it up. After the deadline the loop ends and warteAuf takes over.
    QDeadlineTimer frist(test::haengtNachMs);
    while (!f.isFinished() && !frist.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return test::warteAuf(f);
}

}  // namespace

TEST(LinkZiele, ZuordnungUndNamenJeFall) {
    const QByteArray aus = ausgabe();
    // Link 10 shows the path: (kapitel) leads in the source's name tree to object 5, source page
    // 3. In `herkunft` that page is the second entry, so the target becomes output page object 4,
    // and the rest of the array, /XYZ 0 100 0, is kept.
    const QByteArray neu = linkZiele(aus, herkunft, {{0, quelle()}});
    ASSERT_NE(neu, aus);
    EXPECT_TRUE(neu.startsWith(aus)) << "one incremental update";
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0);
    // Source pages 1, 3, 2 became output pages 3, 4, 5 (and page 1 again 6).
    const struct {
        qint64 nummer;
        const char* fall;
        QByteArray ziel;
    } faelle[] = {
        {10, "string: the name tree before /Dests, the action kept inline", "/A << /S /GoTo /D [4 0 R /XYZ 0 100 0] >>"},
        {11, "name: /Dests before the name tree", "/Dest [5 0 R /XYZ 0 200 0]"},
        {12, "a destination dictionary on both sides", "/Dest [5 0 R /Fit]"},
        {14, "equal rectangles: the first source link takes the first", "/Dest [4 0 R /Fit]"},
        {15, "… and the second the second; indirect numbers resolved", "/Dest [5 0 R /FitH 144]"},
        {16, "each coordinate off by exactly 1.0 still matches", "/Dest [5 0 R /Fit]"},
        {17, "off by more than 1.0: no match", "keins"},
        {18, "target page not taken: as the engine wrote it", "keins"},
        {19, "own links stay for their own pass", "keins"},
        {20, "a destination that leads to an output page stays", "/Dest [6 0 R /Fit]"},
        {21, "an indirect jump action becomes inline", "/A << /S /GoTo /D [4 0 R /Fit] >>"},
        {41, "the second copy of a page: its links lead to first copies", "/A << /S /GoTo /D [4 0 R /XYZ 0 100 0] >>"},
    };
    // zielVon reads the object from the updated file, so it sees the version appended by the
    // repair where there is one.
    for (const auto& f : faelle)
        EXPECT_EQ(zielVon(neu, f.nummer), f.ziel) << f.fall;
    EXPECT_EQ(PdfRoh(neu).objekt(13), PdfRoh(aus).objekt(13)) << "a URI action stays, not even written again";
}

TEST(LinkZiele, KaputteObjekteDerAusgabeKostenNurSichSelbst) {
    // Page 1 of the output holds, among its links, an annotation whose
    // dictionary does not close, and one link's destination object and
    // another's action object do not read: those count as missing, the
    // other links are repaired.
    const QByteArray kaputt = "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] /Contents (offen >>";
    // The damaged annotation comes first in /Annots, so a reader that gave up there would lose the
    // links behind it. Objects 22 and 26, used by links 12 and 21, are broken by an unclosed
    // string and an unclosed array.
    const QByteArray aus = ausgabe({
        {3, "<< /Type /Page /Parent 2 0 R /Annots [50 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 21 0 R] >>"},
        {50, kaputt},
        {22, "<< /D (nirgends >>"},
        {26, "<< /S /GoTo /D [0 >>"},
    });
    const QByteArray neu = linkZiele(aus, herkunft, {{0, quelle()}});
    ASSERT_TRUE(neu.startsWith(aus));
    // Link 21 gets a /Dest here, where the test above expects an action: its action object can't
    // be read, so there is no action to keep. The target, output page object 4, is the same.
    const struct {
        qint64 nummer;
        QByteArray ziel;
    } faelle[] = {
        {10, "/A << /S /GoTo /D [4 0 R /XYZ 0 100 0] >>"},
        {11, "/Dest [5 0 R /XYZ 0 200 0]"},
        {12, "/Dest [5 0 R /Fit]"},
        {14, "/Dest [4 0 R /Fit]"},
        {21, "/Dest [4 0 R /Fit]"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(zielVon(neu, f.nummer), f.ziel) << f.nummer;
    EXPECT_EQ(PdfRoh(neu).objekt(50), kaputt) << "the damaged annotation is not written again";
}

TEST(LinkZiele, NichtsZuTunLaesstDieBytes) {
    const QByteArray aus = ausgabe();
    const QMap<int, QByteArray> quellen{{0, quelle()}};
    // Three origins meet four output pages. Without one entry for each page the assignment would
    // be a guess, so nothing is changed.
    EXPECT_EQ(linkZiele(aus, {SeitenHerkunft{0, 1}, SeitenHerkunft{0, 3}, SeitenHerkunft{0, 2}}, quellen), aus)
        << "page counts differ";
    // HerkunftListe(4) holds four empty entries: the count fits, but no page can be traced to a
    // source.
    EXPECT_EQ(linkZiele(aus, HerkunftListe(4), quellen), aus) << "no page has an origin";
    // The origins refer to source 0, while the map holds the file under key 1.
    EXPECT_EQ(linkZiele(aus, herkunft, {{1, quelle()}}), aus) << "the source is not held";
    // The source has four pages, so page 9 doesn't exist. Output pages 2 and 3 have valid origins
    // but hold no links, and the fourth, which has one, has no origin.
    EXPECT_EQ(linkZiele(aus, {SeitenHerkunft{0, 9}, SeitenHerkunft{0, 3}, SeitenHerkunft{0, 2}, std::nullopt}, quellen),
              aus)
        << "a page number outside the source";
    // No origin: complete at once, the same bytes.
    QFuture<QByteArray> f = link_ziele::ausQuellenUebernehmenAsync(aus, HerkunftListe(4), quellen);
    // Checked without waiting or processing events: with no origin the future must already be
    // finished when the call returns.
    EXPECT_TRUE(f.isFinished());
    EXPECT_EQ(f.result(), aus);
    // An output the writer cannot read: reported, the bytes go on.
    const QByteArray kaputt = "%PDF-1.4\nkein Dokument";
    EXPECT_EQ(test::warteAuf(link_ziele::ausQuellenUebernehmenAsync(kaputt, herkunft, quellen)), kaputt);
}

TEST(LinkZiele, VergroesserteSeiteVergleichtAbgebildeteRechtecke) {
    // The size pass doubled output page 1 about its crop box corner (10, 10)
    // and moved that corner to (0, 0): the link at [10 10 20 20] now stands
    // at [0 0 20 20].
    const QByteArray q = quelle("/CropBox [10 10 300 300]");
    // The page measures 2 * (300 - 10) = 580 on each side, and the link runs from (10 - 10) * 2 =
    // 0 to (20 - 10) * 2 = 20. Its named destination leads nowhere in this file, so a repair must
    // go through the source.
    const QByteArray aus = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 580 580] /Annots [10 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"},
        {10, "<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /A << /S /GoTo /D (kapitel) >> >>"},
    });
    // The origin carries factor 2 and no offset, so the source rectangle can be mapped the same
    // way before the comparison. Source page 3 is the second output page, object 4.
    const HerkunftListe vergroessert{SeitenHerkunft{0, 1, SeitenSkalierung{2, 0, 0}}, SeitenHerkunft{0, 3}};
    EXPECT_EQ(zielVon(linkZiele(aus, vergroessert, {{0, q}}), 10), "/A << /S /GoTo /D [4 0 R /XYZ 0 100 0] >>");
    // Unmapped, the lower left corners are 10 points apart, far beyond the tolerance of 1.0.
    const HerkunftListe ohneGroesse{SeitenHerkunft{0, 1}, SeitenHerkunft{0, 3}};
    EXPECT_EQ(linkZiele(aus, ohneGroesse, {{0, q}}), aus) << "unmapped, the rectangles do not meet";
}

TEST(LinkZiele, HandbuchMitGedrehterUndGeloeschterSeite) {
    // pdfTeX with hyperref: links in object streams, their targets named
    // destinations of a name tree, URI links beside them.
    const QByteArray pdf = handbuch("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf");
    if (pdf.isEmpty())
        GTEST_SKIP() << "texlive-en.pdf not installed";
    // The links of the source file serve as the expectation, read by the same qpdf reader as the
    // result; the test has no fixed list of targets.
    const QpdfLinks quelle(pdf);
    const int n = int(quelle.seitenObjekte.size());
    auto m = lange(dokument_laden::oeffnen(pdf, "texlive-en.pdf"));
    // The indexes count from 0: page 2 is rotated and page 3 deleted. The rotated page keeps its
    // links, and these must still be matched.
    seiten_bearbeitung::drehen(*m, {1});
    seiten_bearbeitung::loeschen(*m, {2});
    QElapsedTimer uhr;
    uhr.start();
    const SpeicherErgebnis gespeichert = lange(dokument_speichern::speichern(*m));
    const qint64 ms = uhr.elapsed();
    lange(m->dispose());
    EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0);
    const QpdfLinks aus(gespeichert.pdf);
    // The loop below uses page numbers as indexes into this list, so a wrong count must stop the
    // test here.
    ASSERT_EQ(aus.seitenObjekte.size(), n - 1);
    // Output page of source page s: s, less one behind the deleted page 3.
    const auto ausgabeSeite = [](int s) { return s < 3 ? s : s == 3 ? 0 : s - 1; };
    int intern = 0, uri = 0;
    for (int s = 1; s <= n; ++s) {
        if (s == 3)
            continue;
        QStringList erwartet;
        for (const QString& z : quelle.links(s)) {
            if (z.startsWith("S")) {
                // A target behind the deleted page moves up by one: "S12" becomes "S11". A link to
                // page 3 itself gives 0 and has to end as "tot".
                const int ziel = ausgabeSeite(z.mid(1).toInt());
                erwartet << (ziel > 0 ? "S" + QString::number(ziel) : "tot");
                ++intern;
            } else {
                erwartet << z;
                uri += z.startsWith("URI") ? 1 : 0;
            }
        }
        EXPECT_EQ(aus.links(ausgabeSeite(s)), erwartet) << "source page " << s;
    }
    // These lower bounds keep the test from passing on nothing, as it would if the reader found no
    // links in either file.
    EXPECT_GT(intern, 100);
    EXPECT_GT(uri, 10);
    std::cout << "[ MESSUNG  ] texlive-en.pdf saved with its links in " << ms << " ms, qpdf --empty --pages "
              << qpdfSeitenZeit(pdf) * 1000 << " ms" << std::endl;
}

TEST(LinkZiele, HandbuchMitSeiteZweiAufA3) {
    // The pages assembled by qpdf (which leaves the name tree behind), page
    // 2 then scaled to A3 by the engine's size pass: its links moved, and
    // only their source rectangles mapped alike find them.
    const QByteArray pdf = handbuch("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf");
    if (pdf.isEmpty())
        GTEST_SKIP() << "texlive-en.pdf not installed";
    QTemporaryDir ordner;
    QFile ein(ordner.filePath("ein.pdf"));
    ASSERT_TRUE(ein.open(QIODevice::WriteOnly) && ein.write(pdf) == pdf.size());
    ein.close();
    const QString zusammen = ordner.filePath("zusammen.pdf");
    test::dateiProgrammAusgabe("qpdf", {"--empty", "--object-streams=disable", "--pages", ein.fileName(), "--", zusammen});
    QFile z(zusammen);
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    // The factor comes from the heights and is about 1.414. The scaled width is about 841.80 of
    // 841.89, so half the rest, roughly 0.04, centres the page horizontally; the vertical offset
    // is 0.
    const double faktor = 1190.55 / 841.89;
    const GroessenAnpassung a3{841.89, 1190.55, (841.89 - 595.276 * faktor) / 2, 0, faktor};
    const qint64 handle = EngineArbeiter::instanz().dokumentOeffnen(z.readAll()).result().handle;
    // The map is keyed by page index from 0, so 1 is page 2. The change must be finished before
    // the document is saved below.
    test::warteAuf(anmerkungen_schreiben::groesseInDokument(handle, {{1, a3}}));
    const QByteArray aus = test::warteAuf(
        EngineArbeiter::instanz().mitDokument(handle, [](FPDF_DOCUMENT d) { return ansicht_engine::ohneSchutzSpeichern(d); }));
    // The document is closed after the saved bytes have arrived, since the save works on the open
    // document behind this handle.
    EngineArbeiter::instanz().dokumentSchliessen(handle).waitForFinished();

    const QpdfLinks quelle(pdf);
    const int n = int(quelle.seitenObjekte.size());
    // All pages were taken in order, so output page s comes from source page s. No size change is
    // noted yet; the first attempt below depends on that.
    HerkunftListe h;
    for (int s = 1; s <= n; ++s)
        h << SeitenHerkunft{0, s};
    const QStringList vorher = QpdfLinks(aus).links(2);
    // Without links on page 2 the comparisons below would prove nothing.
    ASSERT_FALSE(quelle.links(2).isEmpty());
    EXPECT_NE(vorher, quelle.links(2)) << "the named destinations were left behind";
    EXPECT_NE(QpdfLinks(linkZiele(aus, h, {{0, pdf}})).links(2), quelle.links(2)) << "without the size change";
    // Index 1 is page 2. The origin gets the same factor and offsets the engine used, so the
    // source rectangles land where the moved links now stand.
    h[1]->groesse = SeitenSkalierung{a3.faktor, a3.dx, a3.dy};
    const QByteArray neu = linkZiele(aus, h, {{0, pdf}});
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0);
    const QpdfLinks gelesen(neu);
    // The other pages were not scaled, and their links must be found as well, with no size change
    // in their origins.
    for (int s = 1; s <= n; ++s)
        EXPECT_EQ(gelesen.links(s), quelle.links(s)) << "page " << s;
}

// A size change through the model in the table's steps: a size with the
// content scaled or not and its alignment, or a crop to a box.
struct Schritt {
    // Target size in points. Both stay 0 in a step that crops, where they aren't used.
    double breite = 0, hoehe = 0;
    bool skalieren = true;
    // Alignment of the content on the new page: 0 is left or bottom, 1 is right or top, and the
    // default 0.5 centres it.
    double x = 0.5, y = 0.5;
    // If set, the step crops to this box, and size, scaling and alignment are ignored.
    std::optional<PdfRechteck> zuschnitt = std::nullopt;
};

// Each step is awaited before the next starts, so a later step works on the page as the earlier
// one left it. The changes add up in the order of the list.
void schritteAusfuehren(PdfBearbeitung& m, const QSet<int>& seiten, const QList<Schritt>& schritte) {
    for (const Schritt& s : schritte) {
        QMap<int, PdfRechteck> boxen;
        // All chosen pages get the same box. A size step fills the map with empty boxes, which
        // aren't passed on.
        for (int i : seiten)
            boxen.insert(i, s.zuschnitt.value_or(PdfRechteck{}));
        if (s.zuschnitt)
            lange(geometrie_bearbeitung::zuschneiden(m, seiten, boxen));
        else
            lange(geometrie_bearbeitung::groesseAendern(m, seiten, s.breite, s.hoehe, s.skalieren, s.x, s.y));
    }
}

TEST(LinkZiele, SeiteImModellVergroessertUndGespeichert) {
    // The size command writes page 2 through the engine into a document of
    // its own, where its links lead nowhere; the save finds them in the
    // file the page came from, moved and scaled by every change since.
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /CropBox [20 30 280 390] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>"},
        {5, "<< /Type /Page /Parent 2 0 R >>"},
        {10, linkDict("50 50 100 70", "/Dest [5 0 R /Fit]")},
        {11, linkDict("50 100 100 120", "/A << /S /GoTo /D [3 0 R /XYZ 0 300 0] >>")},
        {12, linkDict("50 150 100 170", "/A << /S /URI /URI (https://example.org/) >>")},
        {13, linkDict("150 200 250 220", "/Dest [4 0 R /Fit]")},
    });
    // The targets follow the order of /Annots: object 5 is page 3, object 3 is page 1, the address
    // stays, and object 4 is page 2 itself. That last link must lead to the resized page, not to
    // the one it replaced.
    const QStringList erwartet{"S3", "S1", "URI u:https://example.org/", "S2"};
    ASSERT_EQ(QpdfLinks(pdf).links(2), erwartet);
    // Single steps are not enough here: the later cases chain up to three changes with different
    // offsets, so a match needs all of them combined in the right order. The page's crop box
    // starts at (20, 30), so its corner matters too.
    const struct {
        const char* fall;
        QList<Schritt> schritte;
    } faelle[] = {
        {"to A3", {{841.89, 1190.55}}},
        {"A3, then Letter unscaled at the top right", {{841.89, 1190.55}, {612, 792, false, 1, 1}}},
        {"cropped, then to A4 at the bottom left",
         {{.zuschnitt = PdfRechteck{40, 50, 200, 300}}, {595.28, 841.89, true, 0, 0}}},
        {"A4, cropped, A5 unscaled",
         {{595.28, 841.89}, {.zuschnitt = PdfRechteck{100, 100, 500, 800}}, {419.53, 595.28, false, 0.2, 0.7}}},
    };
    // Each case opens the file anew from the same bytes, so no change from an earlier case carries
    // over.
    for (const auto& f : faelle) {
        auto m = lange(dokument_laden::oeffnen(pdf, "verweise.pdf"));
        schritteAusfuehren(*m, {1}, f.schritte);
        const SpeicherErgebnis gespeichert = lange(dokument_speichern::speichern(*m));
        lange(m->dispose());
        EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0) << f.fall;
        const QpdfLinks aus(gespeichert.pdf);
        ASSERT_EQ(aus.seitenObjekte.size(), 3) << f.fall;
        // Both lists are joined into standard strings, so a failure prints the targets as readable
        // text.
        EXPECT_EQ(aus.links(2).join(", ").toStdString(), erwartet.join(", ").toStdString()) << f.fall;
    }
}

TEST(LinkZiele, HandbuchSeitenImModellAufA3) {
    // The same through the model with a real manual: its links are named
    // destinations in object streams, URI links beside them. Page 2 holds
    // the contents, page 19 the first section they lead to.
    const QByteArray pdf = handbuch("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf");
    if (pdf.isEmpty())
        GTEST_SKIP() << "texlive-en.pdf not installed";
    const QpdfLinks quelle(pdf);
    // Makes sure that the installed manual has the link this test is about, from page 2 to page
    // 19.
    ASSERT_TRUE(quelle.links(2).contains("S19"));
    auto m = lange(dokument_laden::oeffnen(pdf, "texlive-en.pdf"));
    // Indexes 1 and 18 are pages 2 and 19. Both the page that holds the link and the page it leads
    // to are resized, so the source of the link and its target both have to be traced back.
    schritteAusfuehren(*m, {1, 18}, {{841.89, 1190.55}});
    const SpeicherErgebnis gespeichert = lange(dokument_speichern::speichern(*m));
    lange(m->dispose());
    EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0);
    const QpdfLinks aus(gespeichert.pdf);
    ASSERT_EQ(aus.seitenObjekte.size(), quelle.seitenObjekte.size());
    // All pages are compared, so links on unchanged pages that lead to the two resized ones are
    // covered too.
    for (int s = 1; s <= quelle.seitenObjekte.size(); ++s)
        EXPECT_EQ(aus.links(s).join(", ").toStdString(), quelle.links(s).join(", ").toStdString()) << "page " << s;
}
