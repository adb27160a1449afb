#include "data/drucken/seiten_bereich.h"

#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QRegularExpression>
#include <limits>
#include <numeric>
#include <vector>

namespace velmor::drucken {

namespace {

// Digits only, so that the number's size is the only thing left to check.
// A page number beyond what any document holds is out of range, not
// malformed, whatever its length; leading zeros still count as nothing.
qint64 seitenZahl(QStringView ziffern) {
    while (ziffern.size() > 1 && ziffern.front() == u'0')
        ziffern = ziffern.mid(1);
    if (ziffern.size() > 18)
        return std::numeric_limits<qint64>::max();
    return ziffern.toLongLong();
}

bool istWort(const QString& eingabe, const QString& wort) {
    return eingabe == wort || eingabe == sprache::tr(wort).toLower();
}

}  // namespace

namespace {

// Reads the pieces in order and hands each one's first and last page
// (0-based, both included) to `nehmen`; the first failing piece ends the read.
template <typename Nehmen>
void stueckeLesen(const QString& text, int anzahl, Nehmen&& nehmen) {
    static const QRegularExpression trenner(QStringLiteral("[,;]"));
    static const QRegularExpression stueck(QStringLiteral("^([0-9]+)\\s*(?:-\\s*([0-9]+))?$"));
    for (const QString& roh : text.split(trenner)) {
        const QString teil = roh.trimmed();
        if (teil.isEmpty())
            continue;
        const QRegularExpressionMatch treffer = stueck.match(teil);
        if (!treffer.hasMatch())
            throw FormatFehler(QStringLiteral("Ungültige Angabe: {0}"), {teil});
        const qint64 von = seitenZahl(treffer.capturedView(1));
        const qint64 bis = treffer.hasCaptured(2) ? seitenZahl(treffer.capturedView(2)) : von;
        if (von < 1 || bis > anzahl || von > bis)
            throw FormatFehler(QStringLiteral("Seiten gibt es nur von 1 bis {0}"), {QString::number(anzahl)});
        nehmen(int(von - 1), int(bis - 1));
    }
}

}  // namespace

QList<int> druckSeitenLesen(const QString& text, int anzahl) {
    QList<int> seiten;
    stueckeLesen(text, anzahl, [&](int von, int bis) {
        for (int s = von; s <= bis; ++s)
            seiten.append(s);
    });
    if (seiten.isEmpty())
        throw FormatFehler(QStringLiteral("Keine Seiten angegeben"));
    return seiten;
}

qint64 druckSeitenZaehlen(const QString& text, int anzahl) {
    qint64 zahl = 0;
    stueckeLesen(text, anzahl, [&](int von, int bis) { zahl += qint64(bis) - von + 1; });
    if (zahl == 0)
        throw FormatFehler(QStringLiteral("Keine Seiten angegeben"));
    return zahl;
}

QList<int> seitenMengeLesen(const QString& text, int anzahl) {
    QList<int> seiten;
    // For every page the first one at or after it not yet taken, so that a
    // range written again costs nothing however often it is repeated.
    std::vector<int> naechste;
    const auto frei = [&](int s) {
        while (naechste[s] != s) {
            naechste[s] = naechste[naechste[s]];
            s = naechste[s];
        }
        return s;
    };
    stueckeLesen(text, anzahl, [&](int von, int bis) {
        if (naechste.empty()) {
            naechste.resize(size_t(anzahl) + 1);
            std::iota(naechste.begin(), naechste.end(), 0);
        }
        for (int s = frei(von); s <= bis; s = frei(s)) {
            seiten.append(s);
            naechste[s] = s + 1;
        }
    });
    if (seiten.isEmpty())
        throw FormatFehler(QStringLiteral("Keine Seiten angegeben"));
    return seiten;
}

QList<int> wiederholSeitenLesen(const QString& text, int anzahl) {
    const QString w = text.trimmed().toLower();
    const auto jede = [anzahl](int erste, int schritt) {
        QList<int> seiten;
        for (int i = erste; i < anzahl; i += schritt)
            seiten.append(i);
        return seiten;
    };
    if (istWort(w, QStringLiteral("alle")))
        return jede(0, 1);
    if (istWort(w, QStringLiteral("gerade")))
        return jede(1, 2);
    if (istWort(w, QStringLiteral("ungerade")))
        return jede(0, 2);
    return seitenMengeLesen(text, anzahl);
}

}  // namespace velmor::drucken
