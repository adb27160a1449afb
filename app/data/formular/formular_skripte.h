#pragma once
// Document-level JavaScript (the /JavaScript name tree under the catalog's
// /Names) and the calculation order of a form (/AcroForm /CO). The system
// never runs these scripts but keeps them: a saved document is rebuilt from
// its pages by the PDF engine, which would drop both. They are read once at
// load and written back as one incremental update at every save.
//
// The reader walks the parsed objects through SkriptQuelle, a small set of
// accessors over the object reader's values; the writer works on object
// texts through SkriptZiel and returns the objects to append.
// formularSkripteAus and formularSkripteSchreiben bind the two to the object
// reader (PdfObjekte) and the incremental writer (PdfRoh).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmor {

class PdfObjekte;
class PdfRoh;

// The scripts of a document as the document model keeps them.
struct FormularSkripte {
    // Script name (the key of the name tree) -> script code. QMap keeps the
    // names ordered by UTF-16 code units, the order in which they are written.
    QMap<QString, QString> js{};
    // Full field names in calculation order.
    QStringList rechenfolge{};

    bool leer() const { return js.isEmpty() && rechenfolge.isEmpty(); }
    bool operator==(const FormularSkripte&) const = default;
};

// What the reader needs of one parsed file. `W` is the object reader's value
// type; every accessor resolves references itself unless said otherwise.
template <typename W>
struct SkriptQuelle {
    // The value of the file's root reference; none when there is no trailer.
    std::optional<W> katalog;
    // The entry under `schluessel` (with its slash) of the dictionary the
    // value resolves to, unresolved; none when it is no dictionary or has
    // no such key.
    std::function<std::optional<W>(const W& wert, const QString& schluessel)> eintrag;
    std::function<bool(const W& wert)> istDict;
    // The elements of the array the value resolves to; empty for any other.
    std::function<QList<W>(const W& wert)> array;
    // The text of the PDF string the value resolves to.
    std::function<std::optional<QString>(const W& wert)> text;
    // When the value itself is a reference to a stream object whose data can
    // be decoded (Flate or unfiltered, at most 4 MiB): that data.
    std::function<std::optional<QByteArray>(const W& wert)> stromDaten;
    // When the value itself is a reference: its object number.
    std::function<std::optional<qint64>(const W& wert)> nummer;
};

// The saved file as the writer sees it: the trailer's /Root and /Size, the
// object numbers of the cross-reference table (newest section first) and
// the body of an object (between "obj" and "stream"/"endobj", trimmed).
// Object texts are Latin-1, one character per byte of the file.
struct SkriptZiel {
    std::optional<qint64> katalog{};
    qint64 groesse = 0;
    QList<qint64> nummern{};
    std::function<std::optional<QByteArray>(qint64 nummer)> objekt{};
};

namespace formular_skripte {

// Script data larger than this is not read.
inline constexpr qint64 maxSkriptBytes = 4'194'304;

// The scripts and calculation order of a parsed file. Never throws: any
// failure, and a file without catalog, gives the empty record.
FormularSkripte formularSkripteAus(const PdfObjekte& objekte);

// The file with `skripte` written into it as one incremental update: a fresh
// /JavaScript name tree holding exactly these scripts and the calculation
// order in the direct /AcroForm dictionary. The input itself when `skripte`
// is empty. Throws FormatFehler for input the incremental writer cannot
// read and for the cases of formularSkripteObjekte.
QByteArray formularSkripteSchreiben(const QByteArray& daten, const FormularSkripte& skripte);

// The scripts and calculation order through the accessors. Never throws:
// any failure, and a file without catalog, gives the empty record.
template <typename W>
FormularSkripte formularSkripteLesen(const SkriptQuelle<W>& quelle) noexcept;

// The objects (number -> object text, Latin-1) that one incremental update
// appends to write `skripte` into the file: the catalog under its old
// number (with /CO and the /Names hook), one action per script, a fresh
// name tree, and a replaced /Names dictionary when the catalog refers to
// one. Empty when `skripte` is empty. Throws FormatFehler for a trailer
// without /Root, a catalog that is no dictionary, a catalog /Names that is
// neither a dictionary nor a reference, and an unclosed dictionary.
QMap<qint64, QByteArray> formularSkripteObjekte(const SkriptZiel& ziel, const FormularSkripte& skripte);

// Script bytes as text: UTF-16 big-endian after FE FF, else UTF-8.
QString _alsText(const QByteArray& daten);
// The full name (/T texts through /Parent, at most 16 levels, joined by ".")
// of the object, read from the object texts; empty when it has no /T.
// Strings are decoded as the object reader decodes them, so that the names
// match those the reader found.
QString _nameIn(qint64 nummer, const std::function<std::optional<QByteArray>(qint64)>& objekt);
// The dictionary text without its /JavaScript entry (key and value).
QByteArray _ohneEintrag(const QByteArray& dict);
// The object numbers of the writer's cross-reference table in table order:
// the newest section first, ascending numbers within a section.
QList<qint64> _tabellenFolge(const PdfRoh& roh);

// The reader's steps.
template <typename W>
QString _feldname(const SkriptQuelle<W>& q, const W& element) {
    QStringList teile;
    std::optional<W> aktuell = element;
    for (int stufe = 0; stufe < 16 && aktuell && q.istDict(*aktuell); ++stufe) {
        if (const auto t = q.eintrag(*aktuell, QStringLiteral("/T")))
            if (const auto text = q.text(*t))
                teile.prepend(*text);
        aktuell = q.eintrag(*aktuell, QStringLiteral("/Parent"));
    }
    return teile.join(u'.');
}

template <typename W>
std::optional<QString> _code(const SkriptQuelle<W>& q, const W& aktion) {
    const auto js = q.eintrag(aktion, QStringLiteral("/JS"));
    if (!js)
        return std::nullopt;
    if (const auto daten = q.stromDaten(*js))
        return _alsText(*daten);
    return q.text(*js);
}

// Walks a /JavaScript name-tree node; nodes deeper than 16 are not read, and
// a node reached again through a reference is skipped (a malformed tree
// whose /Kids point back up would otherwise branch out exponentially).
template <typename W>
void _baumLesen(const SkriptQuelle<W>& q, const W& knoten, int tiefe, QSet<qint64>& besucht,
                QMap<QString, QString>& js) {
    if (tiefe > 16 || !q.istDict(knoten))
        return;
    if (const auto nummer = q.nummer(knoten)) {
        if (besucht.contains(*nummer))
            return;
        besucht.insert(*nummer);
    }
    if (const auto namen = q.eintrag(knoten, QStringLiteral("/Names"))) {
        const QList<W> paare = q.array(*namen);
        for (qsizetype i = 0; i + 1 < paare.size(); i += 2) {
            const auto name = q.text(paare[i]);
            if (!name)
                continue;
            if (const auto code = _code(q, paare[i + 1]))
                js.insert(*name, *code);
        }
    }
    if (const auto kinder = q.eintrag(knoten, QStringLiteral("/Kids")))
        for (const W& kind : q.array(*kinder))
            _baumLesen(q, kind, tiefe + 1, besucht, js);
}

template <typename W>
FormularSkripte formularSkripteLesen(const SkriptQuelle<W>& q) noexcept {
    try {
        if (!q.katalog || !q.istDict(*q.katalog))
            return {};
        FormularSkripte skripte;
        if (const auto acroForm = q.eintrag(*q.katalog, QStringLiteral("/AcroForm")))
            if (const auto co = q.eintrag(*acroForm, QStringLiteral("/CO")))
                for (const W& element : q.array(*co)) {
                    const QString name = _feldname(q, element);
                    if (!name.isEmpty())
                        skripte.rechenfolge << name;
                }
        if (const auto namen = q.eintrag(*q.katalog, QStringLiteral("/Names")))
            if (const auto wurzel = q.eintrag(*namen, QStringLiteral("/JavaScript"))) {
                QSet<qint64> besucht;
                _baumLesen(q, *wurzel, 0, besucht, skripte.js);
            }
        return skripte;
    } catch (...) {
        return {};
    }
}

}  // namespace formular_skripte
}  // namespace velmor
