/*
 * Turns a pattern text into a lookup table and uses it to find where words, and tokens of running
 * text, may be divided. musterText supplies the text and ausText or ausMustern builds an instance
 * from it. stellenImText then cuts a token at its hyphens, hands the letter run of each part to
 * stellen and shifts the results back to token positions. Positions are counted in UTF-16 units.
 * The state shared between calls is one cached instance per thread; callers hold it through a
 * shared pointer, so it outlives its replacement in the cache.
 */
#include "data/seitentext/silbentrennung.h"

#include "kern/fehler.h"

#include <QFile>
#include <QPromise>
#include <QStringView>
#include <algorithm>

namespace velmor {

namespace {

const QString k_musterDatei = QStringLiteral(":/assets/trennmuster/hyph-de-1996.pat.txt");

// The letters the German patterns are written in.
bool bekannterBuchstabe(QChar c) {
    // Upper case is refused, so the caller has to lower-case first.
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
        return true;
    switch (u) {
    case u'ä': case u'ö': case u'ü': case u'ß': case u'é': case u'è':
    case u'ê': case u'à': case u'â': case u'ç': case u'ñ':
        return true;
    default:
        return false;
    }
}

char32_t codepunktBei(const QString& text, qsizetype i, qsizetype& laenge) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        laenge = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    laenge = 1;
    return c.unicode();
}

// The run of letters inside `teil` when the part is letters with optional
// non-letters before and after them; {start, length} or {-1, 0}.
std::pair<qsizetype, qsizetype> buchstabenLauf(const QString& teil) {
    // "(Haus)," gives {1, 4}; "a1b" gives {-1, 0}.
    qsizetype start = -1, ende = -1;
    bool nachLauf = false;
    for (qsizetype i = 0; i < teil.size();) {
        qsizetype n = 1;
        const bool buchstabe = QChar::isLetter(codepunktBei(teil, i, n));
        if (buchstabe) {
            if (nachLauf)
                return {-1, 0};  // letters, then something else, then letters again
            if (start < 0)
                start = i;
            ende = i + n;
        } else if (start >= 0) {
            nachLauf = true;
        }
        i += n;
    }
    if (start < 0)
        return {-1, 0};
    return {start, ende - start};
}

struct Zwischenspeicher {
    QString text;
    Silbentrennung::Zeiger instanz;
};

// One per thread: the engine thread builds the instance once per pattern
// text and reuses it in every later pass.
thread_local Zwischenspeicher t_zuletzt;

}  // namespace

QFuture<QString> Silbentrennung::musterText() {
    QPromise<QString> promise;
    promise.start();
    QFile datei(k_musterDatei);
    if (datei.open(QIODevice::ReadOnly))
        promise.addResult(QString::fromUtf8(datei.readAll()));
    else
        promise.setException(std::make_exception_ptr(
            DateiFehler(QStringLiteral("Trennmuster fehlen: {0}"), {k_musterDatei})));
    promise.finish();
    return promise.future();
}

Silbentrennung::Zeiger Silbentrennung::ausMustern(const QString& text) {
    auto s = std::make_shared<Silbentrennung>();
    for (QStringView zeile : QStringView(text).split(u'\n')) {
        zeile = zeile.trimmed();
        if (zeile.isEmpty() || zeile.startsWith(u'%'))
            continue;
        QString schluessel;
        // One value per gap, so one more than there are letters: "a1b" becomes key "ab" with {0,
        // 1, 0}. A digit fills the gap opened last; a gap without one stays 0.
        QList<int> werte{0};
        for (qsizetype i = 0; i < zeile.size();) {
            const QChar c = zeile.at(i);
            if (c >= u'0' && c <= u'9') {
                werte.last() = c.unicode() - u'0';
                ++i;
                continue;
            }
            // A surrogate pair is one letter of the key.
            const qsizetype n = (c.isHighSurrogate() && i + 1 < zeile.size() && zeile.at(i + 1).isLowSurrogate()) ? 2 : 1;
            schluessel += zeile.mid(i, n);
            werte.append(0);
            i += n;
        }
        // Bounds the substring search in stellen; a longer pattern than this would never be looked
        // up.
        s->_laengstesMuster = std::max(s->_laengstesMuster, int(schluessel.size()));
        s->_muster.insert(schluessel, werte);
    }
    return s;
}

Silbentrennung::Zeiger Silbentrennung::ausText(const QString& text) {
    // The content decides, not the length: a different pattern set of the
    // same length must not be answered with the cached one.
    if (t_zuletzt.instanz && t_zuletzt.text == text)
        return t_zuletzt.instanz;
    t_zuletzt = {text, ausMustern(text)};
    return t_zuletzt.instanz;
}

QList<int> Silbentrennung::stellen(const QString& wort) const {
    const qsizetype n = wort.size();
    if (n < 4)
        return {};
    const QString klein = wort.toLower();
    // Lower-casing can change the length of a string, and the positions found would then no longer
    // fit `wort`.
    if (klein.size() != n || !std::all_of(klein.cbegin(), klein.cend(), bekannterBuchstabe))
        return {};
    const QString w = u'.' + klein + u'.';
    // The word with its two dots has n + 2 characters and therefore n + 3 gaps; werte[g] belongs
    // to the gap before w[g].
    QList<int> werte(n + 3, 0);
    QString stueck;
    for (qsizetype i = 0; i < w.size(); ++i) {
        const qsizetype bis = std::min<qsizetype>(w.size(), i + _laengstesMuster);
        for (qsizetype j = i + 1; j <= bis; ++j) {
            // Points into w without copying, which is why w must stay unchanged while the loop
            // runs.
            stueck.setRawData(w.constData() + i, j - i);
            const auto it = _muster.constFind(stueck);
            if (it == _muster.cend())
                continue;
            const QList<int>& muster = it.value();
            for (qsizetype k = 0; k < muster.size(); ++k)
                werte[i + k] = std::max(werte[i + k], muster[k]);
        }
    }
    QList<int> ergebnis;
    // The leading dot shifts gaps by one. In "garten", pattern "r1t" matches at i = 3 of
    // ".garten." and sets werte[4] to 1, so position 3 is reported: "gar", "ten". A 2 from another
    // pattern in that gap would win and forbid it.
    for (qsizetype i = 2; i <= n - 2; ++i)
        if (werte[i + 1] % 2 == 1)
            ergebnis.append(int(i));
    return ergebnis;
}

QList<TrennStelle> Silbentrennung::stellenImText(const QString& token) const {
    QList<TrennStelle> ergebnis;
    qsizetype versatz = 0;
    for (const QString& teil : token.split(u'-')) {
        const auto [start, laenge] = buchstabenLauf(teil);
        if (start >= 0)
            for (int p : stellen(teil.mid(start, laenge)))
                ergebnis.append({int(versatz + start + p), true});
        // Steps over the part and its hyphen: "ab-cd" gives {3, false}. A hyphen at the very end
        // adds no break, since nothing would follow it.
        versatz += teil.size() + 1;
        if (versatz < token.size())
            ergebnis.append({int(versatz), false});
    }
    return ergebnis;
}

}  // namespace velmor
