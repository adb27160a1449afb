#pragma once
// Rewrites of what pages draw, each through the engine rewrite
// (neu_schreiben.h) as one undo step: greyscale, recolouring, image
// recompression, pages as images, deskewed and cleaned scans, overlays of
// another PDF, fonts set anew, and the page objects of a page moved, scaled
// or deleted.

#include "data/dokument/gerade_richten.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speicher_dienste.h"
#include "data/engine/seiten_objekte.h"
#include "data/seitentext/schriften_ersetzen_pdfium.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace velmor::umschreiben {

// ---- Colours, images and pages as images ----
// Each returns what the pass counted (zero when no page was written).

// The pages (all for none) in grey; with `kommentare` the own annotations
// on them too, in the same step.
QFuture<BildZaehlung> inGraustufen(PdfBearbeitung& m, std::optional<QSet<int>> indizes = std::nullopt,
                                   bool kommentare = true);
// The pages (all for none) recoloured for reading; with `kommentare` the
// own annotations on them too.
QFuture<BildZaehlung> einfaerben(PdfBearbeitung& m, const Einfaerbung& einfaerbung,
                                 std::optional<QSet<int>> indizes, bool kommentare);
// Images of all pages re-encoded; when none was, no step remains on either
// stack.
QFuture<OptimierungsErgebnis> bilderOptimieren(PdfBearbeitung& m, const BildOptimierung& optionen);
// Each page's content replaced by one picture of it at `dpi`; the number of
// pages turned.
QFuture<int> seitenAlsBild(PdfBearbeitung& m, const QSet<int>& indizes, int dpi);

// ---- Scans ----

// Each chosen page rendered at 200 dpi (at most 30 million pixels) and
// deskewed, or cleaned in `aufbereiten` ("umkehren", "grau", "sw", any
// other = contrast); every page the pixel work changed becomes one JPEG
// picture on a new page, as one undo step. The replaced pages in ascending
// order; empty (and no step) when none changed. Deskewing takes only
// scans: a page that holds text or drawings rather than one picture of the
// whole page stays as it is and is counted. `fortschritt` gets (position
// from 1, count) before each page.
QFuture<gerade_richten::GeradeLauf> geradeRichten(PdfBearbeitung& m, const QSet<int>& indizes,
                                                  std::optional<QString> aufbereiten = std::nullopt,
                                                  std::function<void(int, int)> fortschritt = {});

// ---- Overlay of another PDF ----

// Lays pages of the PDF `pdf` over (`vorne`) or under the chosen pages (all
// without `seiten`), centred and, with `einpassen`, scaled to each page;
// one undo step, none when no page gets an overlay. `zuordnung` picks the
// source page for the n-th chosen page: "gleiche" the n-th (pages past the
// overlay's last get none), "wiederholen" the overlay's pages over and
// over, anything else ("erste") always the first. Gives the number of pages
// overlaid. Bytes the engine cannot open fail with its message and change
// nothing.
QFuture<int> ueberlagern(PdfBearbeitung& m, QByteArray pdf, bool einpassen, std::optional<QSet<int>> seiten,
                         bool vorne, QString zuordnung);
// Target page → source page for the chosen pages (ascending) and an overlay
// of `quellSeiten` pages.
QMap<int, int> ueberlagerungsPaare(const QList<int>& ziele, int quellSeiten, const QString& zuordnung);

// ---- Fonts ----

// The fonts of the page content as a save without own annotations and
// protection writes it (page texts, text edits and additions included).
QFuture<QList<SchriftEintrag>> schriftenLesen(PdfBearbeitung& m);
// Sets the text of each font of the map (name as schriftenLesen gives it →
// target key) anew in its target, over all pages; one undo step, none when
// no text object was set anew (an empty map rewrites nothing).
QFuture<SchriftErsetzung> schriftenErsetzen(PdfBearbeitung& m, const QMap<QString, QString>& schriften);

// ---- Page objects ----

// The objects of the page content of the page at the index.
QFuture<QList<SeitenObjekt>> objekteLesen(const PdfBearbeitung& m, int seite);
// Moves, scales or deletes objects of the page's content; one undo step,
// nothing for an empty list.
QFuture<void> objekteAendern(PdfBearbeitung& m, int seite, const QList<SeitenObjektAenderung>& aenderungen);

}  // namespace velmor::umschreiben
