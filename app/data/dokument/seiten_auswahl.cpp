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
    return QStringLiteral("%1 (%2)").arg(*beschriftung, nummer);
}

QList<int> auswahlUmkehren(const QSet<int>& seiten, int anzahl) {
    QList<int> rest;
    for (int i = 0; i < anzahl; ++i)
        if (!seiten.contains(i))
            rest.append(i);
    return rest;
}

std::optional<int> seiteZuEingabe(const QString& eingabe, const QList<std::optional<QString>>& beschriftungen) {
    const QString e = eingabe.trimmed();
    if (e.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < beschriftungen.size(); ++i)
        if (beschriftungen[i] && beschriftungen[i]->compare(e, Qt::CaseInsensitive) == 0)
            return int(i);
    bool zahl = false;
    const qlonglong n = e.toLongLong(&zahl);
    if (zahl && n >= 1 && n <= beschriftungen.size())
        return int(n - 1);
    return std::nullopt;
}

}  // namespace velmor::seiten_auswahl
