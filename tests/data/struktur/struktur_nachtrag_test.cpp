// The structure passes: document information, page labels, outline and link
// destinations, each checked in the bytes it appends and by qpdf and poppler
// reading the result.
#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/struktur/lesezeichen.h"
#include "data/struktur/struktur_nachtrag.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <QJsonArray>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velmor;
namespace sn = velmor::struktur_nachtrag;

namespace {

// Catalog (1), page tree (2) and three pages (3-5); `weitere` from 6 on.
QByteArray dreiSeiten(const QByteArray& katalogZusatz = {}, const QList<QByteArray>& weitere = {},
                      const QByteArray& dritteSeite = "/MediaBox [0 0 612 892] /CropBox [0 100 612 892]") {
    // The position in this list gives the object number, so the references written here (2 0 R, 3
    // 0 R and so on) hold only while the order stays. The default third page has a CropBox
    // starting at y 100; the outline test needs that offset to tell page coordinates from visible
    // ones.
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R " + katalogZusatz + " >>",
                              "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                              "<< /Type /Page /Parent 2 0 R " + dritteSeite + " >>"};
    return test::pdfAusObjekten(objekte + weitere);
}


// An object that is absent reads as an empty string, so a wrong number shows up as a failed
// comparison and not as access to an empty optional.
QByteArray objekt(const QByteArray& pdf, qint64 nummer) { return PdfRoh(pdf).objekt(nummer).value_or(""); }

// Turns the outcome of a call into a word that EXPECT_EQ can compare. FormatFehler is caught
// first, so "Fehler" means a Fehler that is not a FormatFehler; an exception of another type
// passes through to the test framework.
template <typename F>
QString fehlerArt(F f) {
    try {
        f();
    } catch (const FormatFehler&) {
        return "Format";
    } catch (const Fehler&) {
        return "Fehler";
    }
    return "keiner";
}

}  // namespace

TEST(Metadaten, NeueInfoMitHerstellerUndDatumUndNurGueltigenSchluesseln) {
    const QByteArray pdf = dreiSeiten();
    // A fixed time with an offset of 3600 seconds makes the date predictable: it must come out as
    // 20240303140509 followed by +01'00'.
    const QDateTime jetzt(QDate(2024, 3, 3), QTime(14, 5, 9), QTimeZone(3600));
    // Of the five entries two survive: the blank author is dropped, and so are the keys with a
    // hyphen or a space. The umlauts force Subject into UTF-16 hex behind the mark FEFF, while the
    // ASCII title stays a literal string.
    const QByteArray neu = test::mitNachtrag(pdf, sn::metadatenSchreiben(pdf,
                                                           {{"Title", "Bericht"},
                                                            {"Author", "  "},
                                                            {"Mod-Date", "x"},
                                                            {"Titel 2", "y"},
                                                            {"Subject", QStringLiteral("Größe")}},
                                                           jetzt));
    const PdfRoh roh(neu);
    // The base file ends at object 5, so the new dictionary takes number 6.
    EXPECT_TRUE(roh.trailer().contains("/Info 6 0 R"));
    EXPECT_EQ(roh.objekt(6), "<< /Title (Bericht) /Subject <FEFF0047007200F600DF0065> /Producer (Velmor PDF) "
                             "/ModDate (D:20240303140509+01'00') >>");
    const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, neu));
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +Bericht"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject: +Größe")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Producer: +Velmor PDF"))) << info.toStdString();

    // A producer already given keeps its place and takes the new value; an
    // empty map still gives both.
    const QByteArray zweiter = test::mitNachtrag(neu, sn::metadatenSchreiben(neu, {{"Producer", "alt"}, {"Title", "T"}}, jetzt));
    // Object 6 from the first pass is not merged in: its Subject is missing here. The keys follow
    // the order in which they were given, Producer before Title, and the date comes last.
    EXPECT_EQ(objekt(zweiter, 7), "<< /Producer (Velmor PDF) /Title (T) /ModDate (D:20240303140509+01'00') >>");
    const QByteArray leer = test::mitNachtrag(pdf, sn::metadatenSchreiben(pdf, {}, jetzt));
    EXPECT_EQ(objekt(leer, 6), "<< /Producer (Velmor PDF) /ModDate (D:20240303140509+01'00') >>");
}

TEST(Seitenbeschriftungen, ErsetzenJedeAlteBeschriftungAuchEineDirektImKatalog) {
    const QByteArray labels = "<< /Nums [0 << /S /r >> 2 << /S /D /P (A-) >> ] >>";
    struct Fall {
        const char* name;
        QByteArray katalog;
    };
    // Object 6 is present in all three cases, even where the catalog does not refer to it, so the
    // new labels get number 7 each time. The direct case nests dictionaries, so the old value ends
    // at its matching bracket and not at the first ">>".
    for (const Fall& fall : {Fall{"Verweis", "/PageLabels 6 0 R"},
                             Fall{"direkt", "/PageLabels << /Nums [0 << /S /A >>] >> /Lang (de)"},
                             Fall{"keine", ""}}) {
        SCOPED_TRACE(fall.name);
        const QByteArray pdf = dreiSeiten(fall.katalog, {"<< /Nums [0 << /S /R >>] >>"});
        const QByteArray neu = test::mitNachtrag(pdf, sn::seitenbeschriftungenSchreiben(pdf, labels));
        EXPECT_EQ(objekt(neu, 7), labels);
        const QByteArray katalog = objekt(neu, 1);
        EXPECT_EQ(katalog.count("/PageLabels"), 1) << katalog.toStdString();
        EXPECT_TRUE(katalog.endsWith("/PageLabels 7 0 R >>")) << katalog.toStdString();
        // Another reader sees the new labels only.
        const QJsonArray gelesen = test::qpdfJson(neu, {"pagelabels"}).value("pagelabels").toArray();
        // The index accesses below need two ranges, hence an assertion that stops the test. In
        // qpdf's JSON a text string carries the prefix "u:", and a name keeps its slash.
        ASSERT_EQ(gelesen.size(), 2);
        EXPECT_EQ(gelesen[0].toObject().value("label").toObject().value("/S").toString(), "/r");
        EXPECT_EQ(gelesen[1].toObject().value("label").toObject().value("/P").toString(), "u:A-");
    }
    // Without a catalog the save cannot point at the labels: not a format
    // error to step over, the save fails.
    const QByteArray ohneKatalog = test::pdfAusObjekten({"[1 2]"});
    EXPECT_EQ(fehlerArt([&] { sn::seitenbeschriftungenSchreiben(ohneKatalog, labels); }), "Fehler");
}

TEST(Lesezeichen, EbenenGlaetten) {
    const auto glatt = [](const QList<int>& ebenen) {
        // The first callback reads an item's level, the second returns the item with its new
        // level; with plain numbers the item is the level itself.
        return lesezeichen::ebenenGlaetten(ebenen, [](int e) { return e; }, [](int, int e) { return e; });
    };
    // A level is held between 0 and one more than the smoothed level before it, and the first
    // becomes 0. So 2 gives 0, 3 gives 1, 0 stays, 3 gives 1 again, 1 stays, and -4 gives 0.
    EXPECT_EQ(glatt({2, 3, 0, 3, 1, -4}), (QList<int>{0, 1, 0, 1, 1, 0}));
    EXPECT_EQ(glatt({}), QList<int>());
}

TEST(Lesezeichen, BaumZieleUndKatalog) {
    const QByteArray pdf = dreiSeiten("/Outlines 6 0 R /PageMode /UseThumbs", {"<< /Type /Outlines >>"});
    // Here `seite` counts from 0, so page 2 is object 5. Its `oben` of 700 is measured from the
    // lower edge of the CropBox at 100, which gives 800 in the destination; an entry without
    // `oben` gets /Fit. The entry for page 7 is dropped, leaving five items for objects 8 to 12.
    const QList<LesezeichenEintrag> eintraege{
        {.ebene = 0, .seite = 0, .titel = "Kapitel 1"},
        {.ebene = 1, .oben = 700, .seite = 2, .titel = QStringLiteral(" Größe (A) ")},
        {.ebene = 1, .seite = 1, .titel = "1.2"},
        {.ebene = 0, .seite = 7, .titel = "fort"},  // no such page
        {.ebene = 0, .seite = 1, .titel = "  "},    // blank, an item all the same
        {.ebene = 0, .seite = 2, .titel = "Kapitel 2"},
    };
    const QByteArray neu = test::mitNachtrag(pdf, sn::lesezeichenSchreiben(pdf, eintraege));
    // Root 7, entries 8-12 in list order.
    EXPECT_EQ(objekt(neu, 7), "<< /Type /Outlines /First 8 0 R /Last 12 0 R /Count 5 >>");
    // Next skips the children 9 and 10 and names the sibling 11. Count is 2 for the children here,
    // whereas the root counts all five items, since positive counts mean the levels are open.
    EXPECT_EQ(objekt(neu, 8),
              "<< /Title (Kapitel 1) /Parent 7 0 R /Next 11 0 R /First 9 0 R /Last 10 0 R /Count 2 /Dest [3 0 R /Fit] "
              ">>");
    // The title as given, its outer blanks too: a title comes back as stored.
    EXPECT_EQ(objekt(neu, 9), "<< /Title <FEFF00200047007200F600DF006500200028004100290020> /Parent 8 0 R /Next 10 0 R "
                              "/Dest [5 0 R /XYZ null 800 null] >>");
    EXPECT_EQ(objekt(neu, 10), "<< /Title (1.2) /Parent 8 0 R /Prev 9 0 R /Dest [4 0 R /Fit] >>");
    EXPECT_EQ(objekt(neu, 11), "<< /Title (  ) /Parent 7 0 R /Prev 8 0 R /Next 12 0 R /Dest [4 0 R /Fit] >>");
    EXPECT_EQ(objekt(neu, 12), "<< /Title (Kapitel 2) /Parent 7 0 R /Prev 11 0 R /Dest [5 0 R /Fit] >>");
    const QByteArray katalog = objekt(neu, 1);
    // The catalog already had both keys; a second copy beside the old one would leave the result
    // up to the reader.
    EXPECT_EQ(katalog.count("/Outlines"), 1);
    EXPECT_EQ(katalog.count("/PageMode"), 1);
    EXPECT_TRUE(katalog.endsWith("/Outlines 7 0 R /PageMode /UseOutlines >>")) << katalog.toStdString();

    const QJsonArray gliederung = test::qpdfJson(neu, {"outlines"}).value("outlines").toArray();
    ASSERT_EQ(gliederung.size(), 3);
    EXPECT_EQ(gliederung[0].toObject().value("title").toString(), "Kapitel 1");
    EXPECT_EQ(gliederung[0].toObject().value("kids").toArray().size(), 2);
    EXPECT_EQ(gliederung[0].toObject().value("kids").toArray()[0].toObject().value("title").toString(),
              QStringLiteral(" Größe (A) "));
    EXPECT_EQ(gliederung[1].toObject().value("title").toString(), "  ");
    // qpdf counts this position from 1, so `seite` 2 reads as 3.
    EXPECT_EQ(gliederung[2].toObject().value("destpageposfrom1").toInt(), 3);
}

TEST(Lesezeichen, NichtsZuSchreibenUndFehler) {
    const QByteArray pdf = dreiSeiten();
    EXPECT_TRUE(sn::lesezeichenSchreiben(pdf, {}).leer());
    // With three pages the valid indexes are 0 to 2. Both entries fall outside, and with none left
    // no root or catalog is written either.
    EXPECT_TRUE(sn::lesezeichenSchreiben(pdf, {{.seite = -1, .titel = "a"}, {.seite = 3, .titel = "b"}}).leer());
    // Bytes that are no PDF never get that far: an empty list needs no read.
    EXPECT_TRUE(sn::lesezeichenSchreiben("kaputt", {}).leer());
    // One entry is enough to make the pass read the file. Unlike the page labels, which fail with
    // a plain Fehler when object 1 is no catalog, the outline reports a format error in both
    // cases.
    EXPECT_EQ(fehlerArt([] { sn::lesezeichenSchreiben("kaputt", {{.titel = "a"}}); }), "Format");
    EXPECT_EQ(fehlerArt([] { sn::lesezeichenSchreiben(test::pdfAusObjekten({"[1]"}), {{.titel = "a"}}); }),
              "Format");
}

TEST(LinkZiele, SeitenzielNurWoKeinesIstUndDieSeiteBesteht) {
    // Objects 6 to 10 are one case each: a valid target, a link that already has a destination,
    // page 0, page 4 of three, and a text annotation that merely mentions the key inside a string.
    // A further link sits inline in the page itself. The key counts pages from 1, so 3 means
    // object 5.
    const QByteArray pdf = dreiSeiten(
        {}, {
                "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /VelmorLinkSeite (3) >>",
                "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /VelmorLinkSeite (2) /Dest [3 0 R /Fit] >>",
                "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /VelmorLinkSeite (0) >>",
                "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /VelmorLinkSeite (4) >>",
                "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (/VelmorLinkSeite (1)) >>",
            },
        "/MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R << /Subtype /Link /Rect [0 0 5 5] "
        "/VelmorLinkSeite (1) >>]");
    // Kept apart from the joined file because the checks below look at the appended bytes alone;
    // the joined file also holds the originals of the unchanged objects.
    const PdfNachtrag nachtrag = sn::linkZieleSchreiben(pdf);
    const QByteArray neu = test::mitNachtrag(pdf, nachtrag);
    // The double space shows that the destination is inserted before the closing brackets and the
    // existing bytes stay as they were.
    EXPECT_EQ(objekt(neu, 6),
              "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /VelmorLinkSeite (3)  /Dest [5 0 R /Fit] >>");
    // An inline link has no object of its own, so its change means writing the whole page object
    // again.
    EXPECT_TRUE(objekt(neu, 5).contains("/VelmorLinkSeite (1)  /Dest [3 0 R /Fit] >>]"));
    // Only what changed is written again: the page and object 6.
    EXPECT_TRUE(nachtrag.bytes().startsWith("5 0 obj") && nachtrag.bytes().contains("\n6 0 obj"));
    for (const qint64 unveraendert : {7, 8, 9, 10})
        EXPECT_FALSE(nachtrag.bytes().contains(QByteArray::number(unveraendert) + " 0 obj"));

    EXPECT_TRUE(sn::linkZieleSchreiben(dreiSeiten()).leer());
}
