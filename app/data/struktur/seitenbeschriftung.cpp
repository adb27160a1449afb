/*
 * Converts between page labels as text, ranges of numbered pages and the PDF syntax for them. In
 * one direction beschriftungenFuer numbers a run of pages through nummerText; in the other,
 * bereicheAus asks _lesarten for the possible readings of each label, joins neighbouring pages
 * into ranges, and pageLabelsDict writes these out. Both directions meet in _roem, which writes
 * the numerals and also serves _roemLesen as the test for the canonical spelling. No call leaves
 * state behind for the next.
 */
#include "data/struktur/seitenbeschriftung.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmor::seitenbeschriftung {

// Goes down the table greedily. The subtractive pairs are entries of their own, so 14 takes "x",
// then "iv" for the remaining 4. This works only while the values stand in falling order.
QString _roem(int n) {
    static const std::array<std::pair<int, const char*>, 13> tafel{{{1000, "m"},
                                                                     {900, "cm"},
                                                                     {500, "d"},
                                                                     {400, "cd"},
                                                                     {100, "c"},
                                                                     {90, "xc"},
                                                                     {50, "l"},
                                                                     {40, "xl"},
                                                                     {10, "x"},
                                                                     {9, "ix"},
                                                                     {5, "v"},
                                                                     {4, "iv"},
                                                                     {1, "i"}}};
    QString text;
    for (const auto& [wert, zeichen] : tafel)
        while (n >= wert) {
            text += QLatin1String(zeichen);
            n -= wert;
        }
    return text;
}

QString nummerText(NummernStil stil, int n) {
    switch (stil) {
    case NummernStil::dezimal:
        return QString::number(n);
    case NummernStil::roemischKlein:
        return _roem(n);
    case NummernStil::roemischGross:
        return _roem(n).toUpper();
    case NummernStil::buchstabeGross:
    case NummernStil::buchstabeKlein: {
        // Counted from 0, so that quotient and remainder split cleanly: 28 becomes 27, which is
        // letter index 1 written 27 / 26 + 1 = 2 times, "bb".
        const int m = n - 1;
        // The remainder of a negative number is negative in C++; adding 26 and reducing again
        // keeps the index within 0 to 25.
        const int stelle = ((m % 26) + 26) % 26;
        const int wiederholt = m / 26 + 1;
        const QChar basis = stil == NummernStil::buchstabeGross ? u'A' : u'a';
        return wiederholt > 0 ? QString(wiederholt, QChar(basis.unicode() + stelle)) : QString();
    }
    case NummernStil::keiner:
        return {};
    }
    return {};
}

QList<std::optional<QString>> beschriftungenFuer(int von, int bis, NummernStil stil, const QString& praefix,
                                                 int start) {
    QList<std::optional<QString>> texte;
    for (int i = von; i <= bis; ++i) {
        // With a prefix but no style, every page of the range gets the bare prefix as its label.
        if (stil == NummernStil::keiner && praefix.isEmpty())
            texte.append(std::nullopt);
        else
            texte.append(praefix + nummerText(stil, start + (i - von)));
    }
    return texte;
}

}  // namespace velmor::seitenbeschriftung

namespace velmor::seitenbeschriftung {

namespace {

// Roman numerals beyond this value are not read: their canonical form would
// be thousands of "m", and no page number needs them.
constexpr int roemMax = 100'000;
// The longest text read as a Roman numeral.
constexpr qsizetype roemLaengeMax = 64;

// Knows the lower-case letters only; 0 marks a character that is no numeral, and callers lower
// capitals first.
int roemWert(QChar c) {
    switch (c.unicode()) {
    case u'i': return 1;
    case u'v': return 5;
    case u'x': return 10;
    case u'l': return 50;
    case u'c': return 100;
    case u'd': return 500;
    case u'm': return 1000;
    default: return 0;
    }
}

// Narrower than QChar::isLetter: only for these letters does the distance from 'a' give a position
// from 1 to 26.
bool istAsciiBuchstabe(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The value of /S, where case tells capitals from small letters. The null pointer for keiner makes
// pageLabelsDict leave /S out.
const char* stilName(NummernStil stil) {
    switch (stil) {
    case NummernStil::dezimal: return "D";
    case NummernStil::roemischGross: return "R";
    case NummernStil::roemischKlein: return "r";
    case NummernStil::buchstabeGross: return "A";
    case NummernStil::buchstabeKlein: return "a";
    case NummernStil::keiner: return nullptr;
    }
    return nullptr;
}

}  // namespace

std::optional<int> _roemLesen(const QString& text) {
    if (text.isEmpty() || text.size() > roemLaengeMax)
        return std::nullopt;
    qint64 summe = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int wert = roemWert(text[i]);
        if (wert == 0)
            return std::nullopt;
        // A numeral before a larger one is subtracted: "xiv" adds 10, takes away 1 and adds 5,
        // giving 14.
        const int naechster = i + 1 < text.size() ? roemWert(text[i + 1]) : 0;
        summe += naechster > wert ? -wert : wert;
    }
    // The sum alone accepts too much: "iiii" adds up to 4, but _roem(4) is "iv", so it is refused.
    // The range is tested first because _roem writes one "m" per thousand.
    if (summe <= 0 || summe > roemMax || _roem(static_cast<int>(summe)) != text)
        return std::nullopt;
    return static_cast<int>(summe);
}

// The order counts, since bereicheAus opens a range with the first reading: "c" alone is read as
// Roman 100 before letter 3.
QList<BeschriftungsLesart> _lesarten(const QString& b) {
    QList<BeschriftungsLesart> lesarten;
    // Decimal: all trailing digits, a number above 0 without leading zeros.
    qsizetype ziffern = b.size();
    while (ziffern > 0 && b[ziffern - 1] >= u'0' && b[ziffern - 1] <= u'9')
        --ziffern;
    if (ziffern < b.size()) {
        const QString zahl = b.mid(ziffern);
        bool ok = false;
        const int n = zahl.toInt(&ok);
        // A reading must reproduce the label exactly. "007" would come back as "7", and a number
        // too large for int fails in toInt; both lose only the decimal reading.
        if (ok && n > 0 && !zahl.startsWith(u'0'))
            lesarten.append({b.left(ziffern), NummernStil::dezimal, n});
    }
    // Roman: every suffix that starts the label or follows a non-letter.
    // Only a tail as long as the longest numeral read can be one, so a long
    // label from a file costs its length, not its square.
    for (qsizetype i = std::max<qsizetype>(0, b.size() - roemLaengeMax); i < b.size(); ++i) {
        // Keeps a numeral from being cut out of a word: "xiv" is not also read as "x" plus "iv",
        // while "A-iv" gives the prefix "A-" and 4.
        if (i > 0 && b[i - 1].isLetter())
            continue;
        const QString rest = b.mid(i);
        if (const auto n = _roemLesen(rest))
            lesarten.append({b.left(i), NummernStil::roemischKlein, *n});
        // Only an all-capital rest is lowered, so a mixed spelling such as "Iv" has no Roman
        // reading.
        if (rest == rest.toUpper())
            if (const auto n = _roemLesen(rest.toLower()))
                lesarten.append({b.left(i), NummernStil::roemischGross, *n});
    }
    // Letters: a trailing run of one repeated ASCII letter.
    if (!b.isEmpty() && istAsciiBuchstabe(b.back())) {
        const QChar buchstabe = b.back();
        qsizetype anfang = b.size() - 1;
        while (anfang > 0 && b[anfang - 1] == buchstabe)
            --anfang;
        const QString davor = b.left(anfang);
        // A run right behind another letter is the end of a word or numeral, as the "i" in "xi",
        // and no letter numbering. The fallback is added here because the function returns early.
        if (!davor.isEmpty() && davor.back().isLetter()) {
            lesarten.append({b, NummernStil::keiner, 1});
            return lesarten;
        }
        const qsizetype lauf = b.size() - anfang;
        const bool gross = buchstabe.isUpper();
        const int position = buchstabe.toLower().unicode() - u'a' + 1;
        // Bounds the number: at most 3846 repeats give 3845 * 26 + 26 = 99996, well within int.
        // "bb" gives 26 + 2 = 28.
        if (lauf <= roemMax / 26)
            lesarten.append({davor, gross ? NummernStil::buchstabeGross : NummernStil::buchstabeKlein,
                             static_cast<int>((lauf - 1) * 26 + position)});
    }
    lesarten.append({b, NummernStil::keiner, 1});
    return lesarten;
}

// Any reading may continue the open range, not just the first: after "a" and "b", the page "c"
// continues as letter 3 although Roman 100 is preferred. The first page opens a range at index 0,
// so the tree covers the document from its start.
QList<BeschriftungsBereich> bereicheAus(const QList<std::optional<QString>>& beschriftungen) {
    if (std::none_of(beschriftungen.begin(), beschriftungen.end(), [](const auto& b) { return b.has_value(); }))
        return {};
    QList<BeschriftungsBereich> bereiche;
    for (int i = 0; i < beschriftungen.size(); ++i) {
        const QString b = beschriftungen[i].value_or(QString::number(i + 1));
        const QList<BeschriftungsLesart> lesarten = _lesarten(b);
        if (!bereiche.isEmpty()) {
            const BeschriftungsBereich& offen = bereiche.back();
            const bool setztFort = std::any_of(lesarten.begin(), lesarten.end(), [&](const BeschriftungsLesart& l) {
                return l.praefix == offen.praefix && l.stil == offen.stil &&
                       (l.stil == NummernStil::keiner ||
                        static_cast<qint64>(l.nummer) == static_cast<qint64>(offen.erste) + (i - offen.start));
            });
            if (setztFort)
                continue;
        }
        // The list has at least the whole-label reading, so front() has something to return.
        const BeschriftungsLesart& erste = lesarten.front();
        bereiche.append({erste.nummer, erste.praefix, i, erste.stil});
    }
    if (bereiche.size() == 1 && bereiche[0].stil == NummernStil::dezimal && bereiche[0].praefix.isEmpty() &&
        bereiche[0].erste == 1)
        return {};
    return bereiche;
}

// Takes the ranges in the order given, and a number tree needs ascending keys. An empty list still
// gives "<< /Nums [ ] >>", whereas the save pass removes the labels only for an empty text.
QString pageLabelsDict(const QList<BeschriftungsBereich>& bereiche) {
    QString text = QStringLiteral("<< /Nums [");
    for (const BeschriftungsBereich& b : bereiche) {
        text += u' ' + QString::number(b.start) + QStringLiteral(" <<");
        if (const char* name = stilName(b.stil))
            text += QStringLiteral(" /S /") + QLatin1String(name);
        if (!b.praefix.isEmpty())
            text += QStringLiteral(" /P ") + _pdfText(b.praefix);
        // A range without /St starts at 1, so only another first number needs writing.
        if (b.erste != 1 && b.stil != NummernStil::keiner)
            text += QStringLiteral(" /St ") + QString::number(b.erste);
        text += QStringLiteral(" >>");
    }
    return text + QStringLiteral(" ] >>");
}

QString _pdfText(const QString& text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u' ' && c <= u'~'; });
    if (ascii) {
        QString literal = QStringLiteral("(");
        for (QChar c : text) {
            // Unescaped, a parenthesis or backslash could end the literal early or change the
            // characters after it.
            if (c == u'(' || c == u')' || c == u'\\')
                literal += u'\\';
            literal += c;
        }
        return literal + u')';
    }
    // Each UTF-16 unit becomes four hex digits, "ä" giving <FEFF00E4>; a character beyond the
    // basic plane goes out as its two surrogates.
    QString hex = QStringLiteral("<FEFF");
    for (QChar c : text)
        hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex + u'>';
}

}  // namespace velmor::seitenbeschriftung
