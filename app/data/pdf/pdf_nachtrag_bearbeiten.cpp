// Editing object texts for the own save passes.
#include "data/pdf/pdf_nachtrag_bearbeiten.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor {

using namespace pdf_objekte::zeichen;

// Hands out the next free object number and records the text under it at once. Callers can
// therefore write a reference to the new object into other texts before anything is appended to
// the file.
qint64 PdfAenderungen::neu(QByteArray text) {
    const qint64 nummer = _naechste++;
    _objekte.insert(nummer, std::move(text));
    return nummer;
}

// Looks only at the texts recorded here. None means the object has not been changed, not that the
// file lacks it.
std::optional<QByteArray> PdfAenderungen::geaendert(qint64 nummer) const {
    const auto it = _objekte.constFind(nummer);
    if (it == _objekte.constEnd())
        return std::nullopt;
    return *it;
}

// The recorded text takes precedence over the file, so a later step builds on what an earlier one
// wrote. A recorded text that is no dictionary gives none instead of falling back to the file's
// older version.
std::optional<QByteArray> PdfAenderungen::dict(qint64 nummer) const {
    if (const auto text = geaendert(nummer)) {
        if (!text->startsWith("<<"))
            return std::nullopt;
        // Cuts off what follows the dictionary, such as stream data. An unclosed dictionary makes
        // dictEnde fail rather than give a partial text.
        return text->left(pdf_nachtrag::dictEnde(*text, 0));
    }
    return _roh.dict(nummer);
}

// The recorded objects decide whether there is an update at all: without one the result is empty,
// even when neueInfo is given.
PdfNachtrag PdfAenderungen::nachtrag(const std::optional<QByteArray>& neueInfo) const {
    if (_objekte.isEmpty())
        return {};
    return _roh.nachtrag(_objekte, neueInfo);
}

namespace pdf_nachtrag {

// Expects i on the opening delimiter and gives the index after the closing one, or the text's size
// when the string never closes. Literal strings may nest balanced parentheses, hence the depth
// count.
qsizetype stringTokenEnde(QByteArrayView text, qsizetype i) {
    if (i < text.size() && text[i] == '<') {
        const qsizetype zu = text.indexOf('>', i + 1);
        return zu < 0 ? text.size() : zu + 1;
    }
    int tiefe = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            // A backslash takes the next character with it, so an escaped parenthesis does not
            // count: "(a\)b)" ends at 6, not at 4. A backslash at the very end moves i past the
            // text, which is why the size is returned below and not i.
            i += 2;
            continue;
        }
        ++i;
        if (c == '(')
            ++tiefe;
        else if (c == ')' && --tiefe == 0)
            return i;
    }
    return text.size();
}

// Answers each position with the start of the innermost dictionary around it, or none inside a
// string or outside every dictionary. The positions must be ascending, because the text is walked
// only once and p never goes back. In "<</A<</B 1>>>>" position 2 gives 0 and position 6 gives 4.
QList<std::optional<qsizetype>> _innersteDicts(QByteArrayView text, const QList<qsizetype>& positionen) {
    QList<std::optional<qsizetype>> ergebnis;
    ergebnis.reserve(positionen.size());
    QList<qsizetype> offen;  // starts of the dictionaries open at i
    qsizetype i = 0;
    qsizetype p = 0;
    // Answers the positions before `bis` that are still waiting, using the dictionaries open right
    // now. It must therefore run before `offen` changes for the characters in question.
    const auto antworten = [&](qsizetype bis, bool imString) {
        for (; p < positionen.size() && positionen[p] < bis; ++p) {
            if (imString || offen.isEmpty())
                ergebnis.append(std::nullopt);
            else
                ergebnis.append(offen.last());
        }
    };
    while (i < text.size() && p < positionen.size()) {
        const char c = text[i];
        const bool doppelt = i + 1 < text.size() && text[i + 1] == c;
        if (c == '(' || (c == '<' && !doppelt)) {
            // Positions on the string's first character count as outside.
            antworten(i + 1, false);
            const qsizetype ende = stringTokenEnde(text, i);
            // The whole string is passed over in one step, so "<<" or ">>" written inside it
            // cannot open or close a dictionary.
            antworten(ende, true);
            i = ende;
            continue;
        }
        antworten(i + 1, false);
        if (c == '<' && doppelt) {
            offen.append(i);
            i += 2;
            // A position on the second "<" lies inside the new dictionary.
            antworten(i, false);
        } else if (c == '>' && doppelt) {
            // A stray ">>" with nothing open is ignored. The first ">" was answered above as still
            // inside, the second counts as outside.
            if (!offen.isEmpty())
                offen.removeLast();
            i += 2;
            antworten(i, false);
        } else {
            ++i;
        }
    }
    // Positions at or past the end of the text still get an answer, so the result has one entry
    // for each position and callers can index both lists alike.
    antworten(std::numeric_limits<qsizetype>::max(), false);
    return ergebnis;
}

std::optional<qsizetype> _innerstesDict(QByteArrayView text, qsizetype position) {
    return _innersteDicts(text, {position}).value(0);
}

// Ordered by key first, then as mitSchluessel delivers them. An object holding several of the keys
// appears once, at the place of the first key that found it.
QList<qint64> mitSchluesseln(const PdfRoh& roh, std::initializer_list<QByteArrayView> schluessel) {
    QList<qint64> objekte;
    QSet<qint64> schon;
    for (const QByteArrayView s : schluessel) {
        for (const qint64 nummer : roh.mitSchluessel(s)) {
            if (!schon.contains(nummer)) {
                schon.insert(nummer);
                objekte.append(nummer);
            }
        }
    }
    return objekte;
}

// Finds the dictionaries that directly hold a match of `marke` and passes each to jeDict, inner
// ones before those around them. An inline one becomes an object of its own, with a reference left
// in its place: if the new number is 20, "<</Kids[<</T(a)>>]>>" with the marker "/T" turns into
// "<</Kids[ 20 0 R ]>>". An object whose only marked dictionary is its outermost one gets no new
// text here.
void markierteDicts(PdfAenderungen& aenderungen, const QList<qint64>& objekte, const QRegularExpression& marke,
                    const std::function<void(const MarkiertesDict&)>& jeDict) {
    struct Gruppe {
        qsizetype start;
        qsizetype ende;
        QList<qsizetype> marken;  // positions in the object's dictionary
        QList<qsizetype> kinder;  // indices of the groups directly inside
        // Starts as the holding object's number and becomes the group's own once its text is
        // written. References to the group are built from it, so it must be set before the
        // enclosing group's turn.
        qint64 nummer = 0;
    };
    for (const qint64 nummer : objekte) {
        const std::optional<QByteArray> dict = aenderungen.dict(nummer);
        if (!dict)
            continue;
        // Latin-1 maps each byte to one character, so the match positions can be used as byte
        // positions in the dictionary.
        const QString alsText = QString::fromLatin1(*dict);
        QList<qsizetype> positionen;
        for (auto it = marke.globalMatch(alsText); it.hasNext();)
            positionen.append(it.next().capturedStart());
        if (positionen.isEmpty())
            continue;
        const QList<std::optional<qsizetype>> starts = _innersteDicts(*dict, positionen);
        QMap<qsizetype, QList<qsizetype>> nachStart;
        for (qsizetype k = 0; k < positionen.size(); ++k) {
            // A match inside a string has no dictionary start and is dropped here.
            if (starts[k])
                nachStart[*starts[k]].append(positionen[k]);
        }
        if (nachStart.isEmpty())
            continue;
        // A dictionary inline in a stream's dictionary stays where it is:
        // rewriting the holder would need its data as well.
        const bool strom = nachStart.lastKey() > 0 && istStrom(aenderungen.roh(), nummer) &&
                           !aenderungen.geaendert(nummer);
        // The groups in text order, each below the nearest one enclosing it
        // (-1: directly in the object's dictionary).
        QList<Gruppe> gruppen;
        QList<qsizetype> oben;  // top-level groups written inline
        QList<qsizetype> offen;
        for (auto it = nachStart.cbegin(); it != nachStart.cend(); ++it) {
            // Only the inline groups of a stream are left out; a group at 0, the stream's own
            // dictionary, is still reported.
            if (strom && it.key() > 0)
                continue;
            const qsizetype ende = dictEnde(*dict, it.key());
            // The map yields the starts in ascending order, so after dropping the groups that end
            // before this one, the last open group is the nearest one enclosing it.
            while (!offen.isEmpty() && gruppen[offen.last()].ende <= it.key())
                offen.removeLast();
            const qsizetype index = gruppen.size();
            gruppen.append({it.key(), ende, it.value(), {}, nummer});
            // Groups right below the outermost dictionary go to `oben` rather than to its
            // `kinder`, because the outermost one need not be a group itself: it is one only when
            // it holds a marker directly.
            if (!offen.isEmpty() && gruppen[offen.last()].start > 0)
                gruppen[offen.last()].kinder.append(index);
            else if (it.key() > 0)
                oben.append(index);
            offen.append(index);
        }
        // The text from `von` to `bis` with the given groups (ascending,
        // inside that range) replaced by references to their objects; the
        // markers move with the text.
        const auto mitVerweisen = [&](qsizetype von, qsizetype bis, const QList<qsizetype>& innen,
                                      QList<qsizetype>* marken) {
            QByteArray text;
            // The place in the original dictionary up to which the text has been taken over,
            // either copied or replaced by a reference.
            qsizetype lage = von;
            qsizetype m = 0;
            const auto markenBis = [&](qsizetype grenze) {
                // The new place is the length written so far plus the distance from `lage`. With a
                // group from 10 to 24 replaced by the eight characters " 20 0 R ", 18 are written
                // and a marker at 30 moves to 18 + 30 - 24 = 24.
                for (; marken && m < marken->size() && (*marken)[m] < grenze; ++m)
                    (*marken)[m] = text.size() + (*marken)[m] - lage;
            };
            for (const qsizetype k : innen) {
                markenBis(gruppen[k].start);
                text += QByteArrayView(*dict).sliced(lage, gruppen[k].start - lage);
                text += " " + QByteArray::number(gruppen[k].nummer) + " 0 R ";
                lage = gruppen[k].ende;
            }
            markenBis(bis);
            text += QByteArrayView(*dict).sliced(lage, bis - lage);
            return text;
        };
        // From the last dictionary to the first, so that the inner ones
        // have their numbers when the outer ones are written.
        for (qsizetype k = gruppen.size() - 1; k >= 0; --k) {
            Gruppe& g = gruppen[k];
            MarkiertesDict markiert;
            markiert.marken = g.marken;
            markiert.text = mitVerweisen(g.start, g.ende, g.start > 0 ? g.kinder : oben, &markiert.marken);
            markiert.behaelter = nummer;
            markiert.nummer = g.start > 0 ? aenderungen.neu(markiert.text) : nummer;
            g.nummer = markiert.nummer;
            jeDict(markiert);
        }
        if (!oben.isEmpty()) {
            // The holding object keeps whatever followed its dictionary.
            const QByteArray ganz =
                aenderungen.geaendert(nummer).value_or(aenderungen.roh().objektRoh(nummer).value_or(*dict));
            aenderungen.setzen(nummer, mitVerweisen(0, dict->size(), oben, nullptr) + ganz.mid(dict->size()));
        }
    }
}

// Reads the string token that follows optional whitespace and gives its text with the index after
// it, so a caller can read on from there: "  (ab) 1" from 0 gives "ab" and 6. Anything other than
// a closed string gives none.
std::optional<std::pair<QString, qsizetype>> textAb(QByteArrayView text, qsizetype ab) {
    qsizetype i = ab;
    while (i < text.size() && istPdfLeer(text[i]))
        ++i;
    if (i >= text.size())
        return std::nullopt;
    if (text[i] == '(') {
        // Without an unescaped ")" inside.
        for (qsizetype j = i + 1; j < text.size(); ++j) {
            if (text[j] == '\\') {
                ++j;
            } else if (text[j] == ')') {
                return std::pair{pdfTextLesen(text.sliced(i, j + 1 - i)), j + 1};
            }
        }
        return std::nullopt;
    }
    // A second "<" would open a dictionary, not a hexadecimal string.
    if (text[i] == '<' && (i + 1 >= text.size() || text[i + 1] != '<')) {
        for (qsizetype j = i + 1; j < text.size(); ++j) {
            const char c = text[j];
            if (c == '>')
                return std::pair{pdfTextLesen(text.sliced(i, j + 1 - i)), j + 1};
            if (hexWert(c) < 0 && !istPdfLeer(c))
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// A plain byte search without parsing the dictionary. Only the first occurrence of the key is
// tried; when no string follows it, the result is none.
std::optional<QString> textNach(QByteArrayView text, QByteArrayView schluessel) {
    const qsizetype k = text.indexOf(schluessel);
    if (k < 0)
        return std::nullopt;
    if (const auto t = textAb(text, k + schluessel.size()))
        return t->first;
    return std::nullopt;
}

// The pattern demands a string delimiter after the key, so longer keys such as /TU or /Type do not
// match.
std::optional<QString> _tLesen(QByteArrayView dict) {
    static const QRegularExpression t(QStringLiteral("/T\\s*[(<]"));
    const QString alsText = QString::fromLatin1(dict);
    const QRegularExpressionMatch m = t.match(alsText);
    if (!m.hasMatch())
        return std::nullopt;
    // The match ends with the delimiter, so one step back is where the token starts.
    const qsizetype start = m.capturedEnd() - 1;
    return pdfTextLesen(dict.sliced(start, stringTokenEnde(dict, start) - start));
}

// Leaves one entry of the key with the given name, whether the key was there once, several times
// or not at all: "<</AS /Off>>" with /AS and /Yes becomes "<</AS /Yes>>". Both key and name are
// passed with their slash.
QByteArray _nameSetzen(QByteArrayView dict, QByteArrayView schluessel, QByteArrayView name) {
    if (const std::optional<QList<DictEintrag>> eintraege = dictEintraege(dict)) {
        // Replaced from the last entry of the key to the first, so that the
        // earlier places stay where they are; the first takes the name.
        const QByteArray eintrag = schluessel.toByteArray() + ' ' + name.toByteArray();
        const auto erster = std::find_if(eintraege->cbegin(), eintraege->cend(),
                                         [&](const DictEintrag& e) { return e.schluessel == schluessel; });
        if (erster == eintraege->cend())
            return mitEintraegen(dict, eintrag);
        QByteArray ergebnis = dict.toByteArray();
        // The iterator steps back before the body runs, so the last round still handles `erster`
        // itself, the one entry that is replaced rather than removed.
        for (auto it = eintraege->cend(); it != erster;) {
            --it;
            if (it->schluessel == schluessel)
                ergebnis.replace(it->start, it->ende - it->start, it == erster ? eintrag : QByteArray());
        }
        return ergebnis;
    }
    // Used only for a text that does not parse as a dictionary. The name ends at whitespace or at
    // a delimiter, so a key written directly after it is not swallowed.
    static const QString nameZeichen = QStringLiteral("\\s*/[^\\s/<>\\[\\]()]*");
    const QRegularExpression muster(QRegularExpression::escape(QString::fromLatin1(schluessel)) + nameZeichen);
    const QString alsText = QString::fromLatin1(dict);
    const QRegularExpressionMatch m = muster.match(alsText);
    QByteArray ergebnis = dict.toByteArray();
    const QByteArray eintrag = schluessel.toByteArray() + ' ' + name.toByteArray();
    if (m.hasMatch())
        return ergebnis.replace(m.capturedStart(), m.capturedLength(), eintrag);
    return mitEintraegen(dict, eintrag);
}

// Undoes the "#XX" escapes of a name. The bytes are collected first and decoded together, because
// one character may span several escapes: "/J#C3#A4" gives "Jä". A "#" without two hexadecimal
// digits after it stays as it is.
QString _nameLesen(QByteArrayView name) {
    const QByteArrayView rumpf = name.startsWith('/') ? name.sliced(1) : name;
    QByteArray bytes;
    bytes.reserve(rumpf.size());
    for (qsizetype i = 0; i < rumpf.size(); ++i) {
        if (rumpf[i] == '#' && i + 2 < rumpf.size()) {
            const int hoch = hexWert(rumpf[i + 1]);
            const int tief = hexWert(rumpf[i + 2]);
            if (hoch >= 0 && tief >= 0) {
                bytes.append(static_cast<char>(hoch * 16 + tief));
                i += 2;
                continue;
            }
        }
        bytes.append(rumpf[i]);
    }
    return QString::fromUtf8(bytes);
}

// Puts the entries before the closing ">>": "<</A 1>>" with "/B 2" gives "<</A 1 /B 2 >>". It does
// not look for a key already present, so a caller replacing an entry has to remove the old one
// first. The text should end exactly at its ">>".
QByteArray mitEintraegen(QByteArrayView dict, QByteArrayView eintraege) {
    QByteArray text = dict.toByteArray();
    if (text.endsWith(">>"))
        text.chop(2);
    return text + ' ' + eintraege.toByteArray() + " >>";
}

// Removes each entry of the key; a dictionary without it comes back unchanged, and none means only
// that the text does not parse.
std::optional<QByteArray> ohneEintrag(QByteArrayView dict, QByteArrayView schluessel) {
    const std::optional<QList<DictEintrag>> eintraege = dictEintraege(dict);
    if (!eintraege)
        return std::nullopt;
    QByteArray text = dict.toByteArray();
    // From back to front, since removing an entry would shift the offsets of those after it.
    for (auto it = eintraege->crbegin(); it != eintraege->crend(); ++it) {
        if (it->schluessel == schluessel)
            text.remove(it->start, it->ende - it->start);
    }
    return text;
}

// The value as written, so a reference comes back as "12 0 R" and is not followed. With a repeated
// key the first entry counts. None stands both for a missing key and for a text that does not
// parse.
std::optional<QByteArray> eintragWert(QByteArrayView dict, QByteArrayView schluessel) {
    const std::optional<QList<DictEintrag>> eintraege = dictEintraege(dict);
    if (!eintraege)
        return std::nullopt;
    for (const DictEintrag& e : *eintraege) {
        if (e.schluessel == schluessel)
            return dict.sliced(e.wertStart, e.ende - e.wertStart).toByteArray();
    }
    return std::nullopt;
}

// objekt() stops at a stream's dictionary while objektRoh() includes the data, so the longer
// content gives a stream away. A missing object is no stream.
bool istStrom(const PdfRoh& roh, qint64 nummer) {
    const std::optional<QByteArray> koerper = roh.objekt(nummer);
    const std::optional<QByteArray> ganz = roh.objektRoh(nummer);
    return koerper && ganz && ganz->size() > koerper->size();
}

// Follows the trailer's /Root to the catalog's /Metadata and handles a stream that holds zlib data
// without naming a filter, which a reader would take for the packet itself. It is replaced by the
// inflated XML in an incremental update. Whenever a step does not fit, the file comes back as it
// was.
QByteArray metadatenEntpackt(QByteArray datei) {
    // XMP packets are small; one that inflates beyond this is no packet.
    constexpr qint64 maxXmp = 67'108'864;
    try {
        const PdfRoh roh(datei);
        const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
        const std::optional<QByteArray> katalog = wurzel ? roh.dict(*wurzel) : std::nullopt;
        const std::optional<qint64> nummer = katalog ? PdfRoh::verweis(*katalog, "/Metadata") : std::nullopt;
        const std::optional<QByteArray> dict = nummer ? roh.dict(*nummer) : std::nullopt;
        const std::optional<QByteArray> ganz = nummer ? roh.objektRoh(*nummer) : std::nullopt;
        // With a /Filter the compression is declared, and readers inflate the data themselves.
        if (!dict || !ganz || eintragWert(*dict, "/Filter"))
            return datei;
        // The data run from the line after "stream" to "endstream"; zlib
        // stops at its own end, so the line break before the keyword does
        // no harm.
        const qsizetype stromWort = ganz->indexOf("stream", ganz->indexOf(">>"));
        // Searched from the end, because the compressed bytes may happen to contain the same word.
        const qsizetype ende = ganz->lastIndexOf("endstream");
        if (stromWort < 0 || ende <= stromWort)
            return datei;
        // Skips the six letters of "stream" and then one line end, CR LF or LF. The header check
        // below needs the exact first byte of the data.
        qsizetype start = stromWort + 6;
        if (start < ende && (*ganz)[start] == '\r')
            ++start;
        if (start < ende && (*ganz)[start] == '\n')
            ++start;
        const QByteArrayView daten = QByteArrayView(*ganz).sliced(start, ende - start);
        // The two-byte zlib header: the low four bits of the first byte are 8 for deflate, and
        // both bytes read as one big-endian number are a multiple of 31. For 78 9C that is 30876 =
        // 31 * 996.
        if (daten.size() < 2 || (quint8(daten[0]) & 0x0F) != 8 ||
            ((quint8(daten[0]) << 8) | quint8(daten[1])) % 31 != 0)
            return datei;
        const QByteArray xml = pdf_objekte::entpacken(daten, maxXmp);
        // A last check that the result looks like XML: a "<" after optional whitespace, or
        // directly after a UTF-8 byte-order mark.
        if (!xml.trimmed().startsWith('<') && !xml.startsWith("\xEF\xBB\xBF<"))
            return datei;
        // The old /Length counts the compressed bytes and has to go, since mitEintraegen would
        // only add a second one.
        const std::optional<QByteArray> ohneLaenge = ohneEintrag(*dict, "/Length");
        if (!ohneLaenge)
            return datei;
        PdfAenderungen aenderungen(roh);
        // /Length counts the XML alone; the line breaks after "stream" and before "endstream" are
        // not part of the data.
        aenderungen.setzen(*nummer, mitEintraegen(*ohneLaenge, "/Length " + QByteArray::number(xml.size())) +
                                        "\nstream\n" + xml + "\nendstream");
        return aenderungen.nachtrag().angehaengt(datei);
    } catch (const Fehler&) {
        // A file the reader cannot follow is handed on untouched.
        return datei;
    }
}

// The whitespace-separated words of the array after the first occurrence of the key: "/C [0 1
// 0.5]" gives "0", "1" and "0.5". It ends at the first "]", so it suits flat arrays of numbers or
// names, not nested ones or strings. An empty array gives an empty list, a missing or unclosed one
// none.
std::optional<QList<QByteArray>> klammerWoerter(QByteArrayView text, QByteArrayView schluessel) {
    const qsizetype k = text.indexOf(schluessel);
    if (k < 0)
        return std::nullopt;
    const qsizetype auf = leerEnde(text, k + schluessel.size(), text.size());
    if (auf >= text.size() || text[auf] != '[')
        return std::nullopt;
    const qsizetype zu = text.indexOf(']', auf);
    if (zu < 0)
        return std::nullopt;
    QList<QByteArray> woerter;
    for (qsizetype i = leerEnde(text, auf + 1, zu); i < zu; i = leerEnde(text, i, zu)) {
        qsizetype j = i;
        while (j < zu && !istLeer(text[j]))
            ++j;
        woerter.append(text.sliced(i, j - i).toByteArray());
        i = j;
    }
    return woerter;
}

// At most two decimals without trailing zeros: 12.5 gives "12.5", 3 gives "3" and -0.001 gives
// "0". The fixed format matters because PDF numbers have no exponent form.
QByteArray _z(double zahl) {
    const double gerundet = std::round(zahl * 100) / 100;
    QByteArray text = QByteArray::number(gerundet, 'f', 2);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text == "-0" ? QByteArray("0") : text;
}

// Like _z but with up to four decimals: 0.33333 gives "0.3333". The fixed format always writes a
// decimal point here, so removing zeros stops there and 100 stays "100".
QByteArray zahlGenau(double zahl) {
    QByteArray text = QByteArray::number(zahl, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

}  // namespace pdf_nachtrag
}  // namespace velmor
