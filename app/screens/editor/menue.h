#pragma once
// The editor's main menu and its command search. Every build of the editor
// takes the state the menu shows (open documents, view history, display
// switches, attachments …); the command list is made from it when it is
// first asked for after that, and the menu itself when its button is
// pressed, so an open menu never disappears under the user. Holds the state,
// the command list made from it and the menu that is open.

#include "screens/editor/kontext.h"
#include "widgets/befehl_suche.h"
#include "widgets/hauptmenue.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <optional>

class QMenu;

namespace velmor {

class EditorMenue : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Takes the editor's state for the main menu; its command list is built
    // from it when asked for (befehle()), not at every rebuild.
    void _hauptmenue(bool seitenModus);
    // Opens the main menu under its button.
    void _hauptmenueOeffnen();
    // The command search over the last built command list; nothing while busy.
    QFuture<void> _befehlSuchen();
    const QList<Befehl>& befehle();
    // The document's attached files: listed, saved, removed and added
    // (changes count at the next save).
    QFuture<void> _anhaenge();

private:
    // The menu's id → command table: each command acts on the editor as it
    // is when it runs.
    hauptmenue::Aktionen _aktionen();

    // Built from _menueStand on the first ask after a rebuild.
    std::optional<QList<Befehl>> _befehle;
    hauptmenue::Zustand _menueStand;
    QPointer<QMenu> _offenesMenue;
};

}  // namespace velmor
