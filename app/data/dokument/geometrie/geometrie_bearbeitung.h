#pragma once
// Splitting pages into tiles, cropping, resizing and normalising pages,
// each through the engine rewrite (umschreiben/neu_schreiben.h) as one
// undo step.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/speicher_dienste.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QSet>
#include <optional>

namespace velmor::geometrie_bearbeitung {

// Cuts each chosen page into tiles, each a page of its own cropped to it:
// an equal grid of the shown page, or the parts between cut lines
// (fractions of the shown width from the left and of the shown height from
// the top; both lists or neither). Annotations go to every tile they touch,
// fields to the tiles holding their centre, the label to the first tile
// only. With `inhaltEntfernen` the content outside each tile is removed
// from it. One undo step; nothing for an empty set or fewer than two tiles.
// A failed rewrite leaves the pages as before the split.
QFuture<void> seitenAufteilen(PdfBearbeitung& m, const QSet<int>& seiten, int spalten = 2, int zeilen = 1,
                              std::optional<QList<double>> xAnteile = std::nullopt,
                              std::optional<QList<double>> yAnteile = std::nullopt, bool inhaltEntfernen = true);
// Crops the chosen pages to `boxen` (page space) or, for pages without a
// box, by `rand` (margins of the shown page). Boxes under 10 pt wide or
// high, and those that are the whole page already, are skipped; one undo
// step when any page is cropped. The number of pages cropped.
QFuture<int> zuschneiden(PdfBearbeitung& m, const QSet<int>& seiten,
                         std::optional<QMap<int, PdfRechteck>> boxen = std::nullopt,
                         std::optional<SeitenRand> rand = std::nullopt);
// Gives the chosen pages a new shown size, the content scaled to fit or
// kept at its size, placed in the free space by the alignment (0 … 1).
QFuture<void> groesseAendern(PdfBearbeitung& m, const QSet<int>& seiten, double breite, double hoehe,
                             bool skalieren, double ausrichtungX, double ausrichtungY);
// Brings every page to one size (with `lageBeibehalten` each page keeps its
// portrait or landscape orientation), content fitted and centred; pages
// within 1 pt of their target stay. The number of pages changed.
QFuture<int> seitenNormalisieren(PdfBearbeitung& m, double breite, double hoehe, bool lageBeibehalten = true);
// The new size, content scale and offset of the page for a target size as
// shown; none without a positive page size or for a target side under
// 10 pt.
std::optional<GroessenAnpassung> groesseFuer(const PdfBearbeitung& m, int seite, double breite, double hoehe,
                                             double ausrichtungX = 0.5, double ausrichtungY = 0.5,
                                             bool skalieren = true);

}  // namespace velmor::geometrie_bearbeitung
