// PDF values: the parser's grammar, limits and messages, string texts, and
// the writer back to PDF syntax.
#include "kern/fehler.h"
#include "data/pdf/pdf_objekte.h"
#include "fuzz/parser_oben_vergleich.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velmor;

namespace {

// Reads one value from the start of the text and ignores whatever follows it. A format error
// leaves as a FormatFehler, which the failure test below catches.
PdfWert parse(const QByteArray& text) { return PdfParser(text).wert(); }

// The bytes are compared as given, so the caller writes the slash itself. Without one the same
// type stands for a bare keyword, as in name("endobj").
PdfWert name(const QByteArray& n) { return PdfNameWert{n}; }
PdfWert kette(const QByteArray& bytes) { return PdfZeichenkette{bytes}; }
// Only the object number is set. That is enough to compare with "12 0 R", because the generation
// does not count for equality.
PdfWert verweis(qint64 n) { return PdfVerweis{n}; }

// Puts `innen` inside `tiefe` arrays: (2, "1") gives "[[1]]". With empty `innen` the innermost
// array is itself the deepest level, while any value inside lies one level deeper.
QByteArray verschachtelt(int tiefe, const QByteArray& innen) {
    return QByteArray(tiefe, '[') + innen + QByteArray(tiefe, ']');
}

struct Fall {
    const char* beschreibung;
    QByteArray text;
    PdfWert erwartet;
};

}  // namespace

TEST(PdfParser, LiestDieGrammatikDerWerte) {
    // Some expected values need a calculation. An octal escape takes at most three digits, so
    // \1011 is \101 (65, "A") followed by a plain "1". \777 is 511, and 511 modulo 256 leaves 255.
    // A lone hex digit is filled up with a zero, so <7> is 0x70. "[1 2 R]" holds one element,
    // since the R turns both integers into a reference.
    const Fall faelle[] = {
        {"dict ohne Leerzeichen", "<</Type/Page/Kids[3 0 R 4 0 R]>>",
         PdfDict{{"/Type", name("/Page")}, {"/Kids", PdfListe{verweis(3), verweis(4)}}}},
        {"drei Ganzzahlen", "[1 2 3]", PdfListe{1, 2, 3}},
        {"Verweis durch Vorausschau", "[1 2 R]", PdfListe{verweis(1)}},
        {"Verweis", "12 0 R", verweis(12)},
        {"reelle Zahl beginnt keinen Verweis", "1.0 0 R", 1.0},
        {"Zahlenformen", "[-.002 4. .5 +7 -0 3.25]", PdfListe{-0.002, 4.0, 0.5, 7, 0, 3.25}},
        {"zu große Ganzzahl wird reell", "99999999999999999999", 99999999999999999999.0},
        {"kleinste Ganzzahl", "-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"Wort mit Ziffern ist Schlüsselwort", "12abc", name("12abc")},
        {"Schlüsselwörter", "[true false null endobj stream]",
         PdfListe{true, false, PdfWert(), name("endobj"), name("stream")}},
        // Names as readers take them: "#" and two hex digits are one byte.
        {"Name mit Fluchtfolgen", "[/A#20B /Doc#4DDP /a#2fb /x#00 /A#2 /A#zz /#]",
         PdfListe{name("/A B"), name("/DocMDP"), name("/a/b"), name(QByteArray("/x\0", 3)), name("/A#2"),
                  name("/A#zz"), name("/#")}},
        {"Schlüssel mit Fluchtfolge", "<< /Doc#4DDP 5 0 R >>", PdfDict{{"/DocMDP", verweis(5)}}},
        {"leerer Name", "/", name("/")},
        {"Namen, die mit einem häufigen beginnen", "[/Types /Typ /Type /TYPE]",
         PdfListe{name("/Types"), name("/Typ"), name("/Type"), name("/TYPE")}},
        {"geschachtelte Klammern", "(a(b)c)", kette("a(b)c")},
        {"maskierte Klammer", "(a\\)b)", kette("a)b")},
        {"Oktal", "(\\101\\1011)", kette("AA1")},
        {"Oktal modulo 256", "(\\777)", kette("\xFF")},
        {"Fluchtzeichen", "(\\n\\r\\t\\b\\f\\\\\\x)", kette("\n\r\t\b\f\\x")},
        {"Zeilenfortsetzung CR LF", "(a\\\r\nb)", kette("ab")},
        {"Zeilenfortsetzung LF", "(a\\\nb)", kette("ab")},
        {"offener String am Ende", "(abc", kette("abc")},
        {"Backslash am Ende", "(abc\\", kette("abc")},
        {"Hex mit Leerraum", "<48 65 6C6C 6F>", kette("Hello")},
        {"Hex ungerade", "<7>", kette("\x70")},
        {"Hex leer", "<>", kette("")},
        {"Kommentar vor dem Wert", "% Kommentar\n42", 42},
        {"doppelter Schlüssel", "<< /A 1 /B 2 /A 3 >>", PdfDict{{"/A", 3}, {"/B", 2}}},
        {"64 Ebenen", verschachtelt(64, ""), [] {
             // The empty list is already level one, so the loop runs 63 times to reach 64.
             PdfWert w = PdfListe{};
             for (int i = 1; i < 64; ++i)
                 w = PdfListe{w};
             return w;
         }()},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.beschreibung);
        // On a mismatch the value is parsed once more and printed as PDF syntax, which shows what
        // was read instead.
        EXPECT_EQ(parse(fall.text), fall.erwartet) << pdf_objekte::pdfWertText(parse(fall.text)).toStdString();
    }
}

TEST(PdfParser, HaeufigeNamenEndenWieAndereMitNull) {
    // Keys and values the parser shares between objects are still whole,
    // terminated names for whoever hands them on as C strings.
    const PdfWert dict = parse("<< /Type /Page /Kids [] /Eigenes /Wert >>");
    for (const auto& [schluessel, wert] : *dict.dict()) {
        SCOPED_TRACE(schluessel.toStdString());
        // qstrlen stops at the first zero byte. Equal lengths therefore show that the name has no
        // zero inside and ends where its size says.
        EXPECT_EQ(qstrlen(schluessel.constData()), uint(schluessel.size()));
        if (const PdfNameWert* n = wert.name())
            EXPECT_EQ(qstrlen(n->name.constData()), uint(n->name.size()));
    }
}

TEST(PdfParser, LiestAufeinanderfolgendeWerteUndLaesstDenRestStehen) {
    // The first call has to look past "1 2" for an R, finds 3 and must give back all but the 1.
    // The 2 goes the same way, and only "3 0 R" is taken together.
    PdfParser parser("1 2 3 0 R (x) trailer");
    EXPECT_EQ(parser.wert(), PdfWert(1));
    EXPECT_EQ(parser.wert(), PdfWert(2));
    EXPECT_EQ(parser.wert(), verweis(3));
    EXPECT_EQ(parser.wert(), kette("x"));
    // The closing bracket of "(x)" is at offset 12, so the parser stands directly behind it and
    // has not yet skipped the space.
    EXPECT_EQ(parser.pos(), 13);
    EXPECT_EQ(parser.wert(), name("trailer"));
    EXPECT_EQ(parser.tiefe(), 0);
}

TEST(PdfParser, MeldetJedenFormatfehler) {
    // The limit counts values, not only brackets: 64 empty arrays still parse in the grammar test,
    // but a number inside 64 arrays is level 65 and fails. A dictionary around 64 arrays fails for
    // the same reason.
    const std::pair<QByteArray, QString> faelle[] = {
        {verschachtelt(65, ""), "Zu tief verschachtelt"},
        {verschachtelt(64, "1"), "Zu tief verschachtelt"},
        {"<< /A " + verschachtelt(64, "") + " >>", "Zu tief verschachtelt"},
        {"", "Ende"},
        {"  % nur ein Kommentar", "Ende"},
        {"[1 2", "Array offen"},
        {"<< 1 2 >>", "Schlüssel erwartet"},
        {"<< /A 1", "Schlüssel erwartet"},
        {"<414", "Hex-String offen"},
        {")", "Unerwartetes Zeichen )"},
        {"<< /A >>", "Unerwartetes Zeichen >"},
        {"]", "Unerwartetes Zeichen ]"},
        {"{", "Unerwartetes Zeichen {"},
        {"}", "Unerwartetes Zeichen }"},
        {"<4G>", "Ungültige Hex-Ziffern im String"},
    };
    for (const auto& [text, meldung] : faelle) {
        // The deeply nested inputs are over 120 bytes long, so the trace shows only their
        // beginning.
        SCOPED_TRACE(text.left(80).toStdString());
        try {
            parse(text);
            // Reached only when parse() returned without throwing.
            ADD_FAILURE() << "kein Fehler";
        } catch (const FormatFehler& f) {
            EXPECT_EQ(f.meldung(), meldung);
        }
    }
}

// The top level of a dictionary alone: the same end and the same failures
// as the whole read, the simple values the same, the nested ones null.
TEST(PdfParser, ObenLiestWieGanzNurOhneVerschachteltes) {
    // Many of these hide closing brackets in strings, hex strings or comments. A skip that merely
    // counted brackets would stop too early there.
    const QByteArray werte[] = {
        "1",
        "12 0 R",
        "/Link",
        "(a>>b])",
        "(a\\)>>]b)",
        "[ (a\\)>>]b) (\\\\) (\\() ]",
        "<< /D (\\(>>) /E (\\101) >>",
        "<3E3E5D>",
        "[1 (]) <5D> << /A (>>) >> [2 [3]] % ] >>\n 4]",
        "<< /S /URI /URI (http://x/>>) /Next [ << /D [1 0 R /XYZ] >> ] >>",
        "<< /A << /B << /C (x) >> >> >>",
        "[ 1 0 R 2 0 R ]",
        "true",
        "null",
        verschachtelt(62, "(])"),
        // Failures of the nested value, as the whole read meets them.
        verschachtelt(63, ""),
        "[1 2",
        "<< 1 2 >>",
        "[ <4G> ]",
        "[ ) ]",
        "<< /A >>",
    };
    for (const QByteArray& w : werte) {
        // The entries after /X are read correctly only if the skip ended exactly behind the nested
        // value, and " rest" leaves text beyond the dictionary's end.
        const QByteArray text = "<< /Type /Annot /Subtype /Link /X " + w + " /Rect [0 0 1 1] /F 4 >> rest";
        EXPECT_EQ(parser_vergleich::obenWieGanz(text), QString()) << text.left(120).toStdString();
    }
    // The nested values are null, the simple ones as read.
    const PdfWert oben = PdfParser("<< /A [1] /B << /C 2 >> /D 3 0 R /E (x) >>").wertOben();
    // Skipped entries keep their key and their place. A reference counts as a simple value and
    // stays.
    EXPECT_EQ(oben, (PdfDict{{"/A", PdfWert()}, {"/B", PdfWert()}, {"/D", verweis(3)}, {"/E", kette("x")}}));
    // Anything but a dictionary is read whole.
    PdfParser liste("[1 [2] << /A 3 >>]");
    EXPECT_EQ(liste.wertOben(), parse("[1 [2] << /A 3 >>]"));
}

TEST(PdfParser, TiefeFaelltNachEinemFehlerZurueck) {
    // Three arrays are open when the bracket fails, so the depth has to be undone on the way out
    // of each one.
    PdfParser parser("[[[ )");
    EXPECT_THROW(parser.wert(), FormatFehler);
    EXPECT_EQ(parser.tiefe(), 0);
}

TEST(PdfZeichenkette, TextNachByteFolge) {
    // The mark feff selects UTF-16BE and efbbbf UTF-8. The pair d83d de00 joins to U+1F600, an odd
    // last byte after feff is dropped, and a cut UTF-8 sequence becomes U+FFFD. A single fe is no
    // mark and reads as a letter.
    const std::pair<QByteArray, QString> faelle[] = {
        {"feff0041", "A"},
        {"feff", ""},
        {"feff004100", "A"},
        {"feffd83dde00", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"efbbbfc3a4", QString::fromUtf8("ä")},
        {"efbbbfc3", QString(QChar(0xFFFD))},
        {"e4", QString::fromUtf8("ä")},
        {"fe", QString::fromUtf8("þ")},
        // Without a mark the bytes are PDFDocEncoding, as the engine reads
        // them: where it differs from Latin-1 it must not read as Latin-1.
        {"507265697320a0", QString::fromUtf8("Preis €")},
        {"53756d6d652085206e6574746f", QString::fromUtf8("Summe – netto")},
        {"80818283848586878889", QString::fromUtf8("•†‡…—–ƒ⁄‹›")},
        {"8a8b8c8d8e8f90919293", QString::fromUtf8("−‰„“”‘’‚™ﬁ")},
        {"9495969798999a9b9c9d9e", QString::fromUtf8("ﬂŁŒŠŸŽıłœšž")},
        {"18191a1b1c1d1e1f", QString::fromUtf8("˘ˇˆ˙˝˛˚˜")},
    };
    for (const auto& [hex, text] : faelle)
        EXPECT_EQ(PdfZeichenkette{QByteArray::fromHex(hex)}.text(), text) << hex.toStdString();
}

TEST(PdfWertText, SchreibtWerteAlsPdfSyntax) {
    // Reals are rounded, so 0.1 + 0.2 gives 0.3 and 1e-9 gives 0. NaN and infinity, which PDF
    // cannot express, become 0. The name with a zero byte needs its explicit length of 8, or it
    // would end before that byte.
    const std::pair<PdfWert, QByteArray> faelle[] = {
        {PdfWert(), "null"},
        {true, "true"},
        {-42, "-42"},
        {2.0, "2"},
        {0.1 + 0.2, "0.3"},
        {0.25, "0.25"},
        {-12.0, "-12"},
        {-0.0, "0"},
        {1.5e15, "1500000000000000"},
        {1e-9, "0"},
        {-1e-9, "-0"},
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {kette("\x0A\xFF"), "<0aff>"},
        {kette("(Text)"), "<285465787429>"},
        {verweis(7), "7 0 R"},
        {name("/Page"), "/Page"},
        {name(QByteArray("/A B#/\xE4\0", 8)), "/A#20B#23#2F#E4#00"},
        {PdfDict{{"/a b", 1}}, "<< /a#20b 1 >>"},
        {PdfListe{}, "[]"},
        {PdfListe{1, name("/A"), PdfListe{2}}, "[1 /A [2]]"},
        {PdfDict{}, "<< >>"},
        {PdfDict{{"/Type", name("/Page")}, {"/Rotate", 90}}, "<< /Type /Page /Rotate 90 >>"},
    };
    for (const auto& [wert, text] : faelle)
        EXPECT_EQ(pdf_objekte::pdfWertText(wert), text);
}

TEST(PdfWertText, GeschriebenerTextLiestSichAlsGleicherWert) {
    // /F#2331 is the name "/F#31". If the writer left its "#" bare, the second read would take #31
    // as the digit 1 and yield /F1.
    const QByteArray quelle =
        "<< /Type /Annot /Rect [10 20.5 -3 .25] /Contents (Zeile\\n\\(1\\)) /P 4 0 R /F 4 /Open false"
        " /Leer null /AP << /N 12 0 R >> /Kids [<< /A [[1 2] [3]] >>] /N#20a /x#23y#28 /F#2331 1 >>";
    const PdfWert wert = parse(quelle);
    EXPECT_EQ(parse(pdf_objekte::pdfWertText(wert)), wert);
}

TEST(PdfDict, GrosseDictsFindenSchluesselUndBehaltenDieReihenfolge) {
    QByteArray text = "<<";
    for (int i = 0; i < 40; ++i)
        text += " /K" + QByteArray::number(i) + " " + QByteArray::number(i);
    // Repeats a key that is already present, now with a string as its value.
    text += " /K3 (neu) >>";
    const auto dict = parse(text).dict();
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->size(), 40);
    EXPECT_EQ(*dict->wert("/K39"), PdfWert(39));
    EXPECT_EQ(*dict->wert("/K3"), kette("neu"));
    // The later value replaced the earlier one in place: /K3 is still the fourth entry, and the
    // size stays 40.
    EXPECT_EQ(std::next(dict->begin(), 3)->first, "/K3");
    // A missing key gives a null pointer, so a caller has to check before dereferencing.
    EXPECT_EQ(dict->wert("/K40"), nullptr);
}

TEST(PdfVerweis, GleichheitUndHashNurNachNummer) {
    QHash<PdfVerweis, int> tabelle;
    tabelle.insert(parse("5 0 R").verweis().value(), 1);
    // The generation differs but the key is equal, so this insert overwrites the 1. If the hash or
    // the comparison used the generation, the table would hold two entries.
    tabelle.insert(parse("5 3 R").verweis().value(), 2);
    EXPECT_EQ(tabelle.size(), 1);
    EXPECT_EQ(tabelle.value(PdfVerweis{5}), 2);
}
