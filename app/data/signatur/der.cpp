/*
 * Reads, changes and writes ASN.1 trees in DER, and also BER nodes of indefinite length. Reading
 * is lazy: lesen checks the header of one node, and kinder parses the level below on demand, out
 * of the same shared buffer and under one budget and depth limit for the whole tree. A malformed
 * or oversized part can therefore throw from an accessor long after lesen has returned. Nodes left
 * unaltered are written back with the bytes they were read from, so hashes and signatures over
 * them still fit. Built or changed nodes are encoded anew from their children, with definite
 * lengths.
 */
#include "data/signatur/der.h"

#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace velmor {

namespace {

// A range of a shared input buffer.
struct Ausschnitt {
    // QByteArray shares its data implicitly, so the nodes of a tree can all hold the input here
    // without copying it.
    QByteArray quelle;
    qsizetype anfang = 0;
    qsizetype laenge = 0;

    QByteArrayView ansicht() const { return QByteArrayView(quelle).sliced(anfang, laenge); }
    QByteArray bytes() const {
        return anfang == 0 && laenge == quelle.size() ? quelle : quelle.mid(anfang, laenge);
    }
};

// Decimal text of an arc given as base-128 septets, for arcs of any size.
QString arcText(const QList<quint8>& septette) {
    // Nine septets are 63 bits and fit a quint64; a tenth could overflow it.
    if (septette.size() <= 9) {
        quint64 wert = 0;
        for (quint8 s : septette)
            wert = (wert << 7) | s;
        return QString::number(wert);
    }
    // Little-endian digits in base 10^9.
    std::vector<quint32> ziffern{0};
    // Each septet multiplies the number by 128 and adds itself. A digit times 128 plus the carry
    // stays far below 2^64, and a carry left at the top becomes a new leading digit.
    for (quint8 s : septette) {
        quint64 uebertrag = s;
        for (quint32& z : ziffern) {
            const quint64 v = static_cast<quint64>(z) * 128 + uebertrag;
            z = static_cast<quint32>(v % 1000000000u);
            uebertrag = v / 1000000000u;
        }
        while (uebertrag) {
            ziffern.push_back(static_cast<quint32>(uebertrag % 1000000000u));
            uebertrag /= 1000000000u;
        }
    }
    QString text = QString::number(ziffern.back());
    // Every digit below the leading one is padded to nine places: the digits {5, 1} give
    // "1000000005", not "15".
    for (auto it = ziffern.rbegin() + 1; it != ziffern.rend(); ++it)
        text += QStringLiteral("%1").arg(*it, 9, 10, QLatin1Char('0'));
    return text;
}

// The content length and the header length of the node of definite length
// whose tag stands at `start`, its content within `ende`.
std::pair<qsizetype, qsizetype> bestimmteLaenge(const quint8* b, qsizetype start, qsizetype ende) {
    // Needs two readable bytes at `start`, and a length byte other than 0x80: callers handle the
    // indefinite form first, since here it would count as a length of 128. The bytes 82 01 2C
    // after a tag give the length 300 and a header of 4.
    const quint8 erstes = b[start + 1];
    quint64 laenge = erstes;
    qsizetype kopf = 2;
    if (erstes > 0x80) {
        const int n = erstes & 0x7F;
        if (n > 4)
            throw FormatFehler(QStringLiteral("DER-Länge zu groß"));
        if (ende - start - 2 < n)
            throw FormatFehler(QStringLiteral("DER abgeschnitten"));
        laenge = 0;
        for (int i = 0; i < n; ++i)
            laenge = (laenge << 8) | b[start + 2 + i];
        kopf += n;
    }
    // Compared with the room left, as unsigned, before anything is added to an offset, so a large
    // stated length cannot carry a position past the buffer.
    if (laenge > static_cast<quint64>(ende - start - kopf))
        throw FormatFehler(QStringLiteral("DER abgeschnitten"));
    return {static_cast<qsizetype>(laenge), kopf};
}

// Builds the septets from the last to the first, with the high bit set on all but the last one:
// 840 becomes 86 48. Zero still yields one byte, 00.
void base128(QByteArray& aus, quint64 wert) {
    QByteArray teil;
    teil.prepend(static_cast<char>(wert & 0x7F));
    wert >>= 7;
    while (wert) {
        teil.prepend(static_cast<char>(0x80 | (wert & 0x7F)));
        wert >>= 7;
    }
    aus += teil;
}

QByteArray zeitText(const QDateTime& zeit, bool utc) {
    const QDateTime u = zeit.toUTC();
    const int jahr = u.date().year();
    // Adding 100 before the second remainder keeps the two digits non-negative even for a year
    // below zero.
    const QString jahrText = utc ? QStringLiteral("%1").arg(((jahr % 100) + 100) % 100, 2, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1").arg(jahr, 4, 10, QLatin1Char('0'));
    return (jahrText + u.toString(QStringLiteral("MMddHHmmss")) + u'Z').toLatin1();
}

}  // namespace

// How many nodes a tree read from one input may still create: a base plus
// one for every 32 bytes of the input, so that a crafted input of millions
// of empty elements fails before it has cost its weight in memory many
// times over.
//
// It also keeps where each node of indefinite length read from that input
// ends, so that its end is searched for once, however often the node is
// read again as the child of an outer one.
struct Der::Lesebudget {
    qint64 knoten = 0;
    QHash<qsizetype, qsizetype> unbestimmteEnden;
    // An input of 1 MiB may create 4096 + 32768 = 36864 nodes, where empty elements of two bytes
    // each could otherwise make over 500000.
    explicit Lesebudget(qsizetype laenge) : knoten(4096 + laenge / 32) {}
};

// Content comes from `inhalt`, from `kinder` or from both. With `inhalt` set, `kinder` is only a
// cache of what was read from it; once `inhalt` is reset, the children alone hold the content.
// `kodierung` is set just for nodes read from bytes and must be dropped together with `inhalt`.
struct Der::Knoten {
    quint8 tag = 0;
    std::optional<Ausschnitt> inhalt;
    std::optional<QList<Der>> kinder;
    std::optional<Ausschnitt> kodierung;
    // For a node read from bytes: the budget of its tree and its depth in it.
    std::shared_ptr<Lesebudget> budget;
    int tiefe = 0;
};

Der::Der(quint8 tag, const QByteArray& inhalt) : _k(std::make_shared<Knoten>()) {
    _k->tag = tag;
    _k->inhalt = Ausschnitt{inhalt, 0, inhalt.size()};
}

Der::Der(quint8 tag, QList<Der> kinder) : _k(std::make_shared<Knoten>()) {
    _k->tag = tag;
    _k->kinder = std::move(kinder);
}

Der Der::_lesenIn(const QByteArray& quelle, qsizetype start, qsizetype ende, qsizetype* nachher,
                  const std::shared_ptr<Lesebudget>& budget, int tiefe) {
    // Charged before anything else is looked at, so a failed read costs a node as well.
    if (--budget->knoten < 0)
        throw FormatFehler(sprache::tr("DER hat zu viele Elemente"));
    if (start < 0 || ende - start < 2)
        throw FormatFehler(QStringLiteral("DER zu kurz"));
    const auto* b = reinterpret_cast<const quint8*>(quelle.constData());
    const quint8 tag = b[start];
    // Low five bits all set announce that the tag number goes on in further bytes, which the
    // one-byte `tag` of a node cannot hold.
    if ((tag & 0x1F) == 0x1F)
        throw FormatFehler(QStringLiteral("Mehrbyte-Tags werden nicht gelesen"));
    // A node of indefinite length runs up to and including its end of
    // contents; its content is what stands between header and end.
    qsizetype inhaltAnfang = start + 2, inhaltLaenge = 0, nach = 0;
    if (b[start + 1] == 0x80) {
        nach = _unbestimmtesEnde(quelle, start, ende, budget, tiefe);
        // For 30 80 05 00 00 00 the end is 6 and the content starts at 2, which leaves a length of
        // 2: the end marker never shows up as a child.
        inhaltLaenge = nach - 2 - inhaltAnfang;
    } else {
        const auto [l, kopf] = bestimmteLaenge(b, start, ende);
        inhaltAnfang = start + kopf;
        inhaltLaenge = l;
        nach = inhaltAnfang + l;
    }
    auto k = std::make_shared<Knoten>();
    k->tag = tag;
    k->inhalt = Ausschnitt{quelle, inhaltAnfang, inhaltLaenge};
    k->kodierung = Ausschnitt{quelle, start, nach - start};
    k->budget = budget;
    k->tiefe = tiefe;
    // Written only after success, and `start` is passed by value, so callers can hand in the same
    // variable for both.
    if (nachher)
        *nachher = nach;
    return Der(std::move(k));
}

// The offset after the end-of-contents octets of the indefinite-length node
// at `start`. Walks the headers of its children, and into those of
// indefinite length, without building nodes; every end found is kept in the
// budget. Linear in the bytes walked, at most maxTiefe levels deep.
qsizetype Der::_unbestimmtesEnde(const QByteArray& quelle, qsizetype start, qsizetype ende,
                                 const std::shared_ptr<Lesebudget>& budget, int tiefe) {
    // The offsets kept are positions in one buffer, so a budget must never be shared between two
    // inputs. An end may have been found while walking an outer node with a wider limit, hence the
    // test against the limit of this call.
    if (const auto it = budget->unbestimmteEnden.constFind(start); it != budget->unbestimmteEnden.cend()) {
        if (*it > ende)
            throw FormatFehler(QStringLiteral("DER abgeschnitten"));
        return *it;
    }
    const auto* b = reinterpret_cast<const quint8*>(quelle.constData());
    if (!(b[start] & 0x20))
        throw FormatFehler(QStringLiteral("Unbestimmte Länge bei einem einfachen Element"));
    if (tiefe >= maxTiefe)
        throw FormatFehler(sprache::tr("DER zu tief verschachtelt"));
    qsizetype pos = start + 2;
    for (;;) {
        if (ende - pos < 2)
            throw FormatFehler(QStringLiteral("DER abgeschnitten"));
        // Tested only where a child would begin. In 05 00 00 00 the zeros at the second and third
        // byte belong partly to the NULL before them, and a plain search for two zero bytes would
        // stop one byte early.
        if (b[pos] == 0 && b[pos + 1] == 0)
            break;
        if ((b[pos] & 0x1F) == 0x1F)
            throw FormatFehler(QStringLiteral("Mehrbyte-Tags werden nicht gelesen"));
        const quint8 erstes = b[pos + 1];
        if (erstes == 0x80) {
            pos = _unbestimmtesEnde(quelle, pos, ende, budget, tiefe + 1);
            continue;
        }
        const auto [laenge, kopf] = bestimmteLaenge(b, pos, ende);
        pos += kopf + laenge;
    }
    budget->unbestimmteEnden.insert(start, pos + 2);
    return pos + 2;
}

// Reads one node at `start` and ignores the bytes behind it; a caller that cares about them gets
// the offset after the node through `enden`. The children are not parsed yet.
Der Der::lesen(const QByteArray& bytes, qsizetype start, QList<qsizetype>* enden) {
    qsizetype nachher = 0;
    Der d = _lesenIn(bytes, start, bytes.size(), &nachher,
                     std::make_shared<Lesebudget>(bytes.size() - std::max<qsizetype>(start, 0)), 0);
    if (enden)
        enden->append(nachher);
    return d;
}

QList<Der> Der::alleLesen(const QByteArray& bytes) {
    QList<Der> alle;
    qsizetype pos = 0;
    // One budget covers all the top-level nodes, so many small ones in a row are limited just like
    // nested ones.
    const auto budget = std::make_shared<Lesebudget>(bytes.size());
    while (pos < bytes.size())
        alle.append(_lesenIn(bytes, pos, bytes.size(), &pos, budget, 0));
    return alle;
}

quint8 Der::tag() const { return _k->tag; }

QList<Der> Der::kinder() const {
    if (_k->kinder)
        return *_k->kinder;
    // A primitive node yields an empty list, not an error; it is kind that turns a missing child
    // into DerElementFehlt.
    if (!istKonstruiert() || !_k->inhalt)
        return {};
    const Ausschnitt& a = *_k->inhalt;
    // A node built from content octets reads its children under a budget of
    // its own.
    if (!_k->budget)
        _k->budget = std::make_shared<Lesebudget>(a.laenge);
    if (_k->tiefe >= maxTiefe)
        throw FormatFehler(sprache::tr("DER zu tief verschachtelt"));
    QList<Der> liste;
    qsizetype pos = a.anfang;
    const qsizetype ende = a.anfang + a.laenge;
    // Each node takes at least its two header bytes, so the position advances with every round.
    while (pos < ende)
        liste.append(_lesenIn(a.quelle, pos, ende, &pos, _k->budget, _k->tiefe + 1));
    // Stored only once the whole level has been read. After an exception the node is as before and
    // a later call reads again, but the budget already spent stays spent.
    _k->kinder = liste;
    return liste;
}

Der Der::kind(qsizetype i) const {
    const QList<Der> k = kinder();
    if (i < 0 || i >= k.size())
        throw DerElementFehlt();
    return k[i];
}

// Compares the whole tag byte, class and constructed bit included, and returns the first match
// among the direct children.
std::optional<Der> Der::kindMitTag(quint8 tag) const {
    for (const Der& k : kinder())
        if (k.tag() == tag)
            return k;
    return std::nullopt;
}

// Tells whether the stored bytes still describe the node. A changed child does not notify its
// parent, so the children read so far are asked in turn; those never read cannot have changed. A
// node built from a list of children has no stored content and counts as changed.
bool Der::_istUnveraendert() const {
    if (!_k->kinder)
        return true;
    if (!_k->inhalt)
        return false;
    return std::all_of(_k->kinder->cbegin(), _k->kinder->cend(), [](const Der& k) { return k._istUnveraendert(); });
}

QByteArray Der::inhalt() const {
    if (_k->inhalt && _istUnveraendert())
        return _k->inhalt->bytes();
    QByteArray aus;
    if (_k->kinder)
        for (const Der& k : *_k->kinder)
            k._kodierenIn(aus);
    return aus;
}

void Der::_kodierenIn(QByteArray& aus) const {
    const bool unveraendert = _istUnveraendert();
    // Copies the header too, so an indefinite or needlessly long length survives. Encoding such a
    // node anew would alter bytes that a hash or signature may cover.
    if (unveraendert && _k->kodierung) {
        aus += _k->kodierung->ansicht();
        return;
    }
    if (unveraendert && _k->inhalt) {
        aus += static_cast<char>(_k->tag);
        aus += _laenge(_k->inhalt->laenge);
        aus += _k->inhalt->ansicht();
        return;
    }
    // The children have to be written first because their total size goes into the header. Those
    // left unaltered still contribute their original bytes.
    QByteArray innen;
    if (_k->kinder)
        for (const Der& k : *_k->kinder)
            k._kodierenIn(innen);
    aus += static_cast<char>(_k->tag);
    aus += _laenge(innen.size());
    aus += innen;
}

QByteArray Der::kodieren() const {
    if (_k->kodierung && _istUnveraendert())
        return _k->kodierung->bytes();
    QByteArray aus;
    _kodierenIn(aus);
    return aus;
}

// Up to 127 the length is its own single byte. Above that, a byte with the high bit set counts the
// big-endian length bytes that follow: 300 becomes 82 01 2C.
QByteArray Der::_laenge(qsizetype n) {
    QByteArray aus;
    if (n <= 127) {
        aus += static_cast<char>(n);
        return aus;
    }
    auto w = static_cast<quint64>(n);
    while (w) {
        aus.prepend(static_cast<char>(w & 0xFF));
        w >>= 8;
    }
    aus.prepend(static_cast<char>(0x80 | aus.size()));
    return aus;
}

std::optional<QDateTime> Der::alsZeit() const {
    static const QRegularExpression utc(QStringLiteral(R"(^(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})?)"));
    static const QRegularExpression general(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})?)"));
    const QString text = QString::fromLatin1(inhalt());
    const auto m = (_k->tag == 23 ? utc : general).match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int jahr = m.captured(1).toInt();
    // Two-digit years run from 1950 to 2049: 49 means 2049 and 50 means 1950.
    if (_k->tag == 23)
        jahr += jahr > 49 ? 1900 : 2000;
    const QDate datum(jahr, m.captured(2).toInt(), m.captured(3).toInt());
    const QTime uhr(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!datum.isValid() || !uhr.isValid())
        return std::nullopt;
    return QDateTime(datum, uhr, Qt::UTC);
}

QString Der::alsOid() const {
    const QByteArray b = inhalt();
    QStringList arcs;
    QList<quint8> septette;
    bool erstes = true;
    for (char c : b) {
        const auto o = static_cast<quint8>(c);
        septette.append(o & 0x7F);
        if (o & 0x80)
            continue;
        if (erstes) {
            // The first subidentifier holds two arcs: 40·a + b, with a = 2
            // for everything from 80 on (X.690 8.19.4).
            quint64 wert = 0;
            for (quint8 s : septette)
                wert = (wert << 7) | s;
            // Beyond nine septets `wert` may have lost its upper bits, so the size decides first
            // and the subtraction works on the septets themselves. For 88 37 the septets are 8 and
            // 55: 55 - 80 borrows and gives 103, 8 becomes 7, and 7 * 128 + 103 = 999 makes
            // "2.999".
            if (septette.size() > 9 || wert >= 80) {
                // Subtract 80 from the septets, borrowing upwards.
                int borgen = 80;
                for (qsizetype i = septette.size() - 1; i >= 0 && borgen; --i) {
                    const int v = septette[i] - borgen;
                    septette[i] = static_cast<quint8>(v < 0 ? v + 128 : v);
                    borgen = v < 0 ? 1 : 0;
                }
                arcs << QStringLiteral("2") << arcText(septette);
            } else {
                // Below 80 the first arc is 0 or 1: 2A is 42, which gives "1.2".
                arcs << QString::number(wert / 40) << QString::number(wert % 40);
            }
            erstes = false;
        } else {
            arcs << arcText(septette);
        }
        septette.clear();
    }
    return arcs.join(u'.');
}

QString Der::alsText() const {
    const QByteArray b = inhalt();
    // Tag 30 is BMPString, two bytes per character with the high one first; an odd last byte is
    // dropped. Tag 12 is UTF-8, and everything else is read as Latin-1.
    if (_k->tag == 30) {
        QString s;
        s.reserve(b.size() / 2);
        for (qsizetype i = 0; i + 1 < b.size(); i += 2)
            s.append(QChar(static_cast<char16_t>((static_cast<quint8>(b[i]) << 8) | static_cast<quint8>(b[i + 1]))));
        return s;
    }
    if (_k->tag == 12)
        return QString::fromUtf8(b);
    return QString::fromLatin1(b);
}

GrosseZahl Der::alsGanzzahl() const { return GrosseZahl::ausZweierkomplement(inhalt()); }

// BER allows an octet string to be split into segments under a constructed node; they are joined
// in order, at any nesting, so callers get the same bytes for either form.
QByteArray Der::alsOktette() const {
    if (!istKonstruiert())
        return inhalt();
    QByteArray aus;
    for (const Der& segment : kinder())
        aus += segment.alsOktette();
    return aus;
}

qint64 Der::alsZahl() const {
    const auto w = alsGanzzahl().alsInt64();
    if (!w)
        throw FormatFehler(QStringLiteral("DER-Zahl zu groß"));
    return *w;
}

// ---- builders -------------------------------------------------------------------

Der Der::folge(QList<Der> kinder) { return Der(0x30, std::move(kinder)); }
Der Der::menge(QList<Der> kinder) { return Der(0x31, std::move(kinder)); }
// `nummer` must stay below 31, since 0xA0 | 31 would announce a multi-byte tag, which _lesenIn
// rejects. Number 1 gives the tag 0xA1.
Der Der::kontext(int nummer, QList<Der> kinder) { return Der(static_cast<quint8>(0xA0 | nummer), std::move(kinder)); }

// Compares as unsigned bytes, because char may be signed and 0x80 would then sort before 0x7F.
// When one is a prefix of the other, the shorter comes first.
int Der::_vergleich(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = static_cast<quint8>(a[i]), y = static_cast<quint8>(b[i]);
        if (x != y)
            return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// DER orders a SET OF by the encodings of its elements, so these are encoded, sorted and read
// back. The set holds fresh nodes: later changes to the ones passed in do not reach it.
Der Der::mengeSortiert(const QList<Der>& kinder) {
    QList<QByteArray> kodiert;
    kodiert.reserve(kinder.size());
    for (const Der& k : kinder)
        kodiert.append(k.kodieren());
    std::stable_sort(kodiert.begin(), kodiert.end(),
                     [](const QByteArray& a, const QByteArray& b) { return _vergleich(a, b) < 0; });
    QList<Der> frisch;
    frisch.reserve(kodiert.size());
    for (const QByteArray& k : kodiert)
        frisch.append(lesen(k));
    return Der(0x31, std::move(frisch));
}

Der Der::oid(const QString& punktText) {
    const QStringList teile = punktText.split(u'.');
    QList<quint64> arcs;
    for (const QString& t : teile) {
        bool ok = false;
        const quint64 w = t.toULongLong(&ok);
        // toULongLong also accepts a leading sign or blank, which the test for a digit rules out.
        // An arc above 64 bits fails here, although alsOid can print one.
        if (!ok || t.isEmpty() || !t[0].isDigit())
            throw FormatFehler(QStringLiteral("Objektkennung ungültig: {0}"), {punktText});
        arcs.append(w);
    }
    // The first two arcs share one number, 40 * a + b, so with a below 2 the second must stay
    // under 40, or 1.40 would be the same as 2.0.
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39))
        throw FormatFehler(QStringLiteral("Objektkennung ungültig: {0}"), {punktText});
    QByteArray inhalt;
    base128(inhalt, arcs[0] * 40 + arcs[1]);
    for (qsizetype i = 2; i < arcs.size(); ++i)
        base128(inhalt, arcs[i]);
    return Der(0x06, inhalt);
}

Der Der::ganzzahl(const GrosseZahl& wert) { return Der(0x02, wert.zweierkomplement()); }
Der Der::zahl(qint64 wert) { return ganzzahl(GrosseZahl::ausZahl(wert)); }
// DER allows only FF for true, while BER takes any non-zero byte.
Der Der::wahr() { return Der(0x01, QByteArray(1, '\xFF')); }
Der Der::oktette(const QByteArray& bytes) { return Der(0x04, bytes); }
Der Der::nichts() { return Der(0x05, QByteArray()); }
Der Der::utf8Text(const QString& text) { return Der(0x0C, text.toUtf8()); }
// Only two digits of the year are written, and alsZeit reads them back as 1950 to 2049; a year
// outside that range needs zeit.
Der Der::utcZeit(const QDateTime& zeit) { return Der(0x17, zeitText(zeit, true)); }
Der Der::zeit(const QDateTime& zeit) { return Der(0x18, zeitText(zeit, false)); }

// ---- changes ----------------------------------------------------------------------

void Der::geaendert() {
    // A primitive node has no children its content could be rebuilt from.
    if (!istKonstruiert() && !_k->kinder)
        return;
    // The children must be read before the content goes, since they are parsed from it. If that
    // throws, the node is still unchanged. Parents need no call of their own, as _istUnveraendert
    // finds the missing content below them.
    kinder();
    _k->inhalt.reset();
    _k->kodierung.reset();
}

void Der::anhaengen(const Der& kind) {
    if (!istKonstruiert() && !_k->kinder)
        throw std::logic_error("Der::anhaengen an einem primitiven Knoten");  // untranslated: a programming error
    // Reads the existing children while the content is still there; dropping it first would lose
    // them. Resetting both stored forms afterwards makes the next encoding include the new child.
    QList<Der> neu = kinder();
    neu.append(kind);
    _k->kinder = std::move(neu);
    _k->inhalt.reset();
    _k->kodierung.reset();
}

}  // namespace velmor
