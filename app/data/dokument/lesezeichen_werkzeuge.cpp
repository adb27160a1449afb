/*
 * Turns a flat list of bookmark entries, or the pages they name, into other values: a page order,
 * a laid-out table of contents, HTML, plain text, a list of repeats, and entries read back from
 * text. The functions keep no state between calls and leave their arguments as they are. An entry
 * carries its nesting only as a level number, so each function derives structure from the order of
 * the entries and their levels. `lesezeichenAusText` reads the line format that
 * `lesezeichenAlsText` writes, so a change to one has to be matched in the other.
 */
#include "data/dokument/lesezeichen_werkzeuge.h"

#include "data/seitentext/text_schreibweise.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace velmor::lesezeichen_werkzeuge {

// Run ends come from the sorted pages, the order of the runs from the bookmarks. With `seiten` {5,
// 2} and 8 pages, page 2 runs up to 5 and page 5 up to 8, which gives 0, 1, 5, 6, 7, 2, 3, 4.
QList<int> seitenNachLesezeichen(const QList<int>& seiten, int seitenzahl) {
    QList<int> gueltig;
    for (int s : seiten)
        if (s >= 0 && s < seitenzahl)
            gueltig.append(s);
    QList<int> ergebnis;
    // Returning here also guarantees that `sortiert.first()` below has an element to read.
    if (gueltig.isEmpty()) {
        for (int i = 0; i < seitenzahl; ++i)
            ergebnis.append(i);
        return ergebnis;
    }
    QList<int> sortiert(QSet<int>(gueltig.cbegin(), gueltig.cend()).values());
    std::sort(sortiert.begin(), sortiert.end());
    QHash<int, int> ende;  // one past the run's last page
    for (qsizetype i = 0; i < sortiert.size(); ++i)
        ende.insert(sortiert[i], i + 1 < sortiert.size() ? sortiert[i + 1] : seitenzahl);
    for (int i = 0; i < sortiert.first(); ++i)
        ergebnis.append(i);
    // A page bookmarked twice gives its run only at its first place; a second time would repeat
    // pages in the order.
    QSet<int> gesehen;
    for (int s : gueltig) {
        if (gesehen.contains(s))
            continue;
        gesehen.insert(s);
        for (int i = s; i < ende.value(s); ++i)
            ergebnis.append(i);
    }
    return ergebnis;
}

VerzeichnisSatz verzeichnisSetzen(const QList<LesezeichenZeile>& eintraege, double hoehe) {
    VerzeichnisSatz satz;
    satz.zeilenAbstand = verzeichnisZeilenAbstand;
    int blatt = 0;
    double y = verzeichnisErsteZeile;
    for (const LesezeichenZeile& e : eintraege) {
        // Tested once per entry and not in a loop, so an entry is placed even on a sheet too low
        // for a line.
        if (y + verzeichnisZeilenAbstand > hoehe - verzeichnisRand) {
            ++blatt;
            y = verzeichnisRand;
        }
        // The indent stops growing at level 6: level 9 also starts at 56 + 6 * 14 = 140 points.
        // Line breaks in a title become blanks, as every entry gets exactly one line.
        satz.zeilen.append({blatt, e.ebene == 0, e.seite, e.titel.simplified(),
                            verzeichnisRand + verzeichnisEinzug * std::clamp(e.ebene, 0, verzeichnisTiefsteEbene), y});
        y += verzeichnisZeilenAbstand;
    }
    // An empty list still yields one sheet.
    satz.blaetter = blatt + 1;
    return satz;
}

QString _html(const QString& text) {
    QString t = text;
    // The ampersand goes first; later it would escape those of the entities written below, turning
    // &lt; into &amp;lt;.
    t.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    t.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    t.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    t.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return t;
}

QString lesezeichenAlsHtml(const QList<LesezeichenZeile>& eintraege, const QString& dateiName, const QString& titel) {
    // The file name as a full URI: the characters a URI may hold stay.
    const QString adresse =
        _html(QString::fromLatin1(QUrl::toPercentEncoding(dateiName, QByteArrayLiteral("!#$&'()*+,-./:;=?@_~"))));
    QStringList z;
    z << QStringLiteral("<!DOCTYPE html>") << QStringLiteral("<html lang=\"de\">") << QStringLiteral("<head>")
      << QStringLiteral("<meta charset=\"utf-8\">")
      << QStringLiteral("<title>") + _html(titel) + QStringLiteral("</title>")
      << QStringLiteral("<style>body{font-family:sans-serif;max-width:50em;margin:2em auto;padding:0 1em}ul{list-style:"
                        "none;padding-left:1.4em}li{margin:.25em 0}.s{color:#666;margin-left:.6em}</style>")
      << QStringLiteral("</head>") << QStringLiteral("<body>")
      << QStringLiteral("<h1>") + _html(titel) + QStringLiteral("</h1>");
    // Number of open lists less one, so -1 means none is open. Levels 0, 2, 1 open one list, then
    // two more, then close one.
    int tiefe = -1;
    for (const LesezeichenZeile& e : eintraege) {
        for (; tiefe < e.ebene; ++tiefe)
            z << QStringLiteral("<ul>");
        for (; tiefe > e.ebene; --tiefe)
            z << QStringLiteral("</ul>");
        QString inhalt = _html(e.titel);
        if (e.seite)
            inhalt = QStringLiteral("<a href=\"%1#page=%2\">%3</a><span class=\"s\">%2</span>")
                         .arg(adresse)
                         .arg(*e.seite)
                         .arg(inhalt);
        z << QStringLiteral("<li>") + inhalt + QStringLiteral("</li>");
    }
    for (; tiefe >= 0; --tiefe)
        z << QStringLiteral("</ul>");
    z << QStringLiteral("</body>") << QStringLiteral("</html>");
    return z.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The title stands last in the key, so a bar inside it cannot be taken for a field border. Level
// 1, page 12 and " Einleitung " give "1|12|einleitung"; a missing page gives "-", which no number
// equals.
QList<int> lesezeichenDuplikate(const QList<LesezeichenZeile>& eintraege) {
    QSet<QString> gesehen;
    QList<int> doppelt;
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        const LesezeichenZeile& e = eintraege[i];
        const QString schluessel = QString::number(e.ebene) + u'|' +
                                   (e.seite ? QString::number(*e.seite) : QStringLiteral("-")) + u'|' +
                                   e.titel.trimmed().toLower();
        if (gesehen.contains(schluessel))
            doppelt.append(int(i));
        else
            gesehen.insert(schluessel);
    }
    return doppelt;
}

QString titelAendern(const QString& titel, const TitelAenderung& a) {
    QString t = titel;
    // With an empty search text, QString::replace would insert the replacement around every
    // character.
    if (!a.suchen.isEmpty())
        t.replace(a.suchen, a.ersetzen, a.grossKlein ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (a.schreibweise)
        t = text_schreibweise::schreibweiseAendern(t, *a.schreibweise);
    // Added after the search and the case change, so neither touches the added texts.
    t = a.davor + t + a.danach;
    return t.trimmed().isEmpty() ? titel : t;
}

QList<LesezeichenZeile> lesezeichenAusText(const QString& text, int seitenzahl) {
    static const QRegularExpression mitSeite(QStringLiteral("^(.*?)(?:\\t+|[ .·…]{2,}|\\s)(\\d{1,5})$"));
    static const QRegularExpression fuehrer(QStringLiteral("[ .·…\\t]+$"));
    // std::clamp needs a lower bound no greater than the upper one, which a page count of 0 would
    // break.
    const int groesste = std::max(seitenzahl, 1);
    int seite = 1;
    QList<LesezeichenZeile> ergebnis;
    for (QString zeile : text.split(QLatin1Char('\n'))) {
        if (zeile.endsWith(QLatin1Char('\r')))
            zeile.chop(1);
        const QString getrimmt = zeile.trimmed();
        if (getrimmt.isEmpty())
            continue;
        // A tab and two blanks give level 2, three blanks level 1, a single blank level 0.
        int tabs = 0, leer = 0;
        for (QChar c : zeile) {
            if (c == u'\t')
                ++tabs;
            else if (c == u' ')
                ++leer;
            else
                break;
        }
        QString titel = getrimmt;
        std::optional<int> eigene;
        // "Kapitel 1 ..... 12" splits into "Kapitel 1" and 12, since the number has to end the
        // line. A line that is only "1984" has no separator before the digits and stays a title.
        if (const auto m = mitSeite.match(getrimmt); m.hasMatch() && !m.captured(1).trimmed().isEmpty()) {
            // Leaders followed by a tab, as in "Titel ...\t12", are still part of the first group
            // and are cut here.
            titel = m.captured(1).remove(fuehrer).trimmed();
            eigene = m.captured(2).toInt();
        }
        // A line of leaders and a number has no title left; it is dropped before its page could
        // pass on to the next line.
        if (titel.isEmpty())
            continue;
        if (eigene)
            seite = *eigene;
        // The clamped page is what later lines without a number take over; before the first number
        // that is page 1.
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

QString lesezeichenAlsText(const QList<LesezeichenZeile>& zeilen) {
    static const QRegularExpression umbruch(QStringLiteral("[\r\n\t]"));
    QString text;
    for (const LesezeichenZeile& z : zeilen) {
        QString titel = z.titel;
        // A tab or line break left in the title would be read back as a separator or a new entry.
        titel.replace(umbruch, QStringLiteral(" "));
        text += QString(std::max(z.ebene, 0), QLatin1Char('\t')) + titel + QLatin1Char('\t') +
                (z.seite ? QString::number(*z.seite) : QString()) + QLatin1Char('\n');
    }
    return text;
}

}  // namespace velmor::lesezeichen_werkzeuge
