#pragma once
// The system's own reader of PDF objects: the values of PDF syntax, a parser
// for them, their writer back to PDF syntax, and a tolerant reader of every
// object of a whole file.
//
// Raw PDF syntax is held as QByteArray: the file decoded as Latin-1, one
// character per byte, so every index is a byte offset of the file.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace velmor {

// A PDF name ("/Page", with its slash, kept as written: "#20" stays) or a bare
// keyword such as "endobj" (without a slash).
struct PdfNameWert {
    QByteArray name;
    bool operator==(const PdfNameWert&) const = default;
};

// A literal or hexadecimal string, its escapes resolved.
struct PdfZeichenkette {
    QByteArray bytes;
    // The string as a PDF text string: UTF-16BE after FE FF, UTF-8 after
    // EF BB BF, else PDFDocEncoding (pdf_objekte::pdfTextAusBytes).
    QString text() const;
    bool operator==(const PdfZeichenkette&) const = default;
};

// An indirect reference. The generation is not kept: two references are
// equal, and hash alike, when their object numbers are.
struct PdfVerweis {
    qint64 nummer = 0;
    bool operator==(const PdfVerweis&) const = default;
};

inline size_t qHash(const PdfVerweis& v, size_t seed = 0) noexcept { return ::qHash(v.nummer, seed); }

class PdfWert;
class PdfDict;
using PdfListe = QList<PdfWert>;

// One parsed PDF value. Arrays and dictionaries are shared and immutable, so
// copying a value is cheap and a value may be handed to another thread.
class PdfWert {
public:
    enum class Art { null, wahrheitswert, ganzzahl, zahl, name, zeichenkette, verweis, liste, dict };

    PdfWert() = default;
    PdfWert(std::nullptr_t) {}
    template <std::same_as<bool> B>
    PdfWert(B wahr) : _wert(wahr) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    PdfWert(I zahl) : _wert(static_cast<qint64>(zahl)) {}
    PdfWert(double zahl) : _wert(zahl) {}
    PdfWert(PdfNameWert name) : _wert(std::move(name)) {}
    PdfWert(PdfZeichenkette zeichenkette) : _wert(std::move(zeichenkette)) {}
    PdfWert(PdfVerweis verweis) : _wert(verweis) {}
    PdfWert(PdfListe liste);
    PdfWert(PdfDict dict);
    PdfWert(std::shared_ptr<const PdfListe> liste);
    PdfWert(std::shared_ptr<const PdfDict> dict);

    Art art() const { return static_cast<Art>(_wert.index()); }
    bool istNull() const { return art() == Art::null; }

    std::optional<bool> wahrheitswert() const;
    std::optional<qint64> ganzzahl() const;
    // An integer or a real, as a double.
    std::optional<double> zahl() const;
    // Name or bare keyword; nullptr for any other kind.
    const PdfNameWert* name() const { return std::get_if<PdfNameWert>(&_wert); }
    const PdfZeichenkette* zeichenkette() const { return std::get_if<PdfZeichenkette>(&_wert); }
    std::optional<PdfVerweis> verweis() const;
    // nullptr for any other kind.
    std::shared_ptr<const PdfListe> liste() const;
    std::shared_ptr<const PdfDict> dict() const;

    // Whether this is the name (or bare keyword) `text`.
    bool istName(QByteArrayView text) const;

    // Compares contents, arrays and dictionaries deeply (entries in order).
    bool operator==(const PdfWert& o) const;

private:
    std::variant<std::monostate, bool, qint64, double, PdfNameWert, PdfZeichenkette, PdfVerweis,
                 std::shared_ptr<const PdfListe>, std::shared_ptr<const PdfDict>>
        _wert;
};

// A dictionary: keys with their leading slash, in the order of their first
// occurrence; setting a key again replaces its value in place.
class PdfDict {
public:
    using Eintrag = std::pair<QByteArray, PdfWert>;

    PdfDict() = default;
    PdfDict(std::initializer_list<Eintrag> eintraege);

    void setzen(const QByteArray& schluessel, PdfWert wert);
    // nullptr when the key is absent.
    const PdfWert* wert(QByteArrayView schluessel) const;
    bool enthaelt(QByteArrayView schluessel) const { return wert(schluessel) != nullptr; }

    qsizetype size() const { return static_cast<qsizetype>(_eintraege.size()); }
    bool isEmpty() const { return _eintraege.empty(); }
    std::vector<Eintrag>::const_iterator begin() const { return _eintraege.begin(); }
    std::vector<Eintrag>::const_iterator end() const { return _eintraege.end(); }

    bool operator==(const PdfDict& o) const { return _eintraege == o._eintraege; }

private:
    std::vector<Eintrag> _eintraege;
    // Key to index, kept only for large dictionaries; small ones are searched.
    QHash<QByteArray, qsizetype> _verzeichnis;
};

// Parses PDF values from text (one character per byte). It never sees stream
// data. Each failure is a FormatFehler with a German message.
class PdfParser {
public:
    explicit PdfParser(QByteArray text, qsizetype pos = 0) : _text(std::move(text)), _pos(pos) {}

    // The value starting at pos (after whitespace and comments); pos is then
    // just behind it. Nesting deeper than 64 fails with "Zu tief verschachtelt".
    PdfWert wert();
    // The same value read the same way (the same end, the same failures),
    // but a dictionary keeps only its top level: a value that is itself a
    // dictionary or an array is passed over and null in its place. Looking
    // at an annotation's type then builds none of its action, border or
    // appearance.
    PdfWert wertOben();

    const QByteArray& text() const { return _text; }
    qsizetype pos() const { return _pos; }
    int tiefe() const { return _tiefe; }

private:
    PdfWert _wert();
    // With nurOben, values that are dictionaries or arrays are passed over.
    PdfWert _dict(bool nurOben = false);
    PdfWert _array();
    PdfZeichenkette _literal();
    PdfZeichenkette _hex();
    PdfWert _zahlOderVerweis(QByteArrayView wort);
    QByteArrayView _wort();
    void _leer();
    // Passes over one value as wert() reads it, building nothing.
    void _ueberspringen();
    void _literalUeberspringen();

    QByteArray _text;
    qsizetype _pos = 0;
    int _tiefe = 0;
};

// What every reader of objects offers on top of its objekt(nummer): values
// with their references followed, and taken as dictionary, array or number.
template <typename Leser>
class PdfObjektZugriff {
public:
    // Follows references; none for a missing object or a reference cycle.
    std::optional<PdfWert> aufloesen(const PdfWert& wert) const {
        std::optional<PdfVerweis> verweis = wert.verweis();
        if (!verweis)
            return wert;
        QHash<qint64, bool> gesehen;
        std::optional<PdfWert> aktuell;
        while (verweis) {
            if (gesehen.contains(verweis->nummer))
                return std::nullopt;
            gesehen.insert(verweis->nummer, true);
            aktuell = static_cast<const Leser*>(this)->objekt(verweis->nummer);
            if (!aktuell)
                return std::nullopt;
            verweis = aktuell->verweis();
        }
        return aktuell;
    }
    std::shared_ptr<const PdfDict> dict(const PdfWert& wert) const {
        const std::optional<PdfWert> w = aufloesen(wert);
        return w ? w->dict() : nullptr;
    }
    std::shared_ptr<const PdfListe> array(const PdfWert& wert) const {
        const std::optional<PdfWert> w = aufloesen(wert);
        return w ? w->liste() : nullptr;
    }
    std::optional<double> zahl(const PdfWert& wert) const {
        const std::optional<PdfWert> w = aufloesen(wert);
        return w ? w->zahl() : std::nullopt;
    }
};

// A tolerant, read-only view of all objects of one PDF file, found by
// scanning the whole text for object headers rather than by trusting its
// cross-reference data. Its objects do not change after the scan; each is
// parsed once, on first use, and kept for later calls, so a read is linear
// in the file however often its readers resolve the same object. Because of
// that cache it is used by one thread at a time.
class PdfObjekte : public PdfObjektZugriff<PdfObjekte> {
public:
    // What the reader allows itself in one file: the inflated data of one
    // object stream, and of everything it keeps together (inflated object
    // streams, a fixed amount per object taken from them, and the parsed
    // objects of its cache), so that a crafted file cannot make a read take
    // unbounded memory. The whole is also bounded relative to the file: a
    // base plus a multiple of its size.
    static constexpr qint64 maxObjektStrom = 67'108'864;
    static constexpr qint64 maxObjektStroemeGesamt = 268'435'456;
    static constexpr qint64 budgetSockel = 33'554'432;
    static constexpr qint64 budgetJeByte = 64;

    // Scans the text; never fails on malformed content (fewer objects result).
    // `budget` bounds what the reader keeps in all (see above).
    static PdfObjekte text(const QByteArray& text, qint64 budget = maxObjektStroemeGesamt);

    const QByteArray& text() const { return _puffer.front(); }
    // The object's text: the trimmed body between "obj" and "endobj" (or the
    // next object header, when one comes first: an object never runs into
    // the next), or for a stream object its dictionary only.
    std::optional<QByteArray> objektText(qint64 nummer) const;
    // All object numbers, ascending.
    QList<qint64> objektNummern() const;
    qsizetype anzahl() const { return _objekte.size(); }
    // The catalog reference: the /Root of the last classic trailer, else of
    // the last cross-reference stream.
    std::optional<PdfVerweis> wurzel() const { return _wurzel; }
    // Start (inclusive) and end (exclusive) of a stream's data in the text.
    std::optional<std::pair<qsizetype, qsizetype>> stromBereich(qint64 nummer) const;

    // The parsed object; none when it is missing or does not parse. Parsed
    // on first use and kept while the budget allows; once the parse work of
    // this reader passes a multiple of its text, objects not parsed yet give
    // none.
    std::optional<PdfWert> objekt(qint64 nummer) const;

    bool istStrom(qint64 nummer) const { return _stroeme.contains(nummer); }
    // Whether the stream's data, as read here up to "endstream", hold an
    // "endobj" while its /Length does not lead there: the engine then ends
    // the stream at that "endobj" and reads less of it than other readers.
    bool endobjImStrom(qint64 nummer) const;
    // Whether the stream's /Length reaches past the "endstream" where the
    // engine ends its data (pdf_objekte::laengeUeberStromEnde).
    bool ueberStromEnde(qint64 nummer) const;
    // The stream's data: inflated when its dictionary names /FlateDecode,
    // raw when it has no /Filter; none for other filters, corrupt data or
    // more than `max` bytes.
    static constexpr qint64 standardMax = 4'194'304;
    std::optional<QByteArray> stromDaten(qint64 nummer, qint64 max = standardMax) const;

    // The page objects in page order: from the catalog's /Pages through
    // /Kids references, at most 64 levels deep, each object once.
    QList<qint64> seitenNummern() const;
    // One dictionary per page, with /MediaBox, /CropBox and /Rotate
    // inherited from its ancestors and overlaid by its own entries.
    QList<PdfDict> seiten() const;

private:
    // Where an object's text lies: in the file text (puffer 0) or in the
    // inflated data of an object stream.
    struct _Ausschnitt {
        qsizetype puffer = 0;
        qsizetype start = 0;
        qsizetype ende = 0;
    };
    struct _ObjektStrom {
        qsizetype dictStart, dictEnde, datenStart, datenEnde;
    };

    PdfObjekte() = default;
    void _durchsuchen(QList<_ObjektStrom>& objektStroeme);
    void _objektStromLesen(const _ObjektStrom& strom, qint64& budget);
    void _katalogAusTrailern();
    QByteArrayView _ansicht(const _Ausschnitt& a) const;
    // The catalog's /Pages value, and the kids of a page-tree node (nullptr
    // for a page: no /Kids array, or /Type /Page).
    std::optional<PdfWert> _seitenWurzel() const;
    std::shared_ptr<const PdfListe> _kinder(const PdfDict& knoten) const;
    void _seitenWalk(const PdfWert& knoten, int tiefe, const PdfDict& geerbt, QHash<qint64, bool>& besucht,
                     QList<PdfDict>& seiten) const;

    std::vector<QByteArray> _puffer{QByteArray()};
    QHash<qint64, _Ausschnitt> _objekte;
    QHash<qint64, std::pair<qsizetype, qsizetype>> _stroeme;
    // Of the objects taken from object streams: where in the file their
    // stream's dictionary starts.
    QHash<qint64, qsizetype> _ausStrom;
    std::optional<PdfVerweis> _wurzel;
    // The cache of parsed objects (a failed parse is kept as none), what the
    // budget still allows it to keep, and the parse work still allowed.
    mutable QHash<qint64, std::optional<PdfWert>> _geparst;
    mutable qint64 _speicher = 0;
    mutable qint64 _arbeit = 0;
};

namespace pdf_objekte {

// A value as PDF syntax: strings always hexadecimal, references "n 0 R".
QByteArray pdfWertText(const PdfWert& wert);

// The bytes of a PDF text string as text: UTF-16BE after the mark FE FF (an
// odd last byte dropped), UTF-8 after EF BB BF (malformed sequences as
// U+FFFD), else PDFDocEncoding, as the engine reads them. Every reader of
// text strings decodes through here.
QString pdfTextAusBytes(QByteArrayView bytes);

// Equal as a reader sees the values: a dictionary's entries in any order,
// numbers whatever their written form (an integer equal to the real of the
// same value, reals within a millionth, and a real the engine wrote back
// at float precision, 73.413 as 73.413002, the value it had). Integers
// beyond a float's precision compare exactly. Nesting deeper than 64
// levels counts as different.
bool gleicherWert(const PdfWert& a, const PdfWert& b);

// Inflates zlib data (with header) into at most `max` bytes; more fails with
// "Objektstrom zu groß", corrupt data with another FormatFehler. Data that
// ends before its end marker gives what was inflated so far; the checksum
// after the data is not checked. `geleistet`,
// when given, receives how many bytes came out, also when it fails.
QByteArray entpacken(QByteArrayView daten, qint64 max, qint64* geleistet = nullptr);

// Whether a stream's /Length (none: missing, or a reference that leads to
// no number) ends its data, which start at `datenStart`, at "endstream"
// after white space. Readers take the data by the length only then; else
// they look for the end in the text, and the engine stops at the first
// "endobj" as well as at "endstream".
bool laengeEndetAmStromEnde(QByteArrayView text, qsizetype datenStart, std::optional<qint64> laenge);

// Whether a stream's data run on past the point where the engine ends them:
// the /Length does not end the data at "endstream", so the engine ends them
// at the first "endstream" standing as a word of its own; the /Length
// reaches past that keyword, and no "endobj" follows it. The engine then
// shows and writes what stands before it, other readers the rest as well.
bool laengeUeberStromEnde(QByteArrayView text, qsizetype datenStart, std::optional<qint64> laenge);

// Internal steps, open for tests and for the fuzz targets.
QByteArray _zahlText(double x);
QByteArray _hexText(QByteArrayView bytes);
// The index after the ">>" that closes the "<<" at `start`; literal strings
// are skipped, hexadecimal ones not recognised. Without a closing ">>"
// before `grenze` (default: the end of the text), `grenze`.
qsizetype _dictEnde(QByteArrayView text, qsizetype start, qsizetype grenze = -1);

struct ObjektKopf {
    qint64 nummer = 0;
    qsizetype nachObj = 0;  // index just after "obj"
    qsizetype start = 0;    // index of the number's first digit
};
// The next object header ("12 0 obj") at or after `start`.
std::optional<ObjektKopf> _objektKopf(QByteArrayView text, qsizetype start);

}  // namespace pdf_objekte
}  // namespace velmor

template <>
struct std::hash<velmor::PdfVerweis> {
    size_t operator()(const velmor::PdfVerweis& v) const noexcept { return std::hash<qint64>{}(v.nummer); }
};
