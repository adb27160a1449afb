// Word, Excel and PowerPoint packages read back as an office program meets
// them: unzip and xmllint on every part, python-docx and openpyxl for what
// the documents say.

#include "data/umwandlung/excel_export.h"
#include "data/umwandlung/powerpoint_export.h"
#include "data/umwandlung/word_export.h"
#include "umwandlung_hilfe.h"

#include "gemeinsam/grenzen.h"

#include "gemeinsam/zukunft_hilfe.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The package in a file of the folder.
QString ablegen(const QTemporaryDir& ordner, const QByteArray& paket, const QString& name) {
    // A file of the same name from an earlier call is overwritten. The QFile closes when the
    // function returns, so the data is on disk before another program opens the path. The path is
    // good as long as the folder object lives.
    const QString pfad = ordner.filePath(name);
    QFile f(pfad);
    f.open(QIODevice::WriteOnly);
    f.write(paket);
    return pfad;
}

// One entry of a package as text.
QString teil(const QTemporaryDir& ordner, const QByteArray& paket, const QString& name) {
    // Each call writes the package again under the same name, so calls for different packages can
    // share a folder.
    const QString pfad = ablegen(ordner, paket, "teil.zip");
    // The -p option writes the entry to standard output without a header. The exit code is not
    // looked at here, so a missing entry shows only when the caller compares the text.
    return test::ausfuehren("unzip", {"-p", pfad, name}).second;
}

// The first pages of the LuaTeX manual, when it is installed.
std::optional<QByteArray> handbuchAnfang(int seiten) {
    const auto pdf = test::handbuch("luatex.pdf");
    if (!pdf)
        return std::nullopt;
    QTemporaryDir ordner;
    const QString ein = ablegen(ordner, *pdf, "ein.pdf"), aus = ordner.filePath("aus.pdf");
    // qpdf also ends with a non-zero code when it merely warns. Any such code is treated like a
    // missing manual, and the test that asked is skipped.
    if (test::ausfuehren("qpdf", {ein, "--pages", ein, QStringLiteral("1-%1").arg(seiten), "--", aus}).first != 0)
        return std::nullopt;
    QFile f(aus);
    f.open(QIODevice::ReadOnly);
    // The bytes are read into memory before the temporary folder goes away with its files.
    return f.readAll();
}

// Coordinates are PDF points with y growing upwards, so unten is the lower edge and a larger value
// lies higher on the page. The rectangle takes left, bottom, right and top, which is why width and
// height are added here.
TextZeile zeile(double links, double unten, double hoehe, const QString& text, double breite = 100) {
    return {PdfRechteck(float(links), float(unten), float(links + breite), float(unten + hoehe)), text};
}

// Prints one line per paragraph, as style name and text. A paragraph that holds a break prints BR
// in place of its style, so the tests can count page breaks. The number of pictures and the title
// follow as the last two lines.
const char* docxLesen =
    "import docx,sys\n"
    "d=docx.Document(sys.argv[1])\n"
    "for p in d.paragraphs:\n"
    "  br=sum(1 for r in p.runs for b in r._r.findall('{http://schemas.openxmlformats.org/wordprocessingml/2006/main}br'))\n"
    "  print(('BR' if br else p.style.name)+'|'+p.text)\n"
    "print('BILDER|%d' % len(d.inline_shapes))\n"
    "print('TITEL|'+d.core_properties.title)\n";

}  // namespace

// Lines are ordered from the top of the page, not as listed: Kopf at 720 comes first although it
// is third. It is a heading because 14 exceeds 1.25 times the median height of 10. The blank line
// is dropped, and the step from 688 down to 640 is wide enough to start a new paragraph. A hyphen
// at a line end disappears only between a letter and a lower-case letter.
TEST(WordExport, AbsaetzeAusZeilen) {
    using word_export::Absatz;
    using word_export::absaetzeBilden;
    // Lines 10 pt high, 12 pt apart; a heading of 14 pt above them.
    EXPECT_EQ(absaetzeBilden({zeile(72, 700, 10, "Die Ver-"), zeile(72, 688, 10, "arbeitung läuft"),
                              zeile(72, 720, 14, "Kopf"), zeile(72, 676, 10, "  "), zeile(72, 640, 10, "Neu")}),
              (QList<Absatz>{{"Kopf", true}, {"Die Verarbeitung läuft", false}, {"Neu", false}}));
    // An upper-case continuation keeps its hyphen, a digit's hyphen stays.
    EXPECT_EQ(absaetzeBilden({zeile(72, 700, 10, "Ver-"), zeile(72, 688, 10, "Arbeitung"), zeile(72, 676, 10, "3-"),
                              zeile(72, 664, 10, "fach")}),
              (QList<Absatz>{{"Ver- Arbeitung 3- fach", false}}));
    // 12 pt among 10 pt lines is no heading (the threshold is 12.5), and
    // heights a quarter apart start a new paragraph.
    EXPECT_EQ(absaetzeBilden({zeile(72, 700, 10, "a"), zeile(72, 688, 10, "b"), zeile(72, 674, 12, "c"),
                              zeile(72, 662, 9, "d")}),
              (QList<Absatz>{{"a b c", false}, {"d", false}}));
    // A single line is its own median: never a heading.
    EXPECT_EQ(absaetzeBilden({zeile(72, 700, 30, "Groß")}), (QList<Absatz>{{"Groß", false}}));
    // A line of blanks gives no paragraph, not an empty one.
    EXPECT_TRUE(absaetzeBilden({zeile(72, 700, 10, " \t")}).isEmpty());
    // A supplementary letter before the hyphen joins as well.
    EXPECT_EQ(absaetzeBilden({zeile(72, 700, 10, "a\U0001D49C-"), zeile(72, 688, 10, "b")}),
              (QList<Absatz>{{"a\U0001D49C" "b", false}}));

    // One paragraph of 200,000 lines of a hostile page stays linear.
    EXPECT_EQ(test::unterGrenzen([] {
                  // Starting at ten million keeps the last line at 7,600,012, still positive. All
                  // these positions are whole numbers that a float holds exactly, so the 12 point
                  // steps stay even.
                  QList<TextZeile> zeilen;
                  for (int i = 0; i < 200'000; ++i)
                      zeilen << zeile(72, 1e7 - 12.0 * i, 10, i % 2 ? "Trenn-" : "wort");
                  const QList<Absatz> a = absaetzeBilden(zeilen);
                  // Each "Trenn-" joins the "wort" after it. There are 100,000 of them, but the
                  // last one ends the paragraph with nothing to follow, hence 99,999.
                  return a.size() == 1 && a[0].text.count(QStringLiteral("Trennwort")) == 99'999;
              }),
              "");
}

TEST(WordExport, GeneriertesDokumentInPythonDocx) {
    test::AufDeutsch deutsch;
    const QByteArray pdf = test::textPdf({
        {595, 842,
         {{72, 760, 20, "Einleitung"},
          {72, 720, 10, "Die Ver-"},
          {72, 708, 10, "arbeitung l\u00e4uft."},
          {72, 660, 10, "Zweiter Absatz."}}},
        {595, 842, {}, "0 0 1 rg 100 100 200 300 re f\n"},
        {595, 842, {{72, 700, 10, "Ende"}}},
    });
    QList<std::pair<int, int>> schritte;
    // The title mixes characters that XML needs escaped with three it forbids: a form feed, a lone
    // surrogate and U+FFFE. The first kind must survive and the second must vanish, or the package
    // could not be parsed.
    const QString titel = QString("A & B <C>\f") + QChar(0xD800) + QChar(0xFFFE);
    const QByteArray docx =
        test::warteAuf(word_export::pdfAlsWord(pdf, titel, [&](int a, int b) { schritte.append({a, b}); }));
    // The page without text counts as a step like the others.
    EXPECT_EQ(schritte, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    QTemporaryDir ordner;
    // An empty result means that the check found nothing to report.
    EXPECT_EQ(test::paketPruefen(docx, ordner), "");
    EXPECT_TRUE(teil(ordner, docx, "docProps/core.xml").contains("<dc:title>A &amp; B &lt;C&gt;</dc:title>"));
    const QString dokument = teil(ordner, docx, "word/document.xml");
    EXPECT_TRUE(dokument.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document"));
    // The XML is written without any line break, neither after the declaration nor between
    // elements.
    EXPECT_FALSE(dokument.contains('\n'));
    // The picture of page 2 fills the 16 × 23 cm box by its aspect ratio.
    EXPECT_TRUE(dokument.contains("<wp:extent cx=\"5760000\" cy=\"8147613\"/><wp:docPr id=\"1\" name=\"Seite 2\"/>"))
        << dokument.toStdString();

    const auto [code, aus] = test::python(docxLesen, ablegen(ordner, docx, "g.docx"));
    ASSERT_EQ(code, 0) << aus.toStdString();
    // Breaks stand between pages, so three pages give two. The empty Normal paragraph between them
    // carries the picture of page 2. At 20 points Einleitung is the heading among lines of 10, and
    // "Die Ver-" has joined the line below it.
    EXPECT_EQ(aus.split('\n', Qt::SkipEmptyParts),
              (QStringList{"Heading 1|Einleitung", "Normal|Die Verarbeitung läuft.", "Normal|Zweiter Absatz.", "BR|",
                           "Normal|", "BR|", "Normal|Ende", "BILDER|1", "TITEL|A & B <C>"}));
}

// A turned page gives its words in the order the unturned one does (runs
// of blanks may differ).
TEST(WordExport, GedrehteSeiteInDerLesefolge) {
    const QByteArray pdf = test::dateiLesen(test::fixturesOrdner() + "/absatz_ghostscript.pdf");
    const auto text = [](const QByteArray& p) {
        QTemporaryDir ordner;
        const QByteArray docx = test::warteAuf(word_export::pdfAlsWord(p, "t"));
        // Removing the tags leaves the words in document order, and simplified() evens out the
        // runs of blanks that may differ.
        return teil(ordner, docx, "word/document.xml").remove(QRegularExpression("<[^>]*>")).simplified().toStdString();
    };
    const std::string gerade = text(pdf);
    // Without this check two empty results would compare as equal and the test would prove
    // nothing.
    ASSERT_GT(gerade.size(), 1000u);
    // The rotation changes how the page is shown but not its content, so the lines have to be
    // ordered by where they appear after turning.
    EXPECT_EQ(text(test::qpdfUmschreiben(pdf, {"--rotate=+90"})), gerade);
}

TEST(WordExport, PaketOhneSeitenUndBilderZaehlenFuerSich) {
    QTemporaryDir ordner;
    // Without pages the body holds nothing but its section properties, and the package must still
    // be well-formed.
    const QByteArray leer = word_export::docxErzeugen({}, "leer");
    EXPECT_EQ(test::paketPruefen(leer, ordner), "");
    EXPECT_TRUE(teil(ordner, leer, "word/document.xml").contains("<w:body><w:sectPr>"));

    // The first picture of the document is picture 1 even on page 3, and
    // texts with characters XML forbids keep the package readable.
    word_export::SeitenInhalt text{{{QString("x") + QChar(0xDC00) + QChar(0x0B) + "y", false}}, {}, 0, 0};
    // A page without paragraphs is represented by its JPEG data and the size in pixels. The data
    // here is no real image, since the package stores it without decoding.
    word_export::SeitenInhalt bild{{}, QByteArray("\xFF\xD8 jpeg"), 300, 200};
    const QByteArray paket = word_export::docxErzeugen({text, text, bild}, "t");
    EXPECT_EQ(test::paketPruefen(paket, ordner), "");
    const QString dokument = teil(ordner, paket, "word/document.xml");
    // The width is the full 16 cm, 16 × 360,000 = 5,760,000 units. The height follows from the
    // pixels: 5,760,000 × 200 / 300 = 3,840,000. The id counts pictures while the name counts
    // pages.
    EXPECT_TRUE(dokument.contains("<wp:extent cx=\"5760000\" cy=\"3840000\"/><wp:docPr id=\"1\" name=\"Seite 3\"/>"));
    // The lone surrogate and the vertical tab are taken out, and the letters around them close up.
    EXPECT_TRUE(dokument.contains(">xy</w:t>"));
    // The relationship id and the file name use the picture number as well, so both say 1 although
    // the picture is on page 3.
    EXPECT_TRUE(teil(ordner, paket, "word/_rels/document.xml.rels")
                    .contains("Id=\"rIdBild1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/image\" Target=\"media/bild1.jpg\""));
    // The helper returns text, so the expected bytes are passed through the UTF-8 conversion too.
    EXPECT_EQ(teil(ordner, paket, "word/media/bild1.jpg"), QString::fromUtf8("\xFF\xD8 jpeg"));
}

// Runs one real document through all three exports. For a slide of 12,192,000 × 6,858,000 units,
// an A4 page at full height is 4,848,301 wide. Half of the remaining width, rounded down, is the
// left offset of 3,671,849.
TEST(OfficeExport, HandbuchInAllenDreiFormaten) {
    const auto pdf = handbuchAnfang(12);
    if (!pdf)
        GTEST_SKIP() << "luatex.pdf is not installed";
    QTemporaryDir ordner;
    const QByteArray docx = test::warteAuf(word_export::pdfAlsWord(*pdf, "LuaTeX"));
    EXPECT_EQ(test::paketPruefen(docx, ordner), "");
    const auto [code, aus] = test::python(docxLesen, ablegen(ordner, docx, "h.docx"));
    ASSERT_EQ(code, 0) << aus.toStdString();
    const QStringList absaetze = aus.split('\n', Qt::SkipEmptyParts);
    // Twelve pages have eleven breaks between them.
    EXPECT_EQ(absaetze.count("BR|"), 11);
    // The bounds are loose on purpose of the input: the installed manual can differ from one
    // system to the next.
    EXPECT_GT(absaetze.filter(QRegularExpression("^Heading 1\\|")).size(), 3);
    EXPECT_GT(absaetze.size(), 100);

    const QByteArray xlsx = test::warteAuf(excel_export::pdfAlsExcel(*pdf));
    EXPECT_EQ(test::paketPruefen(xlsx, ordner), "");
    const auto [xc, xa] = test::python("import openpyxl,sys\nprint(openpyxl.load_workbook(sys.argv[1]).sheetnames)",
                                       ablegen(ordner, xlsx, "h.xlsx"));
    EXPECT_EQ(xc, 0) << xa.toStdString();
    // The quotes are part of the search, otherwise 'Seite 12' would also satisfy the check for
    // 'Seite 1'.
    EXPECT_TRUE(xa.contains("'Seite 1'") && xa.contains("'Seite 12'")) << xa.toStdString();

    const QByteArray pptx = test::warteAuf(powerpoint_export::pdfAlsPowerPoint(*pdf, "LuaTeX"));
    EXPECT_EQ(test::paketPruefen(pptx, ordner), "");
    const QString liste = test::ausfuehren("unzip", {"-Z1", ablegen(ordner, pptx, "h.pptx")}).second;
    // The pattern is anchored at both ends so that the relationship files of the slides are not
    // counted.
    EXPECT_EQ(liste.split('\n').filter(QRegularExpression("^ppt/slides/slide\\d+\\.xml$")).size(), 12);
    EXPECT_EQ(liste.split('\n').filter(QRegularExpression("^ppt/media/seite\\d+\\.jpg$")).size(), 12);
    // An A4 page is centred and fills the slide's height.
    EXPECT_TRUE(teil(ordner, pptx, "ppt/slides/slide1.xml")
                    .contains("<a:off x=\"3671849\" y=\"0\"/><a:ext cx=\"4848301\" cy=\"6858000\"/>"));
}

TEST(ExcelExport, DeutscheZahlen) {
    // The dot groups thousands and needs three digits after it, so "1.234" is 1234 and "12.5"
    // stays text. Leading zeros stay text too, which keeps postcodes like 01067 intact, though
    // "0,5" is a number. Fifteen digits are accepted and sixteen refused, because a spreadsheet
    // cell keeps 15 significant digits. Digits of other scripts are not converted.
    const QList<QPair<QString, std::optional<double>>> faelle{
        {"1.234,56", 1234.56}, {"1.234", 1234},        {"12.5", std::nullopt}, {"-3", -3},
        {"007", std::nullopt}, {"01067", std::nullopt}, {"0,5", 0.5},          {"3,0", 3},
        {"1 234", std::nullopt}, {"5 %", std::nullopt}, {" 42 ", 42},          {"0", 0},
        {"123456789012345", 123456789012345.0},       {"1234567890123456", std::nullopt},
        {"1.234.567,891", 1234567.891},                {"", std::nullopt},     {"١٢", std::nullopt}};
    for (const auto& [text, zahl] : faelle)
        EXPECT_EQ(excel_export::deutscheZahl(text), zahl) << text.toStdString();
    EXPECT_EQ(excel_export::spaltenName(0), "A");
    EXPECT_EQ(excel_export::spaltenName(25), "Z");
    // Column names have no digit for zero, so after the 26 single letters comes AA and not BA. The
    // two-letter names fill 26 to 701, which makes 702 the first with three.
    EXPECT_EQ(excel_export::spaltenName(26), "AA");
    EXPECT_EQ(excel_export::spaltenName(701), "ZZ");
    EXPECT_EQ(excel_export::spaltenName(702), "AAA");
}

TEST(ExcelExport, TabelleAusZeilen) {
    // Two rows; columns at 72 and 200 (76 joins 72, within 6 pt); the row's
    // second line in column B joins with a space; a row starting in column B.
    const excel_export::Tabelle t = excel_export::tabelleAusZeilen(
        {zeile(72, 700, 10, "A1", 20), zeile(200, 701, 10, "B1", 20), zeile(204, 700, 10, "mehr", 5),
         zeile(205, 680, 10, "B2", 20), zeile(76, 650, 10, " ", 20)});
    // The lines at 204 and 205 lie within 6 points of 200 and belong to column B. B2 has nothing
    // to its left, so column A is filled with an empty text. The line at 650 holds just a blank
    // and leaves no third row.
    EXPECT_EQ(t, (excel_export::Tabelle{{"A1", "B1 mehr"}, {"", "B2"}}));
    // 79 is 7 points away from 72, just past the limit, so it opens a second column.
    const excel_export::Tabelle zwei =
        excel_export::tabelleAusZeilen({zeile(72, 700, 10, "a"), zeile(79, 680, 10, "b")});
    EXPECT_EQ(zwei, (excel_export::Tabelle{{"a"}, {"", "b"}}));
    EXPECT_TRUE(excel_export::tabelleAusZeilen({}).isEmpty());
}

TEST(ExcelExport, TabellenPdfInOpenpyxl) {
    const QByteArray pdf = test::textPdf({{595, 842,
                                           {{72, 760, 10, "Artikel"},
                                            {200, 760, 10, "Preis"},
                                            {300, 760, 10, "PLZ"},
                                            {72, 740, 10, "Schrauben"},
                                            {200, 740, 10, "1.234,56"},
                                            {300, 740, 10, "01067"},
                                            {72, 720, 10, "Muttern"},
                                            {200, 720, 10, "-3"},
                                            {300, 720, 10, "12345678901234567"}}},
                                          {595, 842, {}}});
    QTemporaryDir ordner;
    const QByteArray xlsx = test::warteAuf(excel_export::pdfAlsExcel(pdf));
    EXPECT_EQ(test::paketPruefen(xlsx, ordner), "");
    // repr shows the cell types: numbers appear bare and texts in quotes, which is the difference
    // this test is about.
    const auto [code, aus] = test::python(
        "import openpyxl,sys\n"
        "wb=openpyxl.load_workbook(sys.argv[1])\n"
        "print(wb.sheetnames)\n"
        "for row in wb['Seite 1'].iter_rows(values_only=True): print(repr(row))\n"
        "print(wb['Seite 2'].max_row, wb['Seite 2']['A1'].value)\n",
        ablegen(ordner, xlsx, "t.xlsx"));
    ASSERT_EQ(code, 0) << aus.toStdString();
    // The price has become a number, while the postcode and the number of 17 digits stay text so
    // that no digit is lost. The empty page 2 still gets a sheet, for which openpyxl reports one
    // row and no value.
    EXPECT_EQ(aus.split('\n', Qt::SkipEmptyParts),
              (QStringList{"['Seite 1', 'Seite 2']", "('Artikel', 'Preis', 'PLZ')", "('Schrauben', 1234.56, '01067')",
                           "('Muttern', -3, '12345678901234567')", "1 None"}));
}

TEST(ExcelExport, BlattnamenUndEinzelblatt) {
    QTemporaryDir ordner;
    // Returns the sheet names on the first line and the row counts on the second. A failure of the
    // script comes back as text, so it shows up in the comparison.
    const auto namen = [&](const QByteArray& xlsx) {
        const auto [code, aus] = test::python(
            "import openpyxl,sys\nwb=openpyxl.load_workbook(sys.argv[1])\n"
            "print('|'.join(wb.sheetnames))\nprint('|'.join(str(ws.max_row) for ws in wb))",
            ablegen(ordner, xlsx, "n.xlsx"));
        return code == 0 ? aus.trimmed() : "Fehler: " + aus;
    };
    using T = excel_export::Tabelle;
    // A workbook needs at least one sheet, so an empty list still gives one.
    EXPECT_EQ(namen(excel_export::xlsxErzeugen({})), "Blatt 1\n1");
    const QByteArray mappe = excel_export::xlsxErzeugen({{"Q1/Q2: [Summe]", T{{"x"}}},
                                                        {"  ", T{{"y"}}},
                                                        {"Q1 Q2   summe", T{}},
                                                        {QString(40, 'L'), T{}},
                                                        {QString(40, 'L'), T{}},
                                                        {"'Zitat'", T{}}});
    EXPECT_EQ(test::paketPruefen(mappe, ordner), "");
    // Forbidden characters become blanks and the ends are trimmed; a name that is blank or set in
    // apostrophes falls back to Blatt and its position. Names must differ even when case is
    // ignored, so the third gets (3), its position. The limit is 31 characters: the second name of
    // 40 L is cut to 27 to make room for the four of " (5)".
    EXPECT_EQ(namen(mappe), "Q1 Q2   Summe|Blatt 2|Q1 Q2   summe (3)|" + QString(31, 'L') + "|" + QString(27, 'L') +
                                " (5)|Blatt 6\n1|1|1|1|1|1");

    // More than 50 pages: one sheet, the pages one empty row apart.
    QList<test::TextSeite> seiten;
    for (int i = 1; i <= 51; ++i)
        seiten << test::TextSeite{200, 100, {{10, 50, 10, QStringLiteral("S%1").arg(i)}}};
    // 51 pages of one row each and 50 empty rows between them make 101.
    EXPECT_EQ(namen(test::warteAuf(excel_export::pdfAlsExcel(test::textPdf(seiten)))), "Alle Seiten\n101");
}

TEST(PowerPointExport, EineSeiteOhneBildFaelltAusDieFolgendenRuecken) {
    // Page 2 of 3 is no page dictionary: the engine counts it and loads nothing.
    QByteArray pdf = test::textPdf({{595.28, 841.89, {{72, 700, 10, "eins"}}},
                                    {595.28, 841.89, {{72, 700, 10, "zwei"}}},
                                    {960, 540, {{72, 300, 10, "drei"}}}});
    // Both replacements have the same length as the originals, so the byte offsets in the
    // cross-reference table stay right. The search text depends on how textPdf numbers and writes
    // its objects; if it no longer matched, three slides would come out and the count below would
    // fail.
    pdf.replace("6 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox", "6 0 obj\n<< /Type /Pagx /Parent 2 0 R /MediaBoy");
    QTemporaryDir ordner;
    int seiten = 0;
    const QByteArray pptx =
        test::warteAuf(powerpoint_export::pdfAlsPowerPoint(pdf, "t", [&](int, int n) { seiten = n; }));
    // Progress reports the three pages of the document, including the one that yields no slide.
    EXPECT_EQ(seiten, 3);
    EXPECT_EQ(test::paketPruefen(pptx, ordner), "");
    const QString liste = test::ausfuehren("unzip", {"-Z1", ablegen(ordner, pptx, "l.pptx")}).second;
    // Slides are numbered without a gap: page 3 becomes slide 2, and its picture is called "Seite
    // 2" accordingly.
    EXPECT_EQ(liste.split('\n').filter(QRegularExpression("^ppt/slides/slide\\d+\\.xml$")).size(), 2) << liste.toStdString();
    // The 16:9 page fills its slide, now slide 2 with id 257.
    EXPECT_TRUE(teil(ordner, pptx, "ppt/slides/slide2.xml")
                    .contains("name=\"Seite 2\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr>"));
    // 960 × 540 has the same 16:9 ratio as the slide, so there is no margin on either side.
    EXPECT_TRUE(teil(ordner, pptx, "ppt/slides/slide2.xml")
                    .contains("<a:off x=\"0\" y=\"0\"/><a:ext cx=\"12192000\" cy=\"6858000\"/>"));
    // Slide ids start at 256, the lowest the format allows, so slide 2 has 257. The closing tag
    // right behind it shows that no third entry follows.
    EXPECT_TRUE(teil(ordner, pptx, "ppt/presentation.xml").contains("<p:sldId id=\"257\" r:id=\"rIdFolie2\"/></p:sldIdLst>"));

    // Without pages: an empty slide list and no slide entries.
    const QByteArray leer = powerpoint_export::pptxErzeugen({}, "leer");
    EXPECT_EQ(test::paketPruefen(leer, ordner), "");
    EXPECT_TRUE(teil(ordner, leer, "ppt/presentation.xml").contains("<p:sldIdLst/>"));
}
