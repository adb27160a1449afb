/*
 * Turns a form's scripts and calculation order into PDF object texts for one incremental update,
 * working on raw object text instead of a parsed tree. Scanners at the bottom find where a string,
 * dictionary or value ends; string helpers encode and decode PDF strings; editors on top of them
 * cut or insert single dictionary entries. formularSkripteObjekte drives it all: it fetches the
 * catalog text, resolves field names to object numbers, numbers the new objects and puts every
 * changed text into one map. An unclosed dictionary surfaces as FormatFehler from dictEnde, and
 * only the field name search swallows it. No state outlives a call except the constant patterns.
 */
#include "data/formular_skripte.h"

#include "data/fehler.h"

#include <QHash>
#include <QRegularExpression>

namespace velmor::formular_skripte {

namespace {

// The six white-space characters of PDF syntax; NUL is one of them, which QChar::isSpace would not
// report.
bool istLeerraum(QChar c) {
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\f' || c == QChar(0);
}

// Ends a bare token such as a number or name in wertEnde, so `/Off/V` splits before the second
// slash.
bool istTrenner(QChar c) {
    return istLeerraum(c) || QStringView(u"()<>[]{}/%").contains(c);
}

// Index just after the ")" that closes the literal string opening at `start`
// (nesting and backslash escapes respected); the text end when it is open.
qsizetype literalEnde(const QString& text, qsizetype start) {
    // The text at `start` must be the opening parenthesis, which raises the depth to 1. For
    // `(a(b)\)c)` the depth goes 1, 2, 1, the escaped parenthesis is skipped, and the last one
    // brings it to 0, giving index 9.
    int tiefe = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\')
            ++i;
        else if (c == u'(')
            ++tiefe;
        else if (c == u')' && --tiefe == 0)
            return i + 1;
    }
    return text.size();
}

// Index just after the ">" that closes the hexadecimal string at `start`.
qsizetype hexEnde(const QString& text, qsizetype start) {
    // Hexadecimal strings neither nest nor have escapes, so the first ">" closes them; an open one
    // runs to the text end.
    const qsizetype ende = text.indexOf(u'>', start + 1);
    return ende < 0 ? text.size() : ende + 1;
}

// Index just after the ">>" that closes the dictionary whose "<<" is at
// `start`; strings inside are skipped.
qsizetype dictEnde(const QString& text, qsizetype start) {
    // Strings are jumped over as a whole because their content may look like brackets. In `<</A
    // <AB>>>` the hexadecimal branch consumes the first ">", so that the remaining two are read as
    // the dictionary's end and not the first two.
    int tiefe = 0;
    qsizetype i = start;
    while (i < text.size()) {
        const QChar c = text[i];
        const QChar n = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == u'(') {
            i = literalEnde(text, i);
        } else if (c == u'<' && n == u'<') {
            // This case must be tested before the single "<", or every nested dictionary would be
            // taken for a hexadecimal string.
            ++tiefe;
            i += 2;
        } else if (c == u'<') {
            i = hexEnde(text, i);
        } else if (c == u'>' && n == u'>') {
            i += 2;
            if (--tiefe == 0)
                return i;
        } else {
            ++i;
        }
    }
    // Reached also when an open string inside ran to the text end. Callers may therefore rely on a
    // returned index standing right behind a real ">>".
    throw FormatFehler(QStringLiteral("Dictionary nicht geschlossen"));
}

// Index just after the one value that begins at `start` (after white space).
qsizetype wertEnde(const QString& text, qsizetype start) {
    if (start >= text.size())
        return start;
    const QChar c = text[start];
    // A closing bracket here means that the key has no value. Returning `start` makes _ohneEintrag
    // remove the key alone and leaves the enclosing bracket in place.
    if (QStringView(u">])}").contains(c))
        return start;
    if (text.mid(start, 2) == u"<<")
        return dictEnde(text, start);
    if (c == u'(')
        return literalEnde(text, start);
    if (c == u'<')
        return hexEnde(text, start);
    if (c == u'[') {
        // Depth counts square brackets only; strings are skipped so that a "]" inside one does not
        // end the array.
        int tiefe = 0;
        qsizetype i = start;
        while (i < text.size()) {
            const QChar z = text[i];
            if (z == u'(') {
                i = literalEnde(text, i);
            } else if (z == u'<' && text.mid(i, 2) != u"<<") {
                i = hexEnde(text, i);
            } else {
                ++i;
                if (z == u'[')
                    ++tiefe;
                else if (z == u']' && --tiefe == 0)
                    return i;
            }
        }
        return text.size();
    }
    // Scanning starts one character later because a name begins with "/", itself a delimiter;
    // without that a name value would have length zero.
    qsizetype i = start + 1;
    while (i < text.size() && !istTrenner(text[i]))
        ++i;
    return i;
}

// The dictionary an object body begins with; none when it begins otherwise.
std::optional<QString> dictVon(const std::optional<QString>& koerper) {
    // Anything after the closing ">>" is cut off, so the result ends exactly there, as mitEintrag
    // needs. An unclosed dictionary throws instead of giving none.
    if (!koerper || !koerper->startsWith(u"<<"))
        return std::nullopt;
    return koerper->left(dictEnde(*koerper, 0));
}

// A PDF string token: literal when every character is printable ASCII, else
// hexadecimal UTF-16 with byte-order mark.
QString pdfText(const QString& text) {
    // Line breaks count as not printable, so a multi-line script takes the hexadecimal form, while
    // empty text becomes `()`.
    bool druckbar = true;
    for (QChar c : text)
        druckbar = druckbar && c.unicode() >= 32 && c.unicode() <= 126;
    if (druckbar) {
        QString s = text;
        // The backslash has to be doubled first; done later, it would also double the backslashes
        // just put before the parentheses.
        s.replace(u'\\', QStringLiteral("\\\\")).replace(u'(', QStringLiteral("\\(")).replace(u')', QStringLiteral("\\)"));
        return u'(' + s + u')';
    }
    // One group of four digits per UTF-16 unit, so "ä" gives `<FEFF00E4>` and a character outside
    // the basic plane gives its two surrogates.
    QString hex = QStringLiteral("<FEFF");
    for (QChar c : text)
        hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex + u'>';
}

// The bytes of a string token with its delimiters.
QByteArray pdfStringBytes(const QString& token) {
    QByteArray bytes;
    if (token.startsWith(u'<')) {
        QString ziffern;
        for (QChar c : token.mid(1, token.size() - 2))
            if (!istLeerraum(c))
                ziffern += c;
        // A missing last digit counts as 0: `<901>` yields the bytes 90 and 10 hexadecimal.
        if (ziffern.size() % 2)
            ziffern += u'0';
        for (qsizetype i = 0; i < ziffern.size(); i += 2) {
            bool ok = false;
            const int b = ziffern.mid(i, 2).toInt(&ok, 16);
            // A pair that is not hexadecimal becomes "?" (63), so the bytes after it keep their
            // positions.
            bytes.append(char(ok ? b : 63));
        }
        return bytes;
    }
    const QString s = token.mid(1, token.size() - 2);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A backslash as the very last character has nothing to escape and is kept as an ordinary
        // byte.
        if (c != u'\\' || i + 1 >= s.size()) {
            bytes.append(char(c.unicode() & 0xFF));
            continue;
        }
        const QChar n = s[++i];
        switch (n.unicode()) {
        case 'n': bytes.append('\n'); break;
        case 'r': bytes.append('\r'); break;
        case 't': bytes.append('\t'); break;
        case 'b': bytes.append('\b'); break;
        case 'f': bytes.append('\f'); break;
        // A backslash before a line end continues the string and adds no byte; CR LF counts as one
        // line end.
        case '\r':
            if (i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
            break;
        case '\n': break;
        default:
            if (n >= u'0' && n <= u'7') {
                // At most three octal digits are taken, the first being the character already in
                // `n`: `\101` gives 65, and `\0053` gives byte 5 followed by the character "3".
                int wert = 0, stellen = 0;
                while (stellen < 3 && i < s.size() && s[i] >= u'0' && s[i] <= u'7') {
                    wert = wert * 8 + (s[i].unicode() - '0');
                    ++i;
                    ++stellen;
                }
                // The digit loop stops one past the last digit, and the outer loop advances again;
                // without this step back the next character would be lost.
                --i;
                bytes.append(char(wert & 0xFF));
            } else {
                bytes.append(char(n.unicode() & 0xFF));
            }
        }
    }
    return bytes;
}

QString utf16be(const QByteArray& daten, qsizetype ab) {
    QString text;
    // An odd byte at the end is dropped, since half a unit has no value.
    for (qsizetype i = ab; i + 1 < daten.size(); i += 2)
        text += QChar(char16_t((uchar(daten[i]) << 8) | uchar(daten[i + 1])));
    return text;
}

// The text of a string token: UTF-16 after FE FF, else Latin-1.
QString pdfTextLesen(const QString& token) {
    const QByteArray bytes = pdfStringBytes(token);
    if (bytes.startsWith("\xFE\xFF"))
        return utf16be(bytes, 2);
    return QString::fromLatin1(bytes);
}

// The dictionary with `eintrag` put before its final ">>".
QString mitEintrag(QString dict, const QString& eintrag) {
    // `dict` must end with its own ">>", which texts from dictVon and dictEnde do; the last
    // occurrence is then the outermost closer and not that of a nested dictionary.
    const qsizetype ende = dict.lastIndexOf(QStringLiteral(">>"));
    return dict.replace(ende, 2, u' ' + eintrag + QStringLiteral(" >>"));
}

// Inserts " /CO [refs]" right after the "<<" of a direct /AcroForm
// dictionary; a catalog whose /AcroForm is a reference stays as it is. An
// order the dictionary already holds goes, so that no key appears twice.
QString mitRechenfolge(const QString& katalog, const QStringList& verweise) {
    static const QString schluessel = QStringLiteral("/AcroForm");
    static const QRegularExpression altesCo(QStringLiteral(R"(\s*/CO\s*(\[[^\]]*\]|\d+\s+\d+\s+R))"));
    const qsizetype a = katalog.indexOf(schluessel);
    if (a < 0)
        return katalog;
    const qsizetype wert = a + schluessel.size();
    const qsizetype auf = katalog.indexOf(QStringLiteral("<<"), wert);
    // An "R" between the key and the next "<<" shows that the value is a reference. In `/AcroForm
    // 5 0 R /Names <<` the order would otherwise land in the /Names dictionary.
    if (auf < 0 || katalog.mid(wert, auf - wert).contains(u'R'))
        return katalog;
    const qsizetype zu = dictEnde(katalog, auf);
    // This part keeps the closing ">>" of the form dictionary, which is why none is added below.
    const QString acroForm = katalog.mid(auf + 2, zu - auf - 2).remove(altesCo);
    return katalog.left(auf + 2) + QStringLiteral(" /CO [") + verweise.join(u' ') + u']' + acroForm +
           katalog.mid(zu);
}

// Object numbers of the fields named in `namen`: the first object in table
// order whose full name it is.
QStringList feldVerweise(const SkriptZiel& ziel, const QStringList& namen) {
    // As a set, so that a name listed twice counts once; otherwise the sizes compared below could
    // never match and the early stop would not work.
    const QSet<QString> gesucht(namen.begin(), namen.end());
    QHash<QString, int> tabelle;
    for (int nummer : ziel.nummern) {
        if (tabelle.size() == gesucht.size())
            break;
        const QString name = _nameIn(nummer, ziel.objekt);
        if (gesucht.contains(name) && !tabelle.contains(name))
            tabelle.insert(name, nummer);
    }
    // The result follows `namen`, not the table, because its order is the calculation order. Names
    // without an object are left out, and a repeated name repeats its reference.
    QStringList verweise;
    for (const QString& name : namen)
        if (tabelle.contains(name))
            verweise << QStringLiteral("%1 0 R").arg(tabelle.value(name));
    return verweise;
}

}  // namespace

QString _alsText(const QByteArray& daten) {
    // Without the mark the bytes are read as UTF-8, unlike string tokens, which pdfTextLesen reads
    // as Latin-1.
    if (daten.startsWith("\xFE\xFF"))
        return utf16be(daten, 2);
    return QString::fromUtf8(daten);
}

QString _nameIn(int nummer, const std::function<std::optional<QString>(int)>& objekt) {
    // The value must follow /T directly, so keys such as /TU or /Type do not match.
    static const QRegularExpression titel(QStringLiteral(R"(/T\s*(\((?:\\.|[^\\)])*\)|<[0-9A-Fa-f\s]*>))"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression eltern(QStringLiteral(R"(/Parent\s+(\d+)\s+\d+\s+R)"));
    QStringList teile;
    int aktuell = nummer;
    // Climbs from the field to its ancestors and prepends each title: "b" under a parent "a" gives
    // "a.b". The limit also ends a /Parent chain that runs in a circle.
    for (int schritt = 0; schritt < 16; ++schritt) {
        std::optional<QString> dict;
        try {
            dict = dictVon(objekt(aktuell));
        } catch (const FormatFehler&) {
            // An unclosed dictionary elsewhere in the file names no field;
            // it must not cost the document its scripts.
        }
        if (!dict)
            break;
        // Only the starting object must have a title. An untitled ancestor adds nothing and the
        // climb goes on, whereas an untitled widget below a field gets no name and so cannot be
        // taken for the field itself.
        const QRegularExpressionMatch t = titel.match(*dict);
        if (t.hasMatch())
            teile.prepend(pdfTextLesen(t.captured(1)));
        else if (schritt == 0)
            return {};
        const QRegularExpressionMatch p = eltern.match(*dict);
        bool ok = false;
        aktuell = p.captured(1).toInt(&ok);
        if (!p.hasMatch() || !ok)
            break;
    }
    return teile.join(u'.');
}

QString _ohneEintrag(const QString& dict) {
    static const QRegularExpression schluessel(QStringLiteral(R"(/JavaScript\s*)"));
    static const QRegularExpression verweis(QStringLiteral(R"(\d+\s+\d+\s+R)"));
    const QRegularExpressionMatch m = schluessel.match(dict);
    if (!m.hasMatch())
        return dict;
    const qsizetype wert = m.capturedEnd();
    // The reference is tried first, as wertEnde would stop after its first number and leave `0 R`
    // behind. Anchoring keeps the match from jumping to the reference of a later key: in `<<
    // /JavaScript 7 0 R /Dests 8 0 R >>` only the first one goes.
    const QRegularExpressionMatch v =
        verweis.match(dict, wert, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    // A value that is neither a reference nor a dictionary is removed with
    // its key as well: left behind, it would break the dictionary.
    const qsizetype ende = v.hasMatch() ? v.capturedEnd() : wertEnde(dict, wert);
    QString ohne = dict;
    return ohne.remove(m.capturedStart(), ende - m.capturedStart());
}

QMap<int, QString> formularSkripteObjekte(const SkriptZiel& ziel, const FormularSkripte& skripte) {
    if (skripte.leer())
        return {};
    if (!ziel.katalog)
        throw FormatFehler(QStringLiteral("Trailer ohne /Root"));
    const int katalogNummer = *ziel.katalog;
    const std::optional<QString> katalogDict = dictVon(ziel.objekt(katalogNummer));
    if (!katalogDict)
        throw FormatFehler(QStringLiteral("Katalog ist kein Dictionary"));
    QString katalog = *katalogDict;
    QMap<int, QString> neu;

    if (!skripte.rechenfolge.isEmpty()) {
        // If none of the names is found, the catalog keeps the order it already has.
        const QStringList verweise = feldVerweise(ziel, skripte.rechenfolge);
        if (!verweise.isEmpty())
            katalog = mitRechenfolge(katalog, verweise);
    }

    if (!skripte.js.isEmpty()) {
        // /Size is one above the highest object number in use, so numbering starts there. With a
        // size of 20 and two scripts, the actions become 20 and 21 and the tree 22.
        int naechste = ziel.groesse;
        QStringList eintraege;
        for (auto it = skripte.js.cbegin(); it != skripte.js.cend(); ++it) {
            const int nummer = naechste++;
            neu.insert(nummer, QStringLiteral("<< /S /JavaScript /JS ") + pdfText(it.value()) + QStringLiteral(" >>"));
            eintraege << pdfText(it.key()) + QStringLiteral(" %1 0 R").arg(nummer);
        }
        const int baum = naechste++;
        neu.insert(baum, QStringLiteral("<< /Names [") + eintraege.join(u' ') + QStringLiteral("] >>"));
        const QString verweis = QStringLiteral("/JavaScript %1 0 R").arg(baum);

        static const QRegularExpression namenVerweis(QStringLiteral(R"(/Names\s+(\d+)\s+\d+\s+R)"));
        static const QRegularExpression namenDict(QStringLiteral(R"(/Names\s*<<)"));
        static const QRegularExpression namenSchluessel(QStringLiteral(R"(/Names(?![A-Za-z0-9_.#-]))"));
        // Four cases, tried in this order: a reference, a direct dictionary, some other value, no
        // /Names. A referenced dictionary is rewritten under its old number, so the catalog's
        // reference stays valid; if that object is no dictionary, an empty one takes its place.
        if (const auto m = namenVerweis.match(katalog); m.hasMatch()) {
            const int k = m.captured(1).toInt();
            const QString alt = dictVon(ziel.objekt(k)).value_or(QStringLiteral("<< >>"));
            neu.insert(k, mitEintrag(_ohneEintrag(alt), verweis));
        } else if (const auto d = namenDict.match(katalog); d.hasMatch()) {
            // The match ends with "<<", so two characters back is where dictEnde has to start.
            const qsizetype start = d.capturedEnd() - 2;
            const qsizetype ende = dictEnde(katalog, start);
            // The old /JavaScript entry goes before the new one is added, so the key does not
            // appear twice, and the other name trees stay.
            katalog.replace(start, ende - start, mitEintrag(_ohneEintrag(katalog.mid(start, ende - start)), verweis));
        } else if (namenSchluessel.match(katalog).hasMatch()) {
            // Adding an entry here would give the catalog a second /Names key. The lookahead in
            // the pattern keeps longer keys that merely begin with /Names from ending up here.
            throw FormatFehler(QStringLiteral("/Names des Katalogs ist kein Dictionary"));
        } else {
            katalog = mitEintrag(katalog, QStringLiteral("/Names << ") + verweis + QStringLiteral(" >>"));
        }
    }

    // The catalog is always written anew, even when its text is unchanged.
    neu.insert(katalogNummer, katalog);
    return neu;
}

}  // namespace velmor::formular_skripte
