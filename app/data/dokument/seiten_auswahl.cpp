#include "data/dokument/seiten_auswahl.h"

namespace velmor::seiten_auswahl {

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
    for (int i = 0; i < beschriftungen.size(); ++i)
        if (beschriftungen[i] && beschriftungen[i]->compare(text, Qt::CaseInsensitive) == 0)
            return i;
    // Digits only: "+3", " 3" inside or "3.0" are no page numbers.
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (!ok || n < 1 || n > beschriftungen.size())
        return std::nullopt;
    return static_cast<int>(n - 1);
}

}  // namespace velmor::seiten_auswahl
