/*
 * Collects files one by one and passes them on as one sorted list once arrivals pause. Each
 * hinzufuegen restarts a single-shot timer, whose timeout runs _fertig: it empties the collection,
 * sorts the files with natuerlichVergleichen and calls the completion action. The timer needs a
 * running event loop. zusammenfuehrenArgumente shares no state with the collector.
 */
#include "kern/zusammenfuehren_sammler.h"

#include <algorithm>

namespace velmor {

ZusammenfuehrenSammler::ZusammenfuehrenSammler(Fertig fertig, std::chrono::milliseconds verzoegerung,
                                               QObject* parent)
    : QObject(parent), _fertigAktion(std::move(fertig)) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(verzoegerung);
    connect(&_timer, &QTimer::timeout, this, &ZusammenfuehrenSammler::_fertig);
}

void ZusammenfuehrenSammler::hinzufuegen(const DateiDaten& datei) {
    const bool doppelt = datei.pfad && std::any_of(_gesammelt.cbegin(), _gesammelt.cend(), [&](const DateiDaten& d) {
                             return d.pfad == datei.pfad;
                         });
    if (!doppelt)
        _gesammelt.append(datei);
    // A duplicate restarts the wait too: with 1500 ms, arrivals at 0 and 1000 ms are handed over
    // at 2500 ms.
    _timer.start();
}

void ZusammenfuehrenSammler::_fertig() {
    _timer.stop();
    if (_gesammelt.isEmpty())
        return;
    // Emptied before the action runs, so that files the action adds start a new collection.
    QList<DateiDaten> liste = std::move(_gesammelt);
    _gesammelt = {};
    // Stable, so names that compare equal, such as "A.pdf" and "a.pdf", stay in arrival order.
    std::stable_sort(liste.begin(), liste.end(), [](const DateiDaten& a, const DateiDaten& b) {
        return zusammenfuehren_sammler::natuerlichVergleichen(a.name, b.name) < 0;
    });
    if (_fertigAktion)
        _fertigAktion(liste);
}

namespace zusammenfuehren_sammler {

namespace {

bool ziffer(QChar c) { return c >= u'0' && c <= u'9'; }

// Maximal runs of digits and of other characters, in order.
QList<QStringView> stuecke(QStringView s) {
    QList<QStringView> ergebnis;
    qsizetype anfang = 0;
    // Running i up to s.size() closes the last run: "scan12b" gives "scan", "12" and "b", an empty
    // text no run.
    for (qsizetype i = 1; i <= s.size(); ++i) {
        if (i == s.size() || ziffer(s[i]) != ziffer(s[anfang])) {
            ergebnis.append(s.mid(anfang, i - anfang));
            anfang = i;
        }
    }
    return ergebnis;
}

// Two runs of digits by value, however long: without leading zeros the
// longer number is the larger, equal lengths compare digit by digit.
int zahlenVergleichen(QStringView a, QStringView b) {
    auto ohneNullen = [](QStringView z) {
        qsizetype i = 0;
        // The last digit stays, so "000" becomes "0" and not an empty run.
        while (i < z.size() - 1 && z[i] == u'0')
            ++i;
        return z.mid(i);
    };
    const QStringView x = ohneNullen(a);
    const QStringView y = ohneNullen(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    if (const int c = x.compare(y); c != 0)
        return c;
    return static_cast<int>(a.size() - b.size());
}

}  // namespace

int natuerlichVergleichen(const QString& a, const QString& b) {
    // The runs are views into these lowered copies, which must outlive them.
    const QString klA = a.toLower();
    const QString klB = b.toLower();
    const QList<QStringView> sa = stuecke(klA);
    const QList<QStringView> sb = stuecke(klB);
    const qsizetype n = std::min(sa.size(), sb.size());
    for (qsizetype i = 0; i < n; ++i) {
        // "scan2" sorts before "scan10": "scan" ties, then 2 has fewer digits than 10.
        const int c = ziffer(sa[i][0]) && ziffer(sb[i][0]) ? zahlenVergleichen(sa[i], sb[i]) : sa[i].compare(sb[i]);
        if (c != 0)
            return c;
    }
    return static_cast<int>(sa.size() - sb.size());
}

std::optional<QStringList> zusammenfuehrenArgumente(const QStringList& argumente) {
    const qsizetype i = argumente.indexOf(QStringLiteral("--zusammenfuehren"));
    if (i < 0)
        return std::nullopt;
    // With the option as the last argument this is an empty list, not none.
    return argumente.mid(i + 1);
}

}  // namespace zusammenfuehren_sammler
}  // namespace velmor
