/*
 * Writes counts, sizes, percentages and dates as the active language does, and shortens or escapes
 * names for display. The active language is asked for anew when a text is built, so a switch shows
 * in the next one. trn takes its words from the tables and its plural form from mehrzahlForm,
 * groesseText goes through zahlText and einheit, and the dates start from Qt's short formats for
 * locale(). The name functions do not depend on the language.
 */
#include "l10n/formen.h"

#include "l10n/sprache.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace velmor::sprache {

QLocale locale() {
    static const QHash<QString, QLocale::Territory> laender = {
        {QStringLiteral("de"), QLocale::Germany}, {QStringLiteral("en"), QLocale::UnitedStates},
        {QStringLiteral("es"), QLocale::Spain},   {QStringLiteral("fr"), QLocale::France},
        {QStringLiteral("it"), QLocale::Italy},   {QStringLiteral("pt"), QLocale::Brazil},
        {QStringLiteral("tr"), QLocale::Turkey}};
    const QString code = Sprache::aktiv();
    return QLocale(QLocale::codeToLanguage(code), laender.value(code, QLocale::AnyTerritory));
}

QString mehrzahlForm(const QString& code, const QString& formen, qint64 n) {
    const QStringList teile = formen.split(u'|');
    // Turkish names the count and keeps the noun as it is: one form.
    qsizetype index = 0;
    if (code == u"fr" || code == u"pt")
        index = (n == 0 || n == 1) ? 0 : 1;
    else if (code != u"tr")
        index = n == 1 ? 0 : 1;
    // A text with fewer forms than the rule asks for gives its last one.
    return teile.at(std::min(index, teile.size() - 1));
}

QString trn(const QString& formen, qint64 n, const QVariantList& argumente) {
    QString text = formen;
    QString code = Sprache::aktiv();
    // The code follows the table the words come from, so that the plural rule fits them: with
    // French active, a text found only in English takes the many form for 0.
    if (code != u"de") {
        std::optional<QString> gefunden = eintrag(code, formen);
        if (!gefunden) {
            gefunden = eintrag(QStringLiteral("en"), formen);
            code = QStringLiteral("en");
        }
        if (gefunden)
            text = *gefunden;
        else
            code = QStringLiteral("de");
    }
    // The count is filled in before the arguments, so a "%n" inside an argument stays as it is.
    return einsetzen(mehrzahlForm(code, text, n).replace(QStringLiteral("%n"), QString::number(n)), argumente);
}

QString groesseText(qint64 bytes) {
    bytes = std::max<qint64>(0, bytes);
    if (bytes < 1024)
        return QString::number(bytes) + u' ' + einheit(QStringLiteral("B"));
    const double kb = double(bytes) / 1024.0;
    // 1536 bytes give 1.5, while 20000 bytes, about 19.53 KB, give 20.
    if (bytes < 1024 * 1024)
        return (kb < 10 ? zahlText(1, kb) : QString::number(std::llround(kb))) + u' ' + einheit(QStringLiteral("KB"));
    // MB is the largest unit, so 2 GiB give 2048.0.
    return zahlText(1, kb / 1024.0) + u' ' + einheit(QStringLiteral("MB"));
}

QString einheit(const QString& einheit) {
    if (einheit == u"Bytes")
        return sprache::tr("Größeneinheit::Bytes");
    if (einheit == u"KB")
        return sprache::tr("Größeneinheit::KB");
    if (einheit == u"MB")
        return sprache::tr("Größeneinheit::MB");
    return sprache::tr("Größeneinheit::B");
}

QString prozentText(qint64 prozent) {
    if (Sprache::aktiv() == u"tr")
        return u'%' + QString::number(prozent);
    return QString::number(prozent) + QStringLiteral(" %");
}

namespace {

// The language's short date form with a four-digit year.
QString kurzesDatum(const QLocale& ort) {
    QString format = ort.dateFormat(QLocale::ShortFormat);
    // Checked first, since replacing each "yy" inside "yyyy" would give eight letters.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

}  // namespace

QString datumText(const QDateTime& zeit, bool mitZeit) {
    const QLocale ort = locale();
    QString format = kurzesDatum(ort);
    if (mitZeit)
        format += u' ' + ort.timeFormat(QLocale::ShortFormat);
    return ort.toString(zeit.toLocalTime(), format);
}

QString datumZeitSekunden(const QDateTime& zeit) {
    const QLocale ort = locale();
    // A format "h:mm AP" becomes "h:mm:ss AP" below.
    QString uhr = ort.timeFormat(QLocale::ShortFormat);
    // The seconds follow the minutes with the separator before them.
    if (!uhr.contains(u's'))
        if (const qsizetype m = uhr.indexOf(QStringLiteral("mm")); m > 0)
            uhr.insert(m + 2, uhr.at(m - 1) + QStringLiteral("ss"));
    // Date and time are formatted apart, so that the replacement below can only touch the date:
    // year 950 turns from "0950" into "950".
    QString text = ort.toString(zeit.date(), kurzesDatum(ort));
    const int jahr = zeit.date().year();
    if (jahr > 0 && jahr < 1000)
        text.replace(QStringLiteral("%1").arg(jahr, 4, 10, QLatin1Char('0')), QString::number(jahr));
    return text + u' ' + ort.toString(zeit.time(), uhr);
}

QString einzeilig(const QString& text) {
    QString aus;
    aus.reserve(text.size());
    for (const QChar c : text) {
        // A backslash already in the text stays single, so the result is for display and cannot be
        // turned back reliably.
        const char16_t z = c.unicode();
        if (z == u'\t')
            aus += QStringLiteral("\\t");
        else if (z == u'\n')
            aus += QStringLiteral("\\n");
        else if (z == u'\r')
            aus += QStringLiteral("\\r");
        else if (z < 0x20 || z == 0x7F || (z >= 0x80 && z < 0xA0) || z == 0x2028 || z == 0x2029)
            aus += QStringLiteral("\\x") + QString::number(z, 16).toUpper().rightJustified(2, u'0');
        else
            aus += c;
    }
    return aus;
}

QString adresseZumFragen(const QUrl& url) {
    constexpr qsizetype laengstens = 300;
    // Decoded first, so that a line break written as %0A shows as an escape too; the escapes count
    // towards the limit.
    const QString adresse = einzeilig(QUrl::fromPercentEncoding(url.toEncoded()));
    return adresse.size() > laengstens ? adresse.left(laengstens - 1) + QStringLiteral("…") : adresse;
}

QString kurzerName(const QString& name) {
    constexpr qsizetype laengstens = 80;
    // 79 characters and the mark make exactly 80.
    return name.size() > laengstens ? name.left(laengstens - 1) + QStringLiteral("…") : name;
}

QString aufzaehlung(const QStringList& namen, qsizetype hoechstens, const QString& trenner) {
    QStringList kurz;
    // Each name is cut on its own, so a long first one does not push out the others.
    for (const QString& name : namen.mid(0, hoechstens))
        kurz << kurzerName(name);
    QString liste = kurz.join(trenner);
    if (namen.size() > hoechstens)
        liste += QStringLiteral(" …");
    return liste;
}

}  // namespace velmor::sprache
