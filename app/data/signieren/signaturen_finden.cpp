#include "data/signieren/signaturen_finden.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace velmor {

namespace {

namespace zeichen = pdf_objekte::zeichen;

// Numbers beyond any file length stop growing: they are refused later
// anyway, and a run of a million digits must not overflow.
constexpr qint64 zahlGrenze = qint64(1) << 53;

bool zahlLesen(QByteArrayView t, qsizetype& i, qint64& wert) {
    if (i >= t.size() || !zeichen::istZiffer(t[i]))
        return false;
    wert = 0;
    for (; i < t.size() && zeichen::istZiffer(t[i]); ++i)
        if (wert < zahlGrenze)
            wert = wert * 10 + (t[i] - '0');
    return true;
}

qsizetype leerUeberspringen(QByteArrayView t, qsizetype i) {
    while (i < t.size() && zeichen::istLeer(t[i]))
        ++i;
    return i;
}

// "/ByteRange" at `start` followed by "[a b c d]"; the index after "]".
std::optional<qsizetype> bereichLesen(QByteArrayView t, qsizetype start, std::array<qint64, 4>& zahlen) {
    qsizetype i = leerUeberspringen(t, start + 10);
    if (i >= t.size() || t[i] != '[')
        return std::nullopt;
    i = leerUeberspringen(t, i + 1);
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            const qsizetype vorher = i;
            i = leerUeberspringen(t, i);
            if (i == vorher)
                return std::nullopt;
        }
        if (!zahlLesen(t, i, zahlen[k]))
            return std::nullopt;
    }
    i = leerUeberspringen(t, i);
    if (i >= t.size() || t[i] != ']')
        return std::nullopt;
    return i + 1;
}

bool hexOderLeer(char c) {
    return zeichen::hexWert(c) >= 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Hexadecimal pairs, whitespace left out; a pair that is not hexadecimal
// gives 0 and an odd last digit is dropped.
QByteArray hexLesen(QByteArrayView t) {
    QByteArray bytes;
    bytes.reserve(t.size() / 2);
    int hoch = -2;
    for (const char c : t) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            continue;
        if (hoch == -2) {
            hoch = zeichen::hexWert(c);
            continue;
        }
        const int tief = zeichen::hexWert(c);
        bytes.append(hoch < 0 || tief < 0 ? '\0' : char(hoch * 16 + tief));
        hoch = -2;
    }
    return bytes;
}

// A placeholder is padded with zeros behind the DER; its own length says
// where it ends.
QByteArray derZuschneiden(QByteArray bytes) {
    const auto b = [&](int i) { return qint64(uchar(bytes[i])); };
    qint64 laenge = -1;
    if (bytes.size() >= 5 && b(0) == 0x30 && b(1) == 0x82)
        laenge = (b(2) * 256 + b(3)) + 4;
    else if (bytes.size() >= 6 && b(0) == 0x30 && b(1) == 0x83)
        laenge = (b(2) * 65536 + b(3) * 256 + b(4)) + 5;
    if (laenge >= 0 && laenge <= bytes.size())
        bytes.truncate(laenge);
    return bytes;
}

// The occurrences of one key followed by a string that dictionaries will
// read: for each dictionary start (ascending) the first one at or after it.
// Found in one forward search, so that each dictionary looks its value up
// instead of searching its window again, and only as many are kept as
// there are dictionaries.
class SchluesselWerte {
public:
    SchluesselWerte(QByteArrayView t, QByteArrayView schluessel, const std::vector<qsizetype>& dictStarts) : _t(t) {
        qsizetype naechstesGroesser = -1;
        qsizetype p = -1;
        for (size_t k = 0; k < dictStarts.size();) {
            p = t.indexOf(schluessel, std::max(p + 1, dictStarts[k]));
            if (p < 0)
                break;
            const qsizetype auf = leerUeberspringen(t, p + schluessel.size());
            if (auf >= t.size() || (t[auf] != '(' && t[auf] != '<'))
                continue;
            while (k < dictStarts.size() && dictStarts[k] <= p)
                ++k;
            Vorkommen v{p, auf, -1};
            if (t[auf] == '<') {
                // The searches run forward, so one position serves all
                // occurrences before it.
                if (naechstesGroesser <= auf) {
                    naechstesGroesser = t.indexOf('>', auf + 1);
                    if (naechstesGroesser < 0)
                        naechstesGroesser = t.size();
                }
                v.ende = naechstesGroesser < t.size() ? naechstesGroesser : -1;
            }
            _vorkommen.push_back(v);
        }
    }

    // The positions of the "(" that open literal values, in file order.
    std::vector<qsizetype> klammern() const {
        std::vector<qsizetype> r;
        for (const Vorkommen& v : _vorkommen)
            if (_t[v.auf] == '(')
                r.push_back(v.auf);
        return r;
    }
    void klammerEnden(const QHash<qsizetype, qsizetype>& enden) {
        for (Vorkommen& v : _vorkommen)
            if (_t[v.auf] == '(')
                v.ende = enden.value(v.auf, -1);
    }

    // The value of the first occurrence in [von, bis); empty when it does
    // not end inside, or when the reading budget is spent. A value longer
    // than anyone reads is given by its beginning and "…".
    QString wert(qsizetype von, qsizetype bis, qint64& budget) {
        const auto it = std::lower_bound(_vorkommen.begin(), _vorkommen.end(), von,
                                         [](const Vorkommen& v, qsizetype p) { return v.start < p; });
        if (it == _vorkommen.end() || it->auf >= bis || it->ende < 0 || it->ende >= bis)
            return {};
        if (!it->text) {
            const qsizetype laenge = it->ende + 1 - it->auf;
            const qsizetype gelesen = std::min(laenge, maxWertText);
            if (gelesen > budget)
                return {};
            budget -= gelesen;
            if (laenge == gelesen) {
                it->text = pdf_nachtrag::pdfTextLesen(_t.sliced(it->auf, laenge));
            } else {
                // Hexadecimal digits in groups of four (a UTF-16 character
                // each); a literal string not cut inside an escape.
                const bool hex = _t[it->auf] == '<';
                QByteArray anfang = _t.sliced(it->auf, hex ? 1 + ((maxWertText - 2) / 4) * 4 : maxWertText - 1).toByteArray();
                if (!hex) {
                    qsizetype striche = 0;
                    while (striche < anfang.size() - 1 && anfang[anfang.size() - 1 - striche] == '\\')
                        ++striche;
                    if (striche % 2 == 1)
                        anfang.chop(1);
                }
                anfang.append(hex ? '>' : ')');
                it->text = pdf_nachtrag::pdfTextLesen(anfang) + QStringLiteral("…");
            }
        }
        return *it->text;
    }

    // How much of a value's text is read: more than any reason or name
    // that is meant to be read.
    static constexpr qsizetype maxWertText = 1024;

private:
    struct Vorkommen {
        qsizetype start;  // of the key
        qsizetype auf;    // the "(" or "<"
        qsizetype ende;   // its closing ")" or ">", −1 when there is none
        std::optional<QString> text;
    };
    QByteArrayView _t;
    std::vector<Vorkommen> _vorkommen;
};

// Where each literal string opened at `starts` (ascending) closes, read as
// a reader of that string would: nested parentheses counted, the character
// after a backslash skipped. One pass for all of them: whether a character
// is escaped depends only on the backslashes right before it, so every
// string sees the same parentheses from where it starts.
QHash<qsizetype, qsizetype> klammerEnden(QByteArrayView t, const std::vector<qsizetype>& starts) {
    QHash<qsizetype, qsizetype> enden;
    // Open strings as the depth at which their closing parenthesis comes.
    std::vector<std::pair<qsizetype, qint64>> offen;
    size_t naechster = 0;
    qint64 tiefe = 0;
    bool flucht = false;
    for (qsizetype i = 0; i < t.size() && (naechster < starts.size() || !offen.empty()); ++i) {
        const char c = t[i];
        if (naechster < starts.size() && starts[naechster] == i) {
            // The string starts here even when this "(" is escaped for
            // one started before it.
            while (naechster < starts.size() && starts[naechster] == i)
                ++naechster;
            if (!flucht)
                ++tiefe;
            offen.push_back({i, tiefe});
            flucht = false;
            continue;
        }
        if (flucht) {
            flucht = false;
            continue;
        }
        if (c == '\\') {
            flucht = true;
        } else if (c == '(') {
            ++tiefe;
        } else if (c == ')') {
            while (!offen.empty() && offen.back().second == tiefe) {
                enden.insert(offen.back().first, i);
                offen.pop_back();
            }
            tiefe = std::max<qint64>(0, tiefe - 1);
        }
    }
    return enden;
}

// How far past a signature's /Contents (or its /ByteRange, when that
// stands behind) its dictionary is looked for: past values of megabytes,
// which are shown shortened. What all dictionaries together cost is
// bounded by the file's size.
constexpr qsizetype maxDictRest = 16 << 20;

// Where the dictionary closes that `von` stands in at its top level: the
// index after its ">>", read as a reader would, strings skipped and nested
// dictionaries counted. None when it does not close before `bis`.
std::optional<qsizetype> dictEnde(QByteArrayView t, qsizetype von, qsizetype bis) {
    qint64 tiefe = 0;
    qsizetype i = von;
    while (i < bis) {
        const char z = t[i];
        if (z == '(') {
            qint64 offen = 0;
            for (; i < bis; ++i) {
                if (t[i] == '\\')
                    ++i;
                else if (t[i] == '(')
                    ++offen;
                else if (t[i] == ')' && --offen == 0)
                    break;
            }
            ++i;
        } else if (z == '%') {
            while (i < bis && t[i] != '\n' && t[i] != '\r')
                ++i;
        } else if (z == '<' && i + 1 < bis && t[i + 1] == '<') {
            ++tiefe;
            i += 2;
        } else if (z == '<') {
            const qsizetype zu = t.sliced(i, bis - i).indexOf('>');
            if (zu < 0)
                return std::nullopt;
            i += zu + 1;
        } else if (z == '>' && i + 1 < bis && t[i + 1] == '>') {
            if (tiefe == 0)
                return i + 2;
            --tiefe;
            i += 2;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

}  // namespace

QByteArray GefundeneSignatur::signierteBytes(QByteArrayView datei) const {
    const auto& [a, b, c, d] = bytebereich;
    QByteArray r;
    if (a != 0 || b < 0 || c < b || d < 0 || c + d > datei.size())
        return r;
    r.reserve(b + d);
    r.append(datei.first(b));
    r.append(datei.sliced(c, d));
    return r;
}

namespace signatur {

namespace {

// The end of the run of hexadecimal digits and whitespace from `von` on.
qint64 hexLaufEnde(QByteArrayView text, qint64 von) {
    while (von < text.size() && hexOderLeer(text[von]))
        ++von;
    return von;
}

// _luckeIstContents with the end of the run after b given.
bool lueckeMitLauf(QByteArrayView text, qint64 b, qint64 c, const std::function<qint64()>& laufEnde) {
    if (b < 9 || c > text.size() || c - b < 2 || text[b] != '<' || text[c - 1] != '>')
        return false;
    if (laufEnde() < c - 1)
        return false;
    // The key alone, then only whitespace, within the 40 bytes before.
    const qint64 fensterStart = std::max<qint64>(0, b - 40);
    qint64 i = b;
    while (i > fensterStart && zeichen::istLeer(text[i - 1]))
        --i;
    static constexpr QByteArrayView schluessel("/Contents");
    return i - schluessel.size() >= fensterStart && text.sliced(i - schluessel.size(), schluessel.size()) == schluessel;
}

}  // namespace

bool _luckeIstContents(QByteArrayView text, qint64 b, qint64 c) {
    return lueckeMitLauf(text, b, c, [&] { return hexLaufEnde(text, b + 1); });
}

QList<GefundeneSignatur> signaturenFinden(QByteArrayView t) {
    // The entries first, each with its numbers, the end of its
    // "/ByteRange […]" and the start of its dictionary.
    struct Treffer {
        std::array<qint64, 4> z;
        qsizetype ende;
        qsizetype dictStart;
    };
    std::vector<Treffer> treffer;
    std::vector<qsizetype> dictStarts;
    {
        qsizetype dictStart = -1;
        qsizetype dictSuche = 0;
        static constexpr QByteArrayView schluessel("/ByteRange");
        for (qsizetype m = t.indexOf(schluessel); m >= 0; m = t.indexOf(schluessel, m + 1)) {
            std::array<qint64, 4> z{};
            const std::optional<qsizetype> ende = bereichLesen(t, m, z);
            if (!ende)
                continue;
            const auto [a, b, c, d] = z;
            if (a != 0 || c + d > t.size() || c - b < 2)
                continue;
            // The last "<<" at or before the match, found moving forward
            // with the matches.
            for (; dictSuche + 1 <= m; ++dictSuche)
                if (t[dictSuche] == '<' && dictSuche + 1 < t.size() && t[dictSuche + 1] == '<')
                    dictStart = dictSuche;
            if (dictStart < 0)
                continue;
            treffer.push_back({z, *ende, dictStart});
            if (dictStarts.empty() || dictStarts.back() != dictStart)
                dictStarts.push_back(dictStart);
        }
    }

    QList<GefundeneSignatur> liste;
    liste.reserve(qsizetype(treffer.size()));
    SchluesselWerte name(t, "/Name", dictStarts), zeit(t, "/M", dictStarts), grund(t, "/Reason", dictStarts),
        ort(t, "/Location", dictStarts);
    {
        std::vector<qsizetype> starts;
        for (const SchluesselWerte* w : {&name, &zeit, &grund, &ort}) {
            const std::vector<qsizetype> k = w->klammern();
            starts.insert(starts.end(), k.begin(), k.end());
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        const QHash<qsizetype, qsizetype> enden = klammerEnden(t, starts);
        for (SchluesselWerte* w : {&name, &zeit, &grund, &ort})
            w->klammerEnden(enden);
    }

    // What a hostile file may make us read beyond its own bytes: values
    // and gaps shared by many entries are read once; past one file's
    // worth of values, further values read as empty, and past one file's
    // worth of gaps that are no /Contents string (nothing checks those),
    // further ones yield no bytes.
    qint64 wertBudget = t.size();
    qint64 lueckenBudget = t.size();
    // A gap that is the /Contents string holds no "<", so two such gaps
    // are the same or apart: each is decoded once.
    QHash<qint64, QByteArray> contentsCms;
    QHash<qint64, qint64> laufEnden;
    // The dictionaries' ends, each looked for once from where it is looked
    // for, and no more bytes read for all of them than the file holds.
    QHash<qint64, std::optional<qsizetype>> dictEnden;
    qint64 dictBudget = t.size();

    for (const auto& [z, ende, dictStart] : treffer) {
        const auto [a, b, c, d] = z;
        GefundeneSignatur s;
        s.bytebereich = z;
        // After a "<" the run of digits starts anew, so the runs read for
        // different entries do not overlap: each is read once.
        // A structured binding is captured by copy: not every compiler
        // takes one into a lambda by reference.
        s.luckeIstContents = lueckeMitLauf(t, b, c, [&, b = b] {
            auto it = laufEnden.find(b);
            if (it == laufEnden.end())
                it = laufEnden.insert(b, hexLaufEnde(t, b + 1));
            return *it;
        });
        if (s.luckeIstContents) {
            auto it = contentsCms.find(b);
            if (it == contentsCms.end())
                it = contentsCms.insert(b, derZuschneiden(hexLesen(t.sliced(b + 1, c - b - 2))));
            s.cms = *it;
        } else if (c - b <= lueckenBudget) {
            lueckenBudget -= c - b;
            s.cms = derZuschneiden(hexLesen(t.sliced(b + 1, c - b - 2)));
        }
        // The values stand anywhere in the signature's dictionary: read up
        // to its end, from behind the later of its /Contents string and its
        // /ByteRange (both at its top level). Where that end is not found
        // within bounds, the values stand before /Contents or shortly after
        // it, and a /ByteRange written further behind still reads the 200
        // bytes after itself.
        qsizetype fensterEnde = std::min<qint64>(t.size(), (ende <= c + 200 ? c : qint64(ende)) + 200);
        const qint64 rest = s.luckeIstContents ? std::max<qint64>(c, ende) : qint64(ende);
        auto dictIt = dictEnden.find(rest);
        if (dictIt == dictEnden.end()) {
            const qsizetype bis = std::min<qint64>({t.size(), rest + maxDictRest, rest + std::max<qint64>(0, dictBudget)});
            dictIt = dictEnden.insert(rest, dictEnde(t, rest, bis));
            dictBudget -= (*dictIt ? **dictIt : bis) - rest;
        }
        if (*dictIt)
            fensterEnde = **dictIt;
        s.name = name.wert(dictStart, fensterEnde, wertBudget);
        s.zeit = zeit.wert(dictStart, fensterEnde, wertBudget);
        s.grund = grund.wert(dictStart, fensterEnde, wertBudget);
        s.ort = ort.wert(dictStart, fensterEnde, wertBudget);
        s.ganzeDatei = c + d == t.size();
        liste.append(std::move(s));
    }
    return liste;
}

std::optional<QDateTime> zeitLesen(const QString& pdfDatum) { return pdf_nachtrag::pdfDatumLesen(pdfDatum); }

}  // namespace signatur
}  // namespace velmor
