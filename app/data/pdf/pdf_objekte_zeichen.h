#pragma once
// Character classes and small matchers of raw PDF text, shared by the
// object reader and the incremental writer.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <utility>

namespace velmor::pdf_objekte::zeichen {

// The largest object number the reader's header scan and the writer accept
// (ten digits).
inline constexpr qint64 maxObjektNummer = 9'999'999'999;

// Whitespace of PDF syntax: NUL, TAB, LF, FF, CR and space.
inline bool istPdfLeer(char c) {
    switch (c) {
    case '\0': case '\t': case '\n': case '\f': case '\r': case ' ':
        return true;
    default:
        return false;
    }
}

// Delimiters of PDF syntax.
inline bool istPdfTrenner(char c) {
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

// Whitespace in the patterns of the reader and writer: TAB, LF, VT, FF, CR, space.
inline bool istLeer(char c) {
    switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        return true;
    default:
        return false;
    }
}

inline bool istZiffer(char c) { return c >= '0' && c <= '9'; }

inline int hexWert(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A name token's text after its slash with every "#" and two hexadecimal
// digits turned into that byte, as readers take it: "/Doc#4DDP" is
// "/DocMDP". A "#" without two digits stays as it stands.
inline QByteArray nameDekodiert(QByteArrayView wort) {
    QByteArray name;
    name.reserve(wort.size() + 1);
    name.append('/');
    for (qsizetype i = 0; i < wort.size(); ++i) {
        const int hoch = wort[i] == '#' && i + 2 < wort.size() ? hexWert(wort[i + 1]) : -1;
        const int tief = hoch >= 0 ? hexWert(wort[i + 2]) : -1;
        if (tief >= 0) {
            name.append(static_cast<char>(hoch * 16 + tief));
            i += 2;
        } else {
            name.append(wort[i]);
        }
    }
    return name;
}

// The escape sequence of a literal string whose backslash stands before
// index i: n, r, t, b, f, one to three octal digits (modulo 256), a line
// end that is skipped (CR LF, CR or LF), or any other character as itself.
// Appends its byte, if any, and returns the index after the sequence.
inline qsizetype fluchtLesen(QByteArrayView text, qsizetype i, QByteArray& bytes) {
    const char e = text[i++];
    switch (e) {
    case 'n': bytes.append('\n'); break;
    case 'r': bytes.append('\r'); break;
    case 't': bytes.append('\t'); break;
    case 'b': bytes.append('\b'); break;
    case 'f': bytes.append('\f'); break;
    case '\r':
        if (i < text.size() && text[i] == '\n')
            ++i;
        break;
    case '\n':
        break;
    default:
        if (e >= '0' && e <= '7') {
            int wert = e - '0';
            for (int k = 1; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k)
                wert = wert * 8 + (text[i++] - '0');
            bytes.append(static_cast<char>(wert & 0xFF));
        } else {
            bytes.append(e);
        }
    }
    return i;
}

// Big-endian UTF-16 code units in pairs of bytes; an odd last byte is dropped.
inline QString utf16BeText(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(static_cast<char16_t>((static_cast<uchar>(bytes[i]) << 8) | static_cast<uchar>(bytes[i + 1]))));
    return text;
}

// Past the PDF white space and comments from i (a comment runs to the end
// of its line and counts as white space).
inline qsizetype leerUndKommentareEnde(QByteArrayView text, qsizetype i) {
    while (i < text.size()) {
        if (istPdfLeer(text[i])) {
            ++i;
        } else if (text[i] == '%') {
            while (i < text.size() && text[i] != '\n' && text[i] != '\r')
                ++i;
        } else {
            break;
        }
    }
    return i;
}

inline qsizetype leerEnde(QByteArrayView text, qsizetype i, qsizetype grenze) {
    while (i < grenze && istLeer(text[i]))
        ++i;
    return i;
}

inline qsizetype ziffernEnde(QByteArrayView text, qsizetype i, qsizetype grenze) {
    while (i < grenze && istZiffer(text[i]))
        ++i;
    return i;
}

// Decimal digits as a number; none when empty, longer than 18 digits or
// holding anything but digits.
inline std::optional<qint64> ziffernWert(QByteArrayView ziffern) {
    if (ziffern.isEmpty() || ziffern.size() > 18)
        return std::nullopt;
    qint64 wert = 0;
    for (const char c : ziffern) {
        if (!istZiffer(c))
            return std::nullopt;
        wert = wert * 10 + (c - '0');
    }
    return wert;
}

struct VerweisTreffer {
    qint64 nummer;
    qsizetype start;  // first digit
    qsizetype ende;   // after "R"
};

// At `i`: digits, whitespace, digits, whitespace and "R" ("12 0 R").
inline std::optional<VerweisTreffer> verweisAb(QByteArrayView text, qsizetype i, qsizetype grenze) {
    const qsizetype b = ziffernEnde(text, i, grenze);
    if (b == i)
        return std::nullopt;
    const qsizetype c = leerEnde(text, b, grenze);
    if (c == b)
        return std::nullopt;
    const qsizetype d = ziffernEnde(text, c, grenze);
    if (d == c)
        return std::nullopt;
    const qsizetype e = leerEnde(text, d, grenze);
    if (e == d || e >= grenze || text[e] != 'R')
        return std::nullopt;
    const std::optional<qint64> nummer = ziffernWert(text.sliced(i, b - i));
    if (!nummer)
        return std::nullopt;
    return VerweisTreffer{*nummer, i, e + 1};
}

// At `i` (just after a key): whitespace, then a reference.
inline std::optional<VerweisTreffer> verweisNachSchluessel(QByteArrayView text, qsizetype i, qsizetype grenze) {
    const qsizetype a = leerEnde(text, i, grenze);
    if (a == i)
        return std::nullopt;
    return verweisAb(text, a, grenze);
}

// The first `schluessel` followed by whitespace and a reference.
inline std::optional<VerweisTreffer> verweisNach(QByteArrayView text, QByteArrayView schluessel) {
    for (qsizetype i = text.indexOf(schluessel); i >= 0; i = text.indexOf(schluessel, i + 1)) {
        if (const auto treffer = verweisNachSchluessel(text, i + schluessel.size(), text.size()))
            return treffer;
    }
    return std::nullopt;
}

// The number after the first `schluessel` followed by whitespace and digits
// ("/N 12").
inline std::optional<qint64> zahlNach(QByteArrayView text, QByteArrayView schluessel) {
    for (qsizetype i = text.indexOf(schluessel); i >= 0; i = text.indexOf(schluessel, i + 1)) {
        const qsizetype a = leerEnde(text, i + schluessel.size(), text.size());
        if (a == i + schluessel.size())
            continue;
        const qsizetype b = ziffernEnde(text, a, text.size());
        if (b > a)
            return ziffernWert(text.sliced(a, b - a));
    }
    return std::nullopt;
}

}  // namespace velmor::pdf_objekte::zeichen
