// Comments written as XFDF and FDF and read back: the value forms, every
// own kind and the foreign ones through a file an independent XML checker
// accepts, the replacement pair, the reading rules of foreign files, and
// hostile files (formula-free but malicious values, deep nesting, entities).

#include "data/kommentare/kommentar_fdf.h"
#include "gemeinsam/frist.h"
#include "data/kommentare/kommentar_xfdf.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "kern/fehler.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace velmor;
using namespace velmor::kommentar_xfdf;

namespace {

// Sets every field later checks look for in written files: 0xFF1E88E5 becomes color="#1E88E5" in
// XFDF and, divided by 255, /C [0.118 0.533 0.898] in FDF. Changing author, colour or width here
// breaks the literal strings in those tests. No text size is passed, and the export then writes
// 12.
AnmerkungPtr neu(AnmerkungsArt art, QList<PdfPunkt> punkte, QString text = {}, bool gefuellt = false) {
    return Anmerkung::neu({.art = art,
                           .autor = QStringLiteral("Anna"),
                           .punkte = std::move(punkte),
                           .gefuellt = gefuellt,
                           .farbe = 0xFF1E88E5,
                           .breite = 2,
                           .text = std::move(text)});
}

// The name is derived from the type number, so fremd(1) is called nm-1, which the FDF test finds
// again as /NM (nm-1). Two comments of the same type in one page would share a name.
FremdeAnmerkungPtr fremd(int typ, QString text = {}, bool entfernt = false) {
    return FremdeAnmerkung::neu({.name = QStringLiteral("nm-%1").arg(typ),
                                 .entfernt = entfernt,
                                 .typ = typ,
                                 .rechteck = {100, 100, 200, 120},
                                 .text = std::move(text),
                                 .autor = QStringLiteral("Ben"),
                                 .farbe = 0xFFFFEE00});
}

// xmllint's verdict on the text: empty when it is well-formed.
QString xmllintFehler(const QString& xml) {
    // The directory and the file in it vanish when this object goes out of scope, on each of the
    // return paths.
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("k.xfdf"));
    QFile datei(pfad);
    if (!datei.open(QIODevice::WriteOnly))
        return QStringLiteral("Datei");
    datei.write(xml.toUtf8());
    // Closing flushes the buffered bytes; without it the checker, a separate process, could read a
    // truncated file.
    datei.close();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), pfad});
    // A checker that is not installed or hangs yields a non-empty text, so the calling test fails
    // instead of passing unchecked.
    if (!p.waitForFinished(test::haengtNachMs))
        return QStringLiteral("xmllint lief nicht");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// Returns the message of the FormatFehler that f throws. When f returns normally the result is a
// placeholder equal to no expected message, so a missing refusal shows up as a failed comparison.
// Exceptions of other types pass through to the test.
QString formatFehler(const std::function<void()>& f) {
    try {
        f();
    } catch (const FormatFehler& e) {
        return e.meldung();
    }
    return QStringLiteral("(kein FormatFehler)");
}

// Keeps the order of the list, so a comparison with an expected list checks the order of the
// imported comments as well as their kinds.
QList<AnmerkungsArt> arten(const QList<AnmerkungPtr>& liste) {
    QList<AnmerkungsArt> a;
    for (const AnmerkungPtr& x : liste)
        a.append(x->art);
    return a;
}

}  // namespace

// The unqualified helpers are those of the XFDF side and round to two decimals; the ones qualified
// with kommentar_fdf round to three. A half rounds away from zero (0.125 gives 0.13), trailing
// zeros go, and a value that rounds to nothing loses its sign: -0.004 gives "0", not "-0".
TEST(Xfdf, Wertformen) {
    const struct {
        double wert;
        const char* text;
    } zahlen[] = {{2.0, "2"},
                  {0.125, "0.13"},
                  {100.456, "100.46"},
                  {-0.004, "0"},
                  {-3, "-3"},
                  {0.1 + 0.2, "0.3"},
                  // From 9e15 on still plain digits, never "1e+20".
                  {9e15, "9000000000000000"},
                  {-1e20, "-100000000000000000000"},
                  {1e20, "100000000000000000000"},
                  {123456789012.345, "123456789012.35"}};
    for (const auto& z : zahlen)
        EXPECT_EQ(_z(z.wert), QString::fromLatin1(z.text)) << z.wert;
    EXPECT_EQ(kommentar_fdf::_z(2e16), QStringLiteral("20000000000000000"));
    // The alpha byte 0x80 is dropped, since the colour form has room for red, green and blue only.
    EXPECT_EQ(_farbe(0x80FF8000), QStringLiteral("#FF8000"));
    // Each channel is divided by 255: 0x33 is 51, and 51 / 255 = 0.2.
    EXPECT_EQ(_rgb(0xFF336699), QStringLiteral("0.2 0.4 0.6"));
    // The third decimal is what brings a colour byte back unchanged. 0x1E is 30, and 30 / 255 =
    // 0.1176: as 0.118 it returns to 30.09 and so 30, while 0.12 would return to 30.6 and so 31.
    EXPECT_EQ(kommentar_fdf::_z(0.50196), QStringLiteral("0.502"));
    EXPECT_EQ(kommentar_fdf::_farbe(QStringLiteral("#FF8000")), QStringLiteral("[1 0.502 0]"));
    // Without the leading # there is no colour at all, rather than a default one.
    EXPECT_EQ(kommentar_fdf::_farbe(QStringLiteral("FF8000")), std::nullopt);
}

// Every own kind and the foreign ones go out as a file an XML checker
// accepts, also with characters XML cannot carry, and come back with the
// kinds the format keeps; a page origin moves the file coordinates and back.
TEST(Xfdf, AlleArtenHinUndZurueck) {
    const QList<PdfPunkt> drei{{100, 700}, {200, 650}, {150, 600}};
    const QList<PdfPunkt> zwei{{100, 700}, {300, 690}};
    const QList<PdfPunkt> markiert{{100, 710}, {300, 698}};
    // The strokes are given in fractions of the box that the two points span, from 0 to 1, not in
    // page points. Two strokes are used so that the import has to bring them back as one comment.
    const AnmerkungPtr unterschrift = Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                                                      .punkte = {{100, 100}, {200, 150}},
                                                      .striche = {{{0, 0}, {0.5, 0.5}}, {{0.2, 0.8}, {0.9, 0.1}}},
                                                      .farbe = 0xFF000000,
                                                      .breite = 1});
    KommentarSeite seite;
    // The order matters: the import returns comments in the order of export, and the checks below
    // address them by index, such as 8 for the text box and 14 for the replacement.
    seite.eigene = {
        neu(AnmerkungsArt::rechteck, zwei, {}, true),
        neu(AnmerkungsArt::wolke, zwei),
        neu(AnmerkungsArt::ellipse, zwei),
        neu(AnmerkungsArt::linie, zwei),
        neu(AnmerkungsArt::pfeil, zwei),
        neu(AnmerkungsArt::hervorheben, markiert),
        neu(AnmerkungsArt::unterstreichen, markiert),
        neu(AnmerkungsArt::durchstreichen, markiert),
        // Another program's text with a control character XML 1.0 cannot
        // carry, a line break and a lone surrogate.
        neu(AnmerkungsArt::textkasten, {{100, 500}}, QStringLiteral("Zeile\u0001eins\nzwei ") + QChar(0xD800)),
        neu(AnmerkungsArt::legende, {{100, 500}, {50, 450}}, QStringLiteral("Pfeil")),
        neu(AnmerkungsArt::notiz, {{300, 300}}, QStringLiteral("Notiz <&> \"x\"")),
        neu(AnmerkungsArt::vieleck, drei, {}, true),
        neu(AnmerkungsArt::stempel, zwei, QStringLiteral("GEPRÜFT\nAnna")),
        neu(AnmerkungsArt::einfuegen, {{120, 400}}, QStringLiteral("neu")),
        neu(AnmerkungsArt::ersetzen, markiert, QStringLiteral("Ersatz")),
        neu(AnmerkungsArt::freihand, drei),
        neu(AnmerkungsArt::polylinie, drei),
        neu(AnmerkungsArt::messung, zwei),
        neu(AnmerkungsArt::flaeche, drei),
        neu(AnmerkungsArt::text, {{100, 300}}, QStringLiteral("Text")),
        unterschrift,
        // No counterpart: images, counts, angles, links; too few points.
        neu(AnmerkungsArt::zaehlen, zwei),
        neu(AnmerkungsArt::winkel, drei),
        neu(AnmerkungsArt::link, zwei, QStringLiteral("seite:1")),
        neu(AnmerkungsArt::linie, {{1, 1}}),
        neu(AnmerkungsArt::vieleck, zwei),
        // Neither written nor counted.
        neu(AnmerkungsArt::schwaerzung, zwei),
    };
    // Of the three that are not removed, two are written and one has no counterpart. The removed
    // one appears in neither count.
    seite.fremde = {fremd(1, QStringLiteral("fremd")), fremd(11), fremd(15), fremd(12, {}, true)};
    // Puts a line break and a control character into the author, which travels in an attribute,
    // where other rules hold than in element text.
    const auto autor = Anmerkung::neu({.art = AnmerkungsArt::notiz,
                                       .autor = QStringLiteral("Zwei\nZeilen\u0002"),
                                       .punkte = {{10, 10}},
                                       .farbe = 0xFF000000,
                                       .breite = 1,
                                       .text = QStringLiteral("x")});
    // Appended after the list above, it is the 22nd own comment to be written and therefore index
    // 21 after the import; the foreign ones follow it.
    seite.eigene.append(autor);

    const PdfPunkt ursprung{10, 20};
    const XfdfExport aus = kommentareAlsXfdf({seite}, QStringLiteral("Plan & Co.pdf"), {ursprung});
    // 21 comments of the list, the one appended, and two foreign ones. A replacement counts once
    // although it is written as two marks.
    EXPECT_EQ(aus.geschrieben, 21 + 1 + 2);
    // Five own comments, three for their kind and two for having too few points, plus one foreign.
    // The redaction is in neither sum.
    EXPECT_EQ(aus.ohneEntsprechung, 5 + 1);
    EXPECT_EQ(xmllintFehler(aus.text), QString());
    EXPECT_TRUE(aus.text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=")));
    EXPECT_TRUE(aus.text.contains(QStringLiteral("\n  <f href=\"Plan &amp; Co.pdf\"/>\n  <annots>\n    <square ")));
    // An XML reader turns a raw line break inside an attribute into a space, so it has to go out
    // as a character reference. The control character after it is dropped.
    EXPECT_TRUE(aus.text.contains(QStringLiteral("title=\"Zwei&#10;Zeilen\""))) << "line break kept in an attribute";
    // The control character and the lone surrogate are left out without a substitute, while the
    // line break and the trailing space stay.
    EXPECT_TRUE(aus.text.contains(QStringLiteral("<contents>Zeileeins\nzwei </contents>"))) << "contents as built";
    EXPECT_TRUE(aus.text.contains(QStringLiteral("style=\"cloudy\" intensity=\"1\"/>")));
    // The text colour in two decimals: 30, 136 and 229 divided by 255 give 0.12, 0.53 and 0.9.
    EXPECT_TRUE(aus.text.contains(QStringLiteral("<defaultappearance>/Helv 12 Tf 0.12 0.53 0.9 rg</defaultappearance>")));
    // The first rectangle's box of points, moved by the origin (10, 20).
    EXPECT_TRUE(aus.text.contains(QStringLiteral("rect=\"110,710,310,720\" color=\"#1E88E5\" title=\"Anna\" width=\"2\" "
                                                 "interior-color=\"#1E88E5\"/>")));

    // The second argument is the number of pages, the third the same origin as for the export; the
    // import subtracts it where the export added it.
    const XfdfImport ein = kommentareAusXfdf(aus.text, 1, {ursprung});
    // Equals the number written, so nothing is lost or doubled on the way back, and the two marks
    // of the replacement have been joined again.
    EXPECT_EQ(ein.importiert, 24);
    EXPECT_EQ(ein.uebersprungen, 0);
    using A = AnmerkungsArt;
    // Kinds without an element of their own return as the nearest one: polylinie as freihand,
    // messung as linie, flaeche as vieleck and text as textkasten. The other own kinds stay what
    // they were.
    const QList<AnmerkungsArt> erwartet{
        A::rechteck,  A::wolke,   A::ellipse, A::linie,      A::pfeil,   A::hervorheben, A::unterstreichen,
        A::durchstreichen, A::textkasten, A::legende, A::notiz, A::vieleck, A::stempel, A::einfuegen,
        A::ersetzen,  A::freihand, A::freihand, A::linie, A::vieleck, A::textkasten, A::unterschrift,
        A::notiz,     A::notiz,   A::unterstreichen};
    EXPECT_EQ(arten(ein.anmerkungen.value(0)), erwartet);
    const QList<AnmerkungPtr>& l = ein.anmerkungen.value(0);
    // Stops the test here if the count differs, because the accesses by index below would
    // otherwise run past the end of the list.
    ASSERT_EQ(l.size(), erwartet.size());
    EXPECT_EQ(l[0]->punkte, (QList<PdfPunkt>{{100, 700}, {300, 690}})) << "back in page space";
    EXPECT_TRUE(l[0]->gefuellt);
    EXPECT_EQ(l[0]->farbe, 0xFF1E88E5u);
    EXPECT_EQ(l[0]->autor, QStringLiteral("Anna"));
    EXPECT_EQ(l[8]->text, QStringLiteral("Zeileeins\nzwei "));
    EXPECT_EQ(l[10]->text, QStringLiteral("Notiz <&> \"x\""));
    EXPECT_EQ(l[12]->text, QStringLiteral("GEPRÜFT\nAnna"));
    EXPECT_EQ(l[14]->text, QStringLiteral("Ersatz"));
    EXPECT_EQ(l[14]->punkte, (QList<PdfPunkt>{{100, 710}, {300, 698}}));
    EXPECT_EQ(l[21]->autor, QStringLiteral("Zwei\nZeilen"));
}

TEST(Xfdf, FremdeDateienLesen) {
    // Reads one element as part of a file with three pages and returns the first comment of page
    // 0. If the element was skipped, both value() calls fall back to defaults and the result is an
    // empty pointer.
    const auto lesen = [](const QString& element) {
        const XfdfImport e = kommentareAusXfdf(
            QStringLiteral("<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>%1</annots></xfdf>").arg(element), 3, {});
        return e.anmerkungen.value(0).value(0);
    };
    // One element, the kind it must become, and further checks on the values that the element is
    // there to show.
    struct Fall {
        const char* element;
        AnmerkungsArt art;
        std::function<void(const Anmerkung&)> pruefen;
    };
    // Besides numbers, the cases fix how kinds are chosen. An arrow's tip is its last point, so an
    // arrowhead at the start (head) swaps the points and one at the end (tail) keeps them.
    // Contents turn a strike-out into a replacement. A stamp without contents takes its icon's
    // name in capitals, or STEMPEL. Elements are matched by local name, so a prefix such as x:
    // does not matter.
    const Fall faelle[] = {
        {"<square page='0' rect='10,20,30,40' color='#abcdef' width='0.1' opacity='0'/>", AnmerkungsArt::rechteck,
         [](const Anmerkung& a) {
             EXPECT_EQ(a.farbe, 0xFFABCDEFu);
             // Widths are held between 0.5 and 50: 0.1 is raised here, and 100 is lowered in the
             // next case.
             EXPECT_EQ(a.breite, 0.5);
             // An opacity of 0 would make the shape invisible, so it is raised to 0.05.
             EXPECT_EQ(a.deckkraft, 0.05);
             // A rectangle becomes its upper left and lower right corner: 10,20,30,40 gives (10,
             // 40) and (30, 20).
             EXPECT_EQ(a.punkte, (QList<PdfPunkt>{{10, 40}, {30, 20}}));
         }},
        {"<square page='0' rect='30 40 10 20' color='#ABC' width='100'/>", AnmerkungsArt::rechteck,
         [](const Anmerkung& a) {
             // The three-digit form is not read as a colour; the reader falls back to its default.
             EXPECT_EQ(a.farbe, 0xFFD32F2Fu);
             EXPECT_EQ(a.breite, 50);
             // Spaces separate as well as commas, and swapped corners are put in order, so the
             // result equals that of the case before.
             EXPECT_EQ(a.punkte, (QList<PdfPunkt>{{10, 40}, {30, 20}}));
         }},
        {"<highlight page='0' rect='0,0,1,1' opacity='0' width='x' coords='1,2,3,4,5,6,7,8,9'/>",
         AnmerkungsArt::hervorheben, [](const Anmerkung& a) {
             // Unlike the rectangle above, a highlight with opacity 0 comes back fully opaque.
             EXPECT_EQ(a.deckkraft, 1);
             // An unreadable width falls back to 1.
             EXPECT_EQ(a.breite, 1);
             // The coordinates win over the rect. Eight numbers make one marked area; its x values
             // 1, 3, 5, 7 and y values 2, 4, 6, 8 span the box from (1, 8) to (7, 2). The ninth
             // number does not complete another area and is ignored.
             EXPECT_EQ(a.punkte, (QList<PdfPunkt>{{1, 8}, {7, 2}}));
         }},
        {"<line page='0' start='1,2' end='3,4' head='ClosedArrow'/>", AnmerkungsArt::pfeil,
         [](const Anmerkung& a) { EXPECT_EQ(a.punkte, (QList<PdfPunkt>{{3, 4}, {1, 2}})); }},
        {"<line page='0' start='1,2' end='3,4' tail='OpenArrow'/>", AnmerkungsArt::pfeil,
         [](const Anmerkung& a) { EXPECT_EQ(a.punkte, (QList<PdfPunkt>{{1, 2}, {3, 4}})); }},
        {"<text page='0' rect='10,20,30,40' icon='Insert'/>", AnmerkungsArt::einfuegen,
         [](const Anmerkung& a) { EXPECT_EQ(a.punkte, (QList<PdfPunkt>{{20, 21 + 0.4 * 10.8}})); }},
        {"<text page='0' rect='10,20,30,40' icon='Help'/>", AnmerkungsArt::notiz,
         [](const Anmerkung& a) { EXPECT_EQ(a.punkte, (QList<PdfPunkt>{{10, 40}})); }},
        {"<freetext page='0' rect='0,0,9,9'><defaultappearance>/Helv 9 Tf 0 0 0 rg</defaultappearance></freetext>",
         AnmerkungsArt::textkasten, [](const Anmerkung& a) { EXPECT_EQ(a.groesse, 9); }},
        {"<freetext page='0' rect='0,0,9,9'><defaultappearance>/Helv 300 Tf</defaultappearance></freetext>",
         AnmerkungsArt::textkasten, [](const Anmerkung& a) { EXPECT_EQ(a.groesse, 12); }},
        {"<stamp page='0' rect='0,0,9,9'/>", AnmerkungsArt::stempel,
         [](const Anmerkung& a) { EXPECT_EQ(a.text, QStringLiteral("STEMPEL")); }},
        {"<stamp page='0' rect='0,0,9,9' icon='Draft'/>", AnmerkungsArt::stempel,
         [](const Anmerkung& a) { EXPECT_EQ(a.text, QStringLiteral("DRAFT")); }},
        {"<strikeout page='0' rect='0,0,9,9'><contents>neu</contents></strikeout>", AnmerkungsArt::ersetzen,
         [](const Anmerkung& a) { EXPECT_EQ(a.text, QStringLiteral("neu")); }},
        {"<x:squiggly xmlns:x='urn:x' page='0' rect='0,0,9,9'/>", AnmerkungsArt::unterstreichen,
         [](const Anmerkung&) {}},
    };
    for (const Fall& f : faelle) {
        const AnmerkungPtr a = lesen(QString::fromUtf8(f.element));
        // An assertion rather than an expectation, because the pointer is dereferenced below.
        ASSERT_TRUE(a) << f.element;
        EXPECT_EQ(a->art, f.art) << f.element;
        f.pruefen(*a);
    }

    // Skipped: pages out of range or unreadable, too few points, no rect.
    const XfdfImport e = kommentareAusXfdf(
        QStringLiteral("<xfdf><annots>"
                       "<square page='-1' rect='0,0,1,1'/><square page='x' rect='0,0,1,1'/><square rect='0,0,1,1'/>"
                       "<square page='3' rect='0,0,1,1'/><polygon page='0'><vertices>1,2;3,4</vertices></polygon>"
                       "<polyline page='0'><vertices>1,2</vertices></polyline><stamp page='0'/><widget page='0'/>"
                       "<circle page='2' rect='0,0,1,1'/></annots></xfdf>"),
        3, {});
    // Pages count from 0, so with three pages the circle on page 2 is on the last one and is kept,
    // while page 3 is out of range.
    EXPECT_EQ(e.importiert, 1);
    // Four squares for their page, the polygon with two points, the polyline with one, the stamp
    // without a rect, and the widget, which is no comment. A missing page attribute counts as
    // unreadable and does not mean page 0.
    EXPECT_EQ(e.uebersprungen, 8);
    // Pages without comments get no entry, so callers have to look pages up with a default.
    EXPECT_EQ(e.anmerkungen.keys(), QList<int>{2});
}

// Deep nesting and entity bombs are refused as malformed files, quickly and
// in little memory.
TEST(Xfdf, FeindlicheDateienSindUngueltig) {
    // Only opening tags: the depth reaches 100,000 before the reader could notice that the end
    // tags are missing.
    QString tief;
    for (int i = 0; i < 100'000; ++i)
        tief += QStringLiteral("<a>");
    // The entity a holds 10 characters and each further one repeats its predecessor ten times, so
    // b stands for 100 and j for 10 to the power of 10 characters, from a file well below one
    // kilobyte.
    QString bombe = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">");
    for (int i = 1; i < 10; ++i)
        bombe += QStringLiteral("<!ENTITY %1 \"%2\">")
                     .arg(QChar(u'a' + i))
                     .arg(QString(QStringLiteral("&") + QChar(u'a' + i - 1) + u';').repeated(10));
    bombe += QStringLiteral("]><xfdf><annots><text page='0' rect='0,0,1,1'><contents>&j;</contents></text></annots></xfdf>");
    // The last two are no XML at all: the beginning of an FDF file, and an empty text. They must
    // end in the same exception as the large ones.
    for (const QString& text : {QStringLiteral("<xfdf>") + tief, bombe, QStringLiteral("%FDF"), QString()}) {
        // Only a FormatFehler makes the inner function return true. A file that is accepted
        // returns false and fails, just like one that exceeds the limits on computing time or
        // memory.
        EXPECT_EQ(test::unterGrenzen([&] {
                      try {
                          kommentareAusXfdf(text, 1, {});
                      } catch (const FormatFehler&) {
                          return true;
                      }
                      return false;
                  },
                                     {.cpuSekunden = 5, .speicherMiB = 128}),
                  QString())
            << text.left(40).toStdString();
    }
}

// The FDF form of an export: the replacement pair loses its grouping, the
// colours, strings and names take PDF forms, and the file reads back.
TEST(Fdf, HinUndZurueck) {
    KommentarSeite seite;
    seite.eigene = {neu(AnmerkungsArt::ersetzen, {{100, 710}, {300, 698}}, QStringLiteral("Ersatz")),
                    neu(AnmerkungsArt::pfeil, {{1, 2}, {3, 4}}), neu(AnmerkungsArt::wolke, {{1, 2}, {3, 4}})};
    seite.fremde = {fremd(1, QStringLiteral("Ä (b)"))};
    // No origins are passed, so the coordinates in the file are those of the page.
    const XfdfExport aus = kommentareAlsXfdf({seite}, QStringLiteral("Plan (1).pdf"), {});
    const QByteArray fdf = kommentar_fdf::xfdfZuFdf(aus.text, QStringLiteral("Plan (1).pdf"));
    // Object 1 is the catalogue, followed by one object per mark: four comments make five objects,
    // 2 to 6, because the replacement is a caret and a strike-out. Brackets in the file name are
    // escaped, as they delimit a PDF string. The four bytes above 127 in the second line mark the
    // file as binary for programs that transfer it.
    EXPECT_TRUE(fdf.startsWith("%FDF-1.2\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /FDF << /F (Plan \\(1\\).pdf) /Annots [2 0 R 3 0 R "
                               "4 0 R 5 0 R 6 0 R] >> >>\nendobj\n"))
        << fdf.left(120).toStdString();
    EXPECT_TRUE(fdf.endsWith("trailer\n<< /Root 1 0 R >>\n%%EOF\n"));
    EXPECT_TRUE(fdf.contains("/C [0.118 0.533 0.898]"));
    // The first entry belongs to the start of the line and the second to its end, where the arrow
    // has its tip.
    EXPECT_TRUE(fdf.contains("/LE [/None /OpenArrow]"));
    EXPECT_TRUE(fdf.contains("/BE << /S /C /I 1 >>"));
    // FEFF is the byte order mark, followed by four digits per character: 00C4 is the Ä, and 0028
    // and 0029 are the brackets, which need no escape in hex form.
    EXPECT_TRUE(fdf.contains("/Contents <FEFF00C40020002800620029>")) << "non-ASCII text as UTF-16 hex";
    EXPECT_TRUE(fdf.contains("/NM (nm-1)"));

    const XfdfImport ein = kommentareAusXfdf(kommentar_fdf::fdfZuXfdf(fdf), 1, {});
    // The pair returns as two comments, the caret first. The replacement text stays with the
    // caret, so index 0 carries it below.
    EXPECT_EQ(arten(ein.anmerkungen.value(0)), (QList<AnmerkungsArt>{AnmerkungsArt::einfuegen, AnmerkungsArt::durchstreichen,
                                                                     AnmerkungsArt::pfeil, AnmerkungsArt::wolke,
                                                                     AnmerkungsArt::notiz}));
    EXPECT_EQ(ein.anmerkungen.value(0).value(0)->text, QStringLiteral("Ersatz"));
    EXPECT_EQ(ein.anmerkungen.value(0).value(4)->text, QStringLiteral("Ä (b)"));
    EXPECT_EQ(ein.anmerkungen.value(0).value(0)->farbe, 0xFF1E88E5u);

    // An export without pages still yields a complete file, with an empty list and no objects
    // after the catalogue.
    const QByteArray leer = kommentar_fdf::xfdfZuFdf(kommentareAlsXfdf({}, QStringLiteral("x.pdf"), {}).text, "x.pdf");
    EXPECT_TRUE(leer.contains("/Annots [] >> >>\nendobj\ntrailer"));
}

// A crafted intensity could close the border-effect dictionary and add an
// action with a script; it only ever goes in as a number.
TEST(Fdf, IntensitaetWirdNurAlsZahlGeschrieben) {
    for (const char* intensitaet : {"1 >> /AA << /O << /S /JavaScript /JS (app.alert(1)) >> >> /X <<", "/JS", ""}) {
        // The value is escaped so that its angle brackets reach the converter as attribute text.
        // Unescaped, the XML would be malformed and the dictionary code never reached.
        const QString xfdf = QStringLiteral("<xfdf><annots><square page='0' rect='0,0,9,9' style='cloudy' intensity='%1'/>"
                                            "</annots></xfdf>")
                                 .arg(QString::fromLatin1(intensitaet).toHtmlEscaped());
        const QByteArray fdf = kommentar_fdf::xfdfZuFdf(xfdf, QStringLiteral("a.pdf"));
        // Anything that is not a number, the empty text included, is replaced by 1.
        EXPECT_TRUE(fdf.contains("/BE << /S /C /I 1 >>")) << intensitaet;
        EXPECT_FALSE(fdf.contains("/JS")) << intensitaet;
        EXPECT_FALSE(fdf.contains("/AA")) << intensitaet;
    }
    // A real number keeps its value, and blanks around it are dropped.
    const QByteArray zahl = kommentar_fdf::xfdfZuFdf(
        QStringLiteral("<xfdf><annots><square page='0' style='cloudy' intensity=' 2.5 '/></annots></xfdf>"), "a");
    EXPECT_TRUE(zahl.contains("/BE << /S /C /I 2.5 >>"));
}

TEST(Fdf, FremdeFdfDateien) {
    // The first comment has its rect in object 5, whose second number is again a reference, to 2.5
    // in object 6: references are followed inside arrays too. The line has no page and no rect,
    // names only one line ending, and carries an ink list that does not belong to its subtype.
    const QByteArray fdf =
        "%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [2 0 R 3 0 R 4 0 R] >> >>\nendobj\n"
        "2 0 obj\n<< /Subtype /Square /Page 2.7 /Rect 5 0 R /C [2 -1 0.5] /Name /BigIcon! /T (a\\(b\\)) >>\nendobj\n"
        "3 0 obj\n<< /Subtype /Widget /Page 0 >>\nendobj\n"
        "4 0 obj\n<< /Subtype /Line /L [1 2 3 4] /LE [/Butt] /BE << /S /C >> /InkList [[1 2] [3 4]] >>\nendobj\n"
        "5 0 obj\n[1 6 0 R 3 4]\nendobj\n6 0 obj\n2.5\nendobj\n"
        "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    const QString xfdf = kommentar_fdf::fdfZuXfdf(fdf);
    // Page 2.7 is cut to 2. The colour parts are limited to 0 to 1 before scaling, so 2, -1 and
    // 0.5 give FF, 00 and 80. The widget is left out. A missing page becomes 0 here, whereas the
    // XFDF reader would skip the comment, and a missing rect becomes an empty attribute. A single
    // line ending is the head, and no tail is written.
    EXPECT_EQ(xfdf, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
                                   "xml:space=\"preserve\"><annots><square page=\"2\" rect=\"1,2.5,3,4\" color=\"#FF0080\" "
                                   "title=\"a(b)\" icon=\"BigIcon!\"/><line page=\"0\" rect=\"\" style=\"cloudy\" "
                                   "start=\"1,2\" end=\"3,4\" head=\"Butt\"><inklist><gesture>1,2</gesture><gesture>3,4"
                                   "</gesture></inklist></line></annots></xfdf>"));
    // Writing a name drops the space and the exclamation mark, since a space would end a PDF name
    // early and leave the rest as stray tokens.
    EXPECT_TRUE(kommentar_fdf::xfdfZuFdf(QStringLiteral("<xfdf><annots><text icon='Big Icon!'/><text icon='?'/></annots></xfdf>"), "a")
                    .contains("/Name /BigIcon >>"));
    EXPECT_EQ(formatFehler([] { kommentar_fdf::fdfZuXfdf("%PDF-1.7\n"); }), QStringLiteral("Keine FDF-Datei"));
    EXPECT_EQ(formatFehler([] { kommentar_fdf::fdfZuXfdf("%FDF-1.2\n1 0 obj\n<< /FDF << >> >>\nendobj\n"); }),
              QStringLiteral("Kein /FDF im Katalog"));
}

namespace {

// The values of the comment model that an exchange file carries, compared
// with the file's precision (hundredths of a point).
void gleichImModell(const Anmerkung& ist, const Anmerkung& soll) {
    EXPECT_EQ(ist.art.name(), soll.art.name());
    EXPECT_EQ(ist.autor, soll.autor);
    EXPECT_EQ(ist.text, soll.text);
    EXPECT_EQ(ist.farbe, soll.farbe);
    EXPECT_EQ(ist.gefuellt, soll.gefuellt);
    // Half a hundredth is the most that rounding to two decimals can move a value.
    EXPECT_NEAR(ist.deckkraft, soll.deckkraft, 0.005);
    EXPECT_NEAR(ist.breite, soll.breite, 0.005);
    EXPECT_NEAR(ist.groesse, soll.groesse, 0.005);
    const auto punkteGleich = [](const QList<PdfPunkt>& a, const QList<PdfPunkt>& b) {
        // Guards the accesses by index below. The assertion leaves only this lambda; the
        // comparison of the remaining values goes on.
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Slightly more than a hundredth, which leaves room for two roundings of 0.005 each
            // when a point is derived from other rounded values.
            EXPECT_NEAR(a[i].x, b[i].x, 0.011) << "point " << i;
            EXPECT_NEAR(a[i].y, b[i].y, 0.011) << "point " << i;
        }
    };
    punkteGleich(ist.punkte, soll.punkte);
    // Strokes of a signature are compared where they lie on the page.
    const QList<Linienzug> a = ist.pdfStriche(), b = soll.pdfStriche();
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        punkteGleich(a[i], b[i]);
}

}  // namespace

// Every kind that has an exchange element comes back from an export, through
// XFDF and through FDF, with the values the comment model holds: its text
// whatever the kind, the fill, one comment for a signature of several
// strokes, the colour of a free text.
TEST(Xfdf, ExportUndImportGleichImModell) {
    using A = AnmerkungsArt;
    // Fills in what a case leaves open. Zero counts as not given for colour and width, so a case
    // cannot ask for these values; the opaque black of the signature is 0xFF000000 and is kept.
    const auto mit = [](AnmerkungsFelder f) {
        f.autor = QStringLiteral("Anna Ähre");
        if (f.farbe == 0)
            f.farbe = 0xFF1E88E5;
        if (f.breite == 0)
            f.breite = 2.5;
        return Anmerkung::neu(std::move(f));
    };
    const QList<PdfPunkt> zwei{{100, 700}, {300, 690}};
    const QList<PdfPunkt> drei{{100, 700}, {200, 650}, {150, 600}};
    // Two marked lines of text, each as an upper left and a lower right corner, so more than one
    // area has to survive the trip.
    const QList<PdfPunkt> markiert{{100, 710}, {300, 698}, {100, 690}, {250, 678}};
    // Only kinds that return as themselves are listed. The strike-out has no text on purpose,
    // because with contents it would be read as a replacement. The signature's strokes run from
    // (0, 0) to (1, 1) and so fill their box exactly, which lets the box be compared as well as
    // the strokes.
    const QList<AnmerkungPtr> faelle{
        mit({.art = A::notiz, .punkte = {{300, 300}}, .text = QStringLiteral("Bitte prüfen")}),
        mit({.art = A::textkasten, .punkte = {{100, 500}}, .deckkraft = 0.5, .farbe = 0xFF0000FF,
             .text = QStringLiteral("Blauer Text"), .groesse = 14}),
        mit({.art = A::legende, .punkte = {{100, 500}, {50, 450}}, .text = QStringLiteral("Hier")}),
        mit({.art = A::rechteck, .punkte = zwei, .gefuellt = true, .deckkraft = 0.4,
             .text = QStringLiteral("Kasten")}),
        mit({.art = A::wolke, .punkte = zwei, .text = QStringLiteral("Wolke")}),
        mit({.art = A::ellipse, .punkte = zwei, .gefuellt = true, .text = QStringLiteral("Kreis")}),
        mit({.art = A::linie, .punkte = zwei, .text = QStringLiteral("Linie")}),
        mit({.art = A::pfeil, .punkte = zwei, .text = QStringLiteral("Pfeil")}),
        mit({.art = A::vieleck, .punkte = drei, .gefuellt = true, .text = QStringLiteral("Fläche")}),
        mit({.art = A::freihand, .punkte = drei, .text = QStringLiteral("Strich")}),
        mit({.art = A::unterschrift,
             .punkte = {{100, 150}, {200, 100}},
             .striche = {{{0, 0}, {0.5, 0.5}}, {{0.2, 0.8}, {1, 1}}},
             .farbe = 0xFF000000,
             .text = QStringLiteral("Zwei Striche")}),
        mit({.art = A::hervorheben, .punkte = markiert, .text = QStringLiteral("Wichtig")}),
        mit({.art = A::unterstreichen, .punkte = markiert, .text = QStringLiteral("Unten")}),
        mit({.art = A::durchstreichen, .punkte = markiert}),
        mit({.art = A::ersetzen, .punkte = markiert, .text = QStringLiteral("Ersatz")}),
        mit({.art = A::stempel, .punkte = zwei, .deckkraft = 0.8, .text = QStringLiteral("GEPRÜFT\nAnna")}),
        mit({.art = A::einfuegen, .punkte = {{120, 400}}, .text = QStringLiteral("neu")}),
    };
    const PdfPunkt ursprung{10, 20};
    for (const bool fdf : {false, true}) {
        for (const AnmerkungPtr& soll : faelle) {
            // FDF has no names to group a replacement's two marks by.
            if (fdf && soll->art == A::ersetzen)
                continue;
            // Names format and kind in each failure message, as all cases share the same checks.
            SCOPED_TRACE(((fdf ? QStringLiteral("FDF ") : QStringLiteral("XFDF ")) + soll->art.name()).toStdString());
            KommentarSeite seite;
            seite.eigene = {soll};
            const XfdfExport aus = kommentareAlsXfdf({seite}, QStringLiteral("a.pdf"), {ursprung});
            ASSERT_EQ(aus.geschrieben, 1);
            // The FDF pass goes from XFDF to FDF and back to XFDF, so both passes end in the same
            // reader and a difference points to the conversion.
            const QString text =
                fdf ? kommentar_fdf::fdfZuXfdf(kommentar_fdf::xfdfZuFdf(aus.text, QStringLiteral("a.pdf"))) : aus.text;
            const XfdfImport ein = kommentareAusXfdf(text, 1, {ursprung});
            EXPECT_EQ(ein.importiert, 1);
            // Must hold before first() is called, which requires a list that is not empty.
            ASSERT_EQ(ein.anmerkungen.value(0).size(), 1) << text.toStdString();
            gleichImModell(*ein.anmerkungen.value(0).first(), *soll);
        }
    }
}

// Another program keeps a free text's colour in its default appearance and
// may write no `color`: the text keeps that colour.
TEST(Xfdf, FreitextFarbeAusDerDarstellung) {
    // The first appearance string sets the colour before the font and the second after it: the
    // operators are found in either order.
    const XfdfImport e = kommentareAusXfdf(
        QStringLiteral("<xfdf><annots><freetext page='0' rect='0,0,90,20'><contents>blau</contents>"
                       "<defaultappearance>0 0 1 rg /Helv 10 Tf</defaultappearance></freetext>"
                       "<freetext page='0' rect='0,0,90,20' color='#00FF00'>"
                       "<defaultappearance>/Helv 10 Tf 0 0 1 rg</defaultappearance></freetext></annots></xfdf>"),
        1, {});
    ASSERT_EQ(e.anmerkungen.value(0).size(), 2);
    EXPECT_EQ(e.anmerkungen.value(0)[0]->farbe, 0xFF0000FFu);
    EXPECT_EQ(e.anmerkungen.value(0)[0]->text, QStringLiteral("blau"));
    EXPECT_EQ(e.anmerkungen.value(0)[1]->farbe, 0xFF00FF00u) << "an own colour comes first";
}

// One large value reached many times costs its size once: an FDF whose
// annotations all point at one megabyte string, and an XFDF whose many
// carets all name one strike-out of a megabyte of coordinates, would
// otherwise grow to gigabytes when converted and read.
TEST(Fdf, GeteilteWerteVervielfachenNichts) {
    // 3000 references to object 3, whose contents point to the string of a million characters in
    // object 2. Written out each time, that would be about three gigabytes from a file of one
    // megabyte.
    QByteArray verweise;
    for (int i = 0; i < 3000; ++i)
        verweise += "3 0 R ";
    const QByteArray fdf = "%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [" + verweise + "] >> >>\nendobj\n2 0 obj\n(" +
                           QByteArray(1'000'000, 'A') +
                           ")\nendobj\n3 0 obj\n<< /Subtype /Text /Page 0 /Rect [1 1 9 9] /Contents 2 0 R >>\nendobj\n"
                           "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    // Either outcome is accepted: a result below 16 times the size of the file, or a refusal as a
    // FormatFehler. What must not happen is growth with the number of references.
    EXPECT_EQ(test::unterGrenzen([&] {
                  try {
                      return kommentar_fdf::fdfZuXfdf(fdf).size() < 16 * fdf.size();
                  } catch (const FormatFehler&) {
                      return true;
                  }
              }),
              QString());
    // A small file of many shared references still converts whole.
    QByteArray klein = "%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [3 0 R 3 0 R] >> >>\nendobj\n2 0 obj\n(Hallo)\nendobj\n"
                       "3 0 obj\n<< /Subtype /Text /Page 0 /Rect [1 1 9 9] /Contents 2 0 R >>\nendobj\n"
                       "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    // Repeating a reference is therefore not an error in itself; here the shared text is written
    // out twice.
    EXPECT_EQ(kommentar_fdf::fdfZuXfdf(klein).count(QStringLiteral("<contents>Hallo</contents>")), 2);

    QString carets;
    for (int i = 0; i < 3000; ++i)
        carets += QStringLiteral("<caret page='0' name='x' rect='1,1,9,9'><contents>neu</contents></caret>");
    // 16 characters repeated 60,000 times make 960,000. Copied for each of the 3000 carets, that
    // would be close to three gigabytes.
    QString coords = QStringLiteral("1,2,3,4,5,6,7,8,").repeated(60'000);
    const QString xfdf = QStringLiteral("<xfdf><annots>") + carets +
                         QStringLiteral("<strikeout page='0' inreplyto='x' replyType='group' coords='") + coords +
                         QStringLiteral("'/></annots></xfdf>");
    XfdfImport ergebnis;
    // 3001 marks give 3000 comments, since the strike-out merges into a caret instead of counting
    // on its own.
    EXPECT_EQ(test::unterGrenzen([&] {
                  ergebnis = kommentareAusXfdf(xfdf, 1, {});
                  // The strike-out joins one caret; the others stay marks of their own.
                  return ergebnis.importiert == 3000 && arten(ergebnis.anmerkungen.value(0)).count(AnmerkungsArt::ersetzen) == 1;
              }),
              QString());
}

// Marks far beyond any page are skipped, from XFDF and from FDF alike:
// saved, their boxes would hold numbers (3.4e38 written as 39 digits) that
// other readers refuse, and the program's own data would no longer read back.
TEST(Xfdf, MarkenFernJederSeiteWerdenUebersprungen) {
    // The polygon has a single point too far out, and with 2000000 an ordinary number, so one
    // point is enough and the limit is one of distance, not of what a double can hold. The circle
    // is the only mark within it.
    const QString xfdf = QStringLiteral(
        "<xfdf><annots><square page='0' rect='1e308,-1e308,1e307,1e300'/>"
        "<ink page='0'><inklist><gesture>1e300,1e300;2e300,2e300</gesture></inklist></ink>"
        "<line page='0' start='-1e200,5' end='5,1e200' head='OpenArrow'/>"
        "<polygon page='0'><vertices>0,0;2000000,0;0,5</vertices></polygon>"
        "<circle page='0' rect='100,100,200,200'/></annots></xfdf>");
    for (const bool fdf : {false, true}) {
        const QString text = fdf ? kommentar_fdf::fdfZuXfdf(kommentar_fdf::xfdfZuFdf(xfdf, QStringLiteral("a.pdf"))) : xfdf;
        // The origin moves the circle to y values from -100 to 0, and it is still kept: lying
        // outside the page a little is no reason to skip a mark.
        const XfdfImport e = kommentareAusXfdf(text, 1, {{100, 200}});
        EXPECT_EQ(e.importiert, 1) << fdf;
        // The same count in both passes shows that the conversion to FDF hands the distant marks
        // on, so they are still reported as skipped and do not vanish unnoticed.
        EXPECT_EQ(e.uebersprungen, 4) << fdf;
        EXPECT_EQ(arten(e.anmerkungen.value(0)), QList<AnmerkungsArt>{AnmerkungsArt::ellipse}) << fdf;
        for (const AnmerkungPtr& a : e.anmerkungen.value(0))
            EXPECT_TRUE(Anmerkung::ausVelmorDaten(a->jsonText())) << "reads back as the program's own";
    }
}
