#include "data/seitentext/tabelle.h"

#include <algorithm>
#include <cmath>

namespace velmor::tabelle {

QList<SeitenTextPtr> tabelleAlsSeitenTexte(const PdfRechteck& bereich, const TabellenVorlage& vorlage) {
    const int zeilen = static_cast<int>(vorlage.zellen.size());
    const int spalten = vorlage.spalten();
    if (zeilen == 0 || spalten == 0)
        return {};
    const double links = bereich.links;
    const double rechts = bereich.rechts;
    const double oben = bereich.oben;
    const double unten = bereich.unten;
    QList<double> spaltenKanten;
    const double spaltenBreite = (rechts - links) / spalten;
    for (int c = 0; c <= spalten; ++c)
        spaltenKanten.append(links + c * spaltenBreite);
    QList<double> zeilenKanten;
    const double zeilenHoehe = (oben - unten) / zeilen;
    for (int k = 0; k <= zeilen; ++k)
        zeilenKanten.append(oben - k * zeilenHoehe);

    QList<QPair<PdfPunkt, PdfPunkt>> linien;
    for (double y : zeilenKanten)
        linien.append({PdfPunkt{links, y}, PdfPunkt{rechts, y}});
    for (double x : spaltenKanten)
        linien.append({PdfPunkt{x, oben}, PdfPunkt{x, unten}});
    QList<QPair<PdfRechteck, quint32>> flaechen;
    if (vorlage.kopfzeile)
        flaechen.append({PdfRechteck{links, zeilenKanten[1], rechts, oben}, vorlage.kopfFarbe});

    QList<SeitenTextPtr> texte;
    texte.append(std::make_shared<const SeitenText>(SeitenText{.linien = linien,
                                                               .flaechen = flaechen,
                                                               .linienFarbe = vorlage.linienFarbe,
                                                               .linienBreite = vorlage.linienBreite,
                                                               .position = PdfPunkt{links, oben}}));

    const double groesse = std::min(9.0, 0.7 * zeilenHoehe);
    for (int k = 0; k < zeilen; ++k) {
        for (int c = 0; c < spalten; ++c) {
            const QString text = vorlage.zellen[k].value(c).trimmed();
            if (text.isEmpty())
                continue;
            const bool fett = vorlage.kopfzeile && k == 0;
            texte.append(std::make_shared<const SeitenText>(
                SeitenText{.position = PdfPunkt{spaltenKanten[c] + 2.5, zeilenKanten[k] - 2.5},
                           .text = _umbrechen(text, spaltenBreite - 5, groesse),
                           .groesse = groesse,
                           .farbe = 0xFF000000,
                           .schrift = fett ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica")}));
        }
    }
    return texte;
}

QString _umbrechen(const QString& text, double breite, double groesse) {
    const double roh = groesse > 0 ? breite / (0.5 * groesse) : 1;
    // A NaN or a huge width must not turn into an undefined integer.
    const qsizetype grenze = std::isfinite(roh) ? static_cast<qsizetype>(std::clamp(std::floor(roh), 1.0, 1e6)) : 1;
    QStringList zeilen;
    for (const QString& absatz : text.split(QLatin1Char('\n'))) {
        QString zeile;
        for (const QString& wort : absatz.split(QLatin1Char(' '))) {
            const QString kandidat = zeile.isEmpty() ? wort : zeile + QLatin1Char(' ') + wort;
            if (kandidat.size() > grenze && !zeile.isEmpty()) {
                zeilen.append(zeile);
                zeile = wort;
            } else {
                zeile = kandidat;
            }
        }
        zeilen.append(zeile);
    }
    return zeilen.join(QLatin1Char('\n'));
}

QList<QStringList> zellenAusText(const QString& text, qsizetype maxZeilen, qsizetype maxSpalten) {
    QString ohneCr = text;
    ohneCr.remove(QLatin1Char('\r'));
    QList<QStringList> zeilen;
    qsizetype laengste = 0;
    for (const QStringView zeile : QStringView(ohneCr).tokenize(u'\n')) {
        if (zeile.trimmed().isEmpty())
            continue;
        const QChar trenner = zeile.contains(u'\t') ? QLatin1Char('\t') : QLatin1Char(';');
        // Every line counts for the width; only the rows kept are cut into
        // cells.
        laengste = std::max(laengste, zeile.count(trenner) + 1);
        if (zeilen.size() >= maxZeilen)
            continue;
        QStringList zellen;
        for (const QStringView zelle : zeile.tokenize(trenner)) {
            if (zellen.size() >= maxSpalten)
                break;
            zellen.append(zelle.toString());
        }
        zeilen.append(std::move(zellen));
    }
    const qsizetype breite = std::min(laengste, maxSpalten);
    for (QStringList& z : zeilen)
        while (z.size() < breite)
            z.append(QString());
    return zeilen;
}

}  // namespace velmor::tabelle
