#pragma once
// The colour theme of the application: a light and a dark scheme derived
// from the brand colour, applied as the palette and a small style sheet
// for the emphasised buttons, cards and list entries of the screens.

#include <QColor>
#include <QPalette>
#include <QString>

class QComboBox;
class QEvent;

namespace velmor {

enum class Helligkeit { hell, dunkel };

// The colours of one scheme, named after their role.
struct Theme {
    Helligkeit helligkeit = Helligkeit::hell;
    QColor primaer;            // filled buttons, active marks
    QColor aufPrimaer;         // text on the primary colour
    QColor sekundaer;          // accents, links
    QColor tonal;              // tonal buttons, selected entries
    QColor aufTonal;
    QColor flaeche;            // window background
    QColor flaecheHoch;        // cards, raised tabs
    QColor flaecheHoeher;      // hovered entries, the tab strip
    QColor text;
    QColor textLeise;          // second lines, notes
    QColor umriss;             // outlined buttons, dividers
    QColor umrissLeise;
    QColor fehler;

    QPalette palette() const;
    // Rules for widgets that carry the dynamic property "betonung"
    // (gefuellt, tonal, umrandet, text) or "rolle" (karte, eintrag, …).
    QString stilBlatt() const;
};

namespace theme {

// The complete theme of one brightness.
Theme velmorTheme(Helligkeit helligkeit);

// The brightness the setting `darstellung` asks for: "hell", "dunkel", or
// anything else follows the system (the palette the platform gave at start).
Helligkeit helligkeitFuer(const QString& darstellung);

// Applies the theme of `darstellung` to the whole application (style,
// palette, style sheet); does nothing when that theme is already applied.
void anwenden(const QString& darstellung);

// Makes `liste` a drop-down list in the look of the theme's fields (the
// role "feld"). Its open list draws its entries as an item view, so that
// the highlighted entry takes the theme's colours: the menu-like drawing a
// styled drop-down list uses otherwise paints it white on white.
void auswahlListe(QComboBox* liste);

// The theme applied last (the light one before the first anwenden).
const Theme& aktuell();

// True for the events after which a screen builds its texts and colours
// anew: a change of language or of the palette.
bool neuAufbauen(const QEvent* ereignis);

}  // namespace theme
}  // namespace velmor
