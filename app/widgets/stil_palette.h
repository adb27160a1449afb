#pragma once
// The menu button "Kommentarstile" of the tool bar's style controls: named
// comment styles kept in the settings (shared by every editor tab and kept
// across runs), applied with one choice, saved from the current tool style
// under a name, and deleted.
//
// Element keys: "stil_palette"; its items "stil_<name>" (each with a delete
// button "stil_loeschen_<name>") and "stil_speichern"; the save dialog
// "stil_dialog" with the field "stil_name" and the button "stil_ok".

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "kern/einstellungen.h"

#include <QPointer>
#include <QToolButton>
#include <functional>

class QMenu;

namespace velmor {

class StilPalette : public QToolButton {
    Q_OBJECT
public:
    using StilRueckruf = std::function<void(const AnmerkungsSteuerung::StilAenderung&)>;

    // `einstellungen` none means the process-wide settings.
    StilPalette(AnmerkungsSteuerung* steuerung, StilRueckruf stil, Einstellungen* einstellungen = nullptr,
                QWidget* parent = nullptr);

    // Asks for a name (without blocking) and stores the current tool style
    // under it: a style of the same name is replaced and moves to the end.
    void _speichern();
    // Stores the tool state's current style under `name` (trimmed; nothing
    // for a blank name). False when the settings file could not be written
    // (the user is told; the list stays in memory).
    bool _unterNamenSpeichern(const QString& name);
    // Removes every style of that name.
    bool _loeschen(const QString& name);

    // The swatch of a style: its colour with its opacity as alpha, the
    // border as wide as its width limited to 1 … 5, filled when it is.
    static QIcon muster(const KommentarStil& stil);
    static int randBreite(double breite);

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _menueFuellen();
    void _anwenden(const KommentarStil& stil);
    bool _sichernGemeldet();
    void _texteSetzen();

    QPointer<AnmerkungsSteuerung> _steuerung;
    StilRueckruf _stil;
    Einstellungen* _einstellungen;
    QMenu* _menue = nullptr;
};

}  // namespace velmor
