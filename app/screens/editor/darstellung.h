#pragma once
// View and display: the switches of the reading view (grid, page layout,
// split view, thin lines, reading mode, comments shown, transparency
// grid), the guides dialog and the split of a page at its guides, the
// page transitions and the full-screen presentation. The switches' values
// live in the editor's display record (AnzeigeZustand); this family sets
// them and owns no state of its own. None of the dialogs changes what a
// page shows except the split; transitions only take effect in the saved
// file.

#include "screens/editor/kontext.h"

#include <QFuture>

namespace velmor {

class EditorDarstellung : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The guides of the current page in a dialog: kept for the page or for
    // every page, or the page split at them.
    QFuture<void> _hilfslinienDialog();
    // Cuts the page (0-based) at its guides into one page per tile; the
    // guides of every page go, as the page indices shift.
    QFuture<void> _anHilfslinienTeilen(int index);
    // The page transition of the presentation, for every page.
    QFuture<void> _seitenuebergaenge();
    // Writes the document and shows it full screen from the current page.
    QFuture<void> _praesentation();

    // ---- view switches (menu and status bar) ----

    void _rasterUmschalten();
    void _layoutSetzen(SeitenLayout layout);
    void _geteiltSetzen(bool an);
    void _duenneLinienSetzen(bool an);
    void _lesemodusSetzen(bool an);
    void _kommentareAusSetzen(bool an);
    // Hides or shows the comments; a hidden one cannot stay selected.
    void _kommentareUmschalten();
    // Pages on a transparent background over a checker grid, or on paper.
    void _transparenzgitterUmschalten();
};

}  // namespace velmor
