#include "screens/pdf_editor_dienste.h"

namespace velmor {

PdfEditorDienste PdfEditorDienste::standard() {
    // The page-list operations and the save pipeline of the edit model
    // join here; until then every entry stays empty and the editor says
    // that the operation is not available.
    return {};
}

PdfEditorDienste& pdfEditorDienste() {
    static PdfEditorDienste d = PdfEditorDienste::standard();
    return d;
}

}  // namespace velmor
