/*
 * Builds a date and a time to the second from the short formats of locale(), the two formatted
 * apart and joined by a space.
 */
#include "l10n/zeit_formen.h"

#include "l10n/formen.h"

#include <QLocale>

namespace velmor::sprache {

QString datumZeitSekunden(const QDateTime& zeit) {
    const QLocale ort = locale();
    QString datum = ort.dateFormat(QLocale::ShortFormat);
    // "dd.MM.yy" becomes "dd.MM.yyyy"; a format that already has four letters stays.
    if (!datum.contains(QStringLiteral("yyyy")))
        datum.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    QString uhr = ort.timeFormat(QLocale::ShortFormat);
    // The seconds follow the minutes with the separator before them.
    if (!uhr.contains(u's'))
        if (const qsizetype m = uhr.indexOf(QStringLiteral("mm")); m > 0)
            uhr.insert(m + 2, uhr.at(m - 1) + QStringLiteral("ss"));
    QString text = ort.toString(zeit.date(), datum);
    // Year 950 comes out as "0950" and is cut to "950" before the time is added.
    const int jahr = zeit.date().year();
    if (jahr > 0 && jahr < 1000)
        text.replace(QStringLiteral("%1").arg(jahr, 4, 10, QLatin1Char('0')), QString::number(jahr));
    return text + u' ' + ort.toString(zeit.time(), uhr);
}

}  // namespace velmor::sprache
