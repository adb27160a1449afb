#pragma once
// The page commands that move whole pages between documents or change
// their order and numbering: the page clipboard (cut, copy, paste across
// tabs), inserting pages from a file, replacing pages, duplicating, a blank
// page, reversing, swapping, page labels, pages as images, pages as a new
// tab, and the shown size of a page.
//
// Every command that changes the document first asks the document's
// modify permission: a file that forbids changes is refused with one
// message and left as it is.

#include "data/pdf/verschluesselung.h"
#include "kern/datei_daten.h"
#include "screens/editor/kontext.h"

#include <QByteArray>
#include <QSet>
#include <utility>

namespace velmor {

class EditorSeitenbefehle : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The page clipboard, one for the process, shared by all tabs: a
    // complete PDF of the copied pages, so it stays usable after its tab
    // has closed. Copy and cut replace both values together; nothing
    // clears them.
    struct Ablage {
        QByteArray daten;
        int zahl = 0;
        // The protection of the document the pages came from, when opening
        // it asks for a password: pasted elsewhere, they lose it.
        std::optional<KennwortSchutz> schutz;
        bool gefuellt() const { return !daten.isEmpty() && zahl != 0; }
    };
    static Ablage& ablage();

    // The number of pages of a chosen PDF, opened without a password only
    // to count them and closed at once; fails when it cannot be opened.
    static QFuture<int> seitenZaehlen(const QByteArray& daten, const QString& name);

    // Copies the marked pages in the organiser, else the current page, into
    // the clipboard; cutting then deletes them, but only once the copy has
    // succeeded, and never every page. A file that forbids copying gives
    // none.
    zukunft::Ablauf<void> _seitenInAblage(bool ausschneiden = false);
    // Inserts the clipboard's pages after the highest marked page in the
    // organiser (at the end when none is marked), after the current page in
    // the reading view. Pages of a password-protected file go into a
    // document without that password only once the user agrees.
    zukunft::Ablauf<void> _seitenAusAblage();
    // The pages of a chosen PDF after the highest marked page, else at the
    // end; the marks are cleared.
    zukunft::Ablauf<void> _einfuegen();
    // Replaces a range of pages by a range of a chosen PDF.
    zukunft::Ablauf<void> _ersetzen();
    // A copy right after each marked page; the copies become the marks.
    void _duplizieren();
    // One blank page after the highest marked page, else after the current
    // page (reading view) or at the end (organiser).
    zukunft::Ablauf<void> _leereSeite();
    // The marked pages in reverse order on their places; all pages when
    // fewer than two are marked.
    void _umkehren();
    // Swaps exactly two marked pages.
    void _tauschen();
    // The page-label dialog for the marked span, else the current page to
    // the end, then the labels as one change.
    zukunft::Ablauf<void> _beschriftung();
    // Turns the current, marked or all pages into images at 150 or 300 dpi.
    zukunft::Ablauf<void> _seitenAlsBild();
    // The pages as a new tab named after this one with "_Auszug"; this
    // document is unchanged.
    zukunft::Ablauf<void> _alsNeuesDokument(QSet<int> seiten);
    // Width and height in points of the page as shown (its turn applied).
    std::pair<double, double> _anzeigeGroesse(int index) const;

private:
    // The PDF the user picks, none when the document forbids changes, the
    // picker was cancelled or the editor has gone meanwhile.
    zukunft::Ablauf<std::optional<DateiDaten>> _pdfWaehlen();
    // After a job that changed the pages: an empty change step announces
    // it to the annotation state and the reading view.
    void _angekuendigt();
};

}  // namespace velmor
