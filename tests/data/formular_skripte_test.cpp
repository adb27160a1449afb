/*
 * Runs the reader and the writer of form scripts, that is the calculation order and the named
 * document scripts, against small PDF files held as text. TDatei keeps the object bodies by
 * number: quelle() gives the reader parsed values through callbacks, while ziel() gives the writer
 * the same bodies as raw text. schreiben() puts the writer's objects back into that map, so a
 * following lesen() sees the saved state. The callbacks capture the TDatei by pointer, so it has
 * to outlive them. Some tests call the text helpers of the code under test directly, without a
 * file.
 */
#include "data/formular_skripte.h"

#include "data/fehler.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace velmor;

using namespace velmor::formular_skripte;

namespace {

// Texts compared as UTF-8 so that a failure shows them.
std::string u8(const QString& s) { return s.toStdString(); }

// A small stand-in for the object reader: parses object texts into values so
// that the reader and the writer can be run against files written as text.
struct TWert;
using W = std::shared_ptr<const TWert>;

// art decides which field counts: eintraege for a dictionary, elemente for an array, bytes for a
// string, nummer for a reference and text for the rest. Entries stay in file order in a vector, so
// a repeated key is kept and not merged.
struct TWert {
    enum Art { dict, array, name, zeichenkette, verweis, zahl, schluesselwort } art = schluesselwort;
    std::vector<std::pair<QString, W>> eintraege{};
    std::vector<W> elemente{};
    QString text{};  // name with slash, number or keyword
    QByteArray bytes{};
    int nummer = 0;
};

// Reads one object text by recursive descent. All calls share the cursor _i, and each value leaves
// it just behind its last character, so containers can simply call wert() again for the next
// element.
class TParser {
public:
    explicit TParser(QString text) : _s(std::move(text)) {}

    // The first character picks the kind of value. "<<" has to be tested before "<", or a
    // dictionary would be read as a hexadecimal string.
    W wert() {
        _leer();
        // Besides an empty text this catches a dictionary that is cut off right after a key,
        // because the value is read by a nested call.
        if (_i >= _s.size())
            throw FormatFehler("Ende");
        auto w = std::make_shared<TWert>();
        const QChar c = _s[_i];
        if (_s.mid(_i, 2) == "<<") {
            w->art = TWert::dict;
            _i += 2;
            while (true) {
                _leer();
                if (_i >= _s.size())
                    throw FormatFehler("Dictionary nicht geschlossen");
                if (_s.mid(_i, 2) == ">>") {
                    _i += 2;
                    break;
                }
                // Key and value are read in two statements because C++ leaves the order of
                // evaluating function arguments open; within one call the value might be read
                // before its key.
                const W schluessel = wert();
                w->eintraege.emplace_back(schluessel->text, wert());
            }
        } else if (c == '[') {
            w->art = TWert::array;
            ++_i;
            while (true) {
                _leer();
                if (_i >= _s.size())
                    throw FormatFehler("Array nicht geschlossen");
                if (_s[_i] == ']') {
                    ++_i;
                    break;
                }
                w->elemente.push_back(wert());
            }
        } else if (c == '(') {
            w->art = TWert::zeichenkette;
            w->bytes = _literal();
        } else if (c == '<') {
            w->art = TWert::zeichenkette;
            const qsizetype ende = _s.indexOf('>', _i);
            // PDF allows white space between the hexadecimal digits, so it is removed first.
            // "<FEFF00C4>" becomes the four bytes FE FF 00 C4, which are decoded to text only
            // later.
            QString hex = _s.mid(_i + 1, ende - _i - 1).remove(QRegularExpression("\\s"));
            w->bytes = QByteArray::fromHex(hex.toLatin1());
            _i = ende + 1;
        } else {
            w->art = c == '/' ? TWert::name : TWert::schluesselwort;
            // The first character is taken without a check. Otherwise the slash of a name would
            // end the token at once, as it is also one of the delimiters below.
            const qsizetype start = _i++;
            while (_i < _s.size() && !_s[_i].isSpace() && !QString("/[]<>()").contains(_s[_i]))
                ++_i;
            w->text = _s.mid(start, _i - start);
            // A number may be the start of a reference. \G ties the match to the cursor, so only "
            // 0 R" directly behind the number counts: "10 0 R" becomes a reference to 10, while "1
            // 2 3" stays three numbers.
            static const QRegularExpression ref("\\G\\s+\\d+\\s+R");
            bool ganz = false;
            const int n = w->text.toInt(&ganz);
            const auto m = ref.match(_s, _i);
            if (ganz && m.hasMatch()) {
                w->art = TWert::verweis;
                w->nummer = n;
                _i = m.capturedEnd();
            } else if (c != '/') {
                // Only the three PDF keywords are told apart; any other bare token counts as a
                // number. That is enough here, as no callback of quelle() asks for either kind.
                w->art = w->text == "true" || w->text == "false" || w->text == "null" ? TWert::schluesselwort
                                                                                        : TWert::zahl;
            }
        }
        return w;
    }

private:
    void _leer() {
        while (_i < _s.size() && _s[_i].isSpace())
            ++_i;
    }

    // Starts on the opening parenthesis and ends behind the matching one. The outer pair is
    // dropped and inner pairs are kept: "(a(b)c)" gives a(b)c, with tiefe going 1, 2, 1, 0.
    QByteArray _literal() {
        QByteArray b;
        int tiefe = 0;
        for (; _i < _s.size(); ++_i) {
            const QChar c = _s[_i];
            if (c == '\\') {
                const QChar n = _s[++_i];
                const QString ersatz = "n\nr\rt\tb\bf\f";
                // Pairs of escape letter and control character: letters sit at even positions,
                // their replacement one further. "t" is found at 4 and gives the tab at 5. The
                // parity test keeps a control character in the text from being taken for a letter.
                const qsizetype k = ersatz.indexOf(n);
                if (k >= 0 && k % 2 == 0)
                    b.append(ersatz[k + 1].toLatin1());
                else if (n >= '0' && n <= '7') {
                    int v = 0, stellen = 0;
                    // Up to three octal digits form one byte: \051 is 5 * 8 + 1 = 41, a closing
                    // parenthesis.
                    for (; stellen < 3 && _s[_i] >= '0' && _s[_i] <= '7'; ++stellen, ++_i)
                        v = v * 8 + (_s[_i].unicode() - '0');
                    // The digit loop stops one character behind the number and the outer loop
                    // steps on as well, so without this the next character would be lost.
                    --_i;
                    b.append(char(v));
                } else
                    b.append(char(n.unicode()));
                continue;
            }
            // The counter moves only when the character is a parenthesis, because && stops before
            // it otherwise. Escaped parentheses never get here and so do not change the depth.
            if (c == '(' && tiefe++ == 0)
                continue;
            if (c == ')' && --tiefe == 0) {
                ++_i;
                break;
            }
            b.append(char(c.unicode()));
        }
        return b;
    }

    QString _s;
    qsizetype _i = 0;
};

// A file as object texts (number -> body) plus stream data of some objects.
struct TDatei {
    // Sorted by number, which ziel() relies on when it takes the last key as the highest object
    // number.
    QMap<int, QString> koerper;
    QMap<int, QByteArray> stroeme;
    // Without a value the file stands for one whose trailer has no /Root.
    std::optional<int> wurzel = 1;
    QList<int> tabelle;  // cross-reference order; empty: descending numbers

    // Parses the body anew on every call, so a test may change koerper between two reads. A
    // missing object gives null; a broken one throws, and only once something asks for it.
    W objekt(int n) const {
        if (!koerper.contains(n))
            return nullptr;
        return TParser(koerper.value(n)).wert();
    }

    // Follows references to references, at most 32 of them, so that an object that holds only a
    // reference to itself ends the loop. The result is null for such a ring as well as for a
    // missing object.
    W aufloesen(W w) const {
        for (int k = 0; k < 32 && w && w->art == TWert::verweis; ++k)
            w = objekt(w->nummer);
        return w && w->art == TWert::verweis ? nullptr : w;
    }

    // Each callback that looks inside a value resolves it first, so the reader may pass references
    // and direct values alike. The catalog is handed over as a reference and therefore is not
    // parsed until a callback needs it.
    SkriptQuelle<W> quelle() const {
        SkriptQuelle<W> q;
        if (wurzel)
            q.katalog = std::make_shared<TWert>(TWert{.art = TWert::verweis, .nummer = *wurzel});
        // Returns the entry as it stands, without resolving it: stromDaten and nummer need the
        // reference itself to know the object number. Of a repeated key the first one wins.
        q.eintrag = [this](const W& w, const QString& schluessel) -> std::optional<W> {
            const W d = aufloesen(w);
            if (d && d->art == TWert::dict)
                for (const auto& [k, v] : d->eintraege)
                    if (k == schluessel)
                        return v;
            return std::nullopt;
        };
        q.istDict = [this](const W& w) {
            const W d = aufloesen(w);
            return d && d->art == TWert::dict;
        };
        q.array = [this](const W& w) {
            const W a = aufloesen(w);
            QList<W> l;
            if (a && a->art == TWert::array)
                l = QList<W>(a->elemente.begin(), a->elemente.end());
            return l;
        };
        // The leading bytes decide the coding: FE FF means big-endian UTF-16, EF BB BF means
        // UTF-8, and without a mark each byte is one Latin-1 character. A single byte left over at
        // the end of UTF-16 is dropped.
        q.text = [this](const W& w) -> std::optional<QString> {
            const W s = aufloesen(w);
            if (!s || s->art != TWert::zeichenkette)
                return std::nullopt;
            if (s->bytes.startsWith("\xFE\xFF")) {
                QString t;
                for (qsizetype i = 2; i + 1 < s->bytes.size(); i += 2)
                    t += QChar(char16_t((uchar(s->bytes[i]) << 8) | uchar(s->bytes[i + 1])));
                return t;
            }
            if (s->bytes.startsWith("\xEF\xBB\xBF"))
                return QString::fromUtf8(s->bytes.mid(3));
            return QString::fromLatin1(s->bytes);
        };
        // The value is not resolved here, since stream data belongs to an object number. A direct
        // value has none.
        q.stromDaten = [this](const W& w) -> std::optional<QByteArray> {
            if (w->art == TWert::verweis && stroeme.contains(w->nummer))
                return stroeme.value(w->nummer);
            return std::nullopt;
        };
        q.nummer = [](const W& w) -> std::optional<int> {
            return w->art == TWert::verweis ? std::optional<int>(w->nummer) : std::nullopt;
        };
        return q;
    }

    SkriptZiel ziel() const {
        SkriptZiel z;
        z.katalog = wurzel;
        // The highest number plus one is the first free one. With objects 1 and 2 this is 3, and
        // the first new script object gets that number.
        z.groesse = koerper.isEmpty() ? 1 : koerper.lastKey() + 1;
        z.nummern = tabelle;
        if (z.nummern.isEmpty())
            for (auto it = koerper.keyEnd(); it != koerper.keyBegin();)
                z.nummern << *--it;
        // In contrast to quelle() this gives out the text itself, because the writer changes
        // dictionaries as text and has to keep the rest of them character for character.
        z.objekt = [this](int n) -> std::optional<QString> {
            if (!koerper.contains(n))
                return std::nullopt;
            return koerper.value(n).trimmed();
        };
        return z;
    }

    FormularSkripte lesen() const { return formularSkripteLesen(quelle()); }

    // Writes the scripts and puts the new objects in place, as the
    // incremental update does for every reader.
    QMap<int, QString> schreiben(const FormularSkripte& s) {
        const QMap<int, QString> neu = formularSkripteObjekte(ziel(), s);
        for (auto it = neu.cbegin(); it != neu.cend(); ++it) {
            koerper.insert(it.key(), it.value());
            // The new body replaces the whole object, so stream data stored under the same number
            // must not be served for it any longer.
            stroeme.remove(it.key());
        }
        return neu;
    }
};

// Works on code units, so a character beyond U+FFFF is written as its two surrogates: U+1F600
// gives D8 3D DE 00.
QByteArray utf16(const QString& s) {
    QByteArray b("\xFE\xFF");
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

// Scripts the system cannot understand: it must keep them byte for byte.
const QString fremdesSkript = QStringLiteral(
    "function pruefen(x) {\r\n  if (x.value < 0) { app.alert(\"Nein (\\\\n)\"); }\n\treturn x; }\n"
    "// AFSimple_Calculate(\"SUM\", new Array(\"a\"  \u00e4\u00f6\u00fc \u20ac \U0001F600 )\\");

}  // namespace

// A field name is put together along /Parent, outermost part first: 5, 6 and 4 give
// "Kunde.Ä.Summe". Object 7 has no name at all and drops out of the order, while the second
// mention of 5 stays.
TEST(FormularSkripte, LesenRechenfolgeUndNamensbaum) {
    TDatei d;
    d.koerper = {
        {1, "<< /Type /Catalog /AcroForm << /Fields [5 0 R] /CO [5 0 R 7 0 R 8 0 R 5 0 R] >> "
            "/Names << /JavaScript 10 0 R >> >>"},
        {4, "<< /T (Kunde) >>"},
        {5, "<< /T (Summe) /Parent 6 0 R >>"},
        {6, "<< /T <FEFF00C4> /Parent 4 0 R >>"},
        {7, "<< /Subtype /Widget >>"},
        {8, "<< /Parent 4 0 R /T (Netto\\051) >>"},
        {10, "<< /Kids [11 0 R 12 0 R] >>"},
        {11, "<< /Names [(B) 20 0 R (A) << /S /JavaScript /JS (eins) >> 15 (kein Name)] >>"},
        {12, "<< /Names [(A) 21 0 R (C) 22 0 R (D) 99 0 R (E) << /JS 5 >> (F) 23 0 R (ungerade)] >>"},
        {20, "<< /S /JavaScript /JS 30 0 R >>"},
        {21, "<< /S /JavaScript /JS 31 0 R >>"},
        {22, "<< /S /JavaScript /JS 32 0 R >>"},
        {23, "<< /S /JavaScript /JS <EFBBBF4772C3BC6E> >>"},
        {30, "<< /Length 9 >>"},
        {31, "<< /Length 8 >>"},
        {32, "<< /Length 4 >>"},
    };
    // Three codings of script streams: UTF-16 with a mark, UTF-8 without one, and FF FE, which is
    // not taken as a mark but read as broken UTF-8. TDatei finds the data by object number and
    // does not check /Length.
    d.stroeme = {{30, utf16("zwei\nü")}, {31, "drei \xC3\xA4"}, {32, "\xFF\xFE\x41"}};
    const FormularSkripte s = d.lesen();
    EXPECT_EQ(s.rechenfolge, QStringList({"Kunde.Ä.Summe", "Kunde.Netto)", "Kunde.Ä.Summe"}));
    // A later pair with the same name replaces an earlier one; keys that are
    // no strings, actions without code and an odd last entry give nothing.
    const QMap<QString, QString> erwartet{
        {"A", "drei ä"}, {"B", "zwei\nü"}, {"C", QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD" "A")}, {"F", "Grün"}};
    EXPECT_EQ(s.js, erwartet);
}

TEST(FormularSkripte, LesenKenntGrenzenUndFehler) {
    // Name-tree nodes below depth 16 are not read; 16 levels of a field name.
    TDatei d;
    d.koerper[1] = "<< /AcroForm << /CO [100 0 R] >> /Names << /JavaScript 200 0 R >> >>";
    // Builds two chains of 20 links each, longer than both limits: field 100 + i has the parent
    // 101 + i, and tree node 200 + i has the child 201 + i.
    for (int i = 0; i < 20; ++i) {
        d.koerper[100 + i] = QString("<< /T (f%1) /Parent %2 0 R >>").arg(i).arg(101 + i);
        d.koerper[200 + i] = QString("<< /Names [(s%1) << /JS (code) >>] /Kids [%2 0 R] >>").arg(i).arg(201 + i);
    }
    FormularSkripte s = d.lesen();
    QStringList teile;
    // The field itself is f0 and its ancestors count upwards, so the 16 levels that are read
    // appear as f15 down to f0.
    for (int i = 15; i >= 0; --i)
        teile << QString("f%1").arg(i);
    EXPECT_EQ(s.rechenfolge, QStringList({teile.join('.')}));
    // The root of the tree is depth 0, so the depths 0 to 16 give 17 scripts, s0 to s16.
    EXPECT_EQ(s.js.size(), 17);
    EXPECT_TRUE(s.js.contains("s16"));
    EXPECT_FALSE(s.js.contains("s17"));

    // /Kids that point back up end the walk instead of branching on and on.
    d.koerper[200] = "<< /Names [(a) << /JS (x) >>] /Kids [200 0 R 201 0 R 200 0 R 201 0 R 200 0 R] >>";
    // Both nodes point to themselves and to each other, at least five times. A depth limit of 16
    // alone would still allow more than 5^16 visits, about 150 billion, so nodes already seen have
    // to end the walk.
    d.koerper[201] = "<< /Names [(b) << /JS (y) >>] /Kids [200 0 R 201 0 R 200 0 R 201 0 R 200 0 R 201 0 R] >>";
    s = d.lesen();
    EXPECT_EQ(s.js, (QMap<QString, QString>{{"a", "x"}, {"b", "y"}}));

    // No catalog, a catalog that is no dictionary, or an object that does not
    // parse: the empty record, never an exception.
    d.wurzel = std::nullopt;
    EXPECT_TRUE(d.lesen().leer());
    d.wurzel = 1;
    d.koerper[1] = "[1 2 3]";
    EXPECT_TRUE(d.lesen().leer());
    d.koerper[1] = "<< /AcroForm << /CO [100 0 R] >> /Names << /JavaScript 200 0 R >> >>";
    // The field chain and node 200 can still be read; only the child is broken. The record is
    // empty all the same, so one object that does not parse discards what was found before it.
    d.koerper[201] = "<< /Names [(kaputt) ";
    EXPECT_TRUE(d.lesen().leer());
}

TEST(FormularSkripte, SchreibenNurSkripte) {
    TDatei d;
    d.koerper = {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>"}, {2, "<< /Type /Pages >>"}};
    // The scripts are given as B, A, but the map sorts them. Objects 1 and 2 exist, so A becomes
    // 3, B becomes 4 and the tree that points to them 5.
    const QMap<int, QString> neu = d.schreiben({.js = {{"B", "zweites();"}, {"A", "Zeile 1\nZeile 2"}}});
    // Names in code-unit order with consecutive numbers, then the tree; a
    // line break makes the code a hexadecimal UTF-16 string.
    const QMap<int, QString> erwartet{
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >>  /Names << /JavaScript 5 0 R >> >>"},
        {3, "<< /S /JavaScript /JS <FEFF005A00650069006C006500200031000A005A00650069006C00650020> >>"},
        {4, "<< /S /JavaScript /JS (zweites\\(\\);) >>"},
        {5, "<< /Names [(A) 3 0 R (B) 4 0 R] >>"},
    };
    EXPECT_EQ(neu.keys(), erwartet.keys());
    EXPECT_EQ(u8(neu.value(1)), u8(erwartet.value(1)));
    EXPECT_EQ(u8(neu.value(4)), u8(erwartet.value(4)));
    EXPECT_EQ(u8(neu.value(5)), u8(erwartet.value(5)));
    // Only the start of object 3 is compared as text; reading the file back checks its whole code
    // including the line break.
    EXPECT_TRUE(neu.value(3).startsWith("<< /S /JavaScript /JS <FEFF005A0065"));
    EXPECT_EQ(d.lesen().js.value("A"), "Zeile 1\nZeile 2");

    // An empty record gives no objects at all, not even an unchanged catalog.
    EXPECT_TRUE(formularSkripteObjekte(d.ziel(), {}).isEmpty());
}

TEST(FormularSkripte, SchreibenNurRechenfolge) {
    TDatei d;
    d.koerper = {
        {1, "<< /Type /Catalog /AcroForm << /Fields [3 0 R 5 0 R] /DA (/Helv 0 Tf) >> /Names << /Dests 9 0 R >> >>"},
        {3, "<< /FT /Tx /T (Summe) >>"},
        {4, "<< /Type /Annot /Subtype /Text /T (Netto) /Contents (Autor heißt wie das Feld) >>"},
        {5, "<< /FT /Tx /T (Netto) >>"},
        {6, "<< /FT /Tx /T (Netto) >>"},
    };
    // Newest section first: 5 before 4 and 6, so "Netto" is object 5.
    d.tabelle = {1, 5, 4, 6, 3};
    QMap<int, QString> neu = d.schreiben({.rechenfolge = {"Netto", "Fehlt", "Summe"}});
    EXPECT_EQ(neu.keys(), QList<int>({1}));
    // /CO goes directly behind the opening "<<" of /AcroForm, and everything else stays as it was.
    // "Fehlt" matches no field and is left out without disturbing the order of the others.
    EXPECT_EQ(u8(neu.value(1)), "<< /Type /Catalog /AcroForm << /CO [5 0 R 3 0 R] /Fields [3 0 R 5 0 R] "
                            "/DA (/Helv 0 Tf) >> /Names << /Dests 9 0 R >> >>");
    EXPECT_EQ(d.lesen().rechenfolge, QStringList({"Netto", "Summe"}));

    // No name found: no /CO, yet the catalog is written anew.
    d.koerper[1] = "<< /Type /Catalog /AcroForm << /Fields [] >> >>";
    neu = d.schreiben({.rechenfolge = {"Fehlt"}});
    EXPECT_EQ(neu, (QMap<int, QString>{{1, "<< /Type /Catalog /AcroForm << /Fields [] >> >>"}}));
    // An /AcroForm given by reference is not touched.
    d.koerper[1] = "<< /Type /Catalog /AcroForm 7 0 R >>";
    EXPECT_EQ(d.schreiben({.rechenfolge = {"Summe"}}).value(1), "<< /Type /Catalog /AcroForm 7 0 R >>");
}

TEST(FormularSkripte, SchreibenHaengtDenBaumEin) {
    const FormularSkripte s{.js = {{"neu", "n();"}}};
    struct Fall {
        const char* katalog;
        const char* namen;  // object 2
        // Without a text here the writer must not give out object 2 at all, because the names
        // dictionary is not a separate object in that case.
        const char* katalogDanach;
        const char* namenDanach;
    };
    // The texts are compared character for character, blanks included. Two blanks in a row are
    // what is left where an entry was cut out or the new one was added.
    const Fall faelle[] = {
        // /Names by reference: that dictionary is replaced, its old script
        // tree dropped, its other trees kept.
        {"<< /Type /Catalog /Names 2 0 R >>", "<< /Dests 8 0 R /JavaScript 9 0 R /EmbeddedFiles << /Names [] >> >>",
         "<< /Type /Catalog /Names 2 0 R >>",
         "<< /Dests 8 0 R  /EmbeddedFiles << /Names [] >>  /JavaScript 5 0 R >>"},
        {"<< /Type /Catalog /Names 2 0 R >>", "[]", "<< /Type /Catalog /Names 2 0 R >>", "<<  /JavaScript 5 0 R >>"},
        // A direct /Names dictionary is changed in place.
        {"<< /Names << /JavaScript << /Names [(alt) 9 0 R] >> /Dests 8 0 R >> /Type /Catalog >>", "<< >>",
         "<< /Names <<  /Dests 8 0 R  /JavaScript 5 0 R >> /Type /Catalog >>", nullptr},
        {"<< /Type /Catalog >>", "<< >>", "<< /Type /Catalog  /Names << /JavaScript 5 0 R >> >>", nullptr},
    };
    for (const Fall& f : faelle) {
        TDatei d;
        // Object 3 only fixes the numbering: with three objects in every case the script is always
        // 4 and the tree 5.
        d.koerper = {{1, f.katalog}, {2, f.namen}, {3, "<< >>"}};
        const QMap<int, QString> neu = d.schreiben(s);
        EXPECT_EQ(u8(neu.value(1)), f.katalogDanach);
        EXPECT_EQ(neu.value(5), "<< /Names [(neu) 4 0 R] >>");
        if (f.namenDanach)
            EXPECT_EQ(u8(neu.value(2)), f.namenDanach);
        else
            EXPECT_FALSE(neu.contains(2));
        // Reading back shows that the old tree is really out of reach and only the new script is
        // found.
        EXPECT_EQ(d.lesen().js, s.js) << f.katalog;
    }
}

// The reader answers a damaged file with an empty record, but the writer has to throw and name the
// reason. A direct /Names that is no dictionary is refused, whereas a referenced one was replaced
// in the test before.
TEST(FormularSkripte, SchreibenMeldetFormatfehler) {
    const FormularSkripte s{.js = {{"a", "b"}}};
    struct Fall {
        std::optional<int> wurzel;
        const char* katalog;
        const char* meldung;
    };
    const Fall faelle[] = {
        {std::nullopt, "<< >>", "Trailer ohne /Root"},
        {1, "[1 0 R]", "Katalog ist kein Dictionary"},
        {1, "<< /Type /Catalog /Pages 2 0 R", "Dictionary nicht geschlossen"},
        {1, "<< /Type /Catalog /Names null >>", "/Names des Katalogs ist kein Dictionary"},
    };
    for (const Fall& f : faelle) {
        TDatei d;
        d.wurzel = f.wurzel;
        d.koerper = {{1, f.katalog}};
        try {
            formularSkripteObjekte(d.ziel(), s);
            ADD_FAILURE() << f.katalog;
        } catch (const FormatFehler& e) {
            EXPECT_EQ(e.meldung(), f.meldung);
        }
    }
}

TEST(FormularSkripte, OhneEintrag) {
    struct Fall {
        const char* vorher;
        const char* nachher;
    };
    // The end of the value has to be found by structure: the ">>" and "]" inside strings must not
    // count as the end. The blanks on both sides of the entry stay, hence the double ones. A key
    // without a value must not swallow the closing ">>".
    const Fall faelle[] = {
        {"<< /JavaScript 12 0 R /Dests 3 0 R >>", "<<  /Dests 3 0 R >>"},
        {"<< /Dests 3 0 R /JavaScript<< /Kids [4 0 R] /X (>>) >> >>", "<< /Dests 3 0 R  >>"},
        {"<< /JavaScript >>", "<< >>"},
        // Values of other forms go with their key, so the dictionary stays whole.
        {"<< /JavaScript [(a) 5 0 R (]) 6 0 R] /Dests 3 0 R >>", "<<  /Dests 3 0 R >>"},
        {"<< /JavaScript null /Dests 3 0 R >>", "<<  /Dests 3 0 R >>"},
        {"<< /Dests 3 0 R >>", "<< /Dests 3 0 R >>"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(u8(_ohneEintrag(f.vorher)), f.nachher);
}

TEST(FormularSkripte, NameAusObjekttexten) {
    // Traps for a search on plain text: /T inside the nested /AA, /TU that merely begins like /T,
    // object 5 as its own parent, and 7 that holds only a reference to itself.
    const QMap<int, QString> objekte{
        {1, "<< /Type /Annot /T (Bet\\(r\\)ag\\\\) /Parent 2 0 R >>"},
        {2, "<< /Kids [1 0 R] /T <FEFF00DC> /Parent 3 0 R /AA << /T (innen) >> >>"},
        {3, "<< /Kids [2 0 R] >>"},
        {4, "<< /Type /Annot /TU (Tooltip) >>"},
        {5, "<< /T (selbst) /Parent 5 0 R >>"},
        {6, "<< /T (offen) /Parent 7 0 R"},
        {7, "7 0 R"},
        {8, "<< /T (a) /Parent 6 0 R >>"},
        {9, "<< /T (Zeile\\\nweiter) >>"},
    };
    const auto objekt = [&](int n) -> std::optional<QString> {
        if (!objekte.contains(n))
            return std::nullopt;
        return objekte.value(n);
    };
    EXPECT_EQ(u8(_nameIn(1, objekt)), "Ü.Bet(r)ag\\");
    EXPECT_EQ(u8(_nameIn(3, objekt)), "");
    EXPECT_EQ(u8(_nameIn(4, objekt)), "");
    EXPECT_EQ(u8(_nameIn(42, objekt)), "");
    EXPECT_EQ(u8(_nameIn(5, objekt)), u8(QStringList(16, "selbst").join('.')));
    // An unclosed dictionary names nothing and does not throw.
    EXPECT_EQ(u8(_nameIn(6, objekt)), "");
    // The parent of 8 is the unclosed object 6, so the name ends with what was found up to there.
    EXPECT_EQ(u8(_nameIn(8, objekt)), "a");
    // A backslash before a line break continues the line in a PDF string: both vanish and the
    // halves join.
    EXPECT_EQ(u8(_nameIn(9, objekt)), "Zeileweiter");
}

TEST(FormularSkripte, AlsText) {
    EXPECT_EQ(_alsText(utf16("Grüße")), "Grüße");
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // The fifth byte is half a code unit and is dropped.
    EXPECT_EQ(_alsText(QByteArray("\xFE\xFF\x00\x41\x00", 5)), "A");
    EXPECT_EQ(_alsText("Gr\xC3\xBC\xC3"), QString::fromUtf8("Grü\xEF\xBF\xBD"));
    EXPECT_EQ(_alsText(""), "");
}

TEST(FormularSkripte, UnverstandeneSkripteUeberstehenLesenUndSchreiben) {
    // One script stored three ways, and the calculation order.
    TDatei d;
    d.koerper = {
        {1, "<< /Type /Catalog /AcroForm << /Fields [3 0 R 4 0 R] /CO [4 0 R 3 0 R] >> /Names 2 0 R >>"},
        {2, "<< /JavaScript << /Names [(utf16) 10 0 R (utf8) 11 0 R (literal) 12 0 R (leer) << /JS () >>] >> >>"},
        {3, "<< /FT /Tx /T (a) >>"},
        {4, "<< /FT /Tx /T (b) /AA << /C << /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", new Array\\(\"a\"\\)\\);) >> >> >>"},
        {10, "<< /S /JavaScript /JS 20 0 R >>"},
        {11, "<< /S /JavaScript /JS 21 0 R >>"},
        {12, "<< /S /JavaScript /JS (function f\\(\\) { return \"\\\\\\(\"; }\\r\\n) >>"},
        {20, "<< /Length 0 >>"},
        {21, "<< /Length 0 >>"},
    };
    d.stroeme = {{20, utf16(fremdesSkript)}, {21, fremdesSkript.toUtf8()}};
    const FormularSkripte gelesen = d.lesen();
    // This text has CR LF and single line breaks, a character beyond U+FFFF, unbalanced
    // parentheses and a backslash at its very end, which would escape the closing parenthesis of a
    // literal string if it were written without escaping.
    EXPECT_EQ(gelesen.js.value("utf16"), fremdesSkript);
    EXPECT_EQ(gelesen.js.value("utf8"), fremdesSkript);
    EXPECT_EQ(gelesen.js.value("literal"), "function f() { return \"\\(\"; }\r\n");
    // A script without any code is still an entry and must not be dropped, or the comparison of
    // the records after saving would fail.
    EXPECT_EQ(gelesen.js.value("leer"), "");
    EXPECT_EQ(gelesen.rechenfolge, QStringList({"b", "a"}));

    // Written back and read again: the same record, character for character.
    d.schreiben(gelesen);
    EXPECT_EQ(d.lesen(), gelesen);
    // A second save replaces the tree again; a script removed from the model
    // is gone, the old objects merely stay unreferenced.
    FormularSkripte weniger = gelesen;
    weniger.js.remove("utf8");
    d.schreiben(weniger);
    EXPECT_EQ(d.lesen(), weniger);
    // The order read from the file is replaced, not doubled.
    EXPECT_EQ(d.koerper.value(1).count("/CO"), 1);
}
