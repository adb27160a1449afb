/*
 * Turns selected page text into a web search address and into line rectangles. Both functions are
 * stateless and clean up their input before using it.
 */
#include "widgets/textauswahl.h"

#include "data/schwaerzen/schwaerzen_muster.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace velmor::textauswahl {

namespace {
const QString standardSuche = QStringLiteral("https://www.google.com/search");
}

QString websucheAdresse(const QString& text, const QString& suche) {
    static const QRegularExpression leer(QStringLiteral("\\s+"));
    // Cleaned before the cut below, so surplus white space does not use up the length limit.
    QString q = QString(text).replace(leer, QStringLiteral(" ")).trimmed();
    if (q.size() > websucheGrenze)
        q.truncate(websucheGrenze);
    QUrl adresse(suche.trimmed(), QUrl::StrictMode);
    // Only an https search without a query or fragment of its own.
    if (!adresse.isValid() || adresse.scheme() != u"https" || adresse.host().isEmpty() || adresse.hasQuery() ||
        adresse.hasFragment() || !adresse.userInfo().isEmpty())
        adresse = QUrl(standardSuche);
    // A query's usual encoding: UTF-8 percent escapes, a space as "+".
    QString kodiert = QString::fromLatin1(QUrl::toPercentEncoding(q, " "));
    // The encoding spared only spaces, and a typed plus is already %2B: "a + b" ends as "a+%2B+b".
    kodiert.replace(QLatin1Char(' '), QLatin1Char('+'));
    return adresse.toString(QUrl::FullyEncoded) + QStringLiteral("?q=") + kodiert;
}

QList<PdfRechteck> auswahlZeilen(const QString& seitenText, const QList<PdfRechteck>& boxen, int start, int ende) {
    const int n = std::min<int>(seitenText.size(), boxen.size());
    // With 10 characters, 8 boxes and a range of -2 to 12, the span becomes 0 to 8.
    return schwaerzen_muster::bereichRechtecke(seitenText, boxen, TextSpanne{std::max(start, 0), std::min(ende, n)});
}

}  // namespace velmor::textauswahl
