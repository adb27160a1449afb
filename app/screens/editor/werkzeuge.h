#pragma once
// The tool bar above the viewer: built once into the place the reading view
// keeps for it, its callbacks renewed on every update, and below 600 pixels
// of window width wrapped in the collapsible bar. Holds the bar, the wrapper
// and whether the narrow window's bar is expanded (per editor, never saved).

#include "screens/editor/kontext.h"
#include "widgets/werkzeugleiste.h"

namespace velmor {

class EinklappbareLeiste;

class EditorWerkzeuge : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    void _werkzeugleisteAktualisieren();
    bool werkzeugleisteGebaut() const { return _werkzeugleiste != nullptr; }

private:
    // The editor's operations behind the bar's controls.
    WerkzeugleistenRueckrufe _werkzeugRueckrufe();

    Werkzeugleiste* _werkzeugleiste = nullptr;
    EinklappbareLeiste* _einklappbar = nullptr;
    bool _leisteAufgeklappt = false;
};

}  // namespace velmor
