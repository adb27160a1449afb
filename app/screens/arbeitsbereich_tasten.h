#pragma once
// The keyboard table of the workspace page: which shortcut starts which
// command, under which condition. The page supplies the state it sees and
// runs the command this table names.

#include <QEvent>
#include <QString>
#include <Qt>
#include <optional>

class QKeyEvent;
class QWidget;

namespace velmor::tastatur {

enum class Befehl {
    oeffnen,           // the open flow
    speichernUnter,    // slot 8
    speichern,         // slot 7
    drucken,           // slot 12
    suchen,            // slot 11
    befehlsSuche,      // slot 3
    kopieren,          // slot 4, answers whether it handled the key
    ausschneiden,      // slot 5, likewise
    einfuegen,         // slot 6, likewise
    tabSchliessen,     // the active tab, with the discard question
    tabWiederOeffnen,  // the most recently closed tab
    tabWaehlen,        // `zahl` is the index to select
    wiederholen,       // slot 10
    rueckgaengig,      // slot 9
    zoomSchritt,       // slot 13 with `zahl` (+1, -1, 0)
    zoomVorgabe,       // slot 1 with `text` ("echt" or "breite")
    verlauf,           // slot 2 with `zahl` (-1, +1)
    loeschen,          // slot 14
    escape,            // slot 15
};

struct Treffer {
    Befehl befehl;
    int zahl = 0;
    QString text;

    bool operator==(const Treffer&) const = default;
};

// What the page knows when a key arrives.
struct Lage {
    bool textFokus = false;     // the focus is in an editable text field
    bool aktionen = false;      // the active tab's editor has registered
    bool zoomVorgabe = false;   // … with a zoom-preset callback (slot 1)
    bool verlauf = false;       // … with a view-history callback (slot 2)
    bool startGezeigt = false;  // the start choice hides the active tab
    int tabs = 0;
    int aktiverTab = 0;         // clamped by the table
    bool geschlossenDa = false; // closed tabs can be reopened
};

// The command of a key event, or none when the table does not take it.
// Only presses and auto-repeats count; Ctrl stands for Control or Meta.
// For copy, cut and paste the page still asks the editor whether it
// handled them.
std::optional<Treffer> befehl(QEvent::Type typ, int taste, Qt::KeyboardModifiers tasten, const Lage& lage);
std::optional<Treffer> befehl(const QKeyEvent& ereignis, const Lage& lage);

// True when `fokus` is an editable text input or lies inside one.
bool istTextFokus(const QWidget* fokus);

}  // namespace velmor::tastatur
