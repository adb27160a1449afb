/*
 * Offers the conversions between plain shapes and measurements for one annotation and carries out
 * the chosen one. The list of offered names is also the gate for converting: a name missing from
 * it gives null, and the later steps rely on the point counts it has checked. Each branch then
 * picks a target kind and a point list, and one shared builder turns them into a new annotation,
 * so the source is not changed.
 */
#include "data/anmerkungen/messung_umwandeln.h"

#include <cmath>

namespace velmor::messung_umwandeln {

namespace {

// Rectangles and clouds give their four box corners clockwise from the top
// left; every other kind its points as they are.
QList<PdfPunkt> eckpunkte(const Anmerkung& a) {
    if (a.art != AnmerkungsArt::rechteck && a.art != AnmerkungsArt::wolke)
        return a.punkte;
    // With left 10, right 110, bottom 20 and top 70 the corners are (10, 70), (110, 70), (110,
    // 20), (10, 20); y grows upwards.
    const PdfRechteck r = a.rahmen();
    return {{r.links, r.oben}, {r.rechts, r.oben}, {r.rechts, r.unten}, {r.links, r.unten}};
}

}  // namespace

QStringList messUmwandlungen(const Anmerkung& a) {
    // Annotations from stored JSON or the clipboard may come without points:
    // nothing can be measured or converted on them.
    if (a.punkte.isEmpty())
        return {};
    switch (a.art) {
    case AnmerkungsArt::linie:
    case AnmerkungsArt::pfeil:
        // A distance needs both its ends.
        return a.punkte.size() >= 2 ? QStringList{QStringLiteral("strecke")} : QStringList{};
    case AnmerkungsArt::freihand:
        return a.punkte.size() >= 2 ? QStringList{QStringLiteral("linienzug")} : QStringList{};
    case AnmerkungsArt::rechteck:
    case AnmerkungsArt::vieleck:
    case AnmerkungsArt::wolke:
        return {QStringLiteral("flaeche"), QStringLiteral("umfang")};
    case AnmerkungsArt::messung:
    // A distance or polyline length offers only the way back, while area and perimeter also offer
    // each other.
    case AnmerkungsArt::polylinie:
        return {QStringLiteral("ohne")};
    case AnmerkungsArt::flaeche:
        return {QStringLiteral("umfang"), QStringLiteral("ohne")};
    case AnmerkungsArt::umfang:
        return {QStringLiteral("flaeche"), QStringLiteral("ohne")};
    default:
        return {};
    }
}

AnmerkungPtr messungUmwandeln(const Anmerkung& a, const QString& name, double massstab) {
    // This check also rejects unknown names and guarantees at least one point, and two for
    // "strecke" and "linienzug", before first() and last() are taken.
    if (!messUmwandlungen(a).contains(name))
        return nullptr;
    // A measurement keeps the scale it was measured at.
    const double n = a.art.istMessung() ? a.massstab : massstab;
    if (name == QLatin1String("strecke"))
        return _als(a, AnmerkungsArt::messung, {a.punkte.first(), a.punkte.last()}, n);
    if (name == QLatin1String("linienzug"))
        return _als(a, AnmerkungsArt::polylinie, _vereinfacht(a.punkte), n);
    if (name == QLatin1String("flaeche"))
        return _als(a, AnmerkungsArt::flaeche, eckpunkte(a), n);
    if (name == QLatin1String("umfang"))
        return _als(a, AnmerkungsArt::umfang, eckpunkte(a), n);
    // "ohne": back to the plain shape.
    const AnmerkungsArt ziel = a.art == AnmerkungsArt::messung     ? AnmerkungsArt::linie
                               : a.art == AnmerkungsArt::polylinie ? AnmerkungsArt::freihand
                                                                   : AnmerkungsArt::vieleck;
    // An area or perimeter becomes a polygon even if it began as a rectangle or cloud, since only
    // its corner points are left to go by.
    return _als(a, ziel, a.punkte, n);
}

AnmerkungPtr _als(const Anmerkung& quelle, AnmerkungsArt art, QList<PdfPunkt> punkte, double massstab) {
    // The fill is passed on only to a polygon, and a measurement starts with empty text instead of
    // the source's.
    return Anmerkung::neu({.art = art,
                           .ebene = quelle.ebene,
                           .autor = quelle.autor,
                           .antworten = quelle.antworten,
                           .status = quelle.status,
                           .punkte = std::move(punkte),
                           .gefuellt = art == AnmerkungsArt::vieleck && quelle.gefuellt,
                           .deckkraft = quelle.deckkraft,
                           .farbe = quelle.farbe,
                           .breite = quelle.breite,
                           .text = art.istMessung() ? QString() : quelle.text,
                           .groesse = quelle.groesse,
                           .massstab = massstab});
}

QList<PdfPunkt> _vereinfacht(const QList<PdfPunkt>& punkte) {
    if (punkte.isEmpty())
        return {};
    QList<PdfPunkt> ergebnis{punkte.first()};
    // Starts as true so that a stroke of one point does not get that point twice.
    bool letzterGenommen = true;
    for (qsizetype i = 1; i < punkte.size(); ++i) {
        const PdfPunkt& p = punkte[i];
        const PdfPunkt& zuletzt = ergebnis.last();
        // The distance runs from the last kept point, not the previous one, so small steps add up:
        // x = 0, 1, 2, 3 on one height keeps 0 and 2, and the end 3 is added below although it is
        // only 1 away.
        letzterGenommen = std::fabs(p.x - zuletzt.x) + std::fabs(p.y - zuletzt.y) >= 2;
        if (letzterGenommen)
            ergebnis << p;
    }
    // The end of the stroke always stays.
    if (!letzterGenommen)
        ergebnis << punkte.last();
    return ergebnis;
}

}  // namespace velmor::messung_umwandeln
