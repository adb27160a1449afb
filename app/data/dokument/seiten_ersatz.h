#pragma once
// Pages replaced by a picture of themselves (deskewing, raster redaction):
// the new entries in place of the old, each keeping the old page's turn,
// label and scales, with the pairs the bookmarks follow.

#include "data/dokument/pdf_bearbeitung.h"

#include <QList>
#include <QPair>
#include <functional>

namespace velmor::seiten_ersatz {

struct Ersatz {
    QList<SeitenEintragPtr> liste;
    QList<QPair<QuellSeitePtr, QuellSeitePtr>> paare;  // old page, new page
};

// `liste` with the pages of `neu` (in order) in place of the entries at
// `indizes` of `vorher`; `uebernehmen` sets what else entry j carries over
// from its old entry (annotations, additions).
Ersatz einsetzen(QList<SeitenEintragPtr> liste, const QList<SeitenEintragPtr>& vorher, const QList<int>& indizes,
                 const QList<SeitenEintragPtr>& neu,
                 const std::function<void(int j, const SeitenEintrag& alt, SeitenEintragsFelder& f)>& uebernehmen);

// Records that each new page of the pairs is still the old page for the
// links and names of the file (PdfBearbeitung::ursprungMerken): a save
// leads them to it, and takes nothing else over from the old page.
void alsZielMerken(PdfBearbeitung& m, const QList<QPair<QuellSeitePtr, QuellSeitePtr>>& paare);

}  // namespace velmor::seiten_ersatz
