// UDF documents: reading archives written here with libzip into the layout
// model, hostile archives, and the typeset PDF as the poppler tools see it.

#include "data/umwandlung/udf.h"

#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/zip_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/fehler.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::udf;

namespace {

using test::zipBauen;

// A UDF archive around the body elements, with the text and the styles.
QByteArray udfBauen(const QString& text, const QString& elemente, const QString& stile = {},
                    const QString& eigenschaften = {}, const QByteArray& properties = {}) {
    // The multi-argument arg() fills all four places in one pass, so a percent sign inside the
    // text or the elements is not taken for a place marker. The text sits in CDATA and keeps its
    // tabs and line ends as typed, which lets the tests count startOffset straight from their own
    // string. Elements, styles and properties go in as raw XML and must bring their own escaping.
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template format_id=\"1.8\">"
                                       "<content><![CDATA[%1]]></content>%2<styles>%3</styles>"
                                       "<elements resolver=\"hvl-default\">%4</elements></template>")
                            .arg(text, QString::fromUtf8(properties), stile, elemente);
    // The content member comes first; the document properties are added only when a test gives
    // some, so the default archive also covers a document without a verification code.
    QList<QPair<QByteArray, QByteArray>> m{{"content.xml", xml.toUtf8()}};
    if (!eigenschaften.isEmpty())
        m << qMakePair(QByteArray("documentproperties.xml"), eigenschaften.toUtf8());
    return zipBauen(m);
}

// The reference points into a block the list owns, so the document has to outlive it.
const UdfAbsatz& absatzVon(const UdfBloecke& b, qsizetype i) {
    const auto* p = dynamic_cast<const UdfAbsatz*>(b.at(i).get());
    EXPECT_NE(p, nullptr);
    return *p;
}

// Flattens a paragraph into strings, so that one comparison checks order, splitting and content
// together. Tabs and images have no text and appear as placeholders; whatever is neither run nor
// tab counts as an image.
QStringList texte(const UdfAbsatz& p) {
    QStringList t;
    for (const UdfElement& e : p.laeufe) {
        if (const auto* l = std::get_if<UdfLauf>(&e))
            t << l->text;
        else if (std::holds_alternative<UdfTab>(e))
            t << QStringLiteral("<tab>");
        else
            t << QStringLiteral("<bild>");
    }
    return t;
}

// The buffer writes straight into `daten`, which is complete once save() returns. The size is what
// a test can recognise again after the trip through base64 and the reader.
QByteArray pngBytes(int b, int h) {
    QImage bild(b, h, QImage::Format_RGB32);
    bild.fill(Qt::red);
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "PNG");
    return daten;
}

// Waits for the conversion and hands back its bytes. A refusal is expected to surface here as
// FormatFehler, which the test of multiplied content catches around this call. The title "Akte" is
// the one looked for later in pdfinfo's output.
QByteArray alsPdf(const QByteArray& udf) { return test::warteAuf(udfZuPdf(udf, QStringLiteral("Akte"))); }

}  // namespace

// One archive packs many rules of the reader together; the expectations below go through it block
// by block, in document order.
TEST(UdfLesen, ModellAusDatei) {
    // Offsets used below: "Başlık" is 0 to 5, a tab 6, "a" 7, two tabs 8 and 9, "b" 10, the line
    // end 11, and "Ende kurz" 12 to 20.
    const QString text = QStringLiteral("Başlık\ta\t\tb\nEnde kurz");
    // Blanks and a line end inside the base64 must not spoil the picture, which is decoded again
    // further down and has to be 4 by 2.
    const QString bild = QString::fromLatin1(pngBytes(4, 2).toBase64()).insert(5, QStringLiteral(" \n "));
    // "fett" takes size and family from "hvl-default" and adds bold and a left indent of its own.
    // "a" and "b" name each other, a cycle that a naive lookup would follow forever.
    const QString stile = QStringLiteral(
        "<style name=\"hvl-default\" size=\"14\" family=\"Times New Roman\"/>"
        "<style name=\"fett\" resolver=\"hvl-default\" bold=\"true\" LeftIndent=\"10\"/>"
        "<style name=\"a\" resolver=\"b\"/><style name=\"b\" resolver=\"a\"/>");
    // The prefix hvl is declared nowhere in this XML, and the paragraph must be read all the same.
    // The odd values are deliberate: unsorted tab stops with an unreadable one, an image whose
    // data yields nothing, a blank within columnSpans, rows of unequal length and an element of
    // unknown name.
    const QString elemente = QStringLiteral(
        "<hvl:paragraph Alignment=\"1\" FirstLineIndent=\"36\" Hanging=\"18\" TabSet=\"72:0:0,36:0:0,x:1\" "
        "resolver=\"fett\">"
        "<content startOffset=\"0\" length=\"6\" foreground=\"-16776961\" resolver=\"fett\"/>"
        "<content startOffset=\"6\" length=\"6\" size=\"9\"/>"
        "<image imageData=\"%1\" width=\"20\"/><image imageData=\"@@@\"/></hvl:paragraph>"
        "<paragraph FirstLineIndent=\"0\" Hanging=\"18\" resolver=\"a\">"
        "<content startOffset=\"12\" length=\"100\" resolver=\"a\"/><content startOffset=\"99\" length=\"2\"/></paragraph>"
        "<table border=\"borderCell\" columnSpans=\"1, 2,3\"><row><cell><paragraph/></cell><cell/></row>"
        "<row><cell/><cell/><cell><table columnSpans=\"1,2\"><row><cell/></row><row><cell/><cell/><cell/></row>"
        "</table></cell></row></table>"
        "<header><paragraph><content startOffset=\"0\" length=\"3\"/></paragraph></header>"
        "<footer><paragraph/></footer><bilinmeyen/>")
                                 .arg(bild);
    // A margin that is no number and one that is missing altogether both have to fall back to the
    // default, while the left and bottom ones are taken over.
    const QByteArray properties =
        "<properties><pageFormat paperOrientation=\"2\" leftMargin=\"30\" topMargin=\"x\" bottomMargin=\"20\"/>"
        "</properties>";
    const UdfDokument d = udfLesen(udfBauen(
        text, elemente, stile,
        QStringLiteral("<properties><entry key=\"uyapdogrulamakodu\">\n  AbC=123 \n</entry></properties>"),
        properties));

    // Two paragraphs and the table. Header and footer move to lists of their own, and the unknown
    // element leaves no block.
    ASSERT_EQ(d.bloecke.size(), 3);
    const UdfAbsatz& erster = absatzVon(d.bloecke, 0);
    // The second run, offsets 6 to 11, is split at its three tabs, and its closing line end is
    // dropped. The image with unreadable data is missing, so the good one is the seventh and last
    // entry.
    EXPECT_EQ(texte(erster), QStringList({"Başlık", "<tab>", "a", "<tab>", "<tab>", "b", "<bild>"}));
    EXPECT_EQ(erster.ausrichtung, 1);
    // The first line indent less the hanging one: 36 - 18 = 18.
    EXPECT_EQ(erster.ersteZeile, 18);
    EXPECT_EQ(erster.linksEinzug, 10);  // from the style
    // Sorted ascending, though the file names 72 first; the entry "x:1" is gone.
    EXPECT_EQ(erster.tabs, QList<double>({36, 72}));
    const auto& lauf = std::get<UdfLauf>(erster.laeufe[0]);
    EXPECT_EQ(lauf.groesse, 14);  // through "fett" to "hvl-default"
    EXPECT_TRUE(lauf.fett);
    // The file writes colours as signed 32-bit numbers: -16776961 has the bits FF 00 00 FF, opaque
    // blue in ARGB order.
    EXPECT_EQ(lauf.farbe, 0xFF0000FFu);
    EXPECT_EQ(std::get<UdfLauf>(erster.laeufe[2]).groesse, 9);
    const auto& b = std::get<UdfBild>(erster.laeufe[6]);
    EXPECT_EQ(QImage::fromData(b.daten).size(), QSize(4, 2));
    EXPECT_EQ(b.breite, 20);
    // A dimension the file leaves out stays unset instead of becoming zero.
    EXPECT_FALSE(b.hoehe);

    // A style cycle ends the lookup: the defaults hold. A run past the end
    // of the text is cut there, one outside it vanishes.
    const UdfAbsatz& zweiter = absatzVon(d.bloecke, 1);
    EXPECT_EQ(texte(zweiter), QStringList({"Ende kurz"}));
    // Through the cycle the run gets the built-in 12 points, not the 14 that "hvl-default" sets in
    // this document.
    EXPECT_EQ(std::get<UdfLauf>(zweiter.laeufe[0]).groesse, 12);
    EXPECT_EQ(std::get<UdfLauf>(zweiter.laeufe[0]).familie, QStringLiteral("Times New Roman"));
    // 0 less a hanging indent of 18 gives 0 here, not -18.
    EXPECT_EQ(zweiter.ersteZeile, 0);

    const auto* t = dynamic_cast<const UdfTabelle*>(d.bloecke[2].get());
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->rahmen);
    ASSERT_EQ(t->zeilen.size(), 2);
    EXPECT_EQ(t->zeilen[1].size(), 3);
    // The widths are kept because there are three of them for the three cells of the longest row,
    // even though the first row has just two.
    EXPECT_EQ(t->spaltenBreiten, QList<double>({1, 2, 3}));
    const auto* innen = dynamic_cast<const UdfTabelle*>(t->zeilen[1][2].at(0).get());
    ASSERT_NE(innen, nullptr);
    EXPECT_FALSE(innen->rahmen);
    EXPECT_FALSE(innen->spaltenBreiten);  // two widths for three columns

    ASSERT_EQ(d.kopf.size(), 1);
    // Length 3 gives "Baş", so offsets count characters and not UTF-8 bytes: the "ş" alone takes
    // two bytes.
    EXPECT_EQ(texte(absatzVon(d.kopf, 0)), QStringList({"Baş"}));
    ASSERT_EQ(d.fuss.size(), 1);
    EXPECT_TRUE(absatzVon(d.fuss, 0).leer());
    EXPECT_TRUE(d.quer);
    // Left comes first with 30 and bottom last with 20; the two between are the defaults.
    EXPECT_EQ(d.raender, QList<double>({30, 42.5, 42.5, 20}));
    // The blanks and line ends around the code are trimmed, the code itself keeps its case and its
    // equals sign.
    EXPECT_EQ(d.pruefcode, QStringLiteral("AbC=123"));
}

// Blank means nothing but spaces: a run of two spaces still counts as empty, a tab does not. A
// file is recognised by its ending in either case, and the bare word "udf" without a dot is no
// ending.
TEST(UdfLesen, LeerUndErkennung) {
    UdfAbsatz p;
    EXPECT_TRUE(p.leer());
    p.laeufe << UdfLauf{QStringLiteral("  ")};
    EXPECT_TRUE(p.leer());
    p.laeufe << UdfTab{};
    EXPECT_FALSE(p.leer());
    EXPECT_TRUE(istUdf(QStringLiteral("AKTE.UDF")));
    EXPECT_FALSE(istUdf(QStringLiteral("udf")));
}

TEST(UdfLesen, KeineUdfDatei) {
    const QByteArray ohneInhalt = zipBauen({{"andere.xml", "<a/>"}});
    const QByteArray kaputt = zipBauen({{"content.xml", "<template><content>"}});
    // Each entity repeats the one before it ten times: 10 characters for a, 100 for b, up to
    // 100,000 for e. The three references in the content would thus unfold to 300,000 characters
    // from a few hundred bytes.
    const QByteArray entitaeten = zipBauen(
        {{"content.xml", "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;"
                         "&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;"
                         "&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]><t><content>&e;&e;&e;"
                         "</content></t>"}});
    // No archive, no bytes at all, an archive without content.xml, XML that breaks off, and nested
    // entities: each must end in the same exception with the same message, whatever the cause. A
    // return without exception is a failure too.
    for (const QByteArray& daten : {QByteArray("kein zip"), QByteArray(), ohneInhalt, kaputt, entitaeten}) {
        try {
            udfLesen(daten);
            ADD_FAILURE() << "gelesen: " << daten.left(30).toStdString();
        } catch (const FormatFehler& e) {
            EXPECT_EQ(e.meldung(), QStringLiteral("Keine gültige UDF-Datei"));
        }
    }
    // A document properties member that is not well-formed gives no code.
    EXPECT_FALSE(udfLesen(zipBauen({{"content.xml", "<t/>"}, {"documentproperties.xml", "<entry key"}})).pruefcode);
}

// Inflating past the bounds is refused before the bytes are unpacked; a
// single member and the members together are both bounded.
TEST(UdfLesen, ArchivBombe) {
    // One byte past the bound for a single member. Spaces compress so well that the archive stays
    // tiny.
    const QByteArray gross = zipBauen({{"content.xml", QByteArray(maxMitgliedBytes + 1, ' ')}});
    // Each member holds about half of the total bound; only their sum, with the ten extra bytes
    // and the `<t/>`, goes past it.
    const QByteArray zusammen = zipBauen({{"content.xml", "<t/>" + QByteArray(maxGesamtBytes / 2, ' ')},
                                          {"documentproperties.xml", QByteArray(maxGesamtBytes / 2 + 10, ' ')}});
    // The archives themselves are small, so a refusal cannot come from the size of the file and
    // must come from the unpacked size.
    EXPECT_LT(gross.size(), 256 * 1024);
    for (const QByteArray* bombe : {&gross, &zusammen}) {
        // An empty answer from unterGrenzen is the pass: the function returned true and stayed
        // within the limits.
        EXPECT_EQ(test::unterGrenzen(
                      [&] {
                          try {
                              udfLesen(*bombe);
                          } catch (const FormatFehler& e) {
                              return e.meldung() == QStringLiteral("Keine gültige UDF-Datei");
                          }
                          // Reached when the archive was read without complaint, which must count
                          // as a failure.
                          return false;
                      }),
                  QString());
    }
}

// Runs point into the document text by offset and length: a small file
// whose runs all cite the same long text must not multiply it in memory,
// and a table whose rows differ wildly in length must not be padded out
// into millions of empty cells. Both are refused, within the limits.
TEST(UdfLesen, VervielfachungAbgewiesen) {
    // 3000 runs of 1,048,576 characters each would come to over three thousand million characters,
    // from a text that is stored once.
    const QString text(1 << 20, u'a');
    QString laeufe;
    for (int i = 0; i < 3000; ++i)
        laeufe += QStringLiteral("<paragraph><content startOffset=\"0\" length=\"1048576\"/></paragraph>");
    // One row of 20,000 cells and 20,000 rows of a single cell: filled up to a rectangle, that
    // would be 20,001 x 20,000, some 400 million cells.
    QString zeilen = QStringLiteral("<table><row>") + QStringLiteral("<cell/>").repeated(20000) + QStringLiteral("</row>");
    zeilen += QStringLiteral("<row><cell/></row>").repeated(20000) + QStringLiteral("</table>");
    for (const QByteArray& udf : {udfBauen(text, laeufe), udfBauen(QStringLiteral("x"), zeilen)}) {
        EXPECT_LT(udf.size(), 1 << 20);
        EXPECT_EQ(test::unterGrenzen([&] {
                      try {
                          // Goes through the whole conversion and not the reader alone, so the
                          // limits also cover the typesetting should the refusal come late.
                          alsPdf(udf);
                      } catch (const FormatFehler& e) {
                          return e.meldung() == QStringLiteral("Keine gültige UDF-Datei");
                      }
                      return false;
                  }),
                  QString());
    }
    // What real documents do stays: runs that share a little text, and a
    // table with a missing cell here and there.
    QString geteilt;
    for (int i = 0; i < 3; ++i)
        geteilt += QStringLiteral("<paragraph><content startOffset=\"0\" length=\"5\"/></paragraph>");
    // Two missing cells are few enough to be accepted, just as the five letters of "Hallo" may be
    // cited three times.
    geteilt += QStringLiteral("<table><row><cell/><cell/><cell/></row><row><cell/></row></table>");
    const UdfDokument d = udfLesen(udfBauen(QStringLiteral("Hallo"), geteilt));
    ASSERT_EQ(d.bloecke.size(), 4);
    EXPECT_EQ(texte(absatzVon(d.bloecke, 2)), QStringList({"Hallo"}));
}

// Deep nesting is read and set without recursion past a fixed depth: the
// content of tables below the bound stays, as plain paragraphs of the
// innermost table kept.
TEST(UdfLesen, TiefeVerschachtelung) {
    // Deep enough that a reader, a typesetter or a destructor going down by recursion for each
    // level would exhaust the stack.
    const int tiefe = 100000;
    QString elemente;
    elemente.reserve(tiefe * 100);
    const QString absatz = QStringLiteral("<paragraph><content startOffset=\"0\" length=\"4\"/></paragraph>");
    // Levels 0, 1000, 2000 and so on to 99,000 each begin with a paragraph "Kern" before the next
    // table opens, which makes 100 of them; "Ende" follows at the very bottom.
    for (int i = 0; i < tiefe; ++i)
        elemente += QStringLiteral("<table><row><cell>") + (i % 1000 == 0 ? absatz : QString());
    elemente += QStringLiteral("<paragraph><content startOffset=\"5\" length=\"4\"/></paragraph>");
    for (int i = 0; i < tiefe; ++i)
        elemente += QStringLiteral("</cell></row></table>");
    const QByteArray udf = udfBauen(QStringLiteral("Kern Ende"), elemente);

    const UdfDokument d = udfLesen(udf);
    int n = 0;
    const UdfBloecke* ebene = &d.bloecke;
    // Goes down through the last block of the first cell, since a paragraph may stand before the
    // nested table. value() gives a null pointer for index -1, so an empty cell ends the walk
    // instead of reading out of range.
    while (const auto* t = dynamic_cast<const UdfTabelle*>(ebene->value(ebene->size() - 1).get())) {
        ++n;
        ebene = &t->zeilen[0][0];
    }
    EXPECT_EQ(n, maxTabellenTiefe);
    // The "Kern" of level 0 stays in the outermost cell; the other 99 and the one "Ende" are
    // gathered in the innermost table kept, in document order, so "Ende" is last.
    ASSERT_EQ(ebene->size(), 100);
    EXPECT_EQ(texte(absatzVon(*ebene, 0)), QStringList({"Kern"}));
    EXPECT_EQ(texte(absatzVon(*ebene, 99)), QStringList({"Ende"}));

    // The same file must also pass through the typesetter, which meets tables nested right up to
    // the bound.
    EXPECT_EQ(test::unterGrenzen([&] { return alsPdf(udf).startsWith("%PDF"); }), QString());
}

// Long cells inside nested tables: thousands of paragraphs three tables
// deep convert within the limits, all their text kept. (Laid out after
// each paragraph, such a file took minutes.)
TEST(UdfZuPdf, VieleAbsaetzeInVerschachteltenZellen) {
    const int absaetze = 3000;
    QString text, innen;
    for (int i = 0; i < absaetze; ++i) {
        const QString wort = QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0'));
        // The offset is taken before the word is appended. Each word takes seven characters with
        // its blank, so "w00001" starts at 7; the length of 6 leaves the blank out.
        innen += QStringLiteral("<paragraph><content startOffset=\"%1\" length=\"6\"/></paragraph>").arg(text.size());
        text += wort + u' ';
    }
    QString elemente = innen;
    // Each pass puts everything so far into the first cell of a new table and a single word beside
    // it, so the long cell ends up three tables deep.
    for (int i = 0; i < 3; ++i)
        elemente = QStringLiteral("<table><row><cell>") + elemente + QStringLiteral("</cell><cell>") +
                   QStringLiteral("<paragraph><content startOffset=\"0\" length=\"6\"/></paragraph></cell></row></table>");
    const QByteArray udf = udfBauen(text, elemente);
    EXPECT_EQ(test::unterGrenzen([&] {
                  const QString t = QString::fromUtf8(
                      test::programmAusgabe(QStringLiteral("pdftotext"), {"DATEI", "-"}, alsPdf(udf)));
                  // First, middle and last word, so that a cell cut off at a page break or at its
                  // end would be noticed.
                  return t.contains(QStringLiteral("w00000")) && t.contains(QStringLiteral("w01500")) &&
                         t.contains(QStringLiteral("w02999"));
              }),
              QString());
}

TEST(UdfSchriften, SchriftDesLaufs) {
    UdfSchriften s;
    // The four places are regular, bold, italic and bold italic. The gaps are there to force the
    // fallbacks checked below.
    s.serif = {QStringLiteral("S0"), QStringLiteral("S1"), QStringLiteral("S2"), std::nullopt};
    s.sans = {QStringLiteral("A0"), QStringLiteral("A1"), std::nullopt, std::nullopt};
    const auto lauf = [](const char* familie, bool fett, bool kursiv) {
        UdfLauf l{QStringLiteral("x")};
        l.familie = QString::fromLatin1(familie);
        l.fett = fett;
        l.kursiv = kursiv;
        return l;
    };
    EXPECT_EQ(s.schrift(lauf("Liberation Sans", false, false)), QStringLiteral("A0"));
    EXPECT_EQ(s.schrift(lauf("Times New Roman", false, true)), QStringLiteral("S2"));
    EXPECT_EQ(s.schrift(lauf("DejaVu Serif", true, false)), QStringLiteral("S1"));
    // The name contains both words; "Sans" decides.
    EXPECT_EQ(s.schrift(lauf("Sans Serif", false, false)), QStringLiteral("A0"));
    EXPECT_EQ(s.schrift(lauf("Arial", true, true)), QStringLiteral("A1"));
    // Without a bold italic face the bold one is chosen, even though an italic one exists.
    EXPECT_EQ(s.schrift(lauf("Times", true, true)), QStringLiteral("S1"));
    UdfSchriften nurSans;
    nurSans.sans[0] = QStringLiteral("A0");
    // With no serif face at all, the regular sans one stands in, and the italic is given up.
    EXPECT_EQ(nurSans.schrift(lauf("Times", false, true)), QStringLiteral("A0"));
    // With no fonts loaded there is no answer, and the caller has to cope with that.
    EXPECT_FALSE(UdfSchriften().schrift(lauf("Times", false, false)));
}

namespace {

// A realistic document: a style chain, header and footer, a tab paragraph,
// a bordered table with a nested one and column widths, an image, enough
// body text for three pages, and a verification code.
QByteArray akteBauen() {
    // The offsets in the elements below are counted from this string: header 0 to 15, footer from
    // 16, the tab line from 26, the cells from 38, 46 and 54. Changing a word here shifts all that
    // follow it.
    QString text = QStringLiteral("KOPFZEILE AnkaraFUSSZEILE\nSatz\tRechts\nZelle A\nZelle B\nInnen C\n");
    // The second image is valid base64 but no picture; the document must convert in spite of it.
    QString elemente = QStringLiteral(
        "<header><paragraph Alignment=\"1\"><content startOffset=\"0\" length=\"16\" resolver=\"fett\"/>"
        "</paragraph></header>"
        "<footer><paragraph><content startOffset=\"16\" length=\"10\"/></paragraph></footer>"
        "<paragraph LeftIndent=\"20\" FirstLineIndent=\"40\"><content startOffset=\"26\" length=\"12\"/></paragraph>"
        "<table border=\"borderCell\" columnSpans=\"1,3\"><row><cell><paragraph>"
        "<content startOffset=\"38\" length=\"7\"/></paragraph></cell><cell><paragraph>"
        "<content startOffset=\"46\" length=\"7\"/><image imageData=\"%1\" width=\"30\" height=\"30\"/>"
        "<image imageData=\"%2\"/></paragraph>"
        "<table border=\"borderCell\"><row><cell><paragraph><content startOffset=\"54\" length=\"7\"/></paragraph>"
        "</cell></row></table></cell></row></table>")
                           .arg(QString::fromLatin1(pngBytes(8, 4).toBase64()),
                                QString::fromLatin1(QByteArray("kein Bild").toBase64()));
    for (int i = 0; i < 150; ++i) {
        // Taken before the line is appended. The first body line starts at 62, and its length
        // leaves out the line end: "Gövde satırı 0" is 14 characters.
        const int start = int(text.size());
        text += QStringLiteral("Gövde satırı %1\n").arg(i);
        // -16777216 is opaque black, FF000000. The last line gets 0x336699 instead, a colour whose
        // alpha byte is zero.
        elemente += QStringLiteral("<paragraph><content startOffset=\"%1\" length=\"%2\" foreground=\"%3\"/>"
                                   "</paragraph>")
                        .arg(start)
                        .arg(text.size() - start - 1)
                        .arg(i == 149 ? 0x336699 : -16777216);
    }
    return udfBauen(text, elemente,
                    QStringLiteral("<style name=\"hvl-default\" family=\"Times New Roman\" size=\"12\"/>"
                                   "<style name=\"fett\" resolver=\"hvl-default\" bold=\"true\"/>"),
                    QStringLiteral("<properties><entry key=\"uyapdogrulamakodu\">XyZ+123</entry></properties>"));
}

}  // namespace

TEST(UdfZuPdf, AkteAlsPdf) {
    const QByteArray pdf = alsPdf(akteBauen());
    const QString info = QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdfinfo"), {}, pdf));
    EXPECT_TRUE(info.contains(QStringLiteral("Subject:         UYAP UDF, doğrulama kodu XyZ+123"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Keywords: +XyZ\\+123")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Producer: +Velmor PDF\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Akte\n")))) << info.toStdString();
    // Without a match the captured text is empty and gives 0, which fails the next check.
    const int seiten = QRegularExpression(QStringLiteral("Pages: +(\\d+)")).match(info).captured(1).toInt();
    EXPECT_GE(seiten, 3);

    // The document asks for Times New Roman, and Liberation Serif is the face that takes its
    // place.
    const QString fonts = QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdffonts"), {}, pdf));
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("LiberationSerif.* yes "))))
        << fonts.toStdString();
    const QString pruefung = QString::fromUtf8(test::programmAusgabe(QStringLiteral("qpdf"), {"--check"}, pdf));
    EXPECT_TRUE(pruefung.contains(QStringLiteral("No syntax or stream encoding errors"))) << pruefung.toStdString();

    // Header and footer on every page, the table rows, the last body line
    // (its colour has no alpha bits and still prints).
    const QString layout = QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdftotext"), {"-layout", "DATEI", "-"}, pdf));
    // pdftotext ends each page with a form feed, so the empty part after the last one has to be
    // skipped for the count to match pdfinfo's.
    const QStringList seitenTexte = layout.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(seitenTexte.size(), seiten);
    for (const QString& s : seitenTexte) {
        EXPECT_TRUE(s.contains(QStringLiteral("KOPFZEILE Ankara")));
        EXPECT_TRUE(s.contains(QStringLiteral("FUSSZEILE")));
    }
    // With -layout, cells side by side come out on one line; a match shows that both stand in the
    // same row.
    EXPECT_TRUE(layout.contains(QRegularExpression(QStringLiteral("Zelle A +Zelle B"))));
    EXPECT_TRUE(layout.contains(QStringLiteral("Innen C")));
    EXPECT_TRUE(layout.contains(QStringLiteral("Gövde satırı 149")));
}

// Text after a tab starts at the tab position measured from the
// paragraph's left edge: 36 points without stops, else the stops.
TEST(UdfZuPdf, TabPositionen) {
    struct Fall {
        const char* tabSet;
        QList<double> erwartet;  // x of "B", "C" relative to the margin plus indent
    };
    // The third case has a single stop at 30. The text after it is set at 6 points and ends before
    // 36, so the next tab goes on to the default grid of 36 points.
    const QList<Fall> faelle = {{"", {36, 72}}, {"TabSet=\"20:0:0,100:0:0\"", {20, 100}}, {"TabSet=\"30:0:0\"", {30, 36}}};
    for (const Fall& f : faelle) {
        const QByteArray udf = udfBauen(
            QStringLiteral("A\tii\tjj"),
            QStringLiteral("<paragraph LeftIndent=\"10\" %1><content startOffset=\"0\" length=\"7\" size=\"6\"/>"
                           "</paragraph>")
                .arg(QString::fromLatin1(f.tabSet)),
            {}, {}, "<properties><pageFormat leftMargin=\"50\"/></properties>");
        const QString html = QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdftotext"), {"-bbox", "DATEI", "-"}, alsPdf(udf)));
        // A word that is not on the page gives -1, far from each expected position, so it fails
        // the comparison.
        const auto xVon = [&](const QString& wort) {
            const auto m = QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>%1<").arg(wort)).match(html);
            return m.hasMatch() ? m.captured(1).toDouble() : -1;
        };
        // 60 is the left margin of 50 plus the indent of 10.
        EXPECT_NEAR(xVon(QStringLiteral("ii")), 60 + f.erwartet[0], 1.0) << f.tabSet;
        EXPECT_NEAR(xVon(QStringLiteral("jj")), 60 + f.erwartet[1], 1.0) << f.tabSet;
    }
}

// Blue given as plain RGB (no alpha bits) prints as opaque as blue with
// its alpha byte set.
TEST(UdfZuPdf, FarbeOhneAlphaIstDeckend) {
    // 255 is 000000FF, blue with an alpha byte of zero; -16776961 is FF0000FF, the same blue with
    // alpha set.
    for (const QString farbe : {QStringLiteral("255"), QStringLiteral("-16776961")}) {
        const QByteArray udf = udfBauen(
            QStringLiteral("MMMMMMMM"),
            QStringLiteral("<paragraph><content startOffset=\"0\" length=\"8\" size=\"40\" foreground=\"%1\"/></paragraph>")
                .arg(farbe));
        const QImage bild = QImage::fromData(
            test::programmAusgabe(QStringLiteral("pdftoppm"), {"-png", "-r", "36", "-f", "1", "-l", "1", "DATEI"}, alsPdf(udf)));
        ASSERT_FALSE(bild.isNull());
        bool blau = false;
        for (int y = 0; y < bild.height() / 4 && !blau; ++y)
            for (int x = 0; x < bild.width() && !blau; ++x) {
                const QColor c = bild.pixelColor(x, y);
                // The bound on red keeps the white paper out, which is full in blue as well; the
                // bound on blue keeps black out.
                blau = c.blue() > 150 && c.red() < 100;
            }
        EXPECT_TRUE(blau) << farbe.toStdString();
    }
}

// A blank paragraph keeps the height of a line of its size: 1.15 times the
// size, 13.8 points for 12 points, measured as the step it puts between the
// lines around it.
TEST(UdfZuPdf, LeererAbsatzHatDieHoeheSeinerZeile) {
    // Sets "A", the given number of blank paragraphs and "B", and gives the top of one word. The
    // blank paragraphs cite the space between the letters, so they do hold a run with a size of 12
    // to take their height from.
    const auto yVon = [](int leere, const QString& wort) {
        QString elemente = QStringLiteral("<paragraph><content startOffset=\"0\" length=\"1\" size=\"12\"/></paragraph>");
        for (int i = 0; i < leere; ++i)
            elemente += QStringLiteral("<paragraph><content startOffset=\"1\" length=\"1\" size=\"12\"/></paragraph>");
        elemente += QStringLiteral("<paragraph><content startOffset=\"2\" length=\"1\" size=\"12\"/></paragraph>");
        for (const test::BoxWort& w : test::seitenWoerter(alsPdf(udfBauen(QStringLiteral("A B"), elemente)), 1))
            if (w.text == wort)
                return w.y0;
        return -1.0;
    };
    // The step from "A" to "B" without blanks is subtracted below, so the height of the text line
    // itself drops out and five blanks leave 5 x 13.8 = 69 points.
    const double ohne = yVon(0, QStringLiteral("B")) - yVon(0, QStringLiteral("A"));
    const double mitFuenf = yVon(5, QStringLiteral("B")) - yVon(5, QStringLiteral("A"));
    // If neither word were found, both would give -1 and the difference would be 0.
    ASSERT_GT(ohne, 0);
    EXPECT_NEAR(mitFuenf - ohne, 5 * 13.8, 1.0);
}

// A table with borders shows its lines: a row of the page image at 144 dpi
// is dark across most of the table's width (the rules above and below the
// cells); without borders no such row exists.
TEST(UdfZuPdf, TabellenRahmenSindSichtbar) {
    // Counts the pixel rows in the top third of the page that are dark over more than half its
    // width. The two short words never fill that much of a row, so a rule is what gets counted.
    const auto dunkleZeilen = [](const QString& rahmen) {
        const QByteArray udf = udfBauen(
            QStringLiteral("Links Rechts"),
            QStringLiteral("<table border=\"%1\"><row><cell><paragraph><content startOffset=\"0\" length=\"5\"/>"
                           "</paragraph></cell><cell><paragraph><content startOffset=\"6\" length=\"6\"/></paragraph>"
                           "</cell></row></table>")
                .arg(rahmen));
        const QImage bild = QImage::fromData(
            test::programmAusgabe(QStringLiteral("pdftoppm"), {"-png", "-r", "144", "-f", "1", "-l", "1", "DATEI"}, alsPdf(udf)));
        int zeilen = 0;
        for (int y = 0; y < bild.height() / 3; ++y) {
            int dunkel = 0;
            for (int x = 0; x < bild.width(); ++x)
                dunkel += qGray(bild.pixel(x, y)) < 160;
            zeilen += dunkel > bild.width() / 2;
        }
        return zeilen;
    };
    // At least two, since a rule may cover more than one pixel row and there is one above and one
    // below the cells.
    EXPECT_GE(dunkleZeilen(QStringLiteral("borderCell")), 2);
    EXPECT_EQ(dunkleZeilen(QStringLiteral("borderNone")), 0);
}
