#pragma once
// Stamps and the annotation clipboard: the stamp dialog over the store of own
// image stamps (the chosen stamp handed to the tool state for placing), a
// page made an image stamp, and copy, cut and paste of the selected
// annotations. The family keeps no state of its own: the image stamps live in
// their store, the clipboard in AnmerkungsAblage.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorStempel : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The stamp dialog: a text stamp or an own image stamp waits to be
    // placed by the next tap.
    QFuture<void> _stempel();
    // Makes a page an own image stamp: the page rendered, cut to its
    // content, named in a dialog and kept in the store of image stamps.
    zukunft::Ablauf<void> _stempelAusSeite(int index);
    // The selected annotations into the annotation clipboard; a cut removes
    // them from the page. False when nothing is selected.
    bool _kopieren(bool ausschneiden);
    // The clipboard's annotations onto the current page, selected, in one
    // change step. False when the clipboard is empty.
    bool _einfuegen();
};

}  // namespace velmor
