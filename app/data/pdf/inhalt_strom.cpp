// The reader of page content, instruction by instruction.
#include "data/pdf/inhalt_strom.h"

#include "data/pdf/pdf_objekte_zeichen.h"
#include "kern/fehler.h"

#include <charconv>
#include <cmath>

namespace velmor {

using pdf_objekte::zeichen::fluchtLesen;
using pdf_objekte::zeichen::hexWert;
using pdf_objekte::zeichen::istPdfLeer;
using pdf_objekte::zeichen::istPdfTrenner;
using pdf_objekte::zeichen::nameDekodiert;

namespace {

// A number of content syntax: optional sign, digits with at most one
// point. None for any other word.
std::optional<PdfWert> zahlAus(QByteArrayView w) {
    qsizetype i = 0;
    if (!w.isEmpty() && (w[0] == '+' || w[0] == '-'))
        i = 1;
    int ziffern = 0, punkte = 0;
    for (qsizetype j = i; j < w.size(); ++j) {
        if (w[j] >= '0' && w[j] <= '9')
            ++ziffern;
        else if (w[j] == '.')
            ++punkte;
        else
            return std::nullopt;
    }
    // A lone sign or point has no digit and so is no number; _wert then passes such a word on as a
    // bare name.
    if (ziffern == 0 || punkte > 1)
        return std::nullopt;
    // Eighteen digits fit a qint64 without overflow, so "-12" stays the integer -12; a longer
    // word, or one with a point, goes on as a double.
    if (punkte == 0 && ziffern <= 18) {
        qint64 v = 0;
        for (qsizetype j = i; j < w.size(); ++j)
            v = v * 10 + (w[j] - '0');
        return PdfWert(w[0] == '-' ? -v : v);
    }
    // from_chars takes neither a plus sign nor a leading point.
    QByteArray text(w.data() + i, w.size() - i);
    if (text.startsWith('.'))
        text.prepend('0');
    if (text.endsWith('.'))
        text.append('0');
    double v = 0;
    const auto [ende, fehler] = std::from_chars(text.constData(), text.constData() + text.size(), v);
    // A number outside the range of a double becomes 0.0, so it does not end the reading of the
    // stream.
    if (fehler != std::errc() || !std::isfinite(v))
        return PdfWert(0.0);
    return PdfWert(w[0] == '-' ? -v : v);
}

}  // namespace

void InhaltsLeser::_leer() {
    const qsizetype n = _t.size();
    while (_pos < n) {
        const char c = _t[_pos];
        if (istPdfLeer(c)) {
            ++_pos;
        } else if (c == '%') {
            // The line end itself is left in place and taken as whitespace in the next turn.
            while (_pos < n && _t[_pos] != '\n' && _t[_pos] != '\r')
                ++_pos;
        } else {
            break;
        }
    }
}

// Gives an empty word, and leaves the position where it is, when it stands on a delimiter or at
// the end. Callers have to check for that, or they would meet the same byte again.
QByteArray InhaltsLeser::_wort() {
    const qsizetype anfang = _pos;
    while (_pos < _t.size() && !istPdfLeer(_t[_pos]) && !istPdfTrenner(_t[_pos]))
        ++_pos;
    return QByteArray(_t.data() + anfang, _pos - anfang);
}

// Starts on the opening parenthesis and counts nested pairs, which belong to the text: "(a(b)c)"
// goes to depth 2 and back to 1 inside, keeps both inner parentheses, and ends at depth 0 with
// a(b)c.
PdfZeichenkette InhaltsLeser::_literal() {
    ++_pos;
    QByteArray bytes;
    int tiefe = 1;
    const qsizetype n = _t.size();
    while (_pos < n) {
        const char c = _t[_pos];
        if (c == '\\') {
            // An escape is read as a whole here, so an escaped parenthesis does not reach the
            // depth count below.
            _pos = fluchtLesen(_t, _pos + 1, bytes);
            continue;
        }
        ++_pos;
        if (c == '(') {
            ++tiefe;
        } else if (c == ')' && --tiefe == 0) {
            return {bytes};
        }
        bytes.append(c);
    }
    throw FormatFehler(QStringLiteral("Zeichenkette nicht geschlossen"));
}

PdfZeichenkette InhaltsLeser::_hex() {
    ++_pos;
    QByteArray bytes;
    int halb = -1;
    while (_pos < _t.size()) {
        const char c = _t[_pos++];
        if (c == '>') {
            // An odd last digit counts as the high half of a byte, with 0 as the low half: <414>
            // gives the bytes 41 and 40.
            if (halb >= 0)
                bytes.append(char(halb << 4));
            return {bytes};
        }
        const int h = hexWert(c);
        // Bytes that are no hex digit, line breaks among them, are skipped without disturbing a
        // half-read pair.
        if (h < 0)
            continue;
        if (halb < 0) {
            halb = h;
        } else {
            bytes.append(char((halb << 4) | h));
            halb = -1;
        }
    }
    throw FormatFehler(QStringLiteral("Zeichenkette nicht geschlossen"));
}

// Reads one value and calls itself for the contents of arrays and dictionaries, one level deeper
// each time. The depth limit bounds the recursion, so nested brackets in a damaged stream end in a
// FormatFehler and not in a stack overflow.
PdfWert InhaltsLeser::_wert(int tiefe) {
    if (tiefe > maxTiefe)
        throw FormatFehler(QStringLiteral("Zu tief verschachtelt"));
    _leer();
    if (_pos >= _t.size())
        throw FormatFehler(QStringLiteral("Ende"));
    const char c = _t[_pos];
    if (c == '/') {
        ++_pos;
        return PdfNameWert{nameDekodiert(_wort())};
    }
    if (c == '(')
        return _literal();
    // Has to be tested before the single "<" further down, which would take a dictionary for a hex
    // string.
    if (c == '<' && _pos + 1 < _t.size() && _t[_pos + 1] == '<') {
        _pos += 2;
        PdfDict d;
        for (;;) {
            _leer();
            if (_pos + 1 < _t.size() && _t[_pos] == '>' && _t[_pos + 1] == '>') {
                _pos += 2;
                return d;
            }
            // Running out of data inside the dictionary ends here too, with the same error as a
            // key without its slash.
            if (_pos >= _t.size() || _t[_pos] != '/')
                throw FormatFehler(QStringLiteral("Schlüssel erwartet"));
            ++_pos;
            const QByteArray schluessel = nameDekodiert(_wort());
            d.setzen(schluessel, _wert(tiefe + 1));
        }
    }
    if (c == '<')
        return _hex();
    if (c == '[') {
        ++_pos;
        PdfListe l;
        for (;;) {
            _leer();
            if (_pos >= _t.size())
                throw FormatFehler(QStringLiteral("Array nicht geschlossen"));
            if (_t[_pos] == ']') {
                ++_pos;
                return l;
            }
            // The limit holds for each array by itself, apart from the count of operands that
            // naechste keeps.
            if (l.size() >= maxOperanden)
                throw FormatFehler(QStringLiteral("Zu viele Operanden"));
            l.append(_wert(tiefe + 1));
        }
    }
    const QByteArray w = _wort();
    // A stray delimiter such as ")" gives an empty word and does not move the position, so an
    // enclosing array would read it over and over without this error.
    if (w.isEmpty())
        throw FormatFehler(QStringLiteral("Unerwartetes Zeichen {0}"), {QString(QChar(uchar(c)))});
    if (w == "true")
        return true;
    if (w == "false")
        return false;
    if (w == "null")
        return PdfWert();
    if (std::optional<PdfWert> z = zahlAus(w))
        return *z;
    // A keyword inside an array or dictionary stands as a bare name.
    return PdfNameWert{w};
}

// Called by naechste with the position just behind "BI". Fills in the dictionary and the data
// range, and moves the end of the instruction from behind "BI" to behind "EI".
void InhaltsLeser::_bild(InhaltsAnweisung& a) {
    // BI, then key-value pairs up to ID.
    PdfDict d;
    for (;;) {
        _leer();
        if (_pos >= _t.size())
            throw FormatFehler(QStringLiteral("Eingebettetes Bild ohne Ende"));
        if (_t[_pos] != '/') {
            const QByteArray w = _wort();
            if (w != "ID")
                throw FormatFehler(QStringLiteral("Eingebettetes Bild ohne Ende"));
            break;
        }
        ++_pos;
        const QByteArray schluessel = nameDekodiert(_wort());
        // The depth starts at 1 because the value already stands inside the dictionary of the
        // image.
        d.setzen(schluessel, _wert(1));
    }
    // One whitespace byte after ID, then the data.
    if (_pos < _t.size() && istPdfLeer(_t[_pos]))
        ++_pos;
    a.bild = d;
    a.datenStart = _pos;
    // The data end at the first EI that stands between whitespace (or at
    // the stream's end) and is followed by something a reader takes for
    // content again.
    const qsizetype n = _t.size();
    for (qsizetype i = _pos; i + 1 < n; ++i) {
        if (_t[i] != 'E' || _t[i + 1] != 'I')
            continue;
        if (i > _pos && !istPdfLeer(_t[i - 1]))
            continue;
        if (i + 2 < n && !istPdfLeer(_t[i + 2]) && !istPdfTrenner(_t[i + 2]))
            continue;
        // The whitespace before "EI" is not part of the data. With no data at all there is none to
        // take off, and start and end are equal.
        a.datenEnde = i > _pos ? i - 1 : i;
        _pos = i + 2;
        a.ende = _pos;
        return;
    }
    throw FormatFehler(QStringLiteral("Eingebettetes Bild ohne Ende"));
}

// Resets the fields it is given, so one InhaltsAnweisung can serve a whole loop. It then gathers
// operands until a word turns up that is no value; that word is the operator.
bool InhaltsLeser::naechste(InhaltsAnweisung& a) {
    a.operanden.clear();
    a.op.clear();
    a.bild = PdfDict();
    a.datenStart = a.datenEnde = 0;
    _leer();
    // Taken after the leading whitespace and comments, so the range of an instruction does not
    // include what separates it from the one before.
    a.start = _pos;
    for (;;) {
        _leer();
        if (_pos >= _t.size())
            return false;
        const char c = _t[_pos];
        // The first byte alone decides whether a value follows. The words true, false and null
        // begin like operators and are sorted out further down.
        const bool operand = c == '/' || c == '(' || c == '<' || c == '[' || c == '+' || c == '-' || c == '.' ||
                             (c >= '0' && c <= '9');
        if (operand) {
            if (a.operanden.size() >= maxOperanden)
                throw FormatFehler(QStringLiteral("Zu viele Operanden"));
            a.operanden.append(_wert(0));
            continue;
        }
        const QByteArray w = _wort();
        if (w.isEmpty())
            throw FormatFehler(QStringLiteral("Unerwartetes Zeichen {0}"), {QString(QChar(uchar(c)))});
        if (w == "true" || w == "false" || w == "null") {
            a.operanden.append(w == "true" ? PdfWert(true) : w == "false" ? PdfWert(false) : PdfWert());
            continue;
        }
        a.op = w;
        a.ende = _pos;
        // The data of an image are raw bytes and must be passed over here, or the next call would
        // read them as instructions.
        if (w == "BI")
            _bild(a);
        return true;
    }
}

namespace inhalt_strom {

QByteArray wertText(const PdfWert& w) { return pdf_objekte::pdfWertText(w); }

bool istLeer(char c) { return istPdfLeer(c); }
bool istTrenner(char c) { return istPdfTrenner(c); }

// Gives an empty list when the page has no dictionary or no /Contents. Entries of an array that
// are no references are left out; the others are taken without asking whether they lead to a
// stream, so callers have to allow for a number that has no data.
QList<qint64> seitenStroeme(const PdfObjekte& objekte, qint64 seite) {
    const std::shared_ptr<const PdfDict> d = objekte.dict(PdfVerweis{seite});
    const PdfWert* inhalte = d ? d->wert("/Contents") : nullptr;
    QList<qint64> stroeme;
    if (!inhalte)
        return stroeme;
    // A reference in /Contents may lead to a stream or to an array, so the kind of its target is
    // asked before the array is tried.
    if (const std::optional<PdfVerweis> v = inhalte->verweis(); v && objekte.istStrom(v->nummer)) {
        stroeme.append(v->nummer);
    } else if (const std::shared_ptr<const PdfListe> liste = objekte.array(*inhalte)) {
        for (const PdfWert& w : *liste)
            if (const std::optional<PdfVerweis> teil = w.verweis())
                stroeme.append(teil->nummer);
    }
    return stroeme;
}

}  // namespace inhalt_strom
}  // namespace velmor
