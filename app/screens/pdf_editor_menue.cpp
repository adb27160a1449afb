// Two display switches of the main menu: hiding the comments and the
// checker grid behind transparent pages.
#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "plattform/pdf_ansicht.h"

namespace velmor {

void PdfEditor::_kommentareUmschalten() {
    _zustand([this] { _anzeige.kommentareAus = !_anzeige.kommentareAus; });
    // A hidden comment cannot stay selected.
    _steuerung->auswaehlen(std::nullopt);
    _steuerung->benachrichtigen();
}

void PdfEditor::_transparenzgitterUmschalten() {
    _zustand([this] { _anzeige.transparenzgitter = !_anzeige.transparenzgitter; });
    // A document the viewer opens later gets the same background when it
    // is ready.
    for (PdfAnsicht* ansicht : {_ansicht, _zweite}) {
        if (!ansicht || !ansicht->dokument())
            continue;
        ansicht->dokument()->setzeBackgroundOverride(_anzeige.transparenzgitter ? std::optional<quint32>(0) : std::nullopt);
        ansicht->alleNeuZeichnen();
    }
}

}  // namespace velmor
