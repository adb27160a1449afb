#pragma once
// The one incremental writer (PdfRoh) and the conversions every writer of raw
// PDF text uses: strings, names, dates, WinAnsi form text and the page list.
//
// Raw PDF syntax is QByteArray, one character per byte (the file as Latin-1).

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class PdfQuerverweise;

// The bytes one incremental update adds to the end of one file version: its
// objects, a cross-reference section and a trailer. Their offsets count from
// the start of exactly that version, so the update belongs on top of it and
// nowhere else. Passing on only these bytes lets a pass on a large file cost
// what it changes: the file itself is neither copied nor rewritten.
class PdfNachtrag {
public:
    // Nothing to append.
    PdfNachtrag() = default;
    PdfNachtrag(QByteArray bytes, qsizetype basisGroesse) : _bytes(std::move(bytes)), _basis(basisGroesse) {}

    bool leer() const { return _bytes.isEmpty(); }
    const QByteArray& bytes() const { return _bytes; }
    // The size of the file version the update was made for.
    qsizetype basisGroesse() const { return _basis; }

    // Appends the update to `pdf`, the version it was made for; nothing for
    // an empty update. When nothing else holds `pdf`'s bytes they grow in
    // place, without a copy of what stands before. A plain Fehler, with
    // `pdf` untouched, when `pdf` has another size than that version.
    void anhaengenAn(QByteArray& pdf) const;
    // The file with the update appended (a copy of `pdf` when it is shared).
    QByteArray angehaengt(QByteArray pdf) const {
        anhaengenAn(pdf);
        return pdf;
    }

private:
    QByteArray _bytes;
    qsizetype _basis = 0;
};

// One version of a PDF file: reads object texts by number, through its
// classic cross-reference tables and, where it has them, its cross-
// reference streams and object streams; appends incremental updates, each
// with a classic table.
//
// Built once and never changed; appending returns new bytes, over which the
// next pass builds its own PdfRoh.
class PdfRoh {
public:
    // Reads the cross-reference chain. Fails with FormatFehler ("Kein
    // startxref", "Querverweis-Stream wird nicht gelesen", "Dictionary nicht
    // geschlossen") and with a plain Fehler for other structural defects (no
    // trailer after a section, no number after startxref, no /Size).
    explicit PdfRoh(QByteArray daten);
    // The same file read as updates appended to `basis`, a version read
    // before whose bytes `daten` starts with (the caller vouches for that;
    // only the end of `basis` is compared): the sections past `basis` are
    // read, the older ones are taken from it, so a pass over a large file
    // costs what was appended. When the newest sections do not lead back to
    // exactly the newest section of `basis`, the whole chain is read as
    // above. Keys are looked for (mitSchluessel, nachtragsText) only in what
    // was appended: what `basis` holds stays as it stands.
    //
    // `basis` may be shared by readers that run one after the other, never
    // at the same time: its object streams are cached as they are read.
    PdfRoh(QByteArray daten, std::shared_ptr<const PdfRoh> basis);

    // The bytes; as text they are the same (one character per byte).
    const QByteArray& daten() const { return _daten; }
    const QByteArray& text() const { return _daten; }
    // Object number to byte offset, from the in-use entries of all sections
    // (the newest section wins).
    const QHash<qint64, qint64>& versaetze() const { return _versaetze; }
    qint64 startxref() const { return _startxref; }
    // The newest trailer dictionary, "<<" to ">>".
    const QByteArray& trailer() const { return _trailer; }
    // The number the next new object takes: the trailer's /Size, or one
    // past the highest object the file holds or refers to when that is
    // larger (a reference to an object the file lacks still claims its
    // number).
    qint64 groesse() const { return _groesse; }
    // The generation of the object's in-use entry (0 without one).
    int generation(qint64 nummer) const { return _generationen.value(nummer, 0); }
    // The objects in use at another generation than 0, with theirs.
    const QHash<qint64, int>& generationen() const { return _generationen; }
    // The objects the cross-reference streams put into object streams.
    const QSet<qint64>& imStrom() const { return _imStrom; }

    // The object's text after "obj", trimmed: for a stream object its
    // dictionary. None without an in-use entry; a plain Fehler when no
    // "endobj" follows.
    std::optional<QByteArray> objekt(qint64 nummer) const;
    // The whole object content after "obj" up to "endobj", stream data
    // included; none without an entry or without "endobj".
    std::optional<QByteArray> objektRoh(qint64 nummer) const;
    // The dictionary at the start of objekt(), cut after its ">>"; none when
    // the object is missing or no dictionary.
    std::optional<QByteArray> dict(qint64 nummer) const;

    // The object number the entry `schluessel` of the dictionary text refers
    // to; none when it has no such entry or its value is no reference. A
    // text that does not parse as a dictionary is searched for the key
    // followed by whitespace and a reference ("12 0 R").
    static std::optional<qint64> verweis(QByteArrayView text, QByteArrayView schluessel);
    // The objects in whose text `schluessel` occurs (each occurrence is
    // given to the object with the greatest offset not after it), each once,
    // in the order of their first occurrence. Callers check the candidates.
    QList<qint64> mitSchluessel(QByteArrayView schluessel) const;
    // Where the bytes start that the passes look through: 0, or the size of
    // the basis this file was read on.
    qsizetype suchAb() const { return _suchAb; }
    // The bytes from suchAb() on.
    QByteArrayView nachtragsText() const { return QByteArrayView(_daten).sliced(_suchAb); }
    // Whether the passes look at the object: every object of a file read
    // without a basis, else those standing as text past the basis.
    bool imNachtrag(qint64 nummer) const { return _suchAb == 0 || _versaetze.value(nummer, -1) >= _suchAb; }
    // Whether the sections past the basis led back to it (always for a file
    // read without one).
    bool aufBasis() const { return _aufBasis; }
    // The basis it was read on; none without one.
    const std::shared_ptr<const PdfRoh>& basis() const { return _basis; }

    // The file with one incremental update appended: the objects (number to
    // text without header and "endobj"), one cross-reference section and a
    // trailer whose /Prev is startxref(). An object of the file keeps its
    // generation, and references the texts write as generation 0 to an
    // object at another one name that (verweiseMitGeneration). `neueInfo` (a
    // reference text such as "14 0 R") replaces /Info. An encrypted file is
    // refused with a FormatFehler: its new objects would not be encrypted.
    QByteArray nachtragen(const QMap<qint64, QByteArray>& objekte,
                          const std::optional<QByteArray>& neueInfo = std::nullopt) const;
    // The same update as its own bytes only, to be appended to daten().
    // With `alsStrom` its cross-reference section is a stream (uncompressed,
    // under a new object number) rather than a table.
    PdfNachtrag nachtrag(const QMap<qint64, QByteArray>& objekte,
                         const std::optional<QByteArray>& neueInfo = std::nullopt, bool alsStrom = false) const;
    // The newest cross-reference section is a stream. Updates to such a file
    // are written the same way: some readers, once they repair a damaged
    // file of streams, lose its objects in object streams when a classic
    // trailer follows.
    bool querverweisStrom() const;

private:
    void _querverweiseLesen();
    // Reads the sections newer than the basis's newest and takes the rest
    // over from it; false (with nothing kept) when the chain does not lead
    // straight back to it.
    bool _aufBasisLesen(const PdfRoh& basis);
    // One classic section at `versatz`: its in-use entries that no newer
    // section named go into the maps; its trailer dictionary.
    QByteArrayView _tabelleLesen(qint64 versatz);
    // Where the object's content starts (just after "obj"); none without an
    // entry.
    std::optional<qsizetype> _inhaltStart(qint64 nummer) const;

    // Text of an object the cross-reference streams put into an object
    // stream; none for any other.
    std::optional<QByteArray> _stromObjekt(qint64 nummer) const;

    QByteArray _daten;
    QHash<qint64, qint64> _versaetze;
    // Objects kept in object streams, read through the file's cross-
    // reference streams when it has any.
    QSet<qint64> _imStrom;
    std::shared_ptr<const PdfQuerverweise> _querverweise;
    QHash<qint64, int> _generationen;
    void _groesseLesen();
    qint64 _startxref = 0;
    QByteArray _trailer;
    qint64 _groesse = 0;
    // The trailer's /Size, or one past the highest object held when larger.
    qint64 _tabellenGroesse = 0;
    bool _verschluesselt = false;
    qsizetype _suchAb = 0;
    bool _aufBasis = true;
    std::shared_ptr<const PdfRoh> _basis;
};

namespace pdf_nachtrag {

// The index after the ">>" matching the "<<" at `start`. Literal and
// hexadecimal strings are skipped. Fails with "Dictionary nicht geschlossen".
qsizetype dictEnde(QByteArrayView text, qsizetype start);
// The index after the "]" matching the "[" at `start`. Fails with "Array
// nicht geschlossen".
qsizetype arrayEnde(QByteArrayView text, qsizetype start);
// The dictionary text (from "<<" to its ">>") without any top-level entry
// of the key, whatever form its value has (inline, nested, a reference);
// none when the text does not parse as a dictionary.
std::optional<QByteArray> ohneSchluessel(QByteArrayView dict, QByteArrayView schluessel);

// A text as a PDF string token: literal for printable ASCII, else UTF-16BE
// with byte-order mark in hexadecimal.
QByteArray pdfText(const QString& text);
// The bytes of a string token (with its delimiters). Never fails.
QByteArray pdfStringBytes(QByteArrayView token);
// The text of a string token, decoded as every reader of PDF text strings
// decodes (pdf_objekte::pdfTextAusBytes).
QString pdfTextLesen(QByteArrayView token);
// A literal string token in the WinAnsi encoding of the standard fonts;
// characters WinAnsi lacks become "?".
QByteArray winAnsiText(const QString& text);
// A name token: "/" and the UTF-8 bytes, all but letters, digits, "_" and
// "-" as "#XX". The empty text gives "/Ja".
QByteArray pdfName(const QString& text);
// "D:YYYYMMDDHHmmSS+HH'mm'" from the date-time's own fields and offset.
QString pdfDatum(const QDateTime& zeit);
// The date-time in UTC, or none when the text does not start with a year.
std::optional<QDateTime> pdfDatumLesen(const QString& text);
// The page objects in page order, through the newest version of each node,
// as the engine finds them: a page the tree lists twice comes twice, and
// the root's /Count is all it takes. A page written directly into a /Kids
// array has no number and is left out (seitenIndirekt gives it one).
QList<qint64> seitenObjekte(const PdfRoh& roh);
// An update that makes every dictionary written directly into a /Kids array
// of the page tree an object of its own, as the engine does when it loads
// such a page, so that the passes can name every page; empty when there is
// none.
PdfNachtrag seitenIndirekt(const PdfRoh& roh);

// The text of an object (or a trailer) with every reference written as
// generation 0 ("12 0 R") to an object that `generationen` names at another
// generation written with that one ("12 1 R"). The engine and the own
// passes write references by number only; a reader that follows
// generations finds nothing under "12 0 R" when the file holds "12 1 obj".
// References written with another generation, strings, comments and the
// data of a stream stay as they are.
QByteArray verweiseMitGeneration(QByteArray text, const QHash<qint64, int>& generationen);

// The text with each reference to a number of `nummern` naming the number
// it maps to; strings, comments and stream data stay as they are.
QByteArray verweiseUmnummeriert(QByteArray text, const QHash<qint64, qint64>& nummern);

// The file with the update the engine appended to `vorher` (ending in a
// classic table) written again where the engine numbered a new object
// under a number `vorher` names without holding it (a dangling /Info 21 0 R
// in a file of /Size 21): the engine numbers from /Size on, so the old
// reference would name its new object. Such objects take numbers past
// every one in use, and the update's references follow them. The file as
// it is when no new object meets such a number (nearly always).
QByteArray verwaisteNummernMeiden(QByteArray datei, const std::shared_ptr<const PdfRoh>& vorher);

// The file with the update the engine appended to `vorher` (the version
// the engine opened, as read) written with the generations `vorher` gives
// its objects: the engine writes every reference, object header and
// cross-reference entry as generation 0. Only the generations change (and
// the offsets with them); the file as it is when `vorher` holds every
// object at generation 0. The update must end in a classic table
// (querverweisAlsTabelle); FormatFehler when it does not read as one.
QByteArray generationenUebernehmen(QByteArray datei, const PdfRoh& vorher);

// Whether an object of the file before the updates keeps the text it has
// there although an update wrote it anew: its number and whether it is a
// stream.
using AltesBewahren = std::function<bool(qint64 nummer, bool strom)>;

// The file `datei` with all the updates past `basis` (the version they were
// appended to, as read; `datei` starts with its bytes) written as one
// update: each object in its newest version, none that reads as `basis`
// holds it (same values, same stream data, whatever the spacing), none
// that `bewahren` keeps as it was. `basis`'s bytes alone when nothing
// differs. The file as it is when its updates cannot be read on `basis`
// as classic sections, or they change the catalog's number: it stays
// correct, only with more than one update.
//
// `endgueltig`: the update is the one the file gets, written with a cross-
// reference section of the kind `basis` ends with, and without the objects
// its newest version does not reach (neither those of `basis` it no longer
// reaches nor new ones nothing refers to); otherwise (more passes follow)
// always with a table.
QByteArray nachtraegeZusammenfassen(QByteArray datei, const std::shared_ptr<const PdfRoh>& basis,
                                    const AltesBewahren& bewahren = {}, bool endgueltig = false);

// The file written whole with only the objects a reader reaches from its
// trailer (/Root, /Info, /Encrypt and what they name), each under its
// number and generation, in one classic cross-reference table. What a pass
// took off every page and out of every list (flattened annotations and
// fields with all their keys) is then no longer in the bytes. The file as
// it is when every object is reached, when objects stand in object streams
// or the trailer is a stream's, or when it cannot be read.
QByteArray nurErreichbares(const QByteArray& datei);
// The objects a reader reaches from the trailer of the file's newest
// version. FormatFehler when an object or the trailer does not parse or
// values nest too deep.
QSet<qint64> erreichbareObjekte(const PdfRoh& roh);

// A complete new file from object texts numbered from 1 (object 1 is the
// catalog), with an exact cross-reference table; `info` names the object
// of the document information, if any.
QByteArray neueDatei(const QList<QByteArray>& objekte, std::optional<qint64> info = std::nullopt);

// The file with the cross-reference stream that ends its last update (past
// `basis`, the bytes the update was appended to) written as a classic
// table and trailer instead: the engine writes such streams without the
// keys and the end a reader needs. The file as it is when its last section
// is a table already. FormatFehler for a stream that cannot be a table
// (filters other than Flate, objects in object streams, a malformed entry).
QByteArray querverweisAlsTabelle(QByteArray datei, qsizetype basis);

}  // namespace pdf_nachtrag
}  // namespace velmor
