#pragma once
// Conversions between plain shapes and measurements offered on a selected
// annotation: a line becomes a distance, a stroke a polyline length, a
// rectangle, polygon or cloud an area or a perimeter, and back.

#include "data/anmerkungen/anmerkung.h"

#include <QStringList>

namespace velmor::messung_umwandeln {

// The conversion names offered for the annotation, in their fixed order:
// "strecke", "linienzug", "flaeche", "umfang", "ohne".
QStringList messUmwandlungen(const Anmerkung& a);

// The converted annotation, or null when the name is not offered for it. A
// measurement keeps its own scale; others take `massstab`.
AnmerkungPtr messungUmwandeln(const Anmerkung& a, const QString& name, double massstab);

// The new annotation of kind `art` with the given points and scale; the
// rest is taken over from `quelle` as a conversion does.
AnmerkungPtr _als(const Anmerkung& quelle, AnmerkungsArt art, QList<PdfPunkt> punkte, double massstab);

// A stroke thinned to points at least 2 pt (|Δx| + |Δy|) apart, keeping
// the first and the last.
QList<PdfPunkt> _vereinfacht(const QList<PdfPunkt>& punkte);

}  // namespace velmor::messung_umwandeln
