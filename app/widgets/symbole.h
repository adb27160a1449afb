#pragma once
// The line icons of the application shell, drawn in code so that they
// follow the theme's colours and stay sharp at every scale.

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <functional>

namespace velmor {

enum class Symbol {
    pdfDatei,
    oeffnen,
    scannen,
    zusammenfuehren,
    bilder,
    text,
    stapel,
    leer,
    einstellungen,
    rechtliches,
    wiederherstellen,
    schliessen,
    start,
    hinzufuegen,
    zurueck,
    // A download arrow: a newer version.
    aktualisieren,
    // A circling arrow: look or load again.
    neuLaden,
    // The editor's app bar, organiser and status bar.
    seitenleiste,
    rueckgaengig,
    wiederholen,
    seitenRaster,
    lesen,
    speichern,
    menue,
    linksDrehen,
    rechtsDrehen,
    extrahieren,
    loeschen,
    alleMarkieren,
    keineMarkieren,
    pfeilLinks,
    pfeilRechts,
    verkleinern,
    vergroessern,
    ganzeSeite,
    lineal,
    lupe,
    layoutEinzeln,
    layoutDoppelt,
    layoutBuch,
    regler,
    drucken,
};

namespace symbole {

// The icon in `farbe` (normal and active modes) with a faded copy for the
// disabled mode, rendered for 1x and 2x screens.
QIcon icon(Symbol symbol, const QColor& farbe);

// An icon drawn by `zeichnen` on a 24 by 24 grid in the colour it is given
// (`farbe`, faded for the disabled mode), at the size and screen scale it
// is shown at, when it is first shown there.
QIcon gitterIcon(std::function<void(QPainter&, const QColor&)> zeichnen, const QColor& farbe);

}  // namespace symbole
}  // namespace velmor
