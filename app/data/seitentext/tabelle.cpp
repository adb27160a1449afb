#include "data/seitentext/tabelle.h"

#include <algorithm>
#include <cmath>

namespace velmor::tabelle {

namespace {

// A rectangle of page space as the user sees it on a turned page: its
// top-left corner as seen, the directions seen as right and down, and its
// width and height as seen.
struct Ansicht {
    PdfPunkt ecke;
    Blickrichtung blick;
    double breite = 0;
    double hoehe = 0;

    // The page point at (x, y) from the top-left corner, x to the right and
    // y downwards as seen.
    PdfPunkt punkt(double x, double y) const {
        return {ecke.x + x * blick.rechts.x + y * blick.unten.x, ecke.y + x * blick.rechts.y + y * blick.unten.y};
    }
    // The page rectangle of the rectangle seen from (x0, y0) to (x1, y1).
    PdfRechteck rechteck(double x0, double y0, double x1, double y1) const {
        const PdfPunkt a = punkt(x0, y0), b = punkt(x1, y1);
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
};

Ansicht ansicht(const PdfRechteck& r, int drehung) {
    const Blickrichtung blick = blickrichtung(drehung);
    // The directions are along the axes: the one with an x part decides
    // which side of the rectangle is seen on the left, the one with a y
    // part which is seen on top.
    const double xRichtung = blick.rechts.x != 0 ? blick.rechts.x : blick.unten.x;
    const double yRichtung = blick.rechts.y != 0 ? blick.rechts.y : blick.unten.y;
    const PdfPunkt ecke{xRichtung > 0 ? r.links : r.rechts, yRichtung > 0 ? r.unten : r.oben};
    const double w = r.rechts - r.links, h = r.oben - r.unten;
    const bool quer = blick.rechts.x == 0;
    return {ecke, blick, quer ? h : w, quer ? w : h};
}

}  // namespace

QList<SeitenTextPtr> tabelleAlsSeitenTexte(const PdfRechteck& bereich, const TabellenVorlage& vorlage, int drehung) {
    const int zeilen = static_cast<int>(vorlage.zellen.size());
    const int spalten = vorlage.spalten();
    if (zeilen == 0 || spalten == 0)
        return {};
    // Laid out as the user sees the page: x to the right, y downwards from
    // the table's top-left corner; each point then goes to page space.
    const Ansicht a = ansicht(bereich, drehung);
    QList<double> spaltenKanten;
    const double spaltenBreite = a.breite / spalten;
    for (int c = 0; c <= spalten; ++c)
        spaltenKanten.append(c * spaltenBreite);
    QList<double> zeilenKanten;
    const double zeilenHoehe = a.hoehe / zeilen;
    for (int k = 0; k <= zeilen; ++k)
        zeilenKanten.append(k * zeilenHoehe);

    QList<QPair<PdfPunkt, PdfPunkt>> linien;
    for (double y : zeilenKanten)
        linien.append({a.punkt(0, y), a.punkt(a.breite, y)});
    for (double x : spaltenKanten)
        linien.append({a.punkt(x, 0), a.punkt(x, a.hoehe)});
    QList<QPair<PdfRechteck, quint32>> flaechen;
    if (vorlage.kopfzeile)
        flaechen.append({a.rechteck(0, 0, a.breite, zeilenKanten[1]), vorlage.kopfFarbe});

    QList<SeitenTextPtr> texte;
    texte.append(std::make_shared<const SeitenText>(SeitenText{.linien = linien,
                                                               .flaechen = flaechen,
                                                               .linienFarbe = vorlage.linienFarbe,
                                                               .linienBreite = vorlage.linienBreite,
                                                               .position = a.ecke,
                                                               .drehung = drehung}));

    const double groesse = std::min(9.0, 0.7 * zeilenHoehe);
    for (int k = 0; k < zeilen; ++k) {
        for (int c = 0; c < spalten; ++c) {
            const QString text = vorlage.zellen[k].value(c).trimmed();
            if (text.isEmpty())
                continue;
            const bool fett = vorlage.kopfzeile && k == 0;
            texte.append(std::make_shared<const SeitenText>(
                SeitenText{.position = a.punkt(spaltenKanten[c] + 2.5, zeilenKanten[k] + 2.5),
                           .text = _umbrechen(text, spaltenBreite - 5, groesse),
                           .groesse = groesse,
                           .farbe = 0xFF000000,
                           .schrift = fett ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica"),
                           .drehung = drehung}));
        }
    }
    return texte;
}

PdfRechteck tabellenBereich(const PdfRechteck& gezogen, bool getippt, int zeilen, int spalten, int drehung) {
    const Ansicht a = ansicht(gezogen, drehung);
    if (!getippt && a.breite >= 20 && a.hoehe >= 10)
        return gezogen;
    return a.rechteck(0, 0, 70.0 * spalten, 16.0 * zeilen);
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
