#pragma once
// Rewriting pages through the engine: changes only the engine can make in
// the page content (crop, size, page objects, redaction, colour, fonts,
// images, overlays) are made by writing the pages through the save pipeline
// and loading the result back as a new source, as one undo step. Own
// annotations, unapplied redaction marks, labels and bookmarks are carried
// across so that the user keeps them on the rewritten pages.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/schreib_auftrag.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmor {

// What a page rewrite carries out; its page maps are keyed by page index of
// the current list.
struct NeuSchreibAuftrag {
    QList<Umschreibung> umschreibungen{};
    // Own annotations under redaction areas stay (the marks still go).
    bool anmerkungenBehalten = false;
    // Unapplied redaction marks stay too, moved with the crop: the areas
    // are no redaction of the user's (content outside a split tile).
    bool markenBehalten = false;
};

namespace neu_schreiben {

// Writes the pages at the indices through the save pipeline with the
// rewrites of the order, loads the result back as a new source and puts the
// reloaded pages in place as one undo step, with own annotations, unapplied
// redaction marks and bookmarks carried across. Nothing for an empty list.
// The result: the passes that were skipped.
QFuture<QStringList> neuSchreiben(PdfBearbeitung& m, const QList<int>& indizes,
                                  const NeuSchreibAuftrag& auftrag = {});

// Loads the bytes of a rewrite as a new source of the model and gives what
// was loaded; the document is closed again, and ZustandsFehler raised, when
// the model went meanwhile or the page count differs.
QFuture<LadeErgebnis> alsQuelleLaden(PdfBearbeitung& m, QByteArray pdf, QString name, qsizetype seiten);

// The annotations whose outline neither overlaps nor touches an area,
// redaction marks left out.
QList<AnmerkungPtr> nebenFlaechen(const QList<AnmerkungPtr>& anmerkungen, const QList<PdfRechteck>& bereiche);

}  // namespace neu_schreiben
}  // namespace velmor
