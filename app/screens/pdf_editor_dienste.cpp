#include "screens/pdf_editor_dienste.h"

#include "data/dokument/pdf_bearbeitung.h"

namespace velmor {

PdfEditorDienste PdfEditorDienste::standard() {
    PdfEditorDienste d;
    d.speichern = [](std::shared_ptr<PdfBearbeitung> b) {
        return b->speichern().then([](const SpeicherErgebnis& e) { return e.pdf; });
    };
    d.ansichtSchreiben = [](std::shared_ptr<PdfBearbeitung> b) {
        return b->speichern(false, false).then([](const SpeicherErgebnis& e) { return e.pdf; });
    };
    // Turning, moving, deleting and extracting pages join here once the
    // model carries them; until then they stay empty and the editor says
    // that they are not available.
    return d;
}

PdfEditorDienste& pdfEditorDienste() {
    static PdfEditorDienste d = PdfEditorDienste::standard();
    return d;
}

}  // namespace velmor
