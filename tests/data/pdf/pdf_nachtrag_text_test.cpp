// Conversions between texts, dates and PDF tokens, and the page list through
// raw object texts.
#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "gemeinsam/pdf_bauen.h"

#include <QSet>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::pdf_nachtrag;

// The form follows the characters: printable ASCII becomes a literal with parentheses and
// backslash escaped, while one character outside it, even a line feed, turns the whole text into
// hex UTF-16BE behind the mark FEFF.
TEST(PdfText, SchreibtLiteralOderUtf16) {
    // The last case lies above U+FFFF and needs a surrogate pair: U+1F600 is written as D83D DE00.
    const std::pair<QString, QByteArray> faelle[] = {
        {"Plan (A)", "(Plan \\(A\\))"},
        {"a\\b", "(a\\\\b)"},
        {"", "()"},
        {QString::fromUtf8("Größe"), "<FEFF0047007200F600DF0065>"},
        {"Zeile\nZwei", "<FEFF005A00650069006C0065000A005A007700650069>"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>"},
    };
    // Each token is read back by both routes, pdfTextLesen directly and PdfZeichenkette over the
    // decoded bytes, so a change to the writer has to suit both.
    for (const auto& [text, token] : faelle) {
        EXPECT_EQ(pdfText(text), token);
        EXPECT_EQ(pdfTextLesen(token), text);
        EXPECT_EQ(PdfZeichenkette{pdfStringBytes(token)}.text(), text);
    }
}

TEST(PdfText, LiestStringTokens) {
    // Malformed tokens still yield bytes. White space in hex is skipped and an odd last digit is
    // padded with 0, so "4" gives 0x40, "@". An octal escape takes at most three digits: \0053 is
    // byte 5 followed by "3". A backslash before a line end joins the lines, CRLF counting as one
    // end, and before an unknown letter it just drops out.
    const std::pair<QByteArray, QByteArray> bytes[] = {
        {"<41 42 4>", "AB@"},
        {"<4G>", "?"},
        {"(a\\101b)", "aAb"},
        {"(x\\))", "x)"},
        {"(x\\)", "x"},
        {"(a(b)c)", "a(b)c"},
        {"(\\n\\r\\t\\b\\f\\q)", "\n\r\t\b\f" "q"},
        {"(a\\\r\nb\\\nc)", "abc"},
        {"(\\0053)", "\x05" "3"},
        {"()", ""},
        {"(", ""},
    };
    for (const auto& [token, erwartet] : bytes)
        EXPECT_EQ(pdfStringBytes(token), erwartet) << token.toStdString();

    // The leading bytes choose the encoding: FEFF means UTF-16BE, EFBBBF means UTF-8, and without
    // a mark each byte stands for one character.
    EXPECT_EQ(pdfTextLesen("<FEFF00E4>"), QString::fromUtf8("ä"));
    EXPECT_EQ(pdfTextLesen("(\\344)"), QString::fromUtf8("ä"));
    // Half a UTF-16 unit after the mark is dropped and gives no character.
    EXPECT_EQ(pdfTextLesen("<FEFF00>"), "");
    EXPECT_EQ(pdfTextLesen("<EFBBBF41>"), "A");
    // Octal 240 is the euro sign in PDFDocEncoding; in Latin-1 the same byte would be a no-break
    // space.
    EXPECT_EQ(pdfTextLesen("(Preis \\240)"), QString::fromUtf8("Preis €"));
}

TEST(PdfText, EinLesenUeberallUndJederTextLiestSichZurueck) {
    // The raw writer's reader and the object reader decode every byte alike,
    // and what pdfText writes reads back as the very text.
    for (int b = 0; b < 256; ++b) {
        const QByteArray bytes(1, char(b));
        const QString text = PdfZeichenkette{bytes}.text();
        EXPECT_EQ(pdfTextLesen("<" + bytes.toHex() + ">"), text) << b;
        EXPECT_EQ(pdfTextLesen(pdfText(text)), text) << b;
        EXPECT_EQ(PdfZeichenkette{pdfStringBytes(pdfText(text))}.text(), text) << b;
    }
    // The last text is "þÿ", whose one-byte codes FE FF equal the UTF-16 mark. Written as a plain
    // literal it would read back as an empty UTF-16 text.
    for (const QString& text : {QString::fromUtf8("Grundriss – EG €"), QString::fromUtf8("Preis €"),
                                QString::fromUtf8("\xEF\xBB\xBF"), QString::fromUtf8("\xC3\xBE\xC3\xBF")})
        EXPECT_EQ(pdfTextLesen(pdfText(text)), text) << text.toStdString();
}

TEST(WinAnsiText, BildetDieGanzeWinAnsiTabelleAb) {
    // WinAnsi has its own codes here: the euro sign is 0x80, octal 200, and the en dash 0x96,
    // octal 226. pdfText's encoding differs, so the two writers are not interchangeable.
    EXPECT_EQ(winAnsiText(QString::fromUtf8("5 € – fertig")), "(5 \\200 \\226 fertig)");
    EXPECT_EQ(winAnsiText(QString::fromUtf8("„Zitat“ ‚a‘ ’ … • — ™ ‰ † ‡ ƒ ˆ ˜ ‹ › Š š Œ œ Ž ž Ÿ")),
              "(\\204Zitat\\223 \\202a\\221 \\222 \\205 \\225 \\227 \\231 \\211 \\206 \\207 \\203 \\210 \\230 "
              "\\213 \\233 \\212 \\232 \\214 \\234 \\216 \\236 \\237)");
    // Characters without a WinAnsi code become "?". The emoji is two UTF-16 units but gives a
    // single "?", so a surrogate pair has to be consumed as one character.
    EXPECT_EQ(winAnsiText(QString::fromUtf8("ä (x) \\ ") + QChar(0x1F) + QString::fromUtf8("Ω ") +
                          QString::fromUtf8("\xF0\x9F\x98\x80")),
              "(\\344 \\(x\\) \\\\ \\037? ?)");
    EXPECT_EQ(winAnsiText(""), "()");
}

TEST(PdfName, KodiertAllesAusserBuchstabenZiffernUnterstrichMinus) {
    // The escape is exactly two hex digits, so "#201" reads as a space (#20) followed by "1".
    EXPECT_EQ(pdfName("Auswahl 1"), "/Auswahl#201");
    // Escapes work on the UTF-8 bytes, hence two of them for one letter.
    EXPECT_EQ(pdfName(QString::fromUtf8("Ä")), "/#C3#84");
    EXPECT_EQ(pdfName("a.b"), "/a#2Eb");
    EXPECT_EQ(pdfName("x_y-z"), "/x_y-z");
    // An empty text gets a fixed name instead of a bare slash.
    EXPECT_EQ(pdfName(""), "/Ja");
}

TEST(PdfDatum, SchreibtFelderUndVersatz) {
    const QDate tag(2024, 3, 3);
    const QTime uhr(14, 5, 9);
    EXPECT_EQ(pdfDatum(QDateTime(tag, uhr, QTimeZone(3600))), "D:20240303140509+01'00'");
    // The offset is -19800 seconds. The sign is written once in front, and hours and minutes
    // follow as positive numbers.
    EXPECT_EQ(pdfDatum(QDateTime(tag, uhr, QTimeZone(-(5 * 3600 + 30 * 60)))), "D:20240303140509-05'30'");
    EXPECT_EQ(pdfDatum(QDateTime(tag, uhr, Qt::UTC)), "D:20240303140509+00'00'");
    EXPECT_EQ(pdfDatum(QDateTime(QDate(812, 1, 2), QTime(0, 0), Qt::UTC)), "D:8120102000000+00'00'");
    // The offset depends on the machine running the test, so only the round trip is compared, as
    // an instant in UTC.
    const QDateTime lokal(tag, uhr, Qt::LocalTime);
    EXPECT_EQ(pdfDatumLesen(pdfDatum(lokal)), lokal.toUTC());
}

TEST(PdfDatum, LiestDatenInUtc) {
    const auto utc = [](int j, int m, int t, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(j, m, t), QTime(h, mi, s), Qt::UTC);
    };
    // The offset is subtracted to reach UTC: 14:05:09 at -02'30 is 16:35:09. Missing fields take
    // their lowest value, and those out of range are clamped: month 13 to 12, day 99 to 31, hour
    // 25 to 23, day 00 to 1. Text after the offset is ignored.
    const std::pair<QString, QDateTime> faelle[] = {
        {"D:20240303140509+01'00'", utc(2024, 3, 3, 13, 5, 9)},
        {"  D:19991231235959Z  ", utc(1999, 12, 31, 23, 59, 59)},
        {"D:202401", utc(2024, 1, 1)},
        {"D:2024", utc(2024, 1, 1)},
        {"20240303140509-02'30", utc(2024, 3, 3, 16, 35, 9)},
        {"D:20240303140509 -0230", utc(2024, 3, 3, 16, 35, 9)},
        {"D:20240101000000+01'00' Rest", utc(2023, 12, 31, 23, 0, 0)},
        {"D:20241399256199", utc(2024, 12, 31, 23, 59, 59)},
        {"D:20240200", utc(2024, 2, 1)},
        {"D:0000", utc(1, 1, 1)},
    };
    for (const auto& [text, zeit] : faelle) {
        const std::optional<QDateTime> gelesen = pdfDatumLesen(text);
        // ASSERT leaves the test here, since the lines below dereference the optional.
        ASSERT_TRUE(gelesen) << text.toStdString();
        EXPECT_EQ(*gelesen, zeit) << text.toStdString();
        // QDateTime compares instants, so equality alone would also accept a result in another
        // time zone.
        EXPECT_EQ(gelesen->timeSpec(), Qt::UTC);
    }
    // Four year digits are the minimum, and nothing but white space or "D:" may precede them;
    // otherwise the result is empty, not a default date.
    for (const char* kein : {"Montag", "", "D:", "D:202", "x2024"})
        EXPECT_FALSE(pdfDatumLesen(kein)) << kein;
}

TEST(SeitenObjekte, TiefeBaeumeDoppelteKnotenUndNeuesteFassungen) {
    // Node 3 is listed twice but its pages count once, and object 9 is skipped because it is no
    // dictionary.
    QList<std::pair<qint64, QByteArray>> objekte{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 9 0 R] >>"},
        {3, "<< /Type /Pages /Kids [5 0 R 6 0 R] >>"},
        {4, "<< /Type /Page /Kids[] >>"},
        {5, "<< /Type /Page >>"},
        {6, "<< /Type /Page >>"},
        {9, "(kein Dict)"},
    };
    // A chain of 5,000 nodes below node 6's sibling 10.
    objekte[2].second = "<< /Type /Pages /Kids [5 0 R 6 0 R 10 0 R] >>";
    // The walk must reach the page below all these levels, whereas PdfObjekte stops at depth 64.
    for (qint64 n = 10; n < 5010; ++n)
        objekte.append({n, "<< /Type /Pages /Kids [" + QByteArray::number(n + 1) + " 0 R] >>"});
    objekte.append({5010, "<< /Type /Page >>"});
    const QByteArray pdf = test::pdfAusNummerierten(objekte);
    // Node 4 has a /Kids array (an empty one), so it is no page here.
    EXPECT_EQ(seitenObjekte(PdfRoh(pdf)), (QList<qint64>{5, 6, 5010}));

    // The newest version of a node counts.
    const PdfRoh neu(PdfRoh(pdf).nachtragen({{2, "<< /Type /Pages /Kids [6 0 R] >>"}}));
    EXPECT_EQ(seitenObjekte(neu), QList<qint64>{6});

    // The newest version of the root node never closes its dictionary. The walk throws then, and
    // neither returns a partial list nor falls back to the older version.
    const PdfRoh offen(PdfRoh(pdf).nachtragen({{2, "<< /Type /Pages /Kids [6 0 R] /T <41"}}));
    try {
        seitenObjekte(offen);
        ADD_FAILURE();
    } catch (const FormatFehler& f) {
        EXPECT_EQ(f.meldung(), "Dictionary nicht geschlossen");
    }
    // A catalog without /Pages is no error and gives an empty list.
    const PdfRoh ohneSeiten(test::pdfAusNummerierten({{1, "<< /Type /Catalog >>"}}));
    EXPECT_TRUE(seitenObjekte(ohneSeiten).isEmpty());
}

// The pages as the engine finds them, read through the objects' values: a
// comment is white space wherever it stands, a page listed twice is two
// pages, the tree may stand in the catalog or its kids behind a reference,
// and the root's count is all the engine takes.
TEST(SeitenObjekte, WieDieEngineSieFindet) {
    const QByteArray seite = "<< /Type /Page /Parent 2 0 R >>";
    struct Fall {
        const char* name;
        QList<std::pair<qint64, QByteArray>> objekte;
        QList<qint64> seiten;
    };
    // The expected order is that of the /Kids arrays, not of the object numbers. With /Count 1 the
    // walk ends after page 3 although page 4 is listed. In the last case nodes 2 and 6 list each
    // other, and a node already visited is passed over, which keeps the walk finite.
    const QList<Fall> faelle{
        {"Kommentare an den Köpfen",
         {{1, "% Einstieg %\n<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "% Baum %\n<< /Type /Pages % (Klammer\n /Kids [3 0 R % erste\n 4 0 R] /Count 2 >>\n% Füller"},
          {3, "% Seite %\n" + seite},
          {4, "%\n" + seite}},
         {3, 4}},
        {"Seite zweimal",
         {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>"},
          {3, seite}, {4, seite}},
         {3, 4, 3}},
        {"Kinder hinter Verweis",
         {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids 5 0 R /Count 2 >>"}, {3, seite},
          {4, seite}, {5, "[4 0 R 3 0 R]"}},
         {4, 3}},
        {"Baum im Katalog",
         {{1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> >>"}, {3, seite}, {4, seite}},
         {3, 4}},
        {"Zählung kleiner als der Baum",
         {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>"},
          {3, seite}, {4, seite}},
         {3}},
        {"Knoten listet sich selbst",
         {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [2 0 R 3 0 R 6 0 R] >>"},
          {3, seite}, {6, "<< /Type /Pages /Kids [2 0 R 4 0 R] >>"}, {4, seite}},
         {3, 4}},
    };
    for (const Fall& f : faelle) {
        QByteArray pdf = test::pdfAusNummerierten(f.objekte);
        // Comments on the header lines themselves ("1 0 obj % …"), with
        // every offset kept.
        pdf.replace(" 0 obj\n%", " 0 obj %");
        EXPECT_EQ(seitenObjekte(PdfRoh(pdf)), f.seiten) << f.name;
    }
}

// Pages written into the /Kids arrays, also below a node written there and
// in a tree written into the catalog, become objects of their own; the
// walk then names them in their order.
TEST(SeitenObjekte, SeitenImKnotenWerdenObjekte) {
    const QByteArray seite = "<< /Type /Page /MediaBox [0 0 200 200] >>";
    // Four pages in tree order: one written into node 2, object 3, one in the node nested there,
    // and one in the catalog's own tree.
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [2 0 R " + seite + "] /Count 4 >> >>"},
        {2, "<< /Type /Pages /Kids [" + seite + " 3 0 R << /Type /Pages /Kids [" + seite + "] >>] /Count 3 >>"},
        {3, seite},
    });
    const PdfRoh roh(pdf);
    // Pages without an object number cannot be named, so before the update only object 3 is found.
    EXPECT_EQ(seitenObjekte(roh), QList<qint64>{3});
    QByteArray neu = pdf;
    // The update is appended behind the unchanged bytes of the file.
    seitenIndirekt(roh).anhaengenAn(neu);
    const QList<qint64> seiten = seitenObjekte(PdfRoh(neu));
    ASSERT_EQ(seiten.size(), 4);
    // Object 3 keeps its number and its second place between the new objects.
    EXPECT_EQ(seiten[1], 3);
    // The set drops duplicates, so size 4 shows that each page got a number of its own.
    EXPECT_EQ(QSet<qint64>(seiten.begin(), seiten.end()).size(), 4);
    for (const qint64 n : seiten)
        EXPECT_TRUE(PdfRoh(neu).dict(n).value_or("").contains("/Type /Page")) << n;
    // Nothing to do: no update.
    EXPECT_TRUE(seitenIndirekt(PdfRoh(neu)).bytes().isEmpty());
}
