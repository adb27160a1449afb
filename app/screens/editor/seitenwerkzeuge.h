#pragma once
// The page tools for scanned and mixed documents as a whole: preparing
// scans, deskewing them, several pages per sheet as a copy, and finding
// repeated and blank pages.
//
// The two scans read the page list once at their start and compare it
// with the model's list before they touch a page: indices found on one
// list are never applied to another (a page deleted, turned or moved from
// the keyboard while the scan ran or the dialog was open).

#include "screens/editor/kontext.h"

#include <QList>
#include <QSet>
#include <memory>

namespace velmor {

class SeitenEintrag;

class EditorSeitenwerkzeuge : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Contrast, black and white, grey or inverted colours for the marked
    // pages in the organiser, else the current or all pages; one undo step.
    zukunft::Ablauf<void> _scansAufbereiten();
    // Turns slanted scans of the marked pages (all pages when none is
    // marked) straight; recognises their text afterwards when asked.
    zukunft::Ablauf<void> _geradeRichten();
    // A new PDF with several flattened pages on each sheet, saved where
    // the user says; the document itself is not changed.
    zukunft::Ablauf<void> _seitenProBlatt();
    // Pages of equal size, own annotations, text and picture: marked in
    // the organiser or deleted, the first of each group staying.
    zukunft::Ablauf<void> _doppelteSeiten();
    // Pages without text and ink (never one that carries anything of the
    // user's), deleted after a confirmation.
    zukunft::Ablauf<void> _leereSeitenLoeschen();

private:
    // The organiser shows and pages are marked.
    bool _markiert();
    // True while the model still holds the page list `liste` a scan read;
    // else says so and the caller changes nothing.
    bool _nochDieselbenSeiten(const std::shared_ptr<PdfBearbeitung>& bearbeitung,
                              const std::shared_ptr<const QList<std::shared_ptr<const SeitenEintrag>>>& liste);
    // Deletes `seiten` as one change step and clears the marks.
    void _loeschen(const QList<int>& seiten);
};

}  // namespace velmor
