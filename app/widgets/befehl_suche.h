#pragma once
// The command search: one record per command of the editor's main menu,
// the matching and ranking of commands against a few typed words, and the
// dialog that runs the chosen command.

#include <QFuture>
#include <QIcon>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace velmor {

// One command of the main menu. Every field is set when it is made; only
// `gruppe` is filled in later, when the menu closes the group holding it.
struct Befehl {
    // The menu item's id: its key is "menue_" + id, its search row's
    // "befehl_" + id.
    QString id;
    QIcon icon;
    // Translated, as the menu shows them.
    QString titel;
    std::optional<QString> hinweis;
    std::optional<QString> kuerzel;
    std::function<void()> aktion;
    // Only enabled commands are offered.
    bool aktiv = true;
    // The translated title of the group; empty outside every group.
    QString gruppe;
};

namespace befehl_suche {

// Lower case, umlauts and ß spelled out, and the characters
// "…", "(", ")", ".", ",", "/", "+", "-" turned into spaces, so that
// "Größe" and "groesse" meet.
QString _normal(const QString& text);

// The commands whose title, hint and group hold every word of the query,
// ranked: the title starts with the words as one phrase (0), holds that
// phrase (1), starts with the first word (2), holds every word (3), else
// (4); equal ranks keep the order of the list. A query
// without words gives the list back unchanged.
QList<Befehl> befehleFiltern(const QList<Befehl>& befehle, const QString& anfrage);

// Shows the dialog over the window of `kontext` with the enabled commands
// of `befehle`; when it closes with a choice, runs that command's action
// once, after the dialog has gone. The future ends when the dialog has
// closed (and the action ran).
QFuture<void> befehlSuchen(QWidget* kontext, const QList<Befehl>& befehle);

}  // namespace befehl_suche
}  // namespace velmor
