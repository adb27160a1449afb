#include "data/dokument/lesezeichen_werkzeuge.h"

#include "data/seitentext/text_schreibweise.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace velmor::lesezeichen_werkzeuge {

QList<int> seitenNachLesezeichen(const QList<int>& indizes, int seitenzahl) {
    QList<int> gueltig;
    QSet<int> gesehen;
    for (const int i : indizes)
        if (i >= 0 && i < seitenzahl && !gesehen.contains(i)) {
            gesehen.insert(i);
            gueltig.append(i);
        }
    QList<int> ergebnis;
    ergebnis.reserve(std::max(seitenzahl, 0));
    if (gueltig.isEmpty()) {
        for (int i = 0; i < seitenzahl; ++i)
            ergebnis.append(i);
        return ergebnis;
    }
    QList<int> sortiert = gueltig;
    std::sort(sortiert.begin(), sortiert.end());
    for (int i = 0; i < sortiert.first(); ++i)
        ergebnis.append(i);
    for (const int start : std::as_const(gueltig)) {
        const auto naechste = std::upper_bound(sortiert.cbegin(), sortiert.cend(), start);
        const int ende = naechste == sortiert.cend() ? seitenzahl : *naechste;
        for (int i = start; i < ende; ++i)
            ergebnis.append(i);
    }
    return ergebnis;
}

VerzeichnisSatz verzeichnisSetzen(const QList<LesezeichenZeile>& zeilen, double hoehe) {
    static const QRegularExpression leer(QStringLiteral("\\s+"));
    VerzeichnisSatz satz;
    satz.zeilenAbstand = zeilenSchritt;
    int blatt = 0;
    double y = ersteZeile;
    for (const LesezeichenZeile& z : zeilen) {
        if (y + zeilenSchritt > hoehe - rand) {
            ++blatt;
            y = rand;
        }
        QString titel = z.titel;
        titel.replace(leer, QStringLiteral(" "));
        satz.zeilen.append({blatt, z.ebene == 0, z.seite, titel.trimmed(),
                            rand + einzug * std::clamp(z.ebene, 0, tiefsteEbene), y});
        y += zeilenSchritt;
    }
    satz.blaetter = blatt + 1;
    return satz;
}

QString _html(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return s;
}

QString lesezeichenAlsHtml(const QList<LesezeichenZeile>& zeilen, const QString& dateiName, const QString& titel) {
    const QString t = _html(titel);
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n");
    h += QStringLiteral("<title>") + t + QStringLiteral("</title>\n");
    h += QStringLiteral(
        "<style>body{font-family:sans-serif;max-width:50em;margin:2em auto;padding:0 1em}ul{list-style:none;"
        "padding-left:1.4em}li{margin:.25em 0}.s{color:#666;margin-left:.6em}</style>\n");
    h += QStringLiteral("</head>\n<body>\n<h1>") + t + QStringLiteral("</h1>\n");
    const QString ziel =
        _html(QString::fromLatin1(QUrl::toPercentEncoding(dateiName, QByteArrayLiteral("!#$&'()*+,-./:;=?@_~"))));
    int tiefe = -1;
    for (const LesezeichenZeile& z : zeilen) {
        while (tiefe < z.ebene) {
            h += QStringLiteral("<ul>\n");
            ++tiefe;
        }
        while (tiefe > z.ebene) {
            h += QStringLiteral("</ul>\n");
            --tiefe;
        }
        QString inhalt = _html(z.titel);
        if (z.seite) {
            const QString nummer = QString::number(*z.seite);
            inhalt = QStringLiteral("<a href=\"") + ziel + QStringLiteral("#page=") + nummer + QStringLiteral("\">") +
                     inhalt + QStringLiteral("</a><span class=\"s\">") + nummer + QStringLiteral("</span>");
        }
        h += QStringLiteral("<li>") + inhalt + QStringLiteral("</li>\n");
    }
    for (; tiefe >= 0; --tiefe)
        h += QStringLiteral("</ul>\n");
    h += QStringLiteral("</body>\n</html>\n");
    return h;
}

QString lesezeichenAlsText(const QList<LesezeichenZeile>& zeilen) {
    static const QRegularExpression umbruch(QStringLiteral("[\r\n\t]"));
    QString text;
    for (const LesezeichenZeile& z : zeilen) {
        QString titel = z.titel;
        titel.replace(umbruch, QStringLiteral(" "));
        text += QString(std::max(z.ebene, 0), QLatin1Char('\t')) + titel + QLatin1Char('\t') +
                (z.seite ? QString::number(*z.seite) : QString()) + QLatin1Char('\n');
    }
    return text;
}

QList<int> lesezeichenDuplikate(const QList<LesezeichenZeile>& zeilen) {
    QSet<QString> gesehen;
    QList<int> doppelt;
    for (int i = 0; i < zeilen.size(); ++i) {
        const LesezeichenZeile& z = zeilen[i];
        const QString schluessel = QString::number(z.ebene) + QLatin1Char('|') +
                                   (z.seite ? QString::number(*z.seite) : QStringLiteral("-")) + QLatin1Char('|') +
                                   z.titel.trimmed().toLower();
        if (gesehen.contains(schluessel))
            doppelt.append(i);
        else
            gesehen.insert(schluessel);
    }
    return doppelt;
}

QString titelAendern(const QString& titel, const TitelAenderung& a) {
    QString neu = titel;
    if (!a.suchen.isEmpty())
        neu.replace(a.suchen, a.ersetzen, a.grossKlein ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (a.schreibweise)
        neu = text_schreibweise::schreibweiseAendern(neu, *a.schreibweise);
    neu = a.davor + neu + a.danach;
    return neu.trimmed().isEmpty() ? titel : neu;
}

QList<LesezeichenZeile> lesezeichenAusText(const QString& text, int seitenzahl) {
    static const QRegularExpression zeile(QStringLiteral("^(.*?)(?:\\t+|[ .·…]{2,}|\\s)(\\d{1,5})$"));
    static const QRegularExpression fuehrung(QStringLiteral("[ .·…\\t]+$"));
    const int groesste = std::max(seitenzahl, 1);
    int seite = 1;
    QList<LesezeichenZeile> ergebnis;
    for (QString roh : text.split(QLatin1Char('\n'))) {
        if (roh.endsWith(QLatin1Char('\r')))
            roh.chop(1);
        const QString getrimmt = roh.trimmed();
        if (getrimmt.isEmpty())
            continue;
        int tabs = 0, leer = 0;
        for (const QChar c : std::as_const(roh)) {
            if (c == QLatin1Char('\t'))
                ++tabs;
            else if (c == QLatin1Char(' '))
                ++leer;
            else
                break;
        }
        QString titel = getrimmt;
        std::optional<int> eigene;
        const QRegularExpressionMatch m = zeile.match(getrimmt);
        if (m.hasMatch() && !m.captured(1).trimmed().isEmpty()) {
            titel = m.captured(1);
            titel.remove(fuehrung);
            titel = titel.trimmed();
            eigene = m.captured(2).toInt();
        }
        if (titel.isEmpty())
            continue;
        if (eigene)
            seite = *eigene;
        seite = std::clamp(seite, 1, groesste);
        ergebnis.append({tabs + leer / 2, seite, titel});
    }
    return lesezeichen::ebenenGlaetten(
        ergebnis, [](const LesezeichenZeile& z) { return z.ebene; },
        [](LesezeichenZeile z, int ebene) {
            z.ebene = ebene;
            return z;
        });
}

}  // namespace velmor::lesezeichen_werkzeuge
