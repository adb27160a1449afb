#pragma once
// The editor's main menu and its command search. The command list is made
// anew on every build of the editor from the state the menu shows (open
// documents, view history, display switches, attachments …); the menu itself
// is made from that state when its button is pressed, so an open menu never
// disappears under the user. Holds the last command list, the state it was
// made from and the menu that is open.

#include "screens/editor/kontext.h"
#include "widgets/befehl_suche.h"
#include "widgets/hauptmenue.h"

#include <QFuture>
#include <QList>
#include <QPointer>

class QMenu;

namespace velmor {

class EditorMenue : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Rebuilds the command list of the main menu from the editor's state.
    void _hauptmenue(bool seitenModus);
    // Opens the main menu under its button.
    void _hauptmenueOeffnen();
    // The command search over the last built command list; nothing while busy.
    QFuture<void> _befehlSuchen();
    const QList<Befehl>& befehle() const { return _befehle; }
    // The document's attached files: listed, saved, removed and added
    // (changes count at the next save).
    QFuture<void> _anhaenge();

private:
    // The menu's id → command table: each command acts on the editor as it
    // is when it runs.
    hauptmenue::Aktionen _aktionen();

    QList<Befehl> _befehle;
    hauptmenue::Zustand _menueStand;
    QPointer<QMenu> _offenesMenue;
};

}  // namespace velmor
