// Conversions between the system's texts and dates and PDF tokens, and the
// page list through raw object texts.
#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <array>
#include <vector>

namespace velmor::pdf_nachtrag {

using namespace pdf_objekte::zeichen;

namespace {

constexpr char hexZiffern[] = "0123456789ABCDEF";

// The characters WinAnsiEncoding places at 0x80 to 0x9F (0 where it has none).
constexpr std::array<char16_t, 32> winAnsi80{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

// The WinAnsi byte of a code point, '?' where there is none. Code points up to 0xFF pass through
// as they are, even 0x80 to 0x9F, which is why winAnsiFehlend tests that range itself. The euro
// sign U+20AC stands at index 0 of the table and becomes 0x80.
uchar winAnsiByte(char32_t zeichen) {
    if (zeichen <= 0xFF)
        return static_cast<uchar>(zeichen);
    for (size_t i = 0; i < winAnsi80.size(); ++i) {
        if (winAnsi80[i] != 0 && winAnsi80[i] == zeichen)
            return static_cast<uchar>(0x80 + i);
    }
    return '?';
}

// Two ASCII digits at i of t.
std::optional<int> zweiZiffern(const QString& t, qsizetype i) {
    // ASCII digits only: QChar::isDigit also accepts digits of other scripts, for which
    // subtracting '0' gives no digit value.
    const auto ziffer = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };
    if (i + 1 >= t.size() || !ziffer(t[i]) || !ziffer(t[i + 1]))
        return std::nullopt;
    return (t[i].unicode() - '0') * 10 + (t[i + 1].unicode() - '0');
}

}  // namespace

// Writes printable ASCII as a literal string and everything else as hexadecimal UTF-16BE with its
// byte order mark: "a(b" becomes "(a\(b)", "é" becomes "<FEFF00E9>". An empty text counts as
// printable and gives "()".
QByteArray pdfText(const QString& text) {
    const bool druckbar =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 126; });
    QByteArray token;
    if (druckbar) {
        token.reserve(text.size() + 2);
        token.append('(');
        for (const QChar c : text) {
            const char b = static_cast<char>(c.unicode());
            if (b == '\\' || b == '(' || b == ')')
                token.append('\\');
            token.append(b);
        }
        token.append(')');
        return token;
    }
    // Four digits for each UTF-16 unit, plus six characters for "<FEFF" and ">". A character
    // beyond U+FFFF is written as its two surrogates, as UTF-16 wants it.
    token.reserve(text.size() * 4 + 6);
    token.append("<FEFF");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        token.append(hexZiffern[(u >> 12) & 0xF]).append(hexZiffern[(u >> 8) & 0xF]);
        token.append(hexZiffern[(u >> 4) & 0xF]).append(hexZiffern[u & 0xF]);
    }
    token.append('>');
    return token;
}

// Takes a whole string token with its delimiters and returns the bytes it stands for, still
// without a text encoding; pdfTextLesen decodes them. The first character decides between the
// hexadecimal and the literal form, and a token shorter than two characters has no body.
QByteArray pdfStringBytes(QByteArrayView token) {
    const QByteArrayView koerper = token.size() >= 2 ? token.sliced(1, token.size() - 2) : QByteArrayView();
    QByteArray bytes;
    if (token.startsWith('<')) {
        QByteArray ziffern;
        for (const char c : koerper) {
            if (!istPdfLeer(c))
                ziffern.append(c);
        }
        // PDF reads a missing last digit as 0: "<414>" gives the bytes 0x41 and 0x40.
        if (ziffern.size() % 2)
            ziffern.append('0');
        bytes.reserve(ziffern.size() / 2);
        for (qsizetype i = 0; i < ziffern.size(); i += 2) {
            const int hoch = hexWert(ziffern[i]);
            const int tief = hexWert(ziffern[i + 1]);
            // A pair with a character that is no hex digit yields one '?', so the pairs after it
            // keep their alignment.
            bytes.append(hoch < 0 || tief < 0 ? '?' : static_cast<char>(hoch * 16 + tief));
        }
        return bytes;
    }
    bytes.reserve(koerper.size());
    for (qsizetype i = 0; i < koerper.size();) {
        const char c = koerper[i++];
        if (c != '\\') {
            bytes.append(c);
            continue;
        }
        // A backslash at the very end has nothing to escape and is dropped.
        if (i >= koerper.size())
            break;
        // The index is already past the backslash; fluchtLesen adds to `bytes` and returns where
        // reading goes on.
        i = fluchtLesen(koerper, i, bytes);
    }
    return bytes;
}

QString pdfTextLesen(QByteArrayView token) { return pdf_objekte::pdfTextAusBytes(pdfStringBytes(token)); }

// A literal string with one byte for each character. It walks over code points, not UTF-16 units,
// so a character outside the BMP gives a single '?' and not two.
QByteArray winAnsiText(const QString& text) {
    QByteArray token;
    token.reserve(text.size() + 2);
    token.append('(');
    for (const char32_t zeichen : text.toUcs4()) {
        const uchar b = winAnsiByte(zeichen);
        if (b == '(' || b == ')' || b == '\\') {
            token.append('\\').append(static_cast<char>(b));
        } else if (b < 32 || b > 126) {
            // Octal escapes are written with three digits throughout, as a shorter one would
            // swallow a digit that follows it. Byte 0x80 is 128 = 2·64 + 0·8 + 0 and becomes
            // "\200".
            token.append('\\');
            token.append(static_cast<char>('0' + (b >> 6)));
            token.append(static_cast<char>('0' + ((b >> 3) & 7)));
            token.append(static_cast<char>('0' + (b & 7)));
        } else {
            token.append(static_cast<char>(b));
        }
    }
    token.append(')');
    return token;
}

// The characters winAnsiText could not show as they are, each once and in the order they first
// appear. A question mark in the text itself is below 0x100 and so is not reported.
QList<char32_t> winAnsiFehlend(const QString& text) {
    QList<char32_t> fehlend;
    for (const char32_t zeichen : text.toUcs4()) {
        // The C1 controls have bytes of their own, which WinAnsi draws as
        // other characters (0x80 is the euro sign).
        const bool fehlt = (zeichen >= 0x80 && zeichen <= 0x9F) || (zeichen > 0xFF && winAnsiByte(zeichen) == '?');
        if (fehlt && !fehlend.contains(zeichen))
            fehlend.append(zeichen);
    }
    return fehlend;
}

// Makes a name token out of any text: UTF-8 bytes other than ASCII letters, digits, "_" and "-"
// are written as "#xx", so "Größe" becomes "/Gr#C3#B6#C3#9Fe". An empty text gets the fixed name
// "/Ja", since a slash alone would be a name without characters.
QByteArray pdfName(const QString& text) {
    const QByteArray utf8 = text.isEmpty() ? QByteArray("Ja") : text.toUtf8();
    QByteArray name;
    name.reserve(utf8.size() * 3 + 1);
    name.append('/');
    for (const char c : utf8) {
        const auto u = static_cast<uchar>(c);
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '-')
            name.append(c);
        else
            name.append('#').append(hexZiffern[u >> 4]).append(hexZiffern[u & 0xF]);
    }
    return name;
}

// Writes the clock time in the zone of `zeit`, followed by its distance from UTC, so nothing is
// converted. An offset of −12600 seconds ends the text with "-03'30'".
QString pdfDatum(const QDateTime& zeit) {
    const QDate tag = zeit.date();
    const QTime uhr = zeit.time();
    const int versatz = zeit.offsetFromUtc();
    // The sign is written separately; division and remainder of a negative offset would put
    // further minus signs into the digits.
    const int betrag = std::abs(versatz);
    const auto zwei = [](int z) { return QStringLiteral("%1").arg(z, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("D:") + QString::number(tag.year()) + zwei(tag.month()) + zwei(tag.day()) +
           zwei(uhr.hour()) + zwei(uhr.minute()) + zwei(uhr.second()) + (versatz < 0 ? u'-' : u'+') +
           zwei(betrag / 3600) + u'\'' + zwei(betrag % 3600 / 60) + u'\'';
}

// Reads a PDF date into UTC. The "D:" prefix may be missing, but four digits of a year are
// required; whatever is absent after them takes its default, so "D:202403" is midnight UTC on 1
// March 2024.
std::optional<QDateTime> pdfDatumLesen(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = t.startsWith(QStringLiteral("D:")) ? 2 : 0;
    const std::optional<int> jh = zweiZiffern(t, i);
    const std::optional<int> jahrRest = zweiZiffern(t, i + 2);
    if (!jh || !jahrRest)
        return std::nullopt;
    i += 4;
    // Month, day, hour, minute, second: each only when all before it are there.
    std::array<int, 5> felder{1, 1, 0, 0, 0};
    // Stops at the first missing pair, leaving the later fields at their defaults.
    for (int& feld : felder) {
        const std::optional<int> z = zweiZiffern(t, i);
        if (!z)
            break;
        feld = *z;
        i += 2;
    }
    // White space before the zone is tolerated. The test against 128 comes first because the
    // character is then narrowed to a char.
    while (i < t.size() && t[i].unicode() < 128 && istLeer(static_cast<char>(t[i].unicode())))
        ++i;
    // Stays a null character when no zone is given; digits read as an offset then have no effect
    // and the time counts as UTC.
    QChar zone;
    if (i < t.size() && (t[i] == u'Z' || t[i] == u'+' || t[i] == u'-'))
        zone = t[i++];
    int zonenStunden = 0;
    int zonenMinuten = 0;
    if (const std::optional<int> h = zweiZiffern(t, i)) {
        zonenStunden = *h;
        i += 2;
    }
    // The apostrophe is optional, so "+02'00'" and "+0200" read alike.
    if (i < t.size() && t[i] == u'\'')
        ++i;
    if (const std::optional<int> m = zweiZiffern(t, i))
        zonenMinuten = *m;

    // Fields out of range come from damaged files: clamp them into a date.
    const int jahr = std::max(1, *jh * 100 + *jahrRest);
    const int monat = std::clamp(felder[0], 1, 12);
    // The month is clamped before this and the year is at least 1, so the date asked for its
    // length is valid. An invalid one would report 0 days and put the upper bound of the clamp
    // below the lower. Day 31 in February 2023 becomes 28.
    const int tag = std::clamp(felder[1], 1, QDate(jahr, monat, 1).daysInMonth());
    QDateTime zeit(QDate(jahr, monat, tag),
                   QTime(std::min(felder[2], 23), std::min(felder[3], 59), std::min(felder[4], 59)),
                   Qt::UTC);
    // A zone ahead of UTC shows a later clock, so its offset is taken away: 12:00 with +02'00' is
    // 7200 seconds less, 10:00 UTC.
    const qint64 versatz = zonenStunden * 3600 + zonenMinuten * 60;
    if (zone == u'+')
        zeit = zeit.addSecs(-versatz);
    else if (zone == u'-')
        zeit = zeit.addSecs(versatz);
    return zeit;
}

namespace {

// The engine's limit for its page count.
constexpr qint64 maxSeiten = 1 << 20;

// The parsed value of an object, or none where it does not parse.
std::optional<PdfWert> objektWert(const PdfRoh& roh, qint64 nummer) {
    // Only a FormatFehler turns into "none"; any other exception goes on to the caller.
    try {
        const std::optional<QByteArray> text = roh.objekt(nummer);
        if (!text)
            return std::nullopt;
        return PdfParser(*text).wert();
    } catch (const FormatFehler&) {
        return std::nullopt;
    }
}

// Null both for text that does not parse and for a value that is no dictionary. Callers that have
// a fallback on the raw text use it in either case.
std::shared_ptr<const PdfDict> alsDict(const QByteArray& text) {
    try {
        return PdfParser(text).wert().dict();
    } catch (const FormatFehler&) {
        return nullptr;
    }
}

// The kids of a node of the page tree, as the engine takes them: the value
// of its own /Kids when that is an array or refers to one. None when the
// node is a page: it has no /Kids, or one that leads to no array. A
// dictionary that does not parse is searched as text for its /Kids array.
std::optional<PdfListe> kinderVon(const PdfRoh& roh, const QByteArray& text,
                                  const std::shared_ptr<const PdfDict>& dict) {
    // A parsed dictionary settles the answer in this block; the text is only searched when `dict`
    // is null.
    if (dict) {
        const PdfWert* kinder = dict->wert("/Kids");
        if (!kinder)
            return std::nullopt;
        if (const std::shared_ptr<const PdfListe> liste = kinder->liste())
            return *liste;
        // One reference is followed, and its object must itself be an array; a reference leading
        // to another reference makes the node a page.
        if (const std::optional<PdfVerweis> v = kinder->verweis())
            if (const std::optional<PdfWert> w = objektWert(roh, v->nummer))
                if (const std::shared_ptr<const PdfListe> liste = w->liste())
                    return *liste;
        return std::nullopt;
    }
    // The node's own /Kids only: one nested in one of its values (a damaged
    // file's resources may carry one) makes no page a node.
    const QByteArrayView d(text);
    // The index just after the opening bracket, −1 as long as no array is found.
    qsizetype start = -1;
    // Once the entries can be listed, they decide alone, and the scan below is not tried even if
    // none of them is a /Kids array.
    if (const std::optional<QList<DictEintrag>> eintraege = dictEintraege(d)) {
        for (const DictEintrag& e : *eintraege) {
            const qsizetype klammer = leerEnde(d, e.wertStart, e.ende);
            if (e.schluessel == "/Kids" && klammer < e.ende && d[klammer] == '[') {
                start = klammer + 1;
                break;
            }
        }
    } else {
        // Takes the first "/Kids" that is followed by a bracket, with white space allowed between;
        // 5 is the length of the key. Places such as "/Kids 7 0 R" are passed over.
        for (qsizetype k = d.indexOf("/Kids"); k >= 0 && start < 0; k = d.indexOf("/Kids", k + 1)) {
            const qsizetype klammer = leerEnde(d, k + 5, d.size());
            if (klammer < d.size() && d[klammer] == '[')
                start = klammer + 1;
        }
    }
    if (start < 0)
        return std::nullopt;
    // An array that is never closed runs to the end of the text, so its references are still
    // found.
    qsizetype ende = d.indexOf(']', start);
    if (ende < 0)
        ende = d.size();
    PdfListe kinder;
    for (qsizetype i = start; i < ende;) {
        // A try may start only at the first digit of a run, so that the tail of a number is not
        // taken for an object number, such as "2 0 R" out of "12 0 R".
        if (!istZiffer(d[i]) || (i > start && istZiffer(d[i - 1]))) {
            ++i;
            continue;
        }
        if (const auto treffer = verweisAb(d, i, ende)) {
            // Only the number is kept, as the walk over the tree looks objects up by number.
            kinder.append(PdfVerweis{treffer->nummer});
            i = treffer->ende;
        } else {
            ++i;
        }
    }
    return kinder;
}

}  // namespace

// The object numbers of the pages in reading order. A trailer without /Root throws, while a
// missing catalog dictionary or one without /Pages gives an empty list. Pages written directly
// into a node add no entry; seitenIndirekt is what gives such pages numbers.
QList<qint64> seitenObjekte(const PdfRoh& roh) {
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    if (!wurzel)
        throw Fehler(QStringLiteral("Trailer ohne /Root"));
    QList<qint64> seiten;
    const std::optional<QByteArray> katalog = roh.dict(*wurzel);
    if (!katalog)
        return seiten;
    // The root of the tree: a reference, or a node written into the catalog.
    std::optional<PdfWert> baum;
    // A catalog that does not parse is still searched as text for a reference to the page tree.
    if (const std::shared_ptr<const PdfDict> k = alsDict(*katalog)) {
        if (const PdfWert* p = k->wert("/Pages"))
            baum = *p;
    } else if (const std::optional<qint64> p = PdfRoh::verweis(*katalog, "/Pages")) {
        baum = PdfWert(PdfVerweis{*p});
    }
    if (!baum)
        return seiten;

    // The pages as the engine finds them: depth first in the order of the
    // /Kids arrays, with an own stack, so that no tree depth exhausts ours.
    // A page listed twice is a page twice; a node of the tree is walked
    // once (so a node that lists itself or an ancestor ends), which keeps
    // the walk linear however the nodes refer to each other.
    // Each object is read once: what it turned out to be is kept, so that a
    // page listed many times costs no more than its entries.
    enum class Art { seite, knoten, nichts };
    // Filled by object number only; dictionaries written inline have none and are looked at
    // wherever they occur.
    QHash<qint64, Art> gelesen;
    std::optional<qint64> anzahl;
    std::vector<PdfWert> stapel{*baum};
    bool erster = true;
    // The limit also ends the walk in a small file whose arrays list the same page over and over.
    while (!stapel.empty() && qint64(seiten.size()) < maxSeiten) {
        const PdfWert wert = std::move(stapel.back());
        stapel.pop_back();
        const std::optional<PdfVerweis> v = wert.verweis();
        if (v) {
            // A page seen before is added again without being read, while a known node or an
            // unusable object is skipped.
            if (const auto art = gelesen.constFind(v->nummer); art != gelesen.constEnd()) {
                if (*art == Art::seite)
                    seiten.append(v->nummer);
                continue;
            }
            // Marked as nothing before it is read, so that leaving early below keeps that mark and
            // the object is not read again at its next listing. It is overwritten once the object
            // proves to be a page or a node.
            gelesen.insert(v->nummer, Art::nichts);
        }
        QByteArray text;
        std::shared_ptr<const PdfDict> dict;
        if (v) {
            const std::optional<QByteArray> dictText = roh.dict(v->nummer);
            if (!dictText)
                continue;
            text = *dictText;
            dict = alsDict(text);
        } else if ((dict = wert.dict())) {
            text = pdf_objekte::pdfWertText(wert);
        } else {
            continue;
        }
        // The engine counts the pages its root says it has.
        if (std::exchange(erster, false) && dict)
            if (const PdfWert* zahl = dict->wert("/Count")) {
                // Only the root gets here, because `erster` is cleared with the first dictionary;
                // the counts of lower nodes play no part. The number may be direct or stand in an
                // object of its own.
                std::optional<qint64> n = zahl->ganzzahl();
                if (const std::optional<PdfVerweis> zv = zahl->verweis())
                    if (const std::optional<PdfWert> w = objektWert(roh, zv->nummer))
                        n = w->ganzzahl();
                // A count that is zero, negative or not below the limit is ignored, and the pages
                // found are then not cut.
                if (n && *n > 0 && *n < maxSeiten)
                    anzahl = n;
            }
        const std::optional<PdfListe> kinder = kinderVon(roh, text, dict);
        if (!kinder) {
            // A page; one written into its node has no number to name it.
            if (v) {
                // Replaces the earlier mark, so further listings of this page take the short way
                // at the top of the loop.
                gelesen.insert(v->nummer, Art::seite);
                seiten.append(v->nummer);
            }
            continue;
        }
        if (v)
            gelesen.insert(v->nummer, Art::knoten);
        // Pushed in reverse so that the first kid lies on top: for [A B C] the stack receives C,
        // B, A, and A with all its descendants is finished before B.
        stapel.insert(stapel.end(), kinder->crbegin(), kinder->crend());
    }
    // The count can only shorten the list: of five pages found, /Count 3 keeps the first three,
    // and /Count 9 leaves all five.
    if (anzahl && seiten.size() > *anzahl)
        seiten.resize(*anzahl);
    return seiten;
}

// Builds an update in which page tree dictionaries written directly into a /Kids array become
// objects, so that each can be named by number. Without a readable catalog, without /Pages or with
// nothing to convert, the update is empty. Unlike seitenObjekte it relies on parsed dictionaries
// and has no search in raw text.
PdfNachtrag seitenIndirekt(const PdfRoh& roh) {
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    const std::optional<QByteArray> katalogText = wurzel ? roh.dict(*wurzel) : std::nullopt;
    const std::shared_ptr<const PdfDict> katalog = katalogText ? alsDict(*katalogText) : nullptr;
    const PdfWert* baum = katalog ? katalog->wert("/Pages") : nullptr;
    if (!baum)
        return {};
    QMap<qint64, QByteArray> objekte;
    // New numbers start at the file's /Size, so they collide with none in use there.
    qint64 naechste = roh.groesse();
    // Object numbers of nodes still to visit. `umwandeln` pushes onto it while it converts, and
    // the loop at the end empties it.
    std::vector<qint64> stapel;
    // The kids with every dictionary among them an object of its own, its
    // own direct kids first; none when all were references already. Direct
    // dictionaries nest no deeper than the parser reads.
    const auto umwandeln = [&](const auto& selbst, const PdfListe& kinder) -> std::optional<PdfListe> {
        // The lambda receives itself as `selbst`, since it has no name inside its own body. With a
        // first free number of 12, the kids [5 0 R << … >>] become [5 0 R 12 0 R]: 5 goes onto the
        // stack and the dictionary is stored as object 12.
        PdfListe neu;
        bool geaendert = false;
        for (const PdfWert& kind : kinder) {
            if (const std::optional<PdfVerweis> v = kind.verweis()) {
                stapel.push_back(v->nummer);
                neu.append(kind);
                continue;
            }
            const std::shared_ptr<const PdfDict> d = kind.dict();
            if (!d) {
                // A kid that is neither reference nor dictionary stays in its place, so the array
                // keeps its length and order.
                neu.append(kind);
                continue;
            }
            PdfDict eigen = *d;
            // Inner kids are converted first, because the text of this dictionary is written just
            // below and must already hold their references. The innermost dictionaries therefore
            // get the lower numbers.
            if (const PdfWert* k = d->wert("/Kids"); k && k->liste())
                if (std::optional<PdfListe> innen = selbst(selbst, *k->liste()))
                    eigen.setzen("/Kids", PdfWert(std::move(*innen)));
            const qint64 nummer = naechste++;
            objekte.insert(nummer, pdf_objekte::pdfWertText(PdfWert(std::move(eigen))));
            neu.append(PdfVerweis{nummer});
            geaendert = true;
        }
        // None spares the caller from writing the array again; references found on the way are on
        // the stack all the same.
        return geaendert ? std::optional<PdfListe>(std::move(neu)) : std::nullopt;
    };
    // A node with its kids made objects; none when nothing changed.
    const auto knotenNeu = [&](const PdfDict& knoten) -> std::optional<PdfDict> {
        const PdfWert* kinder = knoten.wert("/Kids");
        // Only an array written in the node itself is looked through here.
        if (!kinder || !kinder->liste())
            return std::nullopt;
        std::optional<PdfListe> neu = umwandeln(umwandeln, *kinder->liste());
        if (!neu)
            return std::nullopt;
        PdfDict geaendert = knoten;
        geaendert.setzen("/Kids", PdfWert(std::move(*neu)));
        return geaendert;
    };
    // The tree is either an object of its own, handled by the loop below, or a dictionary inside
    // the catalog, which has no number and is converted at once.
    if (const std::optional<PdfVerweis> v = baum->verweis()) {
        stapel.push_back(v->nummer);
    } else if (const std::shared_ptr<const PdfDict> d = baum->dict()) {
        // A tree written into the catalog stays there, its kids made objects.
        if (std::optional<PdfDict> neu = knotenNeu(*d)) {
            // The catalog is stored whole under its own number, with the changed tree in it.
            PdfDict k = *katalog;
            k.setzen("/Pages", PdfWert(std::move(*neu)));
            objekte.insert(*wurzel, pdf_objekte::pdfWertText(PdfWert(std::move(k))));
        }
    }
    QSet<qint64> besucht;
    while (!stapel.empty()) {
        const qint64 nummer = stapel.back();
        stapel.pop_back();
        // Ends cycles among nodes, and keeps a node listed twice from having its inline kids
        // turned into two sets of objects.
        if (besucht.contains(nummer))
            continue;
        besucht.insert(nummer);
        const std::optional<QByteArray> text = roh.dict(nummer);
        const std::shared_ptr<const PdfDict> knoten = text ? alsDict(*text) : nullptr;
        if (!knoten)
            continue;
        // Stored under the node's old number, so references to it from elsewhere still hold.
        if (std::optional<PdfDict> neu = knotenNeu(*knoten))
            objekte.insert(nummer, pdf_objekte::pdfWertText(PdfWert(std::move(*neu))));
    }
    if (objekte.isEmpty())
        return {};
    return roh.nachtrag(objekte);
}

}  // namespace velmor::pdf_nachtrag

namespace velmor::pdf_nachtrag {

// Writes a complete file from object bodies: `objekte[i]` becomes object i + 1. The catalog must
// come first, because the trailer names "1 0 R" as /Root. `info` is an object number in this
// counting, not an index into the list.
QByteArray neueDatei(const QList<QByteArray>& objekte, std::optional<qint64> info) {
    // The comment of bytes above 0x7F tells programs that transfer the file to treat it as binary.
    QByteArray pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> lagen;
    for (qsizetype i = 0; i < objekte.size(); ++i) {
        // Noted before the object is appended, so it is the offset of its "n 0 obj".
        lagen << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objekte[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 heads the list of free objects and counts too: three objects give "0 4". A space
    // before the line feed brings each entry to 20 bytes.
    pdf += "xref\n0 " + QByteArray::number(objekte.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype lage : lagen)
        pdf += QByteArray::number(lage).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objekte.size() + 1) + " /Root 1 0 R";
    if (info)
        pdf += " /Info " + QByteArray::number(*info) + " 0 R";
    pdf += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace velmor::pdf_nachtrag

namespace velmor::pdf_nachtrag {

// Replaces the cross-reference stream at the end of `datei` by a classic table and trailer. Only
// bytes from the stream on change, so offsets of the objects before it stay right. `basis` is the
// lowest offset at which the stream and its marker may stand; whatever a table cannot express
// throws a FormatFehler. A file that already ends in a table is returned as it is.
QByteArray querverweisAlsTabelle(QByteArray datei, qsizetype basis) {
    const auto kaputt = [] { return FormatFehler(QStringLiteral("Querverweis-Stream lässt sich nicht umschreiben")); };
    const QByteArrayView text(datei);
    // The last marker is the valid one; each earlier update may have left its own.
    const qsizetype marke = text.lastIndexOf("startxref");
    // A missing marker gives −1 and is refused here too, even with a basis of 0.
    if (marke < basis)
        throw kaputt();
    // Past the 9 characters of "startxref".
    qsizetype i = marke + 9;
    while (i < text.size() && istPdfLeer(text[i]))
        ++i;
    // Eighteen digits always fit into a qint64, whose largest value has nineteen.
    qsizetype ende = i;
    while (ende < text.size() && ende - i < 18 && istZiffer(text[ende]))
        ++ende;
    bool ok = false;
    const qint64 start = text.sliced(i, ende - i).toLongLong(&ok);
    if (!ok || start < basis || start >= marke)
        throw kaputt();
    if (text.sliced(start).startsWith("xref"))
        return datei;

    // "n g obj << … >> stream" with the data up to its /Length.
    const qsizetype obj = text.indexOf("obj", start);
    const qsizetype dictStart = obj < 0 ? -1 : text.indexOf("<<", obj);
    // The dictionary must open close to the offset; one further away would belong to some later
    // object.
    if (dictStart < 0 || dictStart - start > 64)
        throw kaputt();
    const qsizetype dictEnde_ = dictEnde(text, dictStart);
    PdfParser parser(text.sliced(dictStart, dictEnde_ - dictStart).toByteArray());
    const std::shared_ptr<const PdfDict> dict = parser.wert().dict();
    if (!dict)
        throw kaputt();
    qsizetype daten = text.indexOf("stream", dictEnde_);
    if (daten < 0 || daten - dictEnde_ > 16)
        throw kaputt();
    // The line break after the keyword is not data. CR LF is tested first, as taking the CR alone
    // would leave the LF as the first data byte and shift every entry.
    daten += 6;
    if (text.sliced(daten).startsWith("\r\n"))
        daten += 2;
    else if (daten < text.size() && (text[daten] == '\n' || text[daten] == '\r'))
        ++daten;
    const PdfWert* laengeWert = dict->wert("/Length");
    const std::optional<qint64> laenge = laengeWert ? laengeWert->ganzzahl() : std::nullopt;
    // The data must end before the marker, which also keeps the slice below within the text.
    if (!laenge || *laenge < 0 || *laenge > marke - daten)
        throw kaputt();
    QByteArray eintraege = text.sliced(daten, *laenge).toByteArray();
    if (const PdfWert* filter = dict->wert("/Filter")) {
        const std::shared_ptr<const PdfListe> liste = filter->liste();
        // Flate compression is accepted as a name or as the only element of an array. /DecodeParms
        // can name a predictor, which is not undone here, so such a stream is refused.
        const bool flate = filter->istName("/FlateDecode") ||
                           (liste && liste->size() == 1 && liste->first().istName("/FlateDecode"));
        if (!flate || dict->enthaelt("/DecodeParms"))
            throw kaputt();
        eintraege = pdf_objekte::entpacken(eintraege, 64 * 1024 * 1024);
    }

    std::array<int, 3> breiten{};
    const std::shared_ptr<const PdfListe> w = dict->wert("/W") ? dict->wert("/W")->liste() : nullptr;
    if (!w || w->size() != 3)
        throw kaputt();
    // /W gives the byte widths of type, second and third field; eight bytes are the most a qint64
    // holds.
    for (int k = 0; k < 3; ++k) {
        const std::optional<qint64> b = (*w)[k].ganzzahl();
        if (!b || *b < 0 || *b > 8)
            throw kaputt();
        breiten[k] = static_cast<int>(*b);
    }
    const std::optional<qint64> groesse = dict->wert("/Size") ? dict->wert("/Size")->ganzzahl() : std::nullopt;
    if (!groesse || *groesse <= 0)
        throw kaputt();
    // Pairs of first number and count: /Index [0 3 10 2] covers 0 to 2 and 10 to 11. Without
    // /Index one range covers everything below /Size.
    QList<std::pair<qint64, qint64>> bereiche;
    if (const PdfWert* index = dict->wert("/Index")) {
        const std::shared_ptr<const PdfListe> l = index->liste();
        if (!l || l->size() % 2 != 0)
            throw kaputt();
        for (qsizetype k = 0; k + 1 < l->size(); k += 2) {
            const std::optional<qint64> erste = (*l)[k].ganzzahl(), anzahl = (*l)[k + 1].ganzzahl();
            if (!erste || !anzahl || *erste < 0 || *anzahl < 0 || *erste + *anzahl > *groesse)
                throw kaputt();
            bereiche.append({*erste, *anzahl});
        }
    } else {
        bereiche.append({0, *groesse});
    }

    // The entries, as lines of the table; the stream's own object is left
    // out, it is not written.
    const int zeile = breiten[0] + breiten[1] + breiten[2];
    // Runs on across all ranges, whose entries follow one another in the data without a gap.
    qsizetype pos = 0;
    // Reads a big-endian field and moves `pos` past it; a width of 0 reads nothing and gives the
    // default. With widths 1, 2, 1 the bytes 01 02 10 00 are type 1, offset 0x0210 = 528 and
    // generation 0.
    const auto feld = [&](int breite, qint64 vorgabe) {
        if (breite == 0)
            return vorgabe;
        qint64 wert = 0;
        for (int b = 0; b < breite; ++b)
            wert = (wert << 8) | static_cast<uchar>(eintraege[pos++]);
        return wert;
    };
    // The first word before "obj", so "12 0 " gives 12. If it is no number, no entry compares
    // equal to it and none is left out.
    const std::optional<qint64> eigeneNummer = [&]() -> std::optional<qint64> {
        bool zahl = false;
        const qint64 n = text.sliced(start, obj - start).toByteArray().trimmed().split(' ').value(0).toLongLong(&zahl);
        return zahl ? std::optional<qint64>(n) : std::nullopt;
    }();
    QByteArray tabelle = "xref\n";
    qint64 hoechste = -1;
    for (const auto& [erste, anzahl] : bereiche) {
        QByteArray abschnitt;
        qint64 laufend = erste;
        qint64 inAbschnitt = 0;
        // Writes the finished run with its header. `laufend` is one past the run whenever this is
        // called: for a range of 0 to 5 with the stream as number 3, the sections are "0 3" and,
        // with 6 − 2 = 4, "4 2".
        const auto abschliessen = [&] {
            if (inAbschnitt > 0)
                tabelle += QByteArray::number(laufend - inAbschnitt) + ' ' + QByteArray::number(inAbschnitt) + '\n' +
                           abschnitt;
            abschnitt.clear();
            inAbschnitt = 0;
        };
        for (qint64 k = 0; k < anzahl; ++k, ++laufend) {
            // Checked for the whole entry before any field is read, since `feld` itself does not
            // look at the end of the data.
            if (pos + zeile > eintraege.size())
                throw kaputt();
            // The three fields must be read in this order, as each call moves the shared position.
            // A missing type field means type 1.
            const qint64 typ = feld(breiten[0], 1);
            const qint64 zwei = feld(breiten[1], 0);
            const qint64 drei = feld(breiten[2], 0);
            // Type 2 is an object inside an object stream, for which a classic table has no kind
            // of entry.
            if (typ == 2)
                throw kaputt();
            // Compared only after the fields are read, so that `pos` is already past the skipped
            // entry.
            if (laufend == eigeneNummer) {
                abschliessen();
                continue;
            }
            if (typ == 1) {
                // An eight-byte field can turn out negative. An object in use must lie before the
                // stream, because everything from there on is replaced, and its generation must
                // fit five digits.
                if (zwei < 0 || zwei >= start || drei > 65535)
                    throw kaputt();
                abschnitt += QByteArray::number(zwei).rightJustified(10, '0') + ' ' +
                             QByteArray::number(drei).rightJustified(5, '0') + " n\r\n";
                hoechste = std::max(hoechste, laufend);
            } else {
                // For a free entry the second field is the next free number. A generation that is
                // too large is capped here and not refused, as it names no existing object.
                abschnitt += QByteArray::number(zwei).rightJustified(10, '0') + ' ' +
                             QByteArray::number(std::min<qint64>(drei, 65535)).rightJustified(5, '0') + " f\r\n";
            }
            ++inAbschnitt;
        }
        abschliessen();
    }

    // The trailer: the stream's dictionary without what belongs to the
    // stream; /Size no longer counts the stream's own number when it was the
    // last one.
    QByteArray trailer = "<<";
    // Keys that describe the stream go; the others, such as /Root and /Prev, are taken over with
    // their values.
    for (const auto& [schluessel, wert] : *dict) {
        if (schluessel == "/Type" || schluessel == "/W" || schluessel == "/Index" || schluessel == "/Length" ||
            schluessel == "/Filter" || schluessel == "/DecodeParms" || schluessel == "/Size")
            continue;
        trailer += ' ' + schluessel + ' ' + pdf_objekte::pdfWertText(wert);
    }
    // With /Size 13 and the stream as object 12, the new size is 12; if the stream had a lower
    // number, /Size stays and its number is simply absent from the table.
    const qint64 neueGroesse =
        eigeneNummer && *eigeneNummer == *groesse - 1 ? std::max(hoechste + 1, *groesse - 1) : *groesse;
    trailer += " /Size " + QByteArray::number(neueGroesse) + " >>";
    // In place: the bytes before the stream are not copied again.
    datei.truncate(start);
    // The table begins where the stream began, so "startxref" keeps its number.
    datei += tabelle + "trailer\n" + trailer + "\nstartxref\n" + QByteArray::number(start) + "\n%%EOF\n";
    return datei;
}

}  // namespace velmor::pdf_nachtrag

namespace velmor::pdf_nachtrag {

// Carries the generation numbers known from `vorher` into the update appended to it: object
// headers, references and table entries. `datei` must begin with the bytes of `vorher`, and its
// last update must end in a classic table; otherwise a FormatFehler is thrown. Changed numbers may
// have another length, so objects and table are laid out anew. With no generations to carry over,
// the file comes back untouched.
QByteArray generationenUebernehmen(QByteArray datei, const PdfRoh& vorher) {
    const QHash<qint64, int>& generationen = vorher.generationen();
    if (generationen.isEmpty())
        return datei;
    const auto kaputt = [] { return FormatFehler(QStringLiteral("Nachtrag der Engine lässt sich nicht lesen")); };
    // Offsets from here on belong to the update, lower ones to the earlier file.
    const qsizetype basis = vorher.daten().size();
    const QByteArrayView text(datei);
    const auto leer = [&](qsizetype i) {
        while (i < text.size() && istPdfLeer(text[i]))
            ++i;
        return i;
    };
    // Gives the number together with the index after its digits, from which the next one is read.
    const auto zahl = [&](qsizetype i) -> std::optional<std::pair<qint64, qsizetype>> {
        const qsizetype ende = ziffernEnde(text, i, text.size());
        const std::optional<qint64> wert = ziffernWert(text.sliced(i, ende - i));
        return wert ? std::optional(std::pair{*wert, ende}) : std::nullopt;
    };
    const qsizetype marke = text.lastIndexOf("startxref");
    if (text.size() < basis || marke < basis)
        throw kaputt();
    const auto start = zahl(leer(marke + 9));
    // The table must lie within the update, before the marker, and be a classic one.
    if (!start || start->first < basis || start->first >= marke || !text.sliced(start->first).startsWith("xref"))
        throw kaputt();
    const qsizetype tabelle = qsizetype(start->first);

    // The table as it stands: its subsections, and each entry.
    struct Zeile {
        qint64 nummer = 0;
        qint64 ort = 0;
        qint64 generation = 0;
        bool belegt = false;
    };
    QList<std::pair<qint64, qint64>> abschnitte;
    QList<Zeile> zeilen;
    qsizetype i = tabelle + 4;
    // Reads subsections until "trailer"; anything else that does not begin with two numbers ends
    // in the exception.
    for (;;) {
        i = leer(i);
        if (text.sliced(i).startsWith("trailer"))
            break;
        const auto erste = zahl(i);
        const auto anzahl = erste ? zahl(leer(erste->second)) : std::nullopt;
        // Ten bytes an entry at least: the count is bounded by the text left.
        if (!anzahl || anzahl->first > (marke - anzahl->second) / 10)
            throw kaputt();
        abschnitte.append({erste->first, anzahl->first});
        i = anzahl->second;
        for (qint64 k = 0; k < anzahl->first; ++k) {
            const auto ort = zahl(leer(i));
            const auto generation = ort ? zahl(leer(ort->second)) : std::nullopt;
            // If a number is missing, the index jumps to the end of the text, so the one test
            // below refuses broken entries and a table cut short alike.
            i = generation ? leer(generation->second) : text.size();
            if (i >= text.size() || (text[i] != 'n' && text[i] != 'f'))
                throw kaputt();
            zeilen.append({erste->first + k, ort->first, generation->first, text[i] == 'n'});
            ++i;
        }
    }
    // The index stands on "trailer", which is 7 characters long.
    const qsizetype dictStart = text.indexOf("<<", i + 7);
    if (dictStart < 0 || dictStart >= marke)
        throw kaputt();
    const QByteArray trailer = text.sliced(dictStart, dictEnde(text, dictStart) - dictStart).toByteArray();

    // The update's objects in the order they stand, each up to the next.
    std::vector<std::pair<qint64, qint64>> objekte;  // offset, number
    // Free entries have no object, and entries below `basis` point at objects of the earlier file,
    // which are not moved.
    for (const Zeile& z : std::as_const(zeilen)) {
        if (!z.belegt || z.ort < basis)
            continue;
        // Objects must stand before the table, as its offset marks the end of the last one.
        if (z.ort >= tabelle)
            throw kaputt();
        objekte.emplace_back(z.ort, z.nummer);
    }
    // The table is ordered by number, but an object's end is found from the start of the next one
    // in the file, so offsets must ascend.
    std::sort(objekte.begin(), objekte.end());
    // Everything from here on is replaced. Without new objects that is only the table and trailer.
    const qsizetype anfang = objekte.empty() ? tabelle : qsizetype(objekte.front().first);
    QByteArray neu;
    neu.reserve(text.size() - anfang + 1024);
    QHash<qint64, qint64> neueOrte;
    QHash<qint64, int> neueGenerationen;  // of the objects whose header names one
    for (std::size_t k = 0; k < objekte.size(); ++k) {
        const auto [ort, nummer] = objekte[k];
        const qint64 ende = k + 1 < objekte.size() ? objekte[k + 1].first : tabelle;
        if (ende == ort)
            throw kaputt();  // two entries at one offset
        // The new place follows from what has been written so far. If the update starts at 1000
        // and its first object grows from 200 to 203 bytes, the second moves from 1200 to 1203.
        neueOrte.insert(ort, anfang + neu.size());
        const QByteArrayView stueck = text.sliced(ort, ende - ort);
        // "n g obj"
        const qsizetype nEnde = ziffernEnde(stueck, 0, stueck.size());
        // The four indexes mark the ends of the two numbers and the starts of what follows them,
        // so all white space in the header can be copied as it stands.
        const qsizetype g = leerEnde(stueck, nEnde, stueck.size());
        const qsizetype gEnde = ziffernEnde(stueck, g, stueck.size());
        const qsizetype obj = leerEnde(stueck, gEnde, stueck.size());
        // A piece whose header does not read "n g obj" with the number of its entry is copied
        // unchanged. It is not noted in `neueGenerationen`, so its table entry keeps its
        // generation and the two still agree.
        if (ziffernWert(stueck.first(nEnde)) != nummer || g == nEnde || gEnde == g || obj == gEnde ||
            !stueck.sliced(obj).startsWith("obj")) {
            neu.append(stueck);
            continue;
        }
        // An object unknown to `vorher` has no generation to take over and keeps the one it was
        // written with.
        const auto generation = generationen.constFind(nummer);
        if (generation != generationen.cend())
            neueGenerationen.insert(nummer, *generation);
        neu.append(stueck.first(g));
        if (generation != generationen.cend())
            neu.append(QByteArray::number(*generation));
        else
            neu.append(stueck.sliced(g, gEnde - g));
        neu.append(stueck.sliced(gEnde, obj + 3 - gEnde));
        // References in the body go through the same map as the headers, so both name the same
        // generation.
        neu.append(verweiseMitGeneration(stueck.sliced(obj + 3).toByteArray(), generationen));
    }

    // Where the table lands after the objects have changed length; "startxref" below must give
    // this value.
    const qint64 neueTabelle = anfang + neu.size();
    neu.append("xref\n");
    // Counts through `zeilen` across all subsections, which were read in this same order.
    qsizetype z = 0;
    for (const auto& [erste, anzahl] : std::as_const(abschnitte)) {
        neu.append(QByteArray::number(erste)).append(' ').append(QByteArray::number(anzahl)).append('\n');
        for (qint64 k = 0; k < anzahl; ++k, ++z) {
            const Zeile& zeile = zeilen[z];
            qint64 ort = zeile.ort;
            qint64 generation = zeile.generation;
            // Objects of the update get their new offset and the generation their header now
            // shows. Entries for earlier objects keep the offset and only take over the
            // generation, and free entries are written back as read.
            if (zeile.belegt && zeile.ort >= basis) {
                ort = neueOrte.value(zeile.ort);
                generation = neueGenerationen.value(zeile.nummer, int(zeile.generation));
            } else if (zeile.belegt) {
                generation = generationen.value(zeile.nummer, int(zeile.generation));
            }
            neu.append(QByteArray::number(ort).rightJustified(10, '0')).append(' ');
            neu.append(QByteArray::number(generation).rightJustified(5, '0'));
            neu.append(zeile.belegt ? " n\r\n" : " f\r\n");
        }
    }
    // The trailer's references, such as /Root, need the same generations as the objects they name.
    neu.append("trailer\n").append(verweiseMitGeneration(trailer, generationen));
    neu.append("\nstartxref\n").append(QByteArray::number(neueTabelle)).append("\n%%EOF\n");
    // In place: the bytes before the update are not copied again.
    datei.truncate(anfang);
    datei.append(neu);
    return datei;
}

}  // namespace velmor::pdf_nachtrag
