#pragma once
// Page structure and page additions.
//
// Page structure: which pages the document has and in which order. Page
// positions are 0-based indices into the current list. Each change is one
// undo step, none when there is nothing to do. While an asynchronous
// operation of this group or a page rewrite waits for the engine, every
// other one that would change the pages fails with a ZustandsFehler and
// changes nothing, and undo and redo do nothing; the asynchronous ones
// report every failure through their future.
//
// Page additions (headers, footers, watermarks, backgrounds) stay in the
// page entries until the whole document is written; each change is one
// undo step.

#include "data/dokument/pdf_bearbeitung.h"
#include "kern/datei_daten.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace velmor::seiten_bearbeitung {

// The engine page of every entry, in order.
QList<QuellSeitePtr> seiten(const PdfBearbeitung& m);

// ---- Page structure ----

// Inserts all pages of the PDF at `position` (default: after the last
// page). Its engine document joins the sources; its layers, scripts,
// calculation order, document attachments and (when loaded) bookmarks
// join the model's, existing names winning. BereichsFehler for a
// position outside 0 … seitenzahl(), before anything is loaded; a file
// that cannot be loaded (damaged, protected by a password) fails with
// the load error. On any failure nothing has changed and nothing stays
// open.
QFuture<void> einfuegen(PdfBearbeitung& m, QByteArray daten, QString name, std::optional<int> position = std::nullopt);
// One blank page, unturned and of the unturned size of page `nach`
// (clamped to the pages), after that page; without `nach` of the last
// page's size at the end.
QFuture<void> leereSeitenEinfuegen(PdfBearbeitung& m, std::optional<int> nach = std::nullopt);
// One blank page of breite × hoehe per text list in front of page 1,
// page i carrying text list i and annotation list i; one undo step (the
// sheets arrive with their texts).
// ArgumentFehler when there are fewer annotation lists than text lists;
// nothing for no text list.
QFuture<void> blaetterVoranstellen(PdfBearbeitung& m, QList<QList<SeitenTextPtr>> texte,
                                   QList<QList<AnmerkungPtr>> anmerkungen, QString name, double breite, double hoehe);
// The merge of a loaded file at `position` (0 … seitenzahl()) after its
// load: source, layers, calculation order, scripts, document
// attachments, the bookmarks read from it (appended when the list is
// loaded), and its pages as one undo step. Cannot fail.
void dazunehmen(PdfBearbeitung& m, const LadeErgebnis& geladen, int position,
                const std::optional<QList<LesezeichenPtr>>& neueZeichen);
// Turns the pages by 180° (`halb`), else a quarter clockwise, else a
// quarter counter-clockwise. Indices that are no page are ignored.
void drehen(PdfBearbeitung& m, const QSet<int>& seiten, bool imUhrzeigersinn = true, bool halb = false);
// Removes the pages; indices that are no page are ignored.
// ZustandsFehler when no page would be left.
void loeschen(PdfBearbeitung& m, const QSet<int>& seiten);
// Page i of the new list is the old page reihenfolge[i]. ArgumentFehler
// unless every page is named exactly once.
void umordnen(PdfBearbeitung& m, const QList<int>& reihenfolge);
// BereichsFehler for an index that is no page.
void tauschen(PdfBearbeitung& m, int a, int b);
// The chosen pages in reverse order on the places they hold; all pages
// when fewer than two pages are chosen.
void umkehren(PdfBearbeitung& m, const std::optional<QSet<int>>& seiten = std::nullopt);
// Takes the page out at `von` and puts it back at `nach`, clamped to
// the pages. BereichsFehler when `von` is no page.
void verschieben(PdfBearbeitung& m, int von, int nach);
// Each chosen page followed by a copy without its form fields; the
// copies' indices.
QSet<int> duplizieren(PdfBearbeitung& m, const QSet<int>& seiten);
// Replaces `anzahl` pages from `start` by `zahl` pages of the other PDF
// from its page `erste` (fewer when it ends before); bookmarks of the
// replaced pages also lead to the new ones. The number of pages put in.
// BereichsFehler for a target range outside the pages (nothing loaded)
// or an empty source range.
QFuture<int> seitenErsetzen(PdfBearbeitung& m, int start, int anzahl, QByteArray daten, QString name, int erste,
                            int zahl);
// A new model of the pages of all files in order, merged as einfuegen
// merges; document data of the first file; no path, no undo step, not
// unsaved. ArgumentFehler for no file; when a file cannot be loaded,
// everything already loaded is closed and the load error is passed on.
QFuture<std::shared_ptr<PdfBearbeitung>> zusammenfuehren(QList<DateiDaten> dateien, QString name);
// The chosen pages in ascending order as a new PDF through the save
// pipeline (own annotations and fields, no attachments, no encryption).
// ArgumentFehler for an empty set, BereichsFehler for an index that is
// no page.
QFuture<QByteArray> extrahieren(PdfBearbeitung& m, const QSet<int>& seiten);

// ---- Page additions ----

// On each chosen page (all without `indizes`; indices that are no page
// are passed over) the additions at the same place go and `zusatz` is
// appended. Always one step.
void zusatzSetzen(PdfBearbeitung& m, const SeitenZusatz& zusatz,
                  const std::optional<QSet<int>>& indizes = std::nullopt);
// A background of the colour (ARGB) through zusatzSetzen.
void hintergrundSetzen(PdfBearbeitung& m, quint32 farbe, const std::optional<QSet<int>>& indizes = std::nullopt);
// A background picture (JPEG of breite × hoehe pixels) through zusatzSetzen.
void hintergrundBildSetzen(PdfBearbeitung& m, const QByteArray& jpeg, int breite, int hoehe,
                           const std::optional<QSet<int>>& indizes = std::nullopt);
// Removes every background; no step when there is none.
void hintergrundEntfernen(PdfBearbeitung& m);
// Removes every watermark (`wasserzeichen`) or every header and footer;
// backgrounds stay. No step when nothing matches.
void zusaetzeEntfernen(PdfBearbeitung& m, bool wasserzeichen);

}  // namespace velmor::seiten_bearbeitung
