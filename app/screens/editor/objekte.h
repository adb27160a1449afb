#pragma once
// Editing the objects of the page content itself (text runs, paths, images,
// groups): the user picks them with a tap or a frame, the family measures
// them and the edit model rewrites the page through the engine, one undo
// step per action. The picked objects stay highlighted on the page (in the
// tool state) while the action dialog is open. The family holds no state of
// its own.

#include "data/engine/seiten_objekte.h"
#include "kern/pdf_geometrie.h"
#include "plattform/zukunft_ablauf.h"
#include "screens/editor/kontext.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace velmor {

class EditorObjekte : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Picks objects of the page content with a tap or a frame and moves,
    // enlarges, shrinks or deletes them, each action one undo step.
    zukunft::Ablauf<void> _objekteBearbeiten();
    // What a place request's rectangle picks: a frame every object lying
    // wholly inside it; a tap, or a frame enclosing none, the smallest
    // object within 3 pt of the point (the frame's centre).
    static QList<SeitenObjekt> _objekteIn(const QList<SeitenObjekt>& objekte, const PdfRechteck& rechteck);
    // The action for the picked objects: verschieben, groesser, kleiner or
    // loeschen; none for "Fertig" or a closed dialog.
    QFuture<std::optional<QString>> _objektAktionWaehlen(const QList<SeitenObjekt>& gewaehlt);
    // Moves a dialog beside the highlighted page objects when the screen
    // has room there.
    void _nebenHervorhebung(QWidget* fenster) const;
};

}  // namespace velmor
