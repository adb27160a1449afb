/*
 * Turns what a user types or selects into 0-based page indices, and an index back into display
 * text. A typed range is parsed by the printing code's reader and then narrowed by the filter,
 * which calls the size function only for the two orientation filters. The functions share no state
 * and depend on no order of calls.
 */
#include "data/dokument/seiten_auswahl.h"

#include "data/drucken/seiten_bereich.h"

namespace velmor::seiten_auswahl {

QList<int> seitenFiltern(const QList<int>& seiten, SeitenFilter filter, const SeitenGroesse& groesse) {
    QList<int> ergebnis;
    QSet<int> gesehen;
    for (int i : seiten) {
        bool passt = true;
        switch (filter) {
        case SeitenFilter::alle: break;
        // Indices are 0-based, so an even page number has an odd index: index 3 is page 4.
        case SeitenFilter::gerade: passt = i % 2 == 1; break;
        case SeitenFilter::ungerade: passt = i % 2 == 0; break;
        case SeitenFilter::hochformat: {
            const auto [b, h] = groesse(i);
            passt = b <= h;
            break;
        }
        case SeitenFilter::querformat: {
            const auto [b, h] = groesse(i);
            passt = b >= h;
            break;
        }
        }
        // The first occurrence fixes the position: 4, 2, 4 under `alle` gives 4, 2.
        if (passt && !gesehen.contains(i)) {
            gesehen.insert(i);
            ergebnis.append(i);
        }
    }
    return ergebnis;
}

QList<int> bereichLesen(const QString& text, int anzahl, SeitenFilter filter, const SeitenGroesse& groesse) {
    return seitenFiltern(drucken::wiederholSeitenLesen(text, anzahl), filter, groesse);
}

QString seitenNummerText(int index, const std::optional<QString>& beschriftung) {
    const QString nummer = QString::number(index + 1);
    if (!beschriftung || beschriftung->isEmpty() || *beschriftung == nummer)
        return nummer;
    return *beschriftung + QStringLiteral(" (") + nummer + QLatin1Char(')');
}

QList<int> auswahlUmkehren(const QSet<int>& auswahl, int anzahl) {
    QList<int> ergebnis;
    for (int i = 0; i < anzahl; ++i)
        if (!auswahl.contains(i))
            ergebnis << i;
    return ergebnis;
}

std::optional<int> seiteZuEingabe(const QString& eingabe, const QList<std::optional<QString>>& beschriftungen) {
    const QString text = eingabe.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Labels are tried before numbers: if index 5 is labelled "2", the input "2" gives 5, not 1.
    for (int i = 0; i < beschriftungen.size(); ++i)
        if (beschriftungen[i] && beschriftungen[i]->compare(text, Qt::CaseInsensitive) == 0)
            return i;
    // Digits only: "+3", " 3" inside or "3.0" are no page numbers.
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    // Digits beyond 64 bits make the conversion fail and name no page; the range check precedes
    // the narrowing to int.
    const qlonglong n = text.toLongLong(&ok);
    if (!ok || n < 1 || n > beschriftungen.size())
        return std::nullopt;
    return static_cast<int>(n - 1);
}

}  // namespace velmor::seiten_auswahl
