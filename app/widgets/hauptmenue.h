#pragma once
// The editor's main menu as data: one pure function of the editor's state
// gives the groups with their items in menu order and, from the same items,
// the command list the command search offers. A second function turns it
// into cascading menus whose actions are named "menue_" + id and whose
// submenus "menue_gruppe_" + id.
//
// An item appears only when the editor hands in its command: commands that
// are not built yet have no item, and so cannot be found either.

#include "widgets/befehl_suche.h"

#include <QString>
#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace velmor::hauptmenue {

// What the menu shows of the editor at one build.
struct Zustand {
    bool seitenModus = false;
    int offeneDokumente = 1;
    int verlaufIndex = 0;
    int verlaufLaenge = 0;
    bool kommentareAus = false;
    bool lesemodus = false;
    bool duenneLinien = false;
    bool geteilt = false;
    // Redaction areas marked and not applied yet.
    int vorgemerkteSchwaerzungen = 0;
    bool transparenzgitter = false;
    // Whether text recognition can run (its data are installed).
    bool ocrVorhanden = true;
    int anhaenge = 0;
    // The cipher a save writes; none without password protection.
    std::optional<QString> kennwortVerfahren;
    // The style name of the document's page transition; none when unset.
    std::optional<QString> uebergang;
    // The document is being read aloud.
    bool liestVor = false;
};


struct Eintrag {
    // Index into Menue::befehle; none for a separator.
    std::optional<int> befehl;
    bool haken = false;
};

struct Gruppe {
    QString id;
    QString titel;
    QList<Eintrag> eintraege;
};

struct Menue {
    QList<Gruppe> gruppen;
    // Every item of every group in menu order, then the settings item.
    QList<Befehl> befehle;
    // The settings item (outside every group), when offered.
    std::optional<int> einstellungen;
};

// The editor's command of an item id; an empty function when the editor
// has none yet.
using Aktionen = std::function<std::function<void()>(const QString& id)>;

Menue bauen(const Zustand& zustand, const Aktionen& aktionen);

// The cascading menu of `menue` with "Befehl suchen …" on top; owned by
// `parent`.
QMenu* menueBauen(const Menue& menue, const std::function<void()>& befehlSuchen, QWidget* parent);

}  // namespace velmor::hauptmenue
