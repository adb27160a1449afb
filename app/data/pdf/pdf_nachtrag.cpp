// The incremental writer: reading a classic cross-reference chain, object
// texts by number, and appending one update.
#include "data/pdf/pdf_nachtrag.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "data/pdf/pdf_querverweise.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace velmor {

using namespace pdf_objekte::zeichen;

namespace {

QByteArray getrimmt(QByteArrayView text, qsizetype von, qsizetype bis) {
    while (von < bis && istPdfLeer(text[von]))
        ++von;
    while (bis > von && istPdfLeer(text[bis - 1]))
        --bis;
    return text.sliced(von, bis - von).toByteArray();
}

// Skips whitespace and comments.
qsizetype leerUndKommentare(QByteArrayView text, qsizetype i) { return leerUndKommentareEnde(text, i); }

// Past the literal string whose "(" stands at i; the text's end when
// unclosed.
qsizetype literalEnde(QByteArrayView text, qsizetype i) { return pdf_nachtrag::stringTokenEnde(text, i); }

// Calls `je` with each reference ("12 0 R") of the text before `grenze`,
// in order. Strings, comments, names and the data of a stream (from the
// keyword "stream" to its "endstream") hold none.
template <typename F>
void verweiseDurchlaufen(QByteArrayView t, qsizetype grenze, F&& je) {
    const auto tokenEnde = [&](qsizetype i) { return i >= grenze || istPdfLeer(t[i]) || istPdfTrenner(t[i]); };
    for (qsizetype i = 0; i < grenze;) {
        const char c = t[i];
        if (istPdfLeer(c)) {
            ++i;
        } else if (c == '%') {
            while (i < grenze && t[i] != '\n' && t[i] != '\r')
                ++i;
        } else if (c == '<' && i + 1 < grenze && t[i + 1] == '<') {
            i += 2;
        } else if (c == '(' || c == '<') {
            i = literalEnde(t, i);
        } else if (c == '/') {
            ++i;
            while (!tokenEnde(i))
                ++i;
        } else if (istPdfTrenner(c)) {
            ++i;
        } else if (const std::optional<VerweisTreffer> v = verweisAb(t, i, grenze); v && tokenEnde(v->ende)) {
            je(*v);
            i = v->ende;
        } else {
            const qsizetype start = i;
            while (!tokenEnde(i))
                ++i;
            // Without an "endstream" the rest is read as syntax.
            if (t.sliced(start, i - start) == "stream")
                if (const qsizetype ende = t.sliced(0, grenze).indexOf("endstream", i); ende >= 0)
                    i = ende + 9;
        }
    }
}

// A piece of a text to replace: from `von` to before `bis`.
struct Stueck {
    qsizetype von;
    qsizetype bis;
    QByteArray neu;
};

// The text with the pieces (in order, not overlapping) replaced.
QByteArray mitStuecken(QByteArrayView t, const QList<Stueck>& stuecke) {
    QByteArray aus;
    aus.reserve(t.size() + 8 * stuecke.size());
    qsizetype von = 0;
    for (const Stueck& s : stuecke) {
        aus.append(t.sliced(von, s.von - von)).append(s.neu);
        von = s.bis;
    }
    aus.append(t.sliced(von));
    return aus;
}

FormatFehler nichtGeschlossen(const char* was) {
    return FormatFehler(qstrcmp(was, "Array") == 0 ? QStringLiteral("Array nicht geschlossen")
                                                  : QStringLiteral("Dictionary nicht geschlossen"));
}

// One top-level entry of a dictionary text: its value and where the value's
// text stands.
struct Eintrag {
    PdfWert wert;
    qsizetype start = 0;
    qsizetype ende = 0;
};

// The top-level entries of a dictionary text by key; none when it does not
// parse. Keys found this way cannot be confused with their text inside a
// string (an /ID may well hold the bytes "/Prev 1").
std::optional<QHash<QByteArray, Eintrag>> eintraege(QByteArrayView dict) {
    const std::optional<QList<pdf_nachtrag::DictEintrag>> liste = pdf_nachtrag::dictEintraege(dict);
    if (!liste)
        return std::nullopt;
    QHash<QByteArray, Eintrag> ergebnis;
    for (const pdf_nachtrag::DictEintrag& e : *liste)
        ergebnis.insert(e.schluessel, {e.wert, e.wertStart, e.ende});
    return ergebnis;
}

// The text of an entry's value, when it has the kind asked for.
std::optional<QByteArray> wertText(const std::optional<QHash<QByteArray, Eintrag>>& dict, QByteArrayView text,
                                   const char* schluessel, PdfWert::Art art) {
    const auto it = dict->constFind(schluessel);
    if (it == dict->constEnd() || it->wert.art() != art)
        return std::nullopt;
    return text.sliced(it->start, it->ende - it->start).toByteArray();
}

// Past the string at i: a literal one, or a hexadecimal one up to the next
// ">" (none: `was` is not closed).
qsizetype stringEnde(QByteArrayView text, qsizetype i, const char* was) {
    if (text[i] == '(')
        return literalEnde(text, i);
    const qsizetype ende = text.indexOf('>', i + 1);
    if (ende < 0)
        throw nichtGeschlossen(was);
    return ende + 1;
}

bool hatVerschluesselung(QByteArrayView trailer) {
    if (const auto dict = eintraege(trailer))
        return dict->contains("/Encrypt");
    // Unparsable: the key itself, not a longer name that begins with it.
    for (qsizetype i = trailer.indexOf("/Encrypt"); i >= 0; i = trailer.indexOf("/Encrypt", i + 1)) {
        const qsizetype nach = i + 8;
        if (nach >= trailer.size() || istPdfLeer(trailer[nach]) || istPdfTrenner(trailer[nach]))
            return true;
    }
    return false;
}

// The integer of a trailer entry such as /Prev or /Size.
std::optional<qint64> trailerZahl(QByteArrayView trailer, const char* schluessel) {
    if (const auto dict = eintraege(trailer)) {
        const auto it = dict->constFind(schluessel);
        const std::optional<qint64> zahl = it != dict->constEnd() ? it->wert.ganzzahl() : std::nullopt;
        return zahl && *zahl >= 0 ? zahl : std::nullopt;
    }
    return zahlNach(trailer, schluessel);
}

}  // namespace

namespace pdf_nachtrag {

std::optional<QList<DictEintrag>> dictEintraege(QByteArrayView dict) {
    const QByteArray text = dict.toByteArray();
    qsizetype i = leerUndKommentare(text, 0);
    if (!text.sliced(i).startsWith("<<"))
        return std::nullopt;
    i += 2;
    QList<DictEintrag> ergebnis;
    try {
        for (;;) {
            i = leerUndKommentare(text, i);
            if (text.sliced(i).startsWith(">>"))
                return ergebnis;
            if (i >= text.size() || text[i] != '/')
                return std::nullopt;
            qsizetype j = i + 1;
            while (j < text.size() && !istPdfLeer(text[j]) && !istPdfTrenner(text[j]))
                ++j;
            const qsizetype wertStart = leerUndKommentare(text, j);
            PdfParser parser(text, wertStart);
            PdfWert wert = parser.wert();
            ergebnis.append({text.sliced(i, j - i), i, wertStart, parser.pos(), std::move(wert)});
            i = parser.pos();
        }
    } catch (const FormatFehler&) {
        return std::nullopt;
    }
}

qsizetype dictEnde(QByteArrayView text, qsizetype start) {
    int tiefe = 0;
    qsizetype i = start;
    while (i < text.size()) {
        const char c = text[i];
        const bool doppelt = i + 1 < text.size() && text[i + 1] == c;
        if (c == '<' && doppelt) {
            ++tiefe;
            i += 2;
        } else if (c == '(' || c == '<') {
            i = stringEnde(text, i, "Dictionary");
        } else if (c == '%') {
            // A comment is white space: a bracket in it closes nothing.
            i = leerUndKommentare(text, i);
        } else if (c == '>' && doppelt) {
            i += 2;
            if (--tiefe <= 0)
                return i;
        } else {
            ++i;
        }
    }
    throw nichtGeschlossen("Dictionary");
}

std::optional<QByteArray> ohneSchluessel(QByteArrayView dict, QByteArrayView schluessel) {
    const QByteArray text = dict.toByteArray();
    qsizetype i = leerUndKommentare(text, 0);
    if (!text.sliced(i).startsWith("<<"))
        return std::nullopt;
    i += 2;
    // Each entry of the key from the end of the entry before it (so its
    // whitespace goes with it) to the end of its value.
    QList<std::pair<qsizetype, qsizetype>> weg;
    try {
        for (;;) {
            const qsizetype vorher = i;
            i = leerUndKommentare(text, i);
            if (text.sliced(i).startsWith(">>"))
                break;
            if (i >= text.size() || text[i] != '/')
                return std::nullopt;
            qsizetype j = i + 1;
            while (j < text.size() && !istPdfLeer(text[j]) && !istPdfTrenner(text[j]))
                ++j;
            PdfParser parser(text, j);
            parser.wert();
            if (QByteArrayView(text).sliced(i, j - i) == schluessel)
                weg.append({vorher, parser.pos()});
            i = parser.pos();
        }
    } catch (const FormatFehler&) {
        return std::nullopt;
    }
    QByteArray ergebnis = text;
    for (auto it = weg.crbegin(); it != weg.crend(); ++it)
        ergebnis.remove(it->first, it->second - it->first);
    return ergebnis;
}

QByteArray verweiseMitGeneration(QByteArray text, const QHash<qint64, int>& generationen) {
    if (generationen.isEmpty())
        return text;
    const QByteArrayView t(text);
    // A stream's data is no PDF syntax: only its dictionary is read.
    qsizetype grenze = t.size();
    if (const qsizetype anfang = leerUndKommentare(t, 0); t.sliced(anfang).startsWith("<<")) {
        try {
            const qsizetype ende = dictEnde(t, anfang);
            if (t.sliced(leerUndKommentare(t, ende)).startsWith("stream"))
                grenze = ende;
        } catch (const FormatFehler&) {
        }
    }
    // Where a generation 0 stands that becomes another.
    QList<Stueck> ersetzen;
    verweiseDurchlaufen(t, grenze, [&](const VerweisTreffer& v) {
        const qsizetype g = leerEnde(t, ziffernEnde(t, v.start, grenze), grenze);
        const qsizetype gEnde = ziffernEnde(t, g, grenze);
        const auto neu = generationen.constFind(v.nummer);
        if (neu != generationen.cend() && t.sliced(g, gEnde - g) == "0")
            ersetzen.append({g, gEnde, QByteArray::number(*neu)});
    });
    return ersetzen.isEmpty() ? text : mitStuecken(t, ersetzen);
}

QByteArray verweiseUmnummeriert(QByteArray text, const QHash<qint64, qint64>& nummern) {
    const QByteArrayView t(text);
    QList<Stueck> ersetzen;
    verweiseDurchlaufen(t, t.size(), [&](const VerweisTreffer& v) {
        if (const auto neu = nummern.constFind(v.nummer); neu != nummern.cend())
            ersetzen.append({v.start, ziffernEnde(t, v.start, t.size()), QByteArray::number(*neu)});
    });
    return ersetzen.isEmpty() ? text : mitStuecken(t, ersetzen);
}

QByteArray verwaisteNummernMeiden(QByteArray datei, const std::shared_ptr<const PdfRoh>& vorher) {
    if (!vorher)
        return datei;
    const PdfRoh& alt = *vorher;
    const PdfRoh neu(datei, vorher);
    if (!neu.aufBasis())
        return datei;
    const qsizetype basis = alt.daten().size();
    QList<qint64> imNachtrag;
    for (auto it = neu.versaetze().cbegin(); it != neu.versaetze().cend(); ++it)
        if (it.value() >= basis)
            imNachtrag.append(it.key());
    std::sort(imNachtrag.begin(), imNachtrag.end());
    // New objects under a number the file names without holding it.
    QHash<qint64, qint64> nummern;
    qint64 naechste = neu.groesse();
    for (const qint64 n : std::as_const(imNachtrag))
        if (n < alt.groesse() && !alt.versaetze().contains(n) && !alt.imStrom().contains(n))
            nummern.insert(n, naechste++);
    if (nummern.isEmpty())
        return datei;
    QMap<qint64, QByteArray> objekte;
    for (const qint64 n : std::as_const(imNachtrag)) {
        const std::optional<QByteArray> text = neu.objektRoh(n);
        if (!text)
            throw FormatFehler(QStringLiteral("Nachtrag der Engine lässt sich nicht lesen"));
        objekte.insert(nummern.value(n, n), verweiseUmnummeriert(*text, nummern));
    }
    // The trailer's references stay what the file's were; one the engine
    // set anew follows its object.
    std::optional<QByteArray> info;
    if (const std::optional<qint64> v = PdfRoh::verweis(neu.trailer(), "/Info");
        v && v != PdfRoh::verweis(alt.trailer(), "/Info"))
        info = QByteArray::number(nummern.value(*v, *v)) + " 0 R";
    return alt.nachtragen(objekte, info);
}

qsizetype arrayEnde(QByteArrayView text, qsizetype start) {
    int tiefe = 0;
    qsizetype i = start;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '<' && i + 1 < text.size() && text[i + 1] == '<') {
            i = dictEnde(text, i);
        } else if (c == '(' || c == '<') {
            i = stringEnde(text, i, "Array");
        } else if (c == '%') {
            i = leerUndKommentare(text, i);
        } else {
            ++i;
            if (c == '[')
                ++tiefe;
            else if (c == ']' && --tiefe <= 0)
                return i;
        }
    }
    throw nichtGeschlossen("Array");
}

}  // namespace pdf_nachtrag

// ---- Reading ----

PdfRoh::PdfRoh(QByteArray daten) : _daten(std::move(daten)) { _querverweiseLesen(); }

PdfRoh::PdfRoh(QByteArray daten, std::shared_ptr<const PdfRoh> basis) : _daten(std::move(daten)) {
    if (!basis) {
        _querverweiseLesen();
        return;
    }
    // The end of the basis must stand where it stood: a cheap guard against
    // a basis of another file, not a comparison of the bytes.
    const qsizetype alt = basis->_daten.size();
    const qsizetype ende = std::min<qsizetype>(alt, 1024);
    if (_daten.size() < alt ||
        QByteArrayView(_daten).sliced(alt - ende, ende) != QByteArrayView(basis->_daten).sliced(alt - ende, ende))
        throw Fehler(QStringLiteral("Datei beginnt nicht mit ihrer Vorversion"));
    _suchAb = alt;
    _basis = basis;
    if (!_aufBasisLesen(*basis)) {
        _aufBasis = false;
        _querverweiseLesen();
    }
}

QByteArrayView PdfRoh::_tabelleLesen(qint64 versatz) {
    const QByteArrayView text(_daten);
    const qsizetype abschnitt = versatz + 4;
    const qsizetype trailerPos = text.indexOf("trailer", abschnitt);
    if (trailerPos < 0)
        throw Fehler(QStringLiteral("Kein trailer nach dem Querverweis-Abschnitt"));

    // Lines of one field pair start a subsection, lines of three an entry.
    qint64 laufend = 0;
    qsizetype zeile = abschnitt;
    while (zeile < trailerPos) {
        qsizetype ende = zeile;
        while (ende < trailerPos && text[ende] != '\n' && text[ende] != '\r')
            ++ende;
        QByteArrayView felder[3];
        int anzahl = 0;
        for (qsizetype i = leerEnde(text, zeile, ende); i < ende; i = leerEnde(text, i, ende)) {
            qsizetype j = i;
            while (j < ende && !istLeer(text[j]))
                ++j;
            if (anzahl < 3)
                felder[anzahl] = text.sliced(i, j - i);
            ++anzahl;
            i = j;
        }
        if (anzahl == 2) {
            if (const std::optional<qint64> erste = ziffernWert(felder[0]))
                laufend = *erste;
        } else if (anzahl == 3) {
            if (felder[2] == "n" && !_versaetze.contains(laufend)) {
                if (const std::optional<qint64> lage = ziffernWert(felder[0])) {
                    _versaetze.insert(laufend, *lage);
                    // An update that replaces the object keeps this
                    // generation, so that references "n g R" still
                    // find it.
                    const std::optional<qint64> generation = ziffernWert(felder[1]);
                    if (generation && *generation > 0 && *generation <= 65535)
                        _generationen.insert(laufend, static_cast<int>(*generation));
                }
            }
            ++laufend;
        }
        zeile = ende;
        while (zeile < trailerPos && (text[zeile] == '\n' || text[zeile] == '\r'))
            ++zeile;
    }

    const qsizetype dictStart = text.indexOf("<<", trailerPos + 7);
    if (dictStart < 0)
        throw nichtGeschlossen("Dictionary");
    return text.sliced(dictStart, pdf_nachtrag::dictEnde(text, dictStart) - dictStart);
}

namespace {

// The offset after the last "startxref" of the text.
qint64 startxrefLesen(QByteArrayView text) {
    const qsizetype s = text.lastIndexOf("startxref");
    if (s < 0)
        throw FormatFehler(QStringLiteral("Kein startxref"));
    qsizetype a = s + 9;
    while (a < text.size() && !istZiffer(text[a]))
        ++a;
    const std::optional<qint64> start = ziffernWert(text.sliced(a, ziffernEnde(text, a, text.size()) - a));
    if (!start)
        throw Fehler(QStringLiteral("Keine Zahl nach startxref"));
    return *start;
}

// The trailer's /Size. New objects are numbered from it on; beyond ten
// digits no reader of ours would find them again.
// Readers take no object number past this one: a reference beyond it
// names nothing, and counting it would only push new numbers out of reach.
constexpr qint64 hoechsteGelesene = 8'388'607;

// The highest object number any "n g R" of the text names, 0 for none. A
// reference to an object the file lacks (a damaged or hand-made file: an
// /Info or a /Parent left dangling) still claims its number: a new object
// under it would turn every such reference into one to the new object.
// One pass over the bytes; the references inside packed object streams are
// not looked at.
qint64 hoechsterVerweis(QByteArrayView t) {
    qint64 hoechste = 0;
    verweiseDurchlaufen(t, t.size(), [&](const VerweisTreffer& v) {
        if (v.nummer <= hoechsteGelesene)
            hoechste = std::max(hoechste, v.nummer);
    });
    return hoechste;
}

qint64 groesseLesen(QByteArrayView trailer) {
    const std::optional<qint64> groesse = trailerZahl(trailer, "/Size");
    if (!groesse)
        throw Fehler(QStringLiteral("Trailer ohne /Size"));
    if (*groesse > maxObjektNummer)
        throw FormatFehler(QStringLiteral("Ungültige /Size im Trailer"));
    return *groesse;
}

}  // namespace

bool PdfRoh::_aufBasisLesen(const PdfRoh& basis) {
    const QByteArrayView text(_daten);
    _startxref = startxrefLesen(text);
    QSet<qint64> gelesen;
    bool neuester = true;
    // Nothing is kept when the chain does not lead back to the basis.
    const auto aufgeben = [this] {
        _versaetze.clear();
        _generationen.clear();
        _trailer.clear();
        _verschluesselt = false;
        return false;
    };
    for (qint64 versatz = _startxref;; neuester = false) {
        if (versatz == basis._startxref && versatz < basis._daten.size())
            break;
        // Classic sections past the basis, and cross-reference streams that
        // name no object in an object stream (what nachtrag() writes).
        if (versatz < basis._daten.size() || versatz >= text.size() || gelesen.contains(versatz))
            return aufgeben();
        gelesen.insert(versatz);
        QByteArrayView trailer;
        if (text.sliced(versatz).startsWith("xref")) {
            trailer = _tabelleLesen(versatz);
        } else {
            const std::optional<PdfQuerverweise::StromAbschnitt> a = PdfQuerverweise::stromAbschnitt(_daten, versatz);
            if (!a || !a->imStrom.isEmpty())
                return aufgeben();
            for (auto it = a->imText.cbegin(); it != a->imText.cend(); ++it) {
                if (_versaetze.contains(it.key()))
                    continue;
                _versaetze.insert(it.key(), it.value());
                if (const auto g = a->generationen.constFind(it.key()); g != a->generationen.cend())
                    _generationen.insert(it.key(), *g);
            }
            trailer = text.sliced(a->dictStart, a->dictEnde - a->dictStart);
        }
        if (neuester)
            _trailer = trailer.toByteArray();
        _verschluesselt = _verschluesselt || hatVerschluesselung(trailer);
        const std::optional<qint64> vorher = trailerZahl(trailer, "/Prev");
        if (!vorher || trailerZahl(trailer, "/XRefStm"))
            return aufgeben();
        versatz = *vorher;
    }
    // The basis's entries, where no newer section named the object: the
    // newest entry wins, as in a read of the whole chain.
    QHash<qint64, qint64> neu = std::move(_versaetze);
    QHash<qint64, int> neueGenerationen = std::move(_generationen);
    _versaetze = basis._versaetze;
    _generationen = basis._generationen;
    _imStrom = basis._imStrom;
    for (auto it = neu.cbegin(); it != neu.cend(); ++it) {
        _versaetze.insert(it.key(), it.value());
        _imStrom.remove(it.key());
        if (const auto g = neueGenerationen.constFind(it.key()); g != neueGenerationen.cend())
            _generationen.insert(it.key(), *g);
        else
            _generationen.remove(it.key());
    }
    _querverweise = basis._querverweise;
    if (_trailer.isEmpty())
        _trailer = basis._trailer;
    _verschluesselt = _verschluesselt || basis._verschluesselt;
    _groesseLesen();
    return true;
}

void PdfRoh::_querverweiseLesen() {
    const QByteArrayView text(_daten);
    const qsizetype n = text.size();
    _startxref = startxrefLesen(text);

    QSet<qint64> gelesen;
    bool neuester = true;
    // From the first cross-reference stream on (or a table that points at
    // one with /XRefStm), the reader of cross-reference data takes over:
    // it reads that section and every earlier one, and what newer tables
    // said stays in force.
    const auto stroemeLesen = [&](qint64 versatz) {
        std::optional<PdfQuerverweise> q = PdfQuerverweise::lesen(_daten);
        if (!q)
            throw FormatFehler(QStringLiteral("Querverweis-Stream wird nicht gelesen"));
        QHash<qint64, qint64> imText;
        QSet<qint64> imStrom;
        QHash<qint64, int> generationen;
        q->eintraegeAufteilen(imText, imStrom, generationen);
        for (auto it = imText.cbegin(); it != imText.cend(); ++it) {
            if (_versaetze.contains(it.key()))
                continue;
            _versaetze.insert(it.key(), it.value());
            if (const auto g = generationen.constFind(it.key()); g != generationen.cend())
                _generationen.insert(it.key(), *g);
        }
        for (const qint64 nummer : std::as_const(imStrom))
            if (!_versaetze.contains(nummer))
                _imStrom.insert(nummer);
        _querverweise = std::make_shared<const PdfQuerverweise>(std::move(*q));
        if (!neuester || versatz < 0 || versatz >= n)
            return;
        // The newest section is a stream: its dictionary is the trailer.
        const qsizetype obj = text.indexOf("obj", versatz);
        const qsizetype dictStart = obj < 0 ? -1 : text.indexOf("<<", obj);
        if (dictStart < 0 || dictStart - obj > 64)
            throw FormatFehler(QStringLiteral("Querverweis-Stream wird nicht gelesen"));
        _trailer = text.sliced(dictStart, pdf_nachtrag::dictEnde(text, dictStart) - dictStart).toByteArray();
        _verschluesselt = _verschluesselt || hatVerschluesselung(_trailer);
    };
    for (qint64 versatz = _startxref; !gelesen.contains(versatz);) {
        gelesen.insert(versatz);
        if (versatz >= n || !text.sliced(versatz).startsWith("xref")) {
            stroemeLesen(versatz);
            break;
        }
        const QByteArrayView trailer = _tabelleLesen(versatz);
        if (neuester)
            _trailer = trailer.toByteArray();
        neuester = false;
        _verschluesselt = _verschluesselt || hatVerschluesselung(trailer);
        if (trailerZahl(trailer, "/XRefStm")) {
            stroemeLesen(-1);
            break;
        }
        const std::optional<qint64> vorher = trailerZahl(trailer, "/Prev");
        if (!vorher)
            break;
        versatz = *vorher;
    }
    _groesseLesen();
}

// The trailer's /Size, but never below an object the file holds: new
// objects are numbered from it, and a /Size too small (damaged or hostile
// files) would have them replace existing ones.
void PdfRoh::_groesseLesen() {
    _tabellenGroesse = groesseLesen(_trailer);
    for (auto it = _versaetze.cbegin(); it != _versaetze.cend(); ++it)
        _tabellenGroesse = std::max(_tabellenGroesse, it.key() + 1);
    for (const qint64 n : _imStrom)
        _tabellenGroesse = std::max(_tabellenGroesse, n + 1);
    // What the basis refers to its own size covers; only the appended
    // bytes are looked through.
    _groesse = std::max(_tabellenGroesse, hoechsterVerweis(QByteArrayView(_daten).sliced(_suchAb)) + 1);
    if (_basis && _suchAb > 0)
        _groesse = std::max(_groesse, _basis->_groesse);
}

std::optional<qsizetype> PdfRoh::_inhaltStart(qint64 nummer) const {
    const auto it = _versaetze.constFind(nummer);
    if (it == _versaetze.constEnd())
        return std::nullopt;
    const qsizetype obj = _daten.indexOf("obj", std::min<qint64>(*it, _daten.size()));
    return obj < 0 ? _daten.size() : obj + 3;
}

std::optional<QByteArray> PdfRoh::_stromObjekt(qint64 nummer) const {
    if (!_querverweise || !_imStrom.contains(nummer))
        return std::nullopt;
    const std::optional<QByteArray> text = _querverweise->stromObjektText(nummer);
    if (!text)
        return text;
    // Comments before an object in its stream ("%% Object stream: object
    // 2") are white space, as on a header line.
    return getrimmt(*text, leerUndKommentare(*text, 0), text->size());
}

std::optional<QByteArray> PdfRoh::objekt(qint64 nummer) const {
    const std::optional<qsizetype> start = _inhaltStart(nummer);
    if (!start)
        return _stromObjekt(nummer);
    const QByteArrayView text(_daten);
    const auto ohneEnde = [nummer] {
        return Fehler(QStringLiteral("Objekt {0} ohne endobj"), {QString::number(nummer)});
    };
    // A comment is white space: one on the header line ("1 0 obj % …")
    // does not belong to the object's text.
    const qsizetype inhalt = leerUndKommentare(text, *start);
    if (text.sliced(inhalt).startsWith("<<")) {
        // "stream" counts only where the keyword can stand: right after the
        // object's dictionary, never inside a string or a comment.
        qsizetype dictEnde = -1;
        try {
            dictEnde = pdf_nachtrag::dictEnde(text, inhalt);
        } catch (const FormatFehler&) {
        }
        if (dictEnde >= 0) {
            const qsizetype schluessel = leerUndKommentare(text, dictEnde);
            if (text.sliced(schluessel).startsWith("stream"))
                return getrimmt(text, inhalt, dictEnde);
            const qsizetype ende = text.indexOf("endobj", dictEnde);
            if (ende < 0)
                throw ohneEnde();
            return getrimmt(text, inhalt, ende);
        }
    }
    const qsizetype ende = text.indexOf("endobj", inhalt);
    if (ende < 0)
        throw ohneEnde();
    return getrimmt(text, inhalt, ende);
}

std::optional<QByteArray> PdfRoh::objektRoh(qint64 nummer) const {
    const std::optional<qsizetype> start = _inhaltStart(nummer);
    if (!start)
        return _stromObjekt(nummer);
    const QByteArrayView text(_daten);
    // Comments count as white space, as for objekt().
    const qsizetype inhalt = leerUndKommentare(text, *start);
    qsizetype suchAb = inhalt;
    if (text.sliced(inhalt).startsWith("<<")) {
        qsizetype dictEnde = -1;
        try {
            dictEnde = pdf_nachtrag::dictEnde(text, inhalt);
        } catch (const FormatFehler&) {
        }
        if (dictEnde >= 0) {
            suchAb = dictEnde;
            // Optional whitespace, "stream" and a line end, within 16 characters.
            const QByteArrayView danach = text.sliced(dictEnde, std::min<qsizetype>(16, text.size() - dictEnde));
            qsizetype k = 0;
            while (k < danach.size() && istPdfLeer(danach[k]))
                ++k;
            if (danach.sliced(k).startsWith("stream")) {
                k += 6;
                qsizetype datenStart = -1;
                if (danach.sliced(k).startsWith("\r\n"))
                    datenStart = dictEnde + k + 2;
                else if (k < danach.size() && (danach[k] == '\n' || danach[k] == '\r'))
                    datenStart = dictEnde + k + 1;
                if (datenStart >= 0) {
                    std::optional<qint64> laenge;
                    try {
                        PdfParser parser(text.sliced(inhalt, dictEnde - inhalt).toByteArray());
                        const std::shared_ptr<const PdfDict> dict = parser.wert().dict();
                        const PdfWert* wert = dict ? dict->wert("/Length") : nullptr;
                        if (wert && wert->ganzzahl()) {
                            laenge = wert->ganzzahl();
                        } else if (wert && wert->verweis() && wert->verweis()->nummer != nummer) {
                            bool ok = false;
                            const qint64 l = objekt(wert->verweis()->nummer).value_or(QByteArray()).toLongLong(&ok);
                            if (ok)
                                laenge = l;
                        }
                    } catch (const Fehler&) {
                    }
                    if (laenge && *laenge >= 0 && *laenge <= text.size() - datenStart) {
                        suchAb = datenStart + *laenge;
                    } else {
                        const qsizetype endstream = text.indexOf("endstream", dictEnde);
                        if (endstream >= 0)
                            suchAb = endstream;
                    }
                }
            }
        }
    }
    const qsizetype ende = text.indexOf("endobj", suchAb);
    if (ende < 0)
        return std::nullopt;
    return getrimmt(text, inhalt, ende);
}

std::optional<QByteArray> PdfRoh::dict(qint64 nummer) const {
    const std::optional<QByteArray> text = objekt(nummer);
    if (!text || !text->startsWith("<<"))
        return std::nullopt;
    return text->left(pdf_nachtrag::dictEnde(*text, 0));
}

std::optional<qint64> PdfRoh::verweis(QByteArrayView text, QByteArrayView schluessel) {
    // A dictionary is read entry by entry: the key's text inside a string
    // (a comment's /Contents, an /ID) or a nested dictionary (an /MK, an
    // action) is not the key. The last entry of a key counts, as for the
    // parser; one whose value is no reference gives none.
    if (const std::optional<QList<pdf_nachtrag::DictEintrag>> liste = pdf_nachtrag::dictEintraege(text)) {
        std::optional<qint64> nummer;
        for (const pdf_nachtrag::DictEintrag& e : *liste) {
            if (e.schluessel == schluessel) {
                const std::optional<PdfVerweis> v = e.wert.verweis();
                nummer = v ? std::optional<qint64>(v->nummer) : std::nullopt;
            }
        }
        return nummer;
    }
    // A damaged dictionary that does not parse is searched as text.
    if (const auto treffer = verweisNach(text, schluessel))
        return treffer->nummer;
    return std::nullopt;
}

QList<qint64> PdfRoh::mitSchluessel(QByteArrayView schluessel) const {
    QList<qint64> nummern;
    if (schluessel.isEmpty())
        return nummern;
    const QByteArrayView text(_daten);
    qsizetype erster = text.indexOf(schluessel, _suchAb);
    if (erster < 0)
        return nummern;
    // The objects by offset, sorted once a key is found; only those in the
    // bytes looked through can hold it.
    std::vector<std::pair<qint64, qint64>> lagen;  // offset, number
    for (auto it = _versaetze.constBegin(); it != _versaetze.constEnd(); ++it)
        if (it.value() >= _suchAb)
            lagen.emplace_back(it.value(), it.key());
    std::sort(lagen.begin(), lagen.end());

    QSet<qint64> gesehen;
    for (qsizetype i = erster; i >= 0; i = text.indexOf(schluessel, i + 1)) {
        auto it = std::upper_bound(lagen.begin(), lagen.end(), std::pair<qint64, qint64>(i, INT64_MAX));
        if (it == lagen.begin())
            continue;
        const qint64 nummer = std::prev(it)->second;
        if (!gesehen.contains(nummer)) {
            gesehen.insert(nummer);
            nummern.append(nummer);
        }
    }
    return nummern;
}

// ---- Appending ----

void PdfNachtrag::anhaengenAn(QByteArray& pdf) const {
    if (_bytes.isEmpty())
        return;
    if (pdf.size() != _basis)
        throw Fehler(QStringLiteral("Nachtrag passt nicht zur Datei"));
    // Growing by append would copy the whole file into a new block; a
    // reserve lets the allocator extend or move a large block by its pages.
    // The room beyond serves the next passes' small updates.
    if (pdf.capacity() - pdf.size() < _bytes.size())
        pdf.reserve(pdf.size() + _bytes.size() + std::max<qsizetype>(_bytes.size(), 65536));
    pdf.append(_bytes);
}

QByteArray PdfRoh::nachtragen(const QMap<qint64, QByteArray>& objekte,
                              const std::optional<QByteArray>& neueInfo) const {
    const PdfNachtrag neu = nachtrag(objekte, neueInfo);
    QByteArray aus;
    aus.reserve(_daten.size() + neu.bytes().size());
    aus.append(_daten);
    neu.anhaengenAn(aus);
    return aus;
}

bool PdfRoh::querverweisStrom() const {
    const qsizetype i = _startxref >= 0 && _startxref < _daten.size() ? leerEnde(_daten, _startxref, _daten.size()) : -1;
    return i >= 0 && !QByteArrayView(_daten).sliced(i).startsWith("xref");
}

PdfNachtrag PdfRoh::nachtrag(const QMap<qint64, QByteArray>& objekte,
                             const std::optional<QByteArray>& neueInfo, bool alsStrom) const {
    if (_verschluesselt) {
        throw FormatFehler(
            QStringLiteral("Verschlüsselte PDF-Datei: ein Nachtrag wäre unverschlüsselt und unlesbar"));
    }
    // /Root, /Info and /ID as their text stands in the old trailer.
    const QByteArrayView trailer(_trailer);
    std::optional<QByteArray> wurzel;
    std::optional<QByteArray> info;
    std::optional<QByteArray> id;
    if (const auto dict = eintraege(trailer)) {
        wurzel = wertText(dict, trailer, "/Root", PdfWert::Art::verweis);
        info = wertText(dict, trailer, "/Info", PdfWert::Art::verweis);
        id = wertText(dict, trailer, "/ID", PdfWert::Art::liste);
    } else {
        const auto bereich = [&](const std::optional<VerweisTreffer>& t) -> std::optional<QByteArray> {
            if (!t)
                return std::nullopt;
            return trailer.sliced(t->start, t->ende - t->start).toByteArray();
        };
        wurzel = bereich(verweisNach(trailer, "/Root"));
        info = bereich(verweisNach(trailer, "/Info"));
        // Only an array that reads as one: a piece of a broken one could
        // leave a string open in the new trailer.
        for (qsizetype i = trailer.indexOf("/ID"); i >= 0 && !id; i = trailer.indexOf("/ID", i + 1)) {
            const qsizetype klammer = leerEnde(trailer, i + 3, trailer.size());
            if (klammer >= trailer.size() || trailer[klammer] != '[')
                continue;
            try {
                const QByteArray text =
                    trailer.sliced(klammer, pdf_nachtrag::arrayEnde(trailer, klammer) - klammer).toByteArray();
                PdfParser parser(text);
                if (parser.wert().liste() && parser.pos() == text.size())
                    id = text;
            } catch (const FormatFehler&) {
            }
            break;
        }
    }
    if (!wurzel)
        throw Fehler(QStringLiteral("Trailer ohne /Root"));

    qsizetype umfang = 256;
    for (const QByteArray& text : objekte)
        umfang += text.size() + 64;
    // Offsets count from the start of the file: the update follows its
    // `basis` bytes.
    const qsizetype basis = _daten.size();
    QByteArray aus;
    aus.reserve(umfang);
    if (!_daten.endsWith('\n'))
        aus.append('\n');

    QList<std::pair<qint64, qsizetype>> lagen;
    for (auto it = objekte.constBegin(); it != objekte.constEnd(); ++it) {
        if (it.key() <= 0 || it.key() > maxObjektNummer)
            throw Fehler(QStringLiteral("Ungültige Objektnummer {0}"), {QString::number(it.key())});
        lagen.append({it.key(), basis + aus.size()});
        aus.append(QByteArray::number(it.key())).append(' ').append(QByteArray::number(generation(it.key())));
        aus.append(" obj\n").append(pdf_nachtrag::verweiseMitGeneration(it.value(), _generationen));
        aus.append("\nendobj\n");
    }

    const qsizetype abschnitt = basis + aus.size();
    const qint64 hoechste = lagen.isEmpty() ? 0 : lagen.last().first;
    // /Size counts the objects the file holds: a number only a dangling
    // reference claims stays out of it (readers take a larger /Size for a
    // damaged table), and groesse() finds it again by the reference.
    qint64 groesse = std::max(_tabellenGroesse, hoechste + 1);
    // Runs of consecutive numbers, each a subsection.
    const auto laeufe = [](const QList<std::pair<qint64, qsizetype>>& l, const auto& je) {
        for (qsizetype i = 0; i < l.size();) {
            qsizetype j = i + 1;
            while (j < l.size() && l[j].first == l[j - 1].first + 1)
                ++j;
            je(i, j);
            i = j;
        }
    };
    QByteArray schluss;
    if (alsStrom) {
        // The stream names itself; offsets take as many bytes as the
        // largest needs, generations two.
        const qint64 eigene = std::max(groesse, _groesse);
        groesse = eigene + 1;
        lagen.append({eigene, abschnitt});
        int breite = 1;
        while (breite < 8 && (abschnitt >> (8 * breite)) != 0)
            ++breite;
        QByteArray index;
        QByteArray daten;
        daten.reserve(lagen.size() * (3 + breite));
        laeufe(lagen, [&](qsizetype i, qsizetype j) {
            index.append(index.isEmpty() ? "" : " ").append(QByteArray::number(lagen[i].first));
            index.append(' ').append(QByteArray::number(j - i));
            for (; i < j; ++i) {
                daten.append(char(1));
                for (int b = breite - 1; b >= 0; --b)
                    daten.append(char((lagen[i].second >> (8 * b)) & 0xFF));
                const int g = lagen[i].first == eigene ? 0 : generation(lagen[i].first);
                daten.append(char((g >> 8) & 0xFF)).append(char(g & 0xFF));
            }
        });
        aus.append(QByteArray::number(eigene)).append(" 0 obj\n<< /Type /XRef /Size ");
        aus.append(QByteArray::number(groesse)).append(" /W [1 ").append(QByteArray::number(breite));
        aus.append(" 2] /Index [").append(index).append("] /Length ").append(QByteArray::number(daten.size()));
        schluss = " >>\nstream\n" + daten + "\nendstream\nendobj\n";
    } else {
        aus.append("xref\n0 1\n0000000000 65535 f\r\n");
        laeufe(lagen, [&](qsizetype i, qsizetype j) {
            aus.append(QByteArray::number(lagen[i].first)).append(' ').append(QByteArray::number(j - i)).append('\n');
            for (; i < j; ++i) {
                aus.append(QByteArray::number(lagen[i].second).rightJustified(10, '0')).append(' ');
                aus.append(QByteArray::number(generation(lagen[i].first)).rightJustified(5, '0')).append(" n\r\n");
            }
        });
        aus.append("trailer\n<< /Size ").append(QByteArray::number(groesse));
        schluss = " >>\n";
    }
    aus.append(" /Root ").append(*wurzel);
    if (neueInfo)
        aus.append(" /Info ").append(*neueInfo);
    else if (info)
        aus.append(" /Info ").append(*info);
    if (id)
        aus.append(" /ID ").append(*id);
    aus.append(" /Prev ").append(QByteArray::number(_startxref));
    aus.append(schluss).append("startxref\n").append(QByteArray::number(abschnitt)).append("\n%%EOF\n");
    return PdfNachtrag(std::move(aus), basis);
}

}  // namespace velmor
