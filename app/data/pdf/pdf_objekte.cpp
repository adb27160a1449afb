// PDF values, their parser and their writer back to PDF syntax.
#include "data/pdf/pdf_objekte.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

namespace velmor {

using pdf_objekte::zeichen::istZiffer;
using pdf_objekte::zeichen::istPdfLeer;
using pdf_objekte::zeichen::istPdfTrenner;
using pdf_objekte::zeichen::hexWert;
using pdf_objekte::zeichen::nameDekodiert;

namespace {

// Bounds the recursion of both wert() and _ueberspringen(), which share the counter _tiefe: level
// 64 is still read, level 65 throws.
constexpr int maxTiefe = 64;
// From this many entries on, a dictionary keeps an index of its keys.
constexpr qsizetype verzeichnisAb = 12;

// The names nearly every object of a file holds: the keys of pages,
// resources, annotations, fonts and streams, and the usual values of /Type
// and /Subtype. Each ends with its own NUL, so that a name taken from here
// is terminated like any other.
constexpr char haeufigeNamen[] =
    "/Type\0/Subtype\0/Page\0/Pages\0/Parent\0/Kids\0/Count\0/Annots\0/Annot\0/MediaBox\0/CropBox\0/BleedBox\0"
    "/TrimBox\0/ArtBox\0/Resources\0/Contents\0/Rotate\0/Group\0/Rect\0/Border\0/BS\0/A\0/S\0/URI\0/GoTo\0/D\0"
    "/Dest\0/Link\0/Font\0/XObject\0/ProcSet\0/ExtGState\0/ColorSpace\0/Pattern\0/Shading\0/Length\0/Filter\0"
    "/FlateDecode\0/DecodeParms\0/N\0/First\0/ObjStm\0/XRef\0/W\0/Index\0/Size\0/Prev\0/Root\0/Info\0/ID\0/F\0"
    "/P\0/H\0/I\0/C\0/StructParent\0/StructParents\0/Tabs\0/Widget\0/FT\0/T\0/V\0/AP\0/MK\0/DA\0/Name\0"
    "/BaseFont\0/Encoding\0/FontDescriptor\0/Widths\0/FirstChar\0/LastChar\0/ToUnicode\0/Type1\0/TrueType\0"
    "/Type0\0/Image\0/Form\0/BBox\0/Matrix\0/Width\0/Height\0/BitsPerComponent\0/DeviceRGB\0/DeviceGray\0/PDF\0"
    "/Text\0/ImageB\0/ImageC\0/Flags\0/FontName\0/FontFile\0/FontFile2\0/FontFile3\0/ItalicAngle\0/Ascent\0"
    "/Descent\0/CapHeight\0/StemV\0/XYZ\0/Fit\0/FitH\0/Next\0/Last\0/Title\0/Outlines\0/Dests\0/Names\0/Limits\0"
    "/Predictor\0/Columns\0/CS\0/GS\0/Ff\0/Q\0/Off\0/Yes\0";

// A name as the parser keeps it: "/" and its characters as written. A name
// of haeufigeNamen refers to the text there, with nothing to allocate or
// free.
QByteArray nameAus(QByteArrayView wort) {
    // Only words with a "#" go through nameDekodiert. The table below is compared byte for byte,
    // so it is searched for words without escapes only.
    if (wort.contains('#'))
        return nameDekodiert(wort);
    // Built once, on the first call, and grouped by length including the slash, so a lookup
    // compares only names of equal length. The 20 groups hold lengths 0 to 19; a longer name added
    // to haeufigeNamen would make at() throw on that first call.
    static const auto haeufige = [] {
        std::array<std::vector<QByteArray>, 20> nachLaenge;
        // sizeof also counts the NUL the compiler adds to the literal; the -1 drops it. Since the
        // last name brings its own NUL, the final step lands exactly on the end and no empty name
        // is taken.
        for (const char* n = haeufigeNamen; n < haeufigeNamen + sizeof(haeufigeNamen) - 1; n += std::strlen(n) + 1)
            nachLaenge.at(std::strlen(n)).push_back(QByteArray::fromRawData(n, qsizetype(std::strlen(n))));
        return nachLaenge;
    }();
    // The slash is not part of wort but counts in the groups: "Page" has 4 characters and is
    // looked up among the names of length 5. The comparison therefore starts one byte into each
    // table name.
    const qsizetype laenge = wort.size() + 1;
    if (laenge < qsizetype(haeufige.size()))
        for (const QByteArray& n : haeufige[size_t(laenge)])
            if (std::memcmp(n.constData() + 1, wort.data(), size_t(wort.size())) == 0)
                return n;
    // An uncommon name gets its own buffer. An empty word, from a slash with nothing behind it,
    // also ends here and becomes "/".
    QByteArray name;
    name.reserve(laenge);
    name.append('/').append(wort);
    return name;
}

// Optional sign and decimal digits; none for any other form and on overflow.
std::optional<qint64> ganzzahlAus(QByteArrayView wort) {
    qsizetype i = 0;
    bool negativ = false;
    if (!wort.isEmpty() && (wort[0] == '+' || wort[0] == '-')) {
        negativ = wort[0] == '-';
        i = 1;
    }
    // An empty word or a lone sign holds no digit and is not a number.
    if (i == wort.size())
        return std::nullopt;
    // Accumulate negatively, so that the smallest 64-bit value fits.
    qint64 wert = 0;
    for (; i < wort.size(); ++i) {
        const char c = wort[i];
        if (!istZiffer(c))
            return std::nullopt;
        const int ziffer = c - '0';
        // Tests before multiplying whether wert * 10 - ziffer would fall below the minimum. The
        // division rounds toward zero: with wert at -922337203685477580, a digit 8 gives a bound
        // of the same value and passes, reaching the minimum exactly, while a digit 9 gives
        // -922337203685477579 and is refused.
        if (wert < (std::numeric_limits<qint64>::min() + ziffer) / 10)
            return std::nullopt;
        wert = wert * 10 - ziffer;
    }
    if (!negativ) {
        // The smallest value has no positive counterpart, so negating it would overflow.
        // 9223372036854775808 without a minus is thus no integer here, and _zahlOderVerweis() goes
        // on to read it as a real.
        if (wert == std::numeric_limits<qint64>::min())
            return std::nullopt;
        return -wert;
    }
    return wert;
}

// Optional sign, digits with at most one decimal point and at least one
// digit (".5", "-.002", "4."); also a run of digits too long for 64 bits.
std::optional<double> reelleZahlAus(QByteArrayView wort) {
    qsizetype i = 0;
    bool negativ = false;
    if (!wort.isEmpty() && (wort[0] == '+' || wort[0] == '-')) {
        negativ = wort[0] == '-';
        i = 1;
    }
    int ziffern = 0;
    int punkte = 0;
    // The form is checked before the conversion: an exponent ("1e5") or a second sign ("--5") ends
    // here. The check for at least one digit afterwards also guarantees that *anfang below may be
    // read.
    for (qsizetype j = i; j < wort.size(); ++j) {
        if (istZiffer(wort[j]))
            ++ziffern;
        else if (wort[j] == '.')
            ++punkte;
        else
            return std::nullopt;
    }
    if (ziffern == 0 || punkte > 1)
        return std::nullopt;
    double wert = 0;
    const char* anfang = wort.data() + i;
    const char* ende = wort.data() + wort.size();
    // from_chars does not take a leading point; it reads "0.5" the same.
    QByteArray mitNull;
    if (*anfang == '.') {
        mitNull = "0" + QByteArray(anfang, ende - anfang);
        anfang = mitNull.constData();
        ende = anfang + mitNull.size();
    }
    // The sign was taken off above, so only digits and the point are converted. from_chars leaves
    // wert unchanged on a range error, which is why it is set by hand; a run of digits too large
    // for a double becomes infinity.
    const auto [rest, fehler] = std::from_chars(anfang, ende, wert, std::chars_format::fixed);
    if (fehler == std::errc::result_out_of_range)
        wert = std::numeric_limits<double>::infinity();
    else if (fehler != std::errc() || rest != ende)
        return std::nullopt;
    return negativ ? -wert : wert;
}

// Lowers the depth again however the parse of a value ends.
struct TiefenWaechter {
    int& tiefe;
    ~TiefenWaechter() { --tiefe; }
};

}  // namespace

// ---- Values ----

QString PdfZeichenkette::text() const { return pdf_objekte::pdfTextAusBytes(bytes); }

namespace pdf_objekte {

namespace {

// PDFDocEncoding where it differs from Latin-1: 0x18 to 0x1F and 0x80 to
// 0xA0. The codes it leaves undefined (0x9F) keep their Latin-1 character,
// so that no byte is lost.
constexpr char16_t pdfDoc18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t pdfDoc80[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 80-87
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 88-8F
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 90-97
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x009F,  // 98-9F
    0x20AC,                                                          // A0
};

}  // namespace

namespace {

// Numbers are compared before the kinds are, because the integer 1 and the real 1.0 are different
// kinds but count as equal here. operator== keeps them apart.
bool gleicherWert(const PdfWert& a, const PdfWert& b, int tiefe) {
    if (tiefe > 64)
        return false;
    // The plain == also covers two equal infinities, whose difference would be NaN. The float
    // comparison needs a fractional part on at least one side: 73.413 and 73.413002 match through
    // it, while 16777216 and 16777217, which are the same float, stay different.
    if (const auto x = a.zahl(), y = b.zahl(); x && y)
        return *x == *y || std::abs(*x - *y) < 1e-6 ||
               ((std::trunc(*x) != *x || std::trunc(*y) != *y) && float(*x) == float(*y));
    if (a.art() != b.art())
        return false;
    if (const auto x = a.liste(), y = b.liste(); x && y) {
        if (x->size() != y->size())
            return false;
        for (qsizetype i = 0; i < x->size(); ++i)
            if (!gleicherWert((*x)[i], (*y)[i], tiefe + 1))
                return false;
        return true;
    }
    if (const auto x = a.dict(), y = b.dict(); x && y) {
        // Keys are unique within a dictionary, since setzen() replaces instead of adding twice.
        // Equal sizes and each key of x found in y therefore mean the same set of keys, whatever
        // their order.
        if (x->size() != y->size())
            return false;
        for (const auto& [schluessel, wert] : *x) {
            const PdfWert* anderer = y->wert(schluessel);
            if (!anderer || !gleicherWert(wert, *anderer, tiefe + 1))
                return false;
        }
        return true;
    }
    // What is left are null, booleans, names, strings and references, which have no nested values
    // and compare directly.
    return a == b;
}

}  // namespace

bool gleicherWert(const PdfWert& a, const PdfWert& b) { return gleicherWert(a, b, 0); }

QString pdfTextAusBytes(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return zeichen::utf16BeText(bytes.sliced(2));
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return QString::fromUtf8(bytes.sliced(3));
    // One character per byte, so the length is known beforehand. The buffer starts uninitialized;
    // the loop has to write each position.
    QString text(n, Qt::Uninitialized);
    char16_t* z = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = b[i];
        // The tables are indexed from the start of their range: byte 0x80 reads pdfDoc80[0], the
        // bullet U+2022, and 0xA0 reads the last entry, [32], the euro sign U+20AC. Bytes outside
        // both ranges keep their value, as in Latin-1.
        z[i] = c >= 0x18 && c <= 0x1F ? pdfDoc18[c - 0x18] : c >= 0x80 && c <= 0xA0 ? pdfDoc80[c - 0x80] : c;
    }
    return text;
}

}  // namespace pdf_objekte

PdfWert::PdfWert(PdfListe liste) : _wert(std::make_shared<const PdfListe>(std::move(liste))) {}
PdfWert::PdfWert(PdfDict dict) : _wert(std::make_shared<const PdfDict>(std::move(dict))) {}
// A null pointer leaves the value null rather than storing an empty list pointer. Code that sees a
// list kind may then dereference it without a check, as operator== does. The dictionary
// constructor below keeps the same rule.
PdfWert::PdfWert(std::shared_ptr<const PdfListe> liste) {
    if (liste)
        _wert = std::move(liste);
}
PdfWert::PdfWert(std::shared_ptr<const PdfDict> dict) {
    if (dict)
        _wert = std::move(dict);
}

std::optional<bool> PdfWert::wahrheitswert() const {
    if (const bool* b = std::get_if<bool>(&_wert))
        return *b;
    return std::nullopt;
}

std::optional<qint64> PdfWert::ganzzahl() const {
    if (const qint64* z = std::get_if<qint64>(&_wert))
        return *z;
    return std::nullopt;
}

// Answers for both number kinds, unlike ganzzahl(), which gives none for a real even when it is
// whole. Integers beyond 2^53 may be rounded on the way to double.
std::optional<double> PdfWert::zahl() const {
    if (const qint64* z = std::get_if<qint64>(&_wert))
        return static_cast<double>(*z);
    if (const double* d = std::get_if<double>(&_wert))
        return *d;
    return std::nullopt;
}

std::optional<PdfVerweis> PdfWert::verweis() const {
    if (const PdfVerweis* v = std::get_if<PdfVerweis>(&_wert))
        return *v;
    return std::nullopt;
}

// Hands out shared ownership, so the list stays valid even when the PdfWert it came from is gone.
std::shared_ptr<const PdfListe> PdfWert::liste() const {
    if (const auto* l = std::get_if<std::shared_ptr<const PdfListe>>(&_wert))
        return *l;
    return nullptr;
}

std::shared_ptr<const PdfDict> PdfWert::dict() const {
    if (const auto* d = std::get_if<std::shared_ptr<const PdfDict>>(&_wert))
        return *d;
    return nullptr;
}

// The slash is part of the comparison: the name /Page matches "/Page" but not "Page", which would
// be a bare keyword.
bool PdfWert::istName(QByteArrayView text) const {
    const PdfNameWert* n = name();
    return n && QByteArrayView(n->name) == text;
}

bool PdfWert::operator==(const PdfWert& o) const {
    if (_wert.index() != o._wert.index())
        return false;
    // The variant's own comparison would compare the shared pointers, that is, addresses. Two
    // lists parsed separately need their contents compared; the same goes for dictionaries below.
    if (const auto* l = std::get_if<std::shared_ptr<const PdfListe>>(&_wert))
        return **l == *o.liste();
    if (const auto* d = std::get_if<std::shared_ptr<const PdfDict>>(&_wert))
        return **d == *o.dict();
    return _wert == o._wert;
}

// Goes through setzen(), so a key given twice keeps its first position and takes the later value.
PdfDict::PdfDict(std::initializer_list<Eintrag> eintraege) {
    for (const Eintrag& e : eintraege)
        setzen(e.first, e.second);
}

// Works in two modes, told apart by whether _verzeichnis is empty: small dictionaries are searched
// entry by entry, larger ones through the index. wert() makes the same distinction, so the index
// must be either empty or complete.
void PdfDict::setzen(const QByteArray& schluessel, PdfWert wert) {
    if (_verzeichnis.isEmpty()) {
        for (Eintrag& e : _eintraege) {
            if (e.first == schluessel) {
                e.second = std::move(wert);
                return;
            }
        }
        // Most dictionaries of a file hold a handful of keys: room for four
        // at once spares the growth by one, two and four.
        if (_eintraege.capacity() == 0)
            _eintraege.reserve(4);
        _eintraege.emplace_back(schluessel, std::move(wert));
        // The twelfth entry triggers the switch and indexes all twelve at once. The stored
        // positions stay right from then on because entries are only replaced in place or
        // appended, not moved or removed.
        if (size() >= verzeichnisAb) {
            for (qsizetype i = 0; i < size(); ++i)
                _verzeichnis.insert(_eintraege[static_cast<size_t>(i)].first, i);
        }
        return;
    }
    const auto it = _verzeichnis.constFind(schluessel);
    if (it != _verzeichnis.constEnd()) {
        _eintraege[static_cast<size_t>(*it)].second = std::move(wert);
        return;
    }
    // size() is the position the new entry is about to get, so the index must be filled before the
    // entry is appended; the other way round it would point one too far.
    _verzeichnis.insert(schluessel, size());
    _eintraege.emplace_back(schluessel, std::move(wert));
}

// The pointer leads into the entry vector. A later setzen() may reallocate that vector or replace
// the value, so the pointer should not be held across one.
const PdfWert* PdfDict::wert(QByteArrayView schluessel) const {
    if (_verzeichnis.isEmpty()) {
        for (const Eintrag& e : _eintraege) {
            if (QByteArrayView(e.first) == schluessel)
                return &e.second;
        }
        return nullptr;
    }
    // A non-owning key: the lookup copies nothing.
    const auto it = _verzeichnis.constFind(QByteArray::fromRawData(schluessel.data(), schluessel.size()));
    return it == _verzeichnis.constEnd() ? nullptr : &_eintraege[static_cast<size_t>(*it)].second;
}

// ---- Parser ----

void PdfParser::_leer() {
    const qsizetype n = _text.size();
    const char* t = _text.constData();
    while (_pos < n) {
        const char c = t[_pos];
        if (istPdfLeer(c)) {
            ++_pos;
        } else if (c == '%') {
            // Stops in front of the line end, which the outer loop then looks at like any other
            // character. A comment that runs to the end of the text simply ends there.
            while (_pos < n && t[_pos] != '\n' && t[_pos] != '\r')
                ++_pos;
        } else {
            return;
        }
    }
}

// Reads from the current position up to white space or a delimiter and does not skip leading white
// space; that is the job of _leer(). The result is empty when a delimiter stands right here. It is
// a view into _text, so whoever keeps the word has to copy it.
QByteArrayView PdfParser::_wort() {
    const qsizetype start = _pos;
    const char* t = _text.constData();
    while (_pos < _text.size() && !istPdfLeer(t[_pos]) && !istPdfTrenner(t[_pos]))
        ++_pos;
    return QByteArrayView(t + start, _pos - start);
}

PdfWert PdfParser::wert() {
    // Counted up before the guard exists and checked after it, so that the exception for too deep
    // a nesting also lowers the counter again.
    ++_tiefe;
    TiefenWaechter waechter{_tiefe};
    if (_tiefe > maxTiefe)
        throw FormatFehler(QStringLiteral("Zu tief verschachtelt"));
    return _wert();
}

PdfWert PdfParser::_wert() {
    _leer();
    const qsizetype n = _text.size();
    if (_pos >= n)
        throw FormatFehler(QStringLiteral("Ende"));
    const char c = _text.at(_pos);
    // Must be tested before the single "<" below, or a dictionary would be read as a hexadecimal
    // string.
    if (c == '<' && _pos + 1 < n && _text.at(_pos + 1) == '<')
        return _dict();
    if (c == '[')
        return _array();
    if (c == '/') {
        ++_pos;
        return PdfNameWert{nameAus(_wort())};
    }
    if (c == '(')
        return _literal();
    if (c == '<')
        return _hex();
    const QByteArrayView wort = _wort();
    if (wort.isEmpty()) {
        // A stray delimiter such as ")" gives an empty word. The position moves past it before the
        // exception, so a caller that goes on from pos() does not meet the same character again.
        ++_pos;
        throw FormatFehler(QStringLiteral("Unerwartetes Zeichen {0}"), {QString(QChar(static_cast<uchar>(c)))});
    }
    if (wort == "true")
        return true;
    if (wort == "false")
        return false;
    if (wort == "null")
        return PdfWert();
    return _zahlOderVerweis(wort);
}

PdfWert PdfParser::wertOben() {
    _leer();
    // Only a dictionary has a top level to keep apart; a list, a number or another value is read
    // in full by wert().
    if (!(_pos + 1 < _text.size() && _text.at(_pos) == '<' && _text.at(_pos + 1) == '<'))
        return wert();
    // _dict() is called directly here, bypassing wert(), so its level is counted by hand. Nested
    // values then get the same depth as in a full parse and reach the limit at the same place.
    ++_tiefe;
    TiefenWaechter waechter{_tiefe};
    return _dict(true);
}

// Follows the branches of _wert(), _dict() and _array() with the same order of tests and the same
// messages. A change to one side needs the same change here, or wertOben() would end or fail
// elsewhere than wert().
void PdfParser::_ueberspringen() {
    ++_tiefe;
    TiefenWaechter waechter{_tiefe};
    if (_tiefe > maxTiefe)
        throw FormatFehler(QStringLiteral("Zu tief verschachtelt"));
    _leer();
    const qsizetype n = _text.size();
    if (_pos >= n)
        throw FormatFehler(QStringLiteral("Ende"));
    const char c = _text.at(_pos);
    if (c == '<' && _pos + 1 < n && _text.at(_pos + 1) == '<') {
        _pos += 2;
        for (;;) {
            _leer();
            if (_pos + 1 < n && _text.at(_pos) == '>' && _text.at(_pos + 1) == '>') {
                _pos += 2;
                return;
            }
            if (_pos >= n || _text.at(_pos) != '/')
                throw FormatFehler(QStringLiteral("Schlüssel erwartet"));
            ++_pos;
            _wort();
            _ueberspringen();
        }
    }
    if (c == '[') {
        ++_pos;
        for (;;) {
            _leer();
            if (_pos >= n)
                throw FormatFehler(QStringLiteral("Array offen"));
            if (_text.at(_pos) == ']') {
                ++_pos;
                return;
            }
            _ueberspringen();
        }
    }
    if (c == '/') {
        ++_pos;
        _wort();
        return;
    }
    if (c == '(') {
        _literalUeberspringen();
        return;
    }
    if (c == '<') {
        // The decoded bytes are dropped, but the full read is needed: a wrong digit or a missing
        // ">" has to fail here as it does in wert().
        _hex();
        return;
    }
    const QByteArrayView wort = _wort();
    if (wort.isEmpty()) {
        ++_pos;
        throw FormatFehler(QStringLiteral("Unerwartetes Zeichen {0}"), {QString(QChar(static_cast<uchar>(c)))});
    }
    if (wort == "true" || wort == "false" || wort == "null")
        return;
    // A number, a reference or a bare word, read to its end as wert() reads
    // it (only a bare word builds anything).
    _zahlOderVerweis(wort);
}

void PdfParser::_literalUeberspringen() {
    ++_pos;
    const qsizetype n = _text.size();
    const char* t = _text.constData();
    // Escapes are read as _literal() reads them, into a scratch buffer.
    QByteArray ausFlucht;
    int klammern = 1;
    while (_pos < n) {
        const char c = t[_pos++];
        if (c == '(') {
            ++klammern;
        } else if (c == ')') {
            if (--klammern == 0)
                return;
        } else if (c == '\\') {
            // A backslash as the last character ends the string without an error, as in
            // _literal().
            if (_pos >= n)
                return;
            // Only the position returned by fluchtLesen matters. Emptying the buffer each time
            // keeps it from growing with the number of escapes.
            ausFlucht.clear();
            _pos = pdf_objekte::zeichen::fluchtLesen(_text, _pos, ausFlucht);
        }
    }
}

PdfWert PdfParser::_zahlOderVerweis(QByteArrayView wort) {
    if (const std::optional<qint64> ganz = ganzzahlAus(wort)) {
        // «12 0 R» is a reference; otherwise the integer stands alone.
        const qsizetype gemerkt = _pos;
        // Looks ahead for a second integer and an "R". In "[12 0 5]" the 12 is followed by 0 but
        // then by 5, so the position goes back to just behind the 12 and the 0 is read as the next
        // element.
        _leer();
        if (ganzzahlAus(_wort())) {
            _leer();
            if (_pos < _text.size() && _text.at(_pos) == 'R') {
                ++_pos;
                return PdfVerweis{*ganz};
            }
        }
        _pos = gemerkt;
        return *ganz;
    }
    // Reached by forms such as "4." or "-.002" and by integers too large for 64 bits.
    if (const std::optional<double> reell = reelleZahlAus(wort))
        return *reell;
    // A bare word such as "endobj" becomes a name without a slash. The bytes are copied because
    // wort only points into _text.
    return PdfNameWert{QByteArray(wort.data(), wort.size())};
}

// Expects the position on "<<". Keys and values alternate until ">>"; the end of the text and a
// key without a slash give the same error.
PdfWert PdfParser::_dict(bool nurOben) {
    _pos += 2;
    PdfDict dict;
    for (;;) {
        _leer();
        if (_pos + 1 < _text.size() && _text.at(_pos) == '>' && _text.at(_pos + 1) == '>') {
            _pos += 2;
            return dict;
        }
        if (_pos >= _text.size() || _text.at(_pos) != '/')
            throw FormatFehler(QStringLiteral("Schlüssel erwartet"));
        ++_pos;
        const QByteArray schluessel = nameAus(_wort());
        if (nurOben) {
            _leer();
            // Only arrays and dictionaries written out in place are passed over. A reference such
            // as "12 0 R" starts with neither bracket and is kept as a value.
            const bool verschachtelt = _pos < _text.size() &&
                                       (_text.at(_pos) == '[' || (_text.at(_pos) == '<' && _pos + 1 < _text.size() &&
                                                                  _text.at(_pos + 1) == '<'));
            if (verschachtelt) {
                _ueberspringen();
                // The key is still entered, so enthaelt() finds it. It also replaces an earlier
                // value of the same key, as a full parse would.
                dict.setzen(schluessel, PdfWert());
                continue;
            }
        }
        // Calls wert(), not _wert(), because only wert() counts the nesting depth; _array() does
        // likewise.
        dict.setzen(schluessel, wert());
    }
}

PdfWert PdfParser::_array() {
    ++_pos;
    PdfListe liste;
    for (;;) {
        _leer();
        if (_pos >= _text.size())
            throw FormatFehler(QStringLiteral("Array offen"));
        if (_text.at(_pos) == ']') {
            ++_pos;
            return liste;
        }
        liste.append(wert());
    }
}

PdfZeichenkette PdfParser::_literal() {
    ++_pos;
    const qsizetype n = _text.size();
    const char* t = _text.constData();
    QByteArray bytes;
    // Balanced parentheses belong to the string: in "(a(b)c)" the count goes 1, 2, 1, 0, and the
    // result is "a(b)c". Only the parenthesis that brings the count to 0 is left out.
    int klammern = 1;
    while (_pos < n) {
        const char c = t[_pos++];
        if (c == '(') {
            ++klammern;
            bytes.append(c);
        } else if (c == ')') {
            if (--klammern == 0)
                return PdfZeichenkette{bytes};
            bytes.append(c);
        } else if (c != '\\') {
            bytes.append(c);
        } else {
            if (_pos >= n)
                break;
            // Appends what the escape stands for and continues behind it, so an escaped
            // parenthesis is not seen by the counting above.
            _pos = pdf_objekte::zeichen::fluchtLesen(_text, _pos, bytes);
        }
    }
    // Not closed before the end of the text: what was read so far.
    return PdfZeichenkette{bytes};
}

PdfZeichenkette PdfParser::_hex() {
    // The string ends at the first ">". Both failures in this method happen before _pos is moved,
    // which then still stands on the "<".
    const qsizetype ende = _text.indexOf('>', _pos);
    if (ende < 0)
        throw FormatFehler(QStringLiteral("Hex-String offen"));
    QByteArray ziffern;
    ziffern.reserve(ende - _pos);
    for (qsizetype i = _pos + 1; i < ende; ++i) {
        if (!istPdfLeer(_text.at(i)))
            ziffern.append(_text.at(i));
    }
    // A missing last digit counts as 0: "<901FA>" becomes 901FA0, the bytes 90, 1F and A0.
    if (ziffern.size() % 2)
        ziffern.append('0');
    QByteArray bytes(ziffern.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int hoch = hexWert(ziffern.at(2 * i));
        const int tief = hexWert(ziffern.at(2 * i + 1));
        if (hoch < 0 || tief < 0)
            throw FormatFehler(QStringLiteral("Ungültige Hex-Ziffern im String"));
        bytes[i] = static_cast<char>(hoch * 16 + tief);
    }
    _pos = ende + 1;
    return PdfZeichenkette{bytes};
}

// ---- Writing values ----

namespace pdf_objekte {

QByteArray _zahlText(double x) {
    // Infinity and NaN cannot be written as PDF numbers and become 0.
    if (!std::isfinite(x))
        return "0";
    // Whole numbers below 1e15 are exact in a double and fit qint64, so they are written without a
    // point: 3.0 becomes "3". Read back, that is an integer, equal for gleicherWert() but not for
    // operator==.
    if (x == std::trunc(x) && std::fabs(x) < 1e15) {
        if (x == 0)
            return "0";
        return QByteArray::number(static_cast<qint64>(x));
    }
    // Fixed notation in the C locale, whatever the process locale is.
    char puffer[400];
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that is 317 characters, so the buffer is large enough.
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, 6);
    if (fehler != std::errc())
        return "0";
    QByteArray text(puffer, ende - puffer);
    if (text.contains('.')) {
        // The point stops the trimming, so zeros of the whole part survive:
        // "1000000000000000.000000" loses only its decimals and then the point. 0.5 goes from
        // "0.500000" to "0.5", and 0.0000001 ends as "0".
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text;
}

QByteArray _hexText(QByteArrayView bytes) {
    static constexpr char ziffern[] = "0123456789abcdef";
    QByteArray text;
    text.reserve(bytes.size() * 2 + 2);
    text.append('<');
    for (const char b : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and the shift would give an
        // index before the table. As unsigned it gives 14 and 9, written "e9".
        const auto u = static_cast<unsigned char>(b);
        text.append(ziffern[u >> 4]).append(ziffern[u & 0x0F]);
    }
    text.append('>');
    return text;
}

namespace {

// A name as a token: the bytes read from "#" escapes (a space, a
// delimiter, "#" itself, bytes outside the printable ASCII range) written
// as "#" and two hexadecimal digits again. A bare keyword has no slash and
// stands as it is.
void nameSchreiben(const QByteArray& name, QByteArray& aus) {
    if (!name.startsWith('/')) {
        aus.append(name);
        return;
    }
    aus.append('/');
    for (qsizetype i = 1; i < name.size(); ++i) {
        const auto b = static_cast<uchar>(name[i]);
        // The name "/A B" is written "/A#20B". "#" itself must be escaped too, or the text after
        // it would be read back as an escape.
        if (b < 0x21 || b > 0x7E || b == '#' || istPdfTrenner(char(b))) {
            aus.append('#').append("0123456789ABCDEF"[b >> 4]).append("0123456789ABCDEF"[b & 15]);
        } else {
            aus.append(char(b));
        }
    }
}

void wertSchreiben(const PdfWert& wert, QByteArray& aus) {
    // The kind decides which accessor is used, so the results are dereferenced without a check.
    // Lists and dictionaries call this function again for their elements, with all output going to
    // the one buffer.
    switch (wert.art()) {
    case PdfWert::Art::null:
        aus.append("null");
        return;
    case PdfWert::Art::wahrheitswert:
        aus.append(*wert.wahrheitswert() ? "true" : "false");
        return;
    case PdfWert::Art::ganzzahl:
        aus.append(QByteArray::number(*wert.ganzzahl()));
        return;
    case PdfWert::Art::zahl:
        aus.append(_zahlText(*wert.zahl()));
        return;
    case PdfWert::Art::name:
        nameSchreiben(wert.name()->name, aus);
        return;
    case PdfWert::Art::zeichenkette:
        aus.append(_hexText(wert.zeichenkette()->bytes));
        return;
    case PdfWert::Art::verweis:
        // PdfVerweis holds no generation, so 0 is written, even when the reference was read with
        // another one.
        aus.append(QByteArray::number(wert.verweis()->nummer)).append(" 0 R");
        return;
    case PdfWert::Art::liste: {
        aus.append('[');
        bool erstes = true;
        for (const PdfWert& w : *wert.liste()) {
            if (!erstes)
                aus.append(' ');
            erstes = false;
            wertSchreiben(w, aus);
        }
        aus.append(']');
        return;
    }
    case PdfWert::Art::dict:
        aus.append("<<");
        for (const auto& [schluessel, w] : *wert.dict()) {
            // Each key and each value brings its own leading space, so an empty dictionary becomes
            // "<< >>" and one with a single entry "<< /A 1 >>".
            aus.append(' ');
            nameSchreiben(schluessel, aus);
            aus.append(' ');
            wertSchreiben(w, aus);
        }
        aus.append(" >>");
        return;
    }
    aus.append("null");
}

}  // namespace

QByteArray pdfWertText(const PdfWert& wert) {
    QByteArray text;
    wertSchreiben(wert, text);
    return text;
}

}  // namespace pdf_objekte
}  // namespace velmor
