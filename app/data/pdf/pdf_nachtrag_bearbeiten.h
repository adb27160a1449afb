#pragma once
// Editing object texts for the own save passes: the changes of one pass
// with its new object numbers, the dictionary that encloses a key, dictionary
// entries read, set and removed as text, and the number format of content
// streams.
//
// Like the rest of pdf_nachtrag this works on raw PDF syntax, one character
// per byte. Dictionary texts run from "<<" to their closing ">>".

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <optional>

namespace velmor {

// The objects one pass replaces or adds, collected until they are appended
// as one update. New objects are numbered from the trailer's /Size upwards in
// the order they are made.
class PdfAenderungen {
public:
    explicit PdfAenderungen(const PdfRoh& roh) : _roh(roh), _naechste(roh.groesse()) {}

    const PdfRoh& roh() const { return _roh; }
    // Stores a new object under the next free number, which it returns.
    qint64 neu(QByteArray text);
    // The number the next new object will take.
    qint64 naechsteNummer() const { return _naechste; }
    void setzen(qint64 nummer, QByteArray text) { _objekte.insert(nummer, std::move(text)); }
    void entfernen(qint64 nummer) { _objekte.remove(nummer); }
    // The changed or new text of an object, none when this pass has not
    // touched it.
    std::optional<QByteArray> geaendert(qint64 nummer) const;
    // The object's dictionary as this pass sees it: its changed text, else
    // the dictionary in the file; none when it has neither.
    std::optional<QByteArray> dict(qint64 nummer) const;
    const QMap<qint64, QByteArray>& objekte() const { return _objekte; }
    bool leer() const { return _objekte.isEmpty(); }
    // The update of all collected objects; the empty update when there are
    // none, so that an unchanged file gains nothing.
    PdfNachtrag nachtrag(const std::optional<QByteArray>& neueInfo = std::nullopt) const;

private:
    const PdfRoh& _roh;
    qint64 _naechste;
    QMap<qint64, QByteArray> _objekte;
};

// One dictionary that holds markers of a pass, as `markierteDicts` hands it
// over.
struct MarkiertesDict {
    // Its text, "<<" to ">>".
    QByteArray text;
    // Its object number: the object's own, or the new number it got when it
    // was written inline in another object.
    qint64 nummer = 0;
    // The object whose dictionary held it; equal to `nummer` for an object's
    // own dictionary.
    qint64 behaelter = 0;
    bool eigenes() const { return nummer == behaelter; }
    // Where the markers start in `text`, in ascending order.
    QList<qsizetype> marken;
};

namespace pdf_nachtrag {

// The start of the innermost dictionary of `text` that encloses `position`:
// 0 when only the dictionary at position 0 encloses it. Strings are skipped,
// so "<<" inside a string opens nothing; a position inside a string, or in
// no dictionary at all, gives none (a key that only stands in a text is no
// key).
std::optional<qsizetype> _innerstesDict(QByteArrayView text, qsizetype position);
// The same for many ascending positions in one walk over the text.
QList<std::optional<qsizetype>> _innersteDicts(QByteArrayView text, const QList<qsizetype>& positionen);

// The objects holding the first key, then those holding the others that
// are not listed yet (PdfRoh::mitSchluessel, in file order each).
QList<qint64> mitSchluesseln(const PdfRoh& roh, std::initializer_list<QByteArrayView> schluessel);

// For each object in `objekte` with a dictionary: the dictionaries that
// enclose matches of `marke` (innermost, see _innerstesDict), from the last
// in the text to the first. A dictionary written inline becomes a new object
// of `aenderungen` and is replaced in the holding text by " n 0 R "; the
// holding object, changed, is stored once all its dictionaries were handed
// on. `jeDict` sees each dictionary once, with all its markers.
void markierteDicts(PdfAenderungen& aenderungen, const QList<qint64>& objekte, const QRegularExpression& marke,
                    const std::function<void(const MarkiertesDict&)>& jeDict);

// Past the string whose "(" or "<" stands at `start`: a literal one with
// nested parentheses and escapes, or a hexadecimal one up to its ">"; the
// text's end when it is not closed.
qsizetype stringTokenEnde(QByteArrayView text, qsizetype start);

// The partial field name /T of a dictionary text, decoded; none without a
// /T string.
std::optional<QString> _tLesen(QByteArrayView dict);
// The text string after the first `schluessel` (followed by optional white
// space): a literal string without an unescaped ")" inside, or a hexadecimal
// one, decoded; none without one.
std::optional<QString> textNach(QByteArrayView text, QByteArrayView schluessel);
// The same for the first string after position `ab` only, with the token's
// end: (text, index after the token).
std::optional<std::pair<QString, qsizetype>> textAb(QByteArrayView text, qsizetype ab);

// The dictionary with its top-level entry of `schluessel` replaced by
// "schluessel name", whatever value the entry held (a name, or a string as
// some writers put for a state), and further entries of the key removed;
// without one, with " schluessel name" added before its closing ">>". A
// dictionary that does not parse gets its first entry holding a name
// replaced.
QByteArray _nameSetzen(QByteArrayView dict, QByteArrayView schluessel, QByteArrayView name);
// The text of a name token: "#xx" escapes resolved, UTF-8 decoded.
QString _nameLesen(QByteArrayView name);

// The dictionary with `eintraege` added before its closing ">>":
// "<< … " + eintraege + " >>".
QByteArray mitEintraegen(QByteArrayView dict, QByteArrayView eintraege);
// One top-level entry of a dictionary text.
struct DictEintrag {
    QByteArray schluessel;
    qsizetype start = 0;      // of the key
    qsizetype wertStart = 0;  // of the value
    qsizetype ende = 0;       // just after the value
    PdfWert wert;
};
// The top-level entries in their order; none when the dictionary does not
// parse. Keys are found as keys, never inside a string, a comment or a
// nested value.
std::optional<QList<DictEintrag>> dictEintraege(QByteArrayView dict);
// The dictionary without its top-level entries of `schluessel`, whatever
// their values (a reference, a dictionary, an array …); the text around them
// stays. None when the dictionary does not parse.
std::optional<QByteArray> ohneEintrag(QByteArrayView dict, QByteArrayView schluessel);
// The text of the value of a top-level entry; none without the entry or
// when the dictionary does not parse.
std::optional<QByteArray> eintragWert(QByteArrayView dict, QByteArrayView schluessel);
// Whether the object is a stream: its text in the file goes on after its
// dictionary. Such an object cannot be replaced by its dictionary text.
bool istStrom(const PdfRoh& roh, qint64 nummer);

// The engine, writing a document it decrypted, drops the /Filter of the
// catalog's XMP stream but keeps the data packed, so that no reader finds
// XML there. Such a stream (no /Filter, data that inflate to markup) is
// appended inflated, as the engine meant to write it; any other file comes
// back as it is.
QByteArray metadatenEntpackt(QByteArray datei);

// The white-space separated words inside the brackets after the first
// `schluessel` ("/Rect [0 0 10 10]" gives the four numbers as text); none
// without such an array.
std::optional<QList<QByteArray>> klammerWoerter(QByteArrayView text, QByteArrayView schluessel);

// A number of content streams: two decimals, rounded; trailing zeros and a
// trailing point removed (1.50 → "1.5", 2.00 → "2", −0.001 → "0").
QByteArray _z(double zahl);
// A number of a box or a destination: four decimals, so that sizes such as
// 595.2756 and positions read from a file stay as they were; trailing
// zeros and a trailing point removed.
QByteArray zahlGenau(double zahl);

}  // namespace pdf_nachtrag
}  // namespace velmor
