#pragma once
// Bookmarks and the table of contents. The list is loaded from the outlines
// of the sources on first use and replaced as a whole; a bookmark targets a
// page of a source document, and its position in the edited document is
// found anew each time. Bookmarks stay outside undo and redo; replacing the
// list raises the bookmark counter. The list is the model's
// daten().lesezeichen; the pending load and the outlines and headings read
// from each source are kept in its lesezeichenZwischenstand().

#include "data/dokument/pdf_bearbeitung.h"
#include "data/struktur/inhalt.h"
#include "data/struktur/lesezeichen.h"
#include "data/struktur/umriss.h"

#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace velmor::lesezeichen_bearbeitung {

// The bookmarks: loaded from the outlines of the sources on first use
// (concurrent first callers share one load). When the outline of a
// source cannot be read, the list is given without its bookmarks but not
// kept, so the next call reads again.
QFuture<QList<LesezeichenPtr>> lesezeichen(PdfBearbeitung& m);
// The stored list, else the shared first load (kept only when complete),
// with whether every source's outline could be read.
QFuture<LesezeichenZwischenstand::Ladung> zeichenHolen(PdfBearbeitung& m);
// The outlines of the given sources, in order. Each source's outline is
// read once and kept; a failed read is not kept.
QFuture<QList<LesezeichenPtr>> zeichenAusQuellen(PdfBearbeitung& m, const QList<QuellDokumentPtr>& quellen);
// The position of the bookmark's page in the list (its target or one
// of its replacement targets); none when no entry shows it.
std::optional<int> seiteVon(const Lesezeichen& zeichen, const QList<SeitenEintragPtr>& eintraege);
// The outline the save writes: every bookmark at the position of its
// page (0-based) with its top, and every bookmark that leads to no page
// (an action, a target outside the file, a heading) whose document, or
// one that replaced its pages, still has a page in the list; the others
// go. Each keeps its view, colour and style as read.
QList<LesezeichenEintrag> zeichenEintraege(const QList<LesezeichenPtr>& liste,
                                           const QList<SeitenEintragPtr>& eintraege);
// For each entry of zeichenEintraege: the page of `quelle` (1-based) the
// entry leads to as the file's outline read it, when its bookmark stands
// on that page, unmoved and with the view it was read with; else none.
// `namenGelten`: a name of the file leads there in the output too (the
// file's names are in the output and lead to the first page written from
// each of its pages).
struct ZielInQuelle {
    int seite = 0;
    bool namenGelten = false;
};
QList<std::optional<ZielInQuelle>> zieleInQuelle(const QList<LesezeichenPtr>& liste,
                                                 const QList<SeitenEintragPtr>& eintraege,
                                                 const QuellDokumentPtr& quelle,
                                                 const std::function<QuellUrsprung(const QuellSeite&)>& ursprung,
                                                 bool namenDa);
// The targets the outline writer keeps for `eintraege`: for each entry
// that zieleInQuelle placed, the target of an item of the file's outline
// (`gelesen`, umriss::zieleLesen) on that page with the same place and
// view, a name only where names hold.
QList<std::optional<umriss::ZielWieGelesen>> zieleWieGelesen(
    const QList<QPair<LesezeichenEintrag, std::optional<umriss::ZielWieGelesen>>>& gelesen,
    const QList<LesezeichenEintrag>& eintraege, const QList<std::optional<ZielInQuelle>>& orte);
// The positions in the list of the bookmarks a save drops: those that
// lead to none of the pages, and those that lead to no page by design (a
// web address, a script, a heading) once no page of their document is
// left. Ascending.
QList<int> verwaiste(const QList<LesezeichenPtr>& liste, const QList<SeitenEintragPtr>& eintraege);
// Smooths the levels, stores the list, counter + 1.
void lesezeichenSetzen(PdfBearbeitung& m, const QList<LesezeichenPtr>& liste);
// Every bookmark that points to an old page of the map (first match in
// map order) gains the new page as a replacement target; one that leads
// to no page gains the new page's document (page 0) when the map replaces
// a page of its document. `lagen`, one for each pair (missing ones leave
// positions as they are), says how positions on the old page move onto
// the new one. The counter stays.
void zeichenErsetzen(PdfBearbeitung& m, const QList<LesezeichenPtr>& liste,
                     const QList<QPair<QuellSeitePtr, QuellSeitePtr>>& ersatz,
                     const QList<LesezeichenLage>& lagen = {});
// One bookmark per highlight annotation, titled by the text under it;
// the number added.
QFuture<int> lesezeichenAusMarkierungen(PdfBearbeitung& m);
QFuture<void> lesezeichenSortieren(PdfBearbeitung& m, bool alphabetisch);
// A bookmark on the pages 0, abstand, 2·abstand, …; "{seite}" in the
// pattern becomes the page number. BereichsFehler for abstand < 1.
QFuture<int> lesezeichenJedeNteSeite(PdfBearbeitung& m, int abstand, bool ersetzen, const QString& muster);
// The table of contents: from the bookmarks that lead to a current
// page, else from the headings detected in the sources.
QFuture<Inhalt> inhalt(PdfBearbeitung& m);

// The outline reader of one source document; replaced in tests.
using UmrissLeser = std::function<QFuture<QList<LesezeichenEintrag>>(const QuellDokument& quelle)>;
UmrissLeser& umrissLeser();
// The heading detection of a source; tests put their own in.
using UeberschriftenLeser = std::function<QFuture<QList<LesezeichenEintrag>>(const QuellDokument& quelle)>;
UeberschriftenLeser& ueberschriftenLeser();

}  // namespace velmor::lesezeichen_bearbeitung
