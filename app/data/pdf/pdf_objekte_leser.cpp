// The tolerant reader of all objects of a PDF file: the scan for object
// headers, object streams, the catalog, stream data and the page tree.
//
// Every search of the scan is bounded so that the work stays close to linear
// in the size of the file, whatever a damaged or crafted file holds.
#include "kern/fehler.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <algorithm>
#include <zlib.h>

namespace velmor {

using namespace pdf_objekte::zeichen;

namespace {

constexpr qsizetype scheibe = 65'536;
// What an object taken from an object stream is charged against the read's
// budget (its entry in the index), beyond its share of the inflated data.
constexpr qint64 kostenJeObjekt = 64;
// The parse work a read may spend, in characters parsed: a base plus a
// multiple of all its text (the file and the inflated object streams).
constexpr qint64 arbeitSockel = 16 * 1024 * 1024;
constexpr qint64 arbeitJeZeichen = 8;

// What a parsed value takes in memory, roughly and rather too much than too
// little: every value its slot and its bookkeeping, strings and names their
// bytes, lists and dictionaries their blocks.
qint64 speicherBedarf(const PdfWert& wert) {
    qint64 bedarf = static_cast<qint64>(sizeof(PdfWert)) + 16;
    switch (wert.art()) {
    case PdfWert::Art::name:
        return bedarf + 32 + wert.name()->name.size();
    case PdfWert::Art::zeichenkette:
        return bedarf + 32 + wert.zeichenkette()->bytes.size();
    case PdfWert::Art::liste:
        bedarf += 64;
        for (const PdfWert& w : *wert.liste())
            bedarf += static_cast<qint64>(sizeof(PdfWert)) + speicherBedarf(w);
        return bedarf;
    case PdfWert::Art::dict:
        bedarf += 96;
        for (const auto& [schluessel, w] : *wert.dict())
            bedarf += 64 + schluessel.size() + speicherBedarf(w);
        return bedarf;
    default:
        return bedarf;
    }
}

bool istKopfLeer(char c) {
    switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case '\xA0':
        return true;
    default:
        return false;
    }
}

// Whitespace skipped before an object's content and around a dictionary.
bool istInhaltLeer(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 32 || u == 0x85 || u == 0xA0;
}

// Whitespace trimmed from both ends of an object's text.
bool istTrimmLeer(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 9 && u <= 13) || u == 32 || u == 0x85 || u == 0xA0;
}

bool istWortzeichen(char c) {
    return istZiffer(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The next occurrence of a fixed pattern, remembering the last answer: the
// scan asks for the next "endobj" after every header, and headers nested in
// one object would otherwise search the same stretch again and again.
class Suche {
public:
    Suche(QByteArrayView text, QByteArrayView muster) : _text(text), _muster(muster) {}
    qsizetype ab(qsizetype von) {
        if (_von >= 0 && von >= _von && (_treffer < 0 || _treffer >= von))
            return _treffer;
        _von = von;
        _treffer = _text.indexOf(_muster, von);
        return _treffer;
    }

private:
    QByteArrayView _text;
    QByteArrayView _muster;
    qsizetype _von = -1;
    qsizetype _treffer = -1;
};

// The next keyword that stands as a line of its own in the file's layout
// ("trailer", "startxref"): at the start of a line and followed by
// whitespace, a delimiter or the end. The same word inside an object's
// string or name ("(the movie trailer)") is none. Remembers its last answer
// like Suche.
class ZeilenWort {
public:
    ZeilenWort(QByteArrayView text, QByteArrayView wort) : _text(text), _wort(wort), _suche(text, wort) {}
    qsizetype ab(qsizetype von) {
        if (_von >= 0 && von >= _von && (_treffer < 0 || _treffer >= von))
            return _treffer;
        _von = von;
        qsizetype t = _suche.ab(von);
        while (t >= 0 && !_stehtAllein(t))
            t = _suche.ab(t + 1);
        _treffer = t;
        return _treffer;
    }

private:
    bool _stehtAllein(qsizetype t) const {
        if (t > 0 && _text[t - 1] != '\n' && _text[t - 1] != '\r')
            return false;
        const qsizetype nach = t + _wort.size();
        if (nach >= _text.size())
            return true;
        const char c = _text[nach];
        return istTrimmLeer(c) || c == '<' || c == '%';
    }

    QByteArrayView _text;
    QByteArrayView _wort;
    Suche _suche;
    qsizetype _von = -1;
    qsizetype _treffer = -1;
};

// Whether the stream's /Length is a direct number that ends its data at
// an "endstream" (an indirect one cannot be checked during the scan and
// counts as fitting).
bool laengePasst(QByteArrayView text, QByteArrayView dict, qsizetype datenStart) {
    if (verweisNach(dict, "/Length"))
        return true;
    return pdf_objekte::laengeEndetAmStromEnde(text, datenStart, zahlNach(dict, "/Length"));
}

}  // namespace

namespace pdf_objekte {

bool laengeEndetAmStromEnde(QByteArrayView text, qsizetype datenStart, std::optional<qint64> laenge) {
    if (!laenge || *laenge < 0 || datenStart > text.size() || *laenge > text.size() - datenStart)
        return false;
    qsizetype p = datenStart + qsizetype(*laenge);
    const qsizetype grenze = std::min(text.size(), p + 64);
    while (p < grenze && istInhaltLeer(text[p]))
        ++p;
    return text.sliced(p).startsWith("endstream");
}

// How far back on its line a header is looked at for a "%" that makes it
// part of a comment.
constexpr qsizetype maxKommentarRueckblick = 256;

bool laengeUeberStromEnde(QByteArrayView text, qsizetype datenStart, std::optional<qint64> laenge) {
    if (!laenge || *laenge <= 0 || datenStart < 0 || datenStart > text.size() ||
        *laenge > text.size() - datenStart || laengeEndetAmStromEnde(text, datenStart, laenge))
        return false;
    const qsizetype ziel = datenStart + qsizetype(*laenge);
    // A keyword counts for the engine only with white space (or the text's
    // ends) on both sides: "(endobj is text)" ends nothing.
    const auto alleinstehend = [&](qsizetype k, qsizetype wortLaenge) {
        return (k == 0 || istPdfLeer(text[k - 1])) && (k + wortLaenge >= text.size() || istPdfLeer(text[k + wortLaenge]));
    };
    qsizetype strom = text.indexOf("endstream", datenStart);
    qsizetype obj = text.indexOf("endobj", datenStart);
    while (strom >= 0 || obj >= 0) {
        const bool istObj = strom < 0 || (obj >= 0 && obj < strom);
        const qsizetype k = istObj ? obj : strom;
        if (k >= ziel)
            return false;
        if (!alleinstehend(k, istObj ? 6 : 9)) {
            if (istObj)
                obj = text.indexOf("endobj", k + 1);
            else
                strom = text.indexOf("endstream", k + 1);
            continue;
        }
        // Data cut at an "endobj" are a shape of their own (endobjImStrom).
        if (istObj)
            return false;
        return !text.sliced(leerUndKommentareEnde(text, k + 9)).startsWith("endobj");
    }
    return false;
}

std::optional<ObjektKopf> _objektKopf(QByteArrayView text, qsizetype start) {
    for (qsizetype i = text.indexOf("obj", start); i >= 0; i = text.indexOf("obj", i + 3)) {
        if (i + 3 < text.size() && istWortzeichen(text[i + 3]))
            continue;
        // Backwards: 1-4 whitespace, 1-5 digits, 1-4 whitespace, 1-10 digits.
        // Each run is counted only one past its limit.
        const auto lauf = [&](qsizetype& j, auto passt, int grenze) {
            int n = 0;
            while (j >= 0 && n <= grenze && passt(text[j])) {
                --j;
                ++n;
            }
            return n >= 1 && n <= grenze ? n : 0;
        };
        qsizetype j = i - 1;
        if (!lauf(j, istKopfLeer, 4) || !lauf(j, istZiffer, 5) || !lauf(j, istKopfLeer, 4))
            continue;
        const qsizetype nummerEnde = j + 1;
        const int ziffern = lauf(j, istZiffer, 10);
        if (!ziffern)
            continue;
        const std::optional<qint64> nummer = ziffernWert(text.sliced(j + 1, nummerEnde - (j + 1)));
        if (!nummer)
            continue;
        // A header on a comment line (one that starts with "%") is text,
        // as every reader that rebuilds the tables skips comments: bytes
        // after the last update that read "% 9 0 obj << … >>" are no
        // object. A "%" further inside the line may stand in a string and
        // makes no comment here. Looked for a short way back only, so that
        // a file of one endless line stays linear.
        bool kommentar = false;
        for (qsizetype k = j; k >= 0 && k > j - maxKommentarRueckblick; --k) {
            if (text[k] == '\n' || text[k] == '\r')
                break;
            if (text[k] == '%')
                kommentar = true;
            else if (!istKopfLeer(text[k]))
                kommentar = false;
        }
        if (kommentar)
            continue;
        return ObjektKopf{*nummer, i + 3, j + 1};
    }
    return std::nullopt;
}

qsizetype _dictEnde(QByteArrayView text, qsizetype start, qsizetype grenze) {
    if (grenze < 0 || grenze > text.size())
        grenze = text.size();
    int tiefe = 0;
    qsizetype i = start;
    while (i < grenze) {
        const char c = text[i];
        if (c == '(') {
            int klammern = 1;
            ++i;
            while (i < grenze && klammern > 0) {
                const char s = text[i];
                if (s == '\\')
                    i += 2;
                else {
                    if (s == '(')
                        ++klammern;
                    else if (s == ')')
                        --klammern;
                    ++i;
                }
            }
        } else if (c == '<' && i + 1 < grenze && text[i + 1] == '<') {
            ++tiefe;
            i += 2;
        } else if (c == '>' && i + 1 < grenze && text[i + 1] == '>') {
            i += 2;
            if (--tiefe <= 0)
                return i;
        } else {
            ++i;
        }
    }
    return grenze;
}

QByteArray entpacken(QByteArrayView daten, qint64 max, qint64* geleistet) {
    // The two header bytes are checked here and the data inflated raw: the
    // checksum after the data is not looked at. Other readers take data
    // whose checksum alone is damaged as they inflate, and so does this one.
    // A preset dictionary is not supported, as before.
    const auto kopf = [&](int i) { return uchar(daten[i]); };
    if (daten.size() < 2 || (kopf(0) & 0x0F) != 8 || (kopf(0) >> 4) > 7 || (kopf(0) * 256 + kopf(1)) % 31 != 0 ||
        (kopf(1) & 0x20))
        throw FormatFehler(QStringLiteral("Beschädigte Flate-Daten"));
    daten = daten.sliced(2);
    z_stream strom{};
    if (inflateInit2(&strom, -15) != Z_OK)
        throw FormatFehler(QStringLiteral("Flate-Daten lassen sich nicht entpacken"));
    struct Ende {
        z_stream& s;
        ~Ende() { inflateEnd(&s); }
    } ende{strom};

    // The sink: grows chunk by chunk and refuses to go past `max`. Room
    // for what small data usually holds, so that it seldom moves; large
    // data grows as it comes, never held at four times its size.
    constexpr qint64 vorabHoechstens = 8 << 20;
    QByteArray senke;
    senke.reserve(qsizetype(std::min({max, qint64(daten.size()) * 4 + 64, vorabHoechstens})));
    char puffer[scheibe];
    qsizetype gelesen = 0;
    for (;;) {
        if (strom.avail_in == 0 && gelesen < daten.size()) {
            const qsizetype stueck = std::min<qsizetype>(scheibe, daten.size() - gelesen);
            strom.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(daten.data() + gelesen));
            strom.avail_in = static_cast<uInt>(stueck);
            gelesen += stueck;
        }
        strom.next_out = reinterpret_cast<Bytef*>(puffer);
        strom.avail_out = sizeof puffer;
        const int status = inflate(&strom, Z_NO_FLUSH);
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR)
            throw FormatFehler(QStringLiteral("Beschädigte Flate-Daten"));
        const qsizetype neu = static_cast<qsizetype>(sizeof puffer - strom.avail_out);
        if (geleistet)
            *geleistet += neu;
        if (senke.size() + neu > max)
            throw FormatFehler(QStringLiteral("Objektstrom zu groß"));
        senke.append(puffer, neu);
        if (status == Z_STREAM_END)
            break;
        // Ended before its end marker: keep what came out. Bytes after the
        // end marker (the line end before "endstream") are never looked at.
        if (neu == 0 && strom.avail_in == 0 && gelesen >= daten.size())
            break;
    }
    return senke;
}

}  // namespace pdf_objekte

// ---- The scan ----

PdfObjekte PdfObjekte::text(const QByteArray& text, qint64 budget) {
    PdfObjekte objekte;
    objekte._puffer.front() = text;
    budget = std::min(budget, budgetSockel + budgetJeByte * static_cast<qint64>(text.size()));
    QList<_ObjektStrom> objektStroeme;
    objekte._durchsuchen(objektStroeme);
    for (const _ObjektStrom& strom : objektStroeme) {
        if (budget <= 0)
            break;
        try {
            objekte._objektStromLesen(strom, budget);
        } catch (const Fehler&) {
            // This object stream only; the others and the plain objects stay.
        }
    }
    objekte._katalogAusTrailern();
    // What is left of the budget keeps parsed objects. Parsing each object
    // once costs at most its text; the work allowed is a multiple of all
    // text, so only a file whose objects would be parsed again and again
    // (when the cache is full) runs out of it.
    qint64 textGesamt = 0;
    for (const QByteArray& puffer : objekte._puffer)
        textGesamt += puffer.size();
    objekte._speicher = std::max<qint64>(budget, 0);
    objekte._arbeit = arbeitSockel + arbeitJeZeichen * textGesamt;
    return objekte;
}

void PdfObjekte::_durchsuchen(QList<_ObjektStrom>& objektStroeme) {
    const QByteArrayView text(_puffer.front());
    const qsizetype n = text.size();
    Suche endobj(text, "endobj");
    Suche endstream(text, "endstream");
    Suche stream(text, "stream");
    ZeilenWort trailer(text, "trailer");
    ZeilenWort startxref(text, "startxref");
    // Where the section that holds `ab` ends: its trailer, or its
    // "startxref" (a cross-reference stream has no trailer); -1 for none.
    const auto abschnittsEnde = [&](qsizetype ab) {
        const qsizetype t = trailer.ab(ab);
        const qsizetype s = startxref.ab(ab);
        return t < 0 ? s : s < 0 ? t : std::min(t, s);
    };
    // Work spent on stream dictionaries. Real files use it once per stream
    // object; only headers nested inside dictionaries spend it again, and
    // when they have spent several passes over the file, further
    // dictionaries count as unclosed (so their objects read as plain ones).
    qint64 dictArbeit = 4 * static_cast<qint64>(n) + 16 * 1024 * 1024;
    // The end of the trimmed text before the last "endobj" seen.
    qsizetype trimmFuer = -1;
    qsizetype trimmEnde = -1;

    // The next header after a body is looked for once: it ends that body,
    // and the scan goes on with it.
    qsizetype vorgemerktAb = -1;
    std::optional<pdf_objekte::ObjektKopf> vorgemerkt;
    const auto naechsterKopf = [&](qsizetype ab) {
        if (ab != vorgemerktAb) {
            vorgemerktAb = ab;
            vorgemerkt = pdf_objekte::_objektKopf(text, ab);
        }
        return vorgemerkt;
    };

    // The version before the last of every object found more than once.
    struct Frueher {
        _Ausschnitt objekt;
        std::optional<std::pair<qsizetype, qsizetype>> strom;
    };
    QHash<qint64, Frueher> frueher;
    const auto merken = [&](qint64 nummer) {
        const auto alt = _objekte.constFind(nummer);
        if (alt == _objekte.constEnd())
            return;
        const auto strom = _stroeme.constFind(nummer);
        frueher.insert(nummer, {*alt, strom == _stroeme.constEnd() ? std::nullopt : std::optional(*strom)});
    };

    qsizetype pos = 0;
    while (const std::optional<pdf_objekte::ObjektKopf> kopf = naechsterKopf(pos)) {
        const qsizetype koerper = kopf->nachObj;
        qsizetype objektEnde = endobj.ab(koerper);
        if (objektEnde < 0) {
            pos = koerper;
            continue;
        }
        // A comment counts as white space: one on the header line
        // ("7 0 obj % Inhalt") does not hide the dictionary after it.
        const auto ueberLeeres = [&](qsizetype i, auto leer) {
            while (i < objektEnde) {
                if (leer(text[i])) {
                    ++i;
                } else if (text[i] == '%') {
                    while (i < objektEnde && text[i] != '\n' && text[i] != '\r')
                        ++i;
                } else {
                    break;
                }
            }
            return i;
        };
        const qsizetype inhalt = ueberLeeres(koerper, istInhaltLeer);

        bool stromObjekt = false;
        if (text.sliced(inhalt).startsWith("<<")) {
            // A stream keyword can only follow the dictionary if the word
            // occurs before the object's end at all.
            const qsizetype erstesStream = stream.ab(inhalt);
            if (erstesStream >= 0 && erstesStream < objektEnde && dictArbeit > 0) {
                const qsizetype dictEnde = pdf_objekte::_dictEnde(text, inhalt, objektEnde);
                dictArbeit -= 2 * (dictEnde - inhalt) + 1;
                qsizetype schluessel = dictEnde;
                while (schluessel < objektEnde && istInhaltLeer(text[schluessel]))
                    ++schluessel;
                if (schluessel < objektEnde && text.sliced(schluessel).startsWith("stream")) {
                    stromObjekt = true;
                    const qsizetype nachSchluessel = schluessel + 6;
                    const qsizetype es = endstream.ab(nachSchluessel);
                    if (es < 0 || es >= objektEnde) {
                        // That "endobj" lies inside the stream data.
                        const qsizetype spaeterStream = endstream.ab(objektEnde);
                        if (spaeterStream >= 0) {
                            const qsizetype spaeterObj = endobj.ab(spaeterStream + 9);
                            if (spaeterObj >= 0)
                                objektEnde = spaeterObj;
                        }
                    }
                    qsizetype datenStart = nachSchluessel;
                    if (text.sliced(datenStart).startsWith("\r\n"))
                        datenStart += 2;
                    else if (datenStart < n && (text[datenStart] == '\n' || text[datenStart] == '\r'))
                        datenStart += 1;
                    const QByteArrayView dictText = text.sliced(inhalt, dictEnde - inhalt);
                    // A stream whose own direct length does not end at an
                    // "endstream" and whose text would run past the end of
                    // its section is a stray header too (see the plain
                    // objects below). Stream data may hold a trailer of
                    // their own (an embedded file), so only a length that
                    // does not fit lets the section's end count.
                    if (const qsizetype t = abschnittsEnde(datenStart);
                        t >= 0 && t < objektEnde && !laengePasst(text, dictText, datenStart)) {
                        pos = koerper;
                        continue;
                    }
                    qsizetype datenEnde = -1;
                    if (datenStart < objektEnde) {
                        dictArbeit -= objektEnde - datenStart;
                        const qsizetype r = text.sliced(datenStart, objektEnde - datenStart).lastIndexOf("endstream");
                        if (r >= 0)
                            datenEnde = datenStart + r;
                    }

                    if (dictText.contains("/ObjStm"))
                        objektStroeme.append({inhalt, dictEnde, datenStart, datenEnde});
                    if (dictText.contains("/XRef")) {
                        if (const auto treffer = verweisNach(dictText, "/Root"))
                            _wurzel = PdfVerweis{treffer->nummer};
                    }
                    merken(kopf->nummer);
                    _objekte.insert(kopf->nummer, {0, inhalt, dictEnde});
                    if (datenEnde > datenStart) {
                        _stroeme.insert(kopf->nummer, {datenStart, datenEnde});
                        pos = datenEnde;
                    } else {
                        _stroeme.remove(kopf->nummer);
                        pos = koerper;
                    }
                }
            }
        }
        if (stromObjekt)
            continue;

        // Nor does its "endobj" lie past the end of its section (a trailer,
        // or a "startxref"): a header that is closed only in a later update
        // (a stray one in a damaged cross-reference table, or after the
        // last trailer) is no object, as it is none in the file without
        // that update; also when another header cuts its text before that.
        if (const qsizetype t = abschnittsEnde(koerper); t >= 0 && t < objektEnde) {
            pos = koerper;
            continue;
        }
        // A header before "endobj" starts the next object: this one ends
        // there, so that no object's text runs on into the next (a file of
        // nested headers would otherwise give texts of quadratic total
        // length). The header itself is found by the next turn.
        if (const auto innen = naechsterKopf(koerper); innen && innen->start < objektEnde)
            objektEnde = innen->start;
        const qsizetype a = ueberLeeres(koerper, istTrimmLeer);
        if (trimmFuer != objektEnde) {
            trimmFuer = objektEnde;
            trimmEnde = objektEnde;
            while (trimmEnde > 0 && istTrimmLeer(text[trimmEnde - 1]))
                --trimmEnde;
        }
        const qsizetype e = std::max(a, trimmEnde);
        merken(kopf->nummer);
        _objekte.insert(kopf->nummer, {0, a, e});
        _stroeme.remove(kopf->nummer);
        pos = koerper;
    }

    // A later version replaces an earlier one only when it reads as a
    // value: a stray header in damaged bytes (a catalog's number and half
    // its text inside a broken cross-reference table) is no version of its
    // own once an update after it brings an "endobj". Each text is read at
    // most once here, and the texts are disjoint: linear in the file.
    const auto liestSich = [&](const _Ausschnitt& a) {
        const QByteArrayView ansicht = _ansicht(a);
        PdfParser parser(QByteArray::fromRawData(ansicht.data(), ansicht.size()));
        try {
            parser.wert();
            return true;
        } catch (const Fehler&) {
            return false;
        }
    };
    for (auto it = frueher.cbegin(); it != frueher.cend(); ++it) {
        const auto jetzt = _objekte.constFind(it.key());
        if (jetzt == _objekte.constEnd() || liestSich(*jetzt) || !liestSich(it->objekt))
            continue;
        _objekte.insert(it.key(), it->objekt);
        if (it->strom)
            _stroeme.insert(it.key(), *it->strom);
        else
            _stroeme.remove(it.key());
    }
}

void PdfObjekte::_objektStromLesen(const _ObjektStrom& strom, qint64& budget) {
    const QByteArrayView text(_puffer.front());
    const QByteArrayView dict = text.sliced(strom.dictStart, strom.dictEnde - strom.dictStart);
    if (dict.contains("/Encrypt") || strom.datenStart < 0 || strom.datenEnde <= strom.datenStart)
        return;
    const std::optional<qint64> anzahl = zahlNach(dict, "/N");
    const std::optional<qint64> erstes = zahlNach(dict, "/First");
    if (!anzahl || !erstes)
        return;

    const QByteArrayView roh = text.sliced(strom.datenStart, strom.datenEnde - strom.datenStart);
    qsizetype puffer = 0;
    QByteArrayView daten;
    if (dict.contains("/FlateDecode")) {
        // The inflation is charged whether it succeeds or not: a file of
        // many streams that each inflate past the cap costs its budget too.
        qint64 geleistet = 0;
        QByteArray entpackt;
        try {
            entpackt = pdf_objekte::entpacken(roh, std::min(maxObjektStrom, budget), &geleistet);
        } catch (const FormatFehler&) {
            budget -= geleistet;
            throw;
        }
        budget -= entpackt.size();
        _puffer.push_back(std::move(entpackt));
        puffer = static_cast<qsizetype>(_puffer.size()) - 1;
        daten = _puffer.back();
    } else if (dict.contains("/Filter")) {
        return;
    } else {
        daten = roh;
    }
    const qsizetype basis = puffer == 0 ? strom.datenStart : 0;

    // Pairs of object number and offset, read from the digits before /First
    // one at a time: never more than the entries taken, and nothing kept
    // that the budget does not see.
    const qsizetype kopfEnde = static_cast<qsizetype>(std::min<qint64>(*erstes, daten.size()));
    qsizetype kopfPos = 0;
    bool kopfKaputt = false;
    const auto naechsteZahl = [&]() -> std::optional<qint64> {
        while (kopfPos < kopfEnde && !istZiffer(daten[kopfPos]))
            ++kopfPos;
        if (kopfPos >= kopfEnde)
            return std::nullopt;
        const qsizetype e = ziffernEnde(daten, kopfPos, kopfEnde);
        const std::optional<qint64> z = ziffernWert(daten.sliced(kopfPos, e - kopfPos));
        kopfPos = e;
        if (!z)
            kopfKaputt = true;
        return z;
    };
    const auto naechstesPaar = [&]() -> std::optional<std::pair<qint64, qint64>> {
        const std::optional<qint64> nummer = naechsteZahl();
        const std::optional<qint64> versatz = nummer ? naechsteZahl() : std::nullopt;
        if (!nummer || !versatz)
            return std::nullopt;
        return std::pair{*nummer, *versatz};
    };

    std::optional<std::pair<qint64, qint64>> paar = naechstesPaar();
    for (qint64 k = 0; paar && k < *anzahl && !kopfKaputt; ++k) {
        if (budget < kostenJeObjekt)
            return;
        const std::optional<std::pair<qint64, qint64>> naechstes =
            k + 1 < *anzahl ? naechstesPaar() : std::optional<std::pair<qint64, qint64>>();
        if (kopfKaputt)
            return;
        const auto [nummer, versatz] = *paar;
        const qint64 von = std::min<qint64>(*erstes + versatz, daten.size());
        const qint64 bis = naechstes ? std::min<qint64>(*erstes + naechstes->second, daten.size()) : daten.size();
        qsizetype a = static_cast<qsizetype>(von);
        qsizetype e = static_cast<qsizetype>(std::max(von, bis));
        while (a < e && istTrimmLeer(daten[a]))
            ++a;
        while (e > a && istTrimmLeer(daten[e - 1]))
            --e;
        // Of the versions of an object, the one written last in the file
        // counts, as it does for a reader that rebuilds the tables: an
        // update that keeps a page in an object stream replaces the page
        // written plainly before it, and a plain object written after the
        // stream stays. Within one stream its first entry counts.
        if (e > a && nummer <= maxObjektNummer) {
            const auto alt = _objekte.constFind(nummer);
            if (alt == _objekte.constEnd() || _ausStrom.value(nummer, alt->start) < strom.dictStart) {
                _objekte.insert(nummer, {puffer, basis + a, basis + e});
                _ausStrom.insert(nummer, strom.dictStart);
                _stroeme.remove(nummer);
                _geparst.remove(nummer);
                budget -= kostenJeObjekt;
            }
        }
        paar = naechstes;
    }
}

void PdfObjekte::_katalogAusTrailern() {
    const QByteArrayView text(_puffer.front());
    // First the section the file's last "startxref" names, as a reader
    // that follows the cross-references and a writer that appends to them
    // take it: in a damaged file it need not be the last one in the text.
    if (const qsizetype sx = text.lastIndexOf("startxref"); sx >= 0) {
        const qsizetype a = leerEnde(text, sx + 9, std::min(text.size(), sx + 64));
        const qsizetype b = ziffernEnde(text, a, std::min(text.size(), a + 20));
        const std::optional<qint64> versatz = b > a ? ziffernWert(text.sliced(a, b - a)) : std::nullopt;
        if (versatz && *versatz < sx) {
            const qsizetype abschnitt = leerEnde(text, qsizetype(*versatz), sx);
            if (text.sliced(abschnitt).startsWith("xref")) {
                // The table's own trailer, before the "startxref".
                const qsizetype t = text.sliced(abschnitt, sx - abschnitt).indexOf("trailer");
                if (t >= 0) {
                    if (const auto root = verweisNach(text.sliced(abschnitt + t, sx - abschnitt - t), "/Root")) {
                        _wurzel = PdfVerweis{root->nummer};
                        return;
                    }
                }
            } else if (const auto kopf = pdf_objekte::_objektKopf(text, abschnitt);
                       kopf && kopf->start == abschnitt) {
                const qsizetype inhalt = leerEnde(text, kopf->nachObj, sx);
                if (text.sliced(inhalt).startsWith("<<")) {
                    const qsizetype ende = pdf_objekte::_dictEnde(text, inhalt, sx);
                    const QByteArrayView dict = text.sliced(inhalt, ende - inhalt);
                    if (dict.contains("/XRef")) {
                        if (const auto root = verweisNach(dict, "/Root")) {
                            _wurzel = PdfVerweis{root->nummer};
                            return;
                        }
                    }
                }
            }
        }
    }
    // Every "/Root n g R" of the text, in order: their checks look at
    // disjoint stretches, so collecting them first keeps this linear.
    QList<std::pair<qsizetype, qsizetype>> roots;  // start of "/Root", end after "R"
    QList<qint64> rootNummern;
    for (qsizetype r = text.indexOf("/Root"); r >= 0; r = text.indexOf("/Root", r + 5)) {
        if (const auto treffer = verweisNachSchluessel(text, r + 5, text.size())) {
            roots.append({r, treffer->ende});
            rootNummern.append(treffer->nummer);
        }
    }
    if (roots.isEmpty())
        return;
    for (qsizetype t = text.lastIndexOf("trailer"); t >= 0; t = t > 0 ? text.lastIndexOf("trailer", t - 1) : -1) {
        const qsizetype fenster = t + 4200;
        qsizetype p = leerEnde(text, t + 7, std::min(fenster, text.size()));
        if (!text.sliced(p).startsWith("<<"))
            continue;
        p += 2;
        const auto it = std::lower_bound(roots.begin(), roots.end(), p,
                                         [](const auto& root, qsizetype von) { return root.first < von; });
        if (it == roots.end() || it->first > p + 4096 || it->second > fenster)
            continue;
        _wurzel = PdfVerweis{rootNummern[it - roots.begin()]};
        return;
    }
}

// ---- Access ----

QByteArrayView PdfObjekte::_ansicht(const _Ausschnitt& a) const {
    return QByteArrayView(_puffer[static_cast<size_t>(a.puffer)]).sliced(a.start, a.ende - a.start);
}

std::optional<QByteArray> PdfObjekte::objektText(qint64 nummer) const {
    const auto it = _objekte.constFind(nummer);
    if (it == _objekte.constEnd())
        return std::nullopt;
    return _ansicht(*it).toByteArray();
}

QList<qint64> PdfObjekte::objektNummern() const {
    QList<qint64> nummern = _objekte.keys();
    std::sort(nummern.begin(), nummern.end());
    return nummern;
}

std::optional<std::pair<qsizetype, qsizetype>> PdfObjekte::stromBereich(qint64 nummer) const {
    const auto it = _stroeme.constFind(nummer);
    if (it == _stroeme.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<PdfWert> PdfObjekte::objekt(qint64 nummer) const {
    if (const auto geparst = _geparst.constFind(nummer); geparst != _geparst.constEnd())
        return *geparst;
    const auto it = _objekte.constFind(nummer);
    if (it == _objekte.constEnd() || _arbeit <= 0)
        return std::nullopt;
    const QByteArrayView ansicht = _ansicht(*it);
    std::optional<PdfWert> wert;
    // Parses in place: the values copy what they keep.
    PdfParser parser(QByteArray::fromRawData(ansicht.data(), ansicht.size()));
    try {
        wert = parser.wert();
        _arbeit -= std::max<qsizetype>(parser.pos(), 1);
    } catch (const Fehler&) {
        // How far a failed parse looked is not known: all of the text.
        _arbeit -= std::max<qsizetype>(ansicht.size(), 1);
    }
    const qint64 bedarf = wert ? speicherBedarf(*wert) : kostenJeObjekt;
    if (bedarf <= _speicher) {
        _speicher -= bedarf;
        _geparst.insert(nummer, wert);
    }
    return wert;
}

bool PdfObjekte::endobjImStrom(qint64 nummer) const {
    const auto bereich = _stroeme.constFind(nummer);
    if (bereich == _stroeme.constEnd())
        return false;
    const QByteArrayView t(text());
    if (!t.sliced(bereich->first, bereich->second - bereich->first).contains("endobj"))
        return false;
    const std::optional<PdfWert> o = objekt(nummer);
    const std::shared_ptr<const PdfDict> d = o ? o->dict() : nullptr;
    const PdfWert* laenge = d ? d->wert("/Length") : nullptr;
    const std::optional<PdfWert> zahl = laenge ? aufloesen(*laenge) : std::nullopt;
    return !pdf_objekte::laengeEndetAmStromEnde(t, bereich->first, zahl ? zahl->ganzzahl() : std::nullopt);
}

bool PdfObjekte::ueberStromEnde(qint64 nummer) const {
    const auto bereich = _stroeme.constFind(nummer);
    if (bereich == _stroeme.constEnd())
        return false;
    const std::optional<PdfWert> o = objekt(nummer);
    const std::shared_ptr<const PdfDict> d = o ? o->dict() : nullptr;
    const PdfWert* laenge = d ? d->wert("/Length") : nullptr;
    const std::optional<PdfWert> zahl = laenge ? aufloesen(*laenge) : std::nullopt;
    return pdf_objekte::laengeUeberStromEnde(QByteArrayView(text()), bereich->first,
                                             zahl ? zahl->ganzzahl() : std::nullopt);
}

std::optional<QByteArray> PdfObjekte::stromDaten(qint64 nummer, qint64 max) const {
    const auto bereich = _stroeme.constFind(nummer);
    const auto objekt = _objekte.constFind(nummer);
    if (bereich == _stroeme.constEnd() || objekt == _objekte.constEnd())
        return std::nullopt;
    const QByteArrayView dict = _ansicht(*objekt);
    const QByteArrayView daten = QByteArrayView(text()).sliced(bereich->first, bereich->second - bereich->first);
    if (dict.contains("/FlateDecode")) {
        try {
            return pdf_objekte::entpacken(daten, max);
        } catch (const FormatFehler&) {
            return std::nullopt;
        }
    }
    if (!dict.contains("/Filter") && daten.size() <= max)
        return daten.toByteArray();
    return std::nullopt;
}

// ---- Page tree ----

namespace {
constexpr int maxSeitenTiefe = 64;
}

std::optional<PdfWert> PdfObjekte::_seitenWurzel() const {
    if (!_wurzel)
        return std::nullopt;
    const std::shared_ptr<const PdfDict> katalog = dict(PdfWert(*_wurzel));
    const PdfWert* seiten = katalog ? katalog->wert("/Pages") : nullptr;
    return seiten ? std::optional<PdfWert>(*seiten) : std::nullopt;
}

std::shared_ptr<const PdfListe> PdfObjekte::_kinder(const PdfDict& knoten) const {
    const PdfWert* kinderWert = knoten.wert("/Kids");
    const std::shared_ptr<const PdfListe> kinder = kinderWert ? array(*kinderWert) : nullptr;
    const PdfWert* typ = knoten.wert("/Type");
    const std::optional<PdfWert> typAufgeloest = typ ? aufloesen(*typ) : std::nullopt;
    if (typAufgeloest && typAufgeloest->istName("/Page"))
        return nullptr;
    return kinder;
}

QList<qint64> PdfObjekte::seitenNummern() const {
    QList<qint64> seiten;
    const std::optional<PdfWert> wurzelSeiten = _seitenWurzel();
    if (!wurzelSeiten)
        return seiten;
    QHash<qint64, bool> besucht;
    // Depth first with an explicit stack; kids are pushed in reverse.
    std::vector<std::pair<PdfWert, int>> stapel{{*wurzelSeiten, 0}};
    while (!stapel.empty()) {
        auto [knoten, tiefe] = std::move(stapel.back());
        stapel.pop_back();
        const std::optional<PdfVerweis> verweis = knoten.verweis();
        if (!verweis || tiefe > maxSeitenTiefe || besucht.contains(verweis->nummer))
            continue;
        besucht.insert(verweis->nummer, true);
        const std::shared_ptr<const PdfDict> d = dict(knoten);
        if (!d)
            continue;
        const std::shared_ptr<const PdfListe> kinder = _kinder(*d);
        if (!kinder) {
            seiten.append(verweis->nummer);
            continue;
        }
        for (auto it = kinder->crbegin(); it != kinder->crend(); ++it)
            stapel.emplace_back(*it, tiefe + 1);
    }
    return seiten;
}

void PdfObjekte::_seitenWalk(const PdfWert& knoten, int tiefe, const PdfDict& geerbt, QHash<qint64, bool>& besucht,
                             QList<PdfDict>& seiten) const {
    if (tiefe > maxSeitenTiefe)
        return;
    std::shared_ptr<const PdfDict> d;
    if (const std::optional<PdfVerweis> verweis = knoten.verweis()) {
        if (besucht.contains(verweis->nummer))
            return;
        besucht.insert(verweis->nummer, true);
        d = dict(knoten);
    } else {
        d = knoten.dict();
    }
    if (!d)
        return;
    const std::shared_ptr<const PdfListe> kinder = _kinder(*d);
    if (!kinder) {
        PdfDict seite = geerbt;
        for (const auto& [schluessel, wert] : *d)
            seite.setzen(schluessel, wert);
        seiten.append(std::move(seite));
        return;
    }
    PdfDict weiter = geerbt;
    for (const char* schluessel : {"/MediaBox", "/CropBox", "/Rotate"}) {
        if (const PdfWert* w = d->wert(schluessel))
            weiter.setzen(schluessel, *w);
    }
    for (const PdfWert& kind : *kinder)
        _seitenWalk(kind, tiefe + 1, weiter, besucht, seiten);
}

QList<PdfDict> PdfObjekte::seiten() const {
    QList<PdfDict> seiten;
    const std::optional<PdfWert> wurzelSeiten = _seitenWurzel();
    if (!wurzelSeiten)
        return seiten;
    QHash<qint64, bool> besucht;
    _seitenWalk(*wurzelSeiten, 0, PdfDict(), besucht, seiten);
    return seiten;
}

}  // namespace velmor
